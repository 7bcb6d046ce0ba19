#pragma once
// The squares the last looks at a power package's body (DPAK, D2PAK seen
// from below) take where every look at the level refused it, each with the
// contrast of the moulding against the ground.
#include <opencv2/core.hpp>

#include "vision/PartRecognizers.h"
#include "vision/SquareEvidence.h"

namespace smt::vision {

// `grey`: the square; `level`, `histogram`: its level and the counts of its
// greys; `dark`: the part darker than the ground; `longPx`, `shortPx`: the
// package's sides at the camera's scale.

// The body with a tab brighter than the ground (KeepBodyWithTab), or the
// moulding as a C open on the tab's end (KeepBodyWithOpenEnd): its square
// in `out` (weighed alike where the end is open); false where neither.
bool PrepareTabBodySquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark, double longPx,
                          double shortPx, PreparedSquare& out);

// A moulding round a pad and tab of a grey between the moulding's and the
// ground's, all of them on the part's side of the level: the part's side
// split again at its own Otsu level, its far group the moulding, a C round
// the pad open on the tab's side, closed round the pad
// (CloseMouldingRoundPad), after an opening with a disc of `openShare` of
// the package's short side either way (0: none; kMouldingOpenShare: lead
// roots and a dark ground beyond them joined to it fall away). Its square
// in `out`; false where the part's side holds no such C.
inline constexpr double kMouldingOpenShare = 0.05;
bool PrepareMouldingRoundPadSquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark,
                                   double shortPx, double openShare, PreparedSquare& out);

}  // namespace smt::vision
