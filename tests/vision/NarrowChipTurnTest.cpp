// The narrow chip's turn fitted to the grey picture (NarrowChipTurn.h): a
// 0603 at 20 px/mm, 16 pixels wide, blurred by the lens, on a lit ground
// with a falling light and sensor noise. The fit tells the drawn turn to a
// fraction of the pixel's angle over the length on the diagonals as on the
// axes, from an outline a pixel and a degree off; something else of a grey
// between body and ground along one long side leaves no wrong turn taken;
// the nozzle's tip joined to the outline is left out of the fit; a body of
// another size, or one hardly darker than its ground, is no fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <opencv2/imgproc.hpp>

#include "vision/NarrowChipTurn.h"
#include "vision/SimulatedScene.h"

namespace {

using smt::vision::FitNarrowChip;
using smt::vision::NarrowChipFit;
using smt::vision::SimulatedScene;
using smt::vision::TakeNarrowChipTurn;

constexpr double kScale = 20.0;                // px/mm
constexpr double kLength = 1.6, kWidth = 0.8;  // the 0603 (mm)
constexpr int kCols = 160, kRows = 120;
constexpr int kGround = 200, kBody = 70;
constexpr int kSeeds = 12;

// The turn between two directions of a rectangle's long side (degrees, 0 to 90).
double TurnApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

// A chip of `widthMm` at `turnDeg` in the middle of the frame (and
// whatever `beside` adds behind it), blurred as the lens does, the light
// falling across the frame, the sensor's noise on it.
cv::Mat Picture(double turnDeg, unsigned seed, int ground = kGround, double widthMm = kWidth,
                const std::function<void(SimulatedScene&)>& beside = {}) {
  SimulatedScene scene(kCols, kRows, kScale);
  scene.SetExactEdges(true);
  scene.SetBackground(ground);
  if (beside) beside(scene);
  scene.AddRect({0.0, 0.0}, {kLength, widthMm}, turnDeg, kBody);
  cv::Mat colour = scene.Render(), level;
  cv::Mat grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  grey.convertTo(level, CV_32F);
  for (int y = 0; y < level.rows; ++y)
    for (int x = 0; x < level.cols; ++x)
      level.at<float>(y, x) *= static_cast<float>(1.0 - 0.08 * (x + y) / (kCols + kRows));
  cv::GaussianBlur(level, level, cv::Size(), 1.2);
  cv::Mat noise(level.size(), CV_32F);
  cv::RNG rng(0x5EEDull + seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 4.0);
  level += noise;
  level.convertTo(grey, CV_8U);
  return grey;
}

// The chip's outline as a recogniser finds it: a pixel off the centre, a
// degree off the turn, either way.
cv::RotatedRect Outline(double turnDeg, unsigned seed, double offDeg) {
  const double off = seed % 2 ? 1.0 : -1.0;
  return cv::RotatedRect(
      cv::Point2f(static_cast<float>(kCols / 2.0 + 0.8 * off), static_cast<float>(kRows / 2.0 - 0.6 * off)),
      cv::Size2f(static_cast<float>(kLength * kScale + 1), static_cast<float>(kWidth * kScale + 1)),
      static_cast<float>(turnDeg + off * offDeg));
}

// The fit leaves out a ground that may be uneven rather than read it: on a
// clean picture the noise alone makes it so now and then, and the fit may
// then keep too little of a side. Most looks are fitted.
constexpr int kLeastFound = kSeeds - 2;
// A pixel over the length is 1.8 degrees: a measure that leans with the
// pixels' corners is off by a degree on the diagonal.
constexpr double kMostTurnErrorDeg = 0.3;

TEST(NarrowChipTurn, FitTellsTheDrawnTurnAsWellOnTheDiagonalsAsOnTheAxes) {
  for (const double turn : {0.0, 0.1, -2.5, 12.5, 30.0, 45.4, 60.0, 89.0}) {
    double worst = 0;
    int found = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      const NarrowChipFit fit =
          FitNarrowChip(Picture(turn, seed), Outline(turn, seed, 1.0), kLength * kScale, kWidth * kScale);
      if (!fit.found) continue;
      ++found;
      worst = std::max(worst, TurnApart(fit.turnDeg, turn));
      EXPECT_NEAR(fit.lengthPx, kLength * kScale, 0.5) << turn << " deg, seed " << seed;
      EXPECT_NEAR(fit.widthPx, kWidth * kScale, 0.5) << turn << " deg, seed " << seed;
      EXPECT_NEAR(fit.centre.x, kCols / 2.0, 0.2) << turn << " deg, seed " << seed;
      EXPECT_NEAR(fit.centre.y, kRows / 2.0, 0.2) << turn << " deg, seed " << seed;
    }
    std::printf("[ narrow   ] %.1f deg: %d of %d found, worst %.3f deg\n", turn, found, kSeeds, worst);
    EXPECT_GE(found, kLeastFound) << turn << " deg";
    EXPECT_LE(worst, kMostTurnErrorDeg) << turn << " deg";
  }
}

TEST(NarrowChipTurn, TheOutlineTakesTheFittedTurnOnlyWhereItAgrees) {
  struct Case {
    const char* name;
    double turnDeg, outlineOffDeg;
    bool taken;
  };
  const Case cases[] = {
      {"outline a degree off, square", 0.0, 1.2, true},
      {"outline a degree off, diagonal", 45.4, 1.2, true},
      // Farther off than a pixel over the length: the outline is no
      // second measure of that turn.
      {"outline three degrees off", 30.0, 3.0, false},
  };
  for (const Case& c : cases) {
    int taken = 0;
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      cv::RotatedRect rect = Outline(c.turnDeg, seed, c.outlineOffDeg);
      const cv::RotatedRect before = rect;
      if (TakeNarrowChipTurn(Picture(c.turnDeg, seed), rect, kLength * kScale, kWidth * kScale)) {
        ++taken;
        EXPECT_LE(TurnApart(rect.angle, c.turnDeg), kMostTurnErrorDeg) << c.name << ", seed " << seed;
      } else {
        EXPECT_EQ(rect.angle, before.angle) << c.name << ", seed " << seed;
      }
    }
    if (c.taken) {
      EXPECT_GE(taken, kLeastFound) << c.name;
    } else {
      EXPECT_EQ(taken, 0) << c.name;
    }
  }
}

TEST(NarrowChipTurn, SomethingElseAlongOneLongSideLeavesNoWrongTurn) {
  // A sliver of a grey between the body's and the ground's, wedge-shaped,
  // along one long side (a nozzle tip's or a shadow's edge behind the
  // part): it widens the side towards one end and leans it.
  int taken = 0;
  for (const double turn : {0.0, 30.0, 45.4})
    for (const int sliverGrey : {120, 170})
      for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        const double a = turn * CV_PI / 180.0;
        const cv::Point2d n(-std::sin(a), std::cos(a)), d(std::cos(a), std::sin(a));
        const cv::Point2d at = 0.5 * kWidth * n + 0.3 * kLength * d;
        const cv::Mat picture = Picture(turn, seed, kGround, kWidth, [&](SimulatedScene& scene) {
          scene.AddRect(at, {0.8 * kLength, 0.18}, turn + 4.0, sliverGrey);
        });
        cv::RotatedRect rect = Outline(turn, seed, 0.5);
        if (!TakeNarrowChipTurn(picture, rect, kLength * kScale, kWidth * kScale)) continue;
        ++taken;
        EXPECT_LE(TurnApart(rect.angle, turn), 0.5) << turn << " deg, grey " << sliverGrey << ", seed " << seed;
      }
  std::printf("[ narrow   ] with a sliver along a side: %d of %d taken\n", taken, 3 * 2 * kSeeds);
}

TEST(NarrowChipTurn, TheTipJoinedToTheOutlineIsLeftOutOfTheFit) {
  // The nozzle's tip (a disc of 1 mm, of a grey between the body's and the
  // ground's, its shadow on the ground beside it) behind the chip picked
  // off its axis across the chip: it stands out past one long side by a
  // few pixels, and the outline found takes it in (wider than the package,
  // its middle off towards the tip). The fit starts from that outline and
  // finds the body alone, its sides turned alike, at the drawn turn.
  // The tip's edge leaves too little of the side beside it in many looks,
  // or its sliver leans that side: those are not found. The looks of the
  // 48 found with the sides alike, at least.
  struct Case {
    const char* name;
    double acrossMm;  // the tip's axis from the chip's middle
    int leastFound;
  };
  const Case cases[] = {
      {"the tip 4 pixels past a side", 0.1, 22},
      {"the tip 5 pixels past a side", -0.15, 18},
      {"the tip 8 pixels past a side", 0.3, 16},
  };
  for (const Case& c : cases) {
    int found = 0, looks = 0;
    double worst = 0;
    for (const double turn : {0.0, 30.0, 45.4, 90.1})
      for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        const double a = turn * CV_PI / 180.0;
        const cv::Point2d n(-std::sin(a), std::cos(a));
        const cv::Point2d tip = c.acrossMm * n;
        const cv::Mat picture = Picture(turn, seed, kGround, kWidth, [&](SimulatedScene& scene) {
          scene.AddCircle(tip + cv::Point2d(0.3, 0.3), 1.4, kGround - 25);
          scene.AddCircle(tip, 1.0, 110);
        });
        // How far the tip stands out past the side (pixels), and the
        // outline round both.
        const double past = (0.5 + std::fabs(c.acrossMm) - 0.5 * kWidth) * kScale;
        const double towards = c.acrossMm > 0 ? 0.5 * past : -0.5 * past;
        cv::RotatedRect rect = Outline(turn, seed, 0.5);
        rect.center += cv::Point2f(static_cast<float>(towards * n.x), static_cast<float>(towards * n.y));
        rect.size.height += static_cast<float>(past);
        ++looks;
        const NarrowChipFit fit = FitNarrowChip(picture, rect, kLength * kScale, kWidth * kScale);
        if (!fit.found || std::fabs(fit.sidesApartDeg) > smt::vision::kNarrowFitSidesApartDeg) continue;
        ++found;
        worst = std::max(worst, TurnApart(fit.turnDeg, turn));
        EXPECT_NEAR(fit.widthPx, kWidth * kScale, 1.0) << c.name << ", " << turn << " deg, seed " << seed;
      }
    std::printf("[ narrow   ] %s: %d of %d found with the sides alike, worst %.3f deg\n", c.name, found, looks, worst);
    EXPECT_GE(found, c.leastFound) << c.name;
    EXPECT_LE(worst, kMostTurnErrorDeg) << c.name;
  }
}

TEST(NarrowChipTurn, NoFitOfABodyOfAnotherSizeOrHardlyApartFromItsGround) {
  struct Case {
    const char* name;
    int ground;
    double widthMm;
  };
  const Case cases[] = {
      {"a body a quarter wider than the package", kGround, 1.0},
      {"a body a quarter narrower than the package", kGround, 0.6},
      {"a body hardly darker than its ground", kBody + 18, kWidth},
  };
  for (const Case& c : cases)
    for (const double turn : {0.0, 45.4})
      for (unsigned seed = 1; seed <= 4; ++seed) {
        const NarrowChipFit fit = FitNarrowChip(Picture(turn, seed, c.ground, c.widthMm), Outline(turn, seed, 1.0),
                                                kLength * kScale, kWidth * kScale);
        EXPECT_FALSE(fit.found) << c.name << ", " << turn << " deg, seed " << seed << ": " << fit.lengthPx << " x "
                                << fit.widthPx << " px";
      }
}

}  // namespace
