#pragma once
// A part whose leads are bent under its body on all four sides (J leads,
// as on a PLCC) or lie as pads under its edge (a QFN), seen from below: the
// body's outline is no measure of it where the leads notch its edges and
// the nozzle's dark rim joins one side, but each lead shows a spot brighter
// than what lies round it (the bend's highlight, the pad's metal) near the
// body's edge. Where a spot lies across its row depends on the light; where
// it lies along the row does not: the leads of two facing rows face each
// other lead for lead, so the middle of the two rows' combs along them is
// the body's middle along that axis, and the line between the two rows'
// middles is square to them. The two pairs of facing rows give the centre
// and two measures of the turn, which must agree.
#include <opencv2/core.hpp>
#include <vector>

namespace smt::vision {

// Spots: the ground's side of the level (the leads' metal against a dark
// body), this many pixels inside the part's outline at least; taken to a
// row from this share of the package's half side inside its outline (and
// the second figure beyond it), the corners (this share of the half side
// from both edges) left out; no larger than this share of the package's
// side and not smaller than this many pixels.
inline constexpr double kBentLeadEdgePx = 2.0;
// A blob larger than a lead looked at again this many pixels farther in.
inline constexpr double kBentLeadDeepPx = 3.0;
inline constexpr double kBentLeadBandIn = 0.5;
// ... and, once the frame is moved, up to this share beyond it.
inline constexpr double kBentLeadBandOut = 0.1;
inline constexpr double kBentLeadCornerShare = 0.2;
inline constexpr double kBentLeadMostShare = 0.15;
inline constexpr int kBentLeadLeastPx = 6;
// A row holds this many leads at least, each pitch within this share of
// the row's median pitch; the pitch lies within this range (mm).
inline constexpr int kBentLeadLeastPerRow = 3;
inline constexpr double kBentLeadPitchShare = 0.25;
inline constexpr double kBentLeadLeastPitchMm = 0.4, kBentLeadMostPitchMm = 2.6;
// A row's spots lie this deep (mm) across it of each other; two spots
// nearer than this share of the least pitch along it are one lead's.
inline constexpr double kBentLeadRowDepthMm = 0.3;
inline constexpr double kBentLeadOneLeadShare = 0.35;
// Facing rows' leads lie within this share of the pitch of each other
// along the rows, and their combs' middle within this share of the pitch
// of the middle between the other two rows.
inline constexpr double kBentLeadFacingShare = 0.3;
// The two pairs of rows' turns agree within this (degrees), and within
// the second figure in a frame as turned as the rough outline.
inline constexpr double kBentLeadTurnAgreementDeg = 0.8;
inline constexpr double kBentLeadFirstTurnAgreementDeg = 3.0;
// Passes of the frame put right.
inline constexpr int kBentLeadPasses = 3;
// The parts found from the frames started at the rough outline's centre
// and at its ends lie within this (pixels) of each other.
inline constexpr double kBentLeadStartsAgreePx = 1.5;

struct BentLeadMeasure {
  bool found = false;
  // The part: centre, the package's sides, turn (degrees, as the rough
  // outline's within a quarter turn).
  cv::RotatedRect part;
  int perRow[4] = {0, 0, 0, 0};  // the leads counted on each side
};

// The spots of a grey square (pixels of the square) that may be leads: on
// the ground's side of `level` (brighter for a dark body), within the hull
// of the largest blob of `part` (the part's side of the level, as binary)
// less a pixel or two of its edge, no larger than a lead. `rough` gets the
// smallest rectangle round the hull (the body with what is joined to it).
std::vector<cv::Point2f> BentLeadSpots(const cv::Mat& grey, int level, bool darkBody, const cv::Mat& part,
                                       double longPx, double shortPx, cv::RotatedRect& rough);

// The part measured from the spots, starting from the rough outline's
// centre and turn; `longPx`, `shortPx`: the package's sides.
BentLeadMeasure MeasureBentLeadRows(const std::vector<cv::Point2f>& spots, const cv::RotatedRect& rough, double longPx,
                                    double shortPx, double pixelsPerMm);

}  // namespace smt::vision
