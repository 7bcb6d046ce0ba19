// Results the recognisers must not pass off as parts: the whole search
// square, a crowd of blobs past the combination caps, label sizes that do
// not fit the search, and a part of another size than its package.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/HeadVision.h"
#include "vision/PackageRecognizers.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SimulatedScene.h"
#include "vision/SpecialPartRecognizers.h"

using namespace smt::vision;

namespace {

// A binary picture of n small dots in a grid.
cv::Mat Dots(int n) {
  const int side = 20 * (static_cast<int>(std::sqrt(n)) + 2);
  cv::Mat m = cv::Mat::zeros(side, side, CV_8UC1);
  const int per = static_cast<int>(std::sqrt(n)) + 1;
  for (int i = 0; i < n; ++i) cv::circle(m, {20 + 20 * (i % per), 20 + 20 * (i / per)}, 4, cv::Scalar(255), -1);
  return m;
}

TEST(RecognizerRefusals, BlobCombinationSearchesStopPastTheirCaps) {
  // Below the cap the searches still run (and may or may not find a part);
  // past it they say "not found" at once.
  EXPECT_EQ(RecognizeTriode(Dots(kMaxTripleBlobs + 1)).center.x, -1.f);
  EXPECT_EQ(RecognizeSpecialRch110(Dots(kMaxQuadBlobs + 1)).center.x, -1.f);
  EXPECT_EQ(RecognizeTriode(Dots(400)).center.x, -1.f);
}

TEST(RecognizerRefusals, AResultFillingTheSearchSquareIsNotFound) {
  smt::platform::ScopedRecordingMessages messages;
  // A bright frame: the threshold lets all of it through.
  const cv::Mat bright(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
  double x = 0, y = 0, a = 0;
  const cv::RotatedRect r =
      RecognizeSpecialPart(smt::CurrentMachine(), 1, bright, 60, false, 0, "", 5.0, 20.0, 0, 0, x, y, a);
  EXPECT_EQ(r.center.x, -1.f);
}

TEST(RecognizerRefusals, LabelSizesOutsideTheSearchAreRefusedBeforeConversion) {
  smt::platform::ScopedRecordingMessages messages;
  const cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(30, 30, 30));
  for (double length : {1e300, std::nan(""), 50.0}) {
    messages.service.Clear();
    EXPECT_TRUE(RecognizeLabel(smt::CurrentMachine(), frame, 100, 20, 10.0, 20.0, length, 2.0).empty()) << length;
    EXPECT_EQ(messages.service.Texts().size(), 1u) << length;
  }
}

TEST(RecognizerRefusals, APartOfAnotherSizeThanItsPackageIsNotCentred) {
  smt::platform::ScopedRecordingMessages messages;
  SimulatedScene scene(640, 480, 40.0);
  scene.AddRect({0.1, -0.1}, {5.0, 2.5}, 3.0);
  HeadVisionJob job;
  job.contrast = 100;
  job.recognitionType = 1;
  job.visionMode = 2;  // measure only
  HeadVisionCamera cam;
  cam.zoom = 40;
  cam.visualSize = 11;
  cam.correctionTimes = 2;
  HeadVisionIo io;
  io.cameraReady = [](int) { return true; };
  io.grabFrame = [&](int, cv::Mat& f) {
    f = scene.Render();
    return true;
  };
  io.sleepMs = [](int) {};
  struct Case {
    double length, width;
    bool centred;
  } cases[] = {{5.0, 2.5, true}, {1.6, 0.8, false}, {20.0, 10.0, false}};
  for (const Case& c : cases) {
    job.partLength = c.length;
    job.partWidth = c.width;
    job.failed = 0;
    job.correctionX = job.correctionY = 0;
    EXPECT_TRUE(RecognizeHeadPart(smt::CurrentMachine(), job, cam, io));
    EXPECT_EQ(job.failed, c.centred ? 0 : 1) << c.length;
    if (!c.centred) {
      EXPECT_EQ(job.correctionX, 0) << c.length;
    }
  }
}

// A square body with leads on four sides, apart from it, at a fixed level
// without the package's size: found at its middle by the types of leads
// and balls round a body. Where the leads of one side are longer and
// joined to the body (as a level may join scraps of leads and their
// shadows to it), the outline of it all lies off the body's middle, and
// the body's sides, ragged there, tell no turn to compare: the body
// opened apart from the joined leads shows its middle, and a result off
// it is not found.
TEST(RecognizerRefusals, LeadsJoinedToOneSideOfASquareBodyDoNotCarryItsCentre) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double kPxPerMm = 25.0, kBody = 160.0, kTurnDeg = 30.0;
  const cv::Point2d centre(320.3, 239.8);
  const double t = kTurnDeg * CV_PI / 180.0;
  const cv::Point2d u(std::cos(t), std::sin(t)), v(-std::sin(t), std::cos(t));
  auto fill = [&](cv::Mat& frame, cv::Point2d c, double along, double across, int grey) {
    const cv::RotatedRect r(cv::Point2f(static_cast<float>(c.x), static_cast<float>(c.y)),
                            cv::Size2f(static_cast<float>(along), static_cast<float>(across)),
                            static_cast<float>(kTurnDeg));
    cv::Point2f p[4];
    r.points(p);
    cv::Point q[4];
    for (int i = 0; i < 4; ++i)
      q[i] = cv::Point(static_cast<int>(std::lround(p[i].x * 16)), static_cast<int>(std::lround(p[i].y * 16)));
    cv::fillConvexPoly(frame, q, 4, cv::Scalar(grey, grey, grey), cv::LINE_AA, 4);
  };
  for (const bool joined : {false, true}) {
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(200, 200, 200));
    for (int side = 0; side < 4; ++side) {
      const cv::Point2d out = side == 0 ? u : side == 1 ? -u : side == 2 ? v : -v;
      const cv::Point2d along = side < 2 ? v : u;
      const bool long_ = joined && side == 2;
      const double length = long_ ? 40.0 : 24.0, gap = long_ ? -2.0 : 5.0;
      for (double s = -60.0; s <= 60.0; s += 20.0) {
        const cv::Point2d at = centre + out * (kBody / 2 + gap + length / 2) + along * s;
        fill(frame, at, side < 2 ? length : 8.0, side < 2 ? 8.0 : length, 70);
      }
    }
    fill(frame, centre, kBody, kBody, 60);
    cv::GaussianBlur(frame, frame, cv::Size(0, 0), 1.0);
    const double trueX = (centre.x - frame.cols / 2.0) / kPxPerMm, trueY = (centre.y - frame.rows / 2.0) / kPxPerMm;
    for (const int type : {kRecogFootEdge4, kRecogBga4Chamfer, kRecogBgaOther}) {
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 128, true, type, "", 14.0,
                                                     kPxPerMm, 0.0, 0.0, dX, dY, dA, false, PartExpectation::Target());
      const double off = std::hypot(dX + trueX, dY + trueY);
      if (!joined) {
        ASSERT_FALSE(IsNotFound(r)) << "type " << type;
        EXPECT_LE(off, 0.02) << "type " << type;
      } else if (!IsNotFound(r)) {
        EXPECT_LE(off, 0.1) << "joined, type " << type;
      }
    }
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace
