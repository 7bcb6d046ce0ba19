// A body found alone (the binary picture a disc opened apart from its
// leads), its turn from its four straight edges fitted together: a body
// with a lit bevel along one end (the end's outer edge turned a few
// degrees) and the roots of its leads left on its long sides (on one side
// standing out the more the farther along it), at turns over the quarter
// turn and a fraction of a pixel's shift; the turn within the binary
// edges' own steps (a third of a degree on the smaller body) where the
// smallest rectangle round the same body is about half a degree off. A body
// whose long sides are mostly lead roots (a SOT's) tells no turn by its
// edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "vision/BodyEdgesTurn.h"

using namespace smt::vision;

namespace {

constexpr int kShift = 4;  // sub-pixel bits of the drawn polygons
constexpr double kScale = 1 << kShift;

cv::Point2d Along(const cv::Point2d& c, double a, double u, double v) {
  return {c.x + u * std::cos(a) - v * std::sin(a), c.y + u * std::sin(a) + v * std::cos(a)};
}

void Fill(cv::Mat& m, const std::vector<cv::Point2d>& poly) {
  std::vector<cv::Point> pts;
  for (const cv::Point2d& p : poly) pts.emplace_back(cvRound(p.x * kScale), cvRound(p.y * kScale));
  cv::fillPoly(m, std::vector<std::vector<cv::Point>>{pts}, cv::Scalar(255), cv::LINE_8, kShift);
}

struct Body {
  double length, width;  // pixels
  double bevelDeg;       // the lit bevel's outer edge on one end, turned so
  double bevelPx;        // ... and standing this far out at its widest
  int roots;             // lead roots per long side (0: none)
  double rootWidth, rootOut;
  bool uneven = false;   // roots standing out 0.3, 0.65 and 1 times rootOut
  bool growing = false;  // one side's roots standing out more along it (to twice)
};

// The body drawn at `turnDeg` about `centre`, with its bevel and roots.
cv::Mat Draw(const Body& b, const cv::Point2d& centre, double turnDeg) {
  cv::Mat m = cv::Mat::zeros(600, 700, CV_8UC1);
  const double a = turnDeg * CV_PI / 180.0;
  const double hl = 0.5 * b.length, hw = 0.5 * b.width;
  Fill(m, {Along(centre, a, -hl, -hw), Along(centre, a, hl, -hw), Along(centre, a, hl, hw), Along(centre, a, -hl, hw)});
  // The bevel: a wedge along the +u end, widest at one corner.
  if (b.bevelPx > 0.0) {
    const double reach = b.bevelPx + 2.0 * hw * std::tan(b.bevelDeg * CV_PI / 180.0);
    Fill(m, {Along(centre, a, hl - 1.0, -hw), Along(centre, a, hl + b.bevelPx, -hw),
             Along(centre, a, hl + reach - b.bevelPx, hw), Along(centre, a, hl - 1.0, hw)});
  }
  // Lead roots the disc left: short stubs along both long sides.
  for (int side : {-1, 1})
    for (int k = 0; k < b.roots; ++k) {
      const double pitch = b.length / b.roots;
      const double u = -hl + (k + 0.5) * pitch;
      double out = b.uneven ? b.rootOut * (0.3 + 0.35 * ((k + (side > 0 ? 1 : 0)) % 3)) : b.rootOut;
      if (b.growing && side > 0) out *= 1.0 + static_cast<double>(k) / std::max(1, b.roots - 1);
      const double v0 = side * (hw - 1.0), v1 = side * (hw + out);
      Fill(m, {Along(centre, a, u - 0.5 * b.rootWidth, v0), Along(centre, a, u + 0.5 * b.rootWidth, v0),
               Along(centre, a, u + 0.5 * b.rootWidth, v1), Along(centre, a, u - 0.5 * b.rootWidth, v1)});
    }
  return m;
}

cv::RotatedRect SmallestRectangle(const cv::Mat& m) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  size_t largest = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[largest].size()) largest = i;
  return cv::minAreaRect(contours[largest]);
}

// How far two rectangle turns lie apart, a quarter turn folded away.
double ApartDeg(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 90.0);
  return std::min(d, 90.0 - d);
}

}  // namespace

TEST(BodyEdgesTurn, BevelledAndRootedBodyTurnedRightWhereItsRectangleIsNot) {
  // A QSOP-20's body at 48 px/mm: a lit bevel on one end, and the ten
  // roots a side a disc leaves, or none.
  const Body bodies[] = {
      {412.0, 190.0, 2.5, 3.0, 0, 0.0, 0.0},
      {412.0, 190.0, 2.5, 3.0, 10, 9.0, 3.0, false, true},
      {412.0, 190.0, 0.0, 0.0, 10, 9.0, 3.0, false, true},
      {211.0, 120.0, 3.0, 2.0, 0, 0.0, 0.0},
  };
  const double turns[] = {-60.17, -29.15, -10.7, 0.3, 17.33, 44.6, 89.2};
  double rectWorst = 0.0;
  for (const Body& b : bodies)
    for (const double t : turns)
      for (const double dx : {0.0, 0.37}) {
        const cv::Point2d centre(350.0 + dx, 300.0 - 0.5 * dx);
        const cv::Mat m = Draw(b, centre, t);
        cv::RotatedRect r = SmallestRectangle(m);
        rectWorst = std::max(rectWorst, ApartDeg(r.angle, t));
        ASSERT_TRUE(BodyTurnByJointEdges(m, r)) << b.length << " x " << b.width << " at " << t;
        EXPECT_LE(ApartDeg(r.angle, t), 0.35)
            << b.length << " x " << b.width << " roots " << b.roots << " at " << t << ": " << r.angle;
      }
  // The rectangle round the bevel and the roots standing out farthest is
  // turned by about half a degree: the fault the edges mend.
  EXPECT_GE(rectWorst, 0.35);
}

TEST(BodyEdgesTurn, LongSidesOfLeadRootsOrAShortBodyTellNoTurn) {
  // A body with three wide lead roots a side covering most of its long
  // sides (a SOT's, seen large), standing out unevenly: what is seen there
  // is no edge of the body.
  const Body sot{300.0, 160.0, 0.0, 0.0, 3, 75.0, 20.0, true};
  for (const double t : {-64.5, 10.97, 33.0}) {
    const cv::Mat m = Draw(sot, {350.0, 300.0}, t);
    cv::RotatedRect r = SmallestRectangle(m);
    const float before = r.angle;
    EXPECT_FALSE(BodyTurnByJointEdges(m, r)) << t;
    EXPECT_EQ(r.angle, before);
  }
  // A clean body too short for its edges to tell the turn finer than its
  // rectangle (a SOT-23's, 140 px), or nearly square.
  for (const Body& b : {Body{140.0, 76.0, 0.0, 0.0, 0, 0.0, 0.0}, Body{240.0, 230.0, 0.0, 0.0, 0, 0.0, 0.0}}) {
    const cv::Mat m = Draw(b, {350.0, 300.0}, 21.0);
    cv::RotatedRect r = SmallestRectangle(m);
    EXPECT_FALSE(BodyTurnByJointEdges(m, r)) << b.length;
  }
}

TEST(BodyEdgesTurn, TurnedTowardsKeepsTheWidthSide) {
  EXPECT_NEAR(TurnedTowards(-30.0f, 59.2f), -30.8f, 1e-4);
  EXPECT_NEAR(TurnedTowards(10.0f, 10.4f), 10.4f, 1e-4);
  EXPECT_NEAR(TurnedTowards(-89.0f, 0.9f), -89.1f, 1e-4);
  EXPECT_NEAR(TurnedTowards(44.0f, -45.5f), 44.5f, 1e-4);
}
