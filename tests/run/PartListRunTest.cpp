// A run started and stopped through the part list's own run control, with
// its checks, busy state and end-of-run step.
#include "RunSimFixture.h"
#include "job/FeederView.h"
#include "job/JobModel.h"
#include "job/PartListData.h"
#include "job/PartListLogic.h"
#include "job/RunControl.h"
#include "run/FeederPickTarget.h"
#include "support/PartListHooks.h"

namespace runtest {
namespace {

using namespace std::chrono_literals;
using smt::job::RowKind;

// Runs the simulated job through the machine's own part list data and its RunControl, so Start,
// Stop and the end step go the way the panel takes them.
class PartListRun : public RunSimTest {
 protected:
  void SetUp() override {
    RunSimTest::SetUp();
    // The list's placement rows are filled from the fixture's rows in their shown form, since the
    // run reads its rows from this list.
    for (const auto& r : rows) {
job.placementRows.push_back(smt::job::ShownPlacementOf(ListRowOf(r)));
    }
    smt::job::FeederSourceOf(smt::CurrentMachine()).listRows = [this] {
      std::vector<smt::job::FeederRowView> v;
      for (int i = 0; i < feeders.CurrentRowCount(); ++i) {
        const auto row = *feeders.CurrentRow(i);
        v.push_back({std::vector<std::string>(row.begin(), row.end()), 0, 0});
      }
      return v;
    };
    // The test hooks are filled first; the assignments after them replace only the hooks that have
    // to reach the real run engine, and sleep does nothing so the control never stalls.
    smt::testing::FillPartListHooks(logic);
    smt::testing::FillRunControlHooks(control, logic);
    logic.calcFeederPickTarget = [](const std::string& f, int slot, int requested) {
      return smt::run::CalcFeederPickTarget(smt::CurrentMachine(), slot, requested, f);
    };
    control.startRun = [](int mode) { return smt::run::StartRun(smt::CurrentMachine(), mode); };
    control.runMode = [] { return 0; };
    control.sleep = [](int) {};
    auto& s = smt::run::Services(smt::CurrentMachine());
    // The run asks the list logic for each next row, which is how the selected-rows and
    // current-row starts below choose what is placed.
    s.nextPlaceRow = [this](int& row, int count, int slot, int requested) {
      return logic.NextPlaceRow(row, count, slot, requested);
    };
    // The outcome is recorded and the control's end step runs before ended is set, so a test that
    // sees the end also sees the control released.
    s.onRunEnd = [this](bool finished) {
      runFinished = finished;
      control.OnRunEnd(finished);
      ended = true;
    };
    smt::CurrentMachine().resetDone = true;
    smt::CurrentMachine().masterResetOk = true;
  }
  void TearDown() override {
    // The feeder source captures this fixture, so it is cleared before the fixture's own teardown.
    smt::job::FeederSourceOf(smt::CurrentMachine()) = {};
    RunSimTest::TearDown();
  }
  // Waits up to ten seconds until the machine and both of the control's thread busy flags show
  // idle.
  bool Idle() {
    return Pump([&] {
      return !smt::CurrentMachine().machineBusy && control.m_bSmtThreadBusy == 0 && control.m_bFeedThreadBusy == 0;
    }, 10s);
  }

  // The machine's part list, which the run reads.
  smt::job::PartListData& data = smt::job::PartListOf(smt::CurrentMachine());
  smt::job::JobModel& job = data.job;
  smt::job::PartListLogic& logic = data.logic;
  smt::job::RunControl& control = data.run;
};

TEST_F(PartListRun, StartRunsTheJobAndTheEndStepReleasesEverything) {
  ASSERT_TRUE(control.OnStart());
  EXPECT_TRUE(smt::CurrentMachine().machineBusy);
  // A second Start while the run goes is refused.
  EXPECT_FALSE(control.OnStart());
  ASSERT_TRUE(WaitEnd());
  EXPECT_TRUE(runFinished);
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(smt::CurrentMachine().runContinue);
  EXPECT_EQ(Count(0x68), 3);
  // The end-of-run state sent to the machine. It is sent without a reply,
  // so the board may take it a moment after the end step is done.
  EXPECT_TRUE(Pump([&] { return sim->LastState() == 4; }, 5s)) << "last state " << sim->LastState();
}

TEST_F(PartListRun, StopFromThePanelEndsTheRunAndTheFeederThread) {
  // Slowed replies keep the run going long enough for the pause and stop to land after the first
  // pick and before all three parts are placed.
  sim->SetReplyDelay(30ms);
  ASSERT_TRUE(control.OnStart());
  ASSERT_TRUE(Pump([&] { return Count(0x67) >= 1; }));
  control.OnPause();
  std::this_thread::sleep_for(200ms);
  control.OnStop();
  ASSERT_TRUE(WaitEnd());
  EXPECT_FALSE(runFinished);
  EXPECT_TRUE(Idle());
  EXPECT_LT(Count(0x68), 3);
}

TEST_F(PartListRun, SelectedRowsOnlyArePlaced) {
  // Only row index 2 is selected: rows 0 and 1 keep state -1, row 2 reaches 6, and exactly one
  // placement is sent.
  logic.Select(RowKind::Placement, 2, true);
  control.OnStartFrom(smt::job::StartFrom::SelectedSmt);
  ASSERT_TRUE(WaitEnd());
  EXPECT_TRUE(runFinished);
  EXPECT_EQ(State(0), -1);
  EXPECT_EQ(State(1), -1);
  EXPECT_EQ(State(2), 6);
  EXPECT_EQ(Count(0x68), 1);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(logic.m_bSelectedSmt, 0);  // the end step clears the selector
}

TEST_F(PartListRun, StartFromTheCurrentRowSkipsTheRowsBefore) {
  // testRow 1 makes the run start at row index 1, so row 0 stays unplaced at -1.
  logic.State(RowKind::Placement).testRow = 1;
  control.OnStartFrom(smt::job::StartFrom::CurrentSmt);
  ASSERT_TRUE(WaitEnd());
  EXPECT_TRUE(runFinished);
  EXPECT_EQ(State(0), -1);
  EXPECT_EQ(State(1), 6);
  EXPECT_EQ(State(2), 6);
}

}  // namespace
}  // namespace runtest
