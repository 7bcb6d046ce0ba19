// The drilling machine's run on a board that falls silent in the middle of
// it: the operator is told once, about the loss, and nothing the run tries
// afterwards (its tool lift, its end moves) adds a second message.
#include <cstdio>
#include <string>

#include "ShellSimFixture.h"
#include "job/CDialogPartList.h"
#include "job/JobRows.h"
#include "job/RunControl.h"
#include "link/LinkGlobals.h"
#include "link/LinkTexts.h"
#include "run/StrategySettings.h"

class DrillLostBoard : public ShellSimTest {
 protected:
  // The drilling machine connected and homed with four holes in its drill
  // list (5 mm apart, 4 mm deep in pecks of 1 mm).
  CDialogPartList& StartWithFourHoles() {
    WriteConfig(MachineConfig() + "[MachineSetConfig]\nMachineSet=9\n");
    CMainFrame& f = Start();
    EXPECT_TRUE(f.view()->m_pManualControl->ConnectNow());
    smt::CurrentMachine().resetDone = true;
    smt::CurrentMachine().masterResetOk = true;
    EXPECT_EQ(smt::CurrentMachine().machineType.load(), 9);
    CDialogPartList& p = *f.view()->m_pPartList;
    smt::run::SmtStrategy s = smt::run::Strategy(smt::CurrentMachine());
    s.m_RunSelect = 0;
    s.m_HeaderSelect = 0;
    smt::run::SetStrategy(smt::CurrentMachine(), s);
    p.Job().runSelect = 0;
    p.Job().placementRows.clear();
    p.Job().dispenseRows.clear();
    p.Job().drillRows.clear();
    for (int n = 1; n <= 4; ++n) {
      smt::job::ListRow r(15);
      r.cells[0] = std::to_string(n);
      r.cells[3] = std::to_string(5 * n);
      r.cells[4] = std::to_string(-5 * n);
      r.cells[5] = "-20";  // start Z
      r.cells[6] = "4";    // depth
      r.cells[7] = "1";    // feed per peck
      r.cells[8] = "1";    // lift
      r.cells[10] = r.cells[11] = r.cells[12] = r.cells[13] = "5";
      p.Job().drillRows.push_back(smt::job::ShownDrillOf(r));
    }
    sim->ClearReceived();
    messages.service.Clear();
    return p;
  }
  // Once the run is over: the one message is the loss, and the machine
  // counts as not homed.
  void ExpectTheLossToldOnce() {
    const auto texts = messages.service.Texts();
    ASSERT_EQ(texts.size(), 1u) << [&] {
      std::string all;
      for (const auto& t : texts) all += "[" + t + "] ";
      return all;
    }();
    EXPECT_NE(texts[0].find(smt::link::LinkTextsOf(smt::CurrentMachine()).lostConnectAgain), std::string::npos) << texts[0];
    EXPECT_FALSE(smt::CurrentMachine().resetDone.load());
  }
};

TEST_F(DrillLostBoard, ASilentBoardDuringADrillRunIsToldOnce) {
  CDialogPartList& p = StartWithFourHoles();
  ASSERT_FALSE(HasFatalFailure());
  // The board falls silent at the first hole's first stroke (the second
  // single-axis move: the first lifts the tool to its start): its answer is
  // never sent, nor any after it. Set before the start, so that which
  // command meets the silence does not hang on the test thread's timing.
  sim->DropRepliesTo(0x61, 1000000, 1);
  ASSERT_TRUE(p.Run().OnStart()) << (messages.service.Texts().empty() ? "" : messages.service.Texts().back());
  ASSERT_TRUE(Pump(
      [&] {
        int strokes = 0;
        for (const auto& r : sim->Received()) strokes += r.code == 0x61;
        return strokes >= 2;
      },
      std::chrono::seconds(10)));
  sim->DropReplies(1000000);
  ASSERT_TRUE(Pump([&] { return !smt::CurrentMachine().machineBusy.load() && p.Run().m_bSmtThreadBusy == 0; },
                   std::chrono::seconds(30)));
  Pump([] { return false; }, std::chrono::milliseconds(800));
  sim->DropReplies(0);
  sim->DropRepliesTo(0x61, 0);
  ExpectTheLossToldOnce();
  for (auto* e : smt::link::AllReplyEvents(smt::CurrentMachine())) e->ForgetLateReply();
}

// The board falls silent while the head goes to the first hole (the
// two-axis move 0x53, whose family waits up to a minute for a long
// dispensing path): the move's reply is awaited for the time the move
// itself takes, with the floor and margin of every move, so the operator
// hears of the loss within a few seconds, once, and the machine is free.
TEST_F(DrillLostBoard, ABoardSilentDuringTheMoveToAHoleIsToldWithinSeconds) {
  CDialogPartList& p = StartWithFourHoles();
  ASSERT_FALSE(HasFatalFailure());
  // Set before the start: the first XY move's answer never comes, nor any
  // after it.
  sim->DropRepliesTo(0x53, 1000000);
  ASSERT_TRUE(p.Run().OnStart()) << (messages.service.Texts().empty() ? "" : messages.service.Texts().back());
  ASSERT_TRUE(Pump([&] { return Count(0x53) >= 1; }, std::chrono::seconds(10)));
  sim->DropReplies(1000000);
  const auto sent = sim->LastReceived(0x53)->at;
  ASSERT_TRUE(Pump([&] { return !messages.service.Texts().empty(); }, std::chrono::seconds(30)))
      << "the silent board was not noticed";
  const auto told = std::chrono::steady_clock::now();
  ASSERT_TRUE(Pump([&] { return !smt::CurrentMachine().machineBusy.load() && p.Run().m_bSmtThreadBusy == 0; },
                   std::chrono::seconds(10)))
      << "the busy state was not released";
  Pump([] { return false; }, std::chrono::milliseconds(800));
  sim->DropReplies(0);
  sim->DropRepliesTo(0x53, 0);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(told - sent).count();
  std::printf("[figure] drill run, board silent during the move to the first hole: told %lld ms after the move went out\n",
              static_cast<long long>(ms));
  // The move: 5 mm in X and Y at 100 steps per mm; its wait is at most a
  // few seconds (not the family's minute).
  EXPECT_LT(ms, 6000);
  // The head went no further: no stroke after the move that was not answered.
  EXPECT_EQ(Count(0x61), 1) << "only the spindle's turn before the move";
  ExpectTheLossToldOnce();
  for (auto* e : smt::link::AllReplyEvents(smt::CurrentMachine())) e->ForgetLateReply();
}
