// A run of the program as main() builds it on the simulated machine whose
// replies go wrong: a board that stops answering one command family of the
// eight-head and insertion machines' runs (their head pick and place moves), and
// a move's reply that reaches the program twice. Judged by the board's
// record: the run ends with one message, the machine counts as not homed,
// and nothing more moves until a home.
#include "../link/ReplyProxy.h"
#include "VisionRunFixture.h"
#include "app/CommandIds.h"
#include "link/LinkGlobals.h"
#include "link/LinkLoss.h"
#include "link/LinkTexts.h"
#include "link/ReplyEvent.h"
#include "settings/SettingsStores.h"
#include "settings/SpeedStore.h"

using namespace std::chrono_literals;
using visionrun::VisionRunSim;

namespace {

class RunReplyFault : public VisionRunSim {
 protected:
  // The run is over and every worker has let go of the machine.
  bool RunOver() const {
    return !smt::CurrentMachine().runContinue.load() && smt::run::SmtBusy(smt::CurrentMachine()).load() == 0 &&
           !smt::CurrentMachine().machineBusy.load();
  }
  bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      QApplication::processEvents();
      if (done()) return true;
      std::this_thread::sleep_for(2ms);
    }
    return done();
  }
  // Motion commands the board received since the last ClearReceived().
  std::vector<uint16_t> MovesReceived() const {
    std::vector<uint16_t> out;
    for (const auto& r : sim->Received())
      if (smt::link::IsMotionCode(static_cast<uint8_t>(r.code))) out.push_back(r.code);
    return out;
  }
  // `demoSpeeds`: short moves (20 steps a millimetre and a degree) at the
  // demo's speeds (start 10, run 30) for every use; otherwise the fixture's
  // scales and unset speeds.
  void StartRun(int machineType, int headSelect, bool demoSpeeds = false) {
    if (demoSpeeds) stepsPerMm = stepsPerDeg = 20;
    StartProgram(machineType, headSelect);
    ASSERT_FALSE(HasFatalFailure());
    if (demoSpeeds) {
      auto& store = smt::settings::SettingsStores::Of(smt::CurrentMachine()).speed;
      smt::settings::SpeedState s = *store.Get();
      for (auto& record : s.records)
        for (auto& axis : record) axis = {10, 30};
      store.Set(s);
    }
    rows = {{5, -5, 0}, {12, -8, 0}, {20, -15, 0}, {8, -20, 0}, {26, -6, 0}};
    LoadJob("No/Camera 1", false, 0, 0, 0);
    Introduce();
  }
  // After the run: a go-to from the menu (nozzle 1 to the throw position)
  // sends no move and says why.
  void NoMoveUntilAHome() {
    sim->ClearReceived();
    messages.service.Clear();
    View().OnCommand(smt::app::cmd::kGoNozzleToThrow[0]);
    Pump([] { return false; }, 500ms);
    ASSERT_TRUE(Pump([] { return !smt::CurrentMachine().machineBusy.load(); }, 10s));
    EXPECT_TRUE(MovesReceived().empty()) << "a move was sent before a home";
    EXPECT_EQ(messages.service.Texts().size(), 1u) << Shown();
  }
};

// One command family of the eight-head (7) and insertion (8) machines' runs
// left unanswered by the board.
struct SilentFamily {
  const char* name;
  int machineType;
  int headSelect;
  uint16_t code;
};

class SilentFamilyDuringARun : public RunReplyFault, public ::testing::WithParamInterface<SilentFamily> {};

// Short moves at the demo's speeds: the wait ends after the time-out the
// move itself gives (its length and speed, a few seconds here), not after
// the family's fixed limit (30 s); the
// operator is told once, the machine is not homed, and a go-to from the
// menu moves nothing until a home. The figure prints how long it took.
TEST_P(SilentFamilyDuringARun, EndsAfterTheMovesOwnTimeOutWithOneMessageAndNotHomed) {
  const SilentFamily c = GetParam();
  StartRun(c.machineType, c.headSelect, true);
  ASSERT_FALSE(HasFatalFailure());
  messages.service.Clear();
  sim->ClearReceived();
  sim->DropRepliesTo(c.code, 1000000);
  ASSERT_TRUE(View().m_pPartList->Run().OnStart()) << Shown();
  ASSERT_TRUE(Pump([&] { return sim->LastReceived(c.code).has_value() || RunOver(); }, 60s)) << Info();
  ASSERT_TRUE(sim->LastReceived(c.code).has_value()) << "the run never sent 0x" << std::hex << c.code << "\n" << [&] {
    std::string codes;
    for (const auto& r : sim->Received()) codes += " " + std::to_string(r.code);
    return codes;
  }() << "\n" << Shown();
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump([&] { return RunOver(); }, 60s)) << Info();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
  std::printf("[figure] %s: silent board noticed and the run over %lld ms after 0x%02X reached it\n", c.name,
              static_cast<long long>(ms), c.code);
  // The family's fixed limit (30 s) is not what ended the wait.
  EXPECT_LT(ms, 20000) << "the wait took the family's fixed limit, not the move's own\n" << Shown() << Info();
  Pump([] { return false; }, 800ms);
  sim->DropRepliesTo(c.code, 0);
  ASSERT_EQ(messages.service.Texts().size(), 1u) << Shown();
  EXPECT_FALSE(smt::CurrentMachine().resetDone.load());
  for (auto* e : smt::link::AllReplyEvents(smt::CurrentMachine())) e->ForgetLateReply();
  smt::CurrentMachine().connected = true;
  smt::link::OnLinkRestored(smt::CurrentMachine());
  NoMoveUntilAHome();
}

INSTANTIATE_TEST_SUITE_P(
    Families, SilentFamilyDuringARun,
    ::testing::Values(SilentFamily{"EightHeadsPickMove", 7, 6, 0x74}, SilentFamily{"EightHeadsPlaceMove", 7, 6, 0x77},
                      SilentFamily{"InsertionPickMove", 8, 8, 0x74}, SilentFamily{"InsertionPlaceMove", 8, 8, 0x77}),
    [](const auto& info) { return std::string(info.param.name); });

// A move's reply that reaches the program twice during a run, on the
// network link, the copy 60 ms after the original (before the next command
// or while it waits): the copy is never taken for another command's answer.
// The run ends with the one message that the position is uncertain, the
// machine counts as not homed, and from the moment the copy was seen no move
// reaches the board until a home.
TEST_F(RunReplyFault, ACopiedMoveReplyEndsTheRunNotHomedWithOneMessage) {
  StartRun(2, 1);
  ASSERT_FALSE(HasFatalFailure());
  linktest::ReplyProxy proxy;
  ASSERT_TRUE(proxy.Start(sim->UdpPort(), sim->SerialPath()));
  link.Close();
  link.SetLocalPort(0);
  ASSERT_TRUE(link.Open("127.0.0.1", static_cast<uint32_t>(proxy.UdpPort())));
  link.StartReplyLoop();
  UseUdp();
  messages.service.Clear();
  sim->ClearReceived();
  ASSERT_TRUE(View().m_pPartList->Run().OnStart()) << Shown();
  // The run's first XY move on the board's side, then its reply twice.
  ASSERT_TRUE(Pump([&] { return sim->LastReceived(0x64).has_value() || RunOver(); }, 60s)) << Info();
  proxy.DuplicateNext(0x64, 60ms);
  ASSERT_TRUE(Pump([&] { return proxy.Tampered() > 0 || RunOver(); }, 60s)) << Info();
  ASSERT_GT(proxy.Tampered(), 0) << "the run ended before a move's reply could be copied";
  ASSERT_TRUE(Pump([&] { return RunOver(); }, 60s)) << Info();
  ASSERT_TRUE(Pump([&] { return proxy.Idle(); }, 5s));
  Pump([] { return false; }, 800ms);
  const auto texts = messages.service.Texts();
  ASSERT_EQ(texts.size(), 1u) << Shown();
  EXPECT_NE(texts[0].find(smt::link::LinkTextsOf(smt::CurrentMachine()).positionUncertain), std::string::npos) << texts[0];
  EXPECT_FALSE(smt::CurrentMachine().resetDone.load());
  EXPECT_TRUE(smt::CurrentMachine().link.positionLost.load());
  // Whatever the program counts as done, the board did: its position is the board's.
  EXPECT_EQ(smt::CurrentMachine().curX.load(), sim->Position(0));
  EXPECT_EQ(smt::CurrentMachine().curY.load(), sim->Position(1));
  NoMoveUntilAHome();
  link.Close();
  proxy.Stop();
  link.SetLocalPort(0);
  ASSERT_TRUE(link.Open("127.0.0.1", static_cast<uint32_t>(sim->UdpPort())));
  link.StartReplyLoop();
}

}  // namespace
