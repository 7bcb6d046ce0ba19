// The greys along a line of points (GreysAlong, four points at a time where
// the processor has AVX2) are GreyAt's to the last bit, point by point:
// lines across pictures of every grey (a part of a larger picture among
// them, its rows longer than it is wide), through the picture, along and
// past its last column and row, leaving it and coming back, starting
// outside, on pictures too narrow for a row's word of four, with lines of
// every length up to a few fours and steps that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <opencv2/core.hpp>
#include <vector>

#include "vision/BilinearGrey.h"

using namespace smt::vision;

namespace {

struct LineCase {
  const char* what;
  cv::Point2d base, dir;
  double first, step;  // the steps along: first, first + step, ...
};

const LineCase kLines[] = {
    {"across the middle, turned", {20.3, 11.7}, {0.8660254037844386, 0.5}, -9.75, 0.25},
    {"down a column, turned the other way", {15.5, 2.25}, {-0.17364817766693033, 0.984807753012208}, 0.0, 1.0},
    {"along the last column", {0.0, 0.0}, {0.0, 1.0}, -2.0, 0.5},
    {"along the last row", {0.0, 0.0}, {1.0, 0.0}, -1.0, 0.75},
    {"out through the right side and past it", {30.5, 5.5}, {1.0, 0.0}, 0.0, 1.0},
    {"from outside in through the top left corner", {-3.0, -3.0}, {0.7071067811865476, 0.7071067811865476}, 0.0, 0.5},
    {"outside all along", {-50.0, 5.0}, {0.0, 1.0}, 0.0, 1.0},
    {"on the picture's first pixel, by negative zero", {-0.0, 0.0}, {-1.0, -1.0}, 0.0, -0.0},
    {"backwards along a diagonal", {30.0, 20.0}, {-0.6, -0.8}, 0.0, 0.3333333333333333},
    {"no number for a step", {10.0, 10.0}, {1.0, 0.0}, std::numeric_limits<double>::quiet_NaN(), 1.0},
};

// Pictures of every grey (each pixel's grey from its place); `cols` and
// `rows` 0 for a part of a larger picture.
cv::Mat Picture(int cols, int rows) {
  cv::Mat whole(rows > 0 ? rows : 61, cols > 0 ? cols : 77, CV_8UC1);
  for (int y = 0; y < whole.rows; ++y)
    for (int x = 0; x < whole.cols; ++x) whole.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 37 + y * 101 + x * y) % 256);
  if (cols > 0) return whole;
  return whole(cv::Rect(9, 5, 41, 29));
}

TEST(BilinearGrey, GreysAlongALineAreGreyAtsToTheBit) {
  const cv::Size sizes[] = {{41, 29}, {0, 0}, {4, 9}, {3, 7}, {2, 2}, {5, 2}};
  for (const cv::Size& size : sizes) {
    const cv::Mat grey = Picture(size.width, size.height);
    for (const LineCase& line : kLines) {
      // The last column and row's lines start at the picture's far side.
      cv::Point2d base = line.base;
      if (std::string(line.what) == "along the last column") base.x = grey.cols - 1.0;
      if (std::string(line.what) == "along the last row") base.y = grey.rows - 1.0;
      for (int count = 0; count <= 4 * 4 + 3; ++count) {
        std::vector<double> along(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) along[static_cast<size_t>(i)] = line.first + i * line.step;
        std::vector<double> got(static_cast<size_t>(count), -1.0);
        GreysAlong(grey, base, line.dir, along.data(), count, got.data());
        for (int i = 0; i < count; ++i) {
          const cv::Point2d q = base + line.dir * along[static_cast<size_t>(i)];
          const double want = GreyAt(grey, q.x, q.y);
          EXPECT_EQ(0, std::memcmp(&want, &got[static_cast<size_t>(i)], sizeof want))
              << line.what << ", picture " << grey.cols << " x " << grey.rows << ", " << count << " points, point "
              << i << ": " << got[static_cast<size_t>(i)] << " against " << want;
        }
      }
    }
  }
}

}  // namespace
