// A QSOP (a dark body, ten gull-wing leads on each long side) with one
// lead row over a stretch of a dark nozzle ring lit along its edges: seen
// from below each lead shows its dark root, its lit knee and its dark foot
// ringed by a lit edge, and the ring shows between the feet as spots of
// the leads' grey, half a pitch off the leads, which make the row a comb of
// half the pitch. A lead's spot has its root between it and the body's
// edge, a spot of the ring has none: the rows check leaves those out, and
// where the rows are not seen at the level given (the automatic one near a
// bright ground joins the ring to the leads) looks again at the level
// half-way between the body's grey and the ground's round it
// (LeadRowRoots.h; the real QSOPs over the ring are in the picture-set
// table's cases). Judged per scale and turn: the spots marked, the level,
// and the part found by the leads-in-rows type at the automatic threshold
// and the operator's level right (within 0.1 mm and 1 degree of the drawn
// part) or refused, never found and wrong.
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "vision/LeadRowRoots.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The package (mm): body, lead pitch, width, and how far a lead stands out
// (its root, knee and foot in turn); the nozzle's tip and ring (diameters),
// the ring's centre off the part's across its rows.
constexpr double kLength = 8.65, kWidth = 3.9, kPitch = 0.635, kLeadWidth = 0.25;
constexpr double kRootOut = 0.45, kKneeOut = 0.15, kFootOut = 0.4, kFootEdge = 0.05;
constexpr double kRingRadius = 12.0, kRim = 0.04;
constexpr int kGround = 150, kLit = 245, kTipGrey = 125, kRingGrey = 72, kBodyGrey = 35;
constexpr int kRootGrey = 45, kKneeGrey = 205, kFootGrey = 60, kRimGrey = 170;
constexpr int kLevel = (kBodyGrey + kGround + 1) / 2;

struct Pick {
  double turn;         // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the nozzle's axis
};

cv::Mat Scene(const Pick& p, double ppm, unsigned seed) {
  const int side = static_cast<int>(std::ceil(11.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kGround);
  // Brightly lit surroundings in two corners (the automatic level moves
  // toward the ground).
  scene.AddCircle({-5.5, -5.5}, 5.0, kLit);
  scene.AddCircle({5.5, 5.5}, 5.0, kLit);
  // A stretch of a large dark ring under the feet of the row on the body's
  // -across side, lit along both its edges.
  const double footMiddle = 0.5 * kWidth + kRootOut + kKneeOut + 0.5 * kFootOut;
  const cv::Point2d ring = SimulatedScene::PartPoint(p.centre, p.turn, {0.0, -(footMiddle + kRingRadius)});
  scene.AddCircle(ring, 2.0 * kRingRadius + kFootOut + 2.0 * kFootEdge, kKneeGrey);
  scene.AddCircle(ring, 2.0 * kRingRadius + kFootOut, kRingGrey);
  scene.AddCircle(ring, 2.0 * kRingRadius - kFootOut, kKneeGrey);
  scene.AddCircle(ring, 2.0 * kRingRadius - kFootOut - 2.0 * kFootEdge, kGround);
  // The body's lit rim, under the leads' roots.
  scene.AddRect(p.centre, {kLength + 2 * kRim, kWidth + 2 * kRim}, p.turn, kRimGrey);
  auto at = [&](double along, double across) { return SimulatedScene::PartPoint(p.centre, p.turn, {along, across}); };
  for (int i = 0; i < 10; ++i) {
    const double along = (i - 4.5) * kPitch;
    for (const double s : {-1.0, 1.0}) {
      const double edge = 0.5 * kWidth;
      scene.AddRect(at(along, s * (edge + 0.5 * kRootOut)), {kLeadWidth, kRootOut}, p.turn, kRootGrey);
      scene.AddRect(at(along, s * (edge + kRootOut + 0.5 * kKneeOut)), {kLeadWidth, kKneeOut}, p.turn, kKneeGrey);
      const double foot = edge + kRootOut + kKneeOut + 0.5 * kFootOut;
      scene.AddRect(at(along, s * foot), {kLeadWidth + 2 * kFootEdge, kFootOut + kFootEdge}, p.turn, kKneeGrey);
      scene.AddRect(at(along, s * foot), {kLeadWidth, kFootOut - kFootEdge}, p.turn, kFootGrey);
    }
  }
  scene.AddRect(p.centre, {kLength, kWidth}, p.turn, kBodyGrey);
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}}, {23.0, {0.1, -0.05}}, {-60.5, {-0.05, 0.1}}, {95.5, {0.08, 0.04}},
                       {180.0, {0.0, 0.1}}};

TEST(LeadRowRoots, ARowOverADarkRingIsFoundAtTheAutomaticAndTheOperatorsLevel) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 7;
  const double box = std::hypot(kLength, kWidth) + 1.5;
  for (const double ppm : {30.0, 47.5})
    for (const bool automatic : {true, false})
      for (const Pick& p : kPicks) {
        const cv::Mat frame = Scene(p, ppm, ++seed);
        char row[64];
        std::snprintf(row, sizeof row, "%.1f px/mm, %s", ppm, automatic ? "automatic" : "operator's level");
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r =
            RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, automatic ? 0 : kLevel, true, kRecogFootEdge2, "",
                                 box, ppm, 0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
        LookError err;
        const LookOutcome out = JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn,
                                          SymmetryPeriod(kRecogFootEdge2, ""), &err);
        EXPECT_NE(out, LookOutcome::Wrong) << row << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg
                                           << " deg";
        EXPECT_EQ(out, LookOutcome::Right) << row << ", turn " << p.turn;
        table.Add(row, out);
      }
  table.Print("A QSOP with one lead row over a dark ring, leads-in-rows type: looks per scale and level");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The spots of the part's side at the operator's level beside the body
// drawn: the ring's between the feet of the row over it have no root (the
// ground lies between the leads' roots) and are marked, every foot has its
// root (across its lit knee) and is not; the feet of the row over the
// ground neither. Per scale and turn.
TEST(LeadRowRoots, TheRingBetweenTheFeetHasNoRootAndEveryFootHasOne) {
  unsigned seed = 31;
  for (const double ppm : {25.0, 30.0, 47.5, 60.0})
    for (const Pick& p : kPicks) {
      const cv::Mat frame = Scene(p, ppm, ++seed);
      cv::Mat grey, part, labels, stats, centroids;
      cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
      cv::compare(grey, kLevel, part, cv::CMP_LE);
      const int n = cv::connectedComponentsWithStats(part, labels, stats, centroids, 8, CV_32S);
      const cv::Point2d c(grey.cols / 2.0 + p.centre.x * ppm, grey.rows / 2.0 + p.centre.y * ppm);
      const cv::RotatedRect body(cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y)),
                                 cv::Size2f(static_cast<float>(kLength * ppm), static_cast<float>(kWidth * ppm)),
                                 static_cast<float>(p.turn));
      std::vector<uint8_t> rootless;
      EXPECT_TRUE(MarkRootlessSpots(part, centroids, n, body, rootless)) << ppm << " px/mm, turn " << p.turn;
      ASSERT_EQ(rootless.size(), static_cast<size_t>(n));
      EXPECT_EQ(rootless[0], 0);
      const double a = p.turn * CV_PI / 180.0;
      int feet = 0, ringSpots = 0;
      for (int i = 1; i < n; ++i) {
        // The spots in the feet's band beside either long side.
        const double dx = centroids.at<double>(i, 0) - c.x, dy = centroids.at<double>(i, 1) - c.y;
        const double along = (dx * std::cos(a) + dy * std::sin(a)) / ppm;
        const double across = (-dx * std::sin(a) + dy * std::cos(a)) / ppm;
        const double footMiddle = 0.5 * kWidth + kRootOut + kKneeOut + 0.5 * kFootOut;
        if (std::fabs(std::fabs(across) - footMiddle) > 0.5 * kFootOut || std::fabs(along) > 0.5 * kLength) continue;
        if (stats.at<int>(i, cv::CC_STAT_AREA) < 0.01 * ppm * ppm) continue;  // specks
        // Off the nearest lead along the row (the leads at half pitches
        // about the middle).
        const double offLead = std::fabs(std::remainder(along - 0.5 * kPitch, kPitch));
        const char* what = offLead < 0.25 * kPitch ? "foot" : "ring";
        if (offLead < 0.25 * kPitch) {
          ++feet;
          EXPECT_EQ(rootless[static_cast<size_t>(i)], 0) << what << " at " << along << " mm, " << ppm << " px/mm, turn "
                                                         << p.turn;
        } else {
          ++ringSpots;
          EXPECT_LT(across, 0.0) << "a spot between the feet of the row over the ground";
          EXPECT_EQ(rootless[static_cast<size_t>(i)], 1) << what << " at " << along << " mm, " << ppm
                                                         << " px/mm, turn " << p.turn;
        }
      }
      EXPECT_EQ(feet, 20) << ppm << " px/mm, turn " << p.turn;
      EXPECT_GE(ringSpots, 3) << ppm << " px/mm, turn " << p.turn;
    }
}

// The level between the body's grey and the ground's round it: that of the
// drawn body and ground (within the blur and the noise; the leads' roots
// crossing the band round the body leave the ground most of it); -1 where
// the body lies wholly outside the picture.
TEST(LeadRowRoots, TheLevelBetweenBodyAndGroundIsTheirMiddle) {
  unsigned seed = 51;
  for (const double ppm : {25.0, 47.5})
    for (const Pick& p : kPicks) {
      cv::Mat grey;
      cv::cvtColor(Scene(p, ppm, ++seed), grey, cv::COLOR_BGR2GRAY);
      const cv::RotatedRect body(
          cv::Point2f(static_cast<float>(grey.cols / 2.0 + p.centre.x * ppm),
                      static_cast<float>(grey.rows / 2.0 + p.centre.y * ppm)),
          cv::Size2f(static_cast<float>(kLength * ppm), static_cast<float>(kWidth * ppm)), static_cast<float>(p.turn));
      EXPECT_NEAR(LevelBetweenBodyAndGround(grey, body), kLevel, 3) << ppm << " px/mm, turn " << p.turn;
    }
  const cv::Mat grey(100, 100, CV_8UC1, cv::Scalar(kGround));
  EXPECT_EQ(LevelBetweenBodyAndGround(grey, cv::RotatedRect({400.0f, 400.0f}, {60.0f, 30.0f}, 0.0f)), -1);
}

}  // namespace
