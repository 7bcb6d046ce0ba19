// Lead shadows drawn along a body's long sides for the part check's tests:
// six on each side, growing in reach from one end to the other.
#pragma once

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace smt::vision::test {

// The body `length` x `width` (pixels) at `centre` turned by `turn`
// degrees; shadow k reaches 1 + `reachStep` * k pixels out from its side.
inline void DrawLeadShadows(cv::Mat& binary, cv::Point2f centre, float turn, double length, double width,
                            double reachStep) {
  const double a = turn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(centre);
  for (const int side : {-1, 1})
    for (int k = 0; k < 6; ++k) {
      const cv::Point2d foot = c + (-0.4 * length + 0.16 * length * k) * u + side * 0.5 * width * v;
      const double reach = 1.0 + reachStep * k;
      const std::vector<cv::Point> lead = {cv::Point(foot - 2.0 * u), cv::Point(foot + 2.0 * u),
                                           cv::Point(foot + 2.0 * u + side * reach * v),
                                           cv::Point(foot - 2.0 * u + side * reach * v)};
      cv::fillConvexPoly(binary, lead, 255);
    }
}

}  // namespace smt::vision::test
