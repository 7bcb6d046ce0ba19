#pragma once
// A gull-wing lead seen from below runs from its root at the body's edge
// out to its foot; between them its knee may catch the light. Where the
// row lies over something as dark as the leads (a nozzle's dark ring), the
// ring shows between the feet as spots of the leads' grey, each ringed
// apart by the feet's lit edges, half a pitch off the leads: the row's
// spots then lie on a comb of half the lead pitch. A lead's spot has its
// root between it and the body's edge at its place along the side (of the
// part's grey, but for the knee); a spot of the ring between two feet has
// what lies between the roots there. And a level set near the ground's
// grey (the automatic one on a bright ground) joins the ring to the leads
// altogether, where the level half-way between the body's grey and the
// ground's round it, as an operator sets it, parts them.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace smt::vision {

// A spot has its root where at least this share of the line from the
// body's side out to the spot's middle, at its place along the side, lies
// on the part's side of the level.
inline constexpr double kLeadRootShare = 0.5;
// The body's grey: the median within the middle three quarters of its
// rectangle; the ground's: the median in a band this far (pixels) outside
// it.
inline constexpr double kBodyGreyShare = 0.75;
inline constexpr double kGroundBandFromPx = 4.0, kGroundBandToPx = 10.0;
// The leads of the body's grey are looked at again at that level where it
// lies this many grey levels at least from the one they were looked at.
inline constexpr int kRowLevelApart = 8;

// Of `count` labelled blobs of `partSide` (the part's side of the level,
// non-zero; `centroids` as connectedComponentsWithStats gives them), those beside a side of `body` that have no root between them and
// the body's side marked in `rootless` (1; label 0 is never marked). True
// where any was.
bool MarkRootlessSpots(const cv::Mat& partSide, const cv::Mat& centroids, int count,
                       const cv::RotatedRect& body, std::vector<uint8_t>& rootless);

// The level half-way between the median grey of `grey` (8-bit) within the
// middle of `body` and the median in the band round it (each of every
// second pixel of every second row); -1 where either holds too few pixels.
int LevelBetweenBodyAndGround(const cv::Mat& grey, const cv::RotatedRect& body);

}  // namespace smt::vision
