// The grey of an 8-bit picture at a point between pixels.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace smt::vision {

// Bilinear between the four pixels round (x, y); NaN outside the picture.
inline double GreyAt(const cv::Mat& grey, double x, double y) {
  if (!(x >= 0.0 && y >= 0.0 && x <= grey.cols - 1.0 && y <= grey.rows - 1.0))
    return std::numeric_limits<double>::quiet_NaN();
  const int x0 = std::min(static_cast<int>(x), grey.cols - 2), y0 = std::min(static_cast<int>(y), grey.rows - 2);
  const double fx = x - x0, fy = y - y0;
  const uint8_t* a = grey.ptr<uint8_t>(y0);
  const uint8_t* b = grey.ptr<uint8_t>(y0 + 1);
  return (1 - fy) * ((1 - fx) * a[x0] + fx * a[x0 + 1]) + fy * ((1 - fx) * b[x0] + fx * b[x0 + 1]);
}

}  // namespace smt::vision
