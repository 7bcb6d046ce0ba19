/*
 * Measures the mean grey of a kept part and of the ground in a square reach round it, then judges
 * whether their gap beats both a fixed floor and a multiple of the picture's noise;
 * KeptPartAgainstRing fills the counts and means that KeptPartStandsApart reads through Gap.
 */
#include "vision/KeptPartContrast.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace smt::vision {

double KeptPartContrast::Gap() const {
  if (partCount == 0 || groundCount == 0) return 0.0;
  return std::fabs(groundMean - partMean);
}

KeptPartContrast KeptPartAgainstRing(const cv::Mat& grey, const cv::Mat& kept, const cv::Mat& partSide, int ringPx) {
  KeptPartContrast c;
  // Bad input returns zero counts, which KeptPartStandsApart then refuses.
  if (grey.empty() || grey.type() != CV_8UC1 || kept.size() != grey.size() || partSide.size() != grey.size() ||
      kept.type() != CV_8UC1 || partSide.type() != CV_8UC1 || ringPx < 1)
    return c;
  // The kept part's reach (a square of 2 ringPx + 1 round each pixel),
  // kept per thread from one square to the next.
  thread_local cv::Mat reach;
  // The zero border keeps the reach from growing in from outside the square.
  cv::dilate(kept, reach, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2 * ringPx + 1, 2 * ringPx + 1)),
             cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  double sum[2] = {0, 0};
  uint64_t n[2] = {0, 0};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* k = kept.ptr<uint8_t>(y);
    const uint8_t* p = partSide.ptr<uint8_t>(y);
    const uint8_t* r = reach.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) {
      if (k[x]) {
        ++n[0];
        sum[0] += g[x];
      } else if (r[x] && !p[x]) {
        ++n[1];
        sum[1] += g[x];
      }
    }
  }
  c.partCount = n[0];
  c.groundCount = n[1];
  if (n[0]) c.partMean = sum[0] / static_cast<double>(n[0]);
  if (n[1]) c.groundMean = sum[1] / static_cast<double>(n[1]);
  return c;
}

bool KeptPartStandsApart(const KeptPartContrast& c, double noise, double leastPartPx) {
  if (static_cast<double>(c.partCount) < leastPartPx || c.groundCount == 0) return false;
  // With noise 3 the gap must reach max(24, 30) = 30; a gap of 28 fails.
  return c.Gap() >= std::max(kKeptPartLeastGap, kKeptPartGapToNoise * noise);
}

}  // namespace smt::vision
