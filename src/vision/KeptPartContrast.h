#pragma once
// The contrast of a part kept apart from what reaches the search square's
// border (KeepInnerPart) against the ground right round it. Where the
// square's corners hold the machine's surroundings in the part's grey (a
// dark nozzle ring round a lit tip, with a dark part on it), the square's
// own split counts them with the part; and where the ground beside the part
// is a lit tip with its highlights, or a chip's light middle between its
// dark terminals, the ground's grey spreads widely, so the groups' spread
// (GreySplit::Separation) says "no contrast" of a part that stands far
// apart from its ground. Noise is what the picture's own noise (the
// differences of neighbouring pixels) says it is: a level that splits noise
// leaves groups as far apart as that noise, a part stands apart by many
// times it.
#include <cstdint>
#include <opencv2/core.hpp>

namespace smt::vision {

// The part's grey and the ground's right round it stand this many times the
// picture's noise apart at least ...
inline constexpr double kKeptPartGapToNoise = 10.0;
// ... and this many grey levels.
inline constexpr double kKeptPartLeastGap = 24.0;
// The ground right round the part: the pixels within this many pixels of
// it on the ground's side of the level.
inline constexpr int kKeptPartRingPx = 6;

struct KeptPartContrast {
  uint64_t partCount = 0, groundCount = 0;
  double partMean = 0, groundMean = 0;
  // |groundMean - partMean|; 0 where either group is empty.
  double Gap() const;
};

// `grey`: the square; `kept`: the part kept apart (non-zero); `partSide`:
// the square's whole part side at the level (non-zero), of `grey`'s size.
KeptPartContrast KeptPartAgainstRing(const cv::Mat& grey, const cv::Mat& kept, const cv::Mat& partSide,
                                     int ringPx = kKeptPartRingPx);

// The kept part stands apart from the ground round it by far more than
// the picture's noise (`noise`: GreyNoiseLevel of the square, one standard
// deviation in grey levels), and holds this many pixels at least.
bool KeptPartStandsApart(const KeptPartContrast& c, double noise, double leastPartPx);

}  // namespace smt::vision
