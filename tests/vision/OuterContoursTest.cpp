// The outer contour search against the library's: the same contours, every
// point, in the same order, on noise of every density, crafted shapes
// (nested outlines, holes with parts in them, one-pixel lines, pictures
// full to their edges), windows of larger pictures, the packages' prepared
// squares and, where the folder is there, the real camera pictures'.
#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "tests/support/CameraPictures.h"
#include "tests/vision/PackageScenes.h"
#include "vision/ImageFiles.h"
#include "vision/OuterContours.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognizerGeometry.h"

using namespace smt::vision;

namespace {

void ExpectSameContours(const cv::Mat& binary, const std::string& what) {
  SCOPED_TRACE(what);
  std::vector<std::vector<cv::Point>> expected;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(binary, expected, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  const std::vector<std::vector<cv::Point>> got = BlobSearch(binary);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].size(), expected[i].size()) << "contour " << i;
    for (size_t k = 0; k < got[i].size(); ++k)
      ASSERT_EQ(got[i][k], expected[i][k]) << "contour " << i << " point " << k;
  }
  // The framed search with another offset, in a kept picture of another
  // size first: every point moved by it.
  cv::Mat framed(5, 3, CV_8UC1, cv::Scalar(9));
  FrameForContours(binary, framed);
  std::vector<std::vector<cv::Point>> moved{{{1, 1}}};
  TraceOuterContoursFramed(framed, cv::Point(6, -4), moved);
  ASSERT_EQ(moved.size(), expected.size());
  for (size_t i = 0; i < moved.size(); ++i) {
    ASSERT_EQ(moved[i].size(), expected[i].size()) << "contour " << i;
    for (size_t k = 0; k < moved[i].size(); ++k)
      ASSERT_EQ(moved[i][k], expected[i][k] + cv::Point(7, -3)) << "contour " << i << " point " << k;
  }
  // Over the smallest rectangle round the part's pixels alone, framed and
  // moved by its corner: the same contours.
  std::vector<cv::Point> part;
  cv::findNonZero(binary, part);
  if (part.empty()) return;
  const cv::Rect box = cv::boundingRect(part);
  FrameForContours(binary(box), framed);
  std::vector<std::vector<cv::Point>> boxed;
  TraceOuterContoursFramed(framed, box.tl() - cv::Point(1, 1), boxed, true);
  ASSERT_EQ(boxed.size(), expected.size());
  for (size_t i = 0; i < boxed.size(); ++i) EXPECT_EQ(boxed[i], expected[i]) << "contour " << i;
}

}  // namespace

TEST(OuterContours, SameAsTheLibraryOnEveryKindOfPicture) {
  cv::RNG rng(4242);
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 17), cv::Size(17, 1), cv::Size(2, 2), cv::Size(15, 16),
                              cv::Size(16, 15), cv::Size(33, 29), cv::Size(203, 151), cv::Size(600, 600)})
    for (const double density : {0.0, 0.02, 0.3, 0.5, 0.7, 0.97, 1.01}) {
      cv::Mat noise(size, CV_32F);
      rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
      const cv::Mat binary = noise < density;
      // Values other than 255 are part too.
      cv::Mat values(size, CV_8UC1);
      rng.fill(values, cv::RNG::UNIFORM, 1, 256);
      cv::Mat mixed = cv::Mat::zeros(size, CV_8UC1);
      values.copyTo(mixed, binary);
      ExpectSameContours(mixed, std::to_string(size.width) + "x" + std::to_string(size.height) + " noise " +
                                    std::to_string(density));
      // Blobs rather than specks: the noise opened and grown.
      cv::Mat blobs;
      cv::dilate(binary, blobs, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(5, 5)));
      ExpectSameContours(blobs, std::to_string(size.width) + "x" + std::to_string(size.height) + " blobs " +
                                    std::to_string(density));
    }
  // Rings inside rings with parts in their holes, a U whose arms start two
  // runs in the top row, single pixels, diagonal touches, one-pixel lines
  // (their outline passes each pixel twice), rows and columns full to the
  // picture's edges, a part touching every edge.
  cv::Mat m = cv::Mat::zeros(120, 130, CV_8UC1);
  cv::rectangle(m, cv::Rect(5, 5, 60, 60), cv::Scalar(255), 3);
  cv::rectangle(m, cv::Rect(15, 15, 40, 40), cv::Scalar(255), 2);
  cv::circle(m, cv::Point(35, 35), 6, cv::Scalar(255), -1);
  m.at<uint8_t>(10, 30) = 255;  // in the outer ring's hole, not in the inner one
  cv::rectangle(m, cv::Rect(75, 5, 30, 30), cv::Scalar(255), -1);
  cv::rectangle(m, cv::Rect(82, 5, 16, 22), cv::Scalar(0), -1);  // a U open at the top
  m.at<uint8_t>(0, 0) = 255;
  m.at<uint8_t>(0, 129) = 255;
  m.at<uint8_t>(119, 0) = 255;
  m.at<uint8_t>(70, 70) = 255;
  m.at<uint8_t>(71, 71) = 255;  // corner to corner: one outline
  m.at<uint8_t>(71, 69) = 255;
  cv::line(m, cv::Point(10, 80), cv::Point(60, 110), cv::Scalar(255), 1, cv::LINE_8);
  cv::line(m, cv::Point(70, 90), cv::Point(70, 118), cv::Scalar(255), 1, cv::LINE_8);
  cv::line(m, cv::Point(80, 100), cv::Point(125, 100), cv::Scalar(255), 1, cv::LINE_4);
  m.row(119).colRange(90, 130).setTo(200);
  m.col(129).rowRange(40, 119).setTo(17);
  ExpectSameContours(m, "crafted");
  ExpectSameContours(255 - m, "crafted, inverted (a part touching every edge)");
  // Parts in a band of rows between empty ones, and a part of one row.
  cv::Mat band = cv::Mat::zeros(200, 130, CV_8UC1);
  m(cv::Rect(0, 0, 130, 70)).copyTo(band(cv::Rect(0, 60, 130, 70)));
  ExpectSameContours(band, "a band of rows between empty ones");
  cv::Mat oneRow = cv::Mat::zeros(50, 40, CV_8UC1);
  oneRow.row(23).colRange(5, 30).setTo(255);
  oneRow.at<uint8_t>(23, 35) = 9;
  ExpectSameContours(oneRow, "one row");
  // A window of a larger picture (rows not one after the other).
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 2);
  cv::Mat bigBlobs;
  cv::dilate(big * 255, bigBlobs, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(2, 2)));
  ExpectSameContours(bigBlobs(cv::Rect(13, 7, 251, 200)), "window");
  // The prepared squares of every package, on a clean ground, on a noisy
  // one at a fixed level and dark on a bright ground, as the first and as
  // the smoothed look prepares them.
  for (const size_t condition : {0, 3, 4})
    for (const visiontest::PackageCase& c : visiontest::PackageCases()) {
      const visiontest::PictureCondition& k = visiontest::PictureConditions()[condition];
      const cv::Mat frame = visiontest::RenderPackage(c, k);
      const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, k.boxMm, k.pixelsPerMm);
      ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
      ExpectSameContours(PrepareSquare(frame(sq.rect), k.threshold, k.invert).binary, visiontest::PackageCaseLabel(c));
      ExpectSameContours(PrepareSquareSmoothed(frame(sq.rect), k.invert, k.threshold).binary,
                         visiontest::PackageCaseLabel(c) + " smoothed");
    }
}

// The real pictures' squares are what the synthetic ones are not: large
// ragged outlines, specks of every size, a nozzle's rings round a part.
TEST(OuterContours, SameAsTheLibraryOnTheRealPicturesSquares) {
  const std::filesystem::path dir = smt::test::CameraPicturesDir() / "bottom-rotations";
  std::error_code ec;
  if (smt::test::CameraPicturesDir().empty() || !std::filesystem::is_directory(dir, ec))
    GTEST_SKIP() << smt::test::CameraPictureMissing("bottom-rotations");
  int pictures = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    if (e.path().extension() != ".png") continue;
    const cv::Mat frame = ReadImageFile(e.path().string());
    ASSERT_FALSE(frame.empty()) << e.path();
    ++pictures;
    for (const double box : {10.0, 30.0}) {
      const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, box, 20.0);
      ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
      const std::string name = e.path().filename().string() + " box " + std::to_string(box);
      for (const bool invert : {false, true}) {
        const PreparedSquare first = PrepareSquare(frame(sq.rect), 0, invert);
        ExpectSameContours(first.binary, name);
        ExpectSameContours(PrepareSquareSmoothed(first.grey, invert, 0).binary, name + " smoothed");
      }
    }
  }
  EXPECT_GT(pictures, 0) << dir;
}
