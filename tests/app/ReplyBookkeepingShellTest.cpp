// Which reply belongs to which command, through the program as main()
// builds it on the demo working directory, on both links: the serial line
// to the simulated board's pseudo-terminal, and the network to the board in
// a namespace of its own. Judged by the simulated machine's record.
//
// - A lost reply (a go-to, a home, a head move, a feed), then one reconnect
//   and one home: the next run places every part.
// - A feeder's refusal (E1 on the serial line, an error status on the
//   network): one message naming it, the link stays, the next run places.
// - Copies of every family's reply, late into the wait of that family's next
//   command (the board refusing it or not), or right after the original:
//   the position is uncertain, the run stops with one message, and no part
//   is booked as placed on a move the board refused.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "RunningDemoFixture.h"
#include "app/CommandIds.h"
#include "link/LinkTexts.h"
#include "link/MachineCommands.h"
#include "link/NamespacePair.h"
#include "run/MachineSteps.h"

namespace {

enum class Over { Serial, Network };

std::string LinkName(Over o) { return o == Over::Serial ? "Serial" : "Network"; }

// The demo program on the chosen link, connected and homed, the demo job open.
class ReplyBookkeeping : public RunningDemo {
 protected:
  void UseLink(Over over) {
    over_ = over;
    if (over_ != Over::Network) return;
    // The board on a host of its own (as the lost-board tests have it).
    ns = std::make_unique<linktest::NamespacePair>("rb", 233);
    if (!ns->ok()) GTEST_SKIP() << "network namespaces cannot be made here (needs root and ip netns)";
    sim->Stop();
    sim->SetWorld(nullptr);
    smt::sim::SimConfig c;
    c.serial = false;
    c.headMask = 0x03;
    sim = std::make_unique<smt::sim::SimBoard>(c);
    sim->SetWorld(world.get());
    bool started = false;
    ASSERT_TRUE(ns->RunIn(true, [&] { started = sim->Start(); }));
    ASSERT_TRUE(started) << sim->LastError();
    smt::platform::WriteProfileString(smt::platform::ConfigPath(dir.str()), "SetBasicConfig", "m_CommModel", "1");
    smt::platform::ClearProfileCache();
  }
  void TearDown() override {
    RunningDemo::TearDown();
    if (sim) sim->Stop();
    auto& r = smt::CurrentMachine().Part<smt::link::ReplyEvents>();
    r.home.SetTimeout(std::chrono::seconds(180));
    r.axisMove.SetTimeout(std::chrono::seconds(60));
    r.cmd66.SetTimeout(std::chrono::seconds(60));
    r.cmd65.SetTimeout(std::chrono::seconds(60));
    r.cmd67.SetTimeout(std::chrono::seconds(30));
    r.cmd68.SetTimeout(std::chrono::seconds(30));
  }
  bool Network() const { return over_ == Over::Network; }
  void PressConnect() override {
    if (Network())
      ASSERT_TRUE(ns->RunHere(false, [&] { Click(ConnectButton()); }));
    else
      Click(ConnectButton());
  }
  CMainFrame& StartIdleWithTheJobOpen() {
    CMainFrame& f = Start();
    f.show();
    ConnectAndHome();
    EXPECT_TRUE(f.view()->document()->OnOpenDocument(dir / smt::app::kDemoJobName));
    EXPECT_TRUE(PumpUntil([&] { return f.view()->m_pPartList->ToolBar().Button(106)->isEnabled(); }));
    return f;
  }
  int PlacedCount() { return app->frame()->view()->m_pPartList->Run().m_nPlacedCount.load(); }
  // A run of the demo job from Start to its end; true when it ended finished.
  bool RunToTheEnd(std::chrono::milliseconds limit = 60s) {
    const size_t logAt = Log().size();
    messages.service.Clear();
    EXPECT_TRUE(PumpUntil([&] { return app->frame()->view()->m_pPartList->ToolBar().Button(106)->isEnabled(); }))
        << Messages();
    ClickToolbar(106);
    const bool ended = PumpUntil([&] {
      const std::string log = Log();
      return log.find("smt run end 1", logAt) != std::string::npos || log.find("smt run end 0", logAt) != std::string::npos;
    }, limit);
    EXPECT_TRUE(PumpUntil([&] { return RunOver(); }, 20s));
    return ended && Log().find("smt run end 1", logAt) != std::string::npos;
  }
  // A whole run places every part of the demo job, as the board's world
  // records it, and tells the operator nothing.
  void ARunPlacesEveryPart(const std::string& after) {
    const size_t before = world->Placements().size();
    ASSERT_TRUE(RunToTheEnd()) << after << ": the run did not end finished\n" << Messages();
    EXPECT_EQ(world->Placements().size() - before, kDemoParts) << after;
    PumpUntil([] { return false; }, 200ms);
    EXPECT_TRUE(messages.service.Texts().empty()) << after << ": " << Messages();
  }
  // The operator connects again and homes.
  void ReconnectAndHome() {
    ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 20s));
    if (!smt::CurrentMachine().connected.load()) {
      PressConnect();
      ASSERT_FALSE(HasFatalFailure());
      ASSERT_TRUE(PumpUntil([] { return smt::CurrentMachine().connected.load(); })) << Jog().ButtonText();
      ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 20s));
    }
    Home();
  }
  // The codes of the demo run's commands of each family (the feed's form
  // differs by link), from the record of a clean run.
  std::set<uint16_t> CodesOfACleanRun() {
    sim->ClearReceived();
    EXPECT_TRUE(RunToTheEnd()) << Messages();
    std::set<uint16_t> codes;
    for (const auto& r : sim->Received()) codes.insert(r.code);
    return codes;
  }

  static constexpr size_t kDemoParts = 4;
  Over over_ = Over::Serial;
  std::unique_ptr<linktest::NamespacePair> ns;
};

// --- a lost reply, one reconnect, one home --------------------------------

enum class Lost { GoTo, Home, HeadMove, Feed };

struct LostCase {
  Over link;
  Lost what;
  const char* name;
};

class LostReply : public ReplyBookkeeping, public ::testing::WithParamInterface<LostCase> {};

// The board carries the command out but its reply never comes: the wait
// ends at its time-out with the one message that the link is lost. One
// reconnect and one home later, a run places every part, and nothing is
// said (no reply is still owed: neither the reconnect nor the home leaves
// one standing).
TEST_P(LostReply, OneReconnectAndOneHomeGiveAMachineThatRuns) {
  const LostCase c = GetParam();
  UseLink(c.link);
  if (IsSkipped() || HasFatalFailure()) return;
  CMainFrame& f = StartIdleWithTheJobOpen();
  ASSERT_FALSE(HasFatalFailure());
  auto& r = smt::CurrentMachine().Part<smt::link::ReplyEvents>();
  for (auto* e : {&r.home, &r.axisMove, &r.cmd66, &r.cmd65, &r.moveXY}) e->SetTimeout(std::chrono::seconds(2));
  messages.service.Clear();
  sim->ClearReceived();
  std::vector<uint16_t> codes;
  switch (c.what) {
    case Lost::GoTo: codes = {0x64}; break;
    case Lost::Home: codes = {0x02, 0x52, 0x72}; break;
    case Lost::HeadMove: codes = {0x61}; break;
    case Lost::Feed: codes = {0x56, 0x66}; break;
  }
  for (uint16_t code : codes) sim->DropRepliesTo(code, 1);
  switch (c.what) {
    case Lost::GoTo: f.view()->OnCommand(smt::app::cmd::kGoNozzleToThrow[0]); break;
    case Lost::Home:
      smt::CurrentMachine().resetDone = false;
      Click(Control(kReset));
      break;
    case Lost::HeadMove:
      Press(Control(smt::link::jogid::kZMinus[0]));
      Release(Control(smt::link::jogid::kZMinus[0]));
      break;
    case Lost::Feed: ClickToolbar(106); break;
  }
  ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().connected.load(); }, 20s))
      << "the lost reply was not noticed\n" << Messages();
  ASSERT_TRUE(PumpUntil([&] { return RunOver(); }, 20s));
  PumpUntil([] { return false; }, 300ms);
  bool dropped = false;
  for (const auto& rec : sim->Received())
    dropped = dropped || std::find(codes.begin(), codes.end(), rec.code) != codes.end();
  EXPECT_TRUE(dropped) << "the command whose reply was to be lost was never sent";
  for (uint16_t code : codes) sim->DropRepliesTo(code, 0);
  EXPECT_EQ(messages.service.Texts().size(), 1u) << Messages();
  EXPECT_FALSE(smt::CurrentMachine().resetDone.load());

  ReconnectAndHome();
  ASSERT_FALSE(HasFatalFailure());
  ARunPlacesEveryPart("after one reconnect and one home");
  // And again: nothing owed surfaces later.
  ARunPlacesEveryPart("the run after that");
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostReply,
    ::testing::Values(LostCase{Over::Serial, Lost::GoTo, "SerialGoTo"}, LostCase{Over::Serial, Lost::Home, "SerialHome"},
                      LostCase{Over::Serial, Lost::HeadMove, "SerialHeadMove"},
                      LostCase{Over::Serial, Lost::Feed, "SerialFeed"},
                      LostCase{Over::Network, Lost::GoTo, "NetworkGoTo"},
                      LostCase{Over::Network, Lost::Home, "NetworkHome"},
                      LostCase{Over::Network, Lost::HeadMove, "NetworkHeadMove"},
                      LostCase{Over::Network, Lost::Feed, "NetworkFeed"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a feeder's refusal ------------------------------------------------------

class FeederRefusal : public ReplyBookkeeping, public ::testing::WithParamInterface<Over> {};

// The board refuses a feed (E1 on the serial line; on the network, the
// feed's reply carries an error status): the feed and the run end with one
// message naming the error, the link stays connected (it is the feeder's
// refusal, not a link fault), and the next run places every part.
TEST_P(FeederRefusal, EndsTheRunWithOneMessageTheLinkStaysAndTheNextRunPlaces) {
  UseLink(GetParam());
  if (IsSkipped() || HasFatalFailure()) return;
  StartIdleWithTheJobOpen();
  ASSERT_FALSE(HasFatalFailure());
  for (uint16_t code : {0x56, 0x66}) {
    if (Network()) sim->InjectStatus(code, 0xFF);
    else sim->InjectSerialError(code, 0xE1, 0x00);
  }
  const size_t logAt = Log().size();
  EXPECT_FALSE(RunToTheEnd(30s)) << "the run ended finished after a refused feed";
  PumpUntil([] { return false; }, 500ms);
  for (uint16_t code : {0x56, 0x66}) sim->ClearInjected(code);
  ASSERT_EQ(messages.service.Texts().size(), 1u) << Messages();
  EXPECT_NE(messages.service.Texts()[0].find(Network() ? "Error-FF" : "Error E1"), std::string::npos) << Messages();
  EXPECT_TRUE(smt::CurrentMachine().connected.load()) << "a feeder's refusal was taken for a link fault";
  EXPECT_EQ(Log().find("Link to the machine lost", logAt), std::string::npos);
  // The next run places; no reconnect, no home needed.
  ARunPlacesEveryPart("the run after the refused feed");
}

INSTANTIATE_TEST_SUITE_P(Links, FeederRefusal, ::testing::Values(Over::Serial, Over::Network),
                         [](const auto& info) { return LinkName(info.param); });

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
