// Every set of real bottom-camera pictures in the folder SMT_CAMERA_PICTURES,
// looked at in every setting an operator can make: each recognition type,
// the automatic threshold, the operator's level (between the body's and
// the ground's greys) and the fixed levels 60-220, the colour reversal set
// either way, and the package three ways as a run asks (the search square
// with the package's size, the same square with no size for the check, a
// package with no size at all: the run's square for it, of the margin
// alone). Each look is right (within 0.1 mm and 1 degree of the answer
// measured by hand), refused, or found and wrong; a picture of an empty
// nozzle (or of a part larger than the picture) has nothing to find, and a
// look that finds something there is wrong. Each set's tables are printed,
// and every wrong look is listed.
//
// Found-wrong looks are held by a ratchet (PictureSetCeilings.h): a count
// above its ceiling fails, one below it says the ceiling can be lowered.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/AnalogueAnswers.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PictureSetAnswers.h"
#include "tests/vision/PictureSetCeilings.h"
#include "tests/vision/RealPictureAnswers.h"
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

constexpr int kTypes = 13;  // the types a picked part's package can have
// The run's margin round the package for its search square (mm): the
// camera settings' default.
constexpr double kRunMarginMm = 4.0;

uint32_t Types(std::initializer_list<int> types) {
  uint32_t m = 0;
  for (int t : types) m |= 1u << t;
  return m;
}

// One picture with its answer, decoded once.
struct Subject {
  std::string set, file;
  cv::Mat frame;
  double scale = 0;  // px/mm
  bool nothing = false;  // nothing to find: an empty nozzle, a part larger than the picture
  std::string nothingWhat;
  PartExpectation package;  // the package's body (mm)
  double trueX = 0, trueY = 0, turn = 0;  // the body's centre from the frame's middle (mm), its turn
  AnswerBounds bounds;
  double fold = 180;  // the body looks the same after this turn
  bool dark = true;
  int operatorLevel = 0;
  uint32_t applies = 0;  // the types whose description fits the part
  double cxPx = 0, cyPx = 0, longPx = 0, shortPx = 0;  // the body in the frame
  bool flat = true;  // lying flat on the nozzle
  double sizedBoxMm = 0, unsizedBoxMm = 0;
};

enum SizeMode { kSized, kNoCheck, kNoSize, kSizeModes };
const char* const kSizeNames[] = {"size", "no check", "no size"};

// The square a run searches for a package with no size: the margin alone,
// within the camera's largest square (the frame).
double NoSizeBox(const cv::Mat& frame, double scale) {
  const double visual = std::min(frame.cols, frame.rows) / scale - 0.05;
  return HeadBoxSize(0.0, 0.0, 0.0, kRunMarginMm, visual);
}
double SizedBox(double diagonalMm, const cv::Mat& frame, double scale) {
  return std::min(diagonalMm + 1.5, std::min(frame.cols, frame.rows) / scale - 0.05);
}

cv::Mat Decode(const std::string& file) {
  const auto path = smt::test::CameraPicture(file);
  if (path.empty()) {
    std::printf("left out: %s\n", smt::test::CameraPictureMissing(file).c_str());
    return {};
  }
  return ReadImageFile(path.string());
}

// The analogue capture with square pixels, cut to the square round the
// nozzle (AnalogueAnswers.h).
cv::Mat AnalogueFrame(const cv::Mat& capture) {
  cv::Mat stretched;
  cv::resize(capture, stretched, cv::Size(capture.cols, kAnalogueStretchedRows), 0, 0, cv::INTER_LINEAR);
  return stretched(cv::Rect(kAnalogueNozzleX - kAnalogueHalfSide, kAnalogueNozzleY - kAnalogueHalfSide,
                            2 * kAnalogueHalfSide, 2 * kAnalogueHalfSide))
      .clone();
}

uint32_t RotationsApplies(const Answer& a) {
  return Types({kRecogGeneral, kRecogResistance, kRecogCapacitance,
                a.leads == Leads::TwoSides ? kRecogFootEdge2 : kRecogFootEdge4});
}
uint32_t AnalogueApplies(AnalogueKind k) {
  switch (k) {
    case AnalogueKind::Qfp64:
    case AnalogueKind::Plcc20:
      return Types({kRecogGeneral, kRecogFootEdge4});
    case AnalogueKind::Soic28:
    case AnalogueKind::Soic16Wide:
    case AnalogueKind::Sop16:
    case AnalogueKind::Tsop:
    case AnalogueKind::Soic8:
      return Types({kRecogGeneral, kRecogFootEdge2});
    default:
      return Types({kRecogGeneral});
  }
}
double AnalogueFold(AnalogueKind k) { return k == AnalogueKind::Qfp64 || k == AnalogueKind::Plcc20 ? 90.0 : 180.0; }

uint32_t KindApplies(PictureKind k) {
  switch (k) {
    case PictureKind::Chip:
      return Types({kRecogGeneral, kRecogResistance, kRecogCapacitance});
    case PictureKind::Soic:
      return Types({kRecogGeneral, kRecogFootEdge2});
    case PictureKind::Sot23Five:  // three leads on one side, two on the other: the SOT type's too
      return Types({kRecogGeneral, kRecogTriode, kRecogFootEdge2});
    case PictureKind::Diode:
      return Types({kRecogGeneral, kRecogDiode});
    default:
      return Types({kRecogGeneral});
  }
}
double KindFold(PictureKind k) {
  switch (k) {
    case PictureKind::Dpak:  // the tab on one side
    case PictureKind::Sot23Five:  // three leads on one side, two on the other
      return 360.0;
    default:
      return 180.0;
  }
}

template <size_t N>
void AddPictureSet(std::vector<Subject>& out, const std::string& set, const PictureAnswer (&answers)[N],
                   double scale) {
  for (const PictureAnswer& a : answers) {
    Subject s;
    s.set = set;
    s.file = a.file;
    s.frame = Decode(a.file);
    if (s.frame.empty()) continue;
    s.scale = scale;
    s.package = {a.lengthMm, a.widthMm};
    s.sizedBoxMm = SizedBox(std::hypot(a.lengthMm, a.widthMm), s.frame, scale);
    s.unsizedBoxMm = NoSizeBox(s.frame, scale);
    if (a.kind == PictureKind::EmptyNozzle) {
      s.nothing = true;
      s.nothingWhat = "empty nozzle";
      s.dark = a.darkPart;
    } else {
      s.trueX = (a.cx - s.frame.cols / 2.0) / scale;
      s.trueY = (a.cy - s.frame.rows / 2.0) / scale;
      s.turn = a.turn;
      s.bounds = a.bounds;
      s.cxPx = a.cx, s.cyPx = a.cy, s.longPx = a.longPx, s.shortPx = a.shortPx;
      s.flat = a.flat;
      s.fold = KindFold(a.kind);
      s.dark = a.darkPart;
      s.operatorLevel = (a.bodyGrey + a.groundGrey + 1) / 2;
      s.applies = KindApplies(a.kind);
    }
    out.push_back(std::move(s));
  }
}

// Every picture of every set whose files are there, decoded once.
const std::vector<Subject>& Subjects() {
  static const std::vector<Subject> all = [] {
    std::vector<Subject> v;
    for (const Answer& a : kAnswers) {
      Subject s;
      s.set = "bottom-rotations";
      s.file = a.file;
      s.frame = Decode(a.file);
      if (s.frame.empty()) continue;
      s.scale = kPixelsPerMm;
      s.package = {a.longPx / kPixelsPerMm, a.shortPx / kPixelsPerMm};
      s.sizedBoxMm = SizedBox(std::hypot(a.longPx, a.shortPx) / kPixelsPerMm, s.frame, s.scale);
      s.unsizedBoxMm = NoSizeBox(s.frame, s.scale);
      s.trueX = (a.cx - s.frame.cols / 2.0) / kPixelsPerMm;
      s.trueY = (a.cy - s.frame.rows / 2.0) / kPixelsPerMm;
      s.turn = a.turn;
      s.cxPx = a.cx, s.cyPx = a.cy, s.longPx = a.longPx, s.shortPx = a.shortPx;
      s.fold = a.foldDeg;
      s.dark = a.darkPart;
      s.operatorLevel = a.fixedLevel;
      s.applies = RotationsApplies(a);
      v.push_back(std::move(s));
    }
    // The module larger than the picture: nothing in it is the part.
    for (const char* f : {"bottom-rotations/part02_r00.png", "bottom-rotations/part02_r45.png",
                          "bottom-rotations/part02_r90.png"}) {
      Subject s;
      s.set = "bottom-rotations";
      s.file = f;
      s.frame = Decode(f);
      if (s.frame.empty()) continue;
      s.scale = kPixelsPerMm;
      s.nothing = true;
      s.nothingWhat = "part larger than the picture";
      s.package = {14.0, 9.0};
      s.sizedBoxMm = SizedBox(std::hypot(14.0, 9.0), s.frame, s.scale);
      s.unsizedBoxMm = NoSizeBox(s.frame, s.scale);
      v.push_back(std::move(s));
    }
    for (const AnalogueAnswer& a : kAnalogueAnswers) {
      Subject s;
      s.set = "bottom-analog";
      s.file = std::string("bottom-analog/2016-02-05-") + a.time + ".jpg";
      const cv::Mat capture = Decode(s.file);
      if (capture.empty()) continue;
      s.frame = AnalogueFrame(capture);
      s.scale = kAnalogueColumnsPerMm;
      const double cx = a.cx - (kAnalogueNozzleX - kAnalogueHalfSide);
      const double cy = a.cy - (kAnalogueNozzleY - kAnalogueHalfSide);
      s.package = {a.longPx / s.scale, a.shortPx / s.scale};
      // The box the analogue test's operator sets: the body turned any way
      // and a margin, or round the nozzle where the part was picked far off.
      const double margin = 0.75 * s.scale, t = a.turn * CV_PI / 180.0;
      const double halfX = 0.5 * (a.longPx * std::fabs(std::cos(t)) + a.shortPx * std::fabs(std::sin(t)));
      const double halfY = 0.5 * (a.longPx * std::fabs(std::sin(t)) + a.shortPx * std::fabs(std::cos(t)));
      const double reach =
          std::max(std::fabs(cx - s.frame.cols / 2.0) + halfX, std::fabs(cy - s.frame.rows / 2.0) + halfY);
      s.sizedBoxMm = std::min(std::max(std::hypot(a.longPx, a.shortPx) + 2 * margin, 2 * (reach + margin)) / s.scale,
                              s.frame.cols / s.scale - 0.05);
      s.unsizedBoxMm = NoSizeBox(s.frame, s.scale);
      s.trueX = (cx - s.frame.cols / 2.0) / s.scale;
      s.trueY = (cy - s.frame.rows / 2.0) / s.scale;
      s.turn = a.turn;
      s.bounds = a.bounds;
      s.cxPx = cx, s.cyPx = cy, s.longPx = a.longPx, s.shortPx = a.shortPx;
      s.fold = AnalogueFold(a.kind);
      s.dark = true;
      s.operatorLevel = a.level;
      s.applies = AnalogueApplies(a.kind);
      v.push_back(std::move(s));
    }
    // The bare nozzle at four exposures, with the SOIC-8 picked there later.
    for (const char* t : {"232056", "232102", "232105", "232113"}) {
      Subject s;
      s.set = "bottom-analog";
      s.file = std::string("bottom-analog/2016-02-05-") + t + ".jpg";
      const cv::Mat capture = Decode(s.file);
      if (capture.empty()) continue;
      s.frame = AnalogueFrame(capture);
      s.scale = kAnalogueColumnsPerMm;
      s.nothing = true;
      s.nothingWhat = "empty nozzle";
      s.package = {4.9, 3.9};
      s.sizedBoxMm = SizedBox(std::hypot(4.9, 3.9), s.frame, s.scale);
      s.unsizedBoxMm = NoSizeBox(s.frame, s.scale);
      v.push_back(std::move(s));
    }
    AddPictureSet(v, "bottom-tiny-chips", kTinyChipsAnswers, kTinyChipsPixelsPerMm);
    AddPictureSet(v, "bottom-grey-nozzle", kGreyNozzleAnswers, kGreyNozzlePixelsPerMm);
    AddPictureSet(v, "bottom-pink-ground", kPinkGroundAnswers, kPinkGroundPixelsPerMm);
    // SMT_PICTURE_SETS=set,set keeps only those sets, for a quick look at
    // one set while working on it; the whole table is the one that counts.
    if (const char* only = std::getenv("SMT_PICTURE_SETS"); only != nullptr && *only != '\0') {
      const std::string list = std::string(",") + only + ",";
      std::erase_if(v, [&](const Subject& s) { return list.find("," + s.set + ",") == std::string::npos; });
      std::printf("only the sets %s (SMT_PICTURE_SETS)\n", only);
    }
    return v;
  }();
  return all;
}

// The body lies wholly inside the square the run searches with the
// package's size.
bool BodyInsideSquare(const Subject& s) {
  const SearchSquare q = ComputeSearchSquare(s.frame.cols, s.frame.rows, s.sizedBoxMm, s.scale);
  if (q.status != SearchSquare::Status::Ok) return false;
  cv::Point2f corners[4];
  cv::RotatedRect(cv::Point2f(static_cast<float>(s.cxPx), static_cast<float>(s.cyPx)),
                  cv::Size2f(static_cast<float>(s.longPx), static_cast<float>(s.shortPx)), static_cast<float>(s.turn))
      .points(corners);
  for (const cv::Point2f& c : corners)
    if (c.x < q.rect.x || c.y < q.rect.y || c.x > q.rect.x + q.rect.width || c.y > q.rect.y + q.rect.height)
      return false;
  return true;
}

struct LookResult {
  LookOutcome outcome;
  LookError error;
  cv::RotatedRect found;
};

LookResult Look(smt::Machine& machine, int slot, const Subject& s, int type, int threshold, bool invert,
                SizeMode mode) {
  const double box = mode == kNoSize ? s.unsizedBoxMm : s.sizedBoxMm;
  const PartExpectation expect = mode == kSized ? s.package : PartExpectation{};
  double dX = 0, dY = 0, dA = 0;
  const cv::RotatedRect r = RecognizeSpecialPart(machine, slot, s.frame, threshold, invert, type, "", box, s.scale,
                                                 0.0, 0.0, dX, dY, dA, false, expect);
  LookResult out{LookOutcome::Refused, {}, r};
  if (IsNotFound(r)) return out;
  if (s.nothing) {
    out.outcome = LookOutcome::Wrong;
    out.error = {std::hypot(dX, dY), 0.0};
    return out;
  }
  const double period = std::min(SymmetryPeriod(type, ""), s.fold);
  out.outcome = JudgeBoundedLook(true, dX, dY, dA, s.trueX, s.trueY, s.turn, period, s.bounds, s.scale, &out.error);
  return out;
}

// The thresholds of a picture's looks: automatic, the operator's level,
// then the fixed levels.
std::vector<int> Thresholds(const Subject& s) {
  std::vector<int> t{0};
  if (!s.nothing) t.push_back(s.operatorLevel);
  for (int level = 60; level <= 220; level += 20) t.push_back(level);
  return t;
}
const char* ThresholdClass(size_t index, const Subject& s) {
  if (index == 0) return "auto";
  if (!s.nothing && index == 1) return "operator";
  return "fixed";
}

std::string Two(int type) { return (type < 10 ? "0" : "") + std::to_string(type); }

struct Counts {
  // set|what|type|reversal|size|threshold class
  std::map<std::string, Tally> byType;
  // set|what|reversal|size|threshold
  std::map<std::string, Tally> byLevel;
  // set|what|reversal|threshold class|size|types that apply or not
  std::map<std::string, Tally> summary;
  // set|what|reversal|size|type|threshold
  std::map<std::string, Tally> byTypeLevel;
  std::vector<std::string> wrong;
};

void PrintCell(const Tally& t) { std::printf(" %4d/%4d/%3d", t.right, t.refused, t.wrong); }

TEST(PictureSetTables, EverySetEverySettingRightOrRefused) {
  const auto started = std::chrono::steady_clock::now();
  const std::vector<Subject>& subjects = Subjects();
  if (subjects.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(kAnswers[0].file);
  smt::platform::ScopedRecordingMessages messages;
  smt::Machine& machine = smt::CurrentMachine();
  Counts counts;
  std::mutex countsM;
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  auto work = [&](int slot) {
    Counts mine;
    for (size_t i; (i = next++) < subjects.size();) {
      const Subject& s = subjects[i];
      const std::string what = s.nothing ? s.nothingWhat : "part";
      const std::vector<int> thresholds = Thresholds(s);
      for (const bool reversed : {false, true}) {
        const bool invert = reversed ? !s.dark : s.dark;
        const std::string rev = s.nothing ? (invert ? "invert on" : "invert off") : (reversed ? "reversed" : "as set");
        for (int mode = 0; mode < kSizeModes; ++mode)
          for (size_t k = 0; k < thresholds.size(); ++k)
            for (int type = 0; type < kTypes; ++type) {
              const LookResult r = Look(machine, slot, s, type, thresholds[k], invert, static_cast<SizeMode>(mode));
              const std::string head = s.set + "|" + what + "|";
              mine.byType[head + Two(type) + "|" + rev + "|" + kSizeNames[mode] + "|" + ThresholdClass(k, s)].Add(
                  r.outcome);
              const std::string level =
                  k == 0 ? "auto" : !s.nothing && k == 1 ? "operator" : std::to_string(thresholds[k]);
              mine.byLevel[head + rev + "|" + kSizeNames[mode] + "|" + level].Add(r.outcome);
              mine.byTypeLevel[head + rev + "|" + kSizeNames[mode] + "|" + Two(type) + "|" + level].Add(r.outcome);
              mine.summary[head + rev + "|" + ThresholdClass(k, s) + "|" + kSizeNames[mode] + "|" +
                           (s.nothing ? "all types" : (s.applies & (1u << type)) ? "types that apply" : "other types")]
                  .Add(r.outcome);
              if (r.outcome == LookOutcome::Wrong) {
                char line[400];
                std::snprintf(line, sizeof line,
                              "%s type %d threshold %s (%d) %s, %s: found (%.1f, %.1f) %.1f x %.1f px at %.1f deg, "
                              "%.3f mm and %.2f deg off",
                              s.file.c_str(), type, level.c_str(), thresholds[k], rev.c_str(), kSizeNames[mode],
                              r.found.center.x, r.found.center.y, r.found.size.width, r.found.size.height,
                              r.found.angle, r.error.mm, r.error.deg);
                mine.wrong.push_back(line);
              }
            }
      }
    }
    std::lock_guard<std::mutex> lock(countsM);
    for (auto& [k, v] : mine.byType) {
      Tally& t = counts.byType[k];
      t.right += v.right, t.refused += v.refused, t.wrong += v.wrong, t.unjudged += v.unjudged;
    }
    using Table = std::map<std::string, Tally>;
    const std::pair<Table*, Table*> tables[] = {{&mine.byLevel, &counts.byLevel},
                                                     {&mine.summary, &counts.summary},
                                                     {&mine.byTypeLevel, &counts.byTypeLevel}};
    for (const auto& [from, to] : tables)
      for (auto& [k, v] : *from) {
        Tally& t = (*to)[k];
        t.right += v.right, t.refused += v.refused, t.wrong += v.wrong, t.unjudged += v.unjudged;
      }
    counts.wrong.insert(counts.wrong.end(), mine.wrong.begin(), mine.wrong.end());
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work, static_cast<int>(w + 1));
  for (auto& t : threads) t.join();

  // The tables: per set and what is in view, per reversal, a row per type
  // (each cell right/refused/wrong) with the three ways of the package at
  // the automatic threshold, the operator's level and the fixed levels.
  std::map<std::string, std::vector<std::string>> groups;  // set|what -> reversals
  for (const auto& [k, v] : counts.byType) {
    const size_t a = k.find('|'), b = k.find('|', a + 1), c = k.find('|', b + 1), d = k.find('|', c + 1);
    auto& revs = groups[k.substr(0, b)];
    const std::string rev = k.substr(c + 1, d - c - 1);
    if (std::find(revs.begin(), revs.end(), rev) == revs.end()) revs.push_back(rev);
  }
  for (const auto& [group, revs] : groups) {
    const bool nothing = group.substr(group.find('|') + 1) != "part";
    for (const std::string& rev : revs) {
      std::printf("\n== %s, reversal %s: right/refused/wrong per type (looks unjudged against a bounded "
                  "answer make up the rest)\n",
                  group.c_str(), rev.c_str());
      std::printf("%-5s", "");
      for (const char* cls : {"automatic threshold", "operator's level", "fixed levels 60-220"}) {
        if (nothing && std::string(cls) == "operator's level") continue;
        std::printf(" %-41s|", cls);
      }
      std::printf("\n%-5s", "type");
      for (int c = 0; c < (nothing ? 2 : 3); ++c) {
        for (const char* size : kSizeNames) std::printf(" %13s", size);
        std::printf(" |");
      }
      std::printf("\n");
      for (int type = 0; type < kTypes; ++type) {
        std::printf("%-5s", Two(type).c_str());
        for (const char* cls : {"auto", "operator", "fixed"}) {
          if (nothing && std::string(cls) == "operator") continue;
          for (const char* size : kSizeNames) {
            const auto it = counts.byType.find(group + "|" + Two(type) + "|" + rev + "|" + size + "|" + cls);
            PrintCell(it == counts.byType.end() ? Tally{} : it->second);
          }
          std::printf(" |");
        }
        std::printf("\n");
      }
      for (const char* size : kSizeNames) {
        std::printf("per type and threshold, package %s: right/refused/wrong\n%-5s", size, "type");
        std::vector<std::string> columns{"auto"};
        if (!nothing) columns.push_back("operator");
        for (int level = 60; level <= 220; level += 20) columns.push_back(std::to_string(level));
        for (const std::string& c : columns) std::printf(" %9s", c.c_str());
        std::printf("\n");
        for (int type = 0; type < kTypes; ++type) {
          std::printf("%-5s", Two(type).c_str());
          for (const std::string& c : columns) {
            const auto it = counts.byTypeLevel.find(group + "|" + rev + "|" + size + "|" + Two(type) + "|" + c);
            const Tally t = it == counts.byTypeLevel.end() ? Tally{} : it->second;
            std::printf(" %3d/%2d/%2d", t.right, t.refused, t.wrong);
          }
          std::printf("\n");
        }
      }
      std::printf("per threshold, all types:\n");
      std::vector<std::string> levels{"auto"};
      if (!nothing) levels.push_back("operator");
      for (int level = 60; level <= 220; level += 20) levels.push_back(std::to_string(level));
      for (const std::string& level : levels) {
        std::printf("%-9s", level.c_str());
        for (const char* size : kSizeNames) {
          const auto it = counts.byLevel.find(group + "|" + rev + "|" + size + "|" + level);
          PrintCell(it == counts.byLevel.end() ? Tally{} : it->second);
        }
        std::printf("\n");
      }
    }
  }
  // The summary: per set, what is in view, reversal and threshold class,
  // the three ways of the package, the types that apply apart from the
  // others (right / refused / wrong, and the looks neither where the answer
  // is known within bounds).
  std::printf("\nsummary: right/refused/wrong (unjudged)\n");
  for (const auto& [k, v] : counts.summary)
    std::printf("  %-78s %5d %6d %5d (%d)\n", k.c_str(), v.right, v.refused, v.wrong, v.unjudged);
  // Found right where the type applies, the package's size given, the
  // reversal as set: at the automatic threshold and the operator's level.
  std::printf("\nfound right with a type that applies, the size given, reversal as set:\n");
  // Per picture: which of its looks applied (its own types).
  {
    std::map<std::string, std::array<Tally, 2>> rate;  // set -> auto, operator
    std::map<std::string, std::array<Tally, 2>> countableRate;  // clean pictures, the answer known closely enough
    // Per set, the clean pictures (the part lying flat, its body wholly
    // inside the run's square): how many, and how many of them every type
    // that applies finds right at the operator's level, or at least one.
    std::map<std::string, std::array<int, 3>> pictures;
    for (const Subject& s : subjects) {
      if (s.nothing) continue;
      const bool inside = BodyInsideSquare(s);
      if (!inside) std::printf("  body not wholly inside the run's square: %s\n", s.file.c_str());
      if (!s.flat) std::printf("  part not lying flat: %s\n", s.file.c_str());
      const bool clean = inside && s.flat;
      // A look can count as right only where the answer is known closer
      // than what right allows: its bounds within 0.1 mm and 1 degree.
      const bool countable = std::hypot(s.bounds.alongPx, s.bounds.acrossPx) / s.scale <= kRightMm &&
                             s.bounds.turnDeg <= kRightDeg;
      int applying = 0, rightAtLevel = 0;
      for (int type = 0; type < kTypes; ++type) {
        if (!(s.applies & (1u << type))) continue;
        for (int k = 0; k < 2; ++k) {
          const LookResult r = Look(machine, 1, s, type, k == 0 ? 0 : s.operatorLevel, s.dark, kSized);
          rate[s.set][k].Add(r.outcome);
          if (clean) rate[s.set + ", clean pictures"][k].Add(r.outcome);
          if (clean && countable) countableRate[s.set][k].Add(r.outcome);
          if (k == 1) {
            ++applying;
            if (r.outcome == LookOutcome::Right) ++rightAtLevel;
          }
        }
      }
      if (clean) {
        auto& p = pictures[s.set];
        ++p[0];
        if (applying > 0 && rightAtLevel == applying) ++p[1];
        if (rightAtLevel > 0) ++p[2];
      }
    }
    for (const auto& [set, p] : pictures)
      std::printf("%-20s clean pictures: %d; right at the operator's level by every type that applies: %d, "
                  "by at least one: %d\n",
                  set.c_str(), p[0], p[1], p[2]);
    for (const auto& [set, t] : rate)
      std::printf("%-44s auto: %d of %d right (%.0f %%), %d wrong; "
                  "operator's level: %d of %d right (%.0f %%), %d wrong\n",
                  set.c_str(), t[0].right, t[0].Looks(), 100.0 * t[0].right / std::max(1, t[0].Looks()), t[0].wrong,
                  t[1].right, t[1].Looks(), 100.0 * t[1].right / std::max(1, t[1].Looks()), t[1].wrong);
    std::printf("\nclean pictures whose answer is known closely enough to count a look right (right / refused / "
                "wrong / unjudged):\n");
    for (const auto& [set, t] : countableRate)
      std::printf("%-20s auto: %d / %d / %d / %d of %d (%.0f %% right); "
                  "operator's level: %d / %d / %d / %d of %d (%.0f %% right)\n",
                  set.c_str(), t[0].right, t[0].refused, t[0].wrong, t[0].unjudged, t[0].Looks(),
                  100.0 * t[0].right / std::max(1, t[0].Looks()), t[1].right, t[1].refused, t[1].wrong,
                  t[1].unjudged, t[1].Looks(), 100.0 * t[1].right / std::max(1, t[1].Looks()));
  }
  std::sort(counts.wrong.begin(), counts.wrong.end());
  std::printf("\nfound wrong (%zu looks):\n", counts.wrong.size());
  for (const std::string& w : counts.wrong) std::printf("  %s\n", w.c_str());

  // The ratchet.
  std::map<std::string, int> ceilings;
  for (const WrongCeiling& c : kWrongCeilings) ceilings[c.key] = c.ceiling;
  std::map<std::string, int> wrongNow;
  for (const auto& [k, v] : counts.byType)
    if (v.wrong > 0) wrongNow[k] = v.wrong;
  std::printf("\nfound-wrong counts now (set|what|type|reversal|package|threshold):\n");
  for (const auto& [k, n] : wrongNow) std::printf("    {\"%s\", %d},\n", k.c_str(), n);
  for (const auto& [k, n] : wrongNow) {
    const auto it = ceilings.find(k);
    const int ceiling = it == ceilings.end() ? 0 : it->second;
    EXPECT_LE(n, ceiling) << k << ": " << n << " looks found wrong, more than the " << ceiling << " allowed";
  }
  for (const auto& [k, ceiling] : ceilings) {
    const auto it = wrongNow.find(k);
    const int n = it == wrongNow.end() ? 0 : it->second;
    if (n < ceiling) std::printf("ceiling can be lowered: %s from %d to %d\n", k.c_str(), ceiling, n);
  }
  std::printf("pictures: %zu, looks: %d, %.1f s on %u threads\n", subjects.size(),
              [&] {
                int n = 0;
                for (const auto& [k, v] : counts.byType) n += v.Looks();
                return n;
              }(),
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), workers);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// Looks once found wrong, each refused by a check after the fact, beside
// looks of the same pictures (or the pictures the check was weighed on)
// that must stay right: per check, the pictures it must refuse and those
// it must still find right. A picture not in the folder is left out,
// visibly.
TEST(PictureSetTables, WrongLooksRefusedRightLooksKept) {
  struct Case {
    const char* check;
    const char* file;
    int type;
    int level;  // -1: the operator's
    bool reversed;
    LookOutcome expected;
  };
  const Case cases[] = {
      // J-lead glints on four sides taken for balls, two facing rows in
      // step along one axis (BallLattice.h).
      {"ball lattice", "bottom-analog/2016-02-05-232440.jpg", kRecogBga4Chamfer, 140, true, LookOutcome::Refused},
      {"ball lattice", "bottom-analog/2016-02-05-232440.jpg", kRecogGeneral, -1, true, LookOutcome::Right},
      {"ball lattice", "bottom-analog/2016-02-05-232440.jpg", kRecogFootEdge4, -1, true, LookOutcome::Right},
      {"ball lattice", "bottom-rotations/part09_r45.png", kRecogBga4Chamfer, 140, true, LookOutcome::Right},
      {"ball lattice", "bottom-rotations/part09_r00.png", kRecogBga4PointAngle, 220, true, LookOutcome::Right},
      {"ball lattice", "bottom-rotations/part09_r45.png", kRecogBga4PointAngle, 100, false, LookOutcome::Right},
      // A chip's outline narrower than the package by more than its long
      // sides' edges and twice the centre's agreement (PickedPartRecognizer).
      {"narrow outline", "bottom-analog/2016-02-05-232724.jpg", kRecogResistance, 180, false, LookOutcome::Refused},
      {"narrow outline", "bottom-analog/2016-02-05-232724.jpg", kRecogResistance, 160, false, LookOutcome::Right},
      {"narrow outline", "bottom-analog/2016-02-05-232724.jpg", kRecogGeneral, 180, true, LookOutcome::Right},
      {"narrow outline", "bottom-rotations/part04_r90.png", kRecogResistance, 160, false, LookOutcome::Right},
      {"narrow outline", "bottom-rotations/part04_r00.png", kRecogCapacitance, 160, false, LookOutcome::Right},
      // A lead-row type's body alone, a piece of what reaches the border,
      // found only on the square smoothed with its lighting left (a back-lit
      // SOIC whose body the ramp of light joins to the nozzle's rim), as the
      // general outline finds it.
      {"body as lit", "bottom-analog/2016-02-05-232627.jpg", kRecogFootEdge2, -1, false, LookOutcome::Right},
      {"body as lit", "bottom-analog/2016-02-05-232627.jpg", kRecogFootEdge2, 0, false, LookOutcome::Right},
      {"body as lit", "bottom-analog/2016-02-05-232627.jpg", kRecogGeneral, -1, false, LookOutcome::Right},
      // J-lead highlights a few pixels off their leads' middles at the
      // automatic level, one row's comb by its span (BentLeadRows.h).
      {"lead combs", "bottom-analog/2016-02-05-232520.jpg", kRecogFootEdge4, 0, false, LookOutcome::Right},
      {"lead combs", "bottom-analog/2016-02-05-232520.jpg", kRecogGeneral, 0, false, LookOutcome::Right},
      // One side's leads within the found body, the facing side's beside it
      // (a TSOP whose dark nozzle between body and leads was taken in;
      // LeadRowsBesideBody). A row within the body with no row beside the
      // facing side (a SOIC's leads dark on its white ground) is kept.
      {"row within the body", "bottom-analog/2016-02-05-233004.jpg", kRecogFootEdge1, 120, false, LookOutcome::Refused},
      {"row within the body", "bottom-analog/2016-02-05-233004.jpg", kRecogFootEdge2, 120, false, LookOutcome::Refused},
      {"row within the body", "bottom-analog/2016-02-05-232555.jpg", kRecogFootEdge1, 60, false, LookOutcome::Right},
      {"row within the body", "bottom-analog/2016-02-05-231802.jpg", kRecogFootEdge4, 140, false, LookOutcome::Right},
      {"row within the body", "bottom-rotations/part08_r45.png", kRecogFootEdge2, 100, false, LookOutcome::Right},
      {"row within the body", "bottom-rotations/part09_r00.png", kRecogFootEdge2, 0, false, LookOutcome::Right},
      // A chip type's outline of the package's length, wider across, its
      // middle off the middle of the two rows of lead tips (a TSOP whose
      // dark nozzle between body and one row was taken in; LeadTipRows.h).
      // Where the rows' middle agrees (leads taken in evenly, or only a
      // lead's root), the look is kept.
      {"lead tip rows", "bottom-analog/2016-02-05-233000.jpg", kRecogGeneral, 80, false, LookOutcome::Refused},
      {"lead tip rows", "bottom-analog/2016-02-05-233000.jpg", kRecogCapacitance, 80, false, LookOutcome::Refused},
      {"lead tip rows", "bottom-analog/2016-02-05-232558.jpg", kRecogGeneral, 60, false, LookOutcome::Right},
      {"lead tip rows", "bottom-analog/2016-02-05-232558.jpg", kRecogGeneral, 80, false, LookOutcome::Right},
      {"lead tip rows", "bottom-rotations/part03_r00.png", kRecogGeneral, 100, false, LookOutcome::Right},
      {"lead tip rows", "bottom-rotations/part03_r90.png", kRecogResistance, 180, false, LookOutcome::Right},
      {"lead tip rows", "bottom-rotations/part09_r90.png", kRecogCapacitance, 120, false, LookOutcome::Right},
      {"lead tip rows", "bottom-rotations/part09_r90.png", kRecogCapacitance, 120, true, LookOutcome::Right},
      // QSOP lead rows over the nozzle's dark ring at the automatic level:
      // the ring joins the leads there, the rows are seen at the level
      // half-way between the body's grey and the ground's round it, the
      // ring's spots between the feet (no root between them and the body)
      // left out (LeadRowRoots.h).
      {"rows over a ring", "bottom-pink-ground/Capture_Up_2641821462368831431.png", kRecogFootEdge2, 0, false,
       LookOutcome::Right},
      {"rows over a ring", "bottom-pink-ground/Capture_Up_3582963974999709030.png", kRecogFootEdge2, 0, false,
       LookOutcome::Right},
      {"rows over a ring", "bottom-pink-ground/Capture_Up_600673690070815535.png", kRecogFootEdge2, 0, false,
       LookOutcome::Right},
      {"rows over a ring", "bottom-pink-ground/Capture_Up_6566575328182087522.png", kRecogFootEdge2, 0, false,
       LookOutcome::Right},
      {"rows over a ring", "bottom-pink-ground/Capture_Up_3582963974999709030.png", kRecogFootEdge2, -1, false,
       LookOutcome::Right},
      // A QSOP whose body's long edges disagree (the row over the ring bends
      // the edge it stands on), its leads joined to the body by their roots
      // with their knees lit: the rows are its leads' feet beyond the body's
      // edge, and their lines give the turn (PickedPartRecognizer,
      // LeadRowChecks).
      {"rows over a ring", "bottom-pink-ground/Capture_Up_4356971287049742849.png", kRecogFootEdge2, -1, false,
       LookOutcome::Right},
      {"rows over a ring", "bottom-pink-ground/Capture_Up_4356971287049742849.png", kRecogFootEdge1, -1, false,
       LookOutcome::Right},
      // A long chip's body alone, the tip's crescent beyond the ground at
      // the square's corners: it stands far apart from the ground round it
      // and splits from the ground beside it, though not by the body
      // alone's bar (PickedPartRecognizer). A body near square is not
      // taken so: at a level within its grey a piece of it is no body (at
      // 140 the general type finds the whole body by its other looks).
      {"body against the ground", "bottom-tiny-chips/bv_source_1636449046548294400.png", kRecogGeneral, 0, false,
       LookOutcome::Right},
      {"body against the ground", "bottom-tiny-chips/bv_source_1636449046548294400.png", kRecogCapacitance, 0, false,
       LookOutcome::Right},
      {"body against the ground", "bottom-rotations/part10_r00.png", kRecogGeneral, 140, false, LookOutcome::Right},
      {"body against the ground", "bottom-rotations/part10_r00.png", kRecogCapacitance, 160, false,
       LookOutcome::Refused},
  };
  const std::vector<Subject>& subjects = Subjects();
  if (subjects.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(cases[0].file);
  smt::platform::ScopedRecordingMessages messages;
  smt::Machine& machine = smt::CurrentMachine();
  int looked = 0;
  for (const Case& c : cases) {
    const auto s = std::find_if(subjects.begin(), subjects.end(), [&](const Subject& x) { return x.file == c.file; });
    if (s == subjects.end()) {
      std::printf("left out: %s (%s)\n", c.file, c.check);
      continue;
    }
    ++looked;
    const int level = c.level < 0 ? s->operatorLevel : c.level;
    const LookResult r = Look(machine, 1, *s, c.type, level, c.reversed ? !s->dark : s->dark, kSized);
    EXPECT_EQ(static_cast<int>(r.outcome), static_cast<int>(c.expected))
        << c.check << ": " << c.file << " type " << c.type << " level " << level << (c.reversed ? " reversed" : "")
        << " (0 right, 1 refused, 2 wrong, 3 unjudged): found " << r.found.size.width << " x " << r.found.size.height
        << ", " << r.error.mm << " mm, " << r.error.deg << " deg off";
  }
  if (looked == 0) GTEST_SKIP() << "none of the pictures is in the folder";
}

}  // namespace

namespace {

// The hand answers themselves (a slip in the tables shows here): every
// measured body agrees with its package within 12 % on each side, save the
// pictures whose answer says why not; the operator's level lies between the
// body's and the ground's greys, apart from each by 10 levels or more; the
// centre lies inside the picture; an empty nozzle has no answer.
TEST(PictureSetTables, AnswersAgreeWithTheirPackages) {
  struct Set {
    const PictureAnswer* answers;
    size_t count;
    double scale;
  };
  const Set sets[] = {{kTinyChipsAnswers, std::size(kTinyChipsAnswers), kTinyChipsPixelsPerMm},
                      {kGreyNozzleAnswers, std::size(kGreyNozzleAnswers), kGreyNozzlePixelsPerMm},
                      {kPinkGroundAnswers, std::size(kPinkGroundAnswers), kPinkGroundPixelsPerMm}};
  // Bodies that are not their package's outline: an 0603 on its side, a
  // tall chip seen tilted (two faces), a chip not lying flat, an 0402 whose
  // lit side face widens it (0.6 mm), and the SOD-123 whose body measures
  // 2.42 mm of the nominal 2.7.
  const std::vector<std::string> apart = {"bottom-grey-nozzle/bv_source_4369673053077309393.png",
                                          "bottom-grey-nozzle/bv_source_4663574052996577357.png",
                                          "bottom-grey-nozzle/bv_source_5021549899637599118.png",
                                          "bottom-grey-nozzle/bv_source_4377414785785928329.png",
                                          "bottom-grey-nozzle/bv_source_5034491501668155601.png",
                                          "bottom-grey-nozzle/bv_source_4363532171995334299.png"};
  int checked = 0;
  for (const Set& set : sets)
    for (size_t i = 0; i < set.count; ++i) {
      const PictureAnswer& a = set.answers[i];
      EXPECT_GT(a.lengthMm, 0.0) << a.file;
      EXPECT_GE(a.lengthMm, a.widthMm) << a.file;
      if (a.kind == PictureKind::EmptyNozzle) {
        EXPECT_EQ(a.longPx, 0.0) << a.file;
        continue;
      }
      ++checked;
      EXPECT_GE(a.longPx, a.shortPx) << a.file;
      // A turn names the long side's direction; a part that looks alike
      // only after a whole turn names its side too.
      const double half = KindFold(a.kind) / 2.0 > 90.0 ? 180.0 : 90.0;
      EXPECT_GT(a.turn, -half) << a.file;
      EXPECT_LE(a.turn, half) << a.file;
      EXPECT_GT(a.cx, 0.0) << a.file;
      EXPECT_GT(a.cy, 0.0) << a.file;
      EXPECT_GE(a.bounds.alongPx, 0.0) << a.file;
      EXPECT_GE(a.bounds.acrossPx, 0.0) << a.file;
      EXPECT_GE(a.bounds.turnDeg, 0.0) << a.file;
      const int level = (a.bodyGrey + a.groundGrey + 1) / 2;
      EXPECT_GE(std::abs(level - a.bodyGrey), 10) << a.file;
      EXPECT_GE(std::abs(level - a.groundGrey), 10) << a.file;
      EXPECT_EQ(a.darkPart, a.bodyGrey < a.groundGrey) << a.file;
      if (std::find(apart.begin(), apart.end(), a.file) != apart.end()) continue;
      EXPECT_NEAR(a.longPx / set.scale, a.lengthMm, 0.12 * a.lengthMm) << a.file;
      EXPECT_NEAR(a.shortPx / set.scale, a.widthMm, 0.12 * a.widthMm) << a.file;
    }
  EXPECT_EQ(checked, 10 + 11 + 23);
}

}  // namespace
