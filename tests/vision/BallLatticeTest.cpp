// A ball grid's balls on their pitch (BallLattice.h): a grid whole or with
// its corners cut, turned and with its centres a little off, holds; two
// facing rows of leads hold along the rows; the glints of J leads on four
// sides (each row on its pitch, the rows beside it a pitch and a half from
// its ends) do not, at any turn, nor do they where two facing rows lie in
// step along them and a few of the other rows' glints lie between.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vision/BallLattice.h"

using namespace smt::vision;

namespace {

std::vector<cv::Point2d> Turned(const std::vector<cv::Point2d>& at, double deg, cv::Point2d centre) {
  const double a = deg * CV_PI / 180.0;
  std::vector<cv::Point2d> out;
  for (const cv::Point2d& p : at)
    out.emplace_back(centre.x + p.x * std::cos(a) - p.y * std::sin(a), centre.y + p.x * std::sin(a) + p.y * std::cos(a));
  return out;
}

// A grid of n x n balls at `pitch`, its corners cut by `cut` balls each way,
// each centre moved by up to `jitter` (a fixed pattern; a ball's centroid
// is measured to a fraction of a pixel).
std::vector<cv::Point2d> Grid(int n, double pitch, int cut, double jitter) {
  std::vector<cv::Point2d> at;
  int k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int fromX = std::min(i, n - 1 - i), fromY = std::min(j, n - 1 - j);
      if (fromX + fromY < cut) continue;
      const double dx = jitter * std::sin(1.7 * ++k), dy = jitter * std::cos(2.3 * k);
      at.emplace_back((i - 0.5 * (n - 1)) * pitch + dx, (j - 0.5 * (n - 1)) * pitch + dy);
    }
  return at;
}

// J leads on four sides, `perSide` a side at `pitch`: each side's glints on
// its pitch, the rows `span` apart, each glint moved across its row by
// `shift` (towards the light).
std::vector<cv::Point2d> JLeadGlints(int perSide, double pitch, double span, double shift) {
  std::vector<cv::Point2d> at;
  for (int i = 0; i < perSide; ++i) {
    const double along = (i - 0.5 * (perSide - 1)) * pitch;
    at.emplace_back(along, -0.5 * span + shift);
    at.emplace_back(along, 0.5 * span + shift);
    at.emplace_back(-0.5 * span + shift, along);
    at.emplace_back(0.5 * span + shift, along);
  }
  return at;
}

}  // namespace

TEST(BallLattice, GridsAndLeadRowsHoldJLeadGlintsDoNot) {
  struct Case {
    const char* what;
    std::vector<cv::Point2d> at;
    bool onPitch;
  } cases[] = {
      {"whole grid", Grid(8, 20.0, 0, 0.5), true},
      {"grid, corners cut", Grid(9, 16.0, 2, 0.5), true},
      {"ring of balls, corners cut", [] {
         std::vector<cv::Point2d> ring;
         for (const cv::Point2d& p : Grid(7, 18.0, 1, 0.5))
           if (std::fabs(p.x) > 45.0 || std::fabs(p.y) > 45.0) ring.push_back(p);
         return ring;
       }(), true},
      {"two facing lead rows", [] {
         std::vector<cv::Point2d> rows;
         for (int i = 0; i < 8; ++i) {
           rows.emplace_back((i - 3.5) * 31.0, -101.3);
           rows.emplace_back((i - 3.5) * 31.0, 101.3);
         }
         return rows;
       }(), true},
      {"PLCC-20 glints", JLeadGlints(5, 31.0, 214.0, 6.0), false},
      {"PLCC-44 glints", JLeadGlints(11, 31.0, 380.0, -5.0), false},
      {"too few to tell", JLeadGlints(1, 31.0, 190.0, 6.0), true},
      // Two facing rows in step along the axis, two glints of each other
      // row between them: one row's on the pitch of the facing rows, the
      // other's a pitch and a half off (a PLCC-20 seen so).
      {"PLCC-20 glints, facing rows in step", [] {
         std::vector<cv::Point2d> at;
         for (int i = 0; i < 5; ++i) {
           at.emplace_back((i - 2) * 31.0, -107.0);
           at.emplace_back((i - 2) * 31.0, 107.0);
         }
         for (const double y : {0.0, 31.0}) {
           at.emplace_back(3.0 * 31.0, y);
           at.emplace_back(-3.5 * 31.0, y - 31.0);
         }
         return at;
       }(), false},
      {"two facing lead rows, a speck off them", [] {
         std::vector<cv::Point2d> rows;
         for (int i = 0; i < 10; ++i) {
           rows.emplace_back((i - 4.5) * 31.0, -101.3);
           rows.emplace_back((i - 4.5) * 31.0, 101.3);
         }
         rows.emplace_back(0.5 * 31.0, 12.0);
         return rows;
       }(), true},
  };
  for (const Case& c : cases)
    for (const double turn : {0.0, 27.3, -62.7}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(turn));
      EXPECT_EQ(BallsOnPitch(Turned(c.at, turn, {250.0, 240.0}), turn), c.onPitch);
    }
}
