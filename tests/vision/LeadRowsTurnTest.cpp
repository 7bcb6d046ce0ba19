// A QSOP (a dark body, ten gull-wing leads on each long side, their dark
// roots joined to the body, their knees lit and their feet dark) whose
// body's straight edges do not tell its turn: a dark shade along one long
// side widening from nothing at one end (the edge of a dark nozzle ring
// running under it at a slant) turns that side's edge by about one
// degree, and a shade across one end turns that end's by nearly two. No
// three of the body's edges agree, and its two long ones lie apart: the
// turn is taken from the lead rows' feet, which the shade leaves straight,
// where it lies within the spread a body's edges may have of its smallest
// rectangle's. Judged per scale and turn: the part found by the
// leads-in-rows types at the operator's level right (within 0.1 mm and 1
// degree of the drawn part), never found wrong (without the rows' turn
// most looks are refused: the body's edges tell none).
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The package (mm): body, lead pitch and width, and how far a lead stands
// out (its root, knee and foot in turn); the greys.
constexpr double kLength = 8.65, kWidth = 3.9, kPitch = 0.635, kLeadWidth = 0.25;
constexpr double kRootOut = 0.45, kKneeOut = 0.15, kFootOut = 0.4;
constexpr double kRim = 0.04;
constexpr int kGround = 150, kBodyGrey = 35, kRootGrey = 45, kKneeGrey = 205, kFootGrey = 60, kRimGrey = 170;
constexpr int kShadeGrey = 50;
constexpr int kLevel = (kBodyGrey + kGround + 1) / 2;
// How far the shade stands out at its widest (mm): along the long side,
// and across the end.
constexpr double kSideShade = 0.15, kEndShade = 0.12;

struct Pick {
  double turn;         // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the nozzle's axis
};

cv::Mat Scene(const Pick& p, double ppm, unsigned seed) {
  const int side = static_cast<int>(std::ceil(11.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kGround);
  auto at = [&](double along, double across) { return SimulatedScene::PartPoint(p.centre, p.turn, {along, across}); };
  const double hl = 0.5 * kLength, hw = 0.5 * kWidth;
  // The body's lit rim, under the leads' roots.
  scene.AddRect(p.centre, {kLength + 2 * kRim, kWidth + 2 * kRim}, p.turn, kRimGrey);
  for (int i = 0; i < 10; ++i) {
    const double along = (i - 4.5) * kPitch;
    for (const double s : {-1.0, 1.0}) {
      scene.AddRect(at(along, s * (hw + 0.5 * kRootOut)), {kLeadWidth, kRootOut}, p.turn, kRootGrey);
      scene.AddRect(at(along, s * (hw + kRootOut + 0.5 * kKneeOut)), {kLeadWidth, kKneeOut}, p.turn, kKneeGrey);
      scene.AddRect(at(along, s * (hw + kRootOut + kKneeOut + 0.5 * kFootOut)), {kLeadWidth, kFootOut}, p.turn,
                    kFootGrey);
    }
  }
  // The shades: a wedge along the -across side, from nothing at one end to
  // its widest at the other, and one across the +along end.
  scene.AddPolygon({at(-hl, -hw + 0.05), at(hl, -hw + 0.05), at(hl, -hw - kSideShade), at(-hl, -hw)}, kShadeGrey);
  scene.AddPolygon({at(hl - 0.05, -hw), at(hl - 0.05, hw), at(hl + kEndShade, hw), at(hl, -hw)}, kShadeGrey);
  scene.AddRect(p.centre, {kLength, kWidth}, p.turn, kBodyGrey);
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}},      {23.0, {0.1, -0.05}}, {-60.5, {-0.05, 0.1}},
                       {95.5, {0.08, 0.04}},   {180.0, {0.0, 0.1}},  {-131.0, {-0.06, -0.03}}};

TEST(LeadRowsTurn, ABodyWhoseEdgesDisagreeIsTurnedByItsLeadRows) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 11;
  const double box = std::hypot(kLength, kWidth) + 1.5;
  for (const double ppm : {30.0, 47.5})
    for (const int type : {kRecogFootEdge2, kRecogFootEdge1})
      for (const Pick& p : kPicks) {
        const cv::Mat frame = Scene(p, ppm, ++seed);
        char row[64];
        std::snprintf(row, sizeof row, "%.1f px/mm, type %d", ppm, type);
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, kLevel, true, type, "", box,
                                                       ppm, 0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
        LookError err;
        const LookOutcome out =
            JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn, SymmetryPeriod(type, ""), &err);
        EXPECT_NE(out, LookOutcome::Wrong) << row << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg
                                           << " deg";
        EXPECT_EQ(out, LookOutcome::Right) << row << ", turn " << p.turn;
        table.Add(row, out);
      }
  table.Print("A QSOP whose body's edges are shaded unevenly, leads-in-rows types: looks per scale and type");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace
