// The further looks' hold (FurtherLooksHold.h): a look at its check goes
// on once it is let go, or once it is given up, and without anyone letting
// it go it goes on all the same (the hold is bounded); nothing held, a
// check does not wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/Machine.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/RealPictureAnswers.h"
#include "vision/AutomaticLevels.h"
#include "vision/FurtherLooksHold.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareSmooth.h"

using namespace smt::vision;

namespace {

// How a held look's check is ended.
enum class Ending { LetGo, Stopped, Nobody };

}  // namespace

TEST(FurtherLooksHold, AHeldCheckGoesOnWhenLetGoGivenUpOrAfterItsBound) {
  {
    FurtherLooksHold hold;
    EXPECT_FALSE(hold.Held());
    hold.WaitWhileHeld(nullptr);  // returns at once: nothing held
    hold.LetGo();                 // letting go of nothing held does nothing
    EXPECT_FALSE(hold.Held());
  }
  for (const Ending ending : {Ending::LetGo, Ending::Stopped, Ending::Nobody}) {
    SCOPED_TRACE(static_cast<int>(ending));
    FurtherLooksHold hold;
    std::atomic<bool> stop{false}, arrived{false}, passed{false};
    hold.Hold();
    EXPECT_TRUE(hold.Held());
    std::thread look([&] {
      arrived = true;
      hold.WaitWhileHeld(&stop);
      passed = true;
    });
    while (!arrived) std::this_thread::yield();
    if (ending == Ending::LetGo) hold.LetGo();
    if (ending == Ending::Stopped) stop = true;
    // (Given up, the check is woken by the letting go that follows the
    // stop, as the caller's giving up does; unwoken, its bound ends it.)
    if (ending == Ending::Stopped) hold.LetGo();
    look.join();
    EXPECT_TRUE(passed);
    EXPECT_EQ(hold.Held(), ending == Ending::Nobody);
  }
}

// A further level's look taken ahead and held at its checks (let go from
// another thread while it stands, or before it gets there) gives what the
// look never held gives: the same part to the bit, or the same refusal.
TEST(FurtherLooksHold, AHeldLookGivesWhatALookNeverHeldGives) {
  using namespace visiontest;
  const char* files[] = {"bottom-rotations/part08_r45.png", "bottom-rotations/part03_r00.png"};
  if (smt::test::CameraPicture(files[0]).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(files[0]);
  int looks = 0;
  for (const char* file : files) {
    const Answer* a = nullptr;
    for (const Answer& each : kAnswers)
      if (std::string(each.file) == file) a = &each;
    ASSERT_NE(a, nullptr) << file;
    const cv::Mat frame = ReadImageFile(smt::test::CameraPicture(file).string());
    ASSERT_FALSE(frame.empty()) << file;
    const double box = std::hypot(a->longPx, a->shortPx) / kPixelsPerMm + 1.5;
    const PartExpectation expect{a->longPx / kPixelsPerMm, a->shortPx / kPixelsPerMm};
    // The further levels as the automatic threshold takes them.
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, box, kPixelsPerMm);
    cv::Mat grey;
    GreyOfColourSquare(frame(sq.rect), grey);
    const std::vector<int> levels = AutomaticRetryLevels(CountGreyLevels(grey), a->darkPart);
    ASSERT_FALSE(levels.empty()) << file;
    for (const int type : {kRecogGeneral, kRecogCapacitance})
      for (const int level : levels) {
        SCOPED_TRACE(std::string(file) + " type " + std::to_string(type) + " level " + std::to_string(level));
        struct Look {
          cv::RotatedRect r;
          double dX = 0.0, dY = 0.0, dA = 0.0;
          std::string reason;
        };
        auto look = [&](const FurtherLooksHold* hold) {
          std::atomic<bool> stop{false};
          detail::LevelTry at;
          at.quiet = true;
          at.packageFitOnly = true;
          at.ahead = true;
          at.stop = &stop;
          at.hold = hold;
          Look out;
          out.r = detail::RecognizePickedPartAtLevel(smt::CurrentMachine(), 1, frame, level, a->darkPart, type, "", box,
                                                     kPixelsPerMm, 0.0, 0.0, out.dX, out.dY, out.dA, false, expect, &at);
          out.reason = at.reason;
          return out;
        };
        const Look never = look(nullptr);
        for (const bool letGoAtOnce : {false, true}) {
          FurtherLooksHold hold;
          hold.Hold();
          Look held;
          std::atomic<bool> started{false};
          std::thread helper([&] {
            started = true;
            held = look(&hold);
          });
          while (!started) std::this_thread::yield();
          if (!letGoAtOnce) std::this_thread::sleep_for(std::chrono::milliseconds(2));
          hold.LetGo();
          helper.join();
          EXPECT_EQ(held.r.center, never.r.center);
          EXPECT_EQ(held.r.size, never.r.size);
          EXPECT_EQ(held.r.angle, never.r.angle);
          EXPECT_EQ(held.dX, never.dX);
          EXPECT_EQ(held.dY, never.dY);
          EXPECT_EQ(held.dA, never.dA);
          EXPECT_EQ(held.reason, never.reason);
          ++looks;
        }
      }
  }
  EXPECT_GE(looks, 8);
}
