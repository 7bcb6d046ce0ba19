// The part list's Start runs the strategy's run mode, in the program as the
// shell builds it, judged by what the simulated board received.
#include <QAction>

#include "ShellSimFixture.h"
#include "feeder/FeederTable.h"
#include "job/CDialogPartList.h"
#include "job/JobRows.h"
#include "job/RunControl.h"
#include "run/StrategySettings.h"

namespace {

// Each constant is counted among the commands the simulated board received since the last
// ClearReceived, so a count covers only the run under test.
constexpr uint16_t kPickStroke = 0x67;   // Z down with vacuum
constexpr uint16_t kPlaceStroke = 0x68;  // Z down, vacuum off, lift
// In OutputSwitchedOn, an 0x03 command's payload is read with the output number as its first byte
// and its state as its second byte.
constexpr uint16_t kOutput = 0x03;

// One feeder group with tape feeder W1 at (10, -20) mm.
std::vector<std::string> OneFeeder() {
  // All thirty cells start as "0", so every column has a value and only the cells below differ;
  // the feeder line built here is what AFeederOutsideTheTravel and PlatformRunRefuses edit in
  // place.
  std::vector<std::string> c(30, "0");
  c[smt::feeder::kCellNumber] = "W1";
  c[smt::feeder::kCellPackage] = "0603";
  c[smt::feeder::kCellValue] = "10k";
  c[smt::feeder::kCellX] = "10";
  c[smt::feeder::kCellY] = "-20";
  c[smt::feeder::kCellLength] = "1.6";
  c[smt::feeder::kCellWidth] = "0.8";
  c[smt::feeder::kCellHead] = "1";
  c[smt::feeder::kCellCamera] = "No/Camera 1";
  c[smt::feeder::kCellFly] = "No/60/80";
  c[smt::feeder::kCellFeedMode] = "集中飞达";
  c[smt::feeder::kCellFeedCount] = "1";
  c[smt::feeder::kCellFeedTime] = "10";
  c[smt::feeder::kCellPickHeight] = "-5";
  c[smt::feeder::kCellQuantity] = "100";
  c[smt::feeder::kCellSpeed] = "No/";
  std::string line;
  for (const auto& x : c) line += x + "\t";
  // Four lines: two group lines, the feeder's line as index 2 with a tab after each cell, and a
  // closing line of zeros.
  return {"1\tG\t", "G\t\t1\t", line, "0\t0\t0\t0\t0\t0\t"};
}

// The row is numbered n at board point (x, y) and takes its part from feeder W1, the only feeder
// loaded, with vision off, so a placement run's pick strokes all go to that one feeder.
smt::job::ListRow Part(int n, double x, double y) {
  smt::job::ListRow r(16);
  r.cells[0] = std::to_string(n);
  r.cells[1] = std::to_string(x);
  r.cells[2] = std::to_string(y);
  r.cells[3] = "0";
  r.cells[7] = "Yes";
  r.cells[smt::job::kSmtFeeder] = "W1";
  r.cells[smt::job::kSmtVision] = "No";
  r.cells[12] = "1";
  return r;
}

// Given the same points as Part, a dispensing run and a placement run work on the same two spots.
smt::job::ListRow DispenseRow(int n, double x, double y) {
  smt::job::ListRow r(15);
  r.cells[0] = std::to_string(n);
  r.cells[1] = std::to_string(x);
  r.cells[2] = std::to_string(y);
  r.cells[4] = "Yes";
  return r;
}

class RunModeShell : public ShellSimTest {
 public:
  using ShellSimTest::Count;
  // Scans everything received since Prepare cleared the record. It returns true at the first
  // switch-on of that output, so a later switch-off does not undo it.
  bool OutputSwitchedOn(int output) const {
    for (const auto& c : sim->Received())
      if (c.code == kOutput && c.payload.size() >= 2 && c.payload[0] == output && c.payload[1] != 0) return true;
    return false;
  }

 protected:
  // Order matters. The machine type is set in the start-up configuration before connecting, the
  // feeder is loaded, and the run mode goes into both the strategy (head mode 0) and the job. The
  // received record is cleared last, so the set-up's own commands never count toward a run.
  CDialogPartList& Prepare(int machineType, int runMode) {
    CMainFrame& f = StartConnected("[MachineSetConfig]\nMachineSet=" + std::to_string(machineType) + "\n");
    EXPECT_EQ(smt::CurrentMachine().machineType.load(), machineType);
    CSMTView& v = *f.view();
    auto lines = OneFeeder();
    EXPECT_TRUE(v.m_pFeedList->LoadFromLines(lines));
    smt::run::SmtStrategy s = smt::run::Strategy(smt::CurrentMachine());
    s.m_RunSelect = runMode;
    s.m_HeaderSelect = 0;
    smt::run::SetStrategy(smt::CurrentMachine(), s);
    CDialogPartList& p = *v.m_pPartList;
    p.Job().runSelect = runMode;
    p.Job().placementRows = {smt::job::ShownPlacementOf(Part(1, 5, -5)), smt::job::ShownPlacementOf(Part(2, 8, -5))};
    p.Job().dispenseRows = {smt::job::ShownDispenseOf(DispenseRow(1, 5, -5)), smt::job::ShownDispenseOf(DispenseRow(2, 8, -5))};
    sim->ClearReceived();
    return p;
  }
  // Returns false at once if OnStart refuses. Otherwise it waits up to 20 s for the machine and
  // both run threads to be idle, and returns false if they are not.
  bool RunToEnd(CDialogPartList& p) {
    if (!p.Run().OnStart()) return false;
    return Pump([&] { return !smt::CurrentMachine().machineBusy.load() && p.Run().m_bSmtThreadBusy == 0 && p.Run().m_bFeedThreadBusy == 0; },
                std::chrono::seconds(20));
  }
};

}  // namespace

TEST_F(RunModeShell, DispensingModeWorksOnTheDispensingListWithThePlacementListEmpty) {
  // Mode 1 on type 2 is the dispensing road of the table below. Emptying the placement list checks
  // that the run needs only the dispensing list.
  CDialogPartList& p = Prepare(2, 1);
  p.Job().placementRows.clear();
  ASSERT_TRUE(RunToEnd(p)) << (messages.service.Texts().empty() ? "" : messages.service.Texts().back());
  for (const auto& t : messages.service.Texts()) EXPECT_NE(t, "没有贴装表单 !");
  EXPECT_EQ(Count(kPickStroke), 0);
  // Output 8 is the output the dispensing road of the table also requires.
  EXPECT_TRUE(OutputSwitchedOn(8)) << "the dispensing run switches the dispenser's output on";
  EXPECT_EQ(p.Job().visible, smt::job::VisibleList::Dispense) << "the list the run works on is shown";
}

TEST_F(RunModeShell, AFeederOutsideTheTravelSaysSoInTheJogPanel) {
  CDialogPartList& p = Prepare(2, 0);
  // The feeder lies beyond the X travel of 500 mm.
  auto lines = OneFeeder();
  // The pattern matches the X and Y cells side by side, so only X changes, from 10 to 900 mm.
  const std::string x10 = "\t10\t-20\t";
  lines[2].replace(lines[2].find(x10), x10.size(), "\t900\t-20\t");
  ASSERT_TRUE(app->frame()->view()->m_pFeedList->LoadFromLines(lines));
  // With the information display switched on, the position error lands in InfoText, where it is
  // checked.
  app->frame()->view()->m_pManualControl->m_bShowInformation = 1;
  RunToEnd(p);
  EXPECT_EQ(Count(kPickStroke), 0);
  EXPECT_NE(app->frame()->view()->m_pManualControl->InfoText().find("Feed Pos Error !"), std::string::npos)
      << app->frame()->view()->m_pManualControl->InfoText();
}

TEST_F(RunModeShell, PlatformRunRefusesAFeederNumberThatNamesNoSide) {
  CDialogPartList& p = Prepare(4, 9);
  // "w3": a lower-case letter names no feeder side.
  auto lines = OneFeeder();
  // The first two characters of the feeder line are its number "W1". The rows are pointed at "w3"
  // as well, so the run still finds the feeder by its number and fails only on the side.
  lines[2].replace(0, 2, "w3");
  ASSERT_TRUE(app->frame()->view()->m_pFeedList->LoadFromLines(lines));
  for (auto& row : p.Job().placementRows) row.record.feeder = "w3";
  RunToEnd(p);
  const auto texts = messages.service.Texts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "FeedDirection No Find"), texts.end());
  EXPECT_EQ(Count(0x58), 0) << "no dot is dispensed";
}

// Every road of the run dispatcher from the part list's Start: the machine
// type and run mode, and what the simulated board must (and must not) have
// received for that run and no other to have run.
struct RunRoad {
  int type, mode;
  const char* run;
  std::function<bool(const RunModeShell&)> sawRun;
};

class RunModeRoads : public RunModeShell, public ::testing::WithParamInterface<RunRoad> {};

TEST_P(RunModeRoads, StartRunsTheRunOfTheModeAndMachineType) {
  const RunRoad& road = GetParam();
  CDialogPartList& p = Prepare(road.type, road.mode);
  // A drill row at (5, -5) gives the drill road something to drill. The other roads leave the
  // drill list alone.
  smt::job::ListRow hole(15);
  hole.cells[0] = "1";
  hole.cells[1] = "5";
  hole.cells[2] = "-5";
  hole.cells[4] = "Yes";
  p.Job().drillRows = {smt::job::ShownDrillOf(hole)};
  RunToEnd(p);
  EXPECT_TRUE(road.sawRun(*this)) << road.run << " did not run for type " << road.type << " mode " << road.mode;
}

// Both counts must match exactly. For example, type 2 mode 2 expects 2 picks and 4 place strokes:
// 2 strokes from dispensing at the two points and 2 from placing the two parts.
bool Placed(const RunModeShell& t, int picks, int places) {
  return t.Count(kPickStroke) == picks && t.Count(kPlaceStroke) == places;
}

// Each entry also checks that no other road ran. The placement counts rule out extra pick and
// place strokes, and some entries add a command that must be absent, such as 0x66 or 0x56.
INSTANTIATE_TEST_SUITE_P(
    Table, RunModeRoads,
    ::testing::Values(
        RunRoad{2, 0, "placement run", [](const RunModeShell& t) { return Placed(t, 2, 2); }},
        RunRoad{2, 1, "dispensing run", [](const RunModeShell& t) { return Placed(t, 0, 2) && t.OutputSwitchedOn(8); }},
        RunRoad{2, 2, "dispensing then placement", [](const RunModeShell& t) { return Placed(t, 2, 4); }},
        RunRoad{2, 3, "nozzle simulation", [](const RunModeShell& t) { return Placed(t, 0, 2); }},
        RunRoad{2, 4, "camera part check", [](const RunModeShell& t) { return Placed(t, 0, 0) && t.Count(0x64) >= 3; }},
        RunRoad{2, 8, "glue injection", [](const RunModeShell& t) { return Placed(t, 0, 0) && t.Count(0x61) == 4 && t.OutputSwitchedOn(2); }},
        RunRoad{6, 1, "dispensing run", [](const RunModeShell& t) { return Placed(t, 0, 2); }},
        RunRoad{9, 0, "drill run", [](const RunModeShell& t) { return Placed(t, 0, 0) && t.Count(0x61) > 0; }},
        RunRoad{10, 0, "labeling run", [](const RunModeShell& t) { return Placed(t, 0, 0) && t.Count(0x66) == 0; }},
        RunRoad{4, 9, "platform dispensing",
                [](const RunModeShell& t) { return Placed(t, 0, 0) && t.Count(0x53) > 0 && t.Count(0x56) == 0; }},
        // Modes 11 and 12 start the feeder thread beside the platform runs.
        RunRoad{4, 11, "platform dispensing and placing",
                [](const RunModeShell& t) { return t.Count(0x53) > 0 && t.Count(0x56) > 0; }}));

// A run mode or head mode stored for another machine type never runs: Start
// refuses it with a message naming the mode and the machine type, and the
// machine received nothing of a run.
struct ForbiddenMode {
  const char* name;
  int type, runMode, headMode;
  const char* named;  // the mode's name in the message
};
// Lets the test output name a failing case by its name instead of its bytes.
void PrintTo(const ForbiddenMode& f, std::ostream* os) { *os << f.name; }

class ForbiddenModes : public RunModeShell, public ::testing::WithParamInterface<ForbiddenMode> {};

TEST_P(ForbiddenModes, StartRefusesAModeTheMachineTypeDoesNotHave) {
  const ForbiddenMode& c = GetParam();
  // Prepare stores head mode 0, so the case's head mode is written into the strategy afterwards,
  // before Start.
  CDialogPartList& p = Prepare(c.type, c.runMode);
  smt::run::SmtStrategy s = smt::run::Strategy(smt::CurrentMachine());
  s.m_HeaderSelect = c.headMode;
  smt::run::SetStrategy(smt::CurrentMachine(), s);
  EXPECT_FALSE(p.Run().OnStart());
  // Gives any message the refusal queues time to arrive before the texts are counted.
  Pump([] { return false; }, std::chrono::milliseconds(200));
  const auto texts = messages.service.Texts();
  // Exactly one message, so the refusal is reported once.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(c.named), std::string::npos) << texts[0];
  // In the window's language (Chinese here): the machine type is named.
  EXPECT_NE(texts[0].find("机器类型 " + std::to_string(c.type)), std::string::npos) << texts[0];
  EXPECT_FALSE(smt::CurrentMachine().machineBusy.load()) << "the machine is released";
  EXPECT_FALSE(smt::CurrentMachine().runContinue.load());
  // These are all the commands the roads above count, so any of them would show a run had begun.
  for (uint16_t code : {0x53, 0x56, 0x58, 0x60, 0x61, 0x64, 0x65, 0x66, 0x67, 0x68})
    EXPECT_EQ(Count(code), 0) << "command " << code << " of a run was sent";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ForbiddenModes,
    ::testing::Values(ForbiddenMode{"SingleHeadWithLampPlatformMode", 0, 11, 0, "点胶贴片->Y1"},
                      ForbiddenMode{"SingleHeadWithDispensing", 0, 1, 0, "点胶"},
                      ForbiddenMode{"TwoCameraTypeWithDispensingThenPlacing", 5, 2, 1, "点胶->贴装"},
                      ForbiddenMode{"LampMachineWithNozzleSimulation", 4, 3, 0, "吸嘴模拟"},
                      ForbiddenMode{"EightHeadsWithLampMode", 7, 12, 6, "点胶贴片->Y1Y2"},
                      ForbiddenMode{"TwoHeadsWithFourHeadMode", 2, 0, 3, "四头相同吸嘴"},
                      ForbiddenMode{"TwoHeadsWithEightHeadMode", 2, 0, 6, "八头相同吸嘴"},
                      ForbiddenMode{"SingleHeadWithTwoHeadMode", 0, 0, 1, "双头相同吸嘴"}),
    [](const auto& info) { return std::string(info.param.name); });
