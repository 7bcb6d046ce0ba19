// Looks at hand-answered pictures one by one and says what each look gave:
// right, refused (with the recogniser's reason, as its log line gives it)
// or found wrong, and what was found. A tool for finding why a look is
// refused, run by hand (not a test):
//
//   SMT_CAMERA_PICTURES=... LOOK_FILES=1880106,7358 LOOK_TYPES=0,2
//   LOOK_LEVEL=operator build/tests/vision/look_pictures
//
// LOOK_FILES: parts of the pictures' names (comma-separated; empty: every
// picture of the tiny, grey and pink sets; the rotations set's pictures
// only where named, e.g. part08_r45; the analogue captures only when
// named, e.g. LOOK_FILES=232652 or LOOK_FILES=bottom-analog for all of
// them, cut and stretched as the picture-set table does); LOOK_TYPES: the
// types (empty: those that apply); LOOK_LEVEL: auto, operator or a level (default
// operator); LOOK_REVERSED=1 sets the colour reversal the wrong way;
// LOOK_SIZE=0 leaves the package's size out of the check; LOOK_REPEAT=N
// (rotations set) looks N times more and prints the median and fastest
// time of a look, for finding where a look's time goes (with a profiler);
// LOOK_AHEAD=never or always: where the further levels' looks are taken
// ahead (default: on the cores idle now, as a run takes them).
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/AnalogueAnswers.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PictureSetAnswers.h"
#include "tests/vision/RealPictureAnswers.h"
#include "vision/AutomaticLevels.h"
#include "vision/HeadVision.h"
#include "vision/ImageFiles.h"
#include "vision/LibraryLoops.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The library's loops as the program sets them first in main().
const bool kProgramLoops = (ShareLibraryLoopsOnProgramThreads(), true);

std::vector<std::string> Split(const char* text) {
  std::vector<std::string> out;
  if (!text) return out;
  std::stringstream s(text);
  for (std::string w; std::getline(s, w, ',');)
    if (!w.empty()) out.push_back(w);
  return out;
}

uint32_t KindTypes(PictureKind k) {
  auto bits = [](std::initializer_list<int> t) {
    uint32_t m = 0;
    for (int x : t) m |= 1u << x;
    return m;
  };
  switch (k) {
    case PictureKind::Chip:
      return bits({kRecogGeneral, kRecogResistance, kRecogCapacitance});
    case PictureKind::Soic:
      return bits({kRecogGeneral, kRecogFootEdge2});
    case PictureKind::Sot23Five:
      return bits({kRecogGeneral, kRecogTriode, kRecogFootEdge2});
    case PictureKind::Diode:
      return bits({kRecogGeneral, kRecogDiode});
    default:
      return bits({kRecogGeneral});
  }
}

template <size_t N>
void LookAtSet(smt::Machine& machine, const PictureAnswer (&answers)[N], double scale) {
  const std::vector<std::string> files = Split(std::getenv("LOOK_FILES"));
  const std::vector<std::string> typeWords = Split(std::getenv("LOOK_TYPES"));
  const std::string levelWord = std::getenv("LOOK_LEVEL") ? std::getenv("LOOK_LEVEL") : "operator";
  const bool reversed = std::getenv("LOOK_REVERSED") && std::string(std::getenv("LOOK_REVERSED")) == "1";
  const bool sized = !(std::getenv("LOOK_SIZE") && std::string(std::getenv("LOOK_SIZE")) == "0");
  for (const PictureAnswer& a : answers) {
    if (a.kind == PictureKind::EmptyNozzle) continue;
    bool wanted = files.empty();
    for (const std::string& f : files) wanted = wanted || std::string(a.file).find(f) != std::string::npos;
    if (!wanted) continue;
    const auto path = smt::test::CameraPicture(a.file);
    if (path.empty()) continue;
    const cv::Mat frame = ReadImageFile(path.string());
    const double box = std::min(std::hypot(a.lengthMm, a.widthMm) + 1.5,
                                std::min(frame.cols, frame.rows) / scale - 0.05);
    const double fold = a.kind == PictureKind::Dpak || a.kind == PictureKind::Sot23Five ? 360.0 : 180.0;
    const int level = levelWord == "auto"       ? 0
                      : levelWord == "operator" ? (a.bodyGrey + a.groundGrey + 1) / 2
                                                : std::atoi(levelWord.c_str());
    std::vector<int> types;
    for (const std::string& t : typeWords) types.push_back(std::atoi(t.c_str()));
    if (types.empty())
      for (int t = 0; t < 13; ++t)
        if (KindTypes(a.kind) & (1u << t)) types.push_back(t);
    for (int type : types) {
      std::printf("--- %s type %d level %d%s%s\n", a.file, type, level, reversed ? " reversed" : "",
                  sized ? "" : " no check");
      std::fflush(stdout);
      double dX = 0, dY = 0, dA = 0;
      const PartExpectation expect = sized ? PartExpectation{a.lengthMm, a.widthMm} : PartExpectation{};
      const cv::RotatedRect r = RecognizeSpecialPart(machine, 1, frame, level, reversed ? !a.darkPart : a.darkPart,
                                                     type, "", box, scale, 0.0, 0.0, dX, dY, dA, false, expect);
      if (IsNotFound(r)) {
        std::printf("    refused\n");
        continue;
      }
      const double trueX = (a.cx - frame.cols / 2.0) / scale, trueY = (a.cy - frame.rows / 2.0) / scale;
      LookError e;
      const LookOutcome o = JudgeBoundedLook(true, dX, dY, dA, trueX, trueY, a.turn,
                                             std::min(SymmetryPeriod(type, ""), fold), a.bounds, scale, &e);
      std::printf("    %s: %.3f mm %.2f deg off; found %.1f x %.1f px at %.2f deg\n",
                  o == LookOutcome::Right ? "RIGHT" : o == LookOutcome::Wrong ? "WRONG" : "unjudged", e.mm, e.deg,
                  r.size.width, r.size.height, r.angle);
    }
  }
}

// The rotations set (RealPictureAnswers.h), its looks set up as the
// picture-set table sets them: the package the measured body, the box its
// diagonal and 1.5 mm, the operator's level the answer's fixed level.
void LookAtRotations(smt::Machine& machine) {
  const std::vector<std::string> files = Split(std::getenv("LOOK_FILES"));
  const std::vector<std::string> typeWords = Split(std::getenv("LOOK_TYPES"));
  const std::string levelWord = std::getenv("LOOK_LEVEL") ? std::getenv("LOOK_LEVEL") : "operator";
  const bool reversed = std::getenv("LOOK_REVERSED") && std::string(std::getenv("LOOK_REVERSED")) == "1";
  const bool sized = !(std::getenv("LOOK_SIZE") && std::string(std::getenv("LOOK_SIZE")) == "0");
  for (const Answer& a : kAnswers) {
    bool wanted = false;
    for (const std::string& f : files) wanted = wanted || std::string(a.file).find(f) != std::string::npos;
    if (!wanted) continue;
    const auto path = smt::test::CameraPicture(a.file);
    if (path.empty()) continue;
    const cv::Mat frame = ReadImageFile(path.string());
    const double scale = kPixelsPerMm;
    const double box = std::min(std::hypot(a.longPx, a.shortPx) / scale + 1.5,
                                std::min(frame.cols, frame.rows) / scale - 0.05);
    const int level = levelWord == "auto" ? 0 : levelWord == "operator" ? a.fixedLevel : std::atoi(levelWord.c_str());
    std::vector<int> types;
    for (const std::string& t : typeWords) types.push_back(std::atoi(t.c_str()));
    if (types.empty())
      types = {kRecogGeneral, kRecogResistance, kRecogCapacitance,
               a.leads == Leads::TwoSides ? kRecogFootEdge2 : kRecogFootEdge4};
    for (int type : types) {
      std::printf("--- %s type %d level %d%s%s\n", a.file, type, level, reversed ? " reversed" : "",
                  sized ? "" : " no check");
      std::fflush(stdout);
      double dX = 0, dY = 0, dA = 0;
      const PartExpectation expect = sized ? PartExpectation{a.longPx / scale, a.shortPx / scale} : PartExpectation{};
      const cv::RotatedRect r = RecognizeSpecialPart(machine, 1, frame, level, reversed ? !a.darkPart : a.darkPart,
                                                     type, "", box, scale, 0.0, 0.0, dX, dY, dA, false, expect);
      if (const int repeat = std::getenv("LOOK_REPEAT") ? std::atoi(std::getenv("LOOK_REPEAT")) : 0; repeat > 0) {
        std::vector<double> ms;
        for (int i = 0; i < repeat; ++i) {
          double x = 0, y = 0, t = 0;
          const auto start = std::chrono::steady_clock::now();
          RecognizeSpecialPart(machine, 1, frame, level, reversed ? !a.darkPart : a.darkPart, type, "", box, scale,
                               0.0, 0.0, x, y, t, false, expect);
          ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(ms.begin(), ms.end());
        std::printf("    median %.3f ms, fastest %.3f ms of %d looks\n", ms[ms.size() / 2], ms.front(), repeat);
      }
      if (IsNotFound(r)) {
        std::printf("    refused\n");
        continue;
      }
      const double trueX = (a.cx - frame.cols / 2.0) / scale, trueY = (a.cy - frame.rows / 2.0) / scale;
      LookError e;
      const LookOutcome o = JudgeLook(true, dX, dY, dA, trueX, trueY, a.turn,
                                      std::min(SymmetryPeriod(type, ""), a.foldDeg), &e);
      std::printf("    %s: %.3f mm %.2f deg off; found %.1f x %.1f px at %.2f deg\n",
                  o == LookOutcome::Right ? "RIGHT" : "WRONG", e.mm, e.deg, r.size.width, r.size.height, r.angle);
    }
  }
}

// The analogue captures, as the picture-set table looks at them: stretched
// to square pixels and cut round the nozzle, the box the body turned any
// way with a margin (AnalogueAnswers.h).
void LookAtAnalogue(smt::Machine& machine) {
  const std::vector<std::string> files = Split(std::getenv("LOOK_FILES"));
  if (files.empty()) return;
  const std::vector<std::string> typeWords = Split(std::getenv("LOOK_TYPES"));
  const std::string levelWord = std::getenv("LOOK_LEVEL") ? std::getenv("LOOK_LEVEL") : "operator";
  const bool reversed = std::getenv("LOOK_REVERSED") && std::string(std::getenv("LOOK_REVERSED")) == "1";
  const bool sized = !(std::getenv("LOOK_SIZE") && std::string(std::getenv("LOOK_SIZE")) == "0");
  const double scale = kAnalogueColumnsPerMm;
  for (const AnalogueAnswer& a : kAnalogueAnswers) {
    const std::string file = std::string("bottom-analog/2016-02-05-") + a.time + ".jpg";
    bool wanted = false;
    for (const std::string& f : files) wanted = wanted || file.find(f) != std::string::npos;
    if (!wanted) continue;
    const auto path = smt::test::CameraPicture(file);
    if (path.empty()) continue;
    cv::Mat stretched;
    cv::resize(ReadImageFile(path.string()), stretched, cv::Size(720, kAnalogueStretchedRows), 0, 0,
               cv::INTER_LINEAR);
    const cv::Mat frame = stretched(cv::Rect(kAnalogueNozzleX - kAnalogueHalfSide, kAnalogueNozzleY - kAnalogueHalfSide,
                                             2 * kAnalogueHalfSide, 2 * kAnalogueHalfSide))
                              .clone();
    const double cx = a.cx - (kAnalogueNozzleX - kAnalogueHalfSide);
    const double cy = a.cy - (kAnalogueNozzleY - kAnalogueHalfSide);
    const double margin = 0.75 * scale, t = a.turn * CV_PI / 180.0;
    const double halfX = 0.5 * (a.longPx * std::fabs(std::cos(t)) + a.shortPx * std::fabs(std::sin(t)));
    const double halfY = 0.5 * (a.longPx * std::fabs(std::sin(t)) + a.shortPx * std::fabs(std::cos(t)));
    const double reach = std::max(std::fabs(cx - frame.cols / 2.0) + halfX, std::fabs(cy - frame.rows / 2.0) + halfY);
    const double box = std::min(std::max(std::hypot(a.longPx, a.shortPx) + 2 * margin, 2 * (reach + margin)) / scale,
                                frame.cols / scale - 0.05);
    const bool fourFold = a.kind == AnalogueKind::Qfp64 || a.kind == AnalogueKind::Plcc20;
    const bool twoRows = a.kind == AnalogueKind::Soic28 || a.kind == AnalogueKind::Soic16Wide ||
                         a.kind == AnalogueKind::Sop16 || a.kind == AnalogueKind::Tsop ||
                         a.kind == AnalogueKind::Soic8;
    const int level = levelWord == "auto" ? 0 : levelWord == "operator" ? a.level : std::atoi(levelWord.c_str());
    std::vector<int> types;
    for (const std::string& w : typeWords) types.push_back(std::atoi(w.c_str()));
    if (types.empty()) {
      types.push_back(kRecogGeneral);
      if (fourFold) types.push_back(kRecogFootEdge4);
      if (twoRows) types.push_back(kRecogFootEdge2);
    }
    const double trueX = (cx - frame.cols / 2.0) / scale, trueY = (cy - frame.rows / 2.0) / scale;
    // Whether a look can be judged right at all against the answer's bounds.
    const bool judgeable =
        std::hypot(a.bounds.alongPx, a.bounds.acrossPx) / scale < kRightMm && a.bounds.turnDeg < kRightDeg;
    for (int type : types) {
      std::printf("--- %s type %d level %d%s%s%s\n", file.c_str(), type, level, reversed ? " reversed" : "",
                  sized ? "" : " no check", judgeable ? "" : " (answer bounded too wide to judge right)");
      std::fflush(stdout);
      double dX = 0, dY = 0, dA = 0;
      const PartExpectation expect =
          sized ? PartExpectation{a.longPx / scale, a.shortPx / scale} : PartExpectation{};
      const cv::RotatedRect r = RecognizeSpecialPart(machine, 1, frame, level, !reversed, type, "", box, scale, 0.0,
                                                     0.0, dX, dY, dA, false, expect);
      if (IsNotFound(r)) {
        std::printf("    refused\n");
        continue;
      }
      LookError e;
      const LookOutcome o = JudgeBoundedLook(true, dX, dY, dA, trueX, trueY, a.turn,
                                             std::min(SymmetryPeriod(type, ""), fourFold ? 90.0 : 180.0), a.bounds,
                                             scale, &e);
      // Where the look puts the part's centre on the cut capture, and the
      // answer's (stretched pixels less the cut's corner).
      std::printf("    %s: %.3f mm %.2f deg off; found (%.2f, %.2f) at %.2f deg, %.1f x %.1f px; answer (%.2f, %.2f) at "
                  "%.2f deg\n",
                  o == LookOutcome::Right ? "RIGHT" : o == LookOutcome::Wrong ? "WRONG" : "unjudged", e.mm, e.deg,
                  frame.cols / 2.0 - dX * scale, frame.rows / 2.0 - dY * scale, -dA, r.size.width, r.size.height, cx,
                  cy, a.turn);
    }
  }
}

TEST(LookPictures, SayWhatEachLookGave) {
  smt::platform::ScopedRecordingMessages messages;
  const std::filesystem::path logDir = std::filesystem::temp_directory_path() / "look_pictures_log";
  std::filesystem::create_directories(logDir);
  CLogFile::Instance().SetDirectory(logDir);
  CLogFile::Instance().m_bEnable = true;
  smt::Machine& machine = smt::CurrentMachine();
  const std::string ahead = std::getenv("LOOK_AHEAD") ? std::getenv("LOOK_AHEAD") : "";
  if (ahead == "never") SetFurtherLooksAhead(FurtherLooksAhead::Never);
  if (ahead == "always") SetFurtherLooksAhead(FurtherLooksAhead::Always);
  LookAtSet(machine, kTinyChipsAnswers, kTinyChipsPixelsPerMm);
  LookAtSet(machine, kGreyNozzleAnswers, kGreyNozzlePixelsPerMm);
  LookAtSet(machine, kPinkGroundAnswers, kPinkGroundPixelsPerMm);
  LookAtRotations(machine);
  LookAtAnalogue(machine);
  CLogFile::Instance().m_bEnable = false;
  SetFurtherLooksAhead(FurtherLooksAhead::WhereCoresIdle);
}

}  // namespace
