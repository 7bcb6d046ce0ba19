#pragma once
// The demo program as main() builds it on the demo working directory, on
// either link (the serial line to the simulated board's pseudo-terminal, or
// the network to the board in a namespace of its own), connected and homed
// with the demo job open: the reply bookkeeping's shell tests.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "RunningDemoFixture.h"
#include "app/CommandIds.h"
#include "link/LinkTexts.h"
#include "link/MachineCommands.h"
#include "link/NamespacePair.h"

namespace replybook {

enum class Over { Serial, Network };

inline std::string LinkName(Over o) { return o == Over::Serial ? "Serial" : "Network"; }

// The demo program on the chosen link, connected and homed, the demo job open.
class ReplyBookkeeping : public RunningDemo {
 protected:
  void UseLink(Over over) {
    over_ = over;
    if (over_ != Over::Network) return;
    // The board on a host of its own (as the lost-board tests have it).
    ns = std::make_unique<linktest::NamespacePair>(nsTag, nsNet);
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
  // The namespaces' names and subnet, apart from those of the other programs.
  std::string nsTag = "rb";
  int nsNet = 235;
  Over over_ = Over::Serial;
  std::unique_ptr<linktest::NamespacePair> ns;
};

}  // namespace replybook
