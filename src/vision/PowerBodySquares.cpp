#include "vision/PowerBodySquares.h"

#include <algorithm>
#include <cmath>

#include "vision/PartRecognizersInternal.h"
#include "vision/TabBody.h"

namespace smt::vision {

using namespace detail;

namespace {

// `out`'s evidence: the body's pixels on the part's side of the level
// (`side`) against everything beyond the body (the tab, of neither grey,
// left out).
void MouldingAgainstGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& side, bool dark,
                           PreparedSquare& out) {
  double n[2] = {0, 0}, sum[2] = {0, 0}, sq[2] = {0, 0};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* m = side.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) {
      if (b[x] && !m[x]) continue;
      const int k = b[x] ? 0 : 1;  // the moulding, the ground
      n[k] += 1.0, sum[k] += g[x], sq[k] += static_cast<double>(g[x]) * g[x];
    }
  }
  GreySplit& split = out.evidence.split;
  if (n[0] > 0 && n[1] > 0) {
    const double m0 = sum[0] / n[0], m1 = sum[1] / n[1];
    const double s0 = std::sqrt(std::max(0.0, sq[0] / n[0] - m0 * m0)),
                 s1 = std::sqrt(std::max(0.0, sq[1] / n[1] - m1 * m1));
    split.darkCount = static_cast<uint64_t>(dark ? n[0] : n[1]);
    split.brightCount = static_cast<uint64_t>(dark ? n[1] : n[0]);
    split.darkMean = dark ? m0 : m1, split.darkSd = dark ? s0 : s1;
    split.brightMean = dark ? m1 : m0, split.brightSd = dark ? s1 : s0;
  }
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
  MouldingAgainstGround(grey, tabBody, sideBinary, dark, out);
  return true;
}

}  // namespace smt::vision
