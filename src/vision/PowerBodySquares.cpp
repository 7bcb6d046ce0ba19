#include "vision/PowerBodySquares.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "vision/PartRecognizersInternal.h"
#include "vision/SquareOpening.h"
#include "vision/TabBody.h"

namespace smt::vision {

using namespace detail;

namespace {

// `out`'s evidence: the body's pixels on the part's side of the level
// (`side`) against the ground beyond the body; with `groundProper` only
// the ground's side of the level counts as the ground (a tab or a pad of
// the part's side outside the body is neither).
void MouldingAgainstGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& side, bool dark,
                           bool groundProper, PreparedSquare& out) {
  double n[2] = {0, 0}, sum[2] = {0, 0}, sq[2] = {0, 0};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* m = side.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) {
      if (b[x] && !m[x]) continue;
      if (groundProper && !b[x] && m[x]) continue;
      const int k = b[x] ? 0 : 1;  // the moulding, the ground
      n[k] += 1.0, sum[k] += g[x], sq[k] += static_cast<double>(g[x]) * g[x];
    }
  }
  out.evidence.split = SplitOfSums(dark, n, sum, sq);
  out.evidence.partBefore = out.evidence.partKept = static_cast<uint64_t>(cv::countNonZero(body));
  out.evidence.edgeCover = 0.0;
}

}  // namespace

bool PrepareTabBodySquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark, double longPx,
                          double shortPx, PreparedSquare& out) {
  thread_local cv::Mat sideBinary, tabBody;
  SplitSquare(grey, level, -1, dark, sideBinary);
  const int disc = 2 * static_cast<int>(kTabBodyDiscShare * shortPx) + 1;
  const bool withTab = KeepBodyWithTab(grey, sideBinary, dark, level, disc, kTabLeastGrowth, tabBody);
  if (!withTab && !KeepBodyWithOpenEnd(grey, sideBinary, dark, level, disc, longPx, shortPx, tabBody)) return false;
  out = PreparedSquare();
  out.grey = grey;
  // A body with an open end holds the tab and the ground's grey alike:
  // its turn is its sides', each pixel weighed alike.
  if (!withTab) out.weigh = tabBody;
  out.binary = tabBody;
  out.level = level;
  out.histogram = histogram;
  MouldingAgainstGround(grey, tabBody, sideBinary, dark, false, out);
  return true;
}

bool PrepareMouldingRoundPadSquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark,
                                   double shortPx, double openShare, PreparedSquare& out) {
  if (grey.empty() || grey.type() != CV_8UC1 || level <= 0 || level >= 255 || !(shortPx > 0.0)) return false;
  // The part's side of the level and its own split.
  GreyHistogram side{};
  for (int i = 0; i < 256; ++i)
    if (dark ? i <= level : i > level) side[static_cast<size_t>(i)] = histogram[static_cast<size_t>(i)];
  const int between = OtsuLevel(side);
  if (between <= 0 || between >= 255 || between == level) return false;
  thread_local cv::Mat sideBinary, moulding;
  SplitSquare(grey, between, -1, dark, moulding);
  // Lead roots and what lies beyond them of the moulding's grey (a dark
  // ground past the leads) opened away where asked; the moulding's sides
  // round the pad are wider than the disc.
  const int disc = 2 * static_cast<int>(openShare * shortPx) + 1;
  if (disc > 1)
    OpenWithEllipseGroundBeyond(moulding, moulding, disc);
  if (!CloseMouldingRoundPad(grey, moulding, dark ? between + 1 : level + 1, dark ? level : between,
                             kTabLeastGrowth))
    return false;
  // The closed moulding alone (what else is of its grey lies apart from it,
  // or reaches the square's border).
  if (LargestApartFromBorder(moulding, moulding) == 0) return false;
  // The part's side of the level, for the moulding's contrast alone.
  SplitSquare(grey, level, -1, dark, sideBinary);
  out = PreparedSquare();
  out.grey = grey;
  out.binary = moulding;
  out.level = between;
  out.histogram = histogram;
  MouldingAgainstGround(grey, moulding, sideBinary, dark, true, out);
  return true;
}

}  // namespace smt::vision
