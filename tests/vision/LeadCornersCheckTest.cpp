// A part with leads bent under its body on four sides (J leads, as on a
// PLCC, or a QFN's pads), on the types of leads on four sides and the
// general outline: found by the leads' combs (BentLeadRows.h), never by the
// corners of their glints alone (LeadCornersCheck.h).
//
// The fixture: a dark square body on a grey ground, seen from below with the
// light from one side: each lead shows a small glint near the body's edge,
// every glint moved across its row towards the light (the bend's highlight
// moves with the light; along the row it stays at the lead).
// - With the colour reversal set for this dark part, the body's outline is
//   notched by nothing the level shows and its leads lie within it: type 7
//   refused it in every look (its recogniser sees one blob, no corners). The
//   leads' combs find it at the automatic threshold, at every scale and
//   turn, by type 7 and by the general outline.
// - With the reversal off, a level between the ground and the glints leaves
//   the glints alone on the part's side: the sharpest corners of their
//   layout span a square a little smaller than the package, moved with the
//   light, and type 7 took it for the part (0.1-0.3 mm off). Without a body
//   beside them, on a body of another grey than the ground, such corners
//   are never the part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/BentLeadRows.h"
#include "vision/LeadCornersCheck.h"
#include "vision/PartCheck.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;

namespace {

constexpr int kSide = 560;
constexpr double kBodyMm = 9.0, kPitchMm = 1.27;

// The square body (grey 60 on a ground of 110), turned by `turnDeg`, with
// five glints (235) on each side 0.3 mm inside its edge, each moved across
// its row by its share of `shiftMm` towards the light.
cv::Mat BentLeadGlints(double ppm, double turnDeg, double shiftMm) {
  cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(110));
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(kSide / 2.0, kSide / 2.0);
  auto fill = [&](cv::Point2d m, cv::Point2d du, cv::Point2d dv, int value) {
    std::vector<cv::Point> q;
    for (const cv::Point2d s : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)}) {
      const cv::Point2d p = m + s.x * du + s.y * dv;
      q.emplace_back(cvRound(p.x * 16), cvRound(p.y * 16));
    }
    cv::fillConvexPoly(grey, q, cv::Scalar(value), cv::LINE_AA, 4);
  };
  const double half = 0.5 * kBodyMm * ppm;
  fill(c, half * u, half * v, 60);
  const cv::Point2d light = -shiftMm * ppm * (u + v) * (1.0 / std::sqrt(2.0));
  for (int side = 0; side < 4; ++side) {
    const double t = side * CV_PI / 2;
    const cv::Point2d n = std::cos(t) * u + std::sin(t) * v, along = -std::sin(t) * u + std::cos(t) * v;
    for (int k = 0; k < 5; ++k) {
      const cv::Point2d spot = c + (half - 0.3 * ppm) * n + (k - 2) * kPitchMm * ppm * along + light.dot(n) * n;
      fill(spot, 0.2 * ppm * along, 0.12 * ppm * n, 235);
    }
  }
  cv::Mat colour;
  cv::cvtColor(grey, colour, cv::COLOR_GRAY2BGR);
  return colour;
}

TEST(LeadCornersCheck, BentLeadsFoundByTheirCombsNeverByTheirGlintsCorners) {
  smt::platform::ScopedRecordingMessages messages;
  const PartExpectation expect{kBodyMm, kBodyMm};
  int looks = 0, foundByCombs = 0;
  for (const double ppm : {20.0, 30.0, 40.0})
    for (const double turn : {0.0, 17.0, 40.0})
      for (const double shift : {0.15, 0.3})
        for (const bool invert : {true, false})
          for (const int type : {kRecogFootEdge4, kRecogGeneral})
            for (const int level : {0, 150, 200}) {
              const cv::Mat frame = BentLeadGlints(ppm, turn, shift);
              const double box = (kSide - 8) / ppm;
              double dX = 0, dY = 0, dA = 0;
              const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, invert, type, "",
                                                             box, ppm, 0.0, 0.0, dX, dY, dA, false, expect);
              ++looks;
              const bool found = !IsNotFound(r);
              // The reversal set for the dark part, the automatic threshold:
              // types 7 and 0 find the part by its leads' combs.
              if (invert && level == 0) {
                EXPECT_TRUE(found) << ppm << " px/mm, turned " << turn << ", shift " << shift << " mm";
                foundByCombs += found;
              }
              if (!found) continue;
              double turned = std::fmod(std::fabs(dA + turn), 90.0);
              turned = std::min(turned, 90.0 - turned);
              EXPECT_LE(std::hypot(dX, dY), 0.1) << ppm << " px/mm, turned " << turn << ", shift " << shift
                                                 << " mm, reversal " << invert << ", type " << type << ", level " << level;
              EXPECT_LE(turned, 1.0) << ppm << " px/mm, turned " << turn << ", reversal " << invert << ", type " << type
                                     << ", level " << level;
            }
  EXPECT_EQ(looks, 216);
  EXPECT_EQ(foundByCombs, 36);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The combs alone: a row lit at both ends of a lead (two spots one lead),
// a spot beyond a row's end facing none of the other row's, a glint nearer
// to a row's end lead than the pitch, a lead not seen inside a row, some of
// a row's leads lit again further in, a rough outline far off the body
// (the nozzle's rim joined along one side), and rows of other counts on the
// two pairs of sides; a part with leads on two sides only, or rows whose leads
// do not face each other, is no such part; nor are two facing rows that
// miss the same end lead (their middle half a pitch off the other rows').
TEST(BentLeadRows, CombsOfFacingRows) {
  const double ppm = 25.0, side = 9.0 * ppm, pitch = 1.27 * ppm;
  for (const double turn : {0.0, 23.0, 61.0}) {
    const double a = turn * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
    const cv::Point2d c(300.0, 290.0);
    // Spots of `n` leads on side k (0: +u, 1: -u, 2: +v, 3: -v), `skew`
    // pixels along the row on side 1 (rows that do not face each other).
    auto spots = [&](const int (&n)[4], double skew, bool doubled, bool stray) {
      std::vector<cv::Point2f> s;
      for (int k = 0; k < 4; ++k) {
        const cv::Point2d nrm = k == 0 ? u : k == 1 ? -u : k == 2 ? v : -v;
        const cv::Point2d along = k < 2 ? v : u;
        for (int i = 0; i < n[k]; ++i) {
          const double at = (i - 0.5 * (n[k] - 1)) * pitch + (k == 1 ? skew : 0.0);
          const cv::Point2d p = c + (0.5 * side - 0.3 * ppm) * nrm + at * along;
          s.emplace_back(p);
          if (doubled) s.emplace_back(p + 0.15 * ppm * along + 0.4 * ppm * nrm);
        }
        if (stray && k == 2) s.emplace_back(c + (0.5 * side - 0.3 * ppm) * nrm + (0.5 * (n[k] + 1)) * pitch * along);
      }
      return s;
    };
    // The rough outline 6 px and 2.5 degrees off (a nozzle's rim joined on
    // one side moves the hull's rectangle so).
    const cv::RotatedRect rough(cv::Point2f(static_cast<float>(c.x + 6), static_cast<float>(c.y - 4)),
                                cv::Size2f(static_cast<float>(side + 20), static_cast<float>(side)),
                                static_cast<float>(turn + 2.5));
    auto measured = [&](const std::vector<cv::Point2f>& s) { return MeasureBentLeadRows(s, rough, side, side, ppm); };
    for (const bool doubled : {false, true})
      for (const bool stray : {false, true}) {
        const BentLeadMeasure m = measured(spots({5, 5, 4, 4}, 0.0, doubled, stray));
        ASSERT_TRUE(m.found) << "turned " << turn << ", doubled " << doubled << ", stray " << stray;
        EXPECT_NEAR(m.part.center.x, c.x, 0.3) << turn;
        EXPECT_NEAR(m.part.center.y, c.y, 0.3) << turn;
        double turned = std::fmod(std::fabs(m.part.angle - turn), 90.0);
        EXPECT_LE(std::min(turned, 90.0 - turned), 0.1) << turn;
        EXPECT_EQ(m.perRow[0], 5);
        EXPECT_EQ(m.perRow[2], 4);
      }
    // A glint at the body's corner, 0.4 pitch beside a row's end lead along
    // the row: no lead of the comb.
    {
      std::vector<cv::Point2f> s = spots({5, 5, 4, 4}, 0.0, false, false);
      s.emplace_back(c + (0.5 * side - 0.3 * ppm) * u + 2.4 * pitch * v);
      const BentLeadMeasure m = measured(s);
      ASSERT_TRUE(m.found) << "glint beside an end lead, turned " << turn;
      EXPECT_NEAR(m.part.center.x, c.x, 0.3) << turn;
      EXPECT_NEAR(m.part.center.y, c.y, 0.3) << turn;
      EXPECT_EQ(m.perRow[0], 5);
    }
    // A lead not seen inside a row (its bend unlit), and three of a row's
    // leads lit also 0.5 mm further in (an inner comb of part of the row).
    {
      std::vector<cv::Point2f> s = spots({5, 5, 4, 4}, 0.0, false, false);
      s.erase(s.begin() + 5 + 1);  // side 1's second lead
      for (int i = 2; i < 5; ++i)
        s.emplace_back(c + (0.5 * side - 0.8 * ppm) * u + (i - 2.0) * pitch * v);
      const BentLeadMeasure m = measured(s);
      ASSERT_TRUE(m.found) << "a lead not seen, an inner comb, turned " << turn;
      EXPECT_NEAR(m.part.center.x, c.x, 0.3) << turn;
      EXPECT_NEAR(m.part.center.y, c.y, 0.3) << turn;
      EXPECT_EQ(m.perRow[0], 5);
      EXPECT_EQ(m.perRow[1], 5);
    }
    // The nozzle's rim joined along one whole side: the rough outline 50 px
    // longer than the package that way, its centre 25 px off the body's
    // (one row lies beyond the band round the first frame there).
    {
      const cv::Point2d off = 25.0 * u;
      const cv::RotatedRect joined(cv::Point2f(static_cast<float>(c.x + off.x), static_cast<float>(c.y + off.y)),
                                   cv::Size2f(static_cast<float>(side + 50), static_cast<float>(side)),
                                   static_cast<float>(turn));
      const BentLeadMeasure m = MeasureBentLeadRows(spots({5, 5, 4, 4}, 0.0, false, false), joined, side, side, ppm);
      ASSERT_TRUE(m.found) << "the rim joined along one side, turned " << turn;
      EXPECT_NEAR(m.part.center.x, c.x, 0.3) << turn;
      EXPECT_NEAR(m.part.center.y, c.y, 0.3) << turn;
    }
    // One row's highlights a few pixels off their leads' middles along it
    // (the level cuts some spots), a glint beyond its end lead: the median
    // gap lies off the pitch and a gap beside it past the share, the comb's
    // span over its pitches holds them. Spots farther off than the share
    // of that pitch are no comb.
    for (const double shift : {3.0, 8.0}) {
      std::vector<cv::Point2f> s = spots({5, 5, 5, 5}, 0.0, false, false);
      const double offs[5] = {0.0, -shift, shift, -shift, 0.0};
      for (int i = 0; i < 5; ++i) s[15 + static_cast<size_t>(i)] += cv::Point2f(-u * offs[i]);
      s.emplace_back(c - (0.5 * side - 0.3 * ppm) * v + (2.0 * pitch + 14.0) * u);
      // (The rough outline at the part's turn: one turned 2.5 degrees off
      // already moves facing rows' leads 9 px apart along them at first.)
      const cv::RotatedRect square(cv::Point2f(static_cast<float>(c.x + 3), static_cast<float>(c.y - 2)),
                                   cv::Size2f(static_cast<float>(side + 20), static_cast<float>(side)),
                                   static_cast<float>(turn));
      const BentLeadMeasure m = MeasureBentLeadRows(s, square, side, side, ppm);
      if (shift > 5.0) {
        EXPECT_FALSE(m.found) << "spots off any comb, turned " << turn;
        continue;
      }
      ASSERT_TRUE(m.found) << "highlights off their leads' middles, turned " << turn;
      EXPECT_NEAR(m.part.center.x, c.x, 0.5) << turn;
      EXPECT_NEAR(m.part.center.y, c.y, 0.5) << turn;
      EXPECT_EQ(m.perRow[3], 5);
    }
    EXPECT_FALSE(measured(spots({5, 5, 0, 0}, 0.0, false, false)).found) << "two rows, turned " << turn;
    EXPECT_FALSE(measured(spots({5, 5, 5, 5}, 0.5 * pitch, false, false)).found) << "rows not facing, turned " << turn;
    EXPECT_FALSE(measured(spots({2, 2, 2, 2}, 0.0, false, false)).found) << "two leads a row, turned " << turn;
    // Two facing rows that both miss the same end lead: their combs face
    // each other lead for lead, but their middle lies half a pitch off the
    // middle between the other two rows.
    {
      std::vector<cv::Point2f> s = spots({5, 5, 5, 5}, 0.0, false, false);
      s.erase(s.begin() + 15);  // side 3's first lead
      s.erase(s.begin() + 10);  // side 2's first lead
      EXPECT_FALSE(measured(s).found) << "both facing rows without their first lead, turned " << turn;
    }
  }
}

// The verdict itself, at camera scales and turns an operator meets: a body
// of about the package's size holds the found middle to 0.2 mm; a scrap of
// a body tells nothing. With no body beside them, corners within the
// package's outline on both sides are refused where the grey between them
// is a body's (another grey than the ground round the package), not where
// it is the ground's (pads on the ground are the part's leads), nor a lead
// span wider than the body.
TEST(LeadCornersCheck, BodyAloneHoldsTheCorners) {
  struct Case {
    const char* what;
    bool body;
    double bodyShare;  // the body's sides as shares of the package's
    double offMm;      // the body's middle from the found one
    double foundLong, foundShort;  // the found sides as shares of the package's
    bool darkWithin;   // no body: the package's outline of a body's grey
    LeadCornersVerdict want;
  };
  const Case cases[] = {
      {"body at the middle", true, 1.0, 0.0, 1.1, 1.3, false, LeadCornersVerdict::Agrees},
      {"body 0.15 mm off", true, 1.0, 0.15, 1.1, 1.3, false, LeadCornersVerdict::Agrees},
      {"body 0.3 mm off", true, 1.0, 0.3, 1.1, 1.3, false, LeadCornersVerdict::OffBody},
      {"body cut short by the level, 0.8 mm off", true, 0.8, 0.8, 0.85, 1.0, false, LeadCornersVerdict::OffBody},
      {"scrap of a body, 1 mm off", true, 0.4, 1.0, 1.1, 1.3, false, LeadCornersVerdict::Agrees},
      {"no body, glints on a body within the outline", false, 0, 0, 0.93, 0.93, true, LeadCornersVerdict::InsideBody},
      {"no body, pads on the ground", false, 0, 0, 0.93, 0.93, false, LeadCornersVerdict::Agrees},
      {"no body, gull-wing leads' span", false, 0, 0, 0.85, 1.25, true, LeadCornersVerdict::Agrees},
      {"no body, leads' span as wide as the body", false, 0, 0, 1.0, 1.0, true, LeadCornersVerdict::Agrees},
  };
  for (const double ppm : {20.0, 35.0, 60.0})
    for (const double turn : {0.0, 30.0, 75.0})
      for (const Case& c : cases) {
        const double L = 7.5 * ppm, S = 5.0 * ppm;
        const double a = turn * CV_PI / 180.0;
        const int side = static_cast<int>(1.6 * L) + 20;
        const cv::Point2f centre(0.5f * side, 0.5f * side);
        const cv::RotatedRect found(centre, cv::Size2f(static_cast<float>(c.foundLong * L), static_cast<float>(c.foundShort * S)),
                                    static_cast<float>(turn));
        const cv::Point2f off(static_cast<float>(c.offMm * ppm * std::cos(a + 0.5)),
                              static_cast<float>(c.offMm * ppm * std::sin(a + 0.5)));
        const cv::RotatedRect body(centre + off,
                                   cv::Size2f(static_cast<float>(c.bodyShare * S), static_cast<float>(c.bodyShare * L)),
                                   static_cast<float>(turn + 90.0));
        // The grey square: the ground (110), the package's outline of a
        // body's grey (60) where the case has one, the look's level at 150.
        cv::Mat grey(side, side, CV_8UC1, cv::Scalar(110));
        if (c.darkWithin) {
          cv::Point2f p[4];
          cv::RotatedRect(centre, cv::Size2f(static_cast<float>(L), static_cast<float>(S)), static_cast<float>(turn))
              .points(p);
          std::vector<cv::Point> q;
          for (const cv::Point2f& v : p) q.emplace_back(cvRound(v.x), cvRound(v.y));
          cv::fillConvexPoly(grey, q, cv::Scalar(60));
        }
        EXPECT_EQ(JudgeLeadCorners(found, c.body ? &body : nullptr, L, S, ppm, kPartSizeSlackPx, &grey, 150), c.want)
            << c.what << " at " << ppm << " px/mm, turned " << turn;
      }
}

// Lead rows whose tips lie on lines turned against the body (leads bent
// unevenly along their rows, a part seen a little askew) turn the rectangle
// round the lead layout's corners with them, its middle still the body's:
// the lead-row types took a real SSOP so, a degree and a half off its body.
// A body at the found middle whose turn lies off the found rectangle's by
// more than the turns' agreement (and the rectangle's pixel step) is no
// agreement; within it, or turned by a quarter turn (a rectangle's sides
// named the other way round), it is; with no body turn given, only the
// middle is judged.
TEST(LeadCornersCheck, CornersHeldToTheBodysTurn) {
  for (const double ppm : {20.0, 48.0})
    for (const double turn : {0.0, 37.0, 89.5}) {
      const double L = 8.65 * ppm, S = 3.9 * ppm;
      const cv::RotatedRect found({300.f, 300.f}, cv::Size2f(static_cast<float>(0.7 * L), static_cast<float>(1.4 * S)),
                                  static_cast<float>(turn));
      const cv::RotatedRect body({300.f, 300.f}, cv::Size2f(static_cast<float>(S), static_cast<float>(L)),
                                 static_cast<float>(turn + 90.0));
      const double slack = std::atan2(kLeadBodyTurnStepPx, std::max(0.7 * L, 1.4 * S)) * 180.0 / CV_PI;
      struct Case {
        double bodyTurn;
        LeadCornersVerdict want;
      };
      const Case cases[] = {{turn, LeadCornersVerdict::Agrees},
                            {turn + 90.0, LeadCornersVerdict::Agrees},
                            {turn - 90.0 + 0.5, LeadCornersVerdict::Agrees},
                            {turn + kLeadBodyTurnDeg + slack - 0.05, LeadCornersVerdict::Agrees},
                            {turn + kLeadBodyTurnDeg + slack + 0.1, LeadCornersVerdict::TurnedOffBody},
                            {turn - 1.6, LeadCornersVerdict::TurnedOffBody},
                            {turn + 90.0 + 1.6, LeadCornersVerdict::TurnedOffBody}};
      for (const Case& c : cases)
        EXPECT_EQ(JudgeLeadCorners(found, &body, L, S, ppm, kPartSizeSlackPx, nullptr, 0, &c.bodyTurn), c.want)
            << ppm << " px/mm, turn " << turn << ", body's edges at " << c.bodyTurn;
      // No turn of the body's given: the middle alone is judged.
      EXPECT_EQ(JudgeLeadCorners(found, &body, L, S, ppm, kPartSizeSlackPx), LeadCornersVerdict::Agrees);
    }
}

// Back-lit (the ground white, of the metal's side of the level): on one side
// the leads stand out past the body's edge, dark, and each one's highlight
// runs from under the body out along the lead to its end, longer than a
// lead's spot may be (the ground beside the lead's end, taken in by the
// outline's hull, joins it so on a real capture). That side's leads are
// still found as spots (each blob looked at farther inside the outline, its
// largest piece), and the combs give the part.
TEST(BentLeadRows, HighlightsLongerThanALeadOutToTheOutlineAreStillSpots) {
  const double ppm = 25.0;
  for (const double turn : {0.0, 27.0}) {
    cv::Mat grey(kSide, kSide, CV_8UC1, cv::Scalar(250));
    const double a = turn * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
    const cv::Point2d c(kSide / 2.0, kSide / 2.0);
    auto fill = [&](cv::Point2d m, cv::Point2d du, cv::Point2d dv, int value) {
      std::vector<cv::Point> q;
      for (const cv::Point2d s : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)}) {
        const cv::Point2d p = m + s.x * du + s.y * dv;
        q.emplace_back(cvRound(p.x * 16), cvRound(p.y * 16));
      }
      cv::fillConvexPoly(grey, q, cv::Scalar(value), cv::LINE_AA, 4);
    };
    const double half = 0.5 * kBodyMm * ppm;
    fill(c, half * u, half * v, 60);
    for (int side = 0; side < 4; ++side) {
      const double t = side * CV_PI / 2;
      const cv::Point2d n = std::cos(t) * u + std::sin(t) * v, along = -std::sin(t) * u + std::cos(t) * v;
      for (int k = 0; k < 5; ++k) {
        const cv::Point2d at = c + (k - 2) * kPitchMm * ppm * along;
        if (side == 0) {
          // The lead 1 mm past the edge, its highlight from 0.45 mm under
          // the body to 0.05 mm short of its end.
          fill(at + (half + 0.5 * ppm) * n, 0.3 * ppm * along, 0.5 * ppm * n, 60);
          fill(at + (half + 0.25 * ppm) * n, 0.1 * ppm * along, 0.7 * ppm * n, 235);
        } else {
          fill(at + (half - 0.3 * ppm) * n, 0.2 * ppm * along, 0.12 * ppm * n, 235);
        }
      }
    }
    cv::Mat part;
    cv::threshold(grey, part, 150, 255, cv::THRESH_BINARY_INV);
    cv::RotatedRect rough;
    const std::vector<cv::Point2f> spots =
        BentLeadSpots(grey, 150, true, part, kBodyMm * ppm, kBodyMm * ppm, rough);
    EXPECT_GE(spots.size(), 20u) << "turn " << turn;  // and the ground between the leads past the edge
    const BentLeadMeasure m = MeasureBentLeadRows(spots, rough, kBodyMm * ppm, kBodyMm * ppm, ppm);
    ASSERT_TRUE(m.found) << "turn " << turn;
    EXPECT_NEAR(m.part.center.x, c.x, 1.0) << "turn " << turn;
    EXPECT_NEAR(m.part.center.y, c.y, 1.0) << "turn " << turn;
    double turned = std::fmod(std::fabs(m.part.angle - turn), 90.0);
    EXPECT_LE(std::min(turned, 90.0 - turned), 0.5) << "turn " << turn;
  }
}

}  // namespace
