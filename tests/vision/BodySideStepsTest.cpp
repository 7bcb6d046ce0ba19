// A body's four sides at their steepest grey steps (BodySideSteps.h): where
// a found rectangle lies off a drawn body (as an outline does where a
// level cuts into a lighter band inside the body's rim, or takes in a
// lead's root), the sides put the middle back on the body's within a
// fraction of a pixel; a side the ground does not meet (shadows joined
// along it, another grey beyond it) tells nothing, and an axis whose two
// sides are not the package's side apart tells nothing either.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "tests/vision/VisionTestSupport.h"
#include "vision/BodySideSteps.h"

using namespace smt::vision;
using visiontest::FillTurned;

namespace {

constexpr int kSide = 420;
constexpr double kLength = 300.0, kWidth = 180.0;

struct SceneCase {
  const char* what;
  double turnDeg;
  bool brightBody;
  int endBandPx;       // a lighter band this wide inside each end's rim
  int shadowsPx;       // dark shadows this long joined along the first long side
  bool greyBeyondEnd;  // the second end meets a grey between body and ground
  cv::Point2d rectOff; // the found rectangle off the body (along, across)
  double rectGrowPx;   // ... and larger than it on every side by this
  bool alongMeasured, acrossMeasured;
};

}  // namespace

TEST(BodySideSteps, SidesPutTheMiddleOnTheBodyOrTellNothing) {
  const SceneCase cases[] = {
      {"plain, turned 0", 0.0, false, 0, 0, false, {3.0, -2.5}, 0.0, true, true},
      {"plain, turned 33, bright on dark", 33.0, true, 0, 0, false, {-2.0, 3.0}, 1.5, true, true},
      {"lighter end bands", 90.0, false, 12, 0, false, {2.5, 3.0}, -2.0, true, true},
      {"lighter end bands, turned 45", 45.0, false, 8, 0, false, {-3.0, -3.0}, 0.0, true, true},
      {"shadows along a long side", 0.0, false, 0, 24, false, {0.0, 3.5}, 0.0, true, true},
      {"another grey beyond an end", 10.0, false, 0, 0, true, {3.0, 2.0}, 0.0, false, true},
  };
  for (const SceneCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int ground = c.brightBody ? 40 : 200, body = c.brightBody ? 190 : 70;
    const int band = c.brightBody ? 150 : 120;
    cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(ground));
    const cv::Point2d centre(kSide * 0.5 + 0.37, kSide * 0.5 - 0.21);
    const double t = c.turnDeg * CV_PI / 180.0;
    const cv::Point2d u(std::cos(t), std::sin(t)), v(-std::sin(t), std::cos(t));
    if (c.greyBeyondEnd) FillTurned(grey, centre + u * (kLength * 0.5), 60.0, kWidth + 60.0, c.turnDeg, 135);
    // Shadows, ground between them, along the side at -across.
    if (c.shadowsPx > 0)
      for (double s = -kLength * 0.4; s <= kLength * 0.4; s += 30.0)
        FillTurned(grey, centre + u * s - v * (kWidth * 0.5 + c.shadowsPx * 0.5 - 1.0), 14.0, c.shadowsPx + 2.0,
                   c.turnDeg, body);
    FillTurned(grey, centre, kLength, kWidth, c.turnDeg, body);
    if (c.endBandPx > 0)
      for (const double end : {-1.0, 1.0})
        FillTurned(grey, centre + u * (end * (kLength * 0.5 - 2.0 - c.endBandPx * 0.5)), c.endBandPx, kWidth - 4.0,
                   c.turnDeg, band);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
    const cv::Point2d at = centre + u * c.rectOff.x + v * c.rectOff.y;
    const cv::RotatedRect found(cv::Point2f(static_cast<float>(at.x), static_cast<float>(at.y)),
                                cv::Size2f(static_cast<float>(kLength + 2.0 * c.rectGrowPx),
                                           static_cast<float>(kWidth + 2.0 * c.rectGrowPx)),
                                static_cast<float>(c.turnDeg));
    const BodySideSteps s = MeasureBodySideSteps(grey, found, kLength, kWidth);
    // The shift alone is the whole measure's, to the bit.
    EXPECT_EQ(MeasureBodyMiddleShift(grey, found, kLength, kWidth),
              MeasureBodySideStepsOrAtPackage(grey, found, kLength, kWidth).shift);
    EXPECT_EQ(s.shiftMeasured[0], c.alongMeasured);
    EXPECT_EQ(s.shiftMeasured[1], c.acrossMeasured);
    // Along each measured axis the middle is the body's; along an axis not
    // measured nothing moves.
    const cv::Point2d middle = at + s.shift;
    const double along = (middle - centre).dot(u), across = (middle - centre).dot(v);
    EXPECT_NEAR(along, c.alongMeasured ? 0.0 : c.rectOff.x, 0.3);
    EXPECT_NEAR(across, c.acrossMeasured ? 0.0 : c.rectOff.y, 0.3);
  }
}

// An axis whose sides lie farther apart than the package's side (one of
// them the outer edge of something beside the body) tells nothing.
TEST(BodySideSteps, SidesNotThePackagesSideApartTellNothing) {
  cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(200));
  const cv::Point2d centre(kSide * 0.5, kSide * 0.5);
  FillTurned(grey, centre, kLength, kWidth, 0.0, 70);
  cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
  const cv::RotatedRect found(cv::Point2f(static_cast<float>(centre.x + 2.0), static_cast<float>(centre.y + 2.0)),
                              cv::Size2f(static_cast<float>(kLength), static_cast<float>(kWidth)), 0.0f);
  const BodySideSteps right = MeasureBodySideSteps(grey, found, kLength, kWidth);
  EXPECT_TRUE(right.shiftMeasured[0] && right.shiftMeasured[1]);
  const BodySideSteps narrower = MeasureBodySideSteps(grey, found, kLength, kWidth - 20.0);
  EXPECT_TRUE(narrower.shiftMeasured[0]);
  EXPECT_FALSE(narrower.shiftMeasured[1]);
  EXPECT_EQ(narrower.shift.y, 0.0);
}

// A found rectangle smaller than the body (a level inside its edge band)
// and off its middle: one side of the body lies beyond the steps' reach
// from the rectangle's side, and that axis tells nothing; looked for again
// about the package's sides round the found centre, both sides lie within
// it and the middle is the body's. An axis measured from the rectangle's
// sides stays as it was measured there.
TEST(BodySideSteps, SidesBeyondTheReachAreLookedForAboutThePackagesSides) {
  struct ShortCase {
    const char* what;
    double turnDeg;
    cv::Point2d rectOff;  // along, across
    double shrinkPx;      // the rectangle smaller than the body on every side
    bool alongFirst, acrossFirst;
  };
  const ShortCase cases[] = {
      {"off across, turned 0", 0.0, {0.0, 3.5}, 3.0, true, false},
      {"off across, turned 45", 45.0, {1.0, 3.5}, 3.0, true, false},
      {"off both ways, turned 44", 44.0, {-4.0, -3.8}, 3.0, false, false},
      {"off along, turned 90, bright on dark", 90.0, {4.5, -1.0}, 2.0, false, true},
  };
  for (const ShortCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool bright = c.turnDeg == 90.0;
    cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(bright ? 40 : 200));
    const cv::Point2d centre(kSide * 0.5 - 0.31, kSide * 0.5 + 0.17);
    const double t = c.turnDeg * CV_PI / 180.0;
    const cv::Point2d u(std::cos(t), std::sin(t)), v(-std::sin(t), std::cos(t));
    FillTurned(grey, centre, kLength, kWidth, c.turnDeg, bright ? 190 : 70);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
    const cv::Point2d at = centre + u * c.rectOff.x + v * c.rectOff.y;
    const cv::RotatedRect found(cv::Point2f(static_cast<float>(at.x), static_cast<float>(at.y)),
                                cv::Size2f(static_cast<float>(kLength - 2.0 * c.shrinkPx),
                                           static_cast<float>(kWidth - 2.0 * c.shrinkPx)),
                                static_cast<float>(c.turnDeg));
    const BodySideSteps first = MeasureBodySideSteps(grey, found, kLength, kWidth);
    EXPECT_EQ(first.shiftMeasured[0], c.alongFirst);
    EXPECT_EQ(first.shiftMeasured[1], c.acrossFirst);
    const BodySideSteps s = MeasureBodySideStepsOrAtPackage(grey, found, kLength, kWidth);
    EXPECT_EQ(MeasureBodyMiddleShift(grey, found, kLength, kWidth), s.shift);
    ASSERT_TRUE(s.shiftMeasured[0] && s.shiftMeasured[1]);
    const cv::Point2d middle = at + s.shift;
    EXPECT_NEAR((middle - centre).dot(u), 0.0, 0.3);
    EXPECT_NEAR((middle - centre).dot(v), 0.0, 0.3);
    // Each axis's sides from the found rectangle's: apart by twice its
    // offset (the drawn body's edge lies a fraction of a pixel out on
    // every side alike); the first look's sides where it measured both.
    const double off[2] = {c.rectOff.x, c.rectOff.y};
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_NEAR(s.outward[2 * axis] - s.outward[2 * axis + 1], 2.0 * off[axis], 0.4) << "axis " << axis;
      EXPECT_NEAR(0.5 * (s.outward[2 * axis] + s.outward[2 * axis + 1]), c.shrinkPx, 1.0) << "axis " << axis;
      if (first.shiftMeasured[axis]) {
        for (int side = 2 * axis; side < 2 * axis + 2; ++side)
          EXPECT_EQ(s.outward[side], first.outward[side]) << "side " << side;
      }
    }
  }
  // Where the rectangle's sides show both axes, the measure is theirs.
  cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(200));
  const cv::Point2d centre(kSide * 0.5, kSide * 0.5);
  FillTurned(grey, centre, kLength, kWidth, 20.0, 70);
  cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
  const cv::RotatedRect near(cv::Point2f(static_cast<float>(centre.x + 1.5), static_cast<float>(centre.y - 1.0)),
                             cv::Size2f(static_cast<float>(kLength - 4.0), static_cast<float>(kWidth - 4.0)), 20.0f);
  const BodySideSteps plain = MeasureBodySideSteps(grey, near, kLength, kWidth);
  const BodySideSteps both = MeasureBodySideStepsOrAtPackage(grey, near, kLength, kWidth);
  ASSERT_TRUE(plain.shiftMeasured[0] && plain.shiftMeasured[1]);
  EXPECT_EQ(both.shift, plain.shift);
  EXPECT_EQ(MeasureBodyMiddleShift(grey, near, kLength, kWidth), plain.shift);
  for (int side = 0; side < 4; ++side) EXPECT_EQ(both.outward[side], plain.outward[side]);
}

// The middle's measure asked whether it is given up (a look no longer
// wanted): never given up, it is the measure to the bit, asked along the
// sides as it goes; given up, it stops at the next profile and asks no more.
TEST(BodySideSteps, MiddleStopsOnceGivenUpAndIsItselfOtherwise) {
  for (const double turnDeg : {0.0, 28.0}) {
    SCOPED_TRACE(turnDeg);
    cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(200));
    const cv::Point2d centre(kSide * 0.5 + 0.4, kSide * 0.5 - 0.3);
    FillTurned(grey, centre, kLength, kWidth, turnDeg, 70);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
    // The rectangle smaller than the body and off it: the second look, about
    // the package's sides, is taken too.
    const cv::RotatedRect found(cv::Point2f(static_cast<float>(centre.x + 2.0), static_cast<float>(centre.y - 1.5)),
                                cv::Size2f(static_cast<float>(kLength - 30.0), static_cast<float>(kWidth - 8.0)),
                                static_cast<float>(turnDeg));
    const cv::Point2d alone = MeasureBodyMiddleShift(grey, found, kLength, kWidth);
    int asked = 0;
    const std::function<bool()> never = [&] {
      ++asked;
      return false;
    };
    EXPECT_EQ(MeasureBodyMiddleShift(grey, found, kLength, kWidth, &never), alone);
    const int walked = asked;
    EXPECT_GT(walked, 100);
    for (const int upAt : {1, 5, walked / 2, walked - 1}) {
      asked = 0;
      const std::function<bool()> givenUp = [&] { return ++asked >= upAt; };
      MeasureBodyMiddleShift(grey, found, kLength, kWidth, &givenUp);
      // Once it said so, asked once more at most (between the two looks).
      EXPECT_GE(asked, upAt);
      EXPECT_LE(asked, upAt + 1) << upAt;
    }
  }
}
