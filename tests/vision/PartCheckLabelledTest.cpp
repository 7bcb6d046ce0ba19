// The part check handed a square's blobs as labelled before (a recogniser
// that looks at the square again labels it once) gives the verdict it
// gives when it labels the square itself, to the last bit, on bodies that
// pass, that lead shadows turn, that a disc joins at one end and that the
// square's edge cuts; and it reads the blobs it is handed, not the square.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "DrawnLeadShadows.h"
#include "vision/BlobLabels.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;

namespace {

constexpr double kPixelsPerMm = 20.0;
constexpr float kLength = 120.f, kWidth = 70.f;

enum class Beside { Nothing, Shadows, Disc, Edge };

// A body of kLength x kWidth turned by `turn` in a 300 x 300 square, with
// what `beside` says next to it; `found` gets the body's rectangle.
cv::Mat DrawBody(float turn, Beside beside, cv::RotatedRect& found) {
  cv::Mat binary = cv::Mat::zeros(300, 300, CV_8UC1);
  const cv::Point2f centre = beside == Beside::Edge ? cv::Point2f(40.f, 150.f) : cv::Point2f(151.3f, 148.6f);
  found = cv::RotatedRect(centre, {kLength, kWidth}, turn);
  cv::Point2f p[4];
  found.points(p);
  std::vector<cv::Point> corners;
  for (const cv::Point2f& q : p) corners.emplace_back(static_cast<int>(std::lround(q.x)), static_cast<int>(std::lround(q.y)));
  cv::fillConvexPoly(binary, corners, 255);
  const double a = turn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(centre);
  if (beside == Beside::Shadows) smt::vision::test::DrawLeadShadows(binary, centre, turn, kLength, kWidth, 2.0);
  if (beside == Beside::Disc) {
    const cv::Point2d at = c + (0.5 * kLength + 0.15 * kWidth) * u;
    cv::circle(binary, cv::Point(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))),
               static_cast<int>(0.4 * kWidth), 255, cv::FILLED);
  }
  // A speck away from the body.
  cv::rectangle(binary, cv::Rect(270, 20, 3, 3), 255, cv::FILLED);
  return binary;
}

bool SameRect(const cv::RotatedRect& a, const cv::RotatedRect& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PartCheckLabelled, BlobsHandedOverGiveTheVerdictOfTheSquaresOwnLabels) {
  const PartExpectation expect{kLength / kPixelsPerMm, kWidth / kPixelsPerMm};
  int sound = 0, refused = 0;
  for (const Beside beside : {Beside::Nothing, Beside::Shadows, Beside::Disc, Beside::Edge})
    for (const float turn : {0.f, 7.5f, 33.f, -61.f})
      for (const float turnOff : {0.f, 2.5f})
        for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance, kRecogDiode, kRecogFootEdge2}) {
          cv::RotatedRect body;
          const cv::Mat binary = DrawBody(turn, beside, body);
          cv::RotatedRect result = body;
          result.angle += turnOff;
          BlobRuns runs;
          cv::Mat stats, centroids;
          const int count = LabelBlobRuns(binary, runs, stats, centroids);
          const LabelledSquare labelled{&runs, &stats, &centroids, count};
          const PartVerdict own = CheckFoundPart(binary, result, type, "", kPixelsPerMm, expect);
          const PartVerdict given = CheckFoundPart(binary, result, type, "", kPixelsPerMm, expect, &labelled);
          const std::string what = "type " + std::to_string(type) + " turn " + std::to_string(turn) + " off " +
                                   std::to_string(turnOff) + " beside " + std::to_string(static_cast<int>(beside));
          EXPECT_EQ(given.sound, own.sound) << what;
          EXPECT_EQ(given.reason, own.reason) << what;
          EXPECT_TRUE(SameRect(given.outline, own.outline)) << what;
          EXPECT_EQ(given.measured, own.measured) << what;
          EXPECT_TRUE(SameRect(given.measure, own.measure)) << what;
          EXPECT_EQ(given.bodyByEdges, own.bodyByEdges) << what;
          EXPECT_TRUE(SameRect(given.body, own.body)) << what;
          EXPECT_EQ(given.centreOffEdges, own.centreOffEdges) << what;
          (own.sound ? sound : refused) += 1;
        }
  // The cases hold both verdicts, so the comparison says something.
  EXPECT_GT(sound, 10);
  EXPECT_GT(refused, 10);
}

TEST(PartCheckLabelled, TheBlobsHandedOverAreTheOnesRead) {
  const PartExpectation expect{kLength / kPixelsPerMm, kWidth / kPixelsPerMm};
  cv::RotatedRect body;
  const cv::Mat binary = DrawBody(7.5f, Beside::Nothing, body);
  ASSERT_TRUE(CheckFoundPart(binary, body, kRecogResistance, "", kPixelsPerMm, expect).sound);
  // The blobs of an empty square handed over with the body's square: the
  // check sees no part there.
  BlobRuns runs;
  cv::Mat stats, centroids;
  const int count = LabelBlobRuns(cv::Mat::zeros(binary.size(), CV_8UC1), runs, stats, centroids);
  const LabelledSquare empty{&runs, &stats, &centroids, count};
  const PartVerdict v = CheckFoundPart(binary, body, kRecogResistance, "", kPixelsPerMm, expect, &empty);
  EXPECT_FALSE(v.sound);
  EXPECT_EQ(v.reason, VisionCheckText(kCheckNothingKey, kCheckNothingText));
}

}  // namespace
