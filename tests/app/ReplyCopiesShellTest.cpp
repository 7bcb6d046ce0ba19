// Copies of every family's reply of the demo run, through the program as
// main() builds it, on both links: late into the wait of that family's next
// command (the board refusing it or not), or right after the original, or
// 2 s after it. The position is uncertain, the run stops with one message,
// and no part is booked as placed on a move the board refused. Judged by the
// simulated machine's record.
#include "ReplyBookkeepingFixture.h"

using namespace replybook;

namespace {

// --- copies of replies -------------------------------------------------------

enum class Family { Feed, Gantry, PickStroke, PlaceStroke };

struct CopyCase {
  Family family;
  int intoMs;     // the copy comes this long into the next command's wait; -1: `afterMs` after the original
  bool refused;   // the board refuses the command the copy meets
  int afterMs = 20;
};

const char* FamilyName(Family f) {
  switch (f) {
    case Family::Feed: return "Feed";
    case Family::Gantry: return "Gantry";
    case Family::PickStroke: return "PickStroke";
    case Family::PlaceStroke: return "PlaceStroke";
  }
  return "?";
}

class ReplyCopies : public ReplyBookkeeping, public ::testing::WithParamInterface<Over> {
 protected:
  ReplyCopies() {
    nsTag = "rc";
    nsNet = 236;
  }
  uint16_t CodeOf(Family f, const std::set<uint16_t>& used) {
    switch (f) {
      case Family::Feed: return used.count(0x56) ? 0x56 : 0x66;
      case Family::Gantry: return used.count(0x65) ? 0x65 : 0x64;
      case Family::PickStroke: return 0x67;
      case Family::PlaceStroke: return 0x68;
    }
    return 0;
  }
};

// Every family of the demo run, its reply copied into the wait of the
// family's next command at 100 ms to 2 s, the board refusing that command
// or not, and copied right after the original (before the next command).
// Wherever a copy came: the run stops with one message that the position
// is uncertain, the machine counts as not homed, no move goes out from the
// moment the program knows (at most the one command it had sent before the
// command's own answer came is carried out), and no part is booked as placed
// that the board did not place before the copy came.
TEST_P(ReplyCopies, StopTheRunWithOneMessageAndBookNothingOnARefusedMove) {
  UseLink(GetParam());
  if (IsSkipped() || HasFatalFailure()) return;
  StartIdleWithTheJobOpen();
  ASSERT_FALSE(HasFatalFailure());
  const std::set<uint16_t> used = CodesOfACleanRun();
  ASSERT_FALSE(HasFatalFailure());
  std::vector<CopyCase> cases;
  // Into the next command's wait: up to 1.5 s (the board then takes 1.8 s
  // over that command, and the commands of the run's other thread queued
  // behind it still get their answers within their own time-outs). Copies
  // right after the original (20 ms) and 2 s after it, whatever they meet.
  for (Family f : {Family::Feed, Family::Gantry, Family::PickStroke, Family::PlaceStroke}) {
    cases.push_back({f, 100, true});
    cases.push_back({f, 700, false});
    cases.push_back({f, 1500, true});
    cases.push_back({f, -1, false, 20});
    cases.push_back({f, -1, false, 2000});
  }
  for (const CopyCase& c : cases) {
    const uint16_t code = CodeOf(c.family, used);
    const std::string name = std::string(FamilyName(c.family)) + " 0x" + [&] {
      char b[8];
      std::snprintf(b, sizeof b, "%02X", code);
      return std::string(b);
    }() + (c.intoMs < 0 ? " copy " + std::to_string(c.afterMs) + " ms after the original"
                        : " copy " + std::to_string(c.intoMs) + " ms into the next wait") +
                             (c.refused ? ", refused" : "");
    SCOPED_TRACE(name);
    ASSERT_TRUE(used.count(code)) << "the demo run sends no 0x" << std::hex << code;
    const size_t placementsBefore = world->Placements().size();
    // A board slow to answer keeps the run going while a copy 2 s late comes.
    if (c.afterMs >= 1000) sim->SetReplyDelay(200ms);
    if (c.intoMs < 0) sim->DuplicateNextReplyTo(code, std::chrono::milliseconds(c.afterMs));
    else sim->CopyIntoNextWait(code, std::chrono::milliseconds(c.intoMs), c.refused);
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

INSTANTIATE_TEST_SUITE_P(Links, ReplyCopies, ::testing::Values(Over::Serial, Over::Network),
                         [](const auto& info) { return LinkName(info.param); });

}  // namespace
