// The part check's walks along the part's sides with their shortcuts (the
// steps outside the outline passed, four steps rounded at a time) give the
// plain walk's verdicts to the last bit: every step one by one from
// outside the outline (PlainSideWalks), held against it on bodies drawn at
// many sizes, turns and places, with lead shadows along their sides, a
// disc joined at one end or specks beside them, each checked for the types
// that measure sides, from results near the outline and turned from it,
// with and without the package's size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "DrawnLeadShadows.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;

namespace {

constexpr double kPixelsPerMm = 20.0;

struct Drawn {
  cv::Mat binary;
  cv::RotatedRect body;
};

// A body of `length` x `width` turned by `turn` at `centre`; `extra` 1:
// lead shadows growing along its long sides, 2: a disc beyond one end, 3:
// specks beside it.
Drawn DrawBody(cv::Point2f centre, float length, float width, float turn, int extra) {
  Drawn d;
  d.binary = cv::Mat::zeros(360, 360, CV_8UC1);
  d.body = cv::RotatedRect(centre, {length, width}, turn);
  cv::Point2f p[4];
  d.body.points(p);
  cv::fillConvexPoly(d.binary, std::vector<cv::Point>(p, p + 4), 255);
  const double a = turn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(centre);
  if (extra == 1) smt::vision::test::DrawLeadShadows(d.binary, centre, turn, length, width, 1.5);
  if (extra == 2) {
    const double radius = 0.4 * width;
    const cv::Point2d at = c + (0.5 * length + 0.1 * width - radius) * u;
    cv::circle(d.binary, cv::Point(static_cast<int>(std::lround(at.x)), static_cast<int>(std::lround(at.y))),
               static_cast<int>(radius), 255, cv::FILLED);
  }
  if (extra == 3)
    for (int k = 0; k < 5; ++k) {
      const cv::Point2d at = c + (0.5 * length + 3.0 + 2.0 * k) * u + (0.3 * width - 0.15 * width * k) * v;
      cv::rectangle(d.binary, cv::Rect(static_cast<int>(at.x), static_cast<int>(at.y), 2, 2), 255, cv::FILLED);
    }
  return d;
}

cv::RotatedRect OutlineOf(const cv::Mat& binary) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  std::vector<cv::Point> all;
  for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
  return cv::minAreaRect(all);
}

bool SameRect(const cv::RotatedRect& a, const cv::RotatedRect& b) {
  return std::memcmp(&a.center, &b.center, sizeof a.center) == 0 && std::memcmp(&a.size, &b.size, sizeof a.size) == 0 &&
         std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0;
}

TEST(PartCheckShortcut, SideWalksGiveThePlainWalksVerdicts) {
  const int types[] = {kRecogGeneral, kRecogResistance, kRecogCapacitance, kRecogDiode, kRecogFootEdge2, kRecogBgaOther};
  int checked = 0, sound = 0, byEdges = 0, refused = 0;
  for (const float width : {24.f, 57.f, 110.f})
    for (const float share : {1.0f, 1.6f, 2.3f})
      for (const float turn : {0.f, 3.5f, -17.f, 44.f, 90.f})
        for (const int extra : {0, 1, 2, 3}) {
          const float length = std::min(width * share, 240.f);
          const cv::Point2f centre(180.f + 0.37f * turn, 176.5f - 0.21f * turn);
          const Drawn d = DrawBody(centre, length, width, turn, extra);
          const cv::RotatedRect outline = OutlineOf(d.binary);
          for (const PartExpectation& expect :
               {PartExpectation{length / kPixelsPerMm, width / kPixelsPerMm}, PartExpectation{}}) {
            for (int look = 0; look < 4; ++look) {
              cv::RotatedRect found = look < 2 ? outline : d.body;
              if (look == 1) found.center += cv::Point2f(1.3f, -0.8f);
              if (look == 3) found.angle += 1.7f;
              for (const int type : types) {
                const PartVerdict quick = CheckFoundPart(d.binary, found, type, "", kPixelsPerMm, expect);
                PartVerdict plain;
                {
                  PlainSideWalks plainly;
                  plain = CheckFoundPart(d.binary, found, type, "", kPixelsPerMm, expect);
                }
                const std::string what = "width " + std::to_string(width) + " share " + std::to_string(share) +
                                         " turn " + std::to_string(turn) + " extra " + std::to_string(extra) +
                                         " look " + std::to_string(look) + " type " + std::to_string(type) +
                                         (expect.SizeKnown() ? "" : " no size");
                ++checked;
                sound += plain.sound;
                byEdges += plain.bodyByEdges;
                refused += !plain.sound;
                EXPECT_EQ(quick.sound, plain.sound) << what;
                EXPECT_EQ(quick.reason, plain.reason) << what;
                EXPECT_TRUE(SameRect(quick.outline, plain.outline)) << what;
                EXPECT_EQ(quick.bodyByEdges, plain.bodyByEdges) << what;
                EXPECT_TRUE(SameRect(quick.body, plain.body)) << what;
                EXPECT_EQ(quick.measured, plain.measured) << what;
                EXPECT_TRUE(SameRect(quick.measure, plain.measure)) << what;
              }
            }
          }
        }
  // The scenes reach both verdicts and the body measured from its edges.
  EXPECT_GT(sound, checked / 10);
  EXPECT_GT(refused, checked / 10);
  EXPECT_GT(byEdges, 0);
}

}  // namespace
