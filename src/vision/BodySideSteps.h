#pragma once
// A body's four sides, each where the grey steps most steeply from the
// body's grey to the ground's across it: a measure of the body's middle that
// does not hang on the level the part was split at. A level inside a body's
// edge band (a lighter rim round a moulded body, or a darker one) leaves the
// outline's sides short of the body's edges unevenly, and a side whose
// outline takes in a lead's root or shadow stands out past them; the
// steepest step stays on the edge itself.
// Only profiles whose grey beyond the step is the ground's (not a lead's, a
// shadow's or a nozzle tip's) and whose grey inside it is the body's are
// taken; a side with too few of them is not measured.
#include <functional>

#include <opencv2/core.hpp>

namespace smt::vision {

// Profiles across a side every this many pixels along its middle share; the
// step looked for this far either side of the found side (pixels).
inline constexpr double kSideStepSpacingPx = 1.0;
inline constexpr double kSideStepSpan = 0.8;
inline constexpr double kSideStepReachPx = 6.0;
// The step: the difference of the grey this far apart (pixels), sampled
// this finely along the profile; at least this share of the body's and the
// ground's difference.
inline constexpr double kSideStepBasePx = 2.0;
inline constexpr double kSideStepSamplePx = 0.25;
inline constexpr double kSideStepLeastShare = 0.25;
// Beyond the step (from this near to this far, pixels) the grey lies within
// this share of the difference from the ground's; inside it (as far) within
// the other share from the body's.
inline constexpr double kSideStepBeyondNearPx = 3.0;
inline constexpr double kSideStepBeyondFarPx = 8.0;
inline constexpr double kSideStepGroundShare = 0.25;
inline constexpr double kSideStepBodyShare = 0.5;
// A side is measured from this many profiles at least, and this share of
// those looked at.
inline constexpr int kSideStepLeastProfiles = 8;
inline constexpr double kSideStepLeastShareTaken = 0.25;

struct BodySideSteps {
  // Each side's step outward of the found rectangle's side (pixels, the
  // median of its profiles): sides along the rectangle's width direction
  // (its first axis, at -width/2 and +width/2) and its height direction.
  bool measured[4] = {false, false, false, false};
  double outward[4] = {0, 0, 0, 0};
  int profiles[4] = {0, 0, 0, 0};
  // Where the sides put the body's middle, from the rectangle's centre
  // (pixels): along each axis where both its sides were measured the
  // package's side apart, else 0.
  cv::Point2d shift{0, 0};
  bool shiftMeasured[2] = {false, false};
};

// The body's grey: the median over the middle of the found rectangle (this
// share of each side); the ground's: the median on a ring round it, from
// this far beyond its sides to this far (pixels).
inline constexpr double kSideStepBodyMiddle = 0.5;
inline constexpr double kSideStepRingNearPx = 10.0;
inline constexpr double kSideStepRingFarPx = 16.0;
// The two lie this many grey levels apart at least, else nothing is
// measured.
inline constexpr double kSideStepLeastContrast = 24.0;

// An axis's two sides tell the middle only where they lie the package's
// side apart within this share of it and two pixels: a side whose steps
// are those of a shadow beside the body (its lead rows) to the ground
// stands off the body's edge, and the sides are then farther apart.
inline constexpr double kSideStepSizeShare = 0.05;
inline constexpr double kSideStepSizeSlackPx = 2.0;

// `grey`: the square; `rect`: the body found there; `longPx`, `shortPx`:
// the package's sides at the camera's scale (along the rectangle's longer
// and shorter side).
BodySideSteps MeasureBodySideSteps(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx);

// As above; an axis along which the found rectangle is shorter than the
// package and whose two sides are not both measured from the rectangle's
// is looked for again about the package's sides round the found centre
// (same centre and turn). An outline smaller than the package (a level
// inside the body's edge band) and off its middle leaves one side of the
// body farther beyond the rectangle's than the steps reach; about the
// package's sides both lie within it. (A rectangle longer than the package
// holds what lies beside the body, and sides both measured but not the
// package's side apart are not the body's: those axes stand as measured.)
// The result's sides (`outward` from the found rectangle's) and shift are
// the first look's for the axes measured there, the second's for the
// others.
BodySideSteps MeasureBodySideStepsOrAtPackage(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx,
                                              double shortPx);

// The shift of MeasureBodySideStepsOrAtPackage alone, the same to the bit,
// without the work that cannot change it: no side is looked at whose
// axis's other side is already unmeasured, a side is given up once too few
// of its profiles are left to measure it, and the second look (about the
// package's sides) looks only at the sides of the axes it may tell.
// `givenUp`, where given: asked between the profiles; once it says so the
// measure stops there and its shift means nothing (it is no longer wanted).
cv::Point2d MeasureBodyMiddleShift(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                                   const std::function<bool()>* givenUp = nullptr);

}  // namespace smt::vision
