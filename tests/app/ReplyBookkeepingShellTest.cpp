// Which reply belongs to which command, through the program as main()
// builds it on the demo working directory, on both links. Judged by the
// simulated machine's record.
//
// - A lost reply (a go-to, a home, a head's jog, and in a run a feed, a head
//   move, the pick and place strokes, the closing single-axis move of the
//   feeder walk and the home the run ends with), then one reconnect and one
//   home: the next run places every part.
// - A feeder's refusal (E1 on the serial line, an error status on the
//   network): one message naming it, the link stays, the next run places.
// - A board's error report on the run's closing single-axis move: one
//   message, the run's closing home, and the next run places.
#include "ReplyBookkeepingFixture.h"

using namespace replybook;

namespace {

// --- a lost reply, one reconnect, one home --------------------------------

// A go-to from the menu, a home from the jog panel, a head's Z jog, and in
// a run the feed, the gantry's head move (0x65), the pick and place
// strokes, the single-axis move that takes the feeder walk back at the
// run's end and the home the run ends with.
enum class Lost { GoTo, Home, HeadMove, Feed, RunHeadMove, PickStroke, PlaceStroke, RunEndAxisMove, RunEndHome };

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
  for (auto* e : {&r.home, &r.axisMove, &r.cmd66, &r.cmd65, &r.moveXY, &r.cmd67, &r.cmd68}) e->SetTimeout(std::chrono::seconds(2));
  messages.service.Clear();
  sim->ClearReceived();
  // The run's closing single-axis move is its last: as many go before it
  // as a clean run sends.
  int skip = 0;
  if (c.what == Lost::RunEndAxisMove) {
    sim->ClearReceived();
    ASSERT_TRUE(RunToTheEnd()) << Messages();
    const auto rec = sim->Received();
    int last = -1;
    for (const auto& r : rec)
      if (r.code == 0x61) {
        ++skip;
        last = r.payload.empty() ? -1 : r.payload[0];
      }
    ASSERT_GE(skip, 1) << "the demo run sends no single-axis move";
    EXPECT_TRUE(last >= 8 && last <= 10) << "the run's last single-axis move is not the feeder walk's, axis " << last;
    --skip;
    ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 20s));
    messages.service.Clear();
    sim->ClearReceived();
  }
  std::vector<uint16_t> codes;
  switch (c.what) {
    case Lost::GoTo: codes = {0x64}; break;
    case Lost::Home: codes = {0x02, 0x52, 0x72}; break;
    case Lost::HeadMove: codes = {0x61}; break;
    case Lost::Feed: codes = {0x56, 0x66}; break;
    case Lost::RunHeadMove: codes = {0x65}; break;
    case Lost::PickStroke: codes = {0x67}; break;
    case Lost::PlaceStroke: codes = {0x68}; break;
    case Lost::RunEndAxisMove: codes = {0x61}; break;
    case Lost::RunEndHome: codes = {0x02, 0x52, 0x72}; break;
  }
  for (uint16_t code : codes) sim->DropRepliesTo(code, 1, skip);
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
    case Lost::Feed:
    case Lost::RunHeadMove:
    case Lost::PickStroke:
    case Lost::PlaceStroke:
    case Lost::RunEndAxisMove:
    case Lost::RunEndHome: ClickToolbar(106); break;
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
                      LostCase{Over::Network, Lost::Feed, "NetworkFeed"},
                      LostCase{Over::Serial, Lost::RunHeadMove, "SerialRunHeadMove"},
                      LostCase{Over::Serial, Lost::PickStroke, "SerialPickStroke"},
                      LostCase{Over::Serial, Lost::PlaceStroke, "SerialPlaceStroke"},
                      LostCase{Over::Network, Lost::RunHeadMove, "NetworkRunHeadMove"},
                      LostCase{Over::Network, Lost::PickStroke, "NetworkPickStroke"},
                      LostCase{Over::Network, Lost::PlaceStroke, "NetworkPlaceStroke"},
                      LostCase{Over::Serial, Lost::RunEndAxisMove, "SerialRunEndAxisMove"},
                      LostCase{Over::Serial, Lost::RunEndHome, "SerialRunEndHome"},
                      LostCase{Over::Network, Lost::RunEndAxisMove, "NetworkRunEndAxisMove"},
                      LostCase{Over::Network, Lost::RunEndHome, "NetworkRunEndHome"}),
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

// --- a board's error report on the run's closing move ----------------------

struct ClosingMoveCase {
  uint8_t error;  // E2 leaves the machine not homed
  const char* name;
};

class ClosingMoveError : public ReplyBookkeeping, public ::testing::WithParamInterface<ClosingMoveCase> {};

// The board answers the single-axis move that takes the feeder walk back at
// the run's end with an error report. The operator is told once: a motor
// fault that leaves the machine not homed is not told a second time by the
// run's switch to the Mark camera. The run's closing home still runs, and
// the next run places every part.
TEST_P(ClosingMoveError, IsToldOnceAndTheClosingHomeStillRuns) {
  const ClosingMoveCase c = GetParam();
  UseLink(Over::Serial);
  if (IsSkipped() || HasFatalFailure()) return;
  StartIdleWithTheJobOpen();
  ASSERT_FALSE(HasFatalFailure());
  sim->InjectSerialError(0x61, c.error, 0x11);
  sim->ClearReceived();
  RunToTheEnd(30s);
  // The home the run ends with, and the window thread's posted work.
  ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load() && smt::CurrentMachine().resetDone.load(); },
                        20s))
      << Messages();
  PumpUntil([] { return false; }, 500ms);
  sim->ClearInjected(0x61);
  bool refused = false, homedAfter = false;
  for (const auto& r : sim->Received()) {
    refused = refused || r.code == 0x61;
    homedAfter = homedAfter || (refused && (r.code == 0x02 || r.code == 0x52 || r.code == 0x72));
  }
  EXPECT_TRUE(refused) << "the run sent no closing single-axis move";
  EXPECT_TRUE(homedAfter) << "the run's closing home did not follow the refused move";
  const auto texts = messages.service.Texts();
  ASSERT_EQ(texts.size(), 1u) << Messages();
  char code[8];
  std::snprintf(code, sizeof code, "E%X", c.error & 0x0F);
  EXPECT_NE(texts[0].find(std::string("Error ") + code), std::string::npos) << Messages();
  EXPECT_TRUE(smt::CurrentMachine().connected.load());
  ARunPlacesEveryPart("the run after the closing move's error");
}

INSTANTIATE_TEST_SUITE_P(Table, ClosingMoveError,
                         ::testing::Values(ClosingMoveCase{0xE2, "MotorFault"},
                                           ClosingMoveCase{0xE5, "MotorRunning"},
                                           ClosingMoveCase{0xE8, "Limit"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
