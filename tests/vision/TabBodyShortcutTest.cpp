// The power package's body looks (TabBody.h) counted with shortcuts are the
// plain ways' to the bit: the border's ground greys read from their counts
// as from the sorted greys, a blob's holes filled within its box as over
// the whole picture, the moulding's lying in the body and the hull's growth
// counted sixteen pixels at a time as pixel by pixel; and a body refused
// before its holes are filled holds no more pixels with them than its
// hull's count says. Each is held against
// the plain way below on small drawn pictures (widths round the sixteen,
// rows past the counters' reach, pad greys beyond the byte) and on real
// camera squares split at every level either side.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/CameraPictures.h"
#include "vision/SquareOpening.h"
#include "vision/TabBody.h"

using namespace smt::vision;

namespace {

bool PlainGroundGreys(const cv::Mat& grey, const cv::Mat& part, bool dark, int& middle, int& farEdge) {
  std::vector<uint8_t> ground;
  auto take = [&](int y, int x) {
    if (!part.at<uint8_t>(y, x)) ground.push_back(grey.at<uint8_t>(y, x));
  };
  for (int x = 0; x < grey.cols; ++x) take(0, x), take(grey.rows - 1, x);
  for (int y = 1; y < grey.rows - 1; ++y) take(y, 0), take(y, grey.cols - 1);
  if (ground.size() < static_cast<size_t>(grey.cols)) return false;
  std::sort(ground.begin(), ground.end());
  middle = ground[ground.size() / 2];
  farEdge = dark ? ground[ground.size() * 98 / 100] : ground[ground.size() * 2 / 100];
  return true;
}

cv::Mat PlainFilled(const cv::Mat& blob) {
  cv::Mat reach, holes;
  cv::copyMakeBorder(blob, reach, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(reach, cv::Point(0, 0), cv::Scalar(128));
  cv::compare(reach(cv::Rect(1, 1, blob.cols, blob.rows)), 0, holes, cv::CMP_EQ);
  return blob | holes;
}

bool PlainLiesIn(const cv::Mat& inner, const cv::Mat& outer) {
  for (int y = 0; y < inner.rows; ++y)
    for (int x = 0; x < inner.cols; ++x)
      if (inner.at<uint8_t>(y, x) && !outer.at<uint8_t>(y, x)) return false;
  return true;
}

HullGrowth PlainGrowth(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& blob, const cv::Mat& closed, int lo,
                       int hi) {
  HullGrowth out;
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) {
      if (blob.at<uint8_t>(y, x)) {
        ++out.own;
      } else if (closed.at<uint8_t>(y, x) && !body.at<uint8_t>(y, x)) {
        ++out.added;
        const int g = grey.at<uint8_t>(y, x);
        if (g >= lo && g <= hi) ++out.pad;
      }
    }
  return out;
}

double PlainHullPixelsAtMost(const cv::Mat& blob, const cv::Rect& box) {
  std::vector<cv::Point> ends;
  for (int y = box.y; y < box.y + box.height; ++y) {
    int first = -1, last = -1;
    for (int x = box.x; x < box.x + box.width; ++x)
      if (blob.at<uint8_t>(y, x)) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) continue;
    ends.emplace_back(first, y);
    if (last != first) ends.emplace_back(last, y);
  }
  if (ends.empty()) return 0.0;
  std::vector<cv::Point> hull;
  cv::convexHull(ends, hull);
  return std::fabs(cv::contourArea(hull)) + 0.5 * cv::arcLength(hull, true) + 2.0;
}

// Every shortcut against its plain way on one grey square and its part
// side (`part`: non-zero), and `body`, a second binary of the square.
void ExpectAsPlain(const cv::Mat& grey, const cv::Mat& part, const cv::Mat& body, const std::string& what) {
  SCOPED_TRACE(what);
  for (const bool dark : {false, true}) {
    int middle = -1, farEdge = -1, plainMiddle = -1, plainFar = -1;
    const bool found = BorderGroundGreys(grey, part, dark, middle, farEdge);
    ASSERT_EQ(found, PlainGroundGreys(grey, part, dark, plainMiddle, plainFar));
    if (found) {
      EXPECT_EQ(middle, plainMiddle);
      EXPECT_EQ(farEdge, plainFar);
    }
  }
  cv::Mat blob, plainBlob;
  cv::Rect box;
  const int area = LargestApartFromBorder(part, blob, &box);
  EXPECT_EQ(area, LargestApartFromBorder(part, plainBlob));
  ASSERT_EQ(cv::countNonZero(blob != plainBlob), 0);
  if (area > 0) {
    EXPECT_EQ(cv::countNonZero(blob(box)), area);
    EXPECT_EQ(cv::boundingRect(blob), box);
  } else {
    EXPECT_TRUE(box.empty());
  }
  const cv::Mat plainFilled = PlainFilled(blob);
  cv::Mat filled = blob.clone();
  FillBlobHoles(filled, box);
  ASSERT_EQ(cv::countNonZero(filled != plainFilled), 0);
  EXPECT_GE(BlobHullPixelsAtMost(blob, box), cv::countNonZero(plainFilled));
  EXPECT_EQ(BlobHullPixelsAtMost(blob, box), PlainHullPixelsAtMost(blob, box));
  EXPECT_EQ(BlobHullPixelsAtMost(part, cv::Rect(0, 0, part.cols, part.rows)),
            PlainHullPixelsAtMost(part, cv::Rect(0, 0, part.cols, part.rows)));
  EXPECT_EQ(SetLiesIn(part, filled), PlainLiesIn(part, filled));
  EXPECT_EQ(SetLiesIn(blob, filled), PlainLiesIn(blob, filled));
  EXPECT_EQ(SetLiesIn(body, part), PlainLiesIn(body, part));
  EXPECT_EQ(SetLiesIn(part, body), PlainLiesIn(part, body));
  // The hull's growth over the blob, outside the body, with pad greys in
  // and beyond the byte's range.
  cv::Mat closed = cv::Mat::zeros(grey.size(), CV_8UC1);
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(blob.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (!contours.empty()) {
    std::vector<cv::Point> hull;
    cv::convexHull(contours[0], hull);
    cv::fillConvexPoly(closed, hull, cv::Scalar(255));
  }
  for (const auto& [lo, hi] : std::vector<std::pair<int, int>>{
           {0, 255}, {40, 90}, {90, 90}, {-20, 10}, {250, 300}, {256, 400}, {-30, -1}, {128, 255}})
    for (const cv::Mat* under : {&body, &part}) {
      const HullGrowth got = CountHullGrowth(grey, *under, blob, closed, lo, hi);
      const HullGrowth plain = PlainGrowth(grey, *under, blob, closed, lo, hi);
      EXPECT_EQ(got.own, plain.own) << lo << ".." << hi;
      EXPECT_EQ(got.added, plain.added) << lo << ".." << hi;
      EXPECT_EQ(got.pad, plain.pad) << lo << ".." << hi;
    }
}

// A drawn square: a noisy ground, a body with a hole, a C, specks and a
// blob touching the border, `cols` wide.
cv::Mat DrawnGrey(int cols, int rows, uint32_t seed) {
  std::mt19937 random(seed);
  cv::Mat grey(rows, cols, CV_8UC1);
  cv::randu(grey, cv::Scalar(150), cv::Scalar(200));
  const cv::Point c(cols / 2, rows / 2);
  cv::rectangle(grey, cv::Rect(cols / 5, rows / 5, std::max(1, cols * 3 / 5), std::max(1, rows * 3 / 5)),
                cv::Scalar(40), cv::FILLED);
  cv::circle(grey, c, std::max(1, std::min(cols, rows) / 8), cv::Scalar(170), cv::FILLED);
  cv::ellipse(grey, cv::Point(cols / 4, rows * 3 / 4), cv::Size(std::max(1, cols / 8), std::max(1, rows / 8)), 0, 40,
              320, cv::Scalar(60), 2);
  cv::rectangle(grey, cv::Rect(0, rows / 3, std::max(1, cols / 10), std::max(1, rows / 6)), cv::Scalar(50),
                cv::FILLED);
  for (int k = 0; k < cols * rows / 50; ++k)
    grey.at<uint8_t>(static_cast<int>(random() % static_cast<uint32_t>(rows)),
                     static_cast<int>(random() % static_cast<uint32_t>(cols))) =
        static_cast<uint8_t>(random() % 256);
  return grey;
}

}  // namespace

// Small drawn squares, widths round the sixteen pixels a step counts and
// one wider than the counters hold before they are summed.
TEST(TabBodyShortcuts, DrawnSquaresAsThePlainWays) {
  for (const int cols : {3, 8, 15, 16, 17, 31, 33, 64, 95, 301, 4200})
    for (const int rows : {3, 9, 40}) {
      const cv::Mat grey = DrawnGrey(cols, rows, static_cast<uint32_t>(cols * 131 + rows));
      for (const int level : {30, 100, 165, 185}) {
        cv::Mat part, body;
        cv::threshold(grey, part, level, 255, cv::THRESH_BINARY_INV);
        cv::threshold(grey, body, level + 25, 255, cv::THRESH_BINARY_INV);
        ExpectAsPlain(grey, part, body,
                      std::to_string(cols) + " x " + std::to_string(rows) + " at " + std::to_string(level));
      }
    }
}

// The pixels a blob holds with its holes filled are never more than its
// hull's count says, for blobs of every shape: a pixel, a row, a column,
// diagonals, a ring, a C, a cross, thin and thick, and random ones.
TEST(TabBodyShortcuts, AFilledBlobNeverHoldsMoreThanItsHullSays) {
  std::vector<cv::Mat> blobs;
  auto blank = [] { return cv::Mat(cv::Mat::zeros(40, 40, CV_8UC1)); };
  cv::Mat b = blank();
  b.at<uint8_t>(20, 20) = 255;
  blobs.push_back(b);
  b = blank(), cv::line(b, {5, 20}, {34, 20}, cv::Scalar(255)), blobs.push_back(b);
  b = blank(), cv::line(b, {20, 5}, {20, 34}, cv::Scalar(255)), blobs.push_back(b);
  b = blank(), cv::line(b, {5, 5}, {34, 34}, cv::Scalar(255)), blobs.push_back(b);
  b = blank(), cv::line(b, {5, 30}, {34, 11}, cv::Scalar(255)), blobs.push_back(b);
  b = blank(), cv::circle(b, {20, 20}, 12, cv::Scalar(255), 1), blobs.push_back(b);
  b = blank(), cv::circle(b, {20, 20}, 12, cv::Scalar(255), 4), blobs.push_back(b);
  b = blank(), cv::ellipse(b, {20, 20}, {14, 9}, 30, 30, 330, cv::Scalar(255), 3), blobs.push_back(b);
  b = blank(), cv::rectangle(b, cv::Rect(6, 8, 27, 21), cv::Scalar(255), 2), blobs.push_back(b);
  b = blank(), cv::line(b, {5, 20}, {34, 20}, cv::Scalar(255), 3), cv::line(b, {20, 5}, {20, 34}, cv::Scalar(255), 3),
  blobs.push_back(b);
  std::mt19937 random(7);
  for (int k = 0; k < 40; ++k) {
    b = blank();
    for (int dot = 0; dot < 12; ++dot)
      cv::circle(b, {3 + static_cast<int>(random() % 34), 3 + static_cast<int>(random() % 34)},
                 1 + static_cast<int>(random() % 5), cv::Scalar(255), static_cast<int>(random() % 2) ? cv::FILLED : 1);
    blobs.push_back(b);
  }
  for (size_t i = 0; i < blobs.size(); ++i) {
    cv::Mat blob;
    cv::Rect box;
    if (LargestApartFromBorder(blobs[i], blob, &box) == 0) continue;
    EXPECT_GE(BlobHullPixelsAtMost(blob, box), cv::countNonZero(PlainFilled(blob))) << "blob " << i;
  }
  EXPECT_EQ(BlobHullPixelsAtMost(blank(), cv::Rect(5, 5, 10, 10)), 0.0);
}

// Real camera squares split at every level on both sides, the body a
// second split nearer the ground and the part opened as the looks open it.
TEST(TabBodyShortcuts, RealSquaresAtEveryLevelAsThePlainWays) {
  for (const std::string file : {"bottom-rotations/part08_r45.png", "bottom-rotations/part03_r00.png",
                                 "bottom-rotations/part04_r90.png"}) {
    const std::filesystem::path path = smt::test::CameraPicture(file);
    if (path.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(file);
    const cv::Mat picture = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
    ASSERT_FALSE(picture.empty()) << file;
    const int side = std::min({picture.cols, picture.rows, 420});
    const cv::Mat grey =
        picture(cv::Rect((picture.cols - side) / 2, (picture.rows - side) / 2, side, side)).clone();
    for (int level = 4; level < 252; level += 8)
      for (const bool dark : {false, true}) {
        const int type = dark ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY;
        cv::Mat part, body, opened;
        cv::threshold(grey, part, level, 255, type);
        cv::threshold(grey, body, dark ? level + 20 : level - 20, 255, type);
        const std::string what = file + " at " + std::to_string(level) + (dark ? " dark" : " bright");
        ExpectAsPlain(grey, part, body, what);
        OpenWithEllipse(part, opened, 13);
        ExpectAsPlain(grey, opened, part, what + " opened");
      }
  }
}

// The body with its tab is opened before it is weighed against the
// moulding: the opening only takes pixels away, so a body with its tab of
// too few pixels is refused before it is opened. The largest blob apart
// from the border after the opening never holds more than the body did,
// on real squares at every level and with every disc a look takes.
TEST(TabBodyShortcuts, OpeningNeverGrowsTheBody) {
  const std::string file = "bottom-rotations/part08_r45.png";
  const std::filesystem::path path = smt::test::CameraPicture(file);
  if (path.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(file);
  const cv::Mat picture = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
  ASSERT_FALSE(picture.empty()) << file;
  const int side = std::min({picture.cols, picture.rows, 300});
  const cv::Mat grey = picture(cv::Rect((picture.cols - side) / 2, (picture.rows - side) / 2, side, side)).clone();
  for (int level = 20; level < 240; level += 10) {
    cv::Mat part, whole, opened, largest;
    cv::threshold(grey, part, level, 255, cv::THRESH_BINARY_INV);
    cv::Rect box;
    if (LargestApartFromBorder(part, whole, &box) == 0) continue;
    FillBlobHoles(whole, box);
    for (const int disc : {3, 9, 27, 41}) {
      OpenWithEllipse(whole, opened, disc);
      EXPECT_LE(LargestApartFromBorder(opened, largest), cv::countNonZero(whole)) << level << " disc " << disc;
    }
  }
}
