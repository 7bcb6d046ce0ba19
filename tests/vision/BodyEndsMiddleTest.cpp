// A body's middle along its length from its two ends mirrored onto each
// other in the grey (BodyEndsMiddle.h): where the rectangle it is measured
// from lies off the drawn body along its length (the body's dark inside
// alone, shorter at one end, as a level inside its edge band leaves it),
// the ends put the middle back on the body's within a fraction of a pixel,
// whatever rims the ends have and whatever lies beside its long sides;
// ends that do not match each other (another grey beyond one of them) or a
// body of the ground's grey tell nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tests/vision/VisionTestSupport.h"
#include "vision/BodyEndsMiddle.h"

using namespace smt::vision;
using visiontest::FillTurned;

namespace {

constexpr int kSide = 400;
constexpr double kLength = 204.0, kWidth = 136.0;

struct EndsCase {
  const char* what;
  double turnDeg;
  int bodyGrey;
  int rimPx;            // a lighter rim this wide inside each end
  bool leadsAlongSides; // bright leads in rows along both long sides
  bool greyBeyondEnd;   // the second end meets a grey between body and ground
  double rectOffPx;     // the rectangle off the body along its length
  double rectShortPx;   // ... and shorter than it by this, at one end
  bool measured;
};

}  // namespace

TEST(BodyEndsMiddle, EndsPutTheMiddleOnTheBodyOrTellNothing) {
  const EndsCase cases[] = {
      {"plain, turned 0", 0.0, 60, 0, false, false, 4.0, 0.0, true},
      {"rimmed ends, turned 45, inside alone", 45.0, 60, 6, true, false, -3.0, 8.0, true},
      {"rimmed ends, turned 90, leads", 90.0, 60, 4, true, false, 5.5, 3.0, true},
      {"turned 30, inside alone", 30.0, 60, 0, true, false, 2.0, 7.0, true},
      {"another grey beyond an end", 10.0, 60, 0, true, true, 3.0, 0.0, false},
      {"a body of the ground's grey", 0.0, 140, 0, false, false, 3.0, 0.0, false},
  };
  for (const EndsCase& c : cases) {
    SCOPED_TRACE(c.what);
    constexpr int kGround = 140;
    cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(kGround));
    const cv::Point2d centre(kSide * 0.5 + 0.37, kSide * 0.5 - 0.21);
    const double t = c.turnDeg * CV_PI / 180.0;
    const cv::Point2d u(std::cos(t), std::sin(t)), v(-std::sin(t), std::cos(t));
    if (c.greyBeyondEnd) FillTurned(grey, centre + u * (kLength * 0.5 + 20.0), 40.0, kWidth + 40.0, c.turnDeg, 100);
    if (c.leadsAlongSides)
      for (const double sideSign : {-1.0, 1.0})
        for (double s = -kLength * 0.4; s <= kLength * 0.4 + 1e-9; s += kLength * 0.8 / 9.0)
          FillTurned(grey, centre + u * s + v * (sideSign * (kWidth * 0.5 + 12.0)), 24.0, 8.0, c.turnDeg + 90.0, 230);
    FillTurned(grey, centre, kLength, kWidth, c.turnDeg, c.bodyGrey);
    if (c.rimPx > 0)
      for (const double end : {-1.0, 1.0})
        FillTurned(grey, centre + u * (end * (kLength * 0.5 - 1.0 - c.rimPx * 0.5)), c.rimPx, kWidth - 2.0,
                   c.turnDeg, 110);
    cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);
    // The rectangle: shorter at its second end, and moved along.
    const cv::Point2d at = centre + u * (c.rectOffPx - 0.5 * c.rectShortPx);
    const cv::RotatedRect rect(cv::Point2f(static_cast<float>(at.x), static_cast<float>(at.y)),
                               cv::Size2f(static_cast<float>(kLength - c.rectShortPx), static_cast<float>(kWidth)),
                               static_cast<float>(c.turnDeg));
    const BodyEndsMiddle m = MeasureBodyEndsMiddle(grey, rect);
    EXPECT_EQ(m.measured, c.measured) << "contrast " << m.contrast << ", mismatch " << m.mismatch;
    if (!m.measured || !c.measured) continue;
    const cv::Point2d middle = at + m.axis * m.along;
    const double off = (middle - centre).dot(u);
    EXPECT_LE(std::fabs(off), 0.3) << "the middle " << off << " px along off the body's";
  }
}
