// A picture's noise level: the median of the even rows' pair differences,
// the same as counting every difference in a table, for pictures of every
// width (pairs left over past the wide steps), pieces of larger pictures,
// flat pictures, noise of several spreads and pictures of a part's edges.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <string>

#include "vision/GreyNoise.h"

using namespace smt::vision;

namespace {

// The median by a table of every difference.
double NoiseByTable(const cv::Mat& grey) {
  std::array<uint64_t, 256> h{};
  uint64_t n = 0;
  for (int y = 0; y < grey.rows; y += 2)
    for (int x = 0; x + 1 < grey.cols; x += 2) {
      ++h[static_cast<size_t>(std::abs(grey.at<uint8_t>(y, x) - grey.at<uint8_t>(y, x + 1)))];
      ++n;
    }
  if (n == 0) return 0.0;
  uint64_t seen = 0;
  int m = 0;
  for (; m < 256; ++m) {
    seen += h[static_cast<size_t>(m)];
    if (2 * seen >= n) break;
  }
  return m / 0.954;
}

TEST(GreyNoise, MedianOfThePairDifferencesAsEveryDifferenceCounted) {
  struct Case {
    const char* what;
    double sd;       // noise added (0: none)
    bool edges;      // a part's bright rectangle and disc on the ground
    int levels;      // 0: noise round mid-grey; else a picture of this many greys, evenly spread
  } cases[] = {
      {"flat", 0.0, false, 0},       {"slight noise", 0.6, false, 0}, {"noise", 3.0, false, 0},
      {"heavy noise", 25.0, false, 0}, {"part on a ground", 0.0, true, 0}, {"noisy part", 4.0, true, 0},
      {"two greys", 0.0, false, 2},  {"every grey", 0.0, false, 256},
  };
  const cv::Size sizes[] = {{600, 600}, {97, 41}, {33, 7}, {31, 1}, {2, 3}, {1, 9}, {64, 64}};
  cv::RNG rng(3);
  int compared = 0;
  for (const Case& c : cases)
    for (const cv::Size size : sizes) {
      // A piece of a larger picture too (rows apart in memory).
      cv::Mat whole(size.height + 6, size.width + 5, CV_8UC1, cv::Scalar(90));
      if (c.levels > 0) {
        for (int y = 0; y < whole.rows; ++y)
          for (int x = 0; x < whole.cols; ++x)
            whole.at<uint8_t>(y, x) = static_cast<uint8_t>(rng.uniform(0, c.levels) * (255 / std::max(1, c.levels - 1)));
      }
      if (c.edges) {
        cv::rectangle(whole, cv::Rect(whole.cols / 4, whole.rows / 4, whole.cols / 2, whole.rows / 2), cv::Scalar(200),
                      cv::FILLED);
        cv::circle(whole, cv::Point(whole.cols / 3, whole.rows / 2), std::max(1, whole.rows / 5), cv::Scalar(20),
                   cv::FILLED);
      }
      if (c.sd > 0) {
        cv::Mat noise(whole.size(), CV_16SC1);
        rng.fill(noise, cv::RNG::NORMAL, 0, c.sd);
        cv::Mat sum;
        whole.convertTo(sum, CV_16SC1);
        sum += noise;
        sum.convertTo(whole, CV_8UC1);
      }
      for (const bool piece : {false, true}) {
        const cv::Mat grey = piece ? whole(cv::Rect(3, 2, size.width, size.height)) : whole(cv::Rect(0, 0, size.width, size.height)).clone();
        const std::string where = std::string(c.what) + " " + std::to_string(size.width) + "x" +
                                  std::to_string(size.height) + (piece ? " piece" : "");
        EXPECT_EQ(GreyNoiseLevel(grey), NoiseByTable(grey)) << where;
        ++compared;
      }
    }
  EXPECT_EQ(compared, 8 * 7 * 2);
}

TEST(GreyNoise, KnownLevels) {
  // Flat: no noise. Pairs of black and white: every difference 255.
  EXPECT_EQ(GreyNoiseLevel(cv::Mat(40, 40, CV_8UC1, cv::Scalar(77))), 0.0);
  cv::Mat stripes(8, 64, CV_8UC1, cv::Scalar(0));
  for (int x = 1; x < stripes.cols; x += 2) stripes.col(x).setTo(255);
  EXPECT_DOUBLE_EQ(GreyNoiseLevel(stripes), 255 / 0.954);
  // Half the differences 3, half 4 (in that order along the row): the
  // median is the smaller, where half of them lie.
  cv::Mat halves(2, 64, CV_8UC1, cv::Scalar(100));
  for (int x = 0; x < 64; x += 2) halves.at<uint8_t>(0, x + 1) = static_cast<uint8_t>(x < 32 ? 103 : 104);
  EXPECT_DOUBLE_EQ(GreyNoiseLevel(halves), 3 / 0.954);
  // One column: no pair.
  EXPECT_EQ(GreyNoiseLevel(cv::Mat(5, 1, CV_8UC1, cv::Scalar(9))), 0.0);
}

}  // namespace
