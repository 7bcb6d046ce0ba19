// The check of a ball grid with a mark (type 8) against what the square
// shows. Its recogniser takes the two longest distances between ball
// centres (the mark left out) as the grid's diagonals: their crossing is
// the part's centre, their turn its turn. On the grid itself the four ends
// are its corner balls, the rectangle round them the balls' outline less a
// ball across. On what is no such grid (a body, the leads of another
// package) the four ends are other blobs: on real bottom-camera pictures
// of a TQFP-32 at fixed levels the crossing was taken up to 0.47 mm off the
// part, and once turned by 21.7 degrees where the outline (body and leads)
// was too round for its turn to be compared. Such a result is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "vision/CornerRecognizers.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"

using namespace smt::vision;

namespace {

constexpr double kPixelsPerMm = 20.0;
constexpr int kSquare = 320;
constexpr double kGridTurn = 12.3;
constexpr double kPitch = 20.0;
constexpr int kBalls = 10;

cv::Point2d OnGrid(double u, double v) {
  const double a = kGridTurn * CV_PI / 180.0;
  return {kSquare / 2.0 + u * std::cos(a) - v * std::sin(a), kSquare / 2.0 + u * std::sin(a) + v * std::cos(a)};
}

// A 10 x 10 grid of balls (5 px across radius), turned by kGridTurn round
// the square's middle, and its mark (8 px radius) off one corner, outside
// the grid on its diagonal.
cv::Mat BallGrid() {
  cv::Mat m = cv::Mat::zeros(kSquare, kSquare, CV_8UC1);
  const double half = 0.5 * kPitch * (kBalls - 1);
  for (int r = 0; r < kBalls; ++r)
    for (int k = 0; k < kBalls; ++k) {
      const cv::Point2d c = OnGrid(-half + k * kPitch, -half + r * kPitch);
      cv::circle(m, cv::Point(cvRound(c.x), cvRound(c.y)), 5, cv::Scalar(255), -1);
    }
  const cv::Point2d mark = OnGrid(-half - 1.2 * kPitch, -half - 1.2 * kPitch);
  cv::circle(m, cv::Point(cvRound(mark.x), cvRound(mark.y)), 8, cv::Scalar(255), -1);
  return m;
}

// A body of eight equal sides (a square with its corners cut, as a QFP's
// body and leads together are at some levels): too round for the turn of
// its smallest rectangle to tell anything.
cv::Mat Octagon() {
  cv::Mat m = cv::Mat::zeros(kSquare, kSquare, CV_8UC1);
  std::vector<cv::Point> p;
  for (int k = 0; k < 8; ++k) {
    const double a = (22.5 + 45.0 * k) * CV_PI / 180.0;
    p.emplace_back(cvRound(kSquare / 2.0 + 100.0 * std::cos(a)), cvRound(kSquare / 2.0 + 100.0 * std::sin(a)));
  }
  cv::fillConvexPoly(m, p, cv::Scalar(255));
  return m;
}

struct GridCase {
  const char* what;
  bool grid;  // the picture is BallGrid(), else Octagon()
  // The result the check is given, from the recogniser's own on the
  // picture.
  std::function<cv::RotatedRect(cv::RotatedRect)> found;
  bool sound;
  const char* reason;  // what a refusal says first
};

TEST(BallGridCheck, OnlyTheCrossingOfTheCornerBallsDiagonalsPasses) {
  const double grid = kPitch * (kBalls - 1) + 10.0;  // the balls' outline, pixels
  const GridCase cases[] = {
      {"the grid, its recogniser's result", true, [](cv::RotatedRect r) { return r; }, true, ""},
      // 0.3 mm: within the slack the mark's place once allowed.
      {"the grid, the crossing 6 px off its middle", true,
       [](cv::RotatedRect r) {
         r.center.x += 6.f;
         return r;
       },
       false, kCheckCentreText},
      // The balls next to the corner ones: the same crossing and turn.
      {"the grid, corners one ball in", true,
       [](cv::RotatedRect r) {
         r.size.width -= static_cast<float>(2.0 * kPitch);
         r.size.height -= static_cast<float>(2.0 * kPitch);
         return r;
       },
       false, kCheckGridText},
      {"a round body, its middle turned 20 degrees", false,
       [](cv::RotatedRect) { return cv::RotatedRect({kSquare / 2.f, kSquare / 2.f}, {150.f, 150.f}, 20.f); },
       false, kCheckGridText},
  };
  for (const GridCase& c : cases)
    for (const bool sized : {true, false}) {
      const cv::Mat picture = c.grid ? BallGrid() : Octagon();
      const cv::RotatedRect own = RecognizeBgaTriangleMark(picture);
      // The grid's own result: the crossing of its corner balls' diagonals.
      if (c.grid) {
        ASSERT_FALSE(IsNotFound(own)) << c.what;
        EXPECT_NEAR(own.center.x, kSquare / 2.0, 1.0) << c.what;
        EXPECT_NEAR(own.center.y, kSquare / 2.0, 1.0) << c.what;
      }
      const double sideMm = (c.grid ? grid : 200.0) / kPixelsPerMm;
      const PartExpectation expect = sized ? PartExpectation{sideMm, sideMm} : PartExpectation{};
      const PartVerdict v =
          CheckFoundPart(picture, c.found(own), kRecogBgaTriangleMark, "", kPixelsPerMm, expect);
      EXPECT_EQ(v.sound, c.sound) << c.what << (sized ? ", the package's size known" : "") << ": " << v.reason;
      EXPECT_EQ(v.reason.rfind(c.reason, 0), 0u) << c.what << ": " << v.reason;
    }
}

}  // namespace
