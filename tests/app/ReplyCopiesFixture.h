#pragma once
// Copies of a family's reply in the demo run, through the program as main()
// builds it, on both links: the table of cases (late into the wait of the
// family's next command, the board refusing it or not; right after the
// original; 2 s after it) and how each is judged by the simulated machine's
// record. The families are split over programs (ReplyCopies*ShellTest.cpp)
// so that each stays short.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "ReplyBookkeepingFixture.h"

namespace replybook {

// The run's reply families: the feed, the gantry's head moves (0x65), the
// pick and place strokes, the vision move of the cycle's second head (0x64)
// and the vacuum reading after it.
enum class Family { Feed, Gantry, PickStroke, PlaceStroke, VisionMove, Vacuum };

struct CopyCase {
  Family family;
  int intoMs;     // the copy comes this long into the next command's wait; -1: `afterMs` after the original
  bool refused;   // the board refuses the command the copy meets
  int afterMs = 20;
  // Serial refusal: the board's error report names no command (a limit,
  // E8-X) instead of the refused command's code. 0: it names the code.
  uint8_t serialError = 0;
};

inline const char* FamilyName(Family f) {
  switch (f) {
    case Family::Feed: return "Feed";
    case Family::Gantry: return "Gantry";
    case Family::PickStroke: return "PickStroke";
    case Family::PlaceStroke: return "PlaceStroke";
    case Family::VisionMove: return "VisionMove";
    case Family::Vacuum: return "Vacuum";
  }
  return "?";
}

// Every family's cases: into the next command's wait at 100 ms, 700 ms and
// 1.5 s (and 2 s for the vacuum reading), the board refusing that
// command or not, and copies right after the
// original (20 ms) and 2 s after it, whatever they meet. Into the wait up to
// 1.5 s: the board then takes 1.8 s over that command, within the 2 s that
// the demo's short moves and strokes are given (a copy 2 s into such a
// wait comes as the wait runs out: the reply is lost, and the link with
// it), and the commands of the run's other thread queued behind it still
// get their answers within their own time-outs.
inline std::vector<CopyCase> CasesOf(std::initializer_list<Family> families) {
  std::vector<CopyCase> cases;
  for (Family f : families) {
    for (int into : {100, 700, 1500})
      for (bool refused : {true, false}) cases.push_back({f, into, refused});
    // A full 2 s into the wait where the command the copy meets is given
    // longer than that (the vacuum reading: 5 s). The demo's moves, strokes
    // and feeds (its automatic feeders move no axis) are given 2 s: a copy
    // 2 s into such a wait comes as the wait runs out, which the 2 s copy
    // after the original below stands for.
    if (f == Family::Vacuum)
      for (bool refused : {true, false}) cases.push_back({f, 2000, refused});
    cases.push_back({f, -1, false, 20});
    cases.push_back({f, -1, false, 2000});
  }
  return cases;
}

class ReplyCopies : public ReplyBookkeeping, public ::testing::WithParamInterface<Over> {
 protected:
  uint16_t CodeOf(Family f, const std::set<uint16_t>& used) {
    switch (f) {
      case Family::Feed: return used.count(0x56) ? 0x56 : 0x66;
      case Family::Gantry: return 0x65;
      case Family::PickStroke: return 0x67;
      case Family::PlaceStroke: return 0x68;
      case Family::VisionMove: return 0x64;
      case Family::Vacuum: return 0x15;
    }
    return 0;
  }
  static std::string CaseName(const CopyCase& c, uint16_t code) {
    char b[16];
    std::snprintf(b, sizeof b, " 0x%02X", code);
    std::string name = std::string(FamilyName(c.family)) + b;
    name += c.intoMs < 0 ? " copy " + std::to_string(c.afterMs) + " ms after the original"
                         : " copy " + std::to_string(c.intoMs) + " ms into the next wait";
    if (c.refused) name += ", refused";
    if (c.serialError) {
      std::snprintf(b, sizeof b, "%02X", c.serialError);
      name += std::string(" by an error report naming no command (E") + (b + 1) + ")";
    }
    return name;
  }

  // Each case in turn on the demo run, the machine homed again between
  // them. Wherever a copy came: the run stops with one message that the
  // position is uncertain, the machine counts as not homed, no move goes
  // out from the moment the program knows (at most the one command it had
  // sent before the met command's own answer came is carried out), and no
  // part is booked as placed that the board did not place before the copy
  // came. After all of them a run places every part.
  void RunCases(const std::vector<CopyCase>& cases) {
    UseLink(GetParam());
    if (IsSkipped() || HasFatalFailure()) return;
    StartIdleWithTheJobOpen();
    ASSERT_FALSE(HasFatalFailure());
    const std::set<uint16_t> used = CodesOfACleanRun();
    ASSERT_FALSE(HasFatalFailure());
    for (const CopyCase& c : cases) {
      // A report naming no command is the serial link's alone.
      if (c.serialError && Network()) continue;
      const uint16_t code = CodeOf(c.family, used);
      SCOPED_TRACE(CaseName(c, code));
      ASSERT_TRUE(used.count(code)) << "the demo run sends no 0x" << std::hex << code;
      const size_t placementsBefore = world->Placements().size();
      // A board slow to answer keeps the run going while a copy 2 s late comes.
      if (c.afterMs >= 1000) sim->SetReplyDelay(200ms);
      if (c.intoMs < 0) sim->DuplicateNextReplyTo(code, std::chrono::milliseconds(c.afterMs));
      else
        sim->CopyIntoNextWait(code, std::chrono::milliseconds(c.intoMs), c.refused, std::chrono::milliseconds(300),
                              c.serialError, c.serialError ? 0x11 : 0);
      const auto copiesBefore = sim->CopiesSent();
      EXPECT_FALSE(RunToTheEnd()) << "the run ended finished after a copied reply";
      ASSERT_TRUE(PumpUntil([&] { return sim->CopiesSent() > copiesBefore; }, 5s)) << "no copy was sent";
      sim->SetReplyDelay(0ms);
      if (c.intoMs >= 0) {
        ASSERT_TRUE(sim->CopyMetACommand());
      }
      PumpUntil([] { return false; }, 400ms);
      EXPECT_FALSE(smt::CurrentMachine().resetDone.load());
      EXPECT_TRUE(smt::CurrentMachine().link.positionLost.load());
      EXPECT_TRUE(smt::CurrentMachine().connected.load());
      const auto texts = messages.service.Texts();
      EXPECT_EQ(texts.size(), 1u) << Messages();
      if (!texts.empty()) {
        EXPECT_NE(texts[0].find(smt::link::LinkTextsOf(smt::CurrentMachine()).positionUncertain), std::string::npos)
            << Messages();
      }
      const int booked = PlacedCount();  // counted from 0 by each run
      const int placed = static_cast<int>(world->Placements().size() - placementsBefore);
      EXPECT_LE(booked, placed) << "a part was booked as placed that the board did not place";
      if (c.intoMs >= 0) {
        // Booked only what the board placed before the met command came.
        EXPECT_LE(booked, sim->PlacementsWhenMet() - static_cast<int>(placementsBefore)) << Messages();
        // No further part picked once the program knew (the command already
        // on its way then may be carried out).
        EXPECT_LE(world->Picks(), sim->PicksWhenAnswered() + 1);
      }
      // The operator homes; the next case starts from a machine that runs.
      ReconnectAndHome();
      ASSERT_FALSE(HasFatalFailure());
    }
    // After all of it, a run places every part.
    ARunPlacesEveryPart("after the copies");
  }
};

}  // namespace replybook
