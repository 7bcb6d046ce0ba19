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

// The check of a ball grid with one corner cut (type 11). Its recogniser
// takes the five sharpest corners of the ball centres' hull: on the grid,
// its three full corners and the two ends of the cut one, whose rectangle
// is the corner balls'. What is no such grid gives five corners anywhere
// on its outline: two rows of leads (on a real SOIC-8 their rectangle lay
// 0.1 mm off the body), a grid with every corner ball, a chip's body and
// terminals (on a real chip 29 degrees off). The grid is taken only where
// a ball stands at three of the corners found and none at the fourth.
namespace {

// Blobs at (column, row) places of a grid of `cols` x `rows` turned by
// `turnDeg` round the square's middle, `pitch` apart along the rows and
// `rowPitch` across; `w` x `h` pixels each (balls where equal).
// `skip(c, r)`: a place left empty.
cv::Mat Blobs(int cols, int rows, double pitch, double rowPitch, double w, double h, double turnDeg,
              const std::function<bool(int, int)>& skip) {
  cv::Mat m = cv::Mat::zeros(kSquare, kSquare, CV_8UC1);
  const double a = turnDeg * CV_PI / 180.0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      if (skip(c, r)) continue;
      const double u = (c - 0.5 * (cols - 1)) * pitch, v = (r - 0.5 * (rows - 1)) * rowPitch;
      const cv::Point2f at(static_cast<float>(kSquare / 2.0 + u * std::cos(a) - v * std::sin(a)),
                           static_cast<float>(kSquare / 2.0 + u * std::sin(a) + v * std::cos(a)));
      cv::Point2f p[4];
      cv::RotatedRect(at, cv::Size2f(static_cast<float>(w), static_cast<float>(h)), static_cast<float>(turnDeg))
          .points(p);
      std::vector<cv::Point> poly;
      for (const cv::Point2f& q : p) poly.emplace_back(cvRound(q.x), cvRound(q.y));
      if (w == h)
        cv::circle(m, cv::Point(cvRound(at.x), cvRound(at.y)), cvRound(w / 2.0), cv::Scalar(255), -1);
      else
        cv::fillConvexPoly(m, poly, cv::Scalar(255));
    }
  return m;
}

}  // namespace

TEST(BallGridCheck, OneChamferGridTakenOnlyWithItsCornerCut) {
  for (const double pitch : {12.0, 18.0, 26.0})
    for (const double turn : {0.0, 7.5, 21.0, 38.0}) {
      const double ball = 0.5 * pitch;
      const int n = static_cast<int>(200.0 / pitch);
      // The balls' outline.
      const double grid = (n - 1) * pitch + ball;
      struct Case {
        const char* what;
        cv::Mat picture;
        double lengthPx, widthPx;  // the package's body
        bool sound;
      };
      const Case cases[] = {
          {"a grid with one corner ball missing",
           Blobs(n, n, pitch, pitch, ball, ball, turn, [](int c, int r) { return c == 0 && r == 0; }), grid, grid,
           true},
          {"a grid with every corner ball", Blobs(n, n, pitch, pitch, ball, ball, turn, [](int, int) { return false; }), grid,
           grid, false},
          // Two rows of four leads across a body's long sides (the body
          // itself dark): an SOIC-8 in a bright look.
          {"two rows of four leads",
           Blobs(4, 2, pitch, 4.0 * pitch, 0.5 * pitch, 1.5 * pitch, turn, [](int, int) { return false; }),
           5.5 * pitch, 3.5 * pitch, false},
      };
      for (const Case& c : cases) {
        const std::string what = std::string(c.what) + ", pitch " + std::to_string(pitch) + " px, turned " +
                                 std::to_string(turn) + " deg";
        const cv::RotatedRect own = RecognizeBgaOneChamfer(c.picture);
        ASSERT_FALSE(IsNotFound(own)) << what;
        const PartExpectation expect{c.lengthPx / kPixelsPerMm, c.widthPx / kPixelsPerMm};
        const PartVerdict v = CheckFoundPart(c.picture, own, kRecogBga1Chamfer, "", kPixelsPerMm, expect);
        EXPECT_EQ(v.sound, c.sound) << what << ": " << v.reason;
        if (c.sound) {
          EXPECT_NEAR(own.center.x, kSquare / 2.0, 1.0) << what;
          EXPECT_NEAR(own.center.y, kSquare / 2.0, 1.0) << what;
        } else {
          EXPECT_EQ(v.reason.rfind(kCheckGridText, 0), 0u) << what << ": " << v.reason;
        }
      }
    }
}
