// A dark body overhanging the nozzle: its far end and the stretches of its
// long sides next to it lie over the nozzle's dark disc (or its dark ring
// round a lit middle), so the part's outline is body and disc together, much
// larger than the package. The chip types measure the body from its straight
// end and the long sides next to it: right (within 0.1 mm and 1 degree of the
// drawn body) or "not found", never found and wrong, at two scales, on clean
// and camera-like pictures, with the automatic and a fixed threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/CameraSquares.h"
#include "tests/vision/LookTally.h"
#include "vision/JoinedBody.h"
#include "vision/SquareOpening.h"
#include "vision/PartRecognizers.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// An SOP's body (mm) and the nozzle's disc under it.
constexpr double kLength = 10.3, kWidth = 5.3, kDisc = 9.0, kLitMiddle = 6.0;
constexpr int kGround = 170, kDiscGrey = 52, kBodyGrey = 58, kLitGrey = 150;
constexpr int kFramePx = 560;

// Blur and sensor noise, as a camera adds them.
cv::Mat CameraLike(cv::Mat frame, unsigned seed) {
  cv::GaussianBlur(frame, frame, cv::Size(0, 0), 0.9);
  cv::Mat noise(frame.size(), frame.type());
  cv::RNG rng(seed);
  rng.fill(noise, cv::RNG::NORMAL, 0.0, 3.0);
  cv::Mat f;
  frame.convertTo(f, CV_16SC3);
  cv::Mat n;
  noise.convertTo(n, CV_16SC3);
  f += n;
  f.convertTo(frame, CV_8UC3);
  return frame;
}

struct Overhang {
  double turn;   // degrees, clockwise on the picture
  double shift;  // mm the body's centre lies off the nozzle, away from its far end
};

// The body's centre (mm from the camera axis, which is the nozzle's).
cv::Point2d BodyCentre(const Overhang& o) {
  const double a = o.turn * CV_PI / 180.0;
  // Away from the far end along the body, and 0.25 mm across it.
  return {-o.shift * std::cos(a) - 0.25 * std::sin(a), -o.shift * std::sin(a) + 0.25 * std::cos(a)};
}

cv::Mat Scene(const Overhang& o, double ppm, double bodyLength, bool litMiddle, bool camera, unsigned seed) {
  SimulatedScene scene(kFramePx, kFramePx, ppm, {0, 0});
  scene.SetBackground(kGround);
  scene.AddCircle({0, 0}, kDisc, kDiscGrey);
  if (litMiddle) scene.AddCircle({0, 0}, kLitMiddle, kLitGrey);
  scene.AddRect(BodyCentre(o), {bodyLength, kWidth}, o.turn, kBodyGrey);
  cv::Mat frame = scene.Render();
  return camera ? CameraLike(frame, seed) : frame;
}

// The box holds the body wherever it lies, with 0.8 mm to spare.
double BoxFor(const Overhang& o, double bodyLength) {
  return 2.0 * (std::fabs(o.shift) + 0.25 + 0.5 * std::hypot(bodyLength, kWidth) + 0.8);
}

const Overhang kOverhangs[] = {{0.0, 1.6},    {23.35, 2.2}, {-41.0, 2.8}, {157.0, 1.6},
                               {97.5, 2.2},   {-118.0, 2.8}, {63.0, 2.0}, {-8.5, 2.5}};

TEST(JoinedBody, BodyOverANozzlesDiscIsMeasuredFromItsStraightEnd) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 11;
  for (const double ppm : {24.5, 16.0})
    for (const bool litMiddle : {false, true})
      for (const bool camera : {false, true})
        for (const Overhang& o : kOverhangs) {
          const cv::Mat frame = Scene(o, ppm, kLength, litMiddle, camera, ++seed);
          const cv::Point2d truth = BodyCentre(o);
          char row[64];
          std::snprintf(row, sizeof row, "%s, %.1f px/mm, %.1f mm off", litMiddle ? "ring" : "disc", ppm, o.shift);
          for (const int type : {0, 1, 2})
            for (const int threshold : {0, 110}) {
              double dX = 0, dY = 0, dA = 0;
              const cv::RotatedRect r =
                  RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "", BoxFor(o, kLength),
                                       ppm, 0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
              LookError err;
              const LookOutcome out = JudgeLook(!IsNotFound(r), dX, dY, dA, truth.x, truth.y, o.turn,
                                                SymmetryPeriod(type, ""), &err);
              EXPECT_NE(out, LookOutcome::Wrong)
                  << row << ", type " << type << ", level " << threshold << ", turn " << o.turn << ": off " << err.mm
                  << " mm, " << err.deg << " deg (found " << -dX << ", " << -dY << " mm, " << r.size.width << " x "
                  << r.size.height << " px; drawn " << truth.x << ", " << truth.y << " mm)";
              table.Add(row, out);
            }
        }
  table.Print("A body over the nozzle's disc: looks per ground under the nozzle, scale and pick off the nozzle");
  EXPECT_EQ(table.Total().wrong, 0);
  // Before, 21 of these 384 looks were right, the others refused (the
  // outline of body and disc together). Now every look at 24.5 px/mm is
  // right, and at 16 px/mm every look at a body picked 2.5 mm off the
  // nozzle or more; nearer it, the long sides' stretches beside the disc
  // are too few pixels long to give the turn, and those looks are refused.
  EXPECT_GE(table.Total().right, 260);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A body longer than the package, both its ends showing beyond the disc:
// laid from either end, the package's length puts the centre elsewhere.
// It is not found there: the two ends disagree, or the long sides run on
// straight beyond the package's length.
TEST(JoinedBody, LongerBodyThanThePackageIsNotMeasuredFromEitherEnd) {
  smt::platform::ScopedRecordingMessages messages;
  int looks = 0;
  unsigned seed = 5;
  for (const double ppm : {24.5, 16.0})
    for (const bool camera : {false, true})
      for (const double turn : {0.0, 23.35, -41.0, 97.5}) {
        const Overhang o{turn, 0.0};
        const double drawn = 1.2 * kLength;
        const cv::Mat frame = Scene(o, ppm, drawn, false, camera, ++seed);
        const cv::Point2d truth = BodyCentre(o);
        for (const int type : {0, 1, 2})
          for (const int threshold : {0, 110}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r =
                RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "", BoxFor(o, drawn), ppm,
                                     0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
            LookError err;
            const LookOutcome out =
                JudgeLook(!IsNotFound(r), dX, dY, dA, truth.x, truth.y, turn, SymmetryPeriod(type, ""), &err);
            EXPECT_NE(out, LookOutcome::Wrong) << ppm << " px/mm, camera " << camera << ", type " << type
                                               << ", level " << threshold << ", turn " << turn << ": off " << err.mm
                                               << " mm, " << err.deg << " deg";
            ++looks;
          }
      }
  EXPECT_EQ(looks, 96);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The measure itself on a drawn blob: the body from its straight end where
// the far end lies in a disc; nothing where the blob's long sides run on
// beyond the package's length, nor where the sides are not the package's
// width apart.
TEST(JoinedBody, MeasureTakesTheStraightEndAndRefusesWhatIsNotThePackage) {
  constexpr double L = 200.0, W = 100.0;
  auto blob = [](double bodyLength, double bodyWidth, bool disc) {
    cv::Mat b(400, 400, CV_8UC1, cv::Scalar(0));
    const cv::Size2f size(static_cast<float>(bodyLength), static_cast<float>(bodyWidth));
    const cv::RotatedRect body({150.0f, 210.0f}, size, 17.0f);
    cv::Point2f c[4];
    body.points(c);
    const std::vector<cv::Point> poly(c, c + 4);
    cv::fillConvexPoly(b, poly, cv::Scalar(255), cv::LINE_8);
    if (disc) {
      // The disc round the body's far end.
      const double a = 17.0 * CV_PI / 180.0;
      const cv::Point centre(static_cast<int>(150 + 0.5 * L * std::cos(a)),
                             static_cast<int>(210 + 0.5 * L * std::sin(a)));
      cv::circle(b, centre, 80, cv::Scalar(255), cv::FILLED, cv::LINE_8);
    }
    return b;
  };
  const JoinedBodyMeasure m = MeasureJoinedBody(blob(L, W, true), L, W);
  ASSERT_TRUE(m.found);
  EXPECT_NEAR(m.body.center.x, 150.0, 1.0);
  EXPECT_NEAR(m.body.center.y, 210.0, 1.0);
  EXPECT_NEAR(FoldedDifference(m.body.angle, 17.0, 180.0), 0.0, 0.3);
  EXPECT_NEAR(m.body.size.height, W, 1.5);
  // Longer than the package with both ends showing: no body.
  EXPECT_FALSE(MeasureJoinedBody(blob(1.2 * L, W, false), L, W).found);
  // The level cuts 2 px off every edge: the end lies as far inside the
  // body as each side does, and the centre is still the body's.
  const JoinedBodyMeasure thin = MeasureJoinedBody(blob(L - 4.0, W - 4.0, true), L, W);
  ASSERT_TRUE(thin.found);
  EXPECT_NEAR(thin.body.center.x, 150.0, 1.0);
  EXPECT_NEAR(thin.body.center.y, 210.0, 1.0);
  // Longer than the package, its far end showing and its far quarter
  // widened on both sides (the leads' shadows there): from the far end the
  // sides are not the package's width apart, and from the near one the far
  // end shows square to them at another length than the package's.
  {
    const double longer = 1.05 * L;
    cv::Mat b = blob(longer, W, false);
    const double a = 17.0 * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a));
    const cv::Point2d block = cv::Point2d(150, 210) + (0.5 * longer - 0.125 * longer) * u;
    const cv::RotatedRect wide(cv::Point2f(static_cast<float>(block.x), static_cast<float>(block.y)),
                               cv::Size2f(static_cast<float>(0.25 * longer), static_cast<float>(W + 40.0)), 17.0f);
    cv::Point2f c[4];
    wide.points(c);
    const std::vector<cv::Point> poly(c, c + 4);
    cv::fillConvexPoly(b, poly, cv::Scalar(255), cv::LINE_8);
    EXPECT_FALSE(MeasureJoinedBody(b, L, W).found);
  }
  // The package's length, its width a few pixels short of the package's
  // (a wide body whose width is given between its lead roots) and both ends
  // clean, with or without a disc beside the far end's half of a long side:
  // the centre is the middle of the two ends, not one end pulled in by half
  // the width's shortfall (that put it 0.75-1.25 px off along).
  for (const double shortfall : {1.5, 2.5})
    for (const bool beside : {false, true}) {
      cv::Mat b = blob(L, W - shortfall, false);
      if (beside) {
        const double a = 17.0 * CV_PI / 180.0;
        const cv::Point2d at = cv::Point2d(150, 210) + 0.25 * L * cv::Point2d(std::cos(a), std::sin(a)) +
                               0.5 * W * cv::Point2d(-std::sin(a), std::cos(a));
        cv::circle(b, cv::Point(static_cast<int>(at.x), static_cast<int>(at.y)), 30, cv::Scalar(255), cv::FILLED);
      }
      const JoinedBodyMeasure m2 = MeasureJoinedBody(b, L, W);
      ASSERT_TRUE(m2.found) << "shortfall " << shortfall << ", disc beside " << beside;
      EXPECT_NEAR(m2.body.center.x, 150.0, 0.4) << "shortfall " << shortfall << ", disc beside " << beside;
      EXPECT_NEAR(m2.body.center.y, 210.0, 0.4) << "shortfall " << shortfall << ", disc beside " << beside;
      EXPECT_NEAR(FoldedDifference(m2.body.angle, 17.0, 180.0), 0.0, 0.3);
    }
  // Narrower or wider than the package: no body.
  EXPECT_FALSE(MeasureJoinedBody(blob(L, 0.9 * W, true), L, W).found);
  EXPECT_FALSE(MeasureJoinedBody(blob(L, 1.1 * W, true), L, W).found);
}

// The measure where its walks leave the picture: a body whose far end lies
// in a disc cut off by the picture's side, or runs out of the picture
// itself, with and without a dimple in its middle, at several turns. The
// same picture framed by ground gives the same body moved by the frame
// (the walks then meet the frame's pixels where they met nothing before).
TEST(JoinedBody, MeasureIsTheSameWithTheGroundBeyondThePictureDrawn) {
  constexpr double L = 200.0, W = 100.0;
  constexpr int kFrame = 60;
  struct Case {
    double turn;     // degrees
    cv::Point2d at;  // the body's centre in a 360 x 300 picture
    bool disc;       // a disc round the far end
    bool dimple;     // a hole in the middle of the body
  };
  const Case cases[] = {{90.0, {180, 160}, true, false},  {90.0, {180, 170}, true, true},
                        {90.0, {180, 185}, false, false}, {-88.0, {170, 175}, true, false},
                        {3.5, {225, 150}, false, false},  {3.5, {245, 150}, true, true},
                        {47.0, {200, 170}, true, false},  {180.0, {140, 150}, false, false},
                        {180.0, {120, 150}, true, true},  {-133.0, {160, 140}, false, true}};
  int found = 0;
  for (const Case& c : cases) {
    cv::Mat b(300, 360, CV_8UC1, cv::Scalar(0));
    const double a = c.turn * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a));
    cv::Point2f corners[4];
    cv::RotatedRect(cv::Point2f(static_cast<float>(c.at.x), static_cast<float>(c.at.y)),
                    cv::Size2f(static_cast<float>(L), static_cast<float>(W)), static_cast<float>(c.turn))
        .points(corners);
    cv::fillConvexPoly(b, std::vector<cv::Point>(corners, corners + 4), cv::Scalar(255), cv::LINE_8);
    if (c.disc) {
      const cv::Point2d far = c.at + 0.5 * L * u;
      cv::circle(b, cv::Point(static_cast<int>(far.x), static_cast<int>(far.y)), 80, cv::Scalar(255), cv::FILLED);
    }
    if (c.dimple) cv::circle(b, cv::Point(static_cast<int>(c.at.x), static_cast<int>(c.at.y)), 6, cv::Scalar(0), cv::FILLED);
    cv::Mat framed;
    cv::copyMakeBorder(b, framed, kFrame, kFrame, kFrame, kFrame, cv::BORDER_CONSTANT, cv::Scalar(0));
    const JoinedBodyMeasure alone = MeasureJoinedBody(b, L, W);
    const JoinedBodyMeasure inFrame = MeasureJoinedBody(framed, L, W);
    ASSERT_EQ(alone.found, inFrame.found) << "turn " << c.turn;
    if (!alone.found) continue;
    ++found;
    EXPECT_NEAR(inFrame.body.center.x - kFrame, alone.body.center.x, 0.01) << "turn " << c.turn;
    EXPECT_NEAR(inFrame.body.center.y - kFrame, alone.body.center.y, 0.01) << "turn " << c.turn;
    EXPECT_NEAR(FoldedDifference(inFrame.body.angle, alone.body.angle, 180.0), 0.0, 0.01) << "turn " << c.turn;
    EXPECT_NEAR(inFrame.body.size.height, alone.body.size.height, 0.01) << "turn " << c.turn;
    // And it is the body drawn.
    EXPECT_NEAR(alone.body.center.x, c.at.x, 1.0) << "turn " << c.turn;
    EXPECT_NEAR(alone.body.center.y, c.at.y, 1.0) << "turn " << c.turn;
    EXPECT_NEAR(FoldedDifference(alone.body.angle, c.turn, 180.0), 0.0, 0.3) << "turn " << c.turn;
  }
  EXPECT_GE(found, 6);
}

// Bodies joined to a disc at their far end at every turn (the ends along
// the columns among them), placed across the 64-pixel blocks' edges, in
// pictures of sizes no whole number of blocks; then a real camera square
// split at many levels, at three scales of the package (skipped where the
// camera pictures are absent). `same(b, L, W, what)` compares two ways of
// measuring and says whether the measure found a body.
void ForEachJoinedSquare(const std::function<bool(const cv::Mat&, double, double, const std::string&)>& same) {
  constexpr double L = 150.0, W = 70.0;
  int found = 0;
  for (const cv::Size size : {cv::Size(330, 290), cv::Size(257, 380)})
    for (double turn = -90.0; turn < 90.0; turn += 7.5)
      for (const cv::Point2d at : {cv::Point2d(127.5, 128.0), cv::Point2d(150.0, 141.0)}) {
        cv::Mat b(size, CV_8UC1, cv::Scalar(0));
        const double a = turn * CV_PI / 180.0;
        cv::Point2f corners[4];
        cv::RotatedRect(cv::Point2f(static_cast<float>(at.x), static_cast<float>(at.y)),
                        cv::Size2f(static_cast<float>(L), static_cast<float>(W)), static_cast<float>(turn))
            .points(corners);
        cv::fillConvexPoly(b, std::vector<cv::Point>(corners, corners + 4), cv::Scalar(255), cv::LINE_8);
        const cv::Point2d far = at + 0.5 * L * cv::Point2d(std::cos(a), std::sin(a));
        cv::circle(b, cv::Point(static_cast<int>(far.x), static_cast<int>(far.y)), 55, cv::Scalar(255), cv::FILLED);
        found += same(b, L, W, "turn " + std::to_string(turn) + " in " + std::to_string(size.width) + "x" +
                                   std::to_string(size.height))
                     ? 1
                     : 0;
      }
  EXPECT_GE(found, 20);
  const std::string file = "bottom-rotations/part03_r00.png";
  const visiontest::CameraSquare got = visiontest::MiddleSquareOfPicture(file);
  if (!got.missing.empty()) GTEST_SKIP() << got.missing;
  ASSERT_FALSE(got.square.empty()) << file;
  const cv::Mat square = got.square;
  for (int level = 40; level < 240; level += 20)
    for (const bool dark : {false, true}) {
      cv::Mat b;
      SplitAndOpenSquare3x3(square, level, dark, b);
      for (const double scale : {0.6, 1.0, 1.6})
        same(b, scale * L, scale * W, file + " level " + std::to_string(level) + (dark ? " dark" : ""));
    }
}

// The two measures alike to the bit; whether the first found a body.
bool ExpectSameMeasure(const JoinedBodyMeasure& a, const JoinedBodyMeasure& b) {
  EXPECT_EQ(a.found, b.found);
  EXPECT_EQ(a.body.center.x, b.body.center.x);
  EXPECT_EQ(a.body.center.y, b.body.center.y);
  EXPECT_EQ(a.body.size.width, b.body.size.width);
  EXPECT_EQ(a.body.size.height, b.body.size.height);
  EXPECT_EQ(a.body.angle, b.body.angle);
  return a.found;
}

// The measure with the part's columns made 64 rows by 64 columns at a time
// against the same measure with them made pixel by pixel (PlainPartColumns):
// the same to the bit.
TEST(JoinedBody, MeasureIsTheSameWithThePartsColumnsTakenPlainly) {
  ForEachJoinedSquare([](const cv::Mat& b, double L, double W, const std::string& what) {
    SCOPED_TRACE(what);
    const JoinedBodyMeasure blocks = MeasureJoinedBody(b, L, W);
    JoinedBodyMeasure plain;
    {
      const PlainPartColumns plainly;
      plain = MeasureJoinedBody(b, L, W);
    }
    return ExpectSameMeasure(blocks, plain);
  });
}

// The stations beyond the package's length walked only for an end whose
// sides passed, against every station walked before the sides are judged
// (StationsWalkedAtOnce): the same to the bit, found or refused. The real
// square is also measured where its level leaves the body joined to the
// nozzle's ring, as the last looks at a lead-row part take it apart.
TEST(JoinedBody, MeasureIsTheSameWithEveryStationWalkedAtOnce) {
  auto same = [](const cv::Mat& b, double L, double W, const std::string& what) {
    SCOPED_TRACE(what);
    const JoinedBodyMeasure judgedFirst = MeasureJoinedBody(b, L, W);
    JoinedBodyMeasure atOnce;
    {
      const StationsWalkedAtOnce walked;
      atOnce = MeasureJoinedBody(b, L, W);
    }
    return ExpectSameMeasure(judgedFirst, atOnce);
  };
  ForEachJoinedSquare(same);
  // Bodies a little longer and shorter than the package (their sides run
  // on past its length, or end before it), and joined at both ends.
  int found = 0;
  for (const double longer : {0.9, 0.97, 1.0, 1.03, 1.1, 1.25})
    for (const bool bothEnds : {false, true}) {
      constexpr double L = 150.0, W = 70.0;
      cv::Mat b(cv::Size(360, 300), CV_8UC1, cv::Scalar(0));
      const cv::RotatedRect body(cv::Point2f(170.0f, 150.0f), cv::Size2f(static_cast<float>(longer * L), W), 12.0f);
      cv::Point2f corners[4];
      body.points(corners);
      cv::fillConvexPoly(b, std::vector<cv::Point>(corners, corners + 4), cv::Scalar(255), cv::LINE_8);
      const double a = 12.0 * CV_PI / 180.0;
      const cv::Point2d u(std::cos(a), std::sin(a));
      for (const double end : bothEnds ? std::vector<double>{-1.0, 1.0} : std::vector<double>{1.0}) {
        const cv::Point2d far = cv::Point2d(170.0, 150.0) + end * 0.5 * longer * L * u;
        cv::circle(b, cv::Point(static_cast<int>(far.x), static_cast<int>(far.y)), 45, cv::Scalar(255), cv::FILLED);
      }
      found += same(b, L, W, "length " + std::to_string(longer) + (bothEnds ? " both ends" : "")) ? 1 : 0;
    }
  EXPECT_GE(found, 1);
}

}  // namespace
