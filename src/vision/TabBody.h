#pragma once
// A power package's body whose outline holds a metal tab brighter than the
// ground (D2PAK, DPAK seen from below): at a level between the moulding's
// grey and the ground's, only the moulding shows, a C round the tab, and the
// outline falls short of the package. The body is the moulding together
// with what lies beyond the ground's grey on the other side (the tab) where
// it touches the moulding, its holes filled, opened with a disc wider than
// the leads (their metal is as bright as the tab's) and apart from the
// square's border; its four sides are then measured on the grey picture
// (the steepest step across each, where most of the side has it) and the
// body drawn as their rectangle.
#include <cstdint>

#include <opencv2/core.hpp>

namespace smt::vision {

// The opening disc as a share of the package's short side: wider than a
// power package's leads (a tenth of its body or less).
inline constexpr double kTabBodyDiscShare = 0.1;
// The tab widens the moulding's pixels by this share at least.
inline constexpr double kTabLeastGrowth = 0.15;
// Each side measured along this share of its half length either way of its
// middle, from this far outside the rough side to this far in (pixels); the
// pixels within this distance of the side's median depth make its line, at
// least this share of those measured; the four lines' turns agree within
// this (degrees).
inline constexpr double kTabSideSpan = 0.8;
inline constexpr double kTabSideReachPx = 6.0;
inline constexpr double kTabSideDepthPx = 16.0;
// A step of this many grey levels at least.
inline constexpr double kTabSideLeastStep = 12.0;
inline constexpr double kTabSideNearPx = 1.5;
inline constexpr double kTabSideLeastShare = 0.4;
inline constexpr double kTabSidesAgreeDeg = 1.0;

// `grey`: the square; `part`: its part side at `level` (non-zero, the
// moulding); `dark`: the part is darker than the ground; `disc`: the
// opening disc (odd pixels). Gets the body into `out` and returns true
// where a tab beyond the ground's grey joins the moulding and widens it by
// at least `leastGrowth` of its pixels and its four sides are measured and
// turned alike; false (and `out` empty of a body) elsewhere: no tab, a
// ground with no room beyond it (back-lit, the tab white on white), nothing
// apart from the border, sides not measured.
bool KeepBodyWithTab(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int disc, double leastGrowth,
                     cv::Mat& out);

// A power package seen against a ground as bright as its tab (back-lit, or
// the tab and the ground's brightest patches both at the top of the scale):
// the moulding alone is a C round the tab, open on the tab's end, and no
// grey tells the tab from the ground. A moulding of more than
// kOpenEndMostArea of the package's area is no C. Its turn is where its
// outline's pixels' counts on lines either way are sharpest (within
// kOpenEndTurnSearchDeg of its smallest rectangle's, in steps of
// kOpenEndTurnStepDeg). Only a C: the lines it fills along
// kOpenEndFullLine of a package's side at least span the package's other
// side one way (the arms' outer edges, within kOpenEndSizeShare) and lie
// at one end only the other way (the closed end, within kOpenEndRootPx of
// the moulding's reach), every line between that
// and the far end holds some of it (the arms), and it reaches no farther
// than the package's side and no shorter than kOpenEndLongestShare less.
// The three closed sides are then measured on the grey picture as above
// (the arms' outer edges the package's side across them within
// kOpenEndSizeShare and kOpenEndAgreePx; of a package of nearly square
// sides, the side they lie nearer is the one across them) and the open end
// placed the package's other side from the closed one (or on its own step
// where one shows within kOpenEndOwnStepPx of that: the measured sides
// agree with the package's within a pixel; a step farther off lies beyond
// the body, as the tab's edge seen through a back light does).
// `longPx`, `shortPx`: the package's sides; the rest as for
// KeepBodyWithTab.
inline constexpr double kOpenEndMostArea = 0.85;
inline constexpr double kOpenEndTurnSearchDeg = 12.0;
inline constexpr double kOpenEndTurnStepDeg = 0.5;
inline constexpr double kOpenEndFullLine = 0.6;
inline constexpr double kOpenEndSizeShare = 0.03;
inline constexpr double kOpenEndLongestShare = 0.3;
inline constexpr double kOpenEndAgreePx = 3.0;
inline constexpr double kOpenEndOwnStepPx = 1.5;
// A lead's root left beyond the closed end reaches this far at most.
inline constexpr double kOpenEndRootPx = 30.0;
bool KeepBodyWithOpenEnd(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int disc, double longPx,
                         double shortPx, cv::Mat& out);

// A moulding round a tab pad of a grey between the moulding's and the
// ground's (a DPAK seen from below whose pad is lit less than the ground):
// at a level between the moulding's grey and the pad's, the moulding alone
// is a C round the pad, open on the side the tab leaves it, and its outline
// is the body's. The body is then the C's hull: where the hull adds
// `leastGrowth` of the body's pixels at least (a body without a pad in it
// is no C) and kPadGreyShare of what it adds at least lies in the pad's
// grey (between `padFrom` and `padTo`, both taken in: the pad, not the
// ground beyond a notch in the body). `body`: the square's far group
// (non-zero), whose largest blob apart from the square's border is the
// moulding; closed in place; false, and `body` as it was, elsewhere.
// The largest blob of `binary` apart from its border, into `out` (which may
// be `binary` itself); its pixels (0: none, and `out` all 0).
int LargestApartFromBorder(const cv::Mat& binary, cv::Mat& out);
// ... and `box` gets the blob's bounding box (empty where there is none).
int LargestApartFromBorder(const cv::Mat& binary, cv::Mat& out, cv::Rect* box);

inline constexpr double kPadGreyShare = 0.8;

// The ground's greys on the square's border (its pixels off `part`, the
// part's side): its middle grey and its grey nearest the far side (a 98th
// share: specks left out; the brighter side where `dark`); false where the
// border holds fewer ground pixels than the square is wide.
bool BorderGroundGreys(const cv::Mat& grey, const cv::Mat& part, bool dark, int& middle, int& farEdge);

// A blob's holes filled (`blob`: 8-bit, one channel, non-zero within
// `box`, its bounding box, and nothing outside it): what ground joined to
// the picture's border cannot reach (side by side, not by corners).
void FillBlobHoles(cv::Mat& blob, const cv::Rect& box);

// The pixels a blob (`blob`: non-zero within `box`) holds with its holes
// filled, at most: those within the hull of its pixels' centres (a hole
// lies within the hull, and every pixel outside it sees the picture's
// border along a row or a column), counted from the hull's area and
// perimeter. 0 where the box holds no pixel.
double BlobHullPixelsAtMost(const cv::Mat& blob, const cv::Rect& box);

// Every non-zero pixel of `inner` is non-zero in `outer` (both 8-bit, one
// channel, of one size).
bool SetLiesIn(const cv::Mat& inner, const cv::Mat& outer);

// What a hull (`closed`) adds to a blob (`blob`, within `body`): the
// blob's pixels, the hull's outside the body, and of those the ones whose
// grey in `grey` lies between `padFrom` and `padTo` (both taken in). All
// four pictures 8-bit, one channel, of one size.
struct HullGrowth {
  uint64_t own = 0, added = 0, pad = 0;
};
HullGrowth CountHullGrowth(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& blob, const cv::Mat& closed,
                           int padFrom, int padTo);
bool CloseMouldingRoundPad(const cv::Mat& grey, cv::Mat& body, int padFrom, int padTo, double leastGrowth);

}  // namespace smt::vision
