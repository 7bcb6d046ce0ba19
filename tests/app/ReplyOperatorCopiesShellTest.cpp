// Copies of the answers to what the operator does from the jog panel (a
// home, a Z jog), through the program as main() builds it on the demo
// working directory, on both links: the answer to the first comes again
// into the wait of the second (the board refusing it or not): not homed,
// one message, nothing moves, one more home and a run places every part.
// Judged by the simulated machine's record.
#include "ReplyBookkeepingFixture.h"

using namespace replybook;
namespace {

// --- a copy of a home's or a jog's answer ---------------------------------

// What the operator does twice: home from the jog panel, or jog head 1's Z.
enum class Twice { Home, ZJog };

struct OperatorCopyCase {
  Over link;
  Twice what;
  int intoMs;
  bool refused;
  const char* name;
};

class OperatorCopy : public ReplyBookkeeping, public ::testing::WithParamInterface<OperatorCopyCase> {
 protected:
  OperatorCopy() {
    nsTag = "ro";
    nsNet = 239;
  }
  void Do(Twice what) {
    ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }));
    if (what == Twice::Home) {
      smt::CurrentMachine().resetDone = false;
      Click(Control(kReset));
    } else {
      Press(Control(smt::link::jogid::kZMinus[0]));
      Release(Control(smt::link::jogid::kZMinus[0]));
    }
  }
};

// The operator homes (or jogs) twice; the board's answer to the first comes
// again into the wait of the second (the board refusing it or not). The
// second is taken as done on the copy, but its own answer, when it comes,
// is out of turn: the machine counts as not homed with one message, and a
// go-to moves nothing. One more home, and a run places every part.
TEST_P(OperatorCopy, LeavesTheMachineNotHomedWithOneMessageUntilOneMoreHome) {
  const OperatorCopyCase c = GetParam();
  UseLink(c.link);
  if (IsSkipped() || HasFatalFailure()) return;
  CMainFrame& f = StartIdleWithTheJobOpen();
  ASSERT_FALSE(HasFatalFailure());
  const uint16_t code = c.what == Twice::Home ? 0x02 : 0x61;
  messages.service.Clear();
  sim->CopyIntoNextWait(code, std::chrono::milliseconds(c.intoMs), c.refused);
  sim->ClearReceived();
  Do(c.what);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PumpUntil([&] { return sim->LastReceived(code).has_value(); }, 10s));
  ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 20s));
  PumpUntil([] { return false; }, 200ms);
  EXPECT_TRUE(messages.service.Texts().empty()) << Messages();
  Do(c.what);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(PumpUntil([&] { return sim->CopyMetACommand(); }, 10s)) << "the copy met no command";
  ASSERT_TRUE(PumpUntil([] { return smt::CurrentMachine().link.positionLost.load(); }, 10s)) << Messages();
  ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 20s));
  PumpUntil([] { return false; }, 400ms);
  EXPECT_FALSE(smt::CurrentMachine().resetDone.load());
  EXPECT_TRUE(smt::CurrentMachine().connected.load());
  const auto texts = messages.service.Texts();
  ASSERT_EQ(texts.size(), 1u) << Messages();
  EXPECT_NE(texts[0].find(smt::link::LinkTextsOf(smt::CurrentMachine()).positionUncertain), std::string::npos)
      << Messages();
  // A go-to moves nothing before a home.
  sim->ClearReceived();
  messages.service.Clear();
  f.view()->OnCommand(smt::app::cmd::kGoNozzleToThrow[0]);
  PumpUntil([] { return false; }, 500ms);
  ASSERT_TRUE(PumpUntil([] { return !smt::CurrentMachine().machineBusy.load(); }, 10s));
  for (const auto& r : sim->Received()) EXPECT_FALSE(smt::link::IsMotionCode(static_cast<uint8_t>(r.code))) << r.code;
  messages.service.Clear();
  Home();
  ASSERT_FALSE(HasFatalFailure());
  ARunPlacesEveryPart("after one more home");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OperatorCopy,
    ::testing::Values(OperatorCopyCase{Over::Serial, Twice::Home, 100, false, "SerialHome100ms"},
                      OperatorCopyCase{Over::Serial, Twice::Home, 1500, true, "SerialHome1500msRefused"},
                      OperatorCopyCase{Over::Network, Twice::Home, 100, true, "NetworkHome100msRefused"},
                      OperatorCopyCase{Over::Network, Twice::Home, 1500, false, "NetworkHome1500ms"},
                      OperatorCopyCase{Over::Serial, Twice::ZJog, 100, true, "SerialZJog100msRefused"},
                      OperatorCopyCase{Over::Serial, Twice::ZJog, 1500, false, "SerialZJog1500ms"},
                      OperatorCopyCase{Over::Network, Twice::ZJog, 100, false, "NetworkZJog100ms"},
                      OperatorCopyCase{Over::Network, Twice::ZJog, 1500, true, "NetworkZJog1500msRefused"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
