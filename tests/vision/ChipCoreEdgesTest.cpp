// A narrow chip on a sharpened picture with the nozzle tip's lit bore (a
// crescent of the body's grey a few pixels wide) joined to one long side:
// the camera clips the white body and rings each edge darker than the
// ground. A blurred rectangle does not describe such a picture; the body
// is measured from its core and the stretches of its sides the crescent
// leaves clear (ChipCoreEdges.h, taken by FitNarrowChip where the blurred
// fit finds nothing). A table of packages from 0402 to 1206 at 15-60 px/mm,
// turned any way, the crescent on either side and along the side: each is
// found at the drawn centre and turn, from the outline a recogniser gives
// (the chip and the crescent together). A body of another size, or a
// crescent along the whole of both long sides, is not found; a picture a
// lens's blur alone made is left to the blurred fit. The whole look, on a
// nozzle tip of three greys, finds such chips right or refuses them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/ChipCoreEdges.h"
#include "vision/NarrowChipTurn.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

namespace {

using smt::vision::FitNarrowChip;
using smt::vision::MeasureChipCore;
using smt::vision::NarrowChipFit;

constexpr int kBore = 75, kWhite = 255;
constexpr int kFine = 8;  // drawn this many times finer, then averaged down
// The nozzle tip: the bore's radius, the face's middle grey out to this
// radius, the bright grey beyond (mm); a picture this wide at least.
constexpr double kBoreMm = 1.2, kTipRingMm = 1.9, kTipFaceMm = 5.0;
constexpr int kFaceIn = 140, kFaceOut = 228;

double TurnApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

struct Drawn {
  double lengthMm, widthMm;  // the body as drawn
  double scale;              // px/mm
  double turnDeg;
  // The crescent: the lit bore's ring (outer and inner radius, mm), its
  // middle this far out across the +v side (negative: the other side) and
  // along the body from its middle (mm). No ring where outer is 0.
  double ringOuterMm, ringInnerMm, ringAcrossMm, ringAlongMm;
  bool sharpened = true;
  // A second ring beyond the other long side (a crescent along both).
  bool both = false;
  // The nozzle tip round the chip, centred in the picture: its dark bore,
  // ringed by its face in a middle grey and a bright grey farther out (the
  // bottom camera's green tip); else the bore's grey everywhere.
  bool tip = false;
  double offXMm = 0, offYMm = 0;  // the chip's middle from the picture's
};

struct Scene {
  cv::Mat grey;
  cv::Point2d centre;  // the body's middle (pixels)
  cv::RotatedRect outline;  // the chip and the crescent together, as a recogniser finds it
};

// A point of the picture on the finer one (a pixel's middle at its
// whole coordinates on both).
cv::Point FinePoint(cv::Point2d p) {
  return cv::Point(static_cast<int>(std::lround((p.x + 0.5) * kFine - 0.5)),
                   static_cast<int>(std::lround((p.y + 0.5) * kFine - 0.5)));
}

Scene Draw(const Drawn& c, unsigned seed) {
  const double hl = 0.5 * c.lengthMm * c.scale, hs = 0.5 * c.widthMm * c.scale;
  int side = static_cast<int>(std::ceil(2.0 * (hl + 0.6 * c.widthMm * c.scale + 2.0 * c.ringOuterMm * c.scale))) + 24;
  if (c.tip) side = std::max(side, static_cast<int>(std::ceil(kTipFaceMm * c.scale)));
  Scene s;
  s.centre = cv::Point2d(side / 2.0 + 0.37 + c.offXMm * c.scale, side / 2.0 - 0.21 + c.offYMm * c.scale);
  const double a = c.turnDeg * CV_PI / 180.0;
  const cv::Point2d d(std::cos(a), std::sin(a)), n(-std::sin(a), std::cos(a));
  cv::Mat fine(side * kFine, side * kFine, CV_8UC1, cv::Scalar(c.tip ? kFaceOut : kBore));
  if (c.tip) {
    const cv::Point2d middle(side / 2.0, side / 2.0);
    cv::circle(fine, FinePoint(middle), static_cast<int>(kTipRingMm * c.scale * kFine), cv::Scalar(kFaceIn), cv::FILLED);
    cv::circle(fine, FinePoint(middle), static_cast<int>(kBoreMm * c.scale * kFine), cv::Scalar(kBore), cv::FILLED);
  }
  // The lit bore behind the chip: a ring (its hole shows the bore).
  for (const double across : {c.ringAcrossMm, c.both ? -c.ringAcrossMm : 0.0}) {
    if (c.ringOuterMm <= 0 || across == 0.0) continue;
    const cv::Point2d m = s.centre + (across * n + c.ringAlongMm * d) * c.scale;
    cv::circle(fine, FinePoint(m), static_cast<int>(c.ringOuterMm * c.scale * kFine), cv::Scalar(kWhite), cv::FILLED);
    cv::circle(fine, FinePoint(m), static_cast<int>(c.ringInnerMm * c.scale * kFine), cv::Scalar(kBore), cv::FILLED);
  }
  cv::Point corners[4];
  for (int k = 0; k < 4; ++k) {
    const double u = (k == 0 || k == 3) ? -hl : hl, v = k < 2 ? -hs : hs;
    corners[k] = FinePoint(s.centre + u * d + v * n);
  }
  cv::fillConvexPoly(fine, corners, 4, cv::Scalar(kWhite));
  cv::Mat level;
  cv::resize(fine, level, cv::Size(side, side), 0, 0, cv::INTER_AREA);
  level.convertTo(level, CV_32F);
  cv::Mat blurred;
  cv::GaussianBlur(level, blurred, cv::Size(), 0.8);
  cv::Mat noise(level.size(), CV_32F);
  cv::RNG rng(0xC0DEull + seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 2.5);
  // Sharpened: the picture plus its difference from a blurred copy (the
  // edges overshoot both ways, the white clips); else the blur alone.
  if (c.sharpened) {
    cv::Mat wide;
    cv::GaussianBlur(blurred, wide, cv::Size(), 1.5);
    level = blurred + 1.2 * (blurred - wide) + noise;
  } else {
    level = blurred + noise;
  }
  level.convertTo(s.grey, CV_8U);  // saturates: the white clips
  // The outline round the chip and the crescent: the chip's, widened to
  // take in how far the ring stands out past its side, its middle moved
  // half that way, turned half a degree off.
  double past = 0;
  if (c.ringOuterMm > 0) past = std::max(0.0, (std::fabs(c.ringAcrossMm) + c.ringOuterMm) * c.scale - hs);
  const double towards = c.ringAcrossMm >= 0 ? 0.5 * past : -0.5 * past;
  const cv::Point2d middle = s.centre + towards * n;
  s.outline = cv::RotatedRect(cv::Point2f(static_cast<float>(middle.x), static_cast<float>(middle.y)),
                              cv::Size2f(static_cast<float>(2 * hl + 1), static_cast<float>(2 * hs + 1 + past)),
                              static_cast<float>(c.turnDeg + 0.5));
  return s;
}

constexpr unsigned kSeeds = 3;

TEST(ChipCoreEdges, CrescentJoinedToALongSideOnASharpenedPicture) {
  struct Case {
    const char* name;
    double lengthMm, widthMm, scale, turnDeg;
    double ringAcross, ringAlong;  // the ring's middle from the body's (in widths across, lengths along)
  };
  // The ring: the bore's lit rim, 0.55 mm across its outside, 0.18 mm thick
  // (at 25 px/mm: 28 and 4.5 pixels, as the bottom camera's pictures of an
  // 0603 show it).
  const Case cases[] = {
      {"0402 at 20 px/mm", 1.0, 0.5, 20, 12.0, 0.8, 0.1},
      {"0402 at 40 px/mm", 1.0, 0.5, 40, -33.0, -0.8, -0.15},
      {"0603 at 15 px/mm", 1.6, 0.8, 15, 0.4, 0.75, 0.0},
      {"0603 at 25 px/mm, upright", 1.6, 0.8, 25, 89.3, 0.75, 0.05},
      {"0603 at 25 px/mm, diagonal", 1.6, 0.8, 25, 47.2, -0.75, 0.3},
      {"0603 at 25 px/mm, near an end", 1.6, 0.8, 25, 22.1, 0.8, -0.35},
      {"0805 at 15 px/mm", 2.0, 1.25, 15, 63.0, 0.7, 0.2},
      {"1206 at 15 px/mm", 3.2, 1.6, 15, -8.0, -0.65, 0.1},
      {"0402 at 60 px/mm", 1.0, 0.5, 60, 71.0, 0.8, 0.0},
  };
  for (const Case& k : cases)
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      const Drawn drawn{k.lengthMm, k.widthMm, k.scale, k.turnDeg, 0.275, 0.095, k.ringAcross * k.widthMm,
                        k.ringAlong * k.lengthMm};
      const Scene s = Draw(drawn, seed);
      const NarrowChipFit fit = FitNarrowChip(s.grey, s.outline, k.lengthMm * k.scale, k.widthMm * k.scale);
      ASSERT_TRUE(fit.found) << k.name << ", seed " << seed;
      const double offMm = std::hypot(fit.centre.x - s.centre.x, fit.centre.y - s.centre.y) / k.scale;
      std::printf("[ core     ] %-32s seed %u: %.3f mm, %.2f deg off, %.1f x %.1f px\n", k.name, seed, offMm,
                  TurnApart(fit.turnDeg, k.turnDeg), fit.lengthPx, fit.widthPx);
      EXPECT_LE(offMm, 0.03) << k.name << ", seed " << seed;
      EXPECT_LE(TurnApart(fit.turnDeg, k.turnDeg), 0.5) << k.name << ", seed " << seed;
      EXPECT_LE(std::fabs(fit.sidesApartDeg), smt::vision::kNarrowFitSidesApartDeg) << k.name << ", seed " << seed;
    }
}

TEST(ChipCoreEdges, NoBodyOfAnotherSizeNorOneHiddenAlongBothSides) {
  struct Case {
    const char* name;
    double widthMm;  // drawn; the package is 1.6 x 0.8 at 25 px/mm
    bool both;
  };
  const Case cases[] = {
      {"a body a quarter wider than the package", 1.0, false},
      {"a body a quarter narrower than the package", 0.6, false},
      {"a crescent along both long sides", 0.8, true},
  };
  for (const Case& k : cases)
    for (const double turn : {0.0, 30.0, 61.0})
      for (unsigned seed = 1; seed <= kSeeds; ++seed) {
        // A ring large enough to lie along most of a side.
        const Drawn drawn{1.6, k.widthMm, 25, turn, k.both ? 0.75 : 0.275, k.both ? 0.62 : 0.095,
                          (k.both ? 0.55 : 0.75) * k.widthMm, 0.0, true, k.both};
        const Scene s = Draw(drawn, seed);
        const NarrowChipFit fit = FitNarrowChip(s.grey, s.outline, 1.6 * 25, 0.8 * 25);
        const bool right = fit.found && TurnApart(fit.turnDeg, turn) <= 0.5 &&
                           std::hypot(fit.centre.x - s.centre.x, fit.centre.y - s.centre.y) <= 0.05 * 25;
        // Either not found, or (the crescents leaving enough of a side
        // clear) found where it lies; never another size.
        if (k.both) {
          EXPECT_TRUE(!fit.found || right) << k.name << ", " << turn << " deg, seed " << seed << ": " << fit.lengthPx
                                           << " x " << fit.widthPx << " px at " << fit.turnDeg;
        } else {
          EXPECT_FALSE(fit.found) << k.name << ", " << turn << " deg, seed " << seed << ": " << fit.lengthPx << " x "
                                  << fit.widthPx << " px";
        }
      }
}

TEST(ChipCoreEdges, APictureALensBlurredIsLeftToTheBlurredFit) {
  // The same chip and crescent, blurred and not sharpened: no ring past
  // the ground beside the edges, so the core measure finds nothing there
  // (what the blurred fit refuses stays refused).
  for (const double turn : {0.0, 30.0, 47.2})
    for (unsigned seed = 1; seed <= kSeeds; ++seed) {
      Drawn drawn{1.6, 0.8, 25, turn, 0.275, 0.095, 0.75 * 0.8, 0.0};
      drawn.sharpened = false;
      const Scene s = Draw(drawn, seed);
      EXPECT_FALSE(MeasureChipCore(s.grey, s.outline, 1.6 * 25, 0.8 * 25).found) << turn << " deg, seed " << seed;
      drawn.sharpened = true;
      EXPECT_TRUE(MeasureChipCore(Draw(drawn, seed).grey, s.outline, 1.6 * 25, 0.8 * 25).found)
          << turn << " deg, seed " << seed;
    }
}

TEST(ChipCoreEdges, TheLookFindsTheChipOnATipOfThreeGreys) {
  // The whole look, as a run makes it: the search square round the
  // picture's middle with the package's size, the operator's level between
  // the body's and the bore's greys. The square's corners hold the tip's
  // bright face, its part side reaches the border, and the ground's side
  // holds the bore and the face's middle grey: only the body alone against
  // the bore beside it stands apart; the crescent joins the outline to a
  // long side and the body is measured from its core. Every look is right
  // (within 0.05 mm and 0.5 degrees) or refused, nearly all are found.
  smt::platform::ScopedRecordingMessages messages;
  struct Case {
    const char* name;
    double lengthMm, widthMm, scale, turnDeg, ringAcross, ringAlong;
  };
  const Case cases[] = {
      {"0603 at 25 px/mm, upright", 1.6, 0.8, 25, 89.3, 0.75, 0.05},
      {"0603 at 25 px/mm, diagonal", 1.6, 0.8, 25, 47.2, -0.75, 0.3},
      {"0603 at 25 px/mm, 22 degrees", 1.6, 0.8, 25, 22.1, 0.8, -0.2},
      {"0603 at 20 px/mm", 1.6, 0.8, 20, -12.0, 0.75, 0.1},
      {"0402 at 40 px/mm", 1.0, 0.5, 40, 33.0, -0.8, -0.15},
      {"0805 at 15 px/mm", 2.0, 1.25, 15, 63.0, 0.7, 0.2},
  };
  int found = 0, looks = 0;
  for (const Case& k : cases)
    for (const int type : {smt::vision::kRecogGeneral, smt::vision::kRecogResistance, smt::vision::kRecogCapacitance})
      for (unsigned seed = 1; seed <= 2; ++seed) {
        Drawn drawn{k.lengthMm, k.widthMm, k.scale, k.turnDeg, 0.275, 0.095, k.ringAcross * k.widthMm,
                    k.ringAlong * k.lengthMm};
        drawn.tip = true;
        drawn.offXMm = 0.12;
        drawn.offYMm = -0.07;
        const Scene s = Draw(drawn, seed);
        cv::Mat frame;
        cv::cvtColor(s.grey, frame, cv::COLOR_GRAY2BGR);
        const double box = std::hypot(k.lengthMm, k.widthMm) + 1.5;
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = smt::vision::RecognizeSpecialPart(
            smt::CurrentMachine(), 1, frame, (kWhite + kBore) / 2, false, type, "", box, k.scale, 0.0, 0.0, dX, dY,
            dA, false, smt::vision::PartExpectation{k.lengthMm, k.widthMm});
        ++looks;
        if (smt::vision::IsNotFound(r)) continue;
        ++found;
        // The correction moves the chip's middle onto the picture's and
        // turns it back to no turn (a chip looks the same half a turn on;
        // the general type a quarter).
        const double offMm = std::hypot(dX + (s.centre.x - frame.cols / 2.0) / k.scale,
                                        dY + (s.centre.y - frame.rows / 2.0) / k.scale);
        const double period = type == smt::vision::kRecogGeneral ? 90.0 : 180.0;
        double turn = std::fmod(std::fabs(dA + k.turnDeg), period);
        turn = std::min(turn, period - turn);
        EXPECT_LE(offMm, 0.05) << k.name << ", type " << type << ", seed " << seed;
        EXPECT_LE(turn, 0.5) << k.name << ", type " << type << ", seed " << seed;
      }
  std::printf("[ core     ] the whole look on a tip of three greys: %d of %d found\n", found, looks);
  EXPECT_GE(found, looks * 9 / 10);
}

}  // namespace
