#include "vision/ChipInnerContrast.h"

#include <cmath>

namespace smt::vision {

GreySplit BodyAgainstGround(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& part) {
  GreySplit s;
  if (grey.empty() || grey.type() != CV_8UC1 || body.size() != grey.size() || part.size() != grey.size() ||
      body.type() != CV_8UC1 || part.type() != CV_8UC1)
    return s;
  double sum[2] = {0, 0}, sq[2] = {0, 0};
  uint64_t n[2] = {0, 0};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* p = part.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) {
      const int k = b[x] ? 1 : (p[x] ? -1 : 0);
      if (k < 0) continue;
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

}  // namespace smt::vision
