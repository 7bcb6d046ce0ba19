// A power package (D2PAK) seen from below: a dark moulding round a metal
// tab brighter than the ground, the tab reaching one end of the body (a
// darker rim along that end), three leads of the tab's metal at the other
// end and a shadow under part of one long side. At the operator's level
// (between the moulding's grey and the ground's) only the moulding shows, a
// C round the tab, smaller than the package: before, every look was
// refused. The general type now finds the body as the moulding with the
// tab (TabBody.h), its sides where the grey steps on most of each side.
// Judged per scale and turn: right (within 0.1 mm and 1 degree of the drawn
// body) or refused, never found and wrong. A body with no tab, or on a
// back-lit ground (the tab white on white), is not taken so. A DPAK whose
// pad is darker than the ground is found by its moulding alone. Back-lit
// (the tab white on white), the body is found from the moulding's C and the
// package's length. A DPAK whose pad is near the moulding's grey, under a
// grainy camera, is found right or refused, never taken with its pad and
// tab as one outline.
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "vision/PackageFit.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"
#include "vision/PowerBodySquares.h"
#include "vision/TabBody.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The package (mm): the body with its tab, the tab's inset from the
// moulding's sides and its length from the tab's end, the leads.
constexpr double kLength = 10.2, kWidth = 10.0, kTabWidth = 7.0, kTabLength = 7.2;
constexpr double kLeadWidth = 0.8, kLeadOut = 2.2, kPitch = 2.54;
constexpr int kGround = 95, kMoulding = 52, kTab = 124, kRim = 70, kLead = 130, kShadow = 64;
constexpr int kLevel = (kMoulding + kGround + 1) / 2;

using visiontest::CameraLike;

struct Pick {
  double turn;         // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the picture's middle
};

// The body's long side along the turn; the tab's end at the body's -x end,
// the leads beyond its +x end. `tab`: false draws the moulding whole;
// `tabGrey`, `rimGrey`: the tab's and its end's greys.
cv::Mat Scene(const Pick& p, double ppm, bool tab, int ground, unsigned seed, int tabGrey = kTab, int rimGrey = kRim) {
  const int side = static_cast<int>(std::ceil(16.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(ground);
  auto at = [&](double x, double y) { return SimulatedScene::PartPoint(p.centre, p.turn, {x, y}); };
  for (const double y : {-kPitch, 0.0, kPitch})
    scene.AddRect(at(0.5 * kLength + 0.5 * kLeadOut - 0.1, y), {kLeadOut + 0.2, kLeadWidth}, p.turn, kLead);
  // The shadow under the middle of one long side, 0.4 mm out.
  scene.AddRect(at(0.0, 0.5 * kWidth), {4.0, 0.8}, p.turn, kShadow);
  scene.AddRect(p.centre, {kLength, kWidth}, p.turn, kMoulding);
  if (tab) {
    const double x0 = -0.5 * kLength;
    scene.AddRect(at(x0 + 0.5 * kTabLength, 0.0), {kTabLength, kTabWidth}, p.turn, tabGrey);
    scene.AddRect(at(x0 + 0.5 * 0.8, 0.0), {0.8, kWidth - 0.2}, p.turn, tabGrey);
    scene.AddRect(at(x0 + 0.04, 0.0), {0.08, kWidth - 0.2}, p.turn, rimGrey);
  }
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}}, {12.5, {0.3, -0.2}}, {-37.0, {-0.2, 0.3}}, {92.0, {0.25, 0.1}},
                       {131.0, {-0.1, -0.3}}};

double Box() { return std::hypot(kLength, kWidth) + 1.5; }

// One look by the general type with the package's size, judged against the
// pick; a look found wrong fails the test, naming `what`.
LookOutcome LookGeneral(const cv::Mat& frame, int level, double boxMm, double ppm, double lengthMm, double widthMm,
                        const Pick& p, const std::string& what) {
  double dX = 0, dY = 0, dA = 0;
  const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, true, kRecogGeneral, "", boxMm,
                                                 ppm, 0.0, 0.0, dX, dY, dA, false, {lengthMm, widthMm});
  LookError err;
  const LookOutcome out = JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn,
                                    SymmetryPeriod(kRecogGeneral, ""), &err);
  EXPECT_NE(out, LookOutcome::Wrong) << what << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg
                                     << " deg";
  return out;
}

TEST(TabBody, APowerPackageWithABrightTabIsFoundByTheGeneralType) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 5;
  for (const double ppm : {15.0, 24.5, 30.0}) {
    int right = 0;
    for (const Pick& p : kPicks) {
      const cv::Mat frame = Scene(p, ppm, true, kGround, ++seed);
      char row[48];
      std::snprintf(row, sizeof row, "%.1f px/mm", ppm);
      const LookOutcome out = LookGeneral(frame, kLevel, Box(), ppm, kLength, kWidth, p, row);
      right += out == LookOutcome::Right;
      table.Add(row, out);
    }
    // The turn of 12.5 degrees is refused at every scale (the general
    // type's checks disagree on the drawn body's turn there): the others
    // are found right.
    EXPECT_GE(right, 4) << ppm << " px/mm";
  }
  table.Print("A D2PAK with a bright tab, general type at the operator's level: looks per scale");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A DPAK seen from below whose tab's pad is lit less than the ground: the
// moulding (the package's body) round a pad of a grey between the
// moulding's and the ground's, the pad reaching the moulding's end on the
// tab's side and the tab standing out beyond it, bright leads at the other
// end. At the operator's level the pad and the tab are the part's with the
// moulding, an outline larger than the package; the moulding alone is a C
// round the pad, open on the tab's side. The general type finds the
// moulding (TabBody.h, CloseMouldingRoundPad) or refuses, never wrong.
constexpr double kDpakLength = 6.5, kDpakWidth = 6.1, kPadAlong = 5.0, kPadAcross = 4.8, kTabOut = 1.3;
constexpr int kDpakGround = 150, kDpakMoulding = 40, kDpakPad = 78, kDpakLead = 215;

cv::Mat DpakScene(const Pick& p, double ppm, bool pad, unsigned seed, int mouldingGrey = kDpakMoulding,
                  int padGrey = kDpakPad, double noise = 2.0) {
  const int side = static_cast<int>(std::ceil(12.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kDpakGround);
  auto at = [&](double x, double y) { return SimulatedScene::PartPoint(p.centre, p.turn, {x, y}); };
  for (const double y : {-2.28, 2.28})
    scene.AddRect(at(0.5 * kDpakLength + 0.8, y), {1.6, 0.9}, p.turn, kDpakLead);
  scene.AddRect(p.centre, {kDpakLength, kDpakWidth}, p.turn, mouldingGrey);
  if (pad) {
    const double x0 = -0.5 * kDpakLength - kTabOut, x1 = -0.5 * kDpakLength + kPadAlong;
    scene.AddRect(at(0.5 * (x0 + x1), 0.0), {x1 - x0, kPadAcross}, p.turn, padGrey);
  }
  return CameraLike(scene.Render(), seed, noise);
}

TEST(TabBody, ADpakWhosePadIsDarkerThanTheGroundIsFoundByItsMoulding) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  const int level = (kDpakMoulding + kDpakGround + 1) / 2;
  unsigned seed = 40;
  for (const double ppm : {24.5, 48.0}) {
    int right = 0;
    for (const Pick& p : kPicks) {
      const cv::Mat frame = DpakScene(p, ppm, true, ++seed);
      char row[48];
      std::snprintf(row, sizeof row, "%.1f px/mm", ppm);
      const LookOutcome out = LookGeneral(frame, level, std::hypot(kDpakLength, kDpakWidth) + 1.5, ppm, kDpakLength,
                                          kDpakWidth, p, row);
      right += out == LookOutcome::Right;
      table.Add(row, out);
    }
    EXPECT_GE(right, 4) << ppm << " px/mm";
  }
  table.Print("A DPAK whose pad is darker than the ground, general type at the operator's level: looks per scale");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The same DPAK whose pad is close to the moulding's grey (4 to 26 grey
// levels apart), seen by cameras from a clean one to a grainy one (noise
// of 8 grey levels): at the operator's level the part's side is one group
// of grey, the moulding with the pad and the tab beyond it, an outline a
// fifth longer than the package, well within the size check's tolerance
// and its middle 0.65 mm off the body's. It was taken so. Now it is not
// (PackageFit.h): the body is found from the moulding round the pad where
// that shows it, else refused; never found and wrong. Where the pad is at
// least 12 grey levels from the moulding and more than half again the
// camera's noise, it is found right at every turn and scale.
TEST(TabBody, ADpakWhosePadIsNearTheMouldingsGreyIsFoundOrRefusedUnderAGrainyCamera) {
  smt::platform::ScopedRecordingMessages messages;
  const int level = (kDpakMoulding + kDpakGround + 1) / 2;
  LookTable table;
  unsigned seed = 100;
  for (const int apart : {4, 8, 12, 16, 20, 26})
    for (const double noise : {0.0, 2.0, 4.0, 6.0, 8.0})
      for (const double ppm : {24.5, 48.0}) {
        int right = 0;
        for (const Pick& p : kPicks) {
          const cv::Mat frame = DpakScene(p, ppm, true, ++seed, kDpakMoulding, kDpakMoulding + apart, noise);
          char row[80];
          std::snprintf(row, sizeof row, "pad %2d apart, noise %.0f", apart, noise);
          const LookOutcome out = LookGeneral(frame, level, std::hypot(kDpakLength, kDpakWidth) + 1.5, ppm,
                                              kDpakLength, kDpakWidth, p, row);
          right += out == LookOutcome::Right;
          table.Add(row, out);
        }
        if (apart >= 12 && apart > 1.5 * noise) {
          EXPECT_EQ(right, static_cast<int>(std::size(kPicks))) << apart << " apart, noise " << noise << ", " << ppm
                                                                << " px/mm";
        }
      }
  table.Print("A DPAK whose pad is near the moulding's grey, general type at the operator's level: looks per case");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The rule itself on outlines against a package of 6.5 x 6.1 mm at 24.5
// px/mm: only one larger than the package by more than a tenth and grown
// along its length alone is the general type's outline joined at an end.
TEST(TabBody, OnlyAnOutlineLengthenedAtAnEndIsTakenAsJoined) {
  const double ppm = 24.5, L = kDpakLength * ppm, S = kDpakWidth * ppm;
  struct Case {
    const char* what;
    double longMm, shortMm;
    int type;
    bool bodyOutline, joined;
  };
  const Case cases[] = {
      {"the moulding with its tab", 7.8, 6.15, kRecogGeneral, true, true},
      {"the same, turned a quarter", 6.15, 7.8, kRecogGeneral, true, true},
      {"the package", 6.5, 6.1, kRecogGeneral, true, false},
      {"a rim all round", 7.3, 6.9, kRecogGeneral, true, false},
      {"lead roots along both long sides", 6.7, 7.4, kRecogGeneral, true, false},
      {"lengthened by less than a tenth", 7.05, 6.1, kRecogGeneral, true, false},
      {"a chip's two terminals", 7.8, 6.15, kRecogGeneral, false, false},
      {"a lead type's outline", 7.8, 6.15, kRecogFootEdge2, true, false},
  };
  for (const Case& c : cases) {
    const cv::Size2f size(static_cast<float>(c.longMm * ppm), static_cast<float>(c.shortMm * ppm));
    const cv::RotatedRect r({100.0f, 100.0f}, size, 17.0f);
    EXPECT_EQ(OneGroupOutlineJoined(c.type, c.bodyOutline, r, L, S), c.joined) << c.what;
  }
}

// The last look at a power package whose pad's grey lies between the
// moulding's and the ground's, the three on the part's side of the level:
// the part's side split again at its own level gives the moulding, a C
// round the pad closed into the package's rectangle (PowerBodySquares.h),
// with the moulding's contrast against the ground (a patch of its grey
// past the leads, joined to it by a thin root, left out); a body with no
// pad, or a level that leaves the pad on the ground's side, gives none.
TEST(TabBody, TheMouldingRoundAPadOfTheLevelsSideIsTheBody) {
  struct Case {
    const char* what;
    int moulding, pad;
    bool pad_shown;
    int level;  // 0: midway between the pad's grey and the ground's
    bool body;
    bool darkBeyond;  // a patch of the moulding's grey past the leads, joined by a root
  };
  const Case cases[] = {
      {"pad near the moulding's grey", 32, 58, true, 0, true, false},
      {"pad midway", 45, 95, true, 0, true, false},
      {"a dark patch joined past the leads", 32, 58, true, 0, true, true},
      {"no pad", 32, 58, false, 0, false, false},
      {"the level below the pad", 32, 58, true, 45, false, false},
  };
  for (const double ppm : {24.5, 48.0})
    for (const Case& c : cases) {
      const Pick p{-23.0, {0.1, -0.15}};
      const cv::Mat frame = DpakScene(p, ppm, c.pad_shown, 11, c.moulding, c.pad);
      cv::Mat grey;
      cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
      if (c.darkBeyond) {
        auto px = [&](double x, double y) {
          const cv::Point2d q = SimulatedScene::PartPoint(p.centre, p.turn, {x, y});
          return cv::Point(cvRound(0.5 * grey.cols + q.x * ppm), cvRound(0.5 * grey.rows + q.y * ppm));
        };
        cv::line(grey, px(0.5 * kDpakLength, 0.0), px(0.5 * kDpakLength + 2.0, 0.0), cv::Scalar(c.moulding),
                 std::max(2, cvRound(0.15 * ppm)));
        cv::circle(grey, px(0.5 * kDpakLength + 2.6, 0.0), cvRound(0.7 * ppm), cv::Scalar(c.moulding), cv::FILLED);
      }
      GreyHistogram h{};
      for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x) ++h[grey.at<uint8_t>(y, x)];
      const int level = c.level > 0 ? c.level : (c.pad + kDpakGround + 1) / 2;
      PreparedSquare out;
      const bool found = PrepareMouldingRoundPadSquare(grey, level, h, true, kDpakWidth * ppm, kMouldingOpenShare, out);
      EXPECT_EQ(found, c.body) << c.what << ", " << ppm << " px/mm";
      if (!found || !c.body) continue;
      std::vector<cv::Point> pts;
      cv::findNonZero(out.binary, pts);
      const cv::RotatedRect r = cv::minAreaRect(pts);
      const cv::Point2d middle(0.5 * grey.cols + p.centre.x * ppm, 0.5 * grey.rows + p.centre.y * ppm);
      EXPECT_NEAR(r.center.x, middle.x, 2.0) << c.what << ", " << ppm << " px/mm";
      EXPECT_NEAR(r.center.y, middle.y, 2.0) << c.what << ", " << ppm << " px/mm";
      EXPECT_NEAR(std::max(r.size.width, r.size.height), kDpakLength * ppm, 3.0) << c.what << ", " << ppm;
      EXPECT_NEAR(std::min(r.size.width, r.size.height), kDpakWidth * ppm, 3.0) << c.what << ", " << ppm;
      // The body (moulding and pad) against the ground proper (not the tab).
      EXPECT_GT(out.evidence.split.darkMean, c.moulding - 5.0) << c.what << ", " << ppm << " px/mm";
      EXPECT_LT(out.evidence.split.darkMean, c.pad + 5.0) << c.what << ", " << ppm << " px/mm";
      EXPECT_NEAR(out.evidence.split.brightMean, kDpakGround, 8.0) << c.what << ", " << ppm << " px/mm";
    }
}

// The closing itself: the moulding's C round the pad is closed to the
// moulding's rectangle; a moulding with no pad in it (a whole body) is
// not, nor is a C whose opening holds the ground's grey (a notch, not a
// pad).
TEST(TabBody, OnlyAPadOfTheNearGreyClosesTheMoulding) {
  const double ppm = 24.5;
  const int between = (kDpakMoulding + kDpakPad) / 2, level = (kDpakMoulding + kDpakGround + 1) / 2;
  auto moulding = [&](const cv::Mat& frame, cv::Mat& grey, cv::Mat& body) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, body, between, 255, cv::THRESH_BINARY_INV);
    cv::morphologyEx(body, body, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(9, 9)));
    // The leads are no part of the moulding's blob at this level.
  };
  cv::Mat grey, body;
  moulding(DpakScene({20.0, {0.0, 0.0}}, ppm, true, 3), grey, body);
  const int before = cv::countNonZero(body);
  ASSERT_TRUE(CloseMouldingRoundPad(grey, body, between + 1, level, kTabLeastGrowth));
  EXPECT_GT(cv::countNonZero(body), before);
  std::vector<cv::Point> pts;
  cv::findNonZero(body, pts);
  const cv::RotatedRect r = cv::minAreaRect(pts);
  EXPECT_NEAR(r.center.x, grey.cols / 2.0, 2.0);
  EXPECT_NEAR(r.center.y, grey.rows / 2.0, 2.0);
  EXPECT_NEAR(std::max(r.size.width, r.size.height), kDpakLength * ppm, 3.0);
  EXPECT_NEAR(std::min(r.size.width, r.size.height), kDpakWidth * ppm, 3.0);
  // No pad: the moulding is whole, the hull adds nothing.
  moulding(DpakScene({20.0, {0.0, 0.0}}, ppm, false, 4), grey, body);
  const cv::Mat whole = body.clone();
  EXPECT_FALSE(CloseMouldingRoundPad(grey, body, between + 1, level, kTabLeastGrowth));
  EXPECT_EQ(cv::countNonZero(body != whole), 0);
  // The same C, the pad's greys said to lie elsewhere (the opening holds
  // no grey of the near group): not closed.
  moulding(DpakScene({20.0, {0.0, 0.0}}, ppm, true, 5), grey, body);
  EXPECT_FALSE(CloseMouldingRoundPad(grey, body, kDpakGround - 5, 255, kTabLeastGrowth));
}

// The split itself, on the grey picture: a body with no tab gives nothing
// (the moulding is the whole body: nothing beyond the ground joins it), nor
// does a ground at the top of the scale (no room for a tab beyond it); the
// tab's body is the package's rectangle.
TEST(TabBody, OnlyATabBeyondTheGroundJoinsTheMoulding) {
  const double ppm = 24.5;
  const int disc = 2 * static_cast<int>(kTabBodyDiscShare * kWidth * ppm) + 1;
  auto split = [&](const cv::Mat& frame, cv::Mat& grey, cv::Mat& part) {
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, part, kLevel, 255, cv::THRESH_BINARY_INV);
  };
  cv::Mat grey, part, out;
  split(Scene({20.0, {0.0, 0.0}}, ppm, true, kGround, 3), grey, part);
  ASSERT_TRUE(KeepBodyWithTab(grey, part, true, kLevel, disc, kTabLeastGrowth, out));
  std::vector<cv::Point> pts;
  cv::findNonZero(out, pts);
  const cv::RotatedRect r = cv::minAreaRect(pts);
  EXPECT_NEAR(r.center.x, grey.cols / 2.0, 2.0);
  EXPECT_NEAR(r.center.y, grey.rows / 2.0, 2.0);
  EXPECT_NEAR(std::max(r.size.width, r.size.height), kLength * ppm, 3.0);
  EXPECT_NEAR(std::min(r.size.width, r.size.height), kWidth * ppm, 3.0);
  split(Scene({20.0, {0.0, 0.0}}, ppm, false, kGround, 4), grey, part);
  EXPECT_FALSE(KeepBodyWithTab(grey, part, true, kLevel, disc, kTabLeastGrowth, out));
  split(Scene({20.0, {0.0, 0.0}}, ppm, true, 254, 5), grey, part);
  EXPECT_FALSE(KeepBodyWithTab(grey, part, true, 180, disc, kTabLeastGrowth, out));
}

// Back-lit: the ground and the tab both white, the moulding a C round the
// tab open on its end. The general type finds the body from the C's three
// closed sides and the package's length (TabBody.h, KeepBodyWithOpenEnd),
// or refuses, never wrong; the C itself is taken, a whole body (no opening)
// is not.
TEST(TabBody, APowerPackageWhoseTabIsWhiteOnWhiteIsFoundFromItsMouldingsC) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr int kWhite = 250, kBackLitMoulding = 110, kBackLitLevel = (kBackLitMoulding + kWhite + 1) / 2;
  LookTable table;
  unsigned seed = 70;
  for (const double ppm : {24.5, 30.0}) {
    int right = 0;
    for (const Pick& p : kPicks) {
      cv::Mat frame = Scene(p, ppm, true, kWhite, ++seed, kWhite, kWhite);
      // The moulding's grey in place of the lit one the scene draws.
      cv::Mat grey;
      cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
      frame.setTo(cv::Scalar::all(kBackLitMoulding), grey == kMoulding);
      char row[48];
      std::snprintf(row, sizeof row, "%.1f px/mm", ppm);
      const LookOutcome out = LookGeneral(frame, kBackLitLevel, Box(), ppm, kLength, kWidth, p, row);
      right += out == LookOutcome::Right;
      table.Add(row, out);
    }
    // Every turn found right (a turn near a half of a quarter turn among
    // them, where the pixels' lattice could pass for the moulding's sides).
    EXPECT_EQ(right, static_cast<int>(std::size(kPicks))) << ppm << " px/mm";
  }
  table.Print("A D2PAK back-lit (tab white on white), general type at the operator's level: looks per scale");
  EXPECT_EQ(table.Total().wrong, 0);
  // The function itself: a whole body has no open end.
  const double ppm = 24.5;
  const int disc = 2 * static_cast<int>(kTabBodyDiscShare * kWidth * ppm) + 1;
  cv::Mat grey, part, out;
  cv::cvtColor(Scene({20.0, {0.0, 0.0}}, ppm, false, kWhite, 9, kWhite, kWhite), grey, cv::COLOR_BGR2GRAY);
  cv::threshold(grey, part, kBackLitLevel, 255, cv::THRESH_BINARY_INV);
  EXPECT_FALSE(KeepBodyWithOpenEnd(grey, part, true, kBackLitLevel, disc, kLength * ppm, kWidth * ppm, out));
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The moulding's C measured itself, back-lit, on a package of nearly
// square sides (a D2PAK of 10.0 x 10.2 mm): whichever side runs from the
// leads to the tab's end, the body found is the package's, centred on the
// truth, where the C's rough outline cannot tell the two sides apart by a
// few pixels, even where the part's pixels at the level lie 2 px inside
// the edges (a level in the edges' blur, as a back-lit capture's edge band
// makes it): the sides measured on the grey tell them. A darker line 2 px
// wide along the open end, outside it (the tab's edge seen through the
// light), is no end of the body: its step lies 2 px beyond the package's
// end.
TEST(TabBody, TheOpenEndLiesThePackagesOtherSideFromTheClosedOne) {
  constexpr int kWhite = 250, kBackLitMoulding = 110, kBackLitLevel = (kBackLitMoulding + kWhite + 1) / 2;
  constexpr double kShorter = 10.0, kLonger = 10.2;
  const double ppm = 24.5;
  const int disc = 2 * static_cast<int>(kTabBodyDiscShare * kShorter * ppm) + 1;
  int looks = 0;
  for (const bool tabAlongShorter : {true, false})
    for (const double lineOutPx : {-1.0, 0.0})
      for (const int insidePx : {0, 2})
        for (const Pick& p : kPicks) {
          const double along = tabAlongShorter ? kShorter : kLonger, across = tabAlongShorter ? kLonger : kShorter;
          const int side = static_cast<int>(std::ceil(16.0 * ppm)) & ~1;
          SimulatedScene scene(side, side, ppm, {0, 0});
          scene.SetBackground(kWhite);
          auto at = [&](double x, double y) { return SimulatedScene::PartPoint(p.centre, p.turn, {x, y}); };
          for (const double y : {-kPitch, 0.0, kPitch})
            scene.AddRect(at(0.5 * along + 0.5 * kLeadOut - 0.1, y), {kLeadOut + 0.2, kLeadWidth}, p.turn, kLead);
          scene.AddRect(p.centre, {along, across}, p.turn, kBackLitMoulding);
          // The tab, white on white, from the body's -x end.
          scene.AddRect(at(-0.5 * along + 0.5 * kTabLength, 0.0), {kTabLength, kTabWidth}, p.turn, kWhite);
          scene.AddRect(at(-0.5 * along + 0.4, 0.0), {0.8, across - 0.2}, p.turn, kWhite);
          // The line along the open end from lineOutPx beyond it (< 0: none).
          if (lineOutPx >= 0.0)
            scene.AddRect(at(-0.5 * along - (lineOutPx + 1.0) / ppm, 0.0), {2.0 / ppm, across - 0.2}, p.turn,
                          kWhite - 100);
          cv::Mat grey, part, out;
          cv::cvtColor(CameraLike(scene.Render(), 31 + looks), grey, cv::COLOR_BGR2GRAY);
          cv::threshold(grey, part, kBackLitLevel, 255, cv::THRESH_BINARY_INV);
          if (insidePx > 0)
            cv::erode(part, part,
                      cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(2 * insidePx + 1, 2 * insidePx + 1)));
          ++looks;
          const std::string what =
              std::string(tabAlongShorter ? "tab along the shorter side" : "tab along the longer") + ", line " +
              std::to_string(lineOutPx) + " px out, part " + std::to_string(insidePx) + " px inside, turn " +
              std::to_string(p.turn);
          ASSERT_TRUE(KeepBodyWithOpenEnd(grey, part, true, kBackLitLevel, disc, kLonger * ppm, kShorter * ppm, out))
              << what;
          std::vector<cv::Point> pts;
          cv::findNonZero(out, pts);
          const cv::RotatedRect r = cv::minAreaRect(pts);
          // Off the truth along the tab's way and across it.
          const cv::Point2d off = cv::Point2d(r.center.x, r.center.y) - scene.ToPixel(p.centre);
          const double t = p.turn * CV_PI / 180.0;
          const cv::Point2d u(std::cos(t), std::sin(t)), w(-u.y, u.x);
          EXPECT_LT(std::fabs(off.dot(u)), 1.0) << what;
          EXPECT_LT(std::fabs(off.dot(w)), 1.0) << what;
          const cv::Point2d ru(std::cos(r.angle * CV_PI / 180.0), std::sin(r.angle * CV_PI / 180.0));
          const double foundAlong = std::fabs(ru.dot(u)) > 0.7 ? r.size.width : r.size.height;
          EXPECT_NEAR(foundAlong, along * ppm, 2.0) << what;
        }
}

// A darker patch of the ground (a shade) reaching from the square's border
// to the body: at the operator's level it joins the moulding to the border,
// so that nothing of the part's side stands apart from the border. The
// moulding is then read at its own level (a third of the way from its grey
// to the ground's), below the patch's grey, and the body found as before:
// right, never wrong.
TEST(TabBody, AShadeJoiningTheMouldingToTheBorderStillLetsTheTabBodyBeFound) {
  smt::platform::ScopedRecordingMessages messages;
  const double ppm = 24.5;
  const int disc = 2 * static_cast<int>(kTabBodyDiscShare * kWidth * ppm) + 1;
  constexpr int kShade = 25;  // the patch's grey: kGround - kShade, on the part's side of the level
  static_assert(kGround - kShade < kLevel);
  int right = 0, looks = 0, kept = 0;
  for (const Pick& p : kPicks) {
    cv::Mat frame = Scene(p, ppm, true, kGround, 11);
    cv::Mat grey, part, out;
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    // The body's leftmost pixel; the patch from the left border to it, a
    // fifth of the square high.
    cv::Point left(grey.cols, 0);
    for (int y = 0; y < grey.rows; ++y)
      for (int x = 0; x < left.x; ++x)
        if (grey.at<uint8_t>(y, x) < kLevel) left = {x, y};
    const int half = grey.rows / 10;
    for (int y = std::max(0, left.y - half); y < std::min(grey.rows, left.y + half); ++y)
      for (int x = 0; x <= left.x + 2; ++x) {
        cv::Vec3b& px = frame.at<cv::Vec3b>(y, x);
        if (px[0] > kLevel)
          for (int c = 0; c < 3; ++c) px[c] = cv::saturate_cast<uint8_t>(px[c] - kShade);
      }
    cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, part, kLevel, 255, cv::THRESH_BINARY_INV);
    ASSERT_NE(part.at<uint8_t>(left.y, 0), 0) << "turn " << p.turn;
    kept += KeepBodyWithTab(grey, part, true, kLevel, disc, kTabLeastGrowth, out);
    const LookOutcome o = LookGeneral(frame, kLevel, Box(), ppm, kLength, kWidth, p, "shaded ground");
    right += o == LookOutcome::Right;
    ++looks;
  }
  std::printf("a shade joining the moulding to the border: tab body kept on %d, found right on %d of %d picks\n", kept,
              right, looks);
  EXPECT_GE(right, looks - 1);
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace
