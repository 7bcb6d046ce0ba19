// Cycles of two heads on two tape feeders, whose feeds the run thread makes
// itself on the serial link (it writes a head's feed behind one of its own
// moves and goes on, and takes the feed's reply when it next looks) and the
// feeder thread on the network link. Judged by the simulated board's
// record, on both links: a run so fed places every part; a feed
// answered late holds its head's pick while the other moves go on; a feed
// the board refuses, one whose reply never comes in time, one whose reply is
// lost and one whose reply comes twice each end the run with one message,
// and no part is picked that was not fed; after a lost reply one reconnect
// and one home give a machine that places every part; a Stop while a feed
// is out ends the run at once and its reply is still taken.
#include "core/Machine.h"
#include "RunSimFixture.h"

#include <map>

#include "link/LinkGlobals.h"
#include "link/LinkLoss.h"
#include "link/MachineHoming.h"
#include "link/LinkTexts.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"

using namespace std::chrono_literals;

namespace runtest {
namespace {

class RunThreadFeeds : public RunSimTest {
 protected:
  void SetUp() override {
    RunSimTest::SetUp();
    board.marksOn = false;
    PutQuickTapeFeeders(2);
    rows.clear();
    for (int i = 0; i < kParts; ++i) rows.push_back(Part(i + 1, 5 + i, -5, i % 2 == 0 ? "W1" : "W2"));
  }
  void TearDown() override {
    sim->SetReplyDelay(0ms);
    Family().SetTimeout(60s);
    for (uint16_t code : {0x56, 0x66}) sim->ClearInjected(code);
    RunSimTest::TearDown();
  }
  void Use(bool serial) {
    if (serial) UseSerial();
    else UseUdp();
    serial_ = serial;
    feedCode = serial ? 0x56 : 0x66;
  }
  // More than `atLeast` cycles since `before` fed by the run thread on the
  // serial link; none on the network link.
  void ExpectRunThreadFed(uint64_t before, uint64_t atLeast) {
    const uint64_t now = smt::run::CyclesFedByRunThread(smt::CurrentMachine());
    if (serial_) EXPECT_GT(now, before + atLeast) << "the run thread fed no cycle";
    else EXPECT_EQ(now, before) << "the run thread fed a cycle on the network link";
  }
  static smt::link::ReplyEvent& Family() { return smt::CurrentMachine().Part<smt::link::ReplyEvents>().cmd66; }
  // Starts the run and waits until the board has taken `feeds` feeds
  // (the first cycle's may come from the feeder thread).
  void StartAndWaitForFeeds(int feeds) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Pump([&] { return Count(feedCode) >= feeds || ended.load(); }, 20s));
    ASSERT_FALSE(ended.load()) << "the run was over before its " << feeds << "th feed";
  }
  // The board's record in order: a part is picked (0x67, in row order) only
  // from a feeder fed since its last pick; no feeder is fed twice without a
  // pick between. `lastFedNot`: the last feed in the record gave no part
  // (refused, or given up).
  void EveryPickWasFed(bool lastFedNot) {
    std::vector<smt::sim::ReceivedCommand> record = sim->Received();
    int lastFeed = -1;
    for (size_t i = 0; i < record.size(); ++i)
      if (record[i].code == feedCode) lastFeed = static_cast<int>(i);
    std::map<int, int> ahead;  // fed less picked, by feeder (W1 is 1, W2 is 2)
    int picks = 0;
    for (size_t i = 0; i < record.size(); ++i) {
      const auto& c = record[i];
      if (c.code == feedCode) {
        ASSERT_FALSE(c.payload.empty());
        if (lastFedNot && static_cast<int>(i) == lastFeed) continue;
        EXPECT_LE(++ahead[c.payload.back()], 1) << "feeder W" << int(c.payload.back()) << " fed again before a pick";
      } else if (c.code == 0x67 && picks < kParts) {
        const int feeder = rows[static_cast<size_t>(picks)].feeder == "W1" ? 1 : 2;
        EXPECT_EQ(ahead[feeder], 1) << "row " << picks + 1 << " picked from W" << feeder << " with no part fed";
        ahead[feeder] = 0;
        ++picks;
      }
    }
  }
  std::string Shown() const {
    std::string s;
    for (const auto& t : messages.service.Texts()) s += "[" + t + "] ";
    return s;
  }

  static constexpr int kParts = 24;
  uint16_t feedCode = 0x66;
  bool serial_ = false;
};

class RunThreadFeedsOnLink : public RunThreadFeeds, public ::testing::WithParamInterface<bool> {};

// The board answers one feed 150 ms late and takes the run's other commands
// meanwhile: the run goes on moving (a frame reaches the board within those
// 150 ms) and the pick of that feed's part waits for its reply; every part
// is placed. On the serial link the run thread fed the cycles itself.
TEST_P(RunThreadFeedsOnLink, AFeedAnsweredLateHoldsItsPickNotTheOtherMoves) {
  Use(GetParam());
  const uint64_t fedBefore = smt::run::CyclesFedByRunThread(smt::CurrentMachine());
  sim->ClearReceived();
  sim->SetReplyDelay(1ms);
  StartAndWaitForFeeds(4);
  ASSERT_FALSE(HasFatalFailure());
  sim->DelayNextReplyTo(feedCode, 150ms);
  ASSERT_TRUE(WaitEnd(30s));
  EXPECT_TRUE(runFinished) << Shown();
  EXPECT_EQ(Count(0x68), kParts);
  ExpectRunThreadFed(fedBefore, 4);
  EveryPickWasFed(false);
  // The late feed: the one whose part's pick came 150 ms or more after it.
  const auto record = sim->Received();
  std::map<int, size_t> fedAt;  // by feeder, the record's index of its feed
  int picks = 0;
  bool heldPick = false, movedMeanwhile = false;
  for (size_t i = 0; i < record.size(); ++i) {
    if (record[i].code == feedCode) fedAt[record[i].payload.back()] = i;
    if (record[i].code != 0x67 || picks >= kParts) continue;
    const int feeder = rows[static_cast<size_t>(picks++)].feeder == "W1" ? 1 : 2;
    const auto& feed = record[fedAt[feeder]];
    if (record[i].at - feed.at < 150ms) continue;
    heldPick = true;
    for (size_t j = fedAt[feeder] + 1; j < i; ++j)
      movedMeanwhile = movedMeanwhile || (smt::link::IsMotionCode(static_cast<uint8_t>(record[j].code)) &&
                                          record[j].at - feed.at < 140ms);
  }
  EXPECT_TRUE(heldPick) << "no pick waited for its late feed";
  EXPECT_TRUE(movedMeanwhile) << "the run stood still while the feed's reply was late";
  EXPECT_TRUE(messages.service.Texts().empty()) << Shown();
}

INSTANTIATE_TEST_SUITE_P(Links, RunThreadFeedsOnLink, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Network"; });

enum class FeedFault { None, Refused, NeverInTime, Lost, Twice };

struct FeedFaultCase {
  const char* name;
  bool serial;
  FeedFault fault;
};

class RunThreadFeedFault : public RunThreadFeeds, public ::testing::WithParamInterface<FeedFaultCase> {};

// A feed of a cycle the run thread feeds goes wrong at the board (or, the
// first case, nothing does: the run places every part, nothing is told):
// - refused (E1 on the serial line, an error status on the network): the
//   run ends with the one message of the refusal, the link stays and the
//   machine stays homed, and the next run places every part;
// - answered after its time-out: the run ends with the one message of the
//   time-out, the late reply is thrown away when it comes (no command takes
//   it, nothing more is told), and the machine counts as not homed;
// - its reply lost: the run ends with the one message of the time-out, the
//   link counts as lost and the machine as not homed; one reconnect and one
//   home later the next run places every part, and nothing more is told;
// - answered twice: the copy is caught (a reply out of turn), the run ends
//   with the one message that the position is uncertain, not homed.
// After a time-out or a copy no move reaches the board until a home. No part
// is picked that was not fed.
TEST_P(RunThreadFeedFault, EndsTheRunWithOneMessage) {
  const FeedFaultCase c = GetParam();
  Use(c.serial);
  auto& m = smt::CurrentMachine();
  const uint64_t fedBefore = smt::run::CyclesFedByRunThread(m);
  const uint64_t lateBefore = Family().LateRepliesDiscarded();
  const uint64_t outOfTurnBefore = Family().RepliesOutOfTurn();
  messages.service.Clear();
  sim->ClearReceived();
  sim->SetReplyDelay(2ms);
  // Every feed's reply is given 300 ms (the feed in flight when the delay
  // below is set may be the one it meets).
  if (c.fault == FeedFault::NeverInTime || c.fault == FeedFault::Lost) Family().SetTimeout(300ms);
  StartAndWaitForFeeds(6);
  ASSERT_FALSE(HasFatalFailure());
  switch (c.fault) {
    case FeedFault::None: break;
    case FeedFault::Refused:
      if (c.serial) sim->InjectSerialError(feedCode, 0xE1, 0x00);
      else sim->InjectStatus(feedCode, 0xFF);
      break;
    case FeedFault::NeverInTime:
      sim->DelayNextReplyTo(feedCode, 900ms);
      break;
    case FeedFault::Lost: sim->DropRepliesTo(feedCode, 1); break;
    case FeedFault::Twice: sim->DuplicateNextReplyTo(feedCode, 20ms); break;
  }
  ASSERT_TRUE(WaitEnd(30s)) << Shown();
  if (c.fault == FeedFault::None) {
    EXPECT_TRUE(runFinished) << Shown();
    EXPECT_EQ(Count(0x68), kParts);
    ExpectRunThreadFed(fedBefore, 4);
    EveryPickWasFed(false);
    EXPECT_TRUE(messages.service.Texts().empty()) << Shown();
    EXPECT_EQ(Family().LateRepliesDiscarded(), lateBefore);
    EXPECT_EQ(Family().RepliesOutOfTurn(), outOfTurnBefore);
    return;
  }
  sim->SetReplyDelay(0ms);
  // The late reply, or the copy, has come.
  Pump([] { return false; }, 1200ms);
  sim->ClearInjected(feedCode);
  sim->DropRepliesTo(feedCode, 0);
  EXPECT_FALSE(runFinished);
  EXPECT_LT(Count(0x68), kParts);
  ExpectRunThreadFed(fedBefore, 1);
  EveryPickWasFed(c.fault != FeedFault::Twice);
  const auto texts = messages.service.Texts();
  ASSERT_EQ(texts.size(), 1u) << Shown();
  const smt::link::LinkTexts t = smt::link::LinkTextsOf(m);
  switch (c.fault) {
    case FeedFault::Refused:
      EXPECT_NE(texts[0].find(c.serial ? "Error E1" : "Error-FF"), std::string::npos) << Shown();
      EXPECT_TRUE(m.connected.load()) << "a feeder's refusal was taken for a link fault";
      EXPECT_TRUE(m.resetDone.load());
      break;
    case FeedFault::NeverInTime:
      EXPECT_NE(texts[0].find(t.replyTimeout), std::string::npos) << Shown();
      EXPECT_FALSE(m.resetDone.load());
      EXPECT_EQ(Family().LateRepliesDiscarded(), lateBefore + 1) << "the late reply was not thrown away";
      EXPECT_EQ(Family().RepliesOutOfTurn(), outOfTurnBefore);
      break;
    case FeedFault::Lost:
      EXPECT_NE(texts[0].find(t.replyTimeout), std::string::npos) << Shown();
      EXPECT_FALSE(m.connected.load()) << "a lost reply was not taken for a link fault";
      EXPECT_FALSE(m.resetDone.load());
      EXPECT_EQ(Family().RepliesOutOfTurn(), outOfTurnBefore);
      break;
    case FeedFault::None: break;
    case FeedFault::Twice:
      EXPECT_NE(texts[0].find(t.positionUncertain), std::string::npos) << Shown();
      EXPECT_FALSE(m.resetDone.load());
      EXPECT_TRUE(m.link.positionLost.load());
      EXPECT_GT(Family().RepliesOutOfTurn(), outOfTurnBefore);
      break;
  }
  if (c.fault == FeedFault::Refused) {
    // The next run places every part, no reconnect, no home.
    sim->ClearReceived();
    messages.service.Clear();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(WaitEnd(30s));
    EXPECT_TRUE(runFinished) << Shown();
    EXPECT_EQ(Count(0x68), kParts);
    EveryPickWasFed(false);
    return;
  }
  // Nothing moves before a home.
  sim->ClearReceived();
  EXPECT_FALSE(smt::link::SendCmd61MoveAxis(m, 1, 1000, 10, 30));
  Pump([] { return false; }, 100ms);
  for (const auto& r : sim->Received())
    EXPECT_FALSE(smt::link::IsMotionCode(static_cast<uint8_t>(r.code))) << "move 0x" << std::hex << r.code << " sent";
  if (c.fault != FeedFault::Lost) return;
  // One reconnect (as the connect button makes it: the port opened again,
  // or what came on the socket meanwhile handed on) and one home.
  Family().SetTimeout(60s);
  messages.service.Clear();
  if (c.serial) {
    serial.Close();
    ASSERT_TRUE(serial.Open(sim->SerialPath()));
  } else {
    link.DrainPending();
  }
  smt::link::OnLinkRestored(m);
  m.connected = true;
  sim->ClearReceived();
  EXPECT_TRUE(smt::link::MachineHoming::Of(m).HomeAxes(0, 1)) << Shown();
  ASSERT_TRUE(Pump([&] { return m.resetDone.load() && !m.machineBusy.load(); }, 5s)) << Shown();
  EXPECT_FALSE(m.link.positionLost.load());
  EXPECT_EQ(Count(0x02) + Count(0x52) + Count(0x72), 1) << "one home";
  sim->ClearReceived();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitEnd(30s));
  EXPECT_TRUE(runFinished) << Shown();
  EXPECT_EQ(Count(0x68), kParts);
  EveryPickWasFed(false);
  EXPECT_TRUE(messages.service.Texts().empty()) << Shown();
  EXPECT_EQ(Family().RepliesOutOfTurn(), outOfTurnBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunThreadFeedFault,
    ::testing::Values(FeedFaultCase{"NetworkPlacesEveryPart", false, FeedFault::None},
                      FeedFaultCase{"SerialPlacesEveryPart", true, FeedFault::None},
                      FeedFaultCase{"NetworkRefused", false, FeedFault::Refused},
                      FeedFaultCase{"SerialRefused", true, FeedFault::Refused},
                      FeedFaultCase{"NetworkNeverInTime", false, FeedFault::NeverInTime},
                      FeedFaultCase{"SerialNeverInTime", true, FeedFault::NeverInTime},
                      FeedFaultCase{"NetworkLost", false, FeedFault::Lost},
                      FeedFaultCase{"SerialLost", true, FeedFault::Lost},
                      FeedFaultCase{"NetworkTwice", false, FeedFault::Twice},
                      FeedFaultCase{"SerialTwice", true, FeedFault::Twice}),
    [](const auto& info) { return std::string(info.param.name); });

// A Stop while the run thread waits for its feed's reply (the board answers
// it 1.5 s late): the run ends at once, without waiting for the feed; the
// feeder thread takes the reply when it comes, as it does its own feeds, so
// it is no reply out of turn, nothing of it is told and the machine stays
// homed; the next run places every part.
TEST_P(RunThreadFeedsOnLink, AStopWhileAFeedIsOutEndsTheRunTheFeederThreadTakesItsReply) {
  Use(GetParam());
  auto& m = smt::CurrentMachine();
  const uint64_t lateBefore = Family().LateRepliesDiscarded();
  const uint64_t outOfTurnBefore = Family().RepliesOutOfTurn();
  messages.service.Clear();
  sim->ClearReceived();
  sim->SetReplyDelay(2ms);
  StartAndWaitForFeeds(6);
  ASSERT_FALSE(HasFatalFailure());
  sim->DelayNextReplyTo(feedCode, 1500ms);
  // The run stands at a pick, its feed out.
  int frames = -1;
  ASSERT_TRUE(Pump([&] {
    const int now = static_cast<int>(sim->Received().size());
    const bool still = now == frames;
    frames = now;
    std::this_thread::sleep_for(50ms);
    return still;
  }, 5s));
  const auto stopped = std::chrono::steady_clock::now();
  m.runContinue = false;
  m.run.pauseEvent.Set();
  ASSERT_TRUE(WaitEnd(10s));
  EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1000ms) << "the run's end waited for the feed";
  EXPECT_FALSE(runFinished);
  EXPECT_NE(smt::run::FeedBusy(m).load(), 0) << "no thread waits for the feed's reply";
  ASSERT_TRUE(Pump([&] { return smt::run::FeedBusy(m) == 0; }, 5s));
  sim->SetReplyDelay(0ms);
  EXPECT_TRUE(m.resetDone.load());
  EXPECT_FALSE(m.link.positionLost.load());
  EXPECT_EQ(Family().LateRepliesDiscarded(), lateBefore);
  EXPECT_EQ(Family().RepliesOutOfTurn(), outOfTurnBefore);
  // What the stop itself tells (a part thrown off a nozzle) and nothing of
  // the feed.
  const smt::link::LinkTexts t = smt::link::LinkTextsOf(m);
  for (const auto& text : messages.service.Texts())
    for (const std::string& feedText : {t.replyTimeout, t.replyOutOfTurn, t.positionUncertain})
      EXPECT_EQ(text.find(feedText), std::string::npos) << Shown();
  EveryPickWasFed(true);
  sim->ClearReceived();
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitEnd(30s));
  EXPECT_TRUE(runFinished) << Shown();
  EXPECT_EQ(Count(0x68), kParts);
}

// The feeder thread's wait for a request outlasts its limit while the run
// thread feeds the cycles itself: a later cycle of two heads on one feeder,
// which only the feeder thread feeds, is still fed and placed.
TEST_F(RunThreadFeeds, TheFeederThreadStaysForALaterCycleItMustFeed) {
  Use(true);
  const uint64_t fedBefore = smt::run::CyclesFedByRunThread(smt::CurrentMachine());
  smt::run::Timeouts(smt::CurrentMachine()).feedRequest = 60ms;
  rows.push_back(Part(kParts + 1, 40, -5, "W1"));
  rows.push_back(Part(kParts + 2, 42, -5, "W1"));
  sim->ClearReceived();
  sim->SetReplyDelay(3ms);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitEnd(30s));
  EXPECT_TRUE(runFinished) << Shown();
  EXPECT_EQ(Count(0x68), kParts + 2);
  ExpectRunThreadFed(fedBefore, 4);
  EXPECT_TRUE(messages.service.Texts().empty()) << Shown();
}

}  // namespace
}  // namespace runtest
