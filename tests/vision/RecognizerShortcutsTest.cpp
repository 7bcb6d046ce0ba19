// The recognisers' shortcuts give the library's answers to the last bit:
// each is held against the plain library call (or the plain search it
// replaces) on the contours of every package picture an operator meets and
// on tables of drawings with thin and thick lines, discs, rings and turned
// bars, where contours pass pixels twice and hulls have flat sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/Machine.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/CameraSquares.h"
#include "tests/vision/PackageScenes.h"
#include "vision/CornerRecognizers.h"
#include "vision/PackageRecognizers.h"
#include "vision/PartRecognizers.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareOpening.h"

using namespace smt::vision;

namespace {

bool SameBits(const cv::RotatedRect& a, const cv::RotatedRect& b) {
  return a.center.x == b.center.x && a.center.y == b.center.y && a.size.width == b.size.width &&
         a.size.height == b.size.height && std::memcmp(&a.angle, &b.angle, sizeof a.angle) == 0;
}

// The library's answers the shortcuts replace.
std::vector<cv::Point> LibraryHull(const Contour& c) {
  std::vector<cv::Point> hull;
  cv::convexHull(c, hull, false, true);
  return hull;
}
cv::Point2f LibraryCircleCentre(const Contour& c, float& radius) {
  cv::Point2f centre;
  cv::minEnclosingCircle(c.size() > 64 ? LibraryHull(c) : c, centre, radius);
  return centre;
}

// Every shortcut on one contour against the library; returns the number of
// contours checked (1).
int ExpectLibraryAnswers(const Contour& c, const std::string& what) {
  std::vector<cv::Point> hull;
  ContourHull(c, hull);
  EXPECT_EQ(hull, LibraryHull(c)) << what << ", " << c.size() << " points";
  EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), cv::minAreaRect(c))) << what;
  EXPECT_TRUE(SameBits(MinAreaRectNormalized(c), NormalizeRotatedRect(cv::minAreaRect(c)))) << what;
  EXPECT_EQ(BlobCentre(c), RoundPoint(cv::minAreaRect(c).center)) << what;
  float r = 0.f, libraryR = 0.f;
  const cv::Point2f centre = CircleCentre(c, &r);
  const cv::Point2f libraryCentre = LibraryCircleCentre(c, libraryR);
  EXPECT_TRUE(centre.x == libraryCentre.x && centre.y == libraryCentre.y && r == libraryR) << what;
  return 1;
}

// Drawings of the kinds the recognisers make and meet.
cv::Mat Drawing(unsigned seed) {
  cv::Mat m = cv::Mat::zeros(420, 420, CV_8UC1);
  cv::RNG rng(seed);
  const int count = 1 + static_cast<int>(seed % 7);
  for (int i = 0; i < count; ++i) {
    const cv::Point a(rng.uniform(0, 420), rng.uniform(0, 420)), b(rng.uniform(0, 420), rng.uniform(0, 420));
    switch ((seed + static_cast<unsigned>(i)) % 5) {
      case 0:  // thin lines: the contour passes their pixels twice
        cv::line(m, a, b, cv::Scalar(255), 1, cv::LINE_8);
        break;
      case 1:
        cv::line(m, a, b, cv::Scalar(255), 2, cv::LINE_8);
        break;
      case 2:
        cv::circle(m, a, rng.uniform(1, 70), cv::Scalar(255), cv::FILLED, cv::LINE_8);
        break;
      case 3:
        cv::circle(m, a, rng.uniform(2, 70), cv::Scalar(255), rng.uniform(1, 3), cv::LINE_8);
        break;
      default: {
        // Turned bars, some square to the picture (flat top and bottom rows).
        const float turn = (seed % 3 == 0) ? 0.f : static_cast<float>(rng.uniform(0.0, 180.0));
        const cv::RotatedRect bar(a, cv::Size2f(rng.uniform(2.f, 120.f), rng.uniform(2.f, 60.f)), turn);
        cv::Point2f q[4];
        bar.points(q);
        std::vector<cv::Point> poly(q, q + 4);
        cv::fillConvexPoly(m, poly, cv::Scalar(255), cv::LINE_8);
      }
    }
  }
  return m;
}

TEST(RecognizerShortcuts, ContourHullRectangleAndCircleAreTheLibrarysOnDrawings) {
  int checked = 0, passedTwice = 0;
  for (unsigned seed = 1; seed <= 160; ++seed) {
    for (const Contour& c : BlobSearch(Drawing(seed))) {
      checked += ExpectLibraryAnswers(c, "drawing " + std::to_string(seed));
      std::vector<cv::Point> sorted = c;
      std::sort(sorted.begin(), sorted.end(), [](cv::Point a, cv::Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      passedTwice += std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    }
  }
  // The table holds long outlines and contours that pass pixels twice.
  EXPECT_GT(checked, 300);
  EXPECT_GT(passedTwice, 50);
}

// A long outline measured again takes the rectangle measured before: the
// library's to the bit whether it is measured first, again, after many
// others have pushed it out, or afresh (OutlinesMeasuredAfresh); and an
// outline of as many points moved by a pixel, or turned round the other
// way, is measured as itself, not taken for the one before.
TEST(RecognizerShortcuts, OutlineMeasuredAgainIsTheLibrarysRectangle) {
  int longOnes = 0;
  for (unsigned seed = 1; seed <= 160; ++seed) {
    const ContourList contours = BlobSearch(Drawing(seed));
    for (const Contour& c : contours) {
      const std::string what = "drawing " + std::to_string(seed) + ", " + std::to_string(c.size()) + " points";
      longOnes += c.size() > kShortContour ? 1 : 0;
      const cv::RotatedRect library = cv::minAreaRect(c);
      EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), library)) << what << ", first";
      EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), library)) << what << ", again";
      Contour moved = c;
      for (cv::Point& p : moved) p += cv::Point(1, 0);
      EXPECT_TRUE(SameBits(MinAreaRectOfContour(moved), cv::minAreaRect(moved))) << what << ", moved";
      const Contour reversed(c.rbegin(), c.rend());
      EXPECT_TRUE(SameBits(MinAreaRectOfContour(reversed), cv::minAreaRect(reversed))) << what << ", reversed";
      {
        const OutlinesMeasuredAfresh afresh;
        EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), library)) << what << ", afresh";
      }
    }
    // The first drawing's outlines once more, after every later one.
    if (seed > 1)
      for (const Contour& c : BlobSearch(Drawing(1)))
        EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), cv::minAreaRect(c))) << "drawing 1 after " << seed;
  }
  EXPECT_GT(longOnes, 40);
}

TEST(RecognizerShortcuts, BlobSearchWithinThePartsBoxIsTheLibrarysSearchOfTheWholePicture) {
  // Drawings that reach the picture's sides, thin lines, rings with holes,
  // and the empty picture: the search over the smallest rectangle round the
  // part's pixels gives the library's contours of the whole picture, in
  // its order, and the chip types' recognisers given that rectangle their
  // results on the whole picture.
  int checked = 0;
  for (unsigned seed = 0; seed <= 160; ++seed) {
    const cv::Mat m = seed == 0 ? cv::Mat::zeros(64, 80, CV_8UC1) : Drawing(seed);
    const cv::Rect box = cv::boundingRect(m);
    SCOPED_TRACE("drawing " + std::to_string(seed));
    std::vector<std::vector<cv::Point>> library;
    cv::findContours(m, library, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    EXPECT_EQ(BlobSearch(m, &box), library);
    EXPECT_EQ(BlobSearch(m), library);
    EXPECT_TRUE(SameBits(RecognizeGeneral(m, &box), RecognizeGeneral(m)));
    EXPECT_TRUE(SameBits(RecognizeResistance(m, &box), RecognizeResistance(m)));
    EXPECT_TRUE(SameBits(RecognizeCapacitance(m, &box), RecognizeCapacitance(m)));
    checked += static_cast<int>(library.size());
  }
  EXPECT_GT(checked, 300);
}

// The blobs searched within a rectangle again are the library's contours
// whether the same pixels were searched just before (with other searches
// between), a pixel of them changed since, the rectangle moved over the
// same picture, or the search made afresh (OutlinesMeasuredAfresh); the
// body's contours as the recognisers' checks trace them (OuterContoursOf)
// alike.
TEST(RecognizerShortcuts, BlobsSearchedAgainWithinARectangleAreTheLibrarysContours) {
  int checked = 0;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    cv::Mat m = Drawing(seed);
    const cv::Rect box = cv::boundingRect(m);
    if (box.empty()) continue;
    SCOPED_TRACE("drawing " + std::to_string(seed));
    auto library = [](const cv::Mat& picture) {
      std::vector<std::vector<cv::Point>> contours;
      cv::findContours(picture, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
      return contours;
    };
    const ContourList first = library(m);
    EXPECT_EQ(BlobSearch(m, &box), first);
    // Other pictures searched between.
    const cv::Mat other = Drawing(seed + 1000);
    const cv::Rect otherBox = cv::boundingRect(other);
    if (!otherBox.empty()) EXPECT_EQ(BlobSearch(other, &otherBox), library(other));
    EXPECT_EQ(BlobSearch(m, &box), first);
    std::vector<std::vector<cv::Point>> traced;
    detail::OuterContoursOf(m, traced, &box);
    EXPECT_EQ(traced, first);
    // A larger rectangle round the same pixels.
    const cv::Rect wider = (box - cv::Point(1, 1) + cv::Size(2, 2)) & cv::Rect(0, 0, m.cols, m.rows);
    EXPECT_EQ(BlobSearch(m, &wider), first);
    // One pixel of the part cleared, within the same rectangle.
    const cv::Point at = first[0][first[0].size() / 2];
    m.at<uint8_t>(at) = 0;
    EXPECT_EQ(BlobSearch(m, &box), library(m));
    {
      const OutlinesMeasuredAfresh afresh;
      EXPECT_EQ(BlobSearch(m, &box), library(m));
    }
    checked += static_cast<int>(first.size());
  }
  EXPECT_GT(checked, 200);
}

// The same on a real camera square split at many levels, either side: each
// split's blobs searched within their box twice (the second time taken as
// searched), and every long outline measured twice, against the library.
TEST(RecognizerShortcuts, BlobsAndOutlinesTakenAgainAreTheLibrarysOnACameraSquare) {
  const std::string file = "bottom-rotations/part03_r00.png";
  const visiontest::CameraSquare got = visiontest::MiddleSquareOfPicture(file);
  if (!got.missing.empty()) GTEST_SKIP() << got.missing;
  ASSERT_FALSE(got.square.empty()) << file;
  const cv::Mat square = got.square;
  int longOnes = 0;
  for (int level = 40; level < 240; level += 20)
    for (const bool dark : {false, true}) {
      SCOPED_TRACE(file + " level " + std::to_string(level) + (dark ? " dark" : ""));
      cv::Mat b;
      SplitAndOpenSquare3x3(square, level, dark, b);
      const cv::Rect box = cv::boundingRect(b);
      if (box.empty()) continue;
      std::vector<std::vector<cv::Point>> library;
      cv::findContours(b, library, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
      EXPECT_EQ(BlobSearch(b, &box), library);
      EXPECT_EQ(BlobSearch(b, &box), library);
      for (const Contour& c : library) {
        if (c.size() <= kShortContour) continue;
        ++longOnes;
        const cv::RotatedRect r = cv::minAreaRect(c);
        EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), r));
        EXPECT_TRUE(SameBits(MinAreaRectOfContour(c), r));
      }
    }
  EXPECT_GT(longOnes, 20);
}

TEST(RecognizerShortcuts, ContourHullRectangleAndCircleAreTheLibrarysOnPackagePictures) {
  for (const visiontest::PackageCase& pc : visiontest::PackageCases()) {
    for (size_t k = 0; k < visiontest::PictureConditions().size(); ++k) {
      const visiontest::PictureCondition& cond = visiontest::PictureConditions()[k];
      const cv::Mat frame = visiontest::RenderPackage(pc, cond);
      const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, cond.boxMm, cond.pixelsPerMm);
      ASSERT_EQ(sq.status, SearchSquare::Status::Ok);
      const cv::Mat binary = PrepareBinarySquare(frame(sq.rect), cond.threshold, cond.invert);
      const std::string what = visiontest::PackageCaseLabel(pc) + ", picture " + std::to_string(k);
      const ContourList blobs = BlobSearch(binary);
      for (const Contour& c : blobs) ExpectLibraryAnswers(c, what);
      // The long outlines read back from the scratch area: thick outlines
      // round every blob, joined by the centres' hull.
      std::vector<cv::Point> centres;
      for (const Contour& c : blobs) centres.push_back(BlobCentre(c));
      ScratchArea scratch(binary.size());
      scratch.Outlines(blobs, 2);
      scratch.ClosedHull(centres);
      for (const Contour& c : scratch.Extract()) ExpectLibraryAnswers(c, what + ", scratch outline");
    }
  }
}

}  // namespace

namespace {

// The ball grid with a mark as it was read before the search measured only
// the blobs that can reach far enough: every centre worked out, every pair
// compared.
cv::RotatedRect TriangleMarkMeasuringEveryBlob(const cv::Mat& binary) {
  const ContourList contours = BlobSearch(binary);
  if (contours.size() < 5) return NotFoundRect();
  const int n = static_cast<int>(contours.size());
  std::vector<cv::Point> centre(n);
  std::vector<float> radius(n);
  for (int i = 0; i < n; ++i) centre[i] = RoundPoint(LibraryCircleCentre(contours[i], radius[i]));
  auto distance = [&](int i, int j) {
    const int64_t dx = centre[i].x - centre[j].x, dy = centre[i].y - centre[j].y;
    return dx * dx + dy * dy;
  };
  int fi = 0, fj = 0;
  int64_t best = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j)
      if (distance(i, j) > best) {
        best = distance(i, j);
        fi = i;
        fj = j;
      }
  const int mark = radius[fi] > radius[fj] ? fi : fj;
  std::vector<int> rest;
  for (int i = 0; i < n; ++i)
    if (i != mark) rest.push_back(i);
  std::vector<double> dist;
  std::vector<std::pair<int, int>> pairs;
  for (size_t p = 0; p < rest.size(); ++p)
    for (size_t q = p + 1; q < rest.size(); ++q) {
      dist.push_back(static_cast<double>(distance(rest[p], rest[q])));
      pairs.emplace_back(rest[p], rest[q]);
    }
  const std::vector<int> picked = PickRankedIndices(dist, 2, true);
  if (picked.size() < 2) return NotFoundRect();
  ScratchArea scratch(binary.size());
  for (int k : picked) scratch.Line(centre[pairs[k].first], centre[pairs[k].second]);
  return scratch.ReExtract();
}

// Ball grids with and without a mark, at turns and sizes, balls missing,
// and stray blobs round them.
cv::Mat BallGrid(unsigned seed) {
  cv::Mat m = cv::Mat::zeros(600, 600, CV_8UC1);
  cv::RNG rng(seed);
  const int rows = rng.uniform(2, 12), cols = rng.uniform(2, 12);
  const double pitch = rng.uniform(14.0, 44.0), turn = seed % 4 == 0 ? 0.0 : rng.uniform(-90.0, 90.0);
  const int ball = std::max(2, static_cast<int>(pitch * rng.uniform(0.2, 0.4)));
  const cv::Point2d middle(rng.uniform(250.0, 350.0), rng.uniform(250.0, 350.0));
  auto at = [&](double x, double y) {
    const double a = turn * CV_PI / 180.0;
    return cv::Point(cvRound(middle.x + x * std::cos(a) - y * std::sin(a)), cvRound(middle.y + x * std::sin(a) + y * std::cos(a)));
  };
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < cols; ++k)
      if (rng.uniform(0, 20) != 0) cv::circle(m, at((k - (cols - 1) / 2.0) * pitch, (r - (rows - 1) / 2.0) * pitch), ball, cv::Scalar(255), cv::FILLED);
  if (seed % 3 != 0)
    cv::circle(m, at(-(cols / 2.0 + 0.6) * pitch, -(rows / 2.0 + 0.6) * pitch), ball + 3, cv::Scalar(255), cv::FILLED);
  for (int s = static_cast<int>(seed % 5); s > 0; --s)
    cv::circle(m, cv::Point(rng.uniform(0, 600), rng.uniform(0, 600)), rng.uniform(1, 12), cv::Scalar(255), cv::FILLED);
  return m;
}

TEST(RecognizerShortcuts, BallGridWithAMarkMeasuresOnlyFarBlobsAndReadsAsEveryBlobMeasured) {
  int found = 0;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    const cv::Mat m = BallGrid(seed);
    const cv::RotatedRect r = RecognizeBgaTriangleMark(m);
    EXPECT_TRUE(SameBits(r, TriangleMarkMeasuringEveryBlob(m))) << "grid " << seed;
    found += !IsNotFound(r);
  }
  // Nearly every grid reads as a part.
  EXPECT_GT(found, 100);
  for (const visiontest::PackageCase& pc : visiontest::PackageCases())
    for (size_t k = 0; k < visiontest::PictureConditions().size(); ++k) {
      const visiontest::PictureCondition& cond = visiontest::PictureConditions()[k];
      const cv::Mat frame = visiontest::RenderPackage(pc, cond);
      const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, cond.boxMm, cond.pixelsPerMm);
      const cv::Mat binary = PrepareBinarySquare(frame(sq.rect), cond.threshold, cond.invert);
      EXPECT_TRUE(SameBits(RecognizeBgaTriangleMark(binary), TriangleMarkMeasuringEveryBlob(binary)))
          << visiontest::PackageCaseLabel(pc) << ", picture " << k;
    }
}

}  // namespace

namespace {

// The turn refinement read plainly: the disc drawn, every pixel of its box
// looked at one by one, the weights as a float picture made by the
// library's conversion and thresholds, and the library's moments of it.
void RefineByLibraryMoments(const cv::Mat& grey, const cv::Mat& binary, cv::RotatedRect& rect) {
  const double radius = 0.5 * std::hypot(rect.size.width, rect.size.height) * 1.05 + 3.0;
  const cv::Point centre = RoundPoint(rect.center);
  const int r = static_cast<int>(std::ceil(radius));
  const cv::Rect box =
      cv::Rect(centre.x - r - 1, centre.y - r - 1, 2 * r + 3, 2 * r + 3) & cv::Rect(0, 0, binary.cols, binary.rows);
  if (box.empty()) return;
  cv::Mat disc = cv::Mat::zeros(box.size(), CV_8UC1);
  cv::circle(disc, centre - box.tl(), r, cv::Scalar(255), cv::FILLED);
  uint64_t partCount = 0, discCount = 0, partSum = 0, discSum = 0;
  for (int y = 0; y < box.height; ++y)
    for (int x = 0; x < box.width; ++x) {
      if (!disc.at<uint8_t>(y, x)) continue;
      const uint8_t g = grey(box).at<uint8_t>(y, x);
      ++discCount;
      discSum += g;
      if (binary(box).at<uint8_t>(y, x)) {
        ++partCount;
        partSum += g;
      }
    }
  const uint64_t groundCount = discCount - partCount, groundSum = discSum - partSum;
  if (partCount < 20 || groundCount < 20) return;
  const double fg = static_cast<double>(partSum) * (1.0 / static_cast<double>(partCount));
  const double bg = static_cast<double>(groundSum) * (1.0 / static_cast<double>(groundCount));
  if (std::fabs(fg - bg) < 10.0) return;
  cv::Mat w;
  grey(box).convertTo(w, CV_32F, 1.0 / (fg - bg), -bg / (fg - bg));
  cv::threshold(w, w, 1.0, 1.0, cv::THRESH_TRUNC);
  cv::threshold(w, w, 0.0, 0.0, cv::THRESH_TOZERO);
  w.setTo(0, disc == 0);
  const cv::Moments m = cv::moments(w, false);
  if (m.m00 < 20.0) return;
  const double a = m.mu20 / m.m00, b = m.mu11 / m.m00, c = m.mu02 / m.m00;
  const double mean = 0.5 * (a + c), spread = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  if (mean - spread <= 0.0 || mean + spread < 1.3 * (mean - spread)) return;
  const double axis = 0.5 * std::atan2(2.0 * b, a - c) * 180.0 / CV_PI;
  double d = std::fmod(axis - rect.angle, 90.0);
  if (d > 45.0) d -= 90.0;
  if (d <= -45.0) d += 90.0;
  if (std::fabs(d) < 2.0) rect.angle = static_cast<float>(rect.angle + d);
}

// Chips (and a body) at many turns, sizes, grounds, noise and dark parts
// on bright grounds, some cut by the square's edge: the refined turn is the
// plain reading's to the last bit.
TEST(RecognizerShortcuts, TurnRefinementIsThePlainReadingOfTheLibrarysMoments) {
  int moved = 0, cases = 0;
  for (size_t k = 0; k < visiontest::PictureConditions().size(); ++k)
    for (int turn = 0; turn < 8; ++turn) {
      visiontest::PictureCondition cond = visiontest::PictureConditions()[k];
      cond.pose.turnDeg += turn * 7.3;
      // Off the middle far enough that the disc is cut by the square's edge.
      if (turn == 7) cond.pose.offsetMm = {cond.boxMm * 0.42, cond.boxMm * 0.1};
      for (const visiontest::PackageCase& pc : {visiontest::PackageCases()[0], visiontest::PackageCases()[1]}) {
        const cv::Mat frame = visiontest::RenderPackage(pc, cond, 11 + static_cast<unsigned>(turn));
        const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, cond.boxMm, cond.pixelsPerMm);
        const PreparedSquare prepared = PrepareSquare(frame(sq.rect), cond.threshold, cond.invert);
        const cv::RotatedRect found = DispatchRecognizer(prepared.binary, pc.type, pc.name);
        if (IsNotFound(found)) continue;
        cv::RotatedRect fast = found, plain = found;
        RefineTurnByMoments(prepared.grey, prepared.binary, fast);
        RefineByLibraryMoments(prepared.grey, prepared.binary, plain);
        EXPECT_TRUE(SameBits(fast, plain)) << visiontest::PackageCaseLabel(pc) << ", picture " << k << ", turn " << turn
                                           << ": " << fast.angle << " against " << plain.angle;
        moved += fast.angle != found.angle;
        ++cases;
      }
    }
  EXPECT_GT(cases, 60);
  EXPECT_GT(moved, 20);
}

// A chip drawn blurred on a ground of one level, with a few pixels of the
// ground a level off it (the ground's mean a fraction off a whole level,
// or on one): bright parts and dark, on grounds near black and near white,
// turned any way; the part's body weighs 1 in long runs, its edges and the
// odd pixels a share. The refined turn is the plain reading's to the last
// bit.
TEST(RecognizerShortcuts, TurnRefinementIsThePlainReadingWhateverTheLevelsWeigh) {
  int moved = 0;
  const int pairs[][2] = {{200, 60}, {60, 200}, {150, 95}, {200, 1}, {120, 2}, {20, 254}};
  for (const auto& pair : pairs)
    for (const int odd : {0, 1, 2, 3, 5, 8, 13, 21})
      for (const int nudge : {-1, 1})
        for (int turn = 0; turn < 3; ++turn) {
          const int part = pair[0], ground = pair[1];
          cv::Mat grey(170, 170, CV_8UC1, cv::Scalar(ground));
          const float angle = static_cast<float>(7.0 + 31.0 * turn + 3.0 * odd + nudge);
          const cv::RotatedRect drawn(cv::Point2f(85.3f, 84.6f), cv::Size2f(84.f, 38.f), angle);
          cv::Point2f corners[4];
          drawn.points(corners);
          std::vector<cv::Point> polygon;
          for (const cv::Point2f& p : corners) polygon.emplace_back(cvRound(p.x * 4), cvRound(p.y * 4));
          cv::fillConvexPoly(grey, polygon, cv::Scalar(part), cv::LINE_AA, 2);
          cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.2);
          // The odd pixels, on a ring outside the part and inside the disc
          // the refinement looks in.
          for (int k = 0; k < odd; ++k) {
            const double a = 2.0 * CV_PI * k / std::max(odd, 1);
            grey.at<uint8_t>(cvRound(85 + 49 * std::sin(a)), cvRound(85 + 49 * std::cos(a))) =
                static_cast<uint8_t>(ground + nudge);
          }
          cv::Mat binary;
          cv::threshold(grey, binary, 0.5 * (part + ground), 255, part > ground ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV);
          const cv::RotatedRect found(drawn.center, drawn.size, static_cast<float>(angle + 0.8));
          cv::RotatedRect fast = found, plain = found;
          RefineTurnByMoments(grey, binary, fast);
          RefineByLibraryMoments(grey, binary, plain);
          EXPECT_TRUE(SameBits(fast, plain)) << part << " on " << ground << ", " << odd << " odd pixels " << nudge
                                             << ", turn " << angle << ": " << fast.angle << " against " << plain.angle;
          moved += fast.angle != found.angle;
        }
  EXPECT_GT(moved, 200);
}

// One refinement after another in the same thread, of discs of one radius
// in boxes of one size (the square narrower than the disc cuts it on both
// sides) whose centres lie at other places in the box, each place met
// again later, and of discs of other radii and boxes between: every turn
// is the plain reading's to the last bit, whatever came before it.
TEST(RecognizerShortcuts, TurnRefinementAfterOtherDiscsIsThePlainReading) {
  cv::Mat grey(120, 32, CV_8UC1, cv::Scalar(40));
  const cv::RotatedRect drawn(cv::Point2f(16.3f, 60.3f), cv::Size2f(24.f, 8.f), 81.f);
  cv::Point2f corners[4];
  drawn.points(corners);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& p : corners) polygon.emplace_back(cvRound(p.x * 4), cvRound(p.y * 4));
  cv::fillConvexPoly(grey, polygon, cv::Scalar(190), cv::LINE_AA, 2);
  // A ramp across the ground: each place of the disc weighs other grey.
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x)
      if (grey.at<uint8_t>(y, x) == 40) grey.at<uint8_t>(y, x) = static_cast<uint8_t>(40 + x + y / 8);
  cv::GaussianBlur(grey, grey, cv::Size(5, 5), 1.2);
  cv::Mat binary;
  cv::threshold(grey, binary, 115, 255, cv::THRESH_BINARY);
  // Centres 14 to 18 across: the box is the square's whole width for each.
  const float xs[] = {14.f, 16.f, 14.f, 18.f, 15.f, 15.f, 17.f, 16.f, 18.f, 14.f};
  const cv::Size2f sizes[] = {{24.f, 8.f}, {24.f, 8.f}, {18.f, 6.f}, {24.f, 8.f}};
  std::vector<float> turns;
  int step = 0;
  for (const float x : xs)
    for (const cv::Size2f& size : sizes) {
      const cv::RotatedRect found(cv::Point2f(x + 0.2f, 60.4f), size, 81.8f);
      cv::RotatedRect fast = found, plain = found;
      RefineTurnByMoments(grey, binary, fast);
      RefineByLibraryMoments(grey, binary, plain);
      EXPECT_TRUE(SameBits(fast, plain)) << "step " << step << ", centre " << x << ", size " << size << ": "
                                         << fast.angle << " against " << plain.angle;
      turns.push_back(fast.angle);
      ++step;
    }
  // The places give turns of their own (a disc at another place weighs
  // other pixels): the sequence tells them apart.
  std::sort(turns.begin(), turns.end());
  EXPECT_GE(std::unique(turns.begin(), turns.end()) - turns.begin(), 6);
}

}  // namespace

namespace {

// Depth inside convex polygons in whole numbers is the library's measured
// point test: hulls of a few to many points, thin slivers, either turn,
// points inside, outside, on the sides and corners and just off them.
TEST(RecognizerShortcuts, DepthInsideAConvexPolygonIsTheLibrarysPointTest) {
  cv::RNG rng(17);
  int deep = 0, shallow = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<cv::Point> points;
    const int count = 3 + round % 40;
    const int spread = round % 5 == 0 ? 6 : 400;
    for (int i = 0; i < count; ++i) points.emplace_back(rng.uniform(0, 400), rng.uniform(200 - spread, 200 + spread));
    std::vector<cv::Point> hull;
    cv::convexHull(points, hull, round % 2 == 0, true);
    const ConvexPolygonDepth inside(hull);
    const std::vector<cv::Point2f> polygon(hull.begin(), hull.end());
    for (int k = 0; k < 200; ++k) {
      cv::Point p(rng.uniform(-10, 410), rng.uniform(-10, 410));
      if (k % 4 == 0) p = hull[static_cast<size_t>(k) % hull.size()] + cv::Point(rng.uniform(-4, 5), rng.uniform(-4, 5));
      for (int depth : {1, 3}) {
        const bool want = hull.size() >= 3 && cv::pointPolygonTest(polygon, cv::Point2f(p), true) >= depth;
        EXPECT_EQ(inside.AtLeast(p, depth), want) << "round " << round << " point " << p << " depth " << depth;
        (want ? deep : shallow) += 1;
      }
    }
  }
  EXPECT_GT(deep, 5000);
  EXPECT_GT(shallow, 5000);
}

}  // namespace

namespace {

// The grey-level counts are the library's histogram: flat grounds, grounds
// clipped to black or white, noise, runs of equal grey that start and end
// anywhere in a row, widths that are and are not multiples of 16, and
// squares cut out of a larger picture.
TEST(RecognizerShortcuts, GreyLevelCountsAreTheLibrarysHistogram) {
  cv::RNG rng(23);
  const int widths[] = {1, 15, 16, 17, 33, 250, 800};
  for (int width : widths)
    for (int round = 0; round < 6; ++round) {
      cv::Mat picture(41, width + 7, CV_8UC1, cv::Scalar(round % 2 ? 0 : 255));
      if (round >= 2) {
        cv::Mat noise(picture.size(), CV_8UC1);
        rng.fill(noise, cv::RNG::NORMAL, 20, round == 5 ? 40 : 2);
        // Noise in bands only: flat stretches between.
        for (int y = 0; y < picture.rows; y += 3) noise.row(y).copyTo(picture.row(y));
      }
      for (int k = 0; k < 5; ++k)
        cv::rectangle(picture, cv::Point(rng.uniform(0, width + 7), rng.uniform(0, 41)),
                      cv::Point(rng.uniform(0, width + 7), rng.uniform(0, 41)), cv::Scalar(rng.uniform(0, 256)), cv::FILLED);
      const cv::Mat square = picture(cv::Rect(3, 2, width, 37));
      cv::Mat library;
      const int channels[] = {0};
      const int bins[] = {256};
      const float range[] = {0, 256};
      const float* ranges[] = {range};
      cv::calcHist(&square, 1, channels, cv::Mat(), library, 1, bins, ranges);
      const GreyHistogram counts = CountGreyLevels(square);
      for (int i = 0; i < 256; ++i)
        ASSERT_EQ(counts[static_cast<size_t>(i)], static_cast<uint32_t>(library.at<float>(i)))
            << "width " << width << " round " << round << " level " << i;
    }
}

}  // namespace

// A recognition keeps its squares, levels and labels per thread from one
// look to the next within it (and its memory from one recognition to the
// next): recognitions of other pictures, sizes, sides and types made one
// after another in one thread each give what the same recognition gives
// made alone in a fresh thread, to the bit.
TEST(RecognizerShortcuts, RecognitionsInTurnAreEachTheRecognitionMadeAlone) {
  struct Look {
    const char* what;
    int type;
    double turnDeg, noise;
    int ground, body, leads;
    bool fourSides, darkPart;
    double lengthMm, widthMm;  // the package's size told (0: none)
    int threshold;
  };
  const Look looks[] = {
      {"dark body, two rows, size told", 5, 8.0, 2.0, 150, 40, 235, false, true, 6.0, 4.0, 0},
      {"dark body, two rows, turned", 6, -31.0, 3.0, 150, 40, 235, false, true, 6.0, 4.0, 0},
      {"dark body, four rows, size told", 7, 17.0, 2.0, 150, 40, 235, true, true, 6.0, 6.0, 0},
      {"dark body, four rows, fixed level", 7, 44.0, 2.5, 150, 40, 235, true, true, 6.0, 6.0, 100},
      {"bright body, two rows, dark ground", 5, -12.0, 1.5, 30, 210, 120, false, false, 6.0, 4.0, 0},
      {"dark body, two rows, no size", 6, 3.0, 2.0, 150, 40, 235, false, true, 0.0, 0.0, 0},
      {"dark body, the wrong size told", 5, 25.0, 2.0, 150, 40, 235, false, true, 4.0, 2.0, 0},
      {"chip, size told", 0, 21.0, 2.0, 30, 220, 220, false, false, 3.2, 1.6, 0},
      // Noise the first look's opening does not clean: the smoothed looks.
      {"dark body, two rows, noisy", 5, 11.0, 14.0, 150, 60, 220, false, true, 6.0, 4.0, 0},
      {"dark body, four rows, noisy", 7, -7.0, 14.0, 150, 60, 220, true, true, 6.0, 6.0, 0},
      {"dark body, two rows, noisy, low contrast", 6, 33.0, 10.0, 130, 80, 200, false, true, 6.0, 4.0, 0},
      {"chip, noisy", 0, -14.0, 14.0, 60, 150, 150, false, false, 3.2, 1.6, 0},
      {"dark body, two rows, very noisy", 5, 11.0, 30.0, 150, 60, 220, false, true, 6.0, 4.0, 0},
      {"dark body, four rows, very noisy", 7, -7.0, 30.0, 150, 60, 220, true, true, 6.0, 6.0, 0},
      {"dark body, two rows, very noisy, low contrast", 6, 33.0, 22.0, 130, 80, 200, false, true, 6.0, 4.0, 0},
      {"chip, very noisy", 0, -14.0, 30.0, 60, 150, 150, false, false, 3.2, 1.6, 0},
  };
  constexpr double kPpm = 20.0, kBoxMm = 12.0;
  auto render = [&](const Look& l, unsigned seed) {
    SimulatedScene scene(1280, 1024, kPpm, {0, 0});
    scene.SetBackground(l.ground);
    scene.SetNoise(l.noise, seed);
    const cv::Point2d at(0.15, -0.1);
    auto put = [&](double x, double y, double w, double h, int grey) {
      scene.AddRect(SimulatedScene::PartPoint(at, l.turnDeg, {x, y}), {w, h}, l.turnDeg, grey);
    };
    if (l.type <= 2) {
      put(0, 0, l.lengthMm, l.widthMm, l.body);
    } else {
      const double half = 0.5 * (l.lengthMm > 0 ? l.lengthMm : 6.0), across = 0.5 * (l.widthMm > 0 ? l.widthMm : 4.0);
      for (int i = 0; i < 6; ++i) {
        const double t = -0.8 * half + 1.6 * half * i / 5.0;
        put(t, -across - 0.6, 0.35, 1.2, l.leads);
        put(t, across + 0.6, 0.35, 1.2, l.leads);
        if (l.fourSides) {
          put(-half - 0.6, 0.8 * t * across / half, 1.2, 0.35, l.leads);
          put(half + 0.6, 0.8 * t * across / half, 1.2, 0.35, l.leads);
        }
      }
      put(0, 0, 2.0 * half, 2.0 * across, l.body);
    }
    return scene.Render();
  };
  struct Result {
    cv::RotatedRect r;
    double dX = 0, dY = 0, dA = 0;
  };
  auto recognise = [&](const Look& l, const cv::Mat& frame) {
    Result out;
    out.r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, l.threshold, l.darkPart, l.type, "", kBoxMm, kPpm,
                                 0.0, 0.0, out.dX, out.dY, out.dA, false, PartExpectation{l.lengthMm, l.widthMm});
    return out;
  };
  std::vector<cv::Mat> frames;
  for (unsigned seed : {3u, 11u})
    for (const Look& l : looks) frames.push_back(render(l, seed));
  const size_t n = frames.size(), kinds = std::size(looks);
  // Each alone, in a thread of its own (nothing kept from any other).
  std::vector<Result> alone(n);
  for (size_t i = 0; i < n; ++i) {
    std::thread t([&, i] { alone[i] = recognise(looks[i % kinds], frames[i]); });
    t.join();
  }
  // All in turn in this thread, twice over, the second time backwards.
  int found = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < n; ++k) {
      const size_t i = pass == 0 ? k : n - 1 - k;
      const Look& l = looks[i % kinds];
      SCOPED_TRACE(std::string(l.what) + ", type " + std::to_string(l.type) + ", picture " + std::to_string(i) +
                   (pass ? ", second time" : ""));
      const Result got = recognise(l, frames[i]);
      const bool isFound = !IsNotFound(got.r);
      ASSERT_EQ(isFound, !IsNotFound(alone[i].r));
      if (!isFound) continue;
      found += pass == 0 ? 1 : 0;
      EXPECT_EQ(got.r.center.x, alone[i].r.center.x);
      EXPECT_EQ(got.r.center.y, alone[i].r.center.y);
      EXPECT_EQ(got.r.size.width, alone[i].r.size.width);
      EXPECT_EQ(got.r.size.height, alone[i].r.size.height);
      EXPECT_EQ(got.r.angle, alone[i].r.angle);
      EXPECT_EQ(got.dX, alone[i].dX);
      EXPECT_EQ(got.dY, alone[i].dY);
      EXPECT_EQ(got.dA, alone[i].dA);
    }
  // Some of them find their part (the comparison is of found places too).
  EXPECT_GE(found, 4);
}
