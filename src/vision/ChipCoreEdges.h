#pragma once
// A narrow chip measured from its bright (or dark) even core, where the
// picture does not follow a lens's blur (a camera that sharpens its
// pictures rings each edge with a band beyond the ground's grey and clips
// the body's) and something of the body's grey is joined to a long side (a
// nozzle tip's lit bore, a crescent a few pixels wide). Only on such a
// picture: on one a lens's blur alone made, the fit of a blurred rectangle
// (NarrowChipTurn.h) is the measure.
//
// The body's side of the grey halfway between the body's middle and the
// ground round it is opened with a disc half the package's width across:
// a crescent narrower than that does not survive, the body does (its
// corners rounded). The opened core gives the long axis. Each long side is
// then found to a fraction of a pixel where the grey crosses halfway,
// across the side every pixel along the middle of its length, and a
// crossing is only taken where the ground lies beyond it for a few pixels
// (not where the crescent, or the dark ring a sharpened picture puts
// between it and the body, stands beside the side). A straight line goes
// through each side's crossings (those off it by more than a pixel left
// out); the two ends are found the same way across the middle of the
// width. An end the crescent covers is put at the package's length from
// the other.
#include <opencv2/core.hpp>

#include "vision/NarrowChipFit.h"

namespace smt::vision {

// The disc the core is opened with: this share of the package's width
// across.
inline constexpr double kCoreDiscShare = 0.5;
// The opened core's sides against the package's: long within this share,
// short from this share below to that share above (a wider tip survives the
// opening joined to the body and widens the core).
inline constexpr double kCoreLengthShare = 0.25;
inline constexpr double kCoreNarrowShare = 0.25;
inline constexpr double kCoreWideShare = 0.6;
// Crossings are looked for over this share of a side's length (the
// package's) about its middle, and of an end's width.
inline constexpr double kCoreSideSpan = 0.8;
inline constexpr double kCoreEndSpan = 0.6;
// ... and no nearer the corners than this (pixels): a sharpened picture's
// ring from the corners bends the ends' crossings there.
inline constexpr double kCoreCornerPx = 3.0;
// The turn is the mean of the long sides' and the ends' directions (the
// ends' only where they are looked at over this many pixels at least: a
// shorter end tells its direction to a degree or worse).
inline constexpr double kCoreEndTurnLeastPx = 10.0;
// A crossing is taken where the grey stays on the ground's side of halfway
// from half a pixel beyond it out to this share of the package's width
// (this many pixels at least), and on the body's side from the middle in to
// half a pixel before it.
inline constexpr double kCoreClearShare = 0.3;
inline constexpr double kCoreClearLeastPx = 3.0;
// The measure is for sharpened pictures only: along a tenth of the long
// sides' crossings at least, the grey within this many pixels beyond a
// crossing reaches past the ground's farther out, away from the body, by
// this share of the body's and the ground's difference (a lens's blur
// alone leaves none; sensor noise a few levels).
inline constexpr double kCoreRingPx = 2.0;
inline constexpr double kCoreRingShare = 0.1;
// A crossing off its side's line by more than this (pixels) is left out.
inline constexpr double kCoreOffLinePx = 1.0;
// Each long side and each end keeps this share of its looks, spread over
// this share of the looked-at span (else an end is put at the package's
// length from the other; not both). One long side alone, the other's
// crossings too few (something joined along most of it), stands for both
// where it keeps this share of its looks.
inline constexpr double kCoreSideKept = 0.25;
inline constexpr double kCoreSideSpread = 0.4;
inline constexpr double kCoreOneSideKept = 0.75;

// `grey`: the square; `rect`: the chip found there, with whatever is
// joined to it (its centre on the body); `longSidePx`, `shortSidePx`: the
// package at the camera's scale. The result as FitNarrowChip gives it (the
// blur and noise 0, `pixels` the crossings taken). Not found where the body
// and the ground are not far apart in grey, where the edges are not ringed
// as a sharpened picture's are, where the core is not of the
// package's size, where too little of either long side has the ground
// beside it, where neither end has, or where what is measured is not of
// the package's size.
NarrowChipFit MeasureChipCore(const cv::Mat& grey, const cv::RotatedRect& rect, double longSidePx,
                              double shortSidePx);

}  // namespace smt::vision
