#pragma once
// A body's middle along its length from the grey across both its ends: the
// place along the body's long axis about which the grey profile along the
// body (averaged over the middle of its width) is most nearly the same
// read forwards and backwards over the ends. A body and what lies at its
// two ends look the same a half turn on (both ends' edges have the same
// rims and bands), so the mirror point is the body's middle; the grey is
// read, not what a level leaves of it, so the measure does not move with
// the level the part was split at. Measured only where the profile steps
// from the body's grey to a clearly other grey beyond both ends and the
// two ends match each other closely; else nothing is said.
#include <opencv2/core.hpp>

namespace smt::vision {

// The profile: samples this far apart along the length (pixels), averaged
// over lines across this share of the body's width about its middle.
inline constexpr double kEndsSamplePx = 0.5;
inline constexpr double kEndsWidthShare = 0.7;
// The ends are compared from this far inside the body's found ends to
// this far beyond them (pixels); the middle is looked for this far either
// way of the found one.
inline constexpr double kEndsInsidePx = 10.0;
inline constexpr double kEndsBeyondPx = 16.0;
inline constexpr double kEndsSearchPx = 10.0;
// Beyond each end (its last this many pixels) the grey lies this many
// levels from the body's at least.
inline constexpr double kEndsBeyondFarPx = 6.0;
inline constexpr double kEndsLeastContrast = 24.0;
// The two ends match where the mean difference of the mirrored profile is
// at most this share of the contrast, and the best match is a clear one:
// the match a quarter of the search away is at least this many times worse.
inline constexpr double kEndsMostMismatchShare = 0.15;
inline constexpr double kEndsClearMatch = 2.0;

struct BodyEndsMiddle {
  bool measured = false;
  // From the rectangle's centre along its longer side (pixels).
  double along = 0.0;
  // The direction of the longer side in the picture.
  cv::Point2d axis{1.0, 0.0};
  double contrast = 0.0, mismatch = 0.0;
};

// `grey`: the square; `body`: the body's rectangle (its ends may lie a few
// pixels short of the body's edges or past them).
BodyEndsMiddle MeasureBodyEndsMiddle(const cv::Mat& grey, const cv::RotatedRect& body);

}  // namespace smt::vision
