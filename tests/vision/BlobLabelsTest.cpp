// The run-by-run blob labeller against the library's own labelling: the
// same label picture, statistics and centres, pixel for pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "tests/vision/PackageScenes.h"
#include "vision/BlobLabels.h"
#include "vision/PartRecognizers.h"
#include "vision/SquareMedian.h"
#include "vision/SquareOpening.h"
#include "vision/SquareRectMorphology.h"
#include "vision/SquareSmooth.h"

using namespace smt::vision;

namespace {

// The runs of 255 of a picture's rows, pixel by pixel (a picture of other
// values has none to give: false).
bool RunsOf(const cv::Mat& m, PixelRuns& out) {
  out.rows = m.rows;
  out.cols = m.cols;
  out.runs.clear();
  out.starts.assign(static_cast<size_t>(m.rows) + 1, 0);
  for (int y = 0; y < m.rows; ++y) {
    out.starts[static_cast<size_t>(y)] = out.runs.size();
    for (int x = 0; x < m.cols; ++x) {
      const uint8_t v = m.at<uint8_t>(y, x);
      if (v != 0 && v != 255) return false;
      if (v == 0) continue;
      if (x > 0 && m.at<uint8_t>(y, x - 1) == 255)
        out.runs.back().second = x;
      else
        out.runs.emplace_back(x, x);
    }
  }
  out.starts[static_cast<size_t>(m.rows)] = out.runs.size();
  return true;
}

void ExpectSameAsLibrary(const cv::Mat& binary, const std::string& what) {
  SCOPED_TRACE(what);
  cv::Mat libLabels, libStats, libCentroids;
  const int libN = cv::connectedComponentsWithStats(binary, libLabels, libStats, libCentroids, 8, CV_32S);
  // Kept pictures of another size and content first: every value is written.
  cv::Mat labels(7, 9, CV_32S, cv::Scalar(-5)), stats(3, 5, CV_32S, cv::Scalar(-5)), centroids(2, 2, CV_64F, cv::Scalar(-5));
  const int n = LabelBlobs(binary, labels, stats, centroids);
  ASSERT_EQ(n, libN);
  ASSERT_EQ(labels.size(), libLabels.size());
  ASSERT_EQ(labels.type(), CV_32S);
  EXPECT_EQ(cv::countNonZero(labels != libLabels), 0);
  ASSERT_EQ(stats.rows, libStats.rows);
  ASSERT_EQ(stats.type(), libStats.type());
  // The runs' label of every pixel (rows of few runs and of many), and
  // the ground beyond the picture's sides.
  BlobRuns runs;
  cv::Mat runStats, runCentroids;
  ASSERT_EQ(LabelBlobRuns(binary, runs, runStats, runCentroids), libN);
  int differ = 0;
  for (int y = 0; y < binary.rows; ++y)
    for (int x = 0; x < binary.cols; ++x) differ += runs.LabelAt(x, y) != libLabels.at<int>(y, x);
  EXPECT_EQ(differ, 0);
  for (const cv::Point p : {cv::Point(-1, 0), cv::Point(0, -1), cv::Point(binary.cols, 0), cv::Point(0, binary.rows),
                            cv::Point(binary.cols + 5, binary.rows - 1), cv::Point(-7, -7)})
    EXPECT_EQ(runs.LabelAt(p.x, p.y), 0) << p;
  // Labelled from the picture's runs: the same runs, labels, statistics
  // and centres.
  PixelRuns given;
  if (RunsOf(binary, given)) {
    BlobRuns fromRuns;
    cv::Mat fromRunsStats, fromRunsCentroids;
    ASSERT_EQ(LabelRunRows(given, fromRuns, fromRunsStats, fromRunsCentroids), libN);
    EXPECT_EQ(fromRuns.rowStart, runs.rowStart);
    ASSERT_EQ(fromRuns.runs.size(), runs.runs.size());
    for (size_t i = 0; i < runs.runs.size(); ++i) {
      EXPECT_EQ(fromRuns.runs[i].x0, runs.runs[i].x0);
      EXPECT_EQ(fromRuns.runs[i].x1, runs.runs[i].x1);
      EXPECT_EQ(fromRuns.runs[i].label, runs.runs[i].label);
    }
    EXPECT_EQ(cv::countNonZero(fromRunsStats != runStats), 0);
    ASSERT_EQ(fromRunsCentroids.size(), runCentroids.size());
    for (int i = 0; i < runCentroids.rows; ++i)
      for (int c = 0; c < 2; ++c) {
        const double a = fromRunsCentroids.at<double>(i, c), b = runCentroids.at<double>(i, c);
        EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << "label " << i << " centre " << c;
      }
  }
  for (int i = 0; i < n; ++i) {
    for (int s = 0; s < cv::CC_STAT_MAX; ++s) EXPECT_EQ(stats.at<int>(i, s), libStats.at<int>(i, s)) << "label " << i << " stat " << s;
    for (int c = 0; c < 2; ++c) {
      const double a = centroids.at<double>(i, c), b = libCentroids.at<double>(i, c);
      if (std::isnan(b))
        EXPECT_TRUE(std::isnan(a)) << "label " << i;
      else
        EXPECT_EQ(a, b) << "label " << i << " centre " << c;
    }
  }
}

}  // namespace

TEST(BlobLabels, SameAsTheLibraryOnEveryKindOfPicture) {
  cv::RNG rng(12345);
  // Noise of every density, odd and even sizes, values other than 255.
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 17), cv::Size(17, 1), cv::Size(31, 29), cv::Size(64, 64),
                              cv::Size(203, 151), cv::Size(600, 600)})
    for (const double density : {0.0, 0.05, 0.3, 0.5, 0.7, 0.95, 0.999, 1.01}) {
      cv::Mat noise(size, CV_32F);
      rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
      const cv::Mat binary = noise < density;  // density's share of the pixels
      cv::Mat values(size, CV_8UC1);
      rng.fill(values, cv::RNG::UNIFORM, 1, 256);
      cv::Mat mixed = cv::Mat::zeros(size, CV_8UC1);
      values.copyTo(mixed, binary);
      ExpectSameAsLibrary(mixed, std::to_string(size.width) + "x" + std::to_string(size.height) + " noise " +
                                      std::to_string(density));
    }
  // Blobs whose first pixels lie in one row pair in both orders, diagonal
  // touches, a ring with a blob inside, rows full to both edges.
  cv::Mat m = cv::Mat::zeros(40, 40, CV_8UC1);
  m.at<uint8_t>(1, 2) = 255;   // starts on the lower row of a pair, left
  m.at<uint8_t>(0, 10) = 255;  // starts on the upper row, right
  m.at<uint8_t>(5, 5) = 255;
  m.at<uint8_t>(6, 6) = 255;  // corner to corner: one blob
  m.at<uint8_t>(6, 4) = 255;
  cv::rectangle(m, cv::Rect(12, 12, 20, 20), cv::Scalar(255), 2);
  m.at<uint8_t>(21, 21) = 255;
  m.row(36).setTo(255);
  m.row(38).setTo(200);
  m.at<uint8_t>(38, 0) = 0;
  ExpectSameAsLibrary(m, "crafted");
  // A window of a larger picture (rows not contiguous).
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 2);
  ExpectSameAsLibrary((big * 255)(cv::Rect(13, 7, 251, 200)), "window");
  // The prepared squares of every package, dark on a bright, noisy ground,
  // as the first and as the smoothed look prepares them.
  const visiontest::PictureCondition& k = visiontest::PictureConditions()[4];
  for (const visiontest::PackageCase& c : visiontest::PackageCases()) {
    const cv::Mat frame = visiontest::RenderPackage(c, k);
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, k.boxMm, k.pixelsPerMm);
    ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
    ExpectSameAsLibrary(PrepareSquare(frame(sq.rect), k.threshold, k.invert).binary, visiontest::PackageCaseLabel(c));
    ExpectSameAsLibrary(PrepareSquareSmoothed(frame(sq.rect), k.invert, k.threshold).binary,
                        visiontest::PackageCaseLabel(c) + " smoothed");
  }
}

// The square's 3 x 3 opening against the library's, on the same kinds of
// pictures: noise of every density and grey, narrow and odd sizes, a window
// of a larger picture, in place and into another picture.
TEST(SquareOpening, SameAsTheLibrarysOpening) {
  cv::RNG rng(777);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 17), cv::Size(17, 1), cv::Size(2, 2), cv::Size(16, 3),
                              cv::Size(17, 18), cv::Size(33, 29), cv::Size(203, 151), cv::Size(600, 600)})
    for (const double density : {0.0, 0.1, 0.5, 0.9, 1.01}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " " + std::to_string(density));
      cv::Mat noise(size, CV_32F);
      rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
      const cv::Mat binary = noise < density;
      cv::Mat grey(size, CV_8UC1);
      rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
      for (const cv::Mat& m : {binary, grey}) {
        cv::Mat expected, got, inPlace = m.clone();
        cv::morphologyEx(m, expected, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
        OpenSquare3x3(m, got);
        OpenSquare3x3(inPlace, inPlace);
        EXPECT_EQ(cv::countNonZero(got != expected), 0);
        EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
      }
    }
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 2);
  const cv::Mat window = (big * 255)(cv::Rect(13, 7, 251, 200));
  cv::Mat expected, got;
  cv::morphologyEx(window, expected, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                   cv::morphologyDefaultBorderValue());
  OpenSquare3x3(window, got);
  EXPECT_EQ(cv::countNonZero(got != expected), 0);
}

// The erosion and dilation with a square against the library's: squares of
// 1 to 27 pixels (and an even one, given to the library), grey noise,
// pictures of 0 and 255, thin and tiny pictures narrower than the square,
// in place and into another picture.
TEST(SquareOpening, SquareErosionAndDilationSameAsTheLibrarys) {
  cv::RNG rng(2718);
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 23), cv::Size(23, 1), cv::Size(3, 4), cv::Size(8, 5),
                              cv::Size(40, 33), cv::Size(203, 151)})
    for (const int k : {1, 3, 5, 7, 9, 11, 15, 27, 4}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " square " + std::to_string(k));
      cv::Mat grey(size, CV_8UC1);
      rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
      cv::Mat noise(size, CV_32F);
      rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
      const cv::Mat binary = noise < 0.6;
      const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
      for (const cv::Mat& m : {grey, binary}) {
        cv::Mat expected, got, inPlace = m.clone();
        cv::erode(m, expected, kernel);
        ErodeWithSquare(m, got, k);
        ErodeWithSquare(inPlace, inPlace, k);
        EXPECT_EQ(cv::countNonZero(got != expected), 0);
        EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
        cv::dilate(m, expected, kernel);
        inPlace = m.clone();
        DilateWithSquare(m, got, k);
        DilateWithSquare(inPlace, inPlace, k);
        EXPECT_EQ(cv::countNonZero(got != expected), 0);
        EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
      }
    }
  // The two in turn are the library's opening with the picture's sides
  // repeated beyond them, also with squares wider than the picture.
  for (const cv::Size size : {cv::Size(5, 9), cv::Size(30, 20), cv::Size(203, 151)})
    for (const int k : {3, 9, 27}) {
      SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height) + " opening " + std::to_string(k));
      cv::Mat grey(size, CV_8UC1);
      rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
      cv::GaussianBlur(grey, grey, cv::Size(5, 5), 2.0);
      cv::Mat expected, got;
      cv::morphologyEx(grey, expected, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k)),
                       cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
      ErodeWithSquare(grey, got, k);
      DilateWithSquare(got, got, k);
      EXPECT_EQ(cv::countNonZero(got != expected), 0);
    }
}

// The opening with the library's ellipse, worked on rows' runs, against the
// library's own: ellipses of 1 to 61 pixels (odd and even), speckled and
// blobby pictures of every density, blobs cut by the picture's sides and
// corners (the erosion takes what lies beyond as 255), thin pictures,
// in place, a window of a larger picture, and a picture of other values
// (given to the library); the same with the ground taken beyond the
// picture's sides, and the closing.
TEST(SquareOpening, EllipseOpeningSameAsTheLibrarys) {
  cv::RNG rng(4242);
  auto expectSame = [](const cv::Mat& m, int size, const std::string& what) {
    SCOPED_TRACE(what + " ellipse " + std::to_string(size));
    cv::Mat expected, got, inPlace = m.clone();
    cv::morphologyEx(m, expected, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
    OpenWithEllipse(m, got, size);
    OpenWithEllipse(inPlace, inPlace, size);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
    EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
    // With the ground taken beyond the sides: the erosion wears away what
    // meets them (a window's, as the library does it, against the larger
    // picture's pixels beyond them; its copy's against 0).
    auto groundOpening = [size](const cv::Mat& src) {
      cv::Mat out;
      cv::morphologyEx(src, out, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)),
                       cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
      return out;
    };
    const cv::Mat copy = m.clone();
    cv::Mat groundGot, groundInPlace = copy.clone();
    OpenWithEllipseGroundBeyond(m, groundGot, size);
    OpenWithEllipseGroundBeyond(groundInPlace, groundInPlace, size);
    const cv::Mat groundExpected = groundOpening(m), copyExpected = groundOpening(copy);
    ASSERT_EQ(groundGot.size(), groundExpected.size());
    EXPECT_EQ(cv::countNonZero(groundGot != groundExpected), 0);
    EXPECT_EQ(cv::countNonZero(groundInPlace != copyExpected), 0);
    // ... and as its rows' runs (a picture of 0 and 255 only, no window).
    PixelRuns groundRuns, groundWanted;
    const bool asRuns = OpenRunsWithEllipseGroundBeyond(copy, groundRuns, size);
    PixelRuns ignored;
    EXPECT_EQ(asRuns, RunsOf(copy, ignored));
    EXPECT_FALSE(m.isSubmatrix() && OpenRunsWithEllipseGroundBeyond(m, ignored, size));
    if (asRuns) {
      ASSERT_TRUE(RunsOf(copyExpected, groundWanted));
      EXPECT_EQ(groundRuns.rows, groundWanted.rows);
      EXPECT_EQ(groundRuns.cols, groundWanted.cols);
      EXPECT_EQ(groundRuns.starts, groundWanted.starts);
      EXPECT_EQ(groundRuns.runs, groundWanted.runs);
    }
    // The closing, as the opening of the complement (a window's, as the
    // library does it, looking beyond its sides; its copy's within them).
    auto closing = [size](const cv::Mat& src) {
      cv::Mat out;
      cv::morphologyEx(src, out, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
      return out;
    };
    cv::Mat closedGot, closedInPlace = copy.clone();
    CloseWithEllipse(m, closedGot, size);
    CloseWithEllipse(closedInPlace, closedInPlace, size);
    const cv::Mat closedExpected = closing(m), closedCopyExpected = closing(copy);
    ASSERT_EQ(closedGot.size(), closedExpected.size());
    EXPECT_EQ(cv::countNonZero(closedGot != closedExpected), 0);
    EXPECT_EQ(cv::countNonZero(closedInPlace != closedCopyExpected), 0);
    // From the picture's runs to the opened picture's: every row's runs
    // as they lie in the library's opening (whole, none touching).
    PixelRuns given, opened, wanted;
    if (!RunsOf(m, given)) return;
    ASSERT_TRUE(RunsOf(expected, wanted));
    opened.rows = 3;
    opened.runs.assign(5, {1, 2});  // kept lists of another picture first
    OpenRunsWithEllipse(given, opened, size);
    EXPECT_EQ(opened.rows, wanted.rows);
    EXPECT_EQ(opened.cols, wanted.cols);
    EXPECT_EQ(opened.starts, wanted.starts);
    EXPECT_EQ(opened.runs, wanted.runs);
  };
  const int sizes[] = {1, 2, 3, 4, 5, 7, 9, 12, 15, 21, 29, 30, 49, 61};
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 40), cv::Size(40, 1), cv::Size(7, 5), cv::Size(64, 48),
                              cv::Size(203, 151)}) {
    for (const double density : {0.0, 0.3, 0.7, 0.97, 1.01}) {
      cv::Mat noise(size, CV_32F);
      rng.fill(noise, cv::RNG::UNIFORM, 0.0, 1.0);
      const cv::Mat speckled = noise < density;
      // Blobs: discs, bars and rings, some over the sides.
      cv::Mat blobs = cv::Mat::zeros(size, CV_8UC1);
      for (int i = 0; i < 6; ++i) {
        const cv::Point c(rng.uniform(-10, size.width + 10), rng.uniform(-10, size.height + 10));
        const int r = rng.uniform(1, std::max(2, std::min(size.width, size.height)));
        cv::ellipse(blobs, c, cv::Size(r, rng.uniform(1, r + 1)), rng.uniform(0, 180), 0, 360,
                    cv::Scalar(i % 3 == 2 ? 0 : 255), cv::FILLED);
      }
      cv::Mat both = blobs | (noise < density * 0.05);
      for (const int k : sizes) {
        const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height) + " density " +
                                  std::to_string(density);
        expectSame(speckled, k, where + " speckled");
        expectSame(both, k, where + " blobs");
      }
    }
  }
  cv::Mat big = cv::Mat::zeros(300, 300, CV_8UC1);
  cv::circle(big, {150, 150}, 120, cv::Scalar(255), cv::FILLED);
  cv::rectangle(big, cv::Rect(0, 140, 300, 6), cv::Scalar(255), cv::FILLED);
  expectSame(big(cv::Rect(13, 7, 251, 200)), 29, "window");
  expectSame(big, 49, "disc with a bar");
  // A body with rows of leads along its sides, notches and a dimple, opened
  // with discs up to a body's own width (rows of many runs, each covered
  // after a few of the disc's rows or not at all).
  cv::Mat leaded = cv::Mat::zeros(320, 300, CV_8UC1);
  cv::rectangle(leaded, cv::Rect(40, 60, 220, 200), cv::Scalar(255), cv::FILLED);
  for (int k = 0; k < 9; ++k) {
    cv::rectangle(leaded, cv::Rect(52 + 22 * k, 30, 9, 31), cv::Scalar(255), cv::FILLED);
    cv::rectangle(leaded, cv::Rect(52 + 22 * k, 260, 9, 31), cv::Scalar(255), cv::FILLED);
    cv::rectangle(leaded, cv::Rect(10, 72 + 20 * k, 31, 8), cv::Scalar(255), cv::FILLED);
  }
  cv::rectangle(leaded, cv::Rect(150, 60, 6, 40), cv::Scalar(0), cv::FILLED);
  cv::circle(leaded, {110, 160}, 9, cv::Scalar(0), cv::FILLED);
  for (const int k : {61, 89, 109, 151}) expectSame(leaded, k, "body with leads");
  // Pieces the erosion leaves that part and join again down the picture (a
  // thick ring, two slanting bars crossing it and each other): a row's
  // stretches grown from several of them at once.
  cv::Mat crossing = cv::Mat::zeros(260, 280, CV_8UC1);
  cv::circle(crossing, {140, 130}, 100, cv::Scalar(255), 40);
  cv::line(crossing, {20, 20}, {260, 240}, cv::Scalar(255), 34);
  cv::line(crossing, {260, 20}, {30, 250}, cv::Scalar(255), 30);
  for (const int k : {9, 21, 29, 33}) expectSame(crossing, k, "ring and crossing bars");
  cv::Mat grey(60, 70, CV_8UC1);
  rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
  expectSame(grey, 9, "grey");
  // One pixel of another value deep inside a long run of 255, or after
  // long stretches of 0 and 255 at the row's end.
  for (const cv::Point at : {cv::Point(70, 15), cv::Point(99, 12), cv::Point(40, 35)}) {
    cv::Mat odd = cv::Mat::zeros(40, 100, CV_8UC1);
    odd(cv::Rect(3, 10, 97, 20)).setTo(255);
    odd.at<uint8_t>(at) = 128;
    expectSame(odd, 9, "a pixel of 128 at " + std::to_string(at.x) + ", " + std::to_string(at.y));
  }
}

// The square's 3 x 3 median against the library's: noise of every spread
// (a few grey levels to all of them), narrow and odd sizes (the plain loop
// at the ends of rows and the edge pixels repeated), flat pictures, a
// window of a larger picture, the packages' squares as the smoothed look
// cleans them.
// The remembered opening gives what a fresh one gives, whatever was opened
// before it: the same runs by another disc, the same runs in a wider or
// taller picture, more pictures than are remembered (the oldest let go),
// and a picture asked for again after those.
TEST(SquareOpening, RememberedEllipseOpeningSameAsAFreshOne) {
  cv::RNG rng(77);
  std::vector<cv::Mat> pictures;
  for (int i = 0; i < 7; ++i) {
    cv::Mat m = cv::Mat::zeros(90, 120, CV_8UC1);
    for (int b = 0; b < 4; ++b)
      cv::ellipse(m, cv::Point(rng.uniform(0, 120), rng.uniform(0, 90)), cv::Size(rng.uniform(5, 40), rng.uniform(5, 30)),
                  rng.uniform(0, 180), 0, 360, cv::Scalar(255), cv::FILLED);
    pictures.push_back(m);
  }
  // The first picture's runs again with a column and a row of 0 more.
  cv::Mat wider = cv::Mat::zeros(90, 121, CV_8UC1), taller = cv::Mat::zeros(91, 120, CV_8UC1);
  pictures[0].copyTo(wider(cv::Rect(0, 0, 120, 90)));
  pictures[0].copyTo(taller(cv::Rect(0, 0, 120, 90)));
  pictures.push_back(wider);
  pictures.push_back(taller);
  struct Ask {
    int picture, size;
  };
  const Ask asks[] = {{0, 9},  {0, 9},  {0, 13}, {0, 9},  {7, 9},  {8, 9}, {1, 9}, {2, 9}, {3, 9},
                      {4, 9},  {5, 9},  {6, 9},  {0, 9},  {0, 13}, {6, 9}, {6, 9}, {7, 9}, {8, 13}};
  PixelRuns got;
  got.rows = 5;
  got.runs.assign(3, {4, 6});  // another picture's runs first
  for (const Ask& a : asks) {
    SCOPED_TRACE("picture " + std::to_string(a.picture) + " ellipse " + std::to_string(a.size));
    PixelRuns given, fresh;
    ASSERT_TRUE(RunsOf(pictures[static_cast<size_t>(a.picture)], given));
    OpenRunsWithEllipse(given, fresh, a.size);
    OpenRunsWithEllipseRemembered(given, got, a.size);
    EXPECT_EQ(got.rows, fresh.rows);
    EXPECT_EQ(got.cols, fresh.cols);
    EXPECT_EQ(got.starts, fresh.starts);
    EXPECT_EQ(got.runs, fresh.runs);
  }
}

TEST(SquareMedian, SameAsTheLibrarysMedian) {
  cv::RNG rng(991);
  auto expectSame = [](const cv::Mat& m, const std::string& what) {
    SCOPED_TRACE(what);
    cv::Mat expected, got(3, 4, CV_8UC1, cv::Scalar(7));
    cv::medianBlur(m, expected, 3);
    MedianSquare3x3(m, got);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
  };
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 17), cv::Size(17, 1), cv::Size(2, 2), cv::Size(31, 3),
                              cv::Size(32, 5), cv::Size(33, 29), cv::Size(65, 64), cv::Size(203, 151),
                              cv::Size(600, 600)})
    for (const int spread : {1, 4, 40, 256}) {
      cv::Mat grey(size, CV_8UC1);
      rng.fill(grey, cv::RNG::UNIFORM, 128 - spread / 2, 128 - spread / 2 + spread);
      expectSame(grey, std::to_string(size.width) + "x" + std::to_string(size.height) + " spread " +
                           std::to_string(spread));
      cv::Mat specks = grey.clone();
      rng.fill(specks, cv::RNG::UNIFORM, 0, 256);
      expectSame(((specks < 20) & 255) | ((specks > 235) & grey), std::to_string(size.width) + " specks");
    }
  expectSame(cv::Mat(40, 70, CV_8UC1, cv::Scalar(0)), "black");
  expectSame(cv::Mat(40, 70, CV_8UC1, cv::Scalar(255)), "white");
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 256);
  expectSame(big(cv::Rect(13, 7, 251, 200)), "window");
  const visiontest::PictureCondition& k = visiontest::PictureConditions()[3];
  for (const visiontest::PackageCase& c : visiontest::PackageCases()) {
    const cv::Mat frame = visiontest::RenderPackage(c, k);
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, k.boxMm, k.pixelsPerMm);
    ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
    expectSame(PrepareSquare(frame(sq.rect), k.threshold, k.invert).grey, visiontest::PackageCaseLabel(c));
  }
}

// The smoothed look's 5 x 5 Gaussian against the library's: noise of every
// spread, widths round the sixteen-pixel blocks, one to five rows (the
// reflection at both ends at once), flat pictures, a window of a larger
// picture (which the library smooths its own way), the packages' squares as
// the smoothed look cleans them.
TEST(SquareSmooth, SameAsTheLibrarysGaussian) {
  cv::RNG rng(4711);
  auto expectSame = [](const cv::Mat& m, const std::string& what) {
    SCOPED_TRACE(what);
    cv::Mat expected, got(2, 9, CV_8UC1, cv::Scalar(3));
    cv::GaussianBlur(m, expected, cv::Size(5, 5), 1.2);
    SmoothSquare5x5(m, got);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
  };
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(15, 9), cv::Size(16, 1), cv::Size(16, 2), cv::Size(17, 3),
                              cv::Size(31, 4), cv::Size(32, 5), cv::Size(33, 6), cv::Size(203, 151),
                              cv::Size(600, 600)})
    for (const int spread : {1, 9, 256}) {
      cv::Mat grey(size, CV_8UC1);
      rng.fill(grey, cv::RNG::UNIFORM, 128 - spread / 2, 128 - spread / 2 + spread);
      expectSame(grey, std::to_string(size.width) + "x" + std::to_string(size.height) + " spread " +
                           std::to_string(spread));
    }
  expectSame(cv::Mat(40, 70, CV_8UC1, cv::Scalar(0)), "black");
  expectSame(cv::Mat(40, 70, CV_8UC1, cv::Scalar(255)), "white");
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 256);
  expectSame(big(cv::Rect(13, 7, 251, 200)), "window");
  const visiontest::PictureCondition& k = visiontest::PictureConditions()[3];
  for (const visiontest::PackageCase& c : visiontest::PackageCases()) {
    const cv::Mat frame = visiontest::RenderPackage(c, k);
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, k.boxMm, k.pixelsPerMm);
    ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
    cv::Mat cleaned;
    MedianSquare3x3(PrepareSquare(frame(sq.rect), k.threshold, k.invert).grey, cleaned);
    expectSame(cleaned, visiontest::PackageCaseLabel(c));
  }
}

// The square split at a level and opened in one pass against the library's
// threshold then opening, with its count of part pixels: every kind of
// level (below, at and beyond the grey range), both sides, narrow and odd
// sizes, a window, in place.
TEST(SquareOpening, SplitAndOpenedAsTheLibrarysThresholdThenOpening) {
  cv::RNG rng(2024);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  cv::Mat big(300, 300, CV_8UC1);
  rng.fill(big, cv::RNG::UNIFORM, 0, 256);
  std::vector<std::pair<std::string, cv::Mat>> pictures{{"window", big(cv::Rect(13, 7, 251, 200))}};
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(1, 17), cv::Size(17, 1), cv::Size(15, 4), cv::Size(16, 3),
                              cv::Size(33, 29), cv::Size(600, 600), cv::Size(8200, 3)}) {
    cv::Mat grey(size, CV_8UC1);
    rng.fill(grey, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(grey, grey, cv::Size(5, 5), 2.0);  // patches, not only specks
    pictures.emplace_back(std::to_string(size.width) + "x" + std::to_string(size.height), grey);
  }
  for (const auto& [name, grey] : pictures)
    for (const int level : {-1, 0, 1, 100, 127, 128, 200, 254, 255, 300})
      for (const bool invert : {false, true}) {
        SCOPED_TRACE(name + " level " + std::to_string(level) + (invert ? " inverted" : ""));
        cv::Mat expected, got(3, 3, CV_8UC1, cv::Scalar(1)), inPlace = grey.clone();
        cv::threshold(grey, expected, level, 255, invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
        cv::morphologyEx(expected, expected, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
        const uint64_t kept = SplitAndOpenSquare3x3(grey, level, invert, got);
        const uint64_t keptInPlace = SplitAndOpenSquare3x3(inPlace, level, invert, inPlace);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(cv::countNonZero(got != expected), 0);
        EXPECT_EQ(cv::countNonZero(inPlace != expected), 0);
        // The part pixels counted on the way.
        EXPECT_EQ(kept, static_cast<uint64_t>(cv::countNonZero(expected)));
        EXPECT_EQ(keptInPlace, kept);
      }
}

// The colour square's grey against the library's: every colour value
// (random and the extremes), widths round the sixteen-pixel blocks and a
// window of a larger picture (rows not one after the other).
TEST(SquareSmooth, GreyAsTheLibrarysConversion) {
  cv::RNG rng(1357);
  auto expectSame = [](const cv::Mat& m, const std::string& what) {
    SCOPED_TRACE(what);
    cv::Mat expected, got(1, 2, CV_8UC1, cv::Scalar(5));
    cv::cvtColor(m, expected, cv::COLOR_BGR2GRAY);
    GreyOfColourSquare(m, got);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_EQ(cv::countNonZero(got != expected), 0);
  };
  for (const int width : {1, 15, 16, 17, 31, 32, 33, 49, 600, 613}) {
    cv::Mat colour(7, width, CV_8UC3);
    rng.fill(colour, cv::RNG::UNIFORM, 0, 256);
    expectSame(colour, "width " + std::to_string(width));
    expectSame(cv::Mat(3, width, CV_8UC3, cv::Scalar(255, 255, 255)), "white, width " + std::to_string(width));
    expectSame(cv::Mat(3, width, CV_8UC3, cv::Scalar(0, 0, 255)), "red, width " + std::to_string(width));
  }
  cv::Mat big(200, 300, CV_8UC3);
  rng.fill(big, cv::RNG::UNIFORM, 0, 256);
  expectSame(big(cv::Rect(13, 7, 251, 150)), "window");
  expectSame(big(cv::Rect(284, 190, 16, 10)), "window at the picture's last bytes");
}
