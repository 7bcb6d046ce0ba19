// The rows of lead tips beside a body's long sides (LeadTipRows.h): drawn
// leads on a grey ground, one row partly over a dark nozzle, the body found
// off its middle across: the rows put the middle back within a pixel; a
// body without leads, or with leads beside one side only, tells nothing.
// (Each row's tips are placed where the comb has all but faded, up to two
// pixels beyond the drawn tips.)
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>

#include "tests/vision/VisionTestSupport.h"
#include "vision/LeadTipRows.h"

using namespace smt::vision;
using visiontest::FillTurned;

namespace {

constexpr int kSide = 460;
constexpr double kLength = 340.0, kWidth = 150.0;
constexpr double kPitch = 12.3, kLeadLength = 25.0, kLeadWidth = 6.0;
constexpr int kLeadsPerRow = 27;

struct RowsCase {
  const char* what;
  double turnDeg;
  int rows;            // 0, 1 or 2 rows of leads (the first beside -across)
  bool nozzle;         // a dark disc under part of the second row
  double acrossOffPx;  // the found rectangle off the body across
  bool found;
};

cv::Mat DrawPart(const RowsCase& c) {
  cv::Mat grey(kSide, kSide, CV_8U, cv::Scalar(120));
  const cv::Point2d centre(kSide / 2.0, kSide / 2.0);
  const double a = c.turnDeg * CV_PI / 180.0;
  const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
  if (c.nozzle)
    cv::circle(grey, cv::Point(static_cast<int>(centre.x + 40 * along.x + 90 * across.x),
                               static_cast<int>(centre.y + 40 * along.y + 90 * across.y)),
               70, cv::Scalar(25), cv::FILLED, cv::LINE_AA);
  for (int row = 0; row < c.rows; ++row) {
    const double sign = row == 0 ? -1.0 : 1.0;
    for (int i = 0; i < kLeadsPerRow; ++i) {
      const double t = (i - 0.5 * (kLeadsPerRow - 1)) * kPitch;
      // Its root 4 px under the body, its tip kLeadLength beyond the side.
      const cv::Point2d lead = centre + along * t + across * (sign * (0.5 * kWidth + 0.5 * kLeadLength - 2.0));
      FillTurned(grey, lead, kLeadWidth, kLeadLength + 4.0, c.turnDeg, 210);
    }
  }
  FillTurned(grey, centre, kLength, kWidth, c.turnDeg, 45);
  return grey;
}

}  // namespace

TEST(LeadTipRows, RowsPutTheMiddleOnThePartOrTellNothing) {
  const RowsCase cases[] = {
      {"two rows, turned 0, found on the middle", 0.0, 2, false, 0.0, true},
      {"two rows, turned 0, found 6 px off", 0.0, 2, false, 6.0, true},
      {"two rows over a nozzle, turned -46, found 7 px off", -46.0, 2, true, 7.0, true},
      {"two rows over a nozzle, turned 30, found 5 px off the other way", 30.0, 2, true, -5.0, true},
      {"no leads (a chip)", 0.0, 0, true, 6.0, false},
      {"leads beside one side only", -46.0, 1, false, 6.0, false},
  };
  for (const RowsCase& c : cases) {
    const cv::Mat grey = DrawPart(c);
    const double a = c.turnDeg * CV_PI / 180.0;
    const cv::Point2d across(-std::sin(a), std::cos(a));
    // The found outline: wider than the body (it took in the band on the
    // side it moved to), its centre off across.
    const cv::RotatedRect found(
        cv::Point2f(static_cast<float>(kSide / 2.0 + c.acrossOffPx * across.x),
                    static_cast<float>(kSide / 2.0 + c.acrossOffPx * across.y)),
        cv::Size2f(static_cast<float>(kLength), static_cast<float>(kWidth + 2.0 * std::fabs(c.acrossOffPx))),
        static_cast<float>(c.turnDeg));
    const LeadTipRows rows = MeasureLeadTipRows(grey, found, kLength, kWidth);
    EXPECT_EQ(rows.found, c.found) << c.what;
    if (!rows.found || !c.found) continue;
    EXPECT_NEAR(rows.middlePx, -c.acrossOffPx, 1.0) << c.what;
    EXPECT_NEAR(rows.pitchPx, kPitch, 0.5) << c.what;
    EXPECT_NEAR(rows.tipPx[0] + rows.tipPx[1], kWidth + 2.0 * kLeadLength, 4.0) << c.what;
  }
}
