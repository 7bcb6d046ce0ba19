#pragma once
// What a narrow chip's measure gives (the fit of the whole grey picture,
// NarrowChipTurn.h, or the core and clear stretches of its sides,
// ChipCoreEdges.h), and the bounds both hold it to.
#include <opencv2/core.hpp>

namespace smt::vision {

// The body and the ground lie this many grey levels apart at least.
inline constexpr double kNarrowFitLeastContrast = 24.0;
// The measured sides are the package's within this share of them and this
// many pixels.
inline constexpr double kNarrowFitSizeShare = 0.10;
inline constexpr double kNarrowFitSizeSlackPx = 1.5;

struct NarrowChipFit {
  bool found = false;
  cv::Point2d centre;
  double turnDeg = 0;        // the long sides' direction (degrees, as cv::RotatedRect turns)
  double sidesApartDeg = 0;  // the turn of one long side from the other's (degrees)
  double lengthPx = 0, widthPx = 0;
  double blurPx = 0;  // the lens's blur the fit found
  double noise = 0;   // the pixels' scatter about the fitted picture (grey levels)
  int pixels = 0;     // the pixels the fit took
};

}  // namespace smt::vision
