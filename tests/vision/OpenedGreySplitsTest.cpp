// A grey square split at one level after another and opened: each split
// the same to the bit, with the same count of part pixels, as the library's
// threshold then 3 x 3 opening of that level alone, however often the
// square was split before, whichever squares came between, and on either
// side of the level.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CameraPictures.h"
#include "tests/vision/CameraSquares.h"
#include "vision/SquareMedian.h"
#include "vision/SquareOpening.h"
#include "vision/SquareSmooth.h"

using namespace smt::vision;

namespace {

// The library's split of `grey` at `level`, opened, and its part's pixels.
cv::Mat LibrarySplitOpened(const cv::Mat& grey, int level, bool invert) {
  static const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat out;
  cv::threshold(grey, out, level, 255, invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
  cv::morphologyEx(out, out, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                   cv::morphologyDefaultBorderValue());
  return out;
}

// `grey` split at `level` as the library splits and opens it, with its count.
void ExpectAsLibrary(const cv::Mat& grey, int level, bool invert, const std::string& what) {
  SCOPED_TRACE(what + " level " + std::to_string(level) + (invert ? " dark side" : " bright side"));
  const cv::Mat expected = LibrarySplitOpened(grey, level, invert);
  cv::Mat got(2, 2, CV_8UC1, cv::Scalar(7));
  const uint64_t kept = SplitAndOpenSquare3x3(grey, level, invert, got);
  ASSERT_EQ(got.size(), expected.size());
  ASSERT_EQ(cv::countNonZero(got != expected), 0);
  ASSERT_EQ(kept, static_cast<uint64_t>(cv::countNonZero(expected)));
}

cv::Mat Patches(cv::RNG& rng, cv::Size size) {
  cv::Mat grey(size, CV_8UC1);
  rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 2.0);
  return grey;
}

}  // namespace

// Squares of every shape a look meets (narrow, odd, a window of a larger
// picture), each split at many levels in a row and on both sides; then
// more squares than are kept, taken in turn; then a square one pixel off
// one split before, and one split in place (the split written over it).
TEST(OpenedGreySplits, EverySplitAsTheLibrarysOfThatLevelAlone) {
  cv::RNG rng(4711);
  cv::Mat large = Patches(rng, cv::Size(400, 300));
  std::vector<std::pair<std::string, cv::Mat>> squares{{"window", large(cv::Rect(11, 5, 333, 251))}};
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 9), cv::Size(9, 1), cv::Size(31, 4), cv::Size(32, 3),
                              cv::Size(33, 33), cv::Size(65, 2), cv::Size(250, 250)})
    squares.emplace_back(std::to_string(size.width) + "x" + std::to_string(size.height), Patches(rng, size));
  const std::vector<int> levels{-1, 0, 1, 60, 127, 128, 200, 254, 255, 300};
  for (const auto& [name, grey] : squares)
    for (const bool invert : {false, true})
      for (const int level : levels) ExpectAsLibrary(grey, level, invert, name);
  // Taken in turn, one level each time round.
  for (const int level : levels)
    for (const auto& [name, grey] : squares)
      for (const bool invert : {false, true}) ExpectAsLibrary(grey, level, invert, name + " in turn");
  // One pixel off a square split many times: its own split.
  const cv::Mat& split = squares.back().second;
  for (const bool invert : {false, true}) {
    for (const int level : {100, 130}) ExpectAsLibrary(split, level, invert, "before the change");
    cv::Mat changed = split.clone();
    changed.at<uint8_t>(125, 125) = static_cast<uint8_t>(255 - changed.at<uint8_t>(125, 125));
    for (const int level : {100, 130}) ExpectAsLibrary(changed, level, invert, "one pixel off");
  }
  // In place: the square's own memory written over by its split.
  for (const int level : {90, 140}) {
    cv::Mat inPlace = split.clone();
    const cv::Mat expected = LibrarySplitOpened(split, level, true);
    const uint64_t kept = SplitAndOpenSquare3x3(inPlace, level, true, inPlace);
    EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
    EXPECT_EQ(kept, static_cast<uint64_t>(cv::countNonZero(expected)));
  }
}

// Real camera squares as a look takes them (the grey and its smoothed
// form) split at every level on both sides, one after the other as the
// looks at a frame's levels split them.
TEST(OpenedGreySplits, RealSquaresAtEveryLevelAsTheLibrarys) {
  for (const std::string file : {"bottom-rotations/part03_r00.png", "bottom-rotations/part08_r45.png"}) {
    const visiontest::CameraSquare got = visiontest::MiddleSquareOfPicture(file);
    if (!got.missing.empty()) GTEST_SKIP() << got.missing;
    ASSERT_FALSE(got.square.empty()) << file;
    const cv::Mat square = got.square;
    cv::Mat cleaned, smoothed;
    MedianSquare3x3(square, cleaned);
    SmoothSquare5x5(cleaned, smoothed);
    for (int level = 0; level < 256; level += 3)
      for (const bool invert : {false, true}) {
        ExpectAsLibrary(square, level, invert, file);
        ExpectAsLibrary(smoothed, level, invert, file + " smoothed");
      }
  }
}
