#pragma once
// A body of a known size whose outline runs on beyond one of its ends into
// something of the same grey: a part overhanging the nozzle, whose dark rim
// (a ring, or the whole disc of the nozzle) joins the body's far end and
// part of its long sides. The outline of the two together is no measure of
// the body; its straight end and the stretches of its long sides next to
// that end are.
#include <opencv2/core.hpp>

namespace smt::vision {

// The body's long sides lie the package's width apart within this share
// of it and the slack below (pixels).
inline constexpr double kJoinedWidthShare = 0.04;
inline constexpr double kJoinedWidthSlackPx = 2.0;
// The straight end is square to the long sides within this (degrees; more
// on ends too short to show it).
inline constexpr double kJoinedSquareEndDeg = 1.2;
// A side's edge points lie within this many pixels of its line.
inline constexpr double kJoinedEdgeBandPx = 1.5;
// The long sides' straight stretches from the end: the longer one covers at
// least the first share, the other the second, of the package's length.
inline constexpr double kJoinedLongerSideShare = 0.3;
inline constexpr double kJoinedShorterSideShare = 0.12;
// ... and at least this many pixels, so that a pixel's step along them tilts
// the turn by a fraction of a degree.
inline constexpr double kJoinedLeverPx = 64.0;
inline constexpr double kJoinedShortLeverPx = 24.0;
// The body at the measured place is covered by the blob to this share.
inline constexpr double kJoinedCoverShare = 0.97;

struct JoinedBodyMeasure {
  bool found = false;
  // The body: centre, the package's length along its long sides (width)
  // and the measured width (height), turn of the long sides (degrees).
  cv::RotatedRect body;
};

// `binary`: one blob (part white), the body and what is joined to it, as
// the last look leaves it (the body's lead shadows opened away).
// `lengthPx`, `widthPx`: the package's body at the camera's scale.
// The body is measured from a straight end of about the package's width:
// the long sides are followed from it as far as they run straight and the
// package's width apart; their common turn is the body's, the middle
// between them its centre across, and the end plus half the package's
// length its centre along. Refused where no end or more than one end gives
// a body, where the sides are not straight long enough, where the body at
// that place is not covered by the blob, or where its long sides run on
// straight beyond the package's length (a longer body). Where the far end
// shows clean (straight, square to the sides, the package's length from
// the near end), the centre along is the middle of the two ends instead.
// `within`, where given, holds every part pixel of `binary` (the smallest
// rectangle round them): the blobs are searched there alone.
JoinedBodyMeasure MeasureJoinedBody(const cv::Mat& binary, double lengthPx, double widthPx,
                                    const cv::Rect* within = nullptr);

// While an object of this class lives, the measures on the thread that
// made it take the part's pixels down its columns plainly, pixel by pixel
// along each row's runs (not 64 rows by 64 columns at a time). The results
// are the same to the bit; the tests hold the blocks to this form. Scopes
// nest; each restores what was before it.
class PlainPartColumns {
 public:
  PlainPartColumns();
  ~PlainPartColumns();
  PlainPartColumns(const PlainPartColumns&) = delete;
  PlainPartColumns& operator=(const PlainPartColumns&) = delete;

 private:
  bool before_;
};

// While an object of this class lives, the measures on the thread that
// made it walk every station along an end's sides, out to beyond the
// package's length, before the sides are fitted and judged (not the
// stations within the length first, and those beyond it only for an end
// whose sides passed). The results are the same to the bit; the tests hold
// the measure to this form. Scopes nest; each restores what was before it.
class StationsWalkedAtOnce {
 public:
  StationsWalkedAtOnce();
  ~StationsWalkedAtOnce();
  StationsWalkedAtOnce(const StationsWalkedAtOnce&) = delete;
  StationsWalkedAtOnce& operator=(const StationsWalkedAtOnce&) = delete;

 private:
  bool before_;
};

}  // namespace smt::vision
