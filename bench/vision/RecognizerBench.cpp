// Time per recognition on a 1280 x 1024 camera frame, per package type,
// against an OpenCV baseline doing the same basic work on the same frame and
// search square, measured in the same run: grey, threshold (Otsu), the 3x3
// opening, the outer contours and the result picture (a copy of the square
// with a line drawn). The baseline keeps its pictures from one frame to the
// next as the recognisers keep theirs, and the whole program runs under the
// program's memory and library loop settings (set before main, for the
// recognisers and the baseline alike). Prints figure, baseline and ratio per type (goal <= 1.5),
// three runs each (min / median / max of the runs' medians), on the
// simulator's frames and on the real camera pictures of the folder
// SMT_CAMERA_PICTURES (by default ../shared/camera-pictures beside the
// source tree; skipped, saying so, when absent): at 20 pixels per mm in a
// 30 mm box (where no part is found: the refusal path) and at the
// pictures' hand-answered scale with the package's size (the parts found,
// each judged against its answer). At that scale each look's own time is
// printed too: the mean, 95th percentile and slowest over the pictures of
// each picture's median time, against the baseline's, and the goal of
// 10 ms for every look (a refused look that takes the further levels is
// the slowest kind).
#include <filesystem>
#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <cstdlib>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>
#include <vector>
#include <string>

#include "core/Machine.h"
#include "bench/TimingRounds.h"
#include "platform/MemoryPolicy.h"
#include "vision/LibraryLoops.h"
#include "vision/CameraCalib.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/PixelRuns.h"
#include "vision/SquareOpening.h"
#include "vision/VisionSlots.h"
#include "vision/SimulatedScene.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PackageScenes.h"
#include "tests/vision/RealPictureAnswers.h"

using namespace smt::vision;

namespace {
// The program's memory and library loop settings, as main() sets them, for
// every benchmark of this program (recognisers, baselines, template
// searches, lens correction, live view).
const bool kProgramMemory = [] {
  smt::platform::KeepLargeBlocksReturnable();
  std::printf("memory: the program's setting (large blocks mapped and returned), for program and baselines\n");
  // The library's loops on the program's own loop threads, as main() sets
  // them: the baselines' frame-wide steps share theirs out as the
  // program's do.
  ShareLibraryLoopsOnProgramThreads();
  std::printf("library loops: the program's setting (its own loop threads, asleep between loops), for program and "
              "baselines\n");
  return true;
}();
constexpr double kScale = 20.0;  // pixels per mm
// The drawn packages and the unanswered pictures have no package size: the
// recogniser measures them as it does a board mark, with no size to hold
// them to, as the baselines do (the answered pictures below are looked at
// with their package's size, as a run looks).
const PartExpectation kNoPackage = PartExpectation::Target();
constexpr double kBox = 40.0;    // mm: an 800-pixel search square
constexpr double kTurn = 12.0;   // every part turned a little

cv::Point2d P(double x, double y) { return SimulatedScene::PartPoint({0.3, -0.2}, kTurn, {x, y}); }
void Sot(SimulatedScene& s) {
  for (cv::Point2d c : {cv::Point2d(-8, -4), cv::Point2d(8, -4), cv::Point2d(0, 4)}) s.AddRect(P(c.x, c.y), {2, 2}, kTurn);
}
void Chip(SimulatedScene& s) {
  for (double x : {-5.0, 5.0}) s.AddRect(P(x, 0), {3, 5}, kTurn);
}

// The frame of a package case: the part 0.3 / -0.2 mm off the axis, turned
// by 12 degrees (the shared package scenes' first picture).
cv::Mat PackageFrame(const visiontest::PackageCase& c) {
  return visiontest::RenderPackage(c, visiontest::PictureConditions()[0]);
}

// The library's outer contour search (cv::findContours, RETR_EXTERNAL, every
// point) with its padded copy of the square and its memory kept from one
// frame to the next, as the recognisers keep theirs: the baseline's own
// (the recognisers trace the same contours with their own search).
struct LibraryContours {
  cv::Mat padded;
  CvMemStorage* storage = cvCreateMemStorage(0);
  LibraryContours() = default;
  LibraryContours(const LibraryContours&) = delete;
  LibraryContours& operator=(const LibraryContours&) = delete;
  ~LibraryContours() { cvReleaseMemStorage(&storage); }
  std::vector<std::vector<cv::Point>> Search(const cv::Mat& binary) {
    std::vector<std::vector<cv::Point>> contours;
    cv::copyMakeBorder(binary, padded, 1, 1, 1, 1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
    cvClearMemStorage(storage);
    CvMat image = cvMat(padded);
    CvSeq* first = nullptr;
    cvFindContours(&image, storage, &first, sizeof(CvContour), CV_RETR_EXTERNAL, CV_CHAIN_APPROX_NONE, cvPoint(-1, -1));
    if (!first) return contours;
    CvSeq* all = cvTreeToNodeSeq(first, sizeof(CvSeq), storage);
    contours.resize(static_cast<size_t>(all->total));
    for (int i = 0; i < all->total; ++i) {
      const CvSeq* c = *reinterpret_cast<CvSeq**>(cvGetSeqElem(all, i));
      contours[static_cast<size_t>(i)].resize(static_cast<size_t>(c->total));
      if (c->total > 0) cvCvtSeqToArray(c, contours[static_cast<size_t>(i)].data());
    }
    return contours;
  }
};

// The same work as a recogniser, done directly with OpenCV, its pictures and
// contour list kept from one frame to the next as the recognisers keep
// theirs: grey, Otsu threshold, 3x3 opening, the square's evidence (the
// program's own check of the grey levels, the opening and the edge), the
// outer contours, the smallest rectangle round all of them, the program's
// own check of that result against the square (CheckFoundPart, the same
// call the recognisers make), and the result picture (the square copied,
// two lines and the four figures drawn on it). When the square's evidence
// refuses the first look, a second look as the recognisers take it with
// the automatic threshold: 3x3 median, 5x5 Gaussian, Otsu, opening,
// contours, rectangle, check. What the baseline does not do is the type's own recogniser (the
// leads, corners and balls it looks for beyond the largest outline); the
// stage benchmark (BM_RecognizerStages) prints the check's share.
struct Baseline {
  cv::Mat grey, cleaned, smooth, binary, picture;
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Point> all;
  LibraryContours library;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // True when the square shows a part (the square's evidence); the result
  // is then checked as the program checks it, whatever the check says (a
  // second look is taken only where the evidence refuses the first: never
  // more work than the program's).
  bool Look(const cv::Mat& grey8, int type, const char* name) {
    const double level =
        cv::threshold(grey8, binary, 0, 255, (invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY) | cv::THRESH_OTSU);
    const double kept = cv::countNonZero(binary);
    cv::morphologyEx(binary, binary, cv::MORPH_OPEN, kernel);
    if (SplitAt(CountGreyLevels(grey8), static_cast<int>(level)).Separation() < kMinSeparation ||
        cv::countNonZero(binary) < kMinKeptByOpening * kept || EdgeCover(binary) > kMaxEdgeCover)
      return false;
    // The outer contours as cv::findContours gives them, its padded copy of
    // the square kept between frames as the recognisers keep theirs.
    contours = library.Search(binary);
    if (contours.empty()) return false;
    // The part: the smallest rectangle round all its blobs (pads, leads,
    // body) together.
    all.clear();
    for (const auto& c : contours) all.insert(all.end(), c.begin(), c.end());
    rect = cv::minAreaRect(all);
    sound = CheckFoundPart(binary, rect, type, name, scale, expect).sound;
    return true;
  }
  bool sound = false;
  cv::RotatedRect rect;
  // The look's settings: the part's side (dark: the threshold's inverted
  // form, as the recognisers split a dark part), the scale and the
  // package's size the check is given.
  bool invert = false;
  double scale = kScale;
  PartExpectation expect;
  int Work(const cv::Mat& frame, double box, double pixelsPerMm, int type = 0, const char* name = "",
           bool darkPart = false, const PartExpectation& package = {}) {
    invert = darkPart;
    scale = pixelsPerMm;
    expect = package;
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, box, scale);
    const cv::Mat square = frame(sq.rect);
    if (square.channels() == 3)
      cv::cvtColor(square, grey, cv::COLOR_BGR2GRAY);
    else
      square.copyTo(grey);
    bool found = Look(grey, type, name);
    if (!found) {
      // Out of place, into kept pictures as the program smooths (in place
      // the library copies its input into fresh memory first).
      cv::medianBlur(grey, cleaned, 3);
      cv::GaussianBlur(cleaned, smooth, cv::Size(5, 5), 1.2);
      found = Look(smooth, type, name);
    }
    square.copyTo(picture);
    const int cy = static_cast<int>(rect.center.y), cx = static_cast<int>(rect.center.x);
    cv::line(picture, {0, cy}, {picture.cols, cy}, cv::Scalar(255, 0, 0));
    cv::line(picture, {cx, 0}, {cx, picture.rows}, cv::Scalar(255, 0, 0));
    for (int i = 0; i < 4; ++i)
      cv::putText(picture, "x0.1234", {0, 40 + 100 * i}, cv::FONT_HERSHEY_COMPLEX, picture.cols / 200.0,
                  cv::Scalar(255, 255, 0), 1, cv::LINE_8);
    return static_cast<int>(contours.size()) + picture.rows + (found && sound ? 1 : 0);
  }
};
int BaselineWork(const cv::Mat& frame, int type, const char* name) {
  static Baseline b;
  return b.Work(frame, kBox, kScale, type, name);
}
const char* kBaselineText =
    "baseline: grey, Otsu threshold, 3x3 opening, the square's evidence, outer contours (the library's search, its "
    "padded copy and memory kept), the smallest rectangle "
    "round all of them, the program's own check of that result (CheckFoundPart), a second smoothed look when "
    "the square's evidence refuses the first, and the result picture (copy, two lines, four figures) of the same search square; its "
    "pictures kept between frames; the same process memory setting (the program's, set before main) for both";

// The recognisers remember the openings of the last few bodies they took
// apart on this thread (a recognition's looks take the same body apart
// more than once). On a machine no frame comes twice, but here a frame is
// timed several times in a row: before each timing that memory is filled
// with other bodies (untimed), so the program works the frame out as it
// would a new one, its buffers kept as they are between frames.
void ForgetLastBodies() {
  static const std::vector<PixelRuns> others = [] {
    std::vector<PixelRuns> v;
    for (int k = 0; k < 8; ++k) {
      PixelRuns r;
      r.rows = 1;
      r.cols = 16;
      r.runs = {{0, k}};
      r.starts = {0, 1};
      v.push_back(r);
    }
    return v;
  }();
  PixelRuns opened;
  for (const PixelRuns& r : others) OpenRunsWithEllipseRemembered(r, opened, 3);
}

template <class F>
double MedianMs(int rounds, F f) {
  std::vector<double> t;
  for (int i = 0; i < rounds; ++i) {
    ForgetLastBodies();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The goal's figure over three runs: each run gives the median of its
// rounds' ratios (recogniser over baseline, measured side by side); printed
// as min / median / max of the three runs' medians ("of 3 rounds", the form
// every goal's figure is printed in), and the rounds' own spread after it.
constexpr int kRuns = 3;
std::string RunsText(const std::vector<double>& runMedians) {
  return smt::bench::RoundsText(smt::bench::Spread(runMedians), runMedians.size(), 1.5);
}
std::string RoundsSpread(const std::vector<double>& ratios, const std::vector<double>& runMedians) {
  const bool above = smt::bench::Spread(runMedians).max > 1.5;
  return "single rounds " + smt::bench::RoundsText(smt::bench::Spread(ratios), ratios.size()) +
         (above ? "; ABOVE THE GOAL" : "");
}

double MedianOf(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
// The benchmark's counters of one type: the program's and the baseline's
// median times and the goal's ratio (the median and largest of the runs').
void SetRatioCounters(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& base,
                      const std::vector<double>& runMedians) {
  state.counters["recogniser_ms"] = MedianOf(ours);
  state.counters["baseline_ms"] = MedianOf(base);
  state.counters["ratio"] = MedianOf(runMedians);
  state.counters["ratio_max"] = *std::max_element(runMedians.begin(), runMedians.end());
}

void BM_RecognizerAgainstBaseline(benchmark::State& state) {
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  const cv::Mat frame = PackageFrame(c);
  double dX = 0, dY = 0, dA = 0;
  std::vector<double> ours, base, ratios, runMedians;
  bool found = true;
  for (auto _ : state) {
    // Interleaved in blocks so both see the same machine; a run's ratio is
    // the median of its blocks' ratios, so that a burst of load on a shared
    // machine falls on both sides of one block.
    for (int run = 0; run < kRuns; ++run) {
      std::vector<double> runRatios;
      for (int block = 0; block < 15; ++block) {
        const double b = MedianMs(5, [&] { benchmark::DoNotOptimize(BaselineWork(frame, c.type, c.name)); });
        const double o = MedianMs(5, [&] {
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, c.type, c.name,
                                                         kBox, kScale, 0.0, 0.0, dX, dY, dA, false, kNoPackage);
          found = found && !IsNotFound(r);
        });
        base.push_back(b);
        ours.push_back(o);
        ratios.push_back(o / b);
        runRatios.push_back(o / b);
      }
      std::sort(runRatios.begin(), runRatios.end());
      runMedians.push_back(runRatios[runRatios.size() / 2]);
    }
  }
  const double oursMs = MedianOf(ours), baseMs = MedianOf(base);
  const std::string label = std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "");
  SetRatioCounters(state, ours, base, runMedians);
  state.SetLabel(label + (found ? "" : " (NOT FOUND)"));
  static bool told = false;
  if (!told)
    std::printf("%s\nratios: the recogniser's median time over the baseline's per round (five of each, side by side); "
                "a run's figure is the median of its rounds; min / median / max of three runs (\"of 3 rounds\"), "
                "then the single rounds' spread\n",
                kBaselineText);
  told = true;
  // The program's first look alone (prepare, the type's recogniser, the
  // check): where the check refuses it, the program takes its second look,
  // which the baseline (whose first look the square's evidence accepts)
  // does not; the split is printed.
  const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, kBox, kScale);
  PrepareBuffers firstBuffers;
  PartVerdict first;
  const double firstMs = MedianMs(15, [&] {
    const PreparedSquare p = PrepareSquare(frame(sq.rect), 0, false, firstBuffers);
    cv::RotatedRect r = DispatchRecognizer(p.binary, c.type, c.name);
    if (c.type <= 2 && !IsNotFound(r)) RefineTurnByMoments(p.grey, p.binary, r);
    first = IsNotFound(r) ? PartVerdict{} : CheckFoundPart(p.binary, r, c.type, c.name, kScale, {});
  });
  std::string split;
  if (!first.sound)
    split = "; the program's first look (" + std::to_string(firstMs).substr(0, 5) + " ms) refused by its check (" +
            first.reason + "): a second, smoothed look taken, the rest " +
            std::to_string(std::max(0.0, oursMs - firstMs)).substr(0, 5) + " ms; first look alone against the baseline " +
            std::to_string(firstMs / baseMs).substr(0, 4);
  // The part lies 0.3 mm right of and 0.2 mm above the axis: dX -0.3, dY 0.2.
  const bool placeRight = found && std::abs(dX + 0.3) <= 0.05 && std::abs(dY - 0.2) <= 0.05;
  std::printf("recogniser %-24s %.3f ms against the baseline %.3f ms, ratio %s, result %.3f %.3f mm "
              "%.2f deg: %s%s; %s\n",
              label.c_str(), oursMs, baseMs, RunsText(runMedians).c_str(),
              dX, dY, dA, !found ? "NOT FOUND" : placeRight ? "place right" : "PLACE WRONG", split.c_str(),
              RoundsSpread(ratios, runMedians).c_str());
}
BENCHMARK(BM_RecognizerAgainstBaseline)
    ->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The real pictures: every picture of bottom-rotations (1280 x 720, one part
// on a nozzle) through each recogniser type, its search square the middle of
// the picture at a nominal 20 pixels per mm.
std::vector<cv::Mat> RealPictures() {
  std::vector<cv::Mat> out;
  const std::filesystem::path root = smt::test::CameraPicturesDir();
  const std::filesystem::path dir = root / "bottom-rotations";
  std::error_code ec;
  if (root.empty() || !std::filesystem::is_directory(dir, ec)) return out;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.path().extension() == ".png") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    cv::Mat m = cv::imread(f.string(), cv::IMREAD_COLOR);
    if (!m.empty()) out.push_back(m);
  }
  return out;
}

void BM_RecognizerOnRealPictures(benchmark::State& state) {
  static const std::vector<cv::Mat> pictures = RealPictures();
  if (pictures.empty()) {
    state.SkipWithError(("no real camera pictures in \"" + smt::test::CameraPicturesDir().string() +
                         "/bottom-rotations\": set SMT_CAMERA_PICTURES to the folder of the camera pictures")
                            .c_str());
    for (auto _ : state) {
    }
    return;
  }
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  constexpr double kRealBox = 30.0;  // mm: a 600-pixel square
  double dX = 0, dY = 0, dA = 0;
  int found = 0, looks = 0;
  std::vector<double> ratios, ours, base, runMedians;
  Baseline baseline;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      std::vector<double> runRatios;
      for (int block = 0; block < 5; ++block)
        for (const cv::Mat& frame : pictures) {
          const double b =
              MedianMs(3, [&] { benchmark::DoNotOptimize(baseline.Work(frame, kRealBox, kScale, c.type, c.name)); });
          const double o = MedianMs(3, [&] {
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, c.type, c.name,
                                                           kRealBox, kScale, 0.0, 0.0, dX, dY, dA, false, kNoPackage);
            if (run == 0 && block == 0) {
              ++looks;
              found += IsNotFound(r) ? 0 : 1;
            }
          });
          base.push_back(b);
          ours.push_back(o);
          ratios.push_back(o / b);
          runRatios.push_back(o / b);
        }
      std::sort(runRatios.begin(), runRatios.end());
      runMedians.push_back(runRatios[runRatios.size() / 2]);
    }
  }
  const std::string label = std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "");
  SetRatioCounters(state, ours, base, runMedians);
  state.SetLabel(label + " real");
  std::printf("real pictures: recogniser %-24s %.3f ms against the baseline %.3f ms, ratio %s, "
              "found in %d of %d looks (places judged by the picture tests); %s\n",
              label.c_str(), MedianOf(ours), MedianOf(base), RunsText(runMedians).c_str(), found / 3, looks / 3,
              RoundsSpread(ratios, runMedians).c_str());
}
BENCHMARK(BM_RecognizerOnRealPictures)
    ->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A look's time at the camera's real scale: the goal for every look.
constexpr double kLookGoalMs = 10.0;
// Over the pictures, each picture's figure the median of its timings: the
// mean, the 95th percentile (the nearest rank) and the slowest, and which
// picture that was.
struct LookFigures {
  double mean = 0, p95 = 0, max = 0;
  size_t slowest = 0;
};
LookFigures OverLooks(const std::vector<std::vector<double>>& perLook) {
  LookFigures f;
  std::vector<double> each;
  for (size_t i = 0; i < perLook.size(); ++i) {
    if (perLook[i].empty()) continue;
    const double m = MedianOf(perLook[i]);
    each.push_back(m);
    f.mean += m;
    if (m > f.max) {
      f.max = m;
      f.slowest = i;
    }
  }
  if (each.empty()) return f;
  f.mean /= static_cast<double>(each.size());
  std::sort(each.begin(), each.end());
  const size_t rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(each.size())));
  f.p95 = each[std::max<size_t>(rank, 1) - 1];
  return f;
}

// The real pictures at their hand-answered scale (33.9 pixels per mm), the
// pictures whose parts have answers (RealPictureAnswers.h): each looked at
// as a run would, with the package's size, the part's side (dark or
// bright), the automatic threshold and a box round the body turned any
// way; the baseline is given the same square, side, scale and package
// size. The scene above (20 pixels per mm, a 30 mm box reaching the
// machine's dark surroundings) finds nothing; this one finds the parts, so
// the found looks are timed too. Each look found is judged against its
// answer (within 0.1 mm and 1 degree): "WRONG" if any is off (also for the
// special packages, other parts, which must find nothing or the part).
void BM_RecognizerOnRealPicturesAtTheirScale(benchmark::State& state) {
  struct Look {
    cv::Mat frame;
    const visiontest::Answer* answer;
  };
  static const std::vector<Look> looks = [] {
    std::vector<Look> out;
    for (const visiontest::Answer& a : visiontest::kAnswers) {
      const std::filesystem::path path = smt::test::CameraPicture(a.file);
      if (path.empty()) continue;
      cv::Mat m = cv::imread(path.string(), cv::IMREAD_COLOR);
      if (!m.empty()) out.push_back({m, &a});
    }
    return out;
  }();
  if (looks.empty()) {
    state.SkipWithError(("no real camera pictures in \"" + smt::test::CameraPicturesDir().string() +
                         "/bottom-rotations\": set SMT_CAMERA_PICTURES to the folder of the camera pictures")
                            .c_str());
    for (auto _ : state) {
    }
    return;
  }
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  constexpr double kPpm = visiontest::kPixelsPerMm;
  int found = 0, right = 0, wrong = 0, counted = 0;
  std::vector<double> ratios, ours, base, runMedians;
  // Each look's own timings (program and baseline), for its figure over
  // every run and block.
  std::vector<std::vector<double>> oursPerLook(looks.size()), basePerLook(looks.size());
  Baseline baseline;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      std::vector<double> runRatios;
      for (int block = 0; block < 5; ++block)
        for (size_t li = 0; li < looks.size(); ++li) {
          const Look& look = looks[li];
          const visiontest::Answer& a = *look.answer;
          const cv::Mat& frame = look.frame;
          const double box = std::hypot(a.longPx, a.shortPx) / kPpm + 1.5;
          const PartExpectation expect{a.longPx / kPpm, a.shortPx / kPpm};
          const double b = MedianMs(3, [&] {
            benchmark::DoNotOptimize(baseline.Work(frame, box, kPpm, c.type, c.name, a.darkPart, expect));
          });
          double dX = 0, dY = 0, dA = 0;
          bool isFound = false;
          const double o = MedianMs(3, [&] {
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, a.darkPart, c.type,
                                                           c.name, box, kPpm, 0.0, 0.0, dX, dY, dA, false, expect);
            isFound = !IsNotFound(r);
          });
          if (run == 0 && block == 0) {
            ++counted;
            // The special packages are other parts than the pictured ones:
            // where one is found at all, it must be the pictured part at its
            // place and turn.
            if (isFound) ++found;
            if (isFound) {
              const double trueX = (a.cx - frame.cols / 2.0) / kPpm, trueY = (a.cy - frame.rows / 2.0) / kPpm;
              const double period = std::min(visiontest::SymmetryPeriod(c.type, c.name), a.foldDeg);
              const visiontest::LookOutcome out =
                  visiontest::JudgeLook(true, dX, dY, dA, trueX, trueY, a.turn, period);
              (out == visiontest::LookOutcome::Right ? right : wrong) += 1;
            }
          }
          base.push_back(b);
          ours.push_back(o);
          ratios.push_back(o / b);
          runRatios.push_back(o / b);
          oursPerLook[li].push_back(o);
          basePerLook[li].push_back(b);
        }
      std::sort(runRatios.begin(), runRatios.end());
      runMedians.push_back(runRatios[runRatios.size() / 2]);
    }
  }
  const std::string label = std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "");
  SetRatioCounters(state, ours, base, runMedians);
  state.SetLabel(label + " real, answered scale" + (wrong ? " (WRONG)" : ""));
  std::printf("real pictures at their scale: recogniser %-24s %.3f ms against the baseline %.3f ms, ratio %s, "
              "found in %d of %d looks, %d right, %d %s; %s\n",
              label.c_str(), MedianOf(ours), MedianOf(base), RunsText(runMedians).c_str(), found, counted, right, wrong,
              wrong ? "WRONG" : "wrong", RoundsSpread(ratios, runMedians).c_str());
  // Every look an operator meets must keep within the goal, not only the
  // usual one: each look's figure is the median of its timings over the
  // runs and blocks (one figure per picture), and over the pictures the
  // mean, the 95th percentile and the slowest, the baseline's alike.
  const LookFigures mine = OverLooks(oursPerLook), theirs = OverLooks(basePerLook);
  const std::string slowest =
      std::filesystem::path(looks[mine.slowest].answer->file).stem().string();
  std::printf("real pictures at their scale, per look: recogniser %-24s mean %.3f / 95th percentile %.3f / slowest "
              "%.3f ms (%s) against the baseline's mean %.3f / 95th percentile %.3f / slowest %.3f ms, ratios %.2f / "
              "%.2f / %.2f, over %zu pictures; goal <= %g ms a look%s\n",
              label.c_str(), mine.mean, mine.p95, mine.max, slowest.c_str(), theirs.mean, theirs.p95, theirs.max,
              mine.mean / theirs.mean, mine.p95 / theirs.p95, mine.max / theirs.max, looks.size(), kLookGoalMs,
              mine.max > kLookGoalMs ? "; SLOWEST LOOK ABOVE THE GOAL" : "");
  state.counters["look_mean_ms"] = mine.mean;
  state.counters["look_p95_ms"] = mine.p95;
  state.counters["look_max_ms"] = mine.max;
}
BENCHMARK(BM_RecognizerOnRealPicturesAtTheirScale)
    ->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RecognizeSpecialPart(benchmark::State& state) {
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  const cv::Mat frame = PackageFrame(c);
  double dX = 0, dY = 0, dA = 0;
  bool found = true;
  for (auto _ : state) {
    const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, c.type, c.name, kBox,
                                                   kScale, 0.0, 0.0, dX, dY, dA, false, kNoPackage);
    found = found && !IsNotFound(r);
    benchmark::DoNotOptimize(r);
  }
  state.SetLabel(std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "") +
                 (found ? "" : " (NOT FOUND)"));
}
BENCHMARK(BM_RecognizeSpecialPart)->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)->Unit(benchmark::kMillisecond);

void BM_RecognizePartMark(benchmark::State& state) {
  SimulatedScene scene(1280, 1024, kScale, {0, 0});
  scene.AddMark({0.4, -0.3}, 1.5);
  const cv::Mat frame = scene.Render();
  double dX = 0, dY = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(RecognizePart(smt::CurrentMachine(), frame, 0, false, 10.0, kScale, dX, dY));
}
BENCHMARK(BM_RecognizePartMark)->Unit(benchmark::kMillisecond);

void BM_RecognizeLabel(benchmark::State& state) {
  SimulatedScene scene(1280, 1024, kScale, {0, 0});
  scene.SetBackground(255);
  for (int i = 0; i < 4; ++i) scene.AddRect({-12.0 + 8 * i, 0.0}, {6.0, 3.0}, 0.0, 0);
  const cv::Mat frame = scene.Render();
  for (auto _ : state)
    benchmark::DoNotOptimize(RecognizeLabel(smt::CurrentMachine(), frame, 128, 10, 45.0, kScale, 6.0, 3.0));
}
BENCHMARK(BM_RecognizeLabel)->Unit(benchmark::kMillisecond);

void BM_MatchTemplateFind(benchmark::State& state) {
  SimulatedScene scene(1280, 1024, kScale, {0, 0});
  Sot(scene);
  const cv::Mat frame = scene.Render();
  const cv::Mat templ = frame(cv::Rect(560, 430, 160, 160)).clone();
  double score = 0;
  int ox = 0, oy = 0;
  for (auto _ : state) benchmark::DoNotOptimize(MatchTemplateFind(smt::CurrentMachine(), frame, templ, score, ox, oy));
}
BENCHMARK(BM_MatchTemplateFind)->Unit(benchmark::kMillisecond);

void BM_LensUndistort(benchmark::State& state) {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("bench-lens-" + std::to_string(::getpid()) + ".xml")).string();
  {
    cv::FileStorage fs(file, cv::FileStorage::WRITE);
    fs << "image_Width" << 1280 << "image_Height" << 1024;
    fs << "Camera_Matrix" << (cv::Mat_<double>(3, 3) << 900, 0, 640, 0, 900, 512, 0, 0, 1);
    fs << "Distortion_Coefficients" << (cv::Mat_<double>(5, 1) << -0.2, 0.05, 0, 0, 0);
  }
  CCameraCalib calib;
  calib.Load(file);
  std::remove(file.c_str());
  SimulatedScene scene(1280, 1024, kScale, {0, 0});
  Chip(scene);
  const cv::Mat frame = scene.Render();
  cv::Mat out;
  for (auto _ : state) benchmark::DoNotOptimize(calib.Undistort(out, frame));
}
BENCHMARK(BM_LensUndistort)->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// Where a recognition's time goes, stage by stage, on the same frames as
// BM_RecognizerAgainstBaseline: preparing the square (grey, threshold,
// opening, the square's evidence), the type's recogniser, the turn from the
// moments (chips), the check of the result against the square, and the
// result picture.
void BM_RecognizerStages(benchmark::State& state) {
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  const cv::Mat frame = PackageFrame(c);
  const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, kBox, kScale);
  const cv::Mat square = frame(sq.rect);
  std::vector<double> prep, rec, refine, check, publish;
  PrepareBuffers buffers;
  for (auto _ : state) {
    for (int i = 0; i < 25; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      PreparedSquare p = PrepareSquare(square, 0, false, buffers);
      auto t1 = std::chrono::steady_clock::now();
      cv::RotatedRect r = DispatchRecognizer(p.binary, c.type, c.name);
      auto t2 = std::chrono::steady_clock::now();
      if (c.type <= 2) RefineTurnByMoments(p.grey, p.binary, r);
      auto t3 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(CheckFoundPart(p.binary, r, c.type, c.name, kScale, {}));
      auto t4 = std::chrono::steady_clock::now();
      PublishVisionResult(smt::CurrentMachine(), 1, square, [](cv::Mat& m) {
        cv::line(m, {0, 10}, {m.cols, 10}, cv::Scalar(255, 0, 0));
      });
      auto t5 = std::chrono::steady_clock::now();
      auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
      prep.push_back(ms(t0, t1));
      rec.push_back(ms(t1, t2));
      refine.push_back(ms(t2, t3));
      check.push_back(ms(t3, t4));
      publish.push_back(ms(t4, t5));
    }
  }
  const std::string label = std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "");
  std::printf("stages %-24s prepare %.3f  recogniser %.3f  moments %.3f  check %.3f  picture %.3f ms (medians)\n",
              label.c_str(), MedianOf(prep), MedianOf(rec), MedianOf(refine), MedianOf(check), MedianOf(publish));
}
BENCHMARK(BM_RecognizerStages)
    ->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
}  // namespace

namespace {
// Where a recognition's time goes on the real pictures (the same squares as
// BM_RecognizerOnRealPictures): the first look's preparation, the type's
// recogniser with its check where the square's evidence lets it run, the
// smoothed look's preparation and its recogniser with its check, against the
// whole recognition and the baseline. Sums over the pictures of each
// picture's median.
void BM_RecognizerStagesOnRealPictures(benchmark::State& state) {
  static const std::vector<cv::Mat> pictures = RealPictures();
  if (pictures.empty()) {
    state.SkipWithError("no real camera pictures: set SMT_CAMERA_PICTURES to the folder of the camera pictures");
    for (auto _ : state) {
    }
    return;
  }
  const visiontest::PackageCase& c = visiontest::PackageCases()[state.range(0)];
  constexpr double kRealBox = 30.0;
  PrepareBuffers first, second;
  Baseline baseline;
  double prep1 = 0, rec1 = 0, prep2 = 0, rec2 = 0, whole = 0, base = 0;
  double search1 = 0, librarySearch1 = 0, dispatch1 = 0, check1 = 0;
  int ran1 = 0, ran2 = 0;
  for (auto _ : state) {
    for (const cv::Mat& frame : pictures) {
      const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, kRealBox, kScale);
      const cv::Mat square = frame(sq.rect);
      PreparedSquare p1, p2;
      prep1 += MedianMs(5, [&] {
        p1 = {};  // the buffers' own again: no fresh pictures
        p1 = PrepareSquare(square, 0, false, first);
      });
      if (JudgeSquare(p1.evidence) == SquareVerdict::Part) {
        ++ran1;
        search1 += MedianMs(5, [&] { benchmark::DoNotOptimize(BlobSearch(p1.binary)); });
        librarySearch1 += MedianMs(5, [&] { benchmark::DoNotOptimize(baseline.library.Search(p1.binary)); });
        cv::RotatedRect r = DispatchRecognizer(p1.binary, c.type, c.name);
        dispatch1 += MedianMs(5, [&] { r = DispatchRecognizer(p1.binary, c.type, c.name); });
        if (!IsNotFound(r))
          check1 += MedianMs(
              5, [&] { benchmark::DoNotOptimize(CheckFoundPart(p1.binary, r, c.type, c.name, kScale, {})); });
        rec1 += MedianMs(5, [&] {
          cv::RotatedRect r = DispatchRecognizer(p1.binary, c.type, c.name);
          if (!IsNotFound(r)) benchmark::DoNotOptimize(CheckFoundPart(p1.binary, r, c.type, c.name, kScale, {}));
        });
      }
      prep2 += MedianMs(5, [&] {
        p2 = {};
        p2 = PrepareSquareSmoothed(p1.grey, false, second, 0);
      });
      if (JudgeSquare(p2.evidence) == SquareVerdict::Part) {
        ++ran2;
        rec2 += MedianMs(5, [&] {
          cv::RotatedRect r = DispatchRecognizer(p2.binary, c.type, c.name);
          if (!IsNotFound(r)) benchmark::DoNotOptimize(CheckFoundPart(p2.binary, r, c.type, c.name, kScale, {}));
        });
      }
      double dX = 0, dY = 0, dA = 0;
      whole += MedianMs(5, [&] {
        RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, c.type, c.name, kRealBox, kScale, 0.0, 0.0, dX,
                             dY, dA, false, kNoPackage);
      });
      base += MedianMs(5, [&] { benchmark::DoNotOptimize(baseline.Work(frame, kRealBox, kScale, c.type, c.name)); });
    }
  }
  const double n = static_cast<double>(pictures.size());
  const std::string label = std::string("type ") + std::to_string(c.type) + (c.name[0] ? std::string(" ") + c.name : "");
  std::printf("real stages %-24s first look %.3f + recogniser and check %.3f (%d of %zu)  smoothed look %.3f + "
              "recogniser and check %.3f (%d of %zu)  whole %.3f  baseline %.3f ms (means of the pictures' medians)\n",
              label.c_str(), prep1 / n, rec1 / n, ran1, pictures.size(), prep2 / n, rec2 / n, ran2, pictures.size(),
              whole / n, base / n);
  std::printf("real stages %-24s first look split: outer contours %.3f (the baseline's library search %.3f), the "
              "type's recogniser with them %.3f, the check %.3f ms\n",
              label.c_str(), search1 / n, librarySearch1 / n, dispatch1 / n, check1 / n);
}
BENCHMARK(BM_RecognizerStagesOnRealPictures)
    ->DenseRange(0, static_cast<int>(visiontest::PackageCases().size()) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
}  // namespace
