// The part recognisers on the analogue bottom-camera captures (folder
// bottom-analog of SMT_CAMERA_PICTURES): a QFP, SOICs, an SOP and a TSOP on
// a nozzle, on grey, bright and back-lit ground, at several turns. Each capture is
// stretched to square pixels and cut around the nozzle (AnalogueAnswers.h);
// every recognition type is asked, with the automatic and a fixed
// threshold. A look is right (within 0.1 mm and 1 degree of the answer
// measured by hand), "not found", or found and wrong; the last must never
// happen, whichever type the operator chose. Where the answer is known only
// within bounds, a look that is neither right nor wrong for all of them is
// unjudged (counted and listed apart). The table printed counts the
// types that suit the package (general, and leads on two or four sides)
// apart from the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <string>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/AnalogueAnswers.h"
#include "tests/vision/LookTally.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

std::string CaptureFile(const AnalogueAnswer& a) { return std::string("bottom-analog/2016-02-05-") + a.time + ".jpg"; }

const char* KindName(AnalogueKind k) {
  switch (k) {
    case AnalogueKind::Qfp64:
      return "QFP-64";
    case AnalogueKind::Soic28:
      return "SOIC-28";
    case AnalogueKind::Soic16Wide:
      return "SOIC-16 wide";
    case AnalogueKind::Sop16:
      return "SOP-16";
    case AnalogueKind::Tsop:
      return "TSOP";
    case AnalogueKind::Soic8:
      return "SOIC-8";
    case AnalogueKind::Plcc20:
      return "PLCC-20";
    case AnalogueKind::D2pak:
      return "D2PAK";
    case AnalogueKind::Sot223:
      return "SOT-223";
    case AnalogueKind::MetalCan:
      return "metal can";
  }
  return "?";
}

// The turn after which the body looks the same.
double BodyFold(AnalogueKind k) { return k == AnalogueKind::Qfp64 || k == AnalogueKind::Plcc20 ? 90.0 : 180.0; }

// The types whose description fits the package: the general outline, and
// the leads on four sides (QFP, PLCC) or on two (SOIC, SOP, TSOP). The
// D2PAK, SOT-223 and the metal can have the general outline only.
bool TypeSuits(AnalogueKind k, int type) {
  if (type == kRecogGeneral) return true;
  switch (k) {
    case AnalogueKind::Qfp64:
    case AnalogueKind::Plcc20:
      return type == kRecogFootEdge4;
    case AnalogueKind::Soic28:
    case AnalogueKind::Soic16Wide:
    case AnalogueKind::Sop16:
    case AnalogueKind::Tsop:
    case AnalogueKind::Soic8:
      return type == kRecogFootEdge2;
    case AnalogueKind::D2pak:
    case AnalogueKind::Sot223:
    case AnalogueKind::MetalCan:
      return false;
  }
  return false;
}

// The capture with square pixels, cut to the square around the nozzle.
cv::Mat SquareAroundNozzle(const cv::Mat& capture) {
  cv::Mat stretched;
  cv::resize(capture, stretched, cv::Size(capture.cols, kAnalogueStretchedRows), 0, 0, cv::INTER_LINEAR);
  const cv::Rect cut(kAnalogueNozzleX - kAnalogueHalfSide, kAnalogueNozzleY - kAnalogueHalfSide, 2 * kAnalogueHalfSide,
                     2 * kAnalogueHalfSide);
  return stretched(cut).clone();
}

// The search box (pixels) an operator sets for the part: its body turned
// any way plus a margin of 1.5 mm; where the part was picked so far off the
// nozzle that this leaves its body's corners within 0.75 mm of the box's
// edge or beyond (the SOP-16, picked 1.5 mm off), the box round the nozzle
// that holds them with 0.75 mm to spare. `dx`, `dy`: the body's centre
// from the nozzle's.
double BoxHoldingBody(const AnalogueAnswer& a, double dx, double dy) {
  const double margin = 0.75 * kAnalogueColumnsPerMm;
  const double t = a.turn * CV_PI / 180.0;
  const double halfX = 0.5 * (a.longPx * std::fabs(std::cos(t)) + a.shortPx * std::fabs(std::sin(t)));
  const double halfY = 0.5 * (a.longPx * std::fabs(std::sin(t)) + a.shortPx * std::fabs(std::cos(t)));
  const double reach = std::max(std::fabs(dx) + halfX, std::fabs(dy) + halfY);
  return std::max(std::hypot(a.longPx, a.shortPx) + 2.0 * margin, 2.0 * (reach + margin));
}

// The types a picked part can have here (the special packages are other
// parts).
constexpr int kTypes = 13;

TEST(AnalogueCaptures, PartsAreRightOrNotFound) {
  const std::string probe = CaptureFile(kAnalogueAnswers[0]);
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  smt::platform::ScopedRecordingMessages messages;
  LookTable suited, others;

  int answered = 0;
  for (const AnalogueAnswer& a : kAnalogueAnswers) {
    const std::string file = CaptureFile(a);
    const auto path = smt::test::CameraPicture(file);
    ASSERT_FALSE(path.empty()) << smt::test::CameraPictureMissing(file);
    const cv::Mat capture = ReadImageFile(path.string());
    ASSERT_FALSE(capture.empty()) << file;
    ASSERT_EQ(capture.cols, 720) << file;
    ASSERT_EQ(capture.rows, 480) << file;
    const cv::Mat frame = SquareAroundNozzle(capture);
    ++answered;
    const double scale = kAnalogueColumnsPerMm;
    const double cx = a.cx - (kAnalogueNozzleX - kAnalogueHalfSide), cy = a.cy - (kAnalogueNozzleY - kAnalogueHalfSide);
    const double box = std::min(BoxHoldingBody(a, cx - frame.cols / 2.0, cy - frame.rows / 2.0) / scale,
                                frame.cols / scale - 0.05);
    const PartExpectation expect{a.longPx / scale, a.shortPx / scale};
    const double trueX = (cx - frame.cols / 2.0) / scale, trueY = (cy - frame.rows / 2.0) / scale;
    for (int type = 0; type < kTypes; ++type)
      for (const int threshold : {0, a.level}) {
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "", box,
                                                       scale, 0.0, 0.0, dX, dY, dA, false, expect);
        const double period = std::min(SymmetryPeriod(type, ""), BodyFold(a.kind));
        LookError err;
        const LookOutcome o =
            JudgeBoundedLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, a.turn, period, a.bounds, scale, &err);
        EXPECT_NE(o, LookOutcome::Wrong) << file << " type " << type << " threshold " << threshold << ": off " << err.mm
                                         << " mm, " << err.deg << " deg from the nearest point of the answer";
        if (o == LookOutcome::Unjudged)
          std::printf("unjudged: %s type %d threshold %d, %.3f mm and %.2f deg from the nearest point of the answer\n",
                      a.time, type, threshold, err.mm, err.deg);
        const std::string row =
            std::string(KindName(a.kind)) + " type " + (type < 10 ? "0" : "") + std::to_string(type);
        (TypeSuits(a.kind, type) ? suited : others).Add(row, o);
      }
  }
  suited.Print("Analogue captures: looks per package and suitable type");
  others.Print("Analogue captures: looks per package and other type");
  std::printf("captures with answers: %d\n", answered);
  EXPECT_EQ(suited.Total().wrong, 0);
  EXPECT_EQ(others.Total().wrong, 0);
  // Of the looks with a suitable type at an exact answer, 134 are found
  // right here (the general outline on every QFP, SOIC-16 and answered
  // SOP-16 look; the leads on four sides on every QFP look, their rows lit
  // in part; the general outline and the leads on four sides on 9 PLCC
  // looks each; the leads on two sides on the SOIC-16, on the SOIC-28 where its
  // body lies wholly in the picture, and on every answered SOP-16 look);
  // fewer is a part plainly in view refused again. The
  // SOP-16's far end lies over the nozzle's dark rim, whose whole disc joins
  // the body's outline (11.4 to 11.7 by 9.9 to 10.4 mm): the body is
  // measured from its straight end and the long sides next to it, right on
  // every answered look of the chip types. Its lead row over the rim, and
  // on the back-lit captures (where the leads' dark edges join the body and
  // the rim) both rows, are seen by the leads standing brighter than what
  // lies round them. The bounded answers
  // (TSOP, a SOIC-16 pick, the third SOP-16 pick, SOIC-8) hold no look that
  // is right by them: their boxes are too wide for it; the looks found there
  // are unjudged, within their bounds (0.00 mm and 0.46 degrees at most from
  // the nearest point), and would show as found and wrong at 0.1 mm or 1 degree
  // beyond them. The other types: 146 looks right (the chip types 1 and 2
  // on the QFP, SOIC-16 and SOP-16 above all). The ball grid with a mark
  // (type 8) was right on 9 more QFP looks, by the QFP's symmetry alone:
  // its diagonals ran between leads, their crossing 0.1-0.6 mm from the
  // body's outline, passed within the slack its mark once had; it is now
  // found only on a grid of alike balls whose corner balls end its
  // diagonals, and refused here, which is the answer for a QFP.
  // The PLCC's J leads lie under its body's edge: the leads on four sides
  // and the general outline find it by the combs of its facing rows of
  // leads (9 of its 16 looks each; the others are refused where a row's
  // spots lie on no comb at the level). The D2PAK, SOT-223, the metal can
  // and the PLCC by the other types are refused: the general outline, before
  // the combs, took the PLCC with the nozzle's rim past a corner
  // (0.6-0.7 mm off, 42 looks of types 0, 2, 3 and 12) or its middle between
  // the lead rows, and the D2PAK's moulding round its bright tab (1.6-1.7 mm
  // off), before an outline lopsided or larger or smaller than the package
  // on both sides was refused.
  EXPECT_GE(suited.Total().right, 134);
  EXPECT_GE(others.Total().right, 146);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The judging of a bounded answer: right only within 0.1 mm and 1 degree
// of every point the bounds allow, found and wrong only beyond that from
// every one, unjudged between; the box lies along the part's turn.
TEST(AnalogueCaptures, BoundedAnswersJudgeALookAgainstEveryPointTheyHold) {
  const double trueX = 1.0, trueY = 0.5, trueTurn = 30.0, scale = 20.0;
  const AnswerBounds bounds{1.2, 0.8, 0.5};  // 0.06 and 0.04 mm
  const double t = trueTurn * std::acos(-1.0) / 180.0;
  const double ux = std::cos(t), uy = std::sin(t), vx = -uy, vy = ux;
  struct Case {
    double along, across, turn;  // the look against the answer: mm, mm, degrees
    double period;
    LookOutcome expected;
  };
  const Case cases[] = {
      {0.0, 0.0, 0.0, 90.0, LookOutcome::Right},         // 0.072 mm, 0.5 deg from the farthest point
      {0.0, 0.0, 0.45, 90.0, LookOutcome::Right},        // 0.95 deg from the farthest turn
      {0.0, 0.0, 180.2, 180.0, LookOutcome::Right},      // the same turn, folded
      {0.05, 0.0, 0.0, 90.0, LookOutcome::Unjudged},     // inside the box, 0.117 mm from its far corner
      {0.15, 0.0, 0.0, 90.0, LookOutcome::Unjudged},     // 0.09 mm beyond the box along
      {0.17, 0.0, 0.0, 90.0, LookOutcome::Wrong},        // 0.11 mm beyond it along
      {0.0, 0.13, 0.0, 90.0, LookOutcome::Unjudged},     // 0.09 mm beyond it across
      {0.0, 0.15, 0.0, 90.0, LookOutcome::Wrong},        // 0.11 mm beyond it across
      {-0.14, -0.12, 0.0, 90.0, LookOutcome::Wrong},     // 0.08 mm beyond it both ways: 0.113 from its corner
      {0.0, 0.0, 1.4, 90.0, LookOutcome::Unjudged},      // 0.9 deg beyond the range
      {0.0, 0.0, -1.6, 90.0, LookOutcome::Wrong},        // 1.1 deg beyond it
      {0.0, 0.0, 91.6, 90.0, LookOutcome::Wrong},        // 1.1 deg beyond it, folded
  };
  for (const Case& c : cases) {
    const double x = trueX + c.along * ux + c.across * vx, y = trueY + c.along * uy + c.across * vy;
    LookError err;
    EXPECT_EQ(
        JudgeBoundedLook(true, -x, -y, -(trueTurn + c.turn), trueX, trueY, trueTurn, c.period, bounds, scale, &err),
        c.expected)
        << c.along << " mm along, " << c.across << " mm across, " << c.turn << " deg: " << err.mm << " mm, " << err.deg
        << " deg from the nearest point";
  }
  EXPECT_EQ(JudgeBoundedLook(false, 0, 0, 0, trueX, trueY, trueTurn, 90.0, bounds, scale), LookOutcome::Refused);
  // Without bounds it judges as an exact answer does.
  for (const double off : {0.09, 0.11})
    EXPECT_EQ(JudgeBoundedLook(true, -(trueX + off), -trueY, -trueTurn, trueX, trueY, trueTurn, 90.0, {}, scale),
              JudgeLook(true, -(trueX + off), -trueY, -trueTurn, trueX, trueY, trueTurn, 90.0));
}

// The answers themselves: the same part, picked once and captured at four
// exposures, must have the same centre, turn and sides in each (a slip in
// the table shows here), and the body's sides agree with the package.
TEST(AnalogueCaptures, AnswersOfOnePickAgree) {
  struct Pick {
    const char* first;
    int count;
  };
  const Pick picks[] = {{"231743", 2}, {"231814", 4}, {"231839", 4}, {"231901", 4}, {"231934", 4},
                        {"231958", 4}, {"232555", 3}, {"232611", 4}, {"232711", 4}, {"233000", 4},
                        {"233027", 4}, {"233047", 4}, {"232652", 3}, {"232014", 5}, {"232148", 4},
                        {"232205", 4}, {"232229", 4}, {"232440", 4}, {"232507", 4}, {"232336", 4},
                        {"232353", 4}, {"232418", 4}, {"232750", 4}, {"232816", 4}, {"232845", 4},
                        {"232908", 4}, {"232932", 4}};
  for (const Pick& p : picks) {
    const AnalogueAnswer* first = nullptr;
    for (const AnalogueAnswer& a : kAnalogueAnswers)
      if (std::string(a.time) == p.first) first = &a;
    ASSERT_NE(first, nullptr) << p.first;
    for (int i = 1; i < p.count; ++i) {
      const AnalogueAnswer& a = first[i];
      EXPECT_EQ(a.kind, first->kind) << a.time;
      // Exact answers within 2.5 px and 0.4 degrees of each other; bounded
      // ones must overlap, as each surely holds the one truth.
      const AnswerBounds &ab = a.bounds, &fb = first->bounds;
      const bool exact = ab.alongPx == 0 && ab.acrossPx == 0 && ab.turnDeg == 0 && fb.alongPx == 0 &&
                         fb.acrossPx == 0 && fb.turnDeg == 0;
      const double slackPx = exact ? 2.5 : 0.0, slackDeg = exact ? 0.4 : 0.0;
      const double t = first->turn * std::acos(-1.0) / 180.0;
      const double along = (a.cx - first->cx) * std::cos(t) + (a.cy - first->cy) * std::sin(t);
      const double across = -(a.cx - first->cx) * std::sin(t) + (a.cy - first->cy) * std::cos(t);
      EXPECT_LE(std::hypot(std::max(std::fabs(along) - ab.alongPx - fb.alongPx, 0.0),
                           std::max(std::fabs(across) - ab.acrossPx - fb.acrossPx, 0.0)),
                slackPx)
          << a.time << " against " << first->time;
      EXPECT_LE(std::fabs(FoldedDifference(a.turn, first->turn, BodyFold(a.kind))) - ab.turnDeg - fb.turnDeg,
                slackDeg)
          << a.time << " against " << first->time;
      EXPECT_LE(std::fabs(a.longPx - first->longPx), 2.5) << a.time;
      EXPECT_LE(std::fabs(a.shortPx - first->shortPx), 2.5) << a.time;
    }
  }
  for (const AnalogueAnswer& a : kAnalogueAnswers) {
    const double longMm = a.longPx / kAnalogueColumnsPerMm, shortMm = a.shortPx / kAnalogueColumnsPerMm;
    switch (a.kind) {
      case AnalogueKind::Qfp64:  // 10 x 10 mm
        EXPECT_NEAR(longMm, 10.0, 0.25) << a.time;
        EXPECT_NEAR(shortMm, 10.0, 0.25) << a.time;
        break;
      case AnalogueKind::Soic28:  // 17.9 x 7.5 mm
        EXPECT_NEAR(longMm, 17.9, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 7.6, 0.3) << a.time;
        break;
      case AnalogueKind::Soic16Wide:  // 10.3 x 7.5 mm
        EXPECT_NEAR(longMm, 10.4, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 7.6, 0.3) << a.time;
        break;
      case AnalogueKind::Sop16:  // 10.2 x 5.3 mm
        EXPECT_NEAR(longMm, 10.2, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 5.3, 0.3) << a.time;
        break;
      case AnalogueKind::Tsop:  // 14.0 x 6.1 mm
        EXPECT_NEAR(longMm, 14.0, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 6.1, 0.3) << a.time;
        break;
      case AnalogueKind::Soic8:  // 4.9 x 3.9 mm
        EXPECT_NEAR(longMm, 4.9, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 3.9, 0.3) << a.time;
        break;
      case AnalogueKind::Plcc20:  // 8.89-9.04 mm square
        EXPECT_NEAR(longMm, 8.97, 0.1) << a.time;
        EXPECT_NEAR(shortMm, 8.97, 0.1) << a.time;
        break;
      case AnalogueKind::D2pak:  // 10.0-10.4 mm wide; with the tab about 10.2 long
        EXPECT_NEAR(longMm, 10.2, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 10.1, 0.3) << a.time;
        break;
      case AnalogueKind::Sot223:  // 6.3-6.7 x 3.3-3.7 mm: here as measured
        EXPECT_NEAR(longMm, 6.8, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 3.5, 0.3) << a.time;
        break;
      case AnalogueKind::MetalCan:  // about 7 mm square
        EXPECT_NEAR(longMm, 7.0, 0.3) << a.time;
        EXPECT_NEAR(shortMm, 6.8, 0.3) << a.time;
        break;
    }
  }
}

}  // namespace
