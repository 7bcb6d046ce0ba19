#pragma once
// A found outline against the package's size (its long and short sides at
// the camera's scale): how far it is off, whether something of the part's
// grey is joined to it, and where such an outline cannot be the package.
#include <opencv2/core.hpp>
#include <string>

namespace smt::vision {

// How far the outline's sides are from the package's (the larger share of
// the two).
double PackageMisfit(const cv::RotatedRect& outline, double longPx, double shortPx);

// The outline is larger than the package by more than `share` of a side
// and `slackPx` on it: something of the part's grey is joined to it.
bool LargerThanPackage(const cv::RotatedRect& outline, double longPx, double shortPx, double share, double slackPx);

// A general outline (of the whole part, or of its body opened apart from
// what is narrower than it; `bodyOutline` false where it is neither, e.g. a
// chip's two terminals') at a level whose part side is one group of grey
// (no second group there to look at apart) takes whatever of the part's
// grey touches the body: a power package's pad and tab near the moulding's
// grey, under a grainy camera, make an outline a fifth longer than the
// package and as wide as it, well within the size check's tolerance, its
// middle half the tab's reach off the body's. Such an outline, larger than
// the package by more than the looks at the groups of grey allow theirs
// and grown along its length only (GrownAlongLengthOnly), is not taken as
// the package. True where `found` (the look's result) is such an outline
// of a part of the general `type`.
bool OneGroupOutlineJoined(int type, bool bodyOutline, const cv::RotatedRect& found, double longPx, double shortPx);

// The outline has grown beyond the package's length and hardly across:
// its growth across (pixels) is less than kAcrossGrowthShare of its growth
// along. What lies evenly round a body (a bright rim, a shadow all round, a
// blurred edge) grows it both ways alike, and the roots of lead rows along
// its long sides widen it; either leaves its middle the body's. What is
// joined at an end (a tab, a nozzle's rim past an overhanging end) only
// lengthens it and moves its middle by half its reach.
inline constexpr double kAcrossGrowthShare = 1.0 / 3.0;
bool GrownAlongLengthOnly(const cv::RotatedRect& outline, double longPx, double shortPx);

// The size refusal's text with the outline's sides `l` x `s` and the
// package's `L` x `S` (pixels), in mm at `pixelsPerMm`.
std::string PackageSizeRefusal(double l, double s, double L, double S, double pixelsPerMm);

}  // namespace smt::vision
