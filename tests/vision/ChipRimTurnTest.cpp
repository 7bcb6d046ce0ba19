// A chip whose long side touches the nozzle's lit rim: the rim's edge, as
// bright as the body at the level, joins one long side near an end, and
// the outline of body and rim is turned by a degree or so off the body
// (on real grey-nozzle pictures of an 0603, 0.8 degree at the operator's
// level and the automatic threshold). The body's two long edges in the
// grey tell its turn; its sides its middle. The chip is found at its own
// place and turn, never with the rim.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;

namespace {

constexpr double kLengthMm = 1.6, kWidthMm = 0.8;
constexpr int kGround = 35, kBody = 250, kRim = 235;

// The frame: a 0603 chip turned `turnDeg` at (cx, cy) pixels from the
// frame's middle, a wedge of the rim's edge joined along `rimMm` of one
// long side next to an end and standing `rimStandMm` out of it at the end
// (nothing at its other end), blurred as a lens does.
cv::Mat ChipWithRim(double ppm, double turnDeg, double cx, double cy, double rimMm, double rimStandMm) {
  const int side = static_cast<int>(6.0 * ppm);
  cv::Mat grey(side, side, CV_8UC1, cv::Scalar(kGround));
  const cv::Point2d c(side / 2.0 + cx, side / 2.0 + cy);
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const int shift = 4, k = 1 << shift;
  auto at = [&](double x, double y) {
    const cv::Point2d p = c + x * ppm * u + y * ppm * v;
    return cv::Point(cvRound(p.x * k), cvRound(p.y * k));
  };
  const double hl = kLengthMm / 2.0, hw = kWidthMm / 2.0;
  const std::vector<cv::Point> rim = {at(hl - rimMm, hw - 0.05), at(hl, hw - 0.05), at(hl, hw + rimStandMm)};
  cv::fillConvexPoly(grey, rim, cv::Scalar(kRim), cv::LINE_AA, shift);
  const std::vector<cv::Point> body = {at(-hl, -hw), at(hl, -hw), at(hl, hw), at(-hl, hw)};
  cv::fillConvexPoly(grey, body, cv::Scalar(kBody), cv::LINE_AA, shift);
  cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

}  // namespace

TEST(ChipRimTurn, ChipFoundAtItsOwnTurnWhereTheRimJoinsALongSide) {
  smt::platform::ScopedRecordingMessages messages;
  const double level = (kGround + kBody) / 2.0;
  int looks = 0, right = 0;
  for (const double ppm : {40.0, 57.8, 80.0})
    for (const double turn : {-1.4, 0.6, 4.0, 88.8})
      for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance})
        for (const int threshold : {0, static_cast<int>(level)}) {
          const double cx = 0.21 * ppm, cy = -0.13 * ppm;
          const cv::Mat frame = ChipWithRim(ppm, turn, cx, cy, 0.8, 0.1);
          double dX = 0, dY = 0, dA = 0;
          const PartExpectation expect{kLengthMm, kWidthMm};
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, false, type, "",
                                                         std::hypot(kLengthMm, kWidthMm) + 1.5, ppm, 0.0, 0.0, dX,
                                                         dY, dA, false, expect);
          const std::string what = std::to_string(ppm) + " px/mm, turned " + std::to_string(turn) + ", type " +
                                   std::to_string(type) + ", threshold " + std::to_string(threshold);
          ++looks;
          if (IsNotFound(r)) continue;
          // Found: at the chip's place and turn, not the outline's with the
          // rim (within half of what a placement allows).
          EXPECT_LE(std::hypot(dX + cx / ppm, dY + cy / ppm), 0.05) << what;
          // The general type's correction folds by a quarter turn.
          const double period = type == kRecogGeneral ? 90.0 : 180.0;
          double off = std::fmod(std::fabs(dA + turn), period);
          off = std::min(off, period - off);
          EXPECT_LE(off, 0.5) << what;
          ++right;
        }
  // The chip is found in 9 looks of 10 at least (its outline bent by the
  // rim was refused in all but 6 of the 72).
  EXPECT_GE(10 * right, 9 * looks) << right << " of " << looks << " looks found";
}
