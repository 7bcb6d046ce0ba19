#pragma once
// The contrast of a chip's body alone against the ground round it, where
// the search square's corners hold a bright nozzle tip or ring beyond the
// ground (a small chip on a large tip): the square's own split counts that
// ring with the part and finds no contrast. Here the part's group is the
// body kept apart from whatever reaches the square's border, the ground's
// group what the level left on the ground's side beside the body; what was
// taken away with the border is in neither, nor is the ground farther out
// (a small chip's bore is ringed by the tip's face, of a grey between the
// two, a few widths out).

#include <opencv2/core.hpp>

#include "vision/SquareEvidence.h"

namespace smt::vision {

// The body alone and the ground stand this far apart (GreySplit's
// separation) at least, twice what a whole square needs.
inline constexpr double kBodyAloneLeastSeparation = 2.0 * kMinSeparation;
// The ground's group is the ground beside the body: farther from it than
// the lens's blur reaches (pixels), and no farther than this share of the
// body's half width (this many pixels past that gap at least).
inline constexpr double kBodyGroundGapPx = 2.0;
inline constexpr double kBodyGroundReachShare = 0.5;
inline constexpr double kBodyGroundLeastBandPx = 3.0;

// `grey`: the square; `body`: the part kept apart (non-zero); `part`: the
// square's whole part side at the level (non-zero), of `grey`'s size.
// Empty groups leave the split's counts zero (no contrast).
GreySplit BodyAgainstGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& part);

// A long chip's body alone whose split against the ground beside it falls
// short of kBodyAloneLeastSeparation (the tip's crescent, joined to the
// body at another level, spreads the ground's grey): it stands apart all
// the same where that split still parts the two as a whole square's groups
// must (kMinSeparation) and the body stands far apart from the ground right
// round it, by many times the picture's noise (KeptPartStandsApart; `noise`
// as GreyNoiseLevel gives it), holding `leastPartPx` pixels at least. Not
// for a body near square: at a level within its grey a piece of it passes
// for the body.
bool BodyStandsApartOfGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& part, double noise,
                             double leastPartPx);

}  // namespace smt::vision
