#include "vision/ChipInnerContrast.h"

#include "vision/KeptPartContrast.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace smt::vision {

GreySplit BodyAgainstGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& part) {
  GreySplit s;
  if (grey.empty() || grey.type() != CV_8UC1 || body.size() != grey.size() || part.size() != grey.size() ||
      body.type() != CV_8UC1 || part.type() != CV_8UC1)
    return s;
  if (cv::countNonZero(body) == 0) return s;
  // How far each pixel lies from the body (0 on it), and the body's
  // half width (the farthest its pixels lie from its edge): the ground's
  // group is the ground's side of the level in a band round the body.
  thread_local cv::Mat outside, inside, fromBody, fromEdge;
  cv::compare(body, 0, outside, cv::CMP_EQ);
  cv::distanceTransform(outside, fromBody, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  cv::compare(body, 0, inside, cv::CMP_NE);
  cv::distanceTransform(inside, fromEdge, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  double halfWidth = 0;
  cv::minMaxLoc(fromEdge, nullptr, &halfWidth);
  const double nearest = kBodyGroundGapPx,
               farthest = std::max(nearest + kBodyGroundLeastBandPx, kBodyGroundReachShare * halfWidth);
  double sum[2] = {0, 0}, sq[2] = {0, 0};
  uint64_t n[2] = {0, 0};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* p = part.ptr<uint8_t>(y);
    const float* d = fromBody.ptr<float>(y);
    for (int x = 0; x < grey.cols; ++x) {
      int k;
      if (b[x])
        k = 1;
      else if (!p[x] && d[x] > nearest && d[x] <= farthest)
        k = 0;
      else
        continue;
      ++n[k];
      sum[k] += g[x];
      sq[k] += static_cast<double>(g[x]) * g[x];
    }
  }
  if (n[0] == 0 || n[1] == 0) return s;
  double mean[2], sd[2];
  for (int k = 0; k < 2; ++k) {
    mean[k] = sum[k] / static_cast<double>(n[k]);
    sd[k] = std::sqrt(std::max(0.0, sq[k] / static_cast<double>(n[k]) - mean[k] * mean[k]));
  }
  // The body's group on its own side of the ground's, either way round.
  const int hi = mean[1] >= mean[0] ? 1 : 0, lo = 1 - hi;
  s.brightCount = n[hi];
  s.brightMean = mean[hi];
  s.brightSd = sd[hi];
  s.darkCount = n[lo];
  s.darkMean = mean[lo];
  s.darkSd = sd[lo];
  return s;
}

bool BodyStandsApartOfGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& part, double noise,
                             double leastPartPx) {
  if (BodyAgainstGround(grey, body, part).Separation() < kMinSeparation) return false;
  return KeptPartStandsApart(KeptPartAgainstRing(grey, body, part), noise, leastPartPx);
}

}  // namespace smt::vision
