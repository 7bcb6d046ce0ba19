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
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/support/TempDir.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PictureSetAnswers.h"
#include "tests/vision/RealPictureAnswers.h"
#include "vision/AutomaticLevelLooks.h"
#include "vision/AutomaticLevels.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"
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

// A square of three greys over consecutive shares of its rows, with a
// little noise.
cv::Mat ThreeGreys(int first, double firstShare, int second, double secondShare, int third) {
  cv::Mat grey(200, 200, CV_8UC1, cv::Scalar(third));
  const int a = static_cast<int>(firstShare * grey.rows), b = a + static_cast<int>(secondShare * grey.rows);
  grey.rowRange(0, a).setTo(first);
  grey.rowRange(a, b).setTo(second);
  return visiontest::WithGreyNoise(grey, 5);
}

// The level that parts the group on the ground's side of Otsu's level:
// the middle between its two parts' means, where the part's side of
// Otsu's level is too small for the body, the part on the part's side
// holds most of a package's area and the two lie well apart.
TEST(AutomaticLevels, PartedLevelLiesBetweenTheGroundAndAFaceOfItsGroup) {
  struct Case {
    const char* what;
    int ground;
    double groundShare;
    int face;
    double faceShare;
    int other;  // the terminals' and the ring's grey (Otsu's other group)
    bool dark;
    double bodyArea;  // px
    int level;        // expected, within 2 grey levels; 0: none
  } cases[] = {
      {"a bright face nearer the dark ground than its terminals", 30, 0.55, 75, 0.35, 220, false, 14000, 52},
      {"a dark face nearer the bright ground than its terminals", 225, 0.55, 180, 0.35, 35, true, 14000, 202},
      {"the face's part too small for the package", 30, 0.85, 75, 0.05, 220, false, 14000, 0},
      {"the ground's group of one grey", 30, 0.9, 30, 0.0, 220, false, 14000, 0},
      {"the two parts too close", 30, 0.55, 52, 0.35, 220, false, 14000, 0},
      {"the part's side of Otsu's level large enough for the body", 30, 0.4, 75, 0.3, 220, false, 14000, 0},
  };
  for (const Case& c : cases) {
    const cv::Mat grey = ThreeGreys(c.ground, c.groundShare, c.face, c.faceShare, c.other);
    const int got = AutomaticPartedLevel(CountGreyLevels(grey), c.dark, c.bodyArea);
    if (c.level == 0)
      EXPECT_EQ(got, 0) << c.what;
    else
      EXPECT_NEAR(got, c.level, 2) << c.what;
  }
  EXPECT_EQ(AutomaticPartedLevel(GreyHistogram{}, false, 10000), 0);
}

// The deeper level lies halfway from a further level to the part's group;
// a body found at a further level agrees with the deeper level's where
// what outgrew the package there outgrows it at the deeper one too.
TEST(AutomaticLevels, DeeperLevelAgreesWithABodyAsLargeAtBothLevels) {
  EXPECT_NEAR(DeeperLevel(CountGreyLevels(TwoGreys(40, 205, 0.3)), 95, true), 68, 2);
  EXPECT_NEAR(DeeperLevel(CountGreyLevels(TwoGreys(205, 40, 0.3)), 150, false), 178, 2);
  EXPECT_EQ(DeeperLevel(GreyHistogram{}, 95, true), 0);
  const double ppm = 48.0, longPx = 6.5 * ppm, shortPx = 6.1 * ppm;
  const cv::RotatedRect found({300.0f, 280.0f}, {336.0f, 302.0f}, -22.0f);
  struct Case {
    const char* what;
    cv::RotatedRect deeper;
    bool agrees;
  } cases[] = {
      {"the same body", found, true},
      {"a little narrower there", cv::RotatedRect({300.5f, 280.0f}, {334.0f, 296.0f}, -22.2f), true},
      {"larger there", cv::RotatedRect({300.0f, 280.0f}, {345.0f, 310.0f}, -22.0f), true},
      {"the package's length there (a tab parted)", cv::RotatedRect({301.0f, 281.0f}, {312.0f, 302.0f}, -22.0f),
       false},
      {"its centre elsewhere", cv::RotatedRect({306.0f, 280.0f}, {336.0f, 302.0f}, -22.0f), false},
      {"turned otherwise", cv::RotatedRect({300.0f, 280.0f}, {336.0f, 302.0f}, -23.5f), false},
      {"a quarter turn as the same rectangle", cv::RotatedRect({300.0f, 280.0f}, {302.0f, 336.0f}, 68.0f), true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DeeperLevelAgrees(found, c.deeper, longPx, shortPx, ppm), c.agrees) << c.what;
}

// A dark body on a bright ground darker along the frame's border (a
// shadow), with a tab of `tabGrey` joined at one end (none where it is the
// ground's grey).
constexpr double kOutgrownPackageLength = 6.5, kOutgrownPackageWidth = 6.1;
constexpr int kOutgrownGround = 205, kOutgrownShadow = 115, kOutgrownBody = 45;

cv::Mat OutgrownScene(cv::Size2d body, int tabGrey, double turn, cv::Point2d centre, double ppm, unsigned seed) {
  constexpr double kSide = 12.0, kShadow = 1.4;
  const int side = static_cast<int>(std::ceil(kSide * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kOutgrownShadow);
  scene.AddRect({0.0, 0.0}, {kSide - 2.0 * kShadow, kSide - 2.0 * kShadow}, 0.0, kOutgrownGround);
  scene.AddRect(SimulatedScene::PartPoint(centre, turn, {0.5 * body.width + 0.5, 0.0}), {1.0, 0.6 * body.height},
                turn, tabGrey);
  scene.AddRect(centre, body, turn, kOutgrownBody);
  return visiontest::CameraLike(scene.Render(), seed);
}

// A body larger than its package by more than a look's fit (a part whose
// body is larger than its package says): the shadow on the part's side of
// Otsu's level refuses the look there, the further level nearer the
// body's grey finds the body alone. It is found at the automatic
// threshold where the deeper level finds it as large: before, the further
// level refused it on its size alone. A body of the package's size with a
// tab of a grey between the two levels' (larger at the further level, not
// at the deeper one) is never taken with its tab.
TEST(AutomaticLevels, ABodyLargerThanItsPackageAtEveryLevelIsFound) {
  using namespace visiontest;
  smt::platform::ScopedRecordingMessages messages;
  struct Case {
    const char* what;
    cv::Size2d body;
    int tabGrey;
    int leastRight;  // of the picks below
  } cases[] = {
      {"a body 8 % longer and 3 % wider than its package", {7.0, 6.3}, kOutgrownGround, 4},
      {"a body of its package's size with a tab", {6.5, 6.1}, 95, 0},
  };
  struct Pick {
    double turn;
    cv::Point2d centre;
  } picks[] = {{0.0, {0.0, 0.0}}, {-22.0, {0.1, -0.05}}, {31.0, {-0.08, 0.06}}, {90.0, {0.05, 0.1}}};
  const double ppm = 48.0;
  const double box = std::hypot(kOutgrownPackageLength, kOutgrownPackageWidth) + 1.5;
  unsigned seed = 3;
  for (const Case& c : cases) {
    LookTable table;
    int right = 0;
    for (const Pick& p : picks) {
      const cv::Mat frame = OutgrownScene(c.body, c.tabGrey, p.turn, p.centre, ppm, ++seed);
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r =
          RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, true, kRecogGeneral, "", box, ppm, 0.0, 0.0, dX, dY,
                               dA, false, {kOutgrownPackageLength, kOutgrownPackageWidth});
      LookError err;
      const LookOutcome out = JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn,
                                        SymmetryPeriod(kRecogGeneral, ""), &err);
      EXPECT_NE(out, LookOutcome::Wrong) << c.what << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg
                                         << " deg";
      right += out == LookOutcome::Right;
      table.Add(c.what, out);
    }
    table.Print("At the automatic threshold");
    EXPECT_GE(right, c.leastRight) << c.what;
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The real pictures of bodies larger than their packages (a power
// package 6.83 x 6.12 mm for 6.5 x 6.1, a wide SOIC 9.49 x 4.20 mm for
// 8.65 x 3.9) on the pink ground: its shadowed corners refuse the look at
// Otsu's level, the further level finds the body alone; found right at the
// automatic threshold as at the operator's level (skipped where the camera
// pictures are not given).
TEST(AutomaticLevels, RealBodiesLargerThanTheirPackagesAreFoundRight) {
  using namespace visiontest;
  const char* files[] = {"bottom-pink-ground/Capture_Up_1880106093336954043.png",
                         "bottom-pink-ground/Capture_Up_8289630693522889214.png"};
  if (smt::test::CameraPicture(files[0]).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(files[0]);
  smt::platform::ScopedRecordingMessages messages;
  const double ppm = kPinkGroundPixelsPerMm;
  for (const char* file : files) {
    const PictureAnswer* answer = nullptr;
    for (const PictureAnswer& a : kPinkGroundAnswers)
      if (std::string(a.file) == file) answer = &a;
    ASSERT_NE(answer, nullptr) << file;
    const cv::Mat frame = ReadImageFile(smt::test::CameraPicture(file).string());
    ASSERT_FALSE(frame.empty()) << file;
    const double box = std::min(std::hypot(answer->lengthMm, answer->widthMm) + 1.5,
                                std::min(frame.cols, frame.rows) / ppm - 0.05);
    const double trueX = (answer->cx - frame.cols / 2.0) / ppm, trueY = (answer->cy - frame.rows / 2.0) / ppm;
    const int operatorLevel = (answer->bodyGrey + answer->groundGrey + 1) / 2;
    for (const int level : {operatorLevel, 0}) {
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, answer->darkPart,
                                                     kRecogGeneral, "", box, ppm, 0.0, 0.0, dX, dY, dA, false,
                                                     {answer->lengthMm, answer->widthMm});
      LookError err;
      EXPECT_EQ(JudgeBoundedLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, answer->turn,
                                 SymmetryPeriod(kRecogGeneral, ""), answer->bounds, ppm, &err),
                LookOutcome::Right)
          << file << " at level " << level << ": off " << err.mm << " mm, " << err.deg << " deg";
    }
  }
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
