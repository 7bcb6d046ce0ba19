#pragma once
// A narrow chip's turn (a body under about 24 pixels wide, the 0603 at
// 20 px/mm, where a nozzle tip's sliver beside a long side is as wide as
// what tells the edge) from the grey picture as a whole: the body is
// fitted as a rectangle the lens has blurred to every pixel round it at
// once, its two long sides each with a turn of its own. Each pixel weighs
// as much as any other whatever the turn (no edge is walked across the
// pixels' rows, columns or corners), so the measure leans no way on the
// diagonals.
//
// What lies beside the body is the ground, or the shadow of the nozzle tip
// on it: each pixel's ground is read a few pixels out from the body's side
// beside it, twice across it. Where that is the tip's grey (nearer the
// body's than the ground's), or the two reads differ (the edge of the tip
// or of its shadow runs through them), the pixels there and round them are
// left out; and so are they where a third read, nearer the side, lies
// nearer the body's grey than along the rest of that side (the tip's edge
// or its shadow's beside the side, narrower than the reads' distance).
// Something else along an edge too narrow to be read so (a
// sliver of the tip or of its shadow) leaves the pixels there off the
// fitted picture by more than the noise, together if not each, or pulls
// that stretch of the side off the fitted side, or outwards of two parallel
// sides fitted to the rest (anything of the tip or its shadow lies between
// the body's grey and the ground's: it only ever pulls a side outwards):
// those pixels, and the ones round them, are left out, and the fit is made
// again without them. Where something else is left along a long side all
// the same, it leans that side and not the other: the two sides' turns must
// agree.
#include <opencv2/core.hpp>

#include "vision/NarrowChipFit.h"

namespace smt::vision {

// The lens's blur (Gaussian, pixels) the fit takes lies within these.
inline constexpr double kNarrowFitLeastBlurPx = 0.3;
inline constexpr double kNarrowFitMostBlurPx = 3.0;
// The pixels this far (pixels; the blur's reach) round the rectangle are
// fitted; the ground beside each side is read a pixel nearer and a pixel
// farther than this from it.
inline constexpr double kNarrowFitGroundOutPx = 4.0;
// A third read is taken this far (pixels) out from the side.
inline constexpr double kNarrowFitNearPx = 1.5;
// A ground nearer the body's grey than this share of the two's difference
// is something else of the part's side (the tip): left out with the pixels
// this far round it.
inline constexpr double kNarrowFitGroundShare = 0.7;
inline constexpr double kNarrowFitClearPx = 2.5;
// So is a ground whose two reads across the side differ by this share of
// the contrast (the edge of the tip or its shadow runs through them), and
// by this many times the scatter of the differences of all pairs (the
// noise's): a ground that may be uneven is left out rather than read.
inline constexpr double kNarrowFitUnevenShare = 0.06;
inline constexpr double kNarrowFitUnevenNoises = 2.0;
// A pixel off the fitted picture by more than this many times the noise
// (and this share of the contrast at least) is no pixel of the body on its
// ground; the pixels this far round it are left out with it.
inline constexpr double kNarrowFitOffNoises = 4.0;
inline constexpr double kNarrowFitOffLeastShare = 0.08;
inline constexpr double kNarrowFitOffClearPx = 1.5;
// ... and so is a stretch of a side this long (pixels) whose place the
// pixels there pull off the fitted one by more than that many times its
// scatter, with the stretches beside it.
inline constexpr double kNarrowFitStretchPx = 2.0;
// ... and so is a stretch of a long side standing outwards of two parallel
// sides fitted to the other stretches by more than this many times its
// scatter (one way only: a side's noise moves it either way).
inline constexpr double kNarrowFitOutwardNoises = 3.0;
// A side's pixels: those within this many blurs of it.
inline constexpr double kNarrowFitEdgeBlurs = 2.5;
// Each long side keeps this share of its edge's pixels at least, one
// short end this share; the body's middle keeps this share.
inline constexpr double kNarrowFitLongSideKept = 0.2;
inline constexpr double kNarrowFitEndKept = 0.3;
inline constexpr double kNarrowFitMiddleKept = 0.9;

// A narrow chip's turn is the fit's where its long sides are turned alike
// within this (degrees: something else along one of them leans it) and
// its outline's turn agrees with it within the turn of one pixel over the
// package's length, as finely as the outline can tell it.
inline constexpr double kNarrowFitSidesApartDeg = 0.5;
inline constexpr double kNarrowFitOutlinePx = 1.0;

// `grey`: the square; `rect`: the chip found there (turned within a degree
// or two, centred within a pixel or two); `longSidePx`, `shortSidePx`: the
// package at the camera's scale. Not found where the body and the ground
// are not far apart in grey, where too little of a side has the ground
// beside it, where the fit does not settle, or where what it settles on is
// not a body of the package's size under a lens's blur. On a sharpened
// picture, which no blurred rectangle describes, the body measured from
// its core and the clear stretches of its sides (ChipCoreEdges.h) where
// the fit finds nothing.
NarrowChipFit FitNarrowChip(const cv::Mat& grey, const cv::RotatedRect& rect, double longSidePx, double shortSidePx);

// `rect`, the chip's outline found in `grey`, takes the fit's turn where
// the fit is found with its long sides turned alike and the outline's turn
// agrees with it, a second measure of its own (above); false, and `rect`
// as it was, elsewhere.
bool TakeNarrowChipTurn(const cv::Mat& grey, cv::RotatedRect& rect, double longSidePx, double shortSidePx);

}  // namespace smt::vision
