// A diode (SOD-123 seen from below) over a nozzle ring of nearly its
// body's grey: a grey body with a dark rim along its long sides (a thin
// lighter line at the rim's outer edge), bright terminals at its ends that
// reach the ring. Every level that parts the body from the ground joins it
// to the ring through its terminals: before, every look was refused. The
// body is now found apart from the ring (BodyInsideRing.h) by the diode's
// type and the general one, judged per scale and turn against the drawn
// body: right (within 0.1 mm and 1 degree) or refused, never wrong. The
// ring alone (an empty nozzle) and a terminal-less half body are not taken
// for the part. At the automatic threshold the body is found at the level
// that parts the ground's side group in two (AutomaticLevels.h). The real
// picture of that case is found right at the operator's level and at the
// automatic threshold by both types (skipped where the camera pictures are
// not given).
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PictureSetAnswers.h"
#include "vision/BodyInsideRing.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The package (mm) and the drawn body: its outer edge, the rim along its
// long sides, the terminals.
constexpr double kPackageLength = 2.7, kPackageWidth = 1.6;
constexpr double kBodyLength = 2.42, kBodyWidth = 1.64, kRim = 0.13, kRimLine = 0.04;
constexpr double kTerminalWidth = 0.6, kTerminalOut = 0.5;
// The ring round the nozzle's bore, as wide as the terminals reach.
constexpr double kRingInner = 3.2, kRingOuter = 5.6;
constexpr int kGround = 24, kRingGrey = 68, kBodyGrey = 78, kRimGrey = 28, kLineGrey = 52, kTerminalGrey = 245;
constexpr int kLevel = (kBodyGrey + kGround + 1) / 2;

struct Pick {
  double turn;         // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the picture's middle
};

enum class Drawn { Diode, RingAlone, HalfBody };

cv::Mat Scene(const Pick& p, double ppm, Drawn what, unsigned seed) {
  const int side = static_cast<int>(std::ceil(8.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kGround);
  scene.AddCircle({0.0, 0.0}, kRingOuter, kRingGrey);
  scene.AddCircle({0.0, 0.0}, kRingInner, kGround);
  if (what == Drawn::RingAlone) return CameraLike(scene.Render(), seed);
  auto at = [&](double x, double y) { return SimulatedScene::PartPoint(p.centre, p.turn, {x, y}); };
  const double length = what == Drawn::HalfBody ? 0.5 * kBodyLength : kBodyLength;
  if (what != Drawn::HalfBody)
    for (const double x : {-1.0, 1.0})
      scene.AddRect(at(x * 0.5 * (kBodyLength + kTerminalOut), 0.0), {kTerminalOut + 0.1, kTerminalWidth}, p.turn,
                    kTerminalGrey);
  scene.AddRect(p.centre, {length, kBodyWidth}, p.turn, kLineGrey);
  scene.AddRect(p.centre, {length, kBodyWidth - 2.0 * kRimLine}, p.turn, kRimGrey);
  scene.AddRect(p.centre, {length, kBodyWidth - 2.0 * kRim}, p.turn, kBodyGrey);
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}},   {90.0, {0.05, -0.04}}, {17.0, {-0.06, 0.03}},
                       {-35.0, {0.04, 0.05}}, {133.0, {-0.03, -0.05}}};

double Box() { return std::hypot(kPackageLength, kPackageWidth) + 1.5; }

LookOutcome Look(const cv::Mat& frame, int type, double ppm, const Pick& p, bool nothing, const std::string& what,
                 int level = kLevel) {
  double dX = 0, dY = 0, dA = 0;
  const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, false, type, "", Box(), ppm,
                                                 0.0, 0.0, dX, dY, dA, false, {kPackageLength, kPackageWidth});
  if (nothing) {
    EXPECT_TRUE(IsNotFound(r)) << what << ": found " << dX << ", " << dY << " mm";
    return IsNotFound(r) ? LookOutcome::Refused : LookOutcome::Wrong;
  }
  LookError err;
  const LookOutcome out =
      JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn, SymmetryPeriod(type, ""), &err);
  EXPECT_NE(out, LookOutcome::Wrong) << what << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg
                                     << " deg";
  return out;
}

// The drawn diode at every scale and turn, by both types of one body, at
// `level` (0: the automatic threshold): none wrong, every one right but
// two turns at the coarsest scale, where the rim's outer line is under two
// pixels wide and the lens blurs it into the rim.
void ExpectTheDiodeFound(int level, const char* where) {
  for (const int type : {kRecogDiode, kRecogGeneral}) {
    LookTable table;
    unsigned seed = 11;
    for (const double ppm : {40.0, 57.77, 75.0}) {
      int right = 0;
      for (const Pick& p : kPicks) {
        const cv::Mat frame = Scene(p, ppm, Drawn::Diode, ++seed);
        char row[48];
        std::snprintf(row, sizeof row, "%.2f px/mm", ppm);
        const LookOutcome out = Look(frame, type, ppm, p, false, row, level);
        right += out == LookOutcome::Right;
        table.Add(row, out);
      }
      EXPECT_GE(right, ppm < 50.0 ? 3 : static_cast<int>(std::size(kPicks))) << ppm << " px/mm, type " << type;
    }
    const std::string title = std::string("A diode over a ring of its grey, ") +
                              (type == kRecogDiode ? "diode" : "general") + " type at " + where;
    table.Print(title.c_str());
    EXPECT_EQ(table.Total().wrong, 0);
  }
}

}  // namespace

TEST(BodyInsideRing, ADiodeOverARingOfItsGreyIsFoundApartFromTheRing) {
  smt::platform::ScopedRecordingMessages messages;
  ExpectTheDiodeFound(kLevel, "the operator's level");
  EXPECT_TRUE(messages.service.Texts().empty());
}

// At the automatic threshold: Otsu's level parts the terminals from the
// body, the ring and the ground together, and the levels between those
// groups' means lie above the body's grey; the level that parts the dark
// group in two (AutomaticPartedLevel) lies between the ground's grey and
// the body's, where the body is found apart from the ring as at the
// operator's level. Before, every look at the automatic threshold was
// refused. The ring alone and half a body are still refused there.
TEST(BodyInsideRing, ADiodeOverARingOfItsGreyIsFoundAtTheAutomaticThreshold) {
  smt::platform::ScopedRecordingMessages messages;
  ExpectTheDiodeFound(0, "the automatic threshold");
  unsigned seed = 70;
  for (const Drawn what : {Drawn::RingAlone, Drawn::HalfBody})
    for (const double ppm : {40.0, 57.77, 75.0})
      for (const int type : {kRecogGeneral, kRecogDiode})
        Look(Scene(kPicks[2], ppm, what, ++seed), type, ppm, kPicks[2], true,
             std::string(what == Drawn::RingAlone ? "the ring alone" : "half a body") + " at the automatic threshold",
             0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// What is not a body inside the ring: the empty nozzle and half a body
// without terminals, by both types of one body.
TEST(BodyInsideRing, TheRingAloneOrHalfABodyIsNeverTakenForThePart) {
  smt::platform::ScopedRecordingMessages messages;
  struct Case {
    Drawn what;
    const char* name;
  };
  const Case cases[] = {{Drawn::RingAlone, "the ring alone"}, {Drawn::HalfBody, "half a body"}};
  unsigned seed = 40;
  for (const Case& c : cases)
    for (const double ppm : {40.0, 57.77, 75.0})
      for (const Pick& p : kPicks)
        for (const int type : {kRecogGeneral, kRecogDiode}) {
          const cv::Mat frame = Scene(p, ppm, c.what, ++seed);
          Look(frame, type, ppm, p, true, std::string(c.name) + " at " + std::to_string(ppm) + " px/mm");
        }
  // The step alone on the ring's square: nothing.
  const double ppm = 57.77;
  const cv::Mat frame = Scene(kPicks[0], ppm, Drawn::RingAlone, 3);
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  PreparedSquare out;
  cv::RotatedRect body;
  EXPECT_FALSE(PrepareBodyInsideRingSquare(grey, kLevel, CountGreyLevels(grey), false, kPackageLength * ppm,
                                           kPackageWidth * ppm, out, body));
}

// The real picture: the diode over the grey nozzle's ring, at the
// operator's level, by the diode's type and the general one.
TEST(BodyInsideRing, TheDiodeOverTheGreyNozzlesRingIsFoundRight) {
  const PictureAnswer* answer = nullptr;
  for (const PictureAnswer& a : kGreyNozzleAnswers)
    if (a.kind == PictureKind::Diode) answer = &a;
  ASSERT_NE(answer, nullptr);
  const auto path = smt::test::CameraPicture(answer->file);
  if (path.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(answer->file);
  smt::platform::ScopedRecordingMessages messages;
  const cv::Mat frame = ReadImageFile(path.string());
  ASSERT_FALSE(frame.empty());
  const double ppm = kGreyNozzlePixelsPerMm;
  const double box = std::min(std::hypot(answer->lengthMm, answer->widthMm) + 1.5,
                              std::min(frame.cols, frame.rows) / ppm - 0.05);
  const double trueX = (answer->cx - frame.cols / 2.0) / ppm, trueY = (answer->cy - frame.rows / 2.0) / ppm;
  const int operatorLevel = (answer->bodyGrey + answer->groundGrey + 1) / 2;
  // At the operator's level and at the automatic threshold (0).
  for (const int level : {operatorLevel, 0})
    for (const int type : {kRecogDiode, kRecogGeneral}) {
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, answer->darkPart, type,
                                                     "", box, ppm, 0.0, 0.0, dX, dY, dA, false,
                                                     {answer->lengthMm, answer->widthMm});
      LookError err;
      EXPECT_EQ(JudgeLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, answer->turn, SymmetryPeriod(type, ""), &err),
                LookOutcome::Right)
          << "level " << level << ", type " << type << ": off " << err.mm << " mm, " << err.deg << " deg";
    }
}
