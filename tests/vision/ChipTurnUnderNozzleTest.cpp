// A 0603 chip held on a nozzle tip wider than the chip, as the simulated
// machine's up-looking cameras show it with every realistic effect (the
// lens's blur, a falling light, sensor noise, the tip and its shadow behind
// the part, a ground brighter than the part, an edge over part of the
// frame): the tip's grey lies on the part's side of the level and stands
// out past the chip's long sides. Over many noise seeds, several turns and
// offsets from the nozzle, at the demo cameras' scale, the turn and centre the
// recogniser measures are those drawn: within the placement's own
// tolerance (0.05 mm, 0.2 degrees) with room to spare, or not found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Machine.h"
#include "sim/WorldCameras.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

namespace {

using smt::sim::CameraEffects;
using smt::sim::ViewShape;

constexpr double kLength = 1.6, kWidth = 0.8;  // the demo's 0603 package (mm)
constexpr int kResistor = 1;                   // the demo package's recognition type
// The demo's package level and colour reversal: the level lies below both
// the part and the bright ground, so the square's border tells the side.
constexpr int kLevel = 60;
constexpr double kBoxMm = 5.0;  // the demo cameras' visual size
// Where the chip lies against the nozzle's axis (mm): the demo's pick
// errors, and one across the chip's width that leaves the tip standing out
// past one long side only.
constexpr double kOffsets[][2] = {{0.12, -0.08}, {-0.1, 0.15}, {0.05, 0.1}, {-0.15, -0.05}, {0.0, 0.3}};
constexpr int kSeeds = 40;
// The demo's vision cameras' scale: the 0603 part 96 pixels long, the tip's
// sliver beside it a few pixels wide.
constexpr double kScales[] = {60.0};
// The placement's tolerance is 0.2 degrees and 0.05 mm; a measure must keep
// well inside it, as the head places the part by the first look's error
// (the check look accepts what lies within the camera's precision, half a
// degree on the demo) and the correction's whole steps add up to one step
// more (0.056 degrees on the demo's A axis).
constexpr double kMostTurnErrorDeg = 0.15;
constexpr double kMostCentreErrorMm = 0.03;

struct TurnCase {
  const char* name;
  double targetDeg;  // the row's angle the recogniser's correction is taken against
  double drawnDeg;   // the chip's turn in the picture
  // At the coarse scale: the looks of the 200 found right at least, for
  // each type.
  int leastRight = 0;
};

void PrintTo(const TurnCase& c, std::ostream* os) { *os << c.name; }

class ChipTurnUnderNozzle : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ChipTurnUnderNozzle, TurnAndCentreAreTheDrawnOnesOverManySeeds) {
  const TurnCase& c = GetParam();
  for (const double ppm : kScales) {
    int found = 0, looks = 0;
    double worstDeg = 0, worstMm = 0, sumDeg = 0;
    std::string worstAt;
    for (const auto& off : kOffsets) {
      for (int seed = 1; seed <= kSeeds; ++seed) {
        // The nozzle's axis at the camera's centre, the chip off it by the
        // pick's error turned with the chip.
        const double a = c.drawnDeg * CV_PI / 180.0;
        const double px = off[0] * std::cos(a) - off[1] * std::sin(a);
        const double py = off[0] * std::sin(a) + off[1] * std::cos(a);
        const std::vector<ViewShape> shapes = {ViewShape{true, 0, 0, 0, 0, 0, 0, true},
                                               ViewShape{false, px, py, kLength, kWidth, c.drawnDeg, 230}};
        const cv::Mat frame =
            smt::sim::RenderView(shapes, 640, 480, ppm, 1.5, static_cast<unsigned>(seed), CameraEffects::Realistic(17));
        ++looks;
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = smt::vision::RecognizeSpecialPart(
            smt::CurrentMachine(), 1, frame, kLevel, false, kResistor, "0603", kBoxMm, ppm, c.targetDeg, c.targetDeg,
            dX, dY, dA, false, smt::vision::PartExpectation{kLength, kWidth});
        if (smt::vision::IsNotFound(r)) continue;
        ++found;
        // The correction turns the part from where it is drawn to the
        // target; the scene's y runs down the picture as the camera's does.
        const double turnError = std::fabs(dA - (c.targetDeg - c.drawnDeg));
        // The correction moves the part's centre onto the camera's centre.
        const double centreError = std::hypot(dX + px, dY + py);
        sumDeg += turnError;
        if (turnError > worstDeg) {
          worstDeg = turnError;
          char at[96];
          std::snprintf(at, sizeof at, "offset (%.2f, %.2f) seed %d: %.3f deg", off[0], off[1], seed, turnError);
          worstAt = at;
        }
        worstMm = std::max(worstMm, centreError);
      }
    }
    std::printf("[ chip     ] %s at %.0f px/mm: %d of %d found, turn error mean %.3f worst %.3f deg, centre worst %.4f mm\n",
                c.name, ppm, found, looks, found ? sumDeg / found : 0.0, worstDeg, worstMm);
    // Nearly every look finds the part: a recogniser that refuses them all
    // would pass the figures below and place nothing.
    EXPECT_GE(found, looks * 9 / 10) << c.name << " at " << ppm << " px/mm";
    EXPECT_LE(worstDeg, kMostTurnErrorDeg) << c.name << " at " << ppm << " px/mm, worst at " << worstAt;
    EXPECT_LE(worstMm, kMostCentreErrorMm) << c.name << " at " << ppm << " px/mm";
  }
}

// At the simulator's own scale of 20 px/mm the 0603 is 16 px wide and the
// tip's sliver beside it a pixel or two: the turn cannot always be told to
// within the placement's tolerance there, but a look the recogniser calls
// found must lie where the part is (within 0.1 mm and 1 degree); any other
// look must be refused. Every recognition type that reads a chip is judged,
// and each finds a good share of the looks right, on the diagonal too: an
// operator with such a camera is not asked about every other part.
constexpr double kCoarseScale = 20.0;
constexpr double kCoarseMostTurnErrorDeg = 1.0;
constexpr double kCoarseMostCentreErrorMm = 0.1;
constexpr int kChipTypes[] = {0, 1, 2};

class ChipTurnUnderNozzleCoarse : public ::testing::TestWithParam<TurnCase> {};

TEST_P(ChipTurnUnderNozzleCoarse, NoLookIsFoundAtAWrongTurnOrPlace) {
  const TurnCase& c = GetParam();
  for (const int type : kChipTypes) {
    int right = 0, wrong = 0, looks = 0;
    double worstDeg = 0, worstMm = 0;
    std::string firstWrong;
    for (const auto& off : kOffsets) {
      for (int seed = 1; seed <= kSeeds; ++seed) {
        const double a = c.drawnDeg * CV_PI / 180.0;
        const double px = off[0] * std::cos(a) - off[1] * std::sin(a);
        const double py = off[0] * std::sin(a) + off[1] * std::cos(a);
        const std::vector<ViewShape> shapes = {ViewShape{true, 0, 0, 0, 0, 0, 0, true},
                                               ViewShape{false, px, py, kLength, kWidth, c.drawnDeg, 230}};
        const cv::Mat frame = smt::sim::RenderView(shapes, 640, 480, kCoarseScale, 1.5, static_cast<unsigned>(seed),
                                                   CameraEffects::Realistic(17));
        ++looks;
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = smt::vision::RecognizeSpecialPart(
            smt::CurrentMachine(), 1, frame, kLevel, false, type, "0603", kBoxMm, kCoarseScale, c.targetDeg,
            c.targetDeg, dX, dY, dA, false, smt::vision::PartExpectation{kLength, kWidth});
        if (smt::vision::IsNotFound(r)) continue;
        const double turnError = std::fabs(dA - (c.targetDeg - c.drawnDeg));
        const double centreError = std::hypot(dX + px, dY + py);
        worstDeg = std::max(worstDeg, turnError);
        worstMm = std::max(worstMm, centreError);
        if (turnError <= kCoarseMostTurnErrorDeg && centreError <= kCoarseMostCentreErrorMm) {
          ++right;
        } else if (++wrong == 1) {
          char at[128];
          std::snprintf(at, sizeof at, "offset (%.2f, %.2f) seed %d: %.3f deg, %.4f mm", off[0], off[1], seed,
                        turnError, centreError);
          firstWrong = at;
        }
      }
    }
    std::printf(
        "[ chip     ] %s type %d at %.0f px/mm: %d of %d found right, %d refused, %d found wrong, worst %.3f deg %.4f mm\n",
        c.name, type, kCoarseScale, right, looks, looks - right - wrong, wrong, worstDeg, worstMm);
    EXPECT_EQ(wrong, 0) << c.name << " type " << type << ", first at " << firstWrong;
    EXPECT_GE(right, c.leastRight) << c.name << " type " << type;
  }
}

INSTANTIATE_TEST_SUITE_P(Realistic, ChipTurnUnderNozzleCoarse,
                         ::testing::Values(TurnCase{"Square", 0, 0, 140}, TurnCase{"TenthOfADegree", 0, 0.1, 144},
                                           TurnCase{"MinusOne", 0, -1.0, 149}, TurnCase{"OneAndAHalf", 0, 1.5, 143},
                                           TurnCase{"MinusTwoAndAHalf", 0, -2.5, 89},
                                           TurnCase{"FortyFive", 45, 45.4, 95}, TurnCase{"Ninety", 90, 90.1, 150},
                                           TurnCase{"NinetyLessOne", 90, 89.0, 155}, TurnCase{"Thirty", 30, 30.3, 77},
                                           TurnCase{"Sixty", 60, 59.6, 96}, TurnCase{"MinusThirty", -30, -29.8, 141}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Realistic, ChipTurnUnderNozzle,
                         ::testing::Values(TurnCase{"Square", 0, 0}, TurnCase{"TenthOfADegree", 0, 0.1},
                                           TurnCase{"MinusOne", 0, -1.0}, TurnCase{"OneAndAHalf", 0, 1.5},
                                           TurnCase{"MinusTwoAndAHalf", 0, -2.5},
                                           TurnCase{"FortyFive", 45, 45.4}, TurnCase{"Ninety", 90, 90.1},
                                           TurnCase{"NinetyLessOne", 90, 89.0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
