// A dark body whose rim is lighter than its middle (a band of another grey
// inside its outer edge, wider on one side than on the other), on a bright
// ground: a fixed level set between the middle's grey and the
// bands' cuts the body into bands, and what lies on the part's side of it
// is the middle alone, off the body's centre. The body is measured from
// its outer edge at the level between the part's greys and the ground's;
// the level cuts the part's side only where it lies among the part's own
// greys (LevelCutsPartSide).
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/VisionSlots.h"

using namespace smt::vision;

namespace {

GreyHistogram Groups(std::initializer_list<std::pair<int, uint32_t>> groups) {
  GreyHistogram h{};
  for (const auto& [grey, count] : groups)
    for (int d = -3; d <= 3; ++d) h[static_cast<size_t>(grey + d)] += count;
  return h;
}

TEST(BandedBody, LevelCutsThePartsSideOnlyAmongItsOwnGreys) {
  // Core, band and ground as on a dark body with lighter ends.
  const GreyHistogram banded = Groups({{70, 9000}, {125, 2000}, {220, 20000}});
  const GreyHistogram plain = Groups({{70, 9000}, {220, 20000}});
  struct Case {
    const char* what;
    const GreyHistogram& h;
    int level;
    bool dark;
    bool cuts;
  } cases[] = {
      {"a level between the core and the band", banded, 100, true, true},
      {"a level between the band and the ground", banded, 170, true, false},
      {"a body of one grey", plain, 100, true, false},
      {"the same level with the part taken bright", banded, 100, false, false},
      {"a level within the ground's side for a bright part", banded, 240, false, false},
      {"a thin band (under the share the rule asks)", Groups({{70, 9000}, {125, 40}, {220, 20000}}), 100, true, false},
  };
  for (const Case& c : cases) EXPECT_EQ(LevelCutsPartSide(c.h, c.level, c.dark), c.cuts) << c.what;
  // The mirrored square: a bright body with darker ends on a dark ground.
  const GreyHistogram mirrored = Groups({{255 - 70, 9000}, {255 - 125, 2000}, {255 - 220, 20000}});
  EXPECT_TRUE(LevelCutsPartSide(mirrored, 155, false));
  EXPECT_FALSE(LevelCutsPartSide(mirrored, 155, true));
}

// The body: 10 x 6.5 mm at 20 px/mm, turned 7 degrees, its rim lighter in
// a band inside its outer edge: 30 and 14 px wide at its ends, 12 and 6 px
// along its sides.
constexpr double kScale = 20.0, kLengthMm = 10.0, kWidthMm = 6.5, kTurn = 7.0;
const cv::Point2d kCentre(331.4, 236.7);

// Bands given in px at 20 px/mm: ends (left, right) and sides (top, bottom).
struct Bands {
  double endA, endB, sideA, sideB;
};

cv::Mat BandedFrame(double scale = kScale, double turnDeg = kTurn, Bands bands = {30.0, 14.0, 12.0, 6.0}) {
  cv::Mat grey(480, 640, CV_8UC1, cv::Scalar(215));
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
  // The part's pixels drawn at four times the scale and shrunk: edges
  // shaded as a camera's are.
  constexpr int kFine = 4;
  cv::Mat fine(grey.rows * kFine, grey.cols * kFine, CV_8UC1, cv::Scalar(215));
  auto fill = [&](double from, double to, double top, double bottom, int level) {
    // A rectangle along the body from `from` to `to` and across it from
    // `top` to `bottom` (px from its centre).
    const cv::Point2d c0 = kCentre + along * from, c1 = kCentre + along * to;
    const cv::Point2d corners[4] = {c0 + across * top, c1 + across * top, c1 + across * bottom, c0 + across * bottom};
    cv::Point poly[4];
    for (int k = 0; k < 4; ++k) poly[k] = cv::Point(cvRound(corners[k].x * kFine), cvRound(corners[k].y * kFine));
    cv::fillConvexPoly(fine, poly, 4, cv::Scalar(level));
  };
  const double halfL = 0.5 * kLengthMm * scale, halfW = 0.5 * kWidthMm * scale, k = scale / kScale;
  fill(-halfL, halfL, -halfW, halfW, 125);  // the bands' grey over the whole body
  fill(-halfL + bands.endA * k, halfL - bands.endB * k, -halfW + bands.sideA * k, halfW - bands.sideB * k,
       70);  // the middle inside them
  cv::resize(fine, grey, grey.size(), 0, 0, cv::INTER_AREA);
  cv::Mat noise(grey.size(), CV_16SC1);
  cv::RNG rng(7);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar(0), cv::Scalar(2.5));
  cv::Mat sum;
  grey.convertTo(sum, CV_16SC1);
  sum += noise;
  sum.convertTo(grey, CV_8UC1);
  cv::Mat frame;
  cv::cvtColor(grey, frame, cv::COLOR_GRAY2BGR);
  return frame;
}

TEST(BandedBody, MeasuredFromItsOuterEdgeWhereTheLevelCutsItIntoBands) {
  smt::platform::ScopedRecordingMessages messages;
  const cv::Mat frame = BandedFrame();
  const PartExpectation package{kLengthMm, kWidthMm};
  const double boxMm = std::hypot(kLengthMm, kWidthMm) + 1.5;
  const double trueX = (kCentre.x - frame.cols / 2.0) / kScale, trueY = (kCentre.y - frame.rows / 2.0) / kScale;
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
    // Levels between the middle's grey and the bands': found right at the
    // outer edge, or refused (where a look at the level found the middle
    // alone first, the size check refuses it); never the middle taken for
    // the part. The automatic level, and one near the bands' grey, find it.
    const struct {
      int level;
      bool found;
    } looks[] = {{0, true}, {90, false}, {100, false}, {110, true}};
    for (const auto& look : looks) {
      ResetVisionSlots(smt::CurrentMachine());
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, look.level, true, type, "",
                                                     boxMm, kScale, 0.0, 0.0, dX, dY, dA, false, package);
      const std::string where = "type " + std::to_string(type) + " level " + std::to_string(look.level);
      if (look.found) {
        EXPECT_FALSE(IsNotFound(r)) << where;
      }
      if (IsNotFound(r)) continue;
      EXPECT_LT(std::hypot(-dX - trueX, -dY - trueY), 0.05) << where;
      double turn = std::fmod(dA + kTurn, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      EXPECT_LT(std::fabs(turn), 0.3) << where << ": correction " << dA;
    }
    // The colour reversal set the wrong way: the ground is no part.
    for (const int level : {0, 100, 170}) {
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, false, type, "", boxMm,
                                                     kScale, 0.0, 0.0, dX, dY, dA, false, package);
      if (!IsNotFound(r)) {
        EXPECT_LT(std::hypot(-dX - trueX, -dY - trueY), 0.1) << "type " << type << " level " << level << " reversed";
      }
    }
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The band only at the body's two ends (20 and 30 px deep at 20 px/mm), its
// long sides plain: a level inside the band leaves the middle as long as the
// package is wide, shorter than its length alone, and off the body's centre
// along it. Found right at the outer edge or refused, at several turns and
// two scales; never the middle taken for the part.
TEST(BandedBody, BandOnlyAtTheEndsIsNeverTakenForThePart) {
  smt::platform::ScopedRecordingMessages messages;
  const PartExpectation package{kLengthMm, kWidthMm};
  for (const double scale : {20.0, 28.0}) {
    for (const double turnDeg : {0.0, 7.0, -23.0, 41.0, 90.0}) {
      const cv::Mat frame = BandedFrame(scale, turnDeg, {30.0, 20.0, 0.0, 0.0});
      const double boxMm = std::hypot(kLengthMm, kWidthMm) + 1.5;
      const double trueX = (kCentre.x - frame.cols / 2.0) / scale, trueY = (kCentre.y - frame.rows / 2.0) / scale;
      for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
        for (const int level : {0, 90, 100, 110}) {
          ResetVisionSlots(smt::CurrentMachine());
          double dX = 0, dY = 0, dA = 0;
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, true, type, "", boxMm,
                                                         scale, 0.0, 0.0, dX, dY, dA, false, package);
          const std::string where = "scale " + std::to_string(scale) + " turn " + std::to_string(turnDeg) +
                                    " type " + std::to_string(type) + " level " + std::to_string(level);
          if (IsNotFound(r)) continue;
          EXPECT_LT(std::hypot(-dX - trueX, -dY - trueY), 0.05) << where;
        }
      }
    }
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace
