// The robust line through edge points (HuberLineFit.h) is the library's
// cv::fitLine(DIST_HUBER) to the bit: body edges of whole pixels at every
// turn, with noise, with lead roots standing out, straight along the rows
// and columns (a line through every point, where the library stops a
// restart at once), fewer points than a restart's subset, and points
// between pixels.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "vision/HuberLineFit.h"

using smt::vision::FitLineHuber;

namespace {

struct EdgeCase {
  const char* name;
  int fewest, most;      // points per edge
  double noisePx;        // spread of the points about the edge
  int rootEvery;         // every so many points stand out by `rootPx` (0: none)
  double rootPx;
  bool straight;         // along the rows or columns
  bool wholePixels;      // points rounded to pixels, as an outline's
};

const EdgeCase kCases[] = {
    {"clean edges", 10, 400, 0.0, 0, 0.0, false, true},
    {"noisy edges", 10, 400, 0.6, 0, 0.0, false, true},
    {"rough edges", 10, 300, 2.0, 0, 0.0, false, true},
    {"lead roots on the edge", 20, 400, 0.5, 7, 9.0, false, true},
    {"edges along the rows and columns", 10, 300, 0.0, 0, 0.0, true, true},
    {"few points", 2, 9, 0.8, 0, 0.0, false, true},
    {"points between pixels", 10, 300, 0.7, 11, 5.0, false, false},
};

std::vector<cv::Point2f> Edge(const EdgeCase& c, std::mt19937& g) {
  const int n = c.fewest + static_cast<int>(g() % static_cast<unsigned>(c.most - c.fewest + 1));
  const double turn = c.straight ? (g() % 4) * CV_PI / 2 : std::uniform_real_distribution<>(0, CV_PI)(g);
  const double cx = 100 + g() % 1000, cy = 100 + g() % 800;
  std::normal_distribution<> noise(0.0, c.noisePx > 0 ? c.noisePx : 1.0);
  std::vector<cv::Point2f> points;
  for (int i = 0; i < n; ++i) {
    const double t = i - n / 2.0;
    double off = c.noisePx > 0 ? noise(g) : 0.0;
    if (c.rootEvery > 0 && i % c.rootEvery == 0) off += c.rootPx;
    const double x = cx + t * std::cos(turn) - off * std::sin(turn), y = cy + t * std::sin(turn) + off * std::cos(turn);
    if (c.wholePixels)
      points.emplace_back(static_cast<float>(std::round(x)), static_cast<float>(std::round(y)));
    else
      points.emplace_back(static_cast<float>(x), static_cast<float>(y));
  }
  return points;
}

TEST(HuberLineFit, GivesTheLibrarysLineToTheBit) {
  for (const EdgeCase& c : kCases) {
    std::mt19937 g(std::hash<std::string>{}(c.name) & 0xFFFF);
    int differ = 0;
    for (int k = 0; k < 300; ++k) {
      const std::vector<cv::Point2f> points = Edge(c, g);
      cv::Vec4f library, ours;
      cv::fitLine(points, library, cv::DIST_HUBER, 0, 0.01, 0.01);
      FitLineHuber(points, ours);
      if (std::memcmp(&library, &ours, sizeof library) != 0) {
        if (differ++ == 0)
          ADD_FAILURE() << c.name << ": " << points.size() << " points: library (" << library[0] << ", " << library[1]
                        << ", " << library[2] << ", " << library[3] << "), ours (" << ours[0] << ", " << ours[1]
                        << ", " << ours[2] << ", " << ours[3] << ")";
      }
    }
    EXPECT_EQ(differ, 0) << c.name;
  }
}

// The library's other settling distances too (its own defaults where 0).
TEST(HuberLineFit, TakesTheSettlingDistancesAsTheLibrary) {
  std::mt19937 g(7);
  const EdgeCase c = kCases[3];
  for (const auto& [reps, aeps] : {std::pair{0.0, 0.0}, std::pair{0.1, 0.001}, std::pair{1e-4, 0.05}})
    for (int k = 0; k < 100; ++k) {
      const std::vector<cv::Point2f> points = Edge(c, g);
      cv::Vec4f library, ours;
      cv::fitLine(points, library, cv::DIST_HUBER, 0, reps, aeps);
      FitLineHuber(points, ours, reps, aeps);
      ASSERT_EQ(std::memcmp(&library, &ours, sizeof library), 0) << "reps " << reps << " aeps " << aeps;
    }
}

// Edges fitted again in a recognition (kept from their first fit), among
// others and after the kept lines are forgotten: the library's line each
// time.
TEST(HuberLineFit, AnEdgeFittedAgainGetsTheSameLine) {
  std::mt19937 g(11);
  std::vector<std::vector<cv::Point2f>> edges;
  for (int k = 0; k < 40; ++k) edges.push_back(Edge(kCases[k % 4], g));
  for (int round = 0; round < 3; ++round) {
    if (round == 2) smt::vision::ForgetFittedLines();
    for (size_t k = 0; k < edges.size(); k += round + 1) {
      cv::Vec4f library, ours;
      cv::fitLine(edges[k], library, cv::DIST_HUBER, 0, 0.01, 0.01);
      FitLineHuber(edges[k], ours);
      ASSERT_EQ(std::memcmp(&library, &ours, sizeof library), 0) << "round " << round << " edge " << k;
    }
  }
}

}  // namespace
