// A chip seen as its two dark terminals (a light ceramic middle between
// them, lighter than the ground) on a lit nozzle tip, whose dark ring fills
// the search square's corners: at a level between the terminals' grey and
// the tip's, the part's side holds the ring with the terminals, and the
// ground's grey (the tip with its highlight, the chip's middle) spreads so
// widely that the square's groups "touch". The part apart from the ring,
// against the ground right round it, stands far apart by the picture's
// noise; the part is its two terminals (the thin dark edge of the chip's side
// face and the shadow it casts on the tip are opened away) and the chip
// lies round them (where the level leaves shadows of a grey between the
// terminals' and the tip's joined to them, the part's side is split again
// at its own level). Judged per scale, turn and level (the operator's and
// the automatic): right (within 0.1 mm and 1 degree of the drawn chip) or
// refused, never found and wrong.
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "vision/ChipTerminals.h"
#include "vision/GreyNoise.h"
#include "vision/KeptPartContrast.h"
#include "vision/PartRecognizers.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// An 0805 (mm) and its terminals; the nozzle's tip and ring.
constexpr double kLength = 2.0, kWidth = 1.25, kTerminal = 0.4;
constexpr double kTip = 4.3, kRing = 8.0;
constexpr int kGround = 150, kRingGrey = 55, kTipGrey = 140, kHighlightGrey = 205, kMiddleGrey = 190,
              kTerminalGrey = 58;
// The operator's level: between the terminals' grey and the tip's.
constexpr int kLevel = (kTerminalGrey + kTipGrey + 1) / 2;

using visiontest::CameraLike;

struct Pick {
  double turn;        // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the nozzle's axis
};

cv::Mat Scene(const Pick& p, double ppm, bool edgeAndShadow, unsigned seed) {
  const int side = static_cast<int>(std::ceil(7.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kGround);
  scene.AddCircle({0, 0}, kRing, kRingGrey);
  scene.AddCircle({0, 0}, kTip, kTipGrey);
  // The tip's highlight beside the chip.
  scene.AddCircle(SimulatedScene::PartPoint({0, 0}, p.turn, {-0.4, -1.1}), 1.1, kHighlightGrey);
  if (edgeAndShadow) {
    // The shadow the chip casts on the tip, off one end's corner.
    scene.AddCircle(SimulatedScene::PartPoint(p.centre, p.turn, {0.55, -0.85}), 0.45, kTerminalGrey + 12);
  }
  scene.AddRect(p.centre, {kLength, kWidth}, p.turn, kMiddleGrey);
  const double end = 0.5 * (kLength - kTerminal);
  scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {-end, 0}), {kTerminal, kWidth}, p.turn, kTerminalGrey);
  scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {end, 0}), {kTerminal, kWidth}, p.turn, kTerminalGrey);
  if (edgeAndShadow) {
    // The thin dark edge of the chip's side face along one long side,
    // joined to both terminals.
    scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {0, 0.5 * kWidth - 0.03}), {kLength - 0.1, 0.06},
                  p.turn, kTerminalGrey);
  }
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}},     {17.0, {0.1, -0.05}}, {-48.6, {-0.05, 0.1}},
                       {72.6, {0.08, 0.04}}, {135.0, {0.0, 0.12}},  {-9.5, {-0.1, -0.08}}};

TEST(ChipTerminals, DarkTerminalsOnALitTipInsideADarkRingAreTheChip) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 3;
  // The square the run searches: the package's diagonal and 1.5 mm.
  const double box = std::hypot(kLength, kWidth) + 1.5;
  for (const double ppm : {30.0, 48.0, 60.0})
    for (const bool edgeAndShadow : {false, true})
      for (const Pick& p : kPicks) {
        const cv::Mat frame = Scene(p, ppm, edgeAndShadow, ++seed);
        char row[64];
        std::snprintf(row, sizeof row, "%.0f px/mm%s", ppm, edgeAndShadow ? ", edge and shadow" : "");
        for (const int type : {0, 1, 2})
          for (const int level : {kLevel, 0}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, true, type, "",
                                                           box, ppm, 0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
            LookError err;
            const LookOutcome out =
                JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn, SymmetryPeriod(type, ""), &err);
            EXPECT_NE(out, LookOutcome::Wrong) << row << ", type " << type << ", level " << level << ", turn "
                                               << p.turn << ": off " << err.mm << " mm, " << err.deg << " deg";
            table.Add(std::string(row) + (level ? ", operator's level" : ", automatic"), out);
          }
      }
  table.Print("Dark terminals on a lit tip inside a dark ring: looks per scale");
  EXPECT_EQ(table.Total().wrong, 0);
  // Before, 39 of these 216 looks were right, the others refused ("no
  // contrast between part and ground", the outline of one terminal, or of
  // the terminals with the shadows joined to them); now all of them.
  EXPECT_GE(table.Total().right, 200);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// Two blobs are a chip's terminals only where the package's sides say so:
// each as wide as the chip and short along it, side by side across the
// line between them, together as long as the chip.
TEST(ChipTerminals, TwoBlobsAreTerminalsOnlyWhereThePackageSaysSo) {
  constexpr double L = 96.0, W = 60.0;
  struct Case {
    const char* what;
    cv::Size2f a, b;     // the two blobs (along the chip x across it)
    double apart;        // their middles apart along the chip
    double turnB;        // the second blob's turn against the first
    bool terminals;
  };
  const Case cases[] = {
      {"an 0805's terminals", {19, 60}, {19, 60}, 77, 0, true},
      {"one a little thinner", {17, 60}, {20, 59}, 78, 0, true},
      {"spanning 1.3 times the chip", {19, 60}, {19, 60}, 106, 0, false},
      {"the second turned a quarter", {19, 60}, {19, 60}, 77, 90, false},
      {"the second turned 10 degrees", {19, 60}, {19, 60}, 77, 10, false},
      {"half as wide as the chip", {19, 30}, {19, 30}, 77, 0, false},
      {"one a third of the other", {19, 60}, {8, 40}, 77, 0, false},
  };
  for (const double turn : {0.0, 23.0, -61.0, 90.0})
    for (const Case& c : cases) {
      cv::Mat b(260, 260, CV_8UC1, cv::Scalar(0));
      const double t = turn * CV_PI / 180.0;
      const cv::Point2f u(static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t)));
      const cv::Point2f mid(130.0f, 130.0f);
      const float h = static_cast<float>(0.5 * c.apart);
      for (int k = 0; k < 2; ++k) {
        const cv::RotatedRect r(k == 0 ? mid - h * u : mid + h * u, k == 0 ? c.a : c.b,
                                static_cast<float>(turn + (k == 0 ? 0.0 : c.turnB)));
        cv::Point2f p[4];
        r.points(p);
        const std::vector<cv::Point> poly(p, p + 4);
        cv::fillConvexPoly(b, poly, cv::Scalar(255), cv::LINE_8);
      }
      // A speck and a thin line beside them are opened away.
      cv::circle(b, cv::Point(30, 30), 3, cv::Scalar(255), cv::FILLED);
      cv::line(b, cv::Point(20, 240), cv::Point(120, 240), cv::Scalar(255), 2);
      cv::Mat kept;
      const uint64_t n = KeepTwoTerminals(b, 7, L, W, kept);
      EXPECT_EQ(n > 0, c.terminals) << c.what << " at " << turn << " deg";
      if (!c.terminals || n == 0) continue;
      const cv::RotatedRect chip = TwoTerminalsOutline(kept);
      EXPECT_NEAR(chip.center.x, 130.0, 1.5) << c.what << " at " << turn << " deg";
      EXPECT_NEAR(chip.center.y, 130.0, 1.5) << c.what << " at " << turn << " deg";
      EXPECT_NEAR(FoldedDifference(chip.angle, turn, 180.0), 0.0, 1.0) << c.what << " at " << turn << " deg";
    }
}

// Terminals of the ring's grey, joined to the ring through a darker band
// of the tip between them (the level lets the tip's shade in): nothing of
// the part lies apart from the border at that level, and the terminals are
// found at the part side's own split, apart from the ring; the ring alone
// (no chip on the tip) gives none.
TEST(ChipTerminals, TerminalsJoinedToTheRingThroughTheTipsShadeAreFoundApartFromIt) {
  constexpr double L = 96.0, W = 60.0;
  for (const bool chip : {true, false})
    for (const double turn : {0.0, 31.0, -64.0}) {
      cv::Mat grey(300, 300, CV_8UC1, cv::Scalar(55));  // the ring, to the border
      cv::circle(grey, cv::Point(150, 150), 120, cv::Scalar(150), cv::FILLED);  // the lit tip
      const double t = turn * CV_PI / 180.0;
      const cv::Point2f u(static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t)));
      const cv::Point2f mid(150.0f, 150.0f);
      // The tip's shade: a band from the ring to the first terminal.
      const cv::Point2f first = mid - 38.5f * u;
      cv::line(grey, first, cv::Point2f(first.x, 0.0f), cv::Scalar(112), 16);
      auto fill = [&grey](const cv::RotatedRect& r, int g) {
        cv::Point2f p[4];
        r.points(p);
        const std::vector<cv::Point> poly(p, p + 4);
        cv::fillConvexPoly(grey, poly, cv::Scalar(g), cv::LINE_8);
      };
      if (chip) {
        fill(cv::RotatedRect(mid, cv::Size2f(96.0f, 60.0f), static_cast<float>(turn)), 140);  // the middle
        for (const float k : {-38.5f, 38.5f})
          fill(cv::RotatedRect(mid + k * u, cv::Size2f(19.0f, 60.0f), static_cast<float>(turn)), 53);
      }
      cv::GaussianBlur(grey, grey, cv::Size(0, 0), 0.8);
      const cv::Mat partSide = grey <= 132;
      cv::Mat kept;
      // Apart from what reaches the border, nothing is left.
      cv::Mat apart = partSide.clone();
      cv::floodFill(apart, cv::Point(0, 0), cv::Scalar(0));
      EXPECT_EQ(KeepChipTerminals(grey, apart, true, 7, L, W, kept), 0u) << "turn " << turn;
      const uint64_t n = KeepTerminalsApartFromRing(grey, partSide, true, 7, L, W, kept);
      EXPECT_EQ(n > 0, chip) << "turn " << turn << (chip ? "" : ", no chip");
      if (!chip || n == 0) continue;
      const cv::RotatedRect r = TwoTerminalsOutline(kept);
      EXPECT_NEAR(r.center.x, 150.0, 1.0) << "turn " << turn;
      EXPECT_NEAR(r.center.y, 150.0, 1.0) << "turn " << turn;
      EXPECT_NEAR(FoldedDifference(TwoTerminalsTurn(kept, r.angle), turn, 180.0), 0.0, 0.3) << "turn " << turn;
    }
}

// A chip seen a little from the side: its terminals' axes lean off a
// quarter turn from the line between their middles. The chip's turn is the
// mean of the two directions, whichever of them the terminals' smallest
// rectangle takes; where a shadow joined to a terminal (no bar) bends its
// axis and moves its middle, or without two terminals, the outline's turn
// stays.
TEST(ChipTerminals, TurnIsTheMeanOfLongDirectionAndEnds) {
  constexpr double L = 96.0, W = 60.0;
  struct Case {
    const char* what;
    double lean;   // the terminals' axes against a quarter turn off the long direction
    bool shadow;   // a shadow joined along the first terminal's outer side
  };
  const Case cases[] = {
      {"square", 0.0, false},
      {"ends leaning 1.5 degrees", 1.5, false},
      {"ends leaning -2.2 degrees", -2.2, false},
      {"ends leaning 1.8 degrees, a shadow on one", 1.8, true},
  };
  for (const double turn : {0.0, 17.0, -36.0, 72.5, 90.0})
    for (const Case& c : cases) {
      cv::Mat b(260, 260, CV_8UC1, cv::Scalar(0));
      const double t = turn * CV_PI / 180.0;
      const cv::Point2f u(static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t)));
      const cv::Point2f mid(130.2f, 129.7f);
      for (int k = 0; k < 2; ++k) {
        const cv::Point2f at = mid + (k == 0 ? -38.5f : 38.5f) * u;
        const cv::RotatedRect r(at, cv::Size2f(18.0f, 60.0f), static_cast<float>(turn + c.lean));
        // Corners to a sixteenth of a pixel.
        auto fill = [&b](const cv::RotatedRect& rect) {
          cv::Point2f p[4];
          rect.points(p);
          std::vector<cv::Point> poly;
          for (const cv::Point2f& q : p) poly.emplace_back(cvRound(q.x * 16.0f), cvRound(q.y * 16.0f));
          cv::fillConvexPoly(b, poly, cv::Scalar(255), cv::LINE_8, 4);
        };
        fill(r);
        if (c.shadow && k == 0)
          fill(cv::RotatedRect(at - 12.0f * u + cv::Point2f(-u.y, u.x) * 12.0f, cv::Size2f(8.0f, 30.0f),
                               static_cast<float>(turn + c.lean)));
      }
      cv::Mat kept;
      ASSERT_GT(KeepTwoTerminals(b, 7, L, W, kept), 0u) << c.what << " at " << turn << " deg";
      const cv::RotatedRect outline = TwoTerminalsOutline(kept);
      const double found = TwoTerminalsTurn(kept, outline.angle);
      if (c.shadow)
        EXPECT_DOUBLE_EQ(found, outline.angle) << c.what << " at " << turn << " deg";
      else
        EXPECT_NEAR(FoldedDifference(found, turn + 0.5 * c.lean, 180.0), 0.0, 0.2)
            << c.what << " at " << turn << " deg (outline " << outline.angle << ")";
    }
  // Nothing, or one blob only: the outline's turn.
  cv::Mat none(100, 100, CV_8UC1, cv::Scalar(0));
  EXPECT_DOUBLE_EQ(TwoTerminalsTurn(none, -12.5), -12.5);
  cv::rectangle(none, cv::Rect(20, 20, 18, 60), cv::Scalar(255), cv::FILLED);
  EXPECT_DOUBLE_EQ(TwoTerminalsTurn(none, -12.5), -12.5);
}

// Noise split at any level stands apart from the noise round it by about
// the noise itself; a part by many times it.
TEST(ChipTerminals, KeptPartStandsApartOnlyByFarMoreThanTheNoise) {
  for (const double sigma : {3.0, 12.0, 30.0}) {
    cv::Mat grey(200, 200, CV_8UC1);
    cv::RNG rng(7);
    rng.fill(grey, cv::RNG::NORMAL, 128.0, sigma);
    const double noise = GreyNoiseLevel(grey);
    for (const int level : {100, 128, 150}) {
      cv::Mat part = grey < level;
      cv::morphologyEx(part, part, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
      const KeptPartContrast c = KeptPartAgainstRing(grey, part, part);
      EXPECT_FALSE(KeptPartStandsApart(c, noise, 40.0)) << "noise " << sigma << ", level " << level;
    }
  }
  // Dark terminals, a wide ground: apart by far more than the noise.
  cv::Mat grey(200, 200, CV_8UC1, cv::Scalar(150));
  cv::rectangle(grey, cv::Rect(0, 0, 200, 60), cv::Scalar(210), cv::FILLED);
  cv::Mat part(grey.size(), CV_8UC1, cv::Scalar(0));
  cv::rectangle(part, cv::Rect(60, 50, 20, 60), cv::Scalar(255), cv::FILLED);
  cv::rectangle(part, cv::Rect(120, 50, 20, 60), cv::Scalar(255), cv::FILLED);
  grey.setTo(60, part);
  cv::Mat noisy;
  cv::Mat n(grey.size(), CV_16SC1);
  cv::RNG(5).fill(n, cv::RNG::NORMAL, 0.0, 2.0);
  grey.convertTo(noisy, CV_16SC1);
  noisy += n;
  noisy.convertTo(grey, CV_8UC1);
  const KeptPartContrast c = KeptPartAgainstRing(grey, part, part);
  EXPECT_TRUE(KeptPartStandsApart(c, GreyNoiseLevel(grey), 40.0));
  // Too few pixels to be a part.
  EXPECT_FALSE(KeptPartStandsApart(c, GreyNoiseLevel(grey), 1e6));
}

}  // namespace
