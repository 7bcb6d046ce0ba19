// Head part centring on simulated vision-camera frames: the picked part is
// seen from below and follows the head's X, Y and A on the simulated board.
#include <gtest/gtest.h>

#include "core/Machine.h"
#include "link/MotionFixture.h"
#include "vision/HeadVision.h"
#include "vision/MarkAlign.h"
#include "vision/SimulatedScene.h"

namespace {

using namespace smt::vision;

// The pulse scales are used both to draw the scene and to set up Io, so a correction in pulses
// moves the drawn part by the same amount in millimetres. For example, 0.4 mm is 40 pulses and 6
// degrees is 60 pulses, which are the amounts the first test expects.
constexpr double kPulsesPerMm = 100.0, kPulsesPerDeg = 10.0;

// Each test runs against the simulated motion link over UDP, with the machine running, unpaused
// and fitted with a single head.
class HeadVisionSimTest : public linktest::MotionSimTest {
 protected:
  void SetUp() override {
    MotionSimTest::SetUp();
    UseUdp();
    // With runContinue set, a missed look keeps going; StoppedRunEndsAMissedLook clears it to show
    // that the look then ends with false.
    smt::CurrentMachine().runContinue = true;
    smt::CurrentMachine().run.pauseEvent.Set();
    smt::CurrentMachine().headCount = 1;
  }
  void TearDown() override {
    // The run flag is cleared before the base fixture tears down the simulator.
    smt::CurrentMachine().runContinue = false;
    MotionSimTest::TearDown();
  }
  // A resistor body on the nozzle, offset by `offsetMm` and turned by `deg`
  // when the head is at X = Y = A = 0; a positive A turn turns it back.
  cv::Mat Frame() {
    SimulatedScene s(640, 480, 20.0);
    // The part's place is its offset plus the head's position in millimetres. With offset -0.4 and
    // curX at 40 pulses, it sits at -0.4 + 0.4 = 0, centred.
    const cv::Point2d p{offsetMm.x + smt::CurrentMachine().curX.load() / kPulsesPerMm, offsetMm.y + smt::CurrentMachine().curY.load() / kPulsesPerMm};
    // The A axis subtracts from the turn: with deg 6 and A at 60 pulses, the body is drawn at 6 -
    // 6 = 0 degrees.
    s.AddRect(p, {4.0, 2.0}, deg - smt::CurrentMachine().curA[0].load() / kPulsesPerDeg);
    return s.Render();
  }
  // The camera, the frame grab, reports and row states are routed into fixture fields, so tests
  // can count frames and read what was reported. sleepMs does nothing, so passes never wait.
  HeadVisionIo Io() {
    HeadVisionIo io = DefaultHeadVisionIo(smt::CurrentMachine());
    io.cameraReady = [this](int) { return cameraFitted; };
    io.grabFrame = [this](int, cv::Mat& f) {
      ++frames;
      // A frozen frame ignores every move, so a part drawn off centre stays off centre on every
      // pass.
      f = followsHead ? Frame() : frozen;
      return true;
    };
    io.sleepMs = [](int) {};
    io.report = [this](const std::string& info, const std::string& log) {
      infos.push_back(info);
      logs.push_back(log);
    };
    io.setRowState = [this](int row, int state) { rowStates.push_back({row, state}); };
    io.pulsesPerMmX = io.pulsesPerMmY = kPulsesPerMm;
    io.pulsesPerDegA = kPulsesPerDeg;
    io.autoMagnify = 4.0;
    return io;
  }
  // The 4 x 2 part matches the body that Frame draws. Row 12 is the row whose state is set when
  // recognition fails.
  HeadVisionJob Job() {
    HeadVisionJob j;
    j.headTarget = 1;
    j.row = 12;
    j.partLength = 4.0;
    j.partWidth = 2.0;
    j.contrast = 128;
    j.recognitionType = 1;
    j.visionMode = 1;
    j.speeds = {2, 8, 2, 8, 3, 9};
    return j;
  }
  // correctionTimes limits the passes: three frames when the part never centres, none at all when
  // it is 0. The per-head pulses 11 and -7 turn up in every stored correction.
  HeadVisionCamera Camera() {
    HeadVisionCamera c;
    c.zoom = 20.0;
    c.visualSize = 12.0;
    c.correctionTimes = 3;
    c.precisionXY = 3;
    c.precisionA = 3;
    c.correctionPulseX[0] = 11;
    c.correctionPulseY[0] = -7;
    return c;
  }

  cv::Point2d offsetMm{0.0, 0.0};
  double deg = 0.0;
  bool cameraFitted = true, followsHead = true;
  cv::Mat frozen;
  int frames = 0;
  std::vector<std::string> infos, logs;
  std::vector<std::pair<int, int>> rowStates;
};

// The part starts 0.4 mm left, 0.25 mm up and turned 6 degrees. The moves should undo all three.
TEST_F(HeadVisionSimTest, OffsetAndTurnedPartIsCorrectedByMoves) {
  offsetMm = {-0.4, 0.25};
  deg = 6.0;
  HeadVisionJob j = Job();
  ASSERT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_EQ(j.failed, 0);
  // The corrections moved the head 0.4 mm in X and 0.25 mm in Y; the
  // per-head correction is added once at the end.
  EXPECT_NEAR(j.correctionX, 40 + 11, 4);
  EXPECT_NEAR(j.correctionY, -25 - 7, 4);
  EXPECT_NEAR(sim->Position(0), 40, 4);
  EXPECT_NEAR(sim->Position(1), -25, 4);
  EXPECT_NEAR(sim->Position(40), 60, 3);  // A1 turned back by 6 degrees
  EXPECT_TRUE(rowStates.empty());
  ASSERT_FALSE(infos.empty());
  // The log line carries the "A =  " text that the info line leaves out.
  EXPECT_NE(logs.front().find("A =  "), std::string::npos);
  EXPECT_EQ(infos.front().find("A =  "), std::string::npos);
}

// A centred part is seen once. Only the per-head pulses are stored, and the simulator receives no
// 0x64 message.
TEST_F(HeadVisionSimTest, PartWithinPrecisionCausesNoMove) {
  HeadVisionJob j = Job();
  sim->ClearReceived();
  ASSERT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_EQ(frames, 1);
  EXPECT_EQ(j.correctionX, 11);
  EXPECT_EQ(j.correctionY, -7);
  EXPECT_FALSE(sim->LastReceived(0x64).has_value());
}

// The part is frozen 0.5 mm off. Each of the three passes moves a further 50 pulses, giving 150,
// and then row 12 is given state 8.
TEST_F(HeadVisionSimTest, NeverWithinPrecisionEndsWithVisionFailedRow) {
  offsetMm = {-0.5, 0.0};
  followsHead = false;
  frozen = Frame();
  HeadVisionJob j = Job();
  ASSERT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(j.failed, 1);
  EXPECT_EQ(rowStates, (std::vector<std::pair<int, int>>{{12, 8}}));
  EXPECT_NEAR(sim->Position(0), 150, 12);  // three correction moves of 0.5 mm
}

TEST_F(HeadVisionSimTest, NoPassesFailsWithoutAFrame) {
  HeadVisionCamera c = Camera();
  c.correctionTimes = 0;
  HeadVisionJob j = Job();
  ASSERT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), j, c, Io()));
  EXPECT_EQ(frames, 0);
  EXPECT_EQ(j.failed, 1);
}

// Mode 2 stores 30 + 11 pulses for a 0.3 mm offset but sends no 0x64 message.
TEST_F(HeadVisionSimTest, MeasureOnlyModeStoresWithoutMoving) {
  offsetMm = {-0.3, 0.0};
  HeadVisionJob j = Job();
  j.visionMode = 2;
  sim->ClearReceived();
  ASSERT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_NEAR(j.correctionX, 30 + 11, 4);
  EXPECT_FALSE(sim->LastReceived(0x64).has_value());
}

// Without a camera the call returns false, the job keeps its 99, and the service message is
// kNoCameraText.
TEST_F(HeadVisionSimTest, MissingCameraLeavesTheJobUntouched) {
  cameraFitted = false;
  HeadVisionJob j = Job();
  j.correctionX = 99;
  EXPECT_FALSE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_EQ(j.correctionX, 99);
  EXPECT_EQ(messages.service.Texts(), std::vector<std::string>{kNoCameraText});
}

// A black frame with the run stopped returns false without marking the job failed.
TEST_F(HeadVisionSimTest, StoppedRunEndsAMissedLook) {
  followsHead = false;
  frozen = cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
  smt::CurrentMachine().runContinue = false;
  HeadVisionJob j = Job();
  EXPECT_FALSE(RecognizeHeadPart(smt::CurrentMachine(), j, Camera(), Io()));
  EXPECT_EQ(j.failed, 0);
}

// A single live frame is recognised without a correction loop. A blank frame marks the job failed
// and leaves correctionX at 0.
TEST_F(HeadVisionSimTest, FlyFrameStoresPerHeadAndFlyCorrections) {
  offsetMm = {-0.2, 0.1};
  HeadVisionJob j = Job();
  j.visionMode = 2;
  RecognizeLiveFrame(smt::CurrentMachine(), j, Camera(), Frame(), Io(), 0.05);
  EXPECT_EQ(j.failed, 0);
  EXPECT_NEAR(j.correctionX, 11 + 20, 4);
  EXPECT_NEAR(j.correctionY, -10 + 5, 4);
  HeadVisionJob none = Job();
  none.visionMode = 2;
  RecognizeLiveFrame(smt::CurrentMachine(), none, Camera(), cv::Mat(480, 640, CV_8UC3, cv::Scalar(0, 0, 0)), Io(), 0.0);
  EXPECT_EQ(none.failed, 1);
  EXPECT_EQ(none.correctionX, 0);
}

TEST(HeadVisionGeometryTest, AnglesAndBoxes) {
  // Half and whole turns fold into range: 200 - 180 = 20, and 300 - 360 = -60.
  EXPECT_EQ(NormalizeTargetAngle(200), 20);
  EXPECT_EQ(NormalizeTargetAngle(300), -60);
  EXPECT_EQ(NormalizeTargetAngle(90), 90);
  EXPECT_EQ(NormalizeTargetAngle(-30), -30);
  // Whole turns come off first: a row of 400 degrees is one of 40, 900 one
  // of 180 (0 for the recognisers), -450 one of 270.
  EXPECT_EQ(NormalizeTargetAngle(400), 40);
  EXPECT_EQ(NormalizeTargetAngle(900), 0);
  EXPECT_EQ(NormalizeTargetAngle(-450), -90);
  // 45 degrees: (m + margin) x 1.4, limited by the visual size.
  EXPECT_DOUBLE_EQ(HeadBoxSize(3, 2, 45, 4, 20), 7 * 1.4);
  EXPECT_DOUBLE_EQ(HeadBoxSize(3, 2, 45, 4, 9), 9);
  // Away from 45 degrees there is no 1.4 factor: 3 + 4 = 7, which is within the visual size of 20.
  EXPECT_DOUBLE_EQ(HeadBoxSize(3, 2, 90.7, 4, 20), 7);
  // Fly: limit first, then the enlargement.
  EXPECT_DOUBLE_EQ(FlyBoxSize(3, 2, 45, 4, 6), 6 * 1.4);
  EXPECT_DOUBLE_EQ(FlyBoxSize(3, 2, 90, 4, 6), 6);
}

}  // namespace

namespace {

using namespace smt::vision;

// The fly pass runs from X 10000 to 16000 along Y -20000 with four heads and triggers every 1000
// pulses up to 8000. Only head index 2 has an offset, 3000 in X and 50 in Y.
class FlyVisionSimTest : public linktest::MotionSimTest {
 protected:
  void SetUp() override {
    MotionSimTest::SetUp();
    UseUdp();
    smt::CurrentMachine().runContinue = true;
    smt::CurrentMachine().run.pauseEvent.Set();
    f.startX = 10000;
    f.endX = 16000;
    f.lineY = -20000;
    f.headCount = 4;
    f.flyStartSpeed = 7;
    f.flyNormalSpeed = 21;
    for (int i = 0; i < 8; ++i) f.triggers[i] = 1000 * (i + 1);
    f.headOffsetX[2] = 3000;
    f.headOffsetY[2] = 50;
    f.cellOriginX = 400;
    f.cellOriginY = -600;
    s = {3, 9, 4, 12, 5, 15};
    io = DefaultFlyIo(smt::CurrentMachine());
    io.pulsesPerMmX = io.pulsesPerMmY = 100;
    // Each reset of the shot index is counted. A separate pass resets once.
    io.resetShotIndex = [this] { ++resets; };
  }
  void TearDown() override {
    smt::CurrentMachine().runContinue = false;
    MotionSimTest::TearDown();
  }
  FlyPass f;
  FlySpeeds s;
  FlyIo io;
  int resets = 0;
};

TEST_F(FlyVisionSimTest, SeparatePassGoesToTheStartThenFliesToTheEnd) {
  ASSERT_TRUE(FlyVisionAllHeads(smt::CurrentMachine(), f, s, 1, 80, false, 0, 0, 0, 0, io));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(smt::CurrentMachine().curX.load(), 16000);
  EXPECT_EQ(smt::CurrentMachine().curY.load(), -20000);
  auto fly = sim->LastReceived(0x63);
  ASSERT_TRUE(fly.has_value());
  // Byte 2 of the 0x63 message is the head count from f.headCount.
  EXPECT_EQ(fly->payload[2], 4);  // heads in the pass
}

TEST_F(FlyVisionSimTest, CombinedPayloadCarriesThePlacePointOfTheHead) {
  smt::CurrentMachine().curX = 2000;
  smt::CurrentMachine().curY = -1000;
  const auto p = BuildFlyPlacePayload(smt::CurrentMachine(), f, s, 3, 150.0, -120.0, 0.5, -0.25, 100, 100);
  // The helper reads four payload bytes, starting at `at`, as a little-endian signed 32-bit value.
  const auto le = [&](int at) {
    return static_cast<int32_t>(p[at] | p[at + 1] << 8 | p[at + 2] << 16 | p[at + 3] << 24);
  };
  // The payload opens with the current X, 2000. Bytes 69 and 109 carry 6000 (endX - startX) and
  // 8000 (the last trigger).
  EXPECT_EQ(le(0), 2000);
  EXPECT_EQ(p[8], 0x80);
  EXPECT_EQ(le(9), 8000);
  EXPECT_EQ(le(13), -19000);
  EXPECT_EQ(p[66], 1);
  EXPECT_EQ(p[67], 1);
  EXPECT_EQ(p[68], 4);
  EXPECT_EQ(le(69), 6000);
  EXPECT_EQ(le(81 + 4 * 7), 8000);
  EXPECT_EQ(p[113], 2);
  // (150.5 mm x 100) - 16000 + 400 - 3000; (-120.25 x 100) + 20000 - 600 - 50.
  EXPECT_EQ(le(114), 15050 - 16000 + 400 - 3000);
  EXPECT_EQ(le(118), -12025 + 20000 - 600 - 50);
  EXPECT_EQ(le(126), 9);
  smt::CurrentMachine().curX = 0;
  smt::CurrentMachine().curY = -1000;
  // A combined pass sends a 0x73 message. Its 130 bytes cover every index read above, up to byte
  // 129.
  ASSERT_TRUE(FlyVisionAllHeads(smt::CurrentMachine(), f, s, 1, 80, true, 150.0, -120.0, 0, 0, io));
  auto sent = sim->LastReceived(0x73);
  ASSERT_TRUE(sent.has_value());
  EXPECT_EQ(sent->payload.size(), 130u);
}

}  // namespace
