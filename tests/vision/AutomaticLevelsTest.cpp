// The automatic threshold's further levels: where the look at Otsu's level
// is refused (the level inside a band of grey between the body's and the
// ground's, lead roots along one side), the levels a third of the way from
// each group towards the other are looked at, the part's side first. What
// they find on real pictures is judged by the picture-set tables
// (PictureSetTablesTest.cpp).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "tests/support/CameraPictures.h"
#include "tests/support/TempDir.h"
#include "tests/vision/RealPictureAnswers.h"
#include "vision/AutomaticLevelLooks.h"
#include "vision/AutomaticLevels.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/VisionSlots.h"
#include "CameraLikeFrame.h"

using namespace smt::vision;

namespace {

// A square of two greys: `partGrey` over `share` of its rows, the rest
// `groundGrey`, with a little noise.
cv::Mat TwoGreys(int partGrey, int groundGrey, double share) {
  cv::Mat grey(200, 200, CV_8UC1, cv::Scalar(groundGrey));
  grey.rowRange(0, static_cast<int>(share * grey.rows)).setTo(partGrey);
  return visiontest::WithGreyNoise(grey, 3);
}

TEST(AutomaticLevels, ThirdOfTheWayFromEachGroupThePartsFirst) {
  struct Case {
    const char* what;
    int part, ground;
    double share;
    bool dark;
    std::vector<int> levels;  // expected, within 2 grey levels; empty: none
  } cases[] = {
      {"a dark body on a bright ground", 40, 205, 0.3, true, {95, 150}},
      {"a bright body on a dark ground", 205, 40, 0.3, false, {150, 95}},
      {"the side set the wrong way: the ground's group first", 40, 205, 0.3, false, {150, 95}},
      {"a small body", 30, 220, 0.1, true, {93, 157}},
      {"groups too close for a level apart from the automatic one", 100, 125, 0.4, true, {}},
      {"one grey", 120, 120, 0.5, true, {}},
  };
  for (const Case& c : cases) {
    const std::vector<int> got = AutomaticRetryLevels(TwoGreys(c.part, c.ground, c.share), c.dark);
    ASSERT_EQ(got.size(), c.levels.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.levels[i], 2) << c.what << " level " << i;
  }
  EXPECT_TRUE(AutomaticRetryLevels(cv::Mat(), true).empty());
  EXPECT_TRUE(AutomaticRetryLevels(cv::Mat(50, 50, CV_16UC1, cv::Scalar(3)), true).empty());
}

// A look at the automatic threshold as a run takes it (the answered
// package's size, a box round the body turned any way), into `slot`: what
// it gave and the result picture it showed.
struct AutomaticLook {
  cv::RotatedRect r;
  double dX = 0, dY = 0, dA = 0;
  cv::Mat picture;
};

bool SamePicture(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), static_cast<size_t>(a.cols) * a.elemSize()) != 0) return false;
  return true;
}

bool SameLook(const AutomaticLook& a, const AutomaticLook& b) {
  return a.r.center == b.r.center && a.r.size == b.r.size && a.r.angle == b.r.angle && a.dX == b.dX &&
         a.dY == b.dY && a.dA == b.dA && SamePicture(a.picture, b.picture);
}

// The further levels' looks taken ahead, on helper threads beside the
// automatic level's look, give what one look after the other gives: the
// same part to the bit (or the same refusal) and the same result picture,
// whether the part is found at the automatic level, at a further one or at
// none; also with several looks under way at once, each on its own thread.
TEST(AutomaticLevels, LooksTakenAheadGiveWhatOneAfterTheOtherGives) {
  using namespace visiontest;
  const char* probe = "bottom-rotations/part08_r45.png";
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  struct Case {
    const char* file;
    int type;
  } cases[] = {
      {"bottom-rotations/part08_r45.png", kRecogGeneral},     {"bottom-rotations/part08_r45.png", kRecogCapacitance},
      {"bottom-rotations/part08_r90.png", kRecogGeneral},     {"bottom-rotations/part08_r90.png", kRecogCapacitance},
      {"bottom-rotations/part08_r00.png", kRecogGeneral},     {"bottom-rotations/part03_r00.png", kRecogCapacitance},
      {"bottom-rotations/part04_r45.png", kRecogFootEdge4},
  };
  std::map<std::string, cv::Mat> frames;
  for (const Case& c : cases)
    if (!frames.count(c.file)) frames[c.file] = ReadImageFile(smt::test::CameraPicture(c.file).string());
  auto look = [&](const Case& c, int slot) {
    const Answer* a = nullptr;
    for (const Answer& each : kAnswers)
      if (std::string(each.file) == c.file) a = &each;
    AutomaticLook out;
    if (!a) return out;
    const double box = std::hypot(a->longPx, a->shortPx) / kPixelsPerMm + 1.5;
    const PartExpectation expect{a->longPx / kPixelsPerMm, a->shortPx / kPixelsPerMm};
    out.r = RecognizeSpecialPart(smt::CurrentMachine(), slot, frames.at(c.file), 0, a->darkPart, c.type, "", box,
                                 kPixelsPerMm, 0.0, 0.0, out.dX, out.dY, out.dA, false, expect);
    out.picture = VisionSlotImage(smt::CurrentMachine(), slot);
    return out;
  };
  SetFurtherLooksAhead(FurtherLooksAhead::Never);
  std::vector<AutomaticLook> oneAfterOther;
  for (const Case& c : cases) oneAfterOther.push_back(look(c, 1));
  SetFurtherLooksAhead(FurtherLooksAhead::Always);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_TRUE(SameLook(look(cases[i], 1), oneAfterOther[i])) << cases[i].file << " type " << cases[i].type;
  constexpr int kThreads = 3;
  std::vector<std::vector<AutomaticLook>> atOnce(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (const Case& c : cases) atOnce[static_cast<size_t>(t)].push_back(look(c, 2 + t));
    });
  for (std::thread& t : threads) t.join();
  SetFurtherLooksAhead(FurtherLooksAhead::WhereCoresIdle);
  for (int t = 0; t < kThreads; ++t)
    for (size_t i = 0; i < std::size(cases); ++i)
      EXPECT_TRUE(SameLook(atOnce[static_cast<size_t>(t)][i], oneAfterOther[i]))
          << cases[i].file << " type " << cases[i].type << " on thread " << t;
}

// The automatic level's looks kept: a look is kept once, with copies of
// its squares of its own; a way not kept (or one past the room) is none;
// readers on other threads see a look whole once it is shown to them.
TEST(AutomaticLevels, KeptLooksAreFoundByTheirWayAlone) {
  AutomaticLevelLooks kept;
  using Way = AutomaticLevelLooks::Way;
  const Way split{0, 0, true, true, false, 0, 5, 29, 1, false};
  Way smoothed = split;
  smoothed.kind = 1;
  Way otherDisc = split;
  otherDisc.bodyKernel = 49;
  EXPECT_EQ(kept.Find(split), nullptr);
  AutomaticLevelLooks::Verdict refused;
  refused.text = "refused";
  kept.Keep(split, refused);
  AutomaticLevelLooks::Verdict found;
  found.found = true;
  found.r = cv::RotatedRect(cv::Point2f(10, 20), cv::Size2f(30, 40), 12.5f);
  found.shown = cv::Mat(8, 8, CV_8UC1, cv::Scalar(255));
  kept.Keep(smoothed, found);
  AutomaticLevelLooks::Verdict again;
  again.text = "kept twice";
  kept.Keep(split, again);
  struct Case {
    const char* what;
    Way way;
    bool kept, found;
    const char* text;
  } cases[] = {
      {"the refused look", split, true, false, "refused"},
      {"the found look", smoothed, true, true, ""},
      {"another disc", otherDisc, false, false, ""},
  };
  for (const Case& c : cases) {
    const AutomaticLevelLooks::Verdict* v = kept.Find(c.way);
    ASSERT_EQ(v != nullptr, c.kept) << c.what;
    if (!v) continue;
    EXPECT_EQ(v->found, c.found) << c.what;
    EXPECT_EQ(v->text, c.text) << c.what;
  }
  const AutomaticLevelLooks::Verdict* f = kept.Find(smoothed);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->r.center, found.r.center);
  EXPECT_EQ(f->r.angle, found.r.angle);
  EXPECT_EQ(cv::countNonZero(f->shown), 64);
  // Past the room: the looks kept stay, the others are none.
  AutomaticLevelLooks full;
  std::thread reader([&] {
    for (int i = 0; i < 64; ++i) {
      Way w = split;
      w.bodyKernel = i;
      if (const AutomaticLevelLooks::Verdict* v = full.Find(w)) {
        EXPECT_EQ(v->text, std::to_string(i));
      }
    }
  });
  for (int i = 0; i < 64; ++i) {
    Way w = split;
    w.bodyKernel = i;
    AutomaticLevelLooks::Verdict v;
    v.text = std::to_string(i);
    full.Keep(w, v);
  }
  reader.join();
  int keptCount = 0;
  for (int i = 0; i < 64; ++i) {
    Way w = split;
    w.bodyKernel = i;
    if (const AutomaticLevelLooks::Verdict* v = full.Find(w)) {
      ++keptCount;
      EXPECT_EQ(v->text, std::to_string(i));
    }
  }
  EXPECT_GT(keptCount, 8);
  EXPECT_LT(keptCount, 64);
}

// The further levels' looks that take the automatic level's looks at its
// own squares as it kept them give what looking at those squares again
// gives: the same part to the bit (or the same refusal), the same result
// picture and the same log line (every level's refusal), one look after
// the other and with the further looks taken ahead.
TEST(AutomaticLevels, KeptAutomaticLooksGiveWhatLookingAgainGives) {
  using namespace visiontest;
  const char* probe = "bottom-rotations/part04_r45.png";
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  struct Case {
    const char* file;
    int type;
  } cases[] = {
      {"bottom-rotations/part04_r45.png", kRecogFootEdge1}, {"bottom-rotations/part04_r45.png", kRecogFootEdge2},
      {"bottom-rotations/part04_r45.png", kRecogFootEdge4}, {"bottom-rotations/part04_r45.png", kRecogGeneral},
      {"bottom-rotations/part08_r45.png", kRecogGeneral},   {"bottom-rotations/part08_r45.png", kRecogCapacitance},
      {"bottom-rotations/part08_r90.png", kRecogGeneral},   {"bottom-rotations/part03_r00.png", kRecogCapacitance},
      {"bottom-rotations/part03_r90.png", kRecogFootEdge4},
  };
  std::map<std::string, cv::Mat> frames;
  for (const Case& c : cases)
    if (!frames.count(c.file)) frames[c.file] = ReadImageFile(smt::test::CameraPicture(c.file).string());
  // The log of these looks, in a folder of their own.
  smt::test::TempDir logDir;
  CLogFile& log = CLogFile::Instance();
  const auto logDirBefore = log.FilePath().parent_path();
  const bool loggingBefore = log.m_bEnable.load();
  log.SetDirectory(logDir.path());
  log.m_bEnable = true;
  auto logged = [&] { return logDir.Read(log.FilePath().filename().string()); };
  struct Look {
    AutomaticLook look;
    std::string logLine;
  };
  auto look = [&](const Case& c) {
    const Answer* a = nullptr;
    for (const Answer& each : kAnswers)
      if (std::string(each.file) == c.file) a = &each;
    Look out;
    if (!a) return out;
    const double box = std::hypot(a->longPx, a->shortPx) / kPixelsPerMm + 1.5;
    const PartExpectation expect{a->longPx / kPixelsPerMm, a->shortPx / kPixelsPerMm};
    const size_t logAt = logged().size();
    out.look.r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frames.at(c.file), 0, a->darkPart, c.type, "", box,
                                      kPixelsPerMm, 0.0, 0.0, out.look.dX, out.look.dY, out.look.dA, false, expect);
    out.look.picture = VisionSlotImage(smt::CurrentMachine(), 1);
    out.logLine = logged().substr(logAt);
    return out;
  };
  SetFurtherLooksAhead(FurtherLooksAhead::Never);
  SetAutomaticLevelLooksKept(false);
  std::vector<Look> lookedAgain;
  for (const Case& c : cases) lookedAgain.push_back(look(c));
  SetAutomaticLevelLooksKept(true);
  for (const FurtherLooksAhead ahead : {FurtherLooksAhead::Never, FurtherLooksAhead::Always}) {
    SetFurtherLooksAhead(ahead);
    for (size_t i = 0; i < std::size(cases); ++i) {
      const Look kept = look(cases[i]);
      const char* how = ahead == FurtherLooksAhead::Never ? "one after the other" : "taken ahead";
      EXPECT_TRUE(SameLook(kept.look, lookedAgain[i].look)) << cases[i].file << " type " << cases[i].type << ", " << how;
      EXPECT_EQ(kept.logLine, lookedAgain[i].logLine) << cases[i].file << " type " << cases[i].type << ", " << how;
    }
  }
  SetFurtherLooksAhead(FurtherLooksAhead::WhereCoresIdle);
  log.m_bEnable = loggingBefore;
  log.SetDirectory(logDirBefore);
  // Refused looks at every level among them: their log lines say why.
  size_t refusedLogged = 0;
  for (const Look& l : lookedAgain) refusedLogged += l.logLine.find("RecognizeSpecialPart") != std::string::npos;
  EXPECT_GT(refusedLogged, 0u);
}

}  // namespace
