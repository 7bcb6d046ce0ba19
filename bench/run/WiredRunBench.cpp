// Placements per hour of a run wired as the program runs it: the part list
// panel shown, the window thread's dispatcher, the run engine connected to
// the panel by the shell's wiring, two heads, no vision, and a simulated
// board on loopback UDP that answers at once. The baseline, measured in the
// same run on the same board, is the same wired run with the panel hidden:
// the same rows, wiring, dispatcher, row-state queue and models, only
// nothing painted; each round's figures are the best of three runs of
// each, taken in turns; three rounds (SMT_BENCH_ROUNDS). (The run engine
// alone, with the rows and states kept in memory and no window, is printed
// beside it, and so are the run thread's waits on the window thread, shown
// and hidden: the link paces each positional command, so the run's time is
// mostly the link's and the waits show what the panel itself costs.) Each
// size places 2,000 parts (fewer when SMT_BENCH_RUN_PLACEMENTS says so,
// spread evenly over the same rows): 250 rows on a panel of 8 boards, 2,000
// rows, and 20,000 rows of which every tenth is placed; every run's place
// commands are counted on the board. The board is the machine's current
// board, read through the shell's wiring (on the window thread). Also "run
// selected rows only" with every row selected. The program's memory setting
// is set first in main(), as the program's main() does, for both sides.
//
// Besides the run, the part list's list-wide work with every row selected:
// refresh, sort and a ctrl-click, against the same work with one row
// selected; the list's order and selection are checked.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTimer>
#include <chrono>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/Machine.h"
#include "core/MachineState.h"
#include "bench/TimingRounds.h"
#include "bench/link/BareLinkReplay.h"
#include "bench/link/SimulatedBoardLink.h"
#include "bench/run/ThreadWakeTally.h"
#include "feeder/FeederNames.h"
#include "feeder/FeederTable.h"
#include "job/BoardGeometry.h"
#include "job/CDialogPartList.h"
#include "job/FeederView.h"
#include "job/RowListModel.h"
#include "link/LinkGlobals.h"
#include "link/LinkHooks.h"
#include "link/LinkRoutes.h"
#include "link/WindowPanels.h"
#include "link/MachineCommands.h"
#include "link/MachineHoming.h"
#include "link/MotionGlobals.h"
#include "link/MotionSettings.h"
#include "platform/MessageService.h"
#include "platform/QtGuiDispatcher.h"
#include "platform/ThreadLatency.h"
#include "run/FeederPickTarget.h"
#include "run/HeadRecords.h"
#include "tests/support/RecordingRunDisplay.h"
#include "run/RunDispatch.h"
#include "run/RunServices.h"
#include "run/RunShellWiring.h"
#include "run/RunState.h"
#include "run/StrategySettings.h"
#include "settings/SettingsStores.h"
#include "platform/MemoryPolicy.h"

using namespace std::chrono_literals;
using smt::job::RowKind;

namespace {

// The camera panel of the bench: no panel on screen; the flying-camera
// capture is done at once.
class QuietCameraPanel : public smt::link::CameraPanel {
 public:
  void OpenMarkCamera() override {}
  void OpenMarkCameraWithFeederLight() override {}
  void ShowVisualParameters(int, int, int, double, double) override {}
  void SetImageFeature(const std::string&) override {}
  void TemplateCommand(int, const std::string&) override {}
  std::pair<int, int> ContrastBrightness() override { return {0, 0}; }
  void ShowBoardCameraValues() override {}
  void OpenCamerasAfterConnect() override {}
  void SwitchCamera(int, int) override {}
  void ResetCaptureDone() override {}
  bool WaitCaptureDone(std::chrono::milliseconds) override { return true; }
};

// The application object lives in main() (below), so it is gone before the
// exit handlers run: a function-local static QApplication would be destroyed
// among them, after objects it still refers to, and crash at exit.
QApplication& App() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

// Waits for done() at most `limit`. With `windowEvents` the window thread
// runs its event loop meanwhile as the program's does: asleep until an event
// comes (a timer wakes it every `tick` to look at done(); 5 ms unless whoever
// makes done() true also wakes the window thread), not spinning, so that it
// takes no processor from the run it waits for.
template <class F>
bool Until(F done, std::chrono::milliseconds limit, bool windowEvents,
           std::chrono::milliseconds tickEvery = std::chrono::milliseconds(5)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  QTimer tick;
  if (windowEvents) tick.start(tickEvery);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (windowEvents) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    else std::this_thread::sleep_for(1ms);
  }
  return true;
}

smt::feeder::FeederCells TapeFeeder(const std::string& number, double x) {
  smt::feeder::FeederCells r;
  r[smt::feeder::kCellNumber] = number;
  r[smt::feeder::kCellPackage] = "0603";
  r[smt::feeder::kCellX] = std::to_string(x);
  r[smt::feeder::kCellY] = "-20";
  r[smt::feeder::kCellLength] = "1.6";
  r[smt::feeder::kCellWidth] = "0.8";
  r[smt::feeder::kCellHeight] = "0.5";
  r[smt::feeder::kCellAngle] = "0";
  r[smt::feeder::kCellHead] = "1";
  r[smt::feeder::kCellVacuum] = "0";
  r[smt::feeder::kCellCamera] = "No/Camera 1";
  r[smt::feeder::kCellFly] = "No/60/80";
  r[smt::feeder::kCellFeedMode] = "集中飞达";
  r[smt::feeder::kCellFeedCoord] = "5";
  r[smt::feeder::kCellFeedCount] = "1";
  r[smt::feeder::kCellFeedTime] = "0";
  r[smt::feeder::kCellPickHeight] = "-5";
  r[smt::feeder::kCellQuantity] = "1000000";
  r[smt::feeder::kCellFeature] = "01:贴片电阻";
  return r;
}

// The machine: simulated board, settings of a homed two-head machine, a
// feeder group of two tape feeders.
struct Machine {
  // The network link (UDP on loopback), or the serial link over the
  // simulator's pseudo-terminal.
  explicit Machine(bool serial = false) : board(serial) { Setup(serial); }
  SimulatedBoardLink board;
  smt::link::LinkHooks hooks;
  // The feeder table of the machine in use, which the run reads.
  smt::feeder::FeederTable& feeders = smt::run::Feeders(smt::CurrentMachine());
  smt::platform::RecordingMessageService messages;

  void Setup(bool serial) {
    smt::platform::MessageService::Install(&messages);
    auto& rt = smt::link::RuntimeOf(smt::CurrentMachine());
    rt.hooks = &hooks;
    rt.commModel = serial ? 0 : 1;
    rt.headMask = 0x01;  // as the simulated board reports
    smt::CurrentMachine().connected = true;
    smt::CurrentMachine().resetDone = true;
    smt::CurrentMachine().masterResetOk = true;
    smt::CurrentMachine().machineBusy = false;
    smt::CurrentMachine().link.vacuumCheckOk = true;
    smt::link::MotionSettings m;
    m.xLimit = m.xLimitAbs = 2000000;
    m.yLimit = -1500000;
    m.yLimitAbs = 1500000;
    m.zLimit = -6000;
    m.aRevolution = 3600;
    m.exhaust = 0;
    for (int i = 0; i < 16; ++i) {
      m.resetSpeed[i] = {10, 30};
      m.originUpdate[i] = true;
    }
    smt::link::SetMotionSettings(smt::CurrentMachine(), m);
    smt::link::CameraPanelPortOf(smt::CurrentMachine()).Own(std::make_shared<QuietCameraPanel>());
    smt::link::MachineHoming::Of(smt::CurrentMachine()).m_nResetMode = -1;
    smt::CurrentMachine().machineType = 2;
    smt::CurrentMachine().headCount = 2;
    smt::CurrentMachine().steps.xPulsePerMm = smt::CurrentMachine().steps.yPulsePerMm = smt::CurrentMachine().steps.zPulsePerMm = 100;
    smt::CurrentMachine().steps.aPulsePerDeg = 10;
    auto basic = *smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.Basic();
    basic.m_Z_Nozzle1ToPCBHeight = -10;
    smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetBasic(basic);
    smt::run::SmtStrategy st;
    st.m_HeaderSelect = 1;
    st.m_RunSelect = 0;
    smt::run::SetStrategy(smt::CurrentMachine(), st);
    feeders.Clear();
    feeders.AddGroup("A", "");
    feeders.SetCurrentName("A");
    feeders.ShowGroupInList("A", smt::feeder::BuiltInNameTables(0));
    feeders.ReplaceCurrentRows({TapeFeeder("W1", 10), TapeFeeder("W2", 14)},
                               {smt::feeder::TrayRecord::Default(), smt::feeder::TrayRecord::Default()});
    smt::job::FeederSourceOf(smt::CurrentMachine()).listRows = [this] {
      std::vector<smt::job::FeederRowView> v;
      for (int i = 0; i < feeders.CurrentRowCount(); ++i) {
        const auto row = *feeders.CurrentRow(i);
        v.push_back({std::vector<std::string>(row.begin(), row.end()), 0, 0});
      }
      return v;
    };
    smt::run::CreateRunEvents(smt::CurrentMachine());
    smt::run::Timeouts(smt::CurrentMachine()) = {};
    smt::run::Timeouts(smt::CurrentMachine()).feedReady = 3000ms;
    smt::link::SendCmd60SetState(smt::CurrentMachine(), 0, 0);  // the board learns the host's address
    Until([&] { return board.sim.LastReceived(0x60).has_value(); }, 3000ms, false);
  }
  ~Machine() {
    smt::job::FeederSourceOf(smt::CurrentMachine()) = {};
    smt::run::Services(smt::CurrentMachine()) = {};
    smt::run::SetStrategy(smt::CurrentMachine(), {});
    smt::link::RuntimeOf(smt::CurrentMachine()).hooks = nullptr;
    smt::platform::MessageService::Install(nullptr);
    smt::CurrentMachine().machineType = 0;
    smt::CurrentMachine().headCount = 1;
  }
};

// `rows` placement rows; `placed` of them (spread evenly) are placed.
smt::job::ShownPlacements Rows(int rows, int placed) {
  smt::job::ShownPlacements out;
  out.reserve(static_cast<size_t>(rows));
  const int every = std::max(1, rows / placed);
  for (int i = 0; i < rows; ++i) {
    smt::job::ListRow r(smt::job::kPlacementCells);
    r.cells[0] = std::to_string(i + 1);
    r.cells[1] = std::to_string(5 + (i % 40) * 0.5);
    r.cells[2] = std::to_string(-5 - (i % 30) * 0.5);
    r.cells[3] = "90";
    r.cells[4] = "R" + std::to_string(i + 1);
    r.cells[6] = "0603";
    r.cells[7] = i % every == 0 ? "Yes" : "No";
    r.cells[9] = i % 2 ? "W2" : "W1";
    r.cells[10] = "No";
    out.push_back(smt::job::ShownPlacementOf(r));
  }
  return out;
}

smt::run::RunBoard Board(int cells) {
  smt::run::RunBoard b;
  b.originX = 50;
  b.originY = -60;
  b.panelRows = 1;
  b.panelCols = cells;
  b.colPitch = 30;
  b.skipped.assign(static_cast<size_t>(cells), false);
  return b;
}

// The same board as the machine's current board, which the wired run reads.
void SetMachineBoard(int cells) {
  const smt::run::RunBoard b = Board(cells);
  auto& board = smt::CurrentMachine().board;
  board = {};
  board.originX = b.originX;
  board.originY = b.originY;
  board.panelRows = b.panelRows;
  board.panelCols = b.panelCols;
  board.panelColPitch = b.colPitch;
}

struct Size {
  int rows, placed, cells;
  bool fixed = false;  // places `placed` rows whatever SMT_BENCH_RUN_PLACEMENTS says
};
constexpr Size kSizes[] = {{250, 250, 8}, {2000, 2000, 1}, {20000, 2000, 1}};

// Placements per run: 2,000, or fewer when SMT_BENCH_RUN_PLACEMENTS says so;
// the rows placed are spread evenly over the same list.
double kPlacements = 2000;
// How long one run may take before it counts as failed: a second a
// placement and a minute more, far beyond what a sound run takes.
std::chrono::milliseconds RunLimit() {
  return std::chrono::milliseconds(60000 + static_cast<long>(kPlacements) * 1000);
}
// A run of a few rows (the fixed-cost run) places them all.
int PlacedRows(const Size& size) {
  if (size.rows <= 8 || size.fixed) return size.placed;
  return std::max(1, static_cast<int>(size.placed * kPlacements / 2000));
}

// Counts the paints of a widget and every widget in it.
struct PaintCounter : QObject {
  int count = 0;
  void Watch(QWidget& w) {
    w.installEventFilter(this);
    for (QWidget* c : w.findChildren<QWidget*>()) c->installEventFilter(this);
  }
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++count;
    return QObject::eventFilter(o, e);
  }
};

// The pace benchmark's threads of a run that end before its end step are
// watched and counted (SMT_BENCH_PACE_WATCH=1).
bool kPaceWatch = false;

// Seconds of one run of the panel as the program wires it; 0 on failure.
// `endPause`, when given, gets the seconds the run's end step spent in its
// own waits (the settling pause before the outputs go off), measured as
// they were really waited.
// `windowWait`, when given, gets the seconds the run's thread spent in the
// services that wait for the window thread (taking the rows, the next row to
// place, the board).
// `sched`, when given, gets what the scheduler did with the process's
// threads from Start to the run's end step (counted there, before the run's
// threads end).
double WiredRun(Machine& machine, const Size& size, bool selectedOnly, double* endPause = nullptr, bool shown = true,
                int* paints = nullptr, double* windowWait = nullptr,
                std::map<std::string, smt::bench::ThreadSchedCounts>* sched = nullptr) {
  auto& app = App();
  (void)app;
  smt::platform::QtGuiDispatcher gui;
  smt::platform::GuiDispatcher::Install(&gui);
  double seconds = 0;
  {
    CDialogPartList panel{smt::CurrentMachine()};
    panel.resize(1200, 800);
    if (shown) panel.show();
    panel.Job().placementRows = Rows(size.rows, PlacedRows(size));
    panel.Job().NotifyRows(RowKind::Placement);
    if (selectedOnly) panel.PlacementView()->selectAll();
    PaintCounter counter;
    if (paints) counter.Watch(panel);
    smt::run::WireRunEngine(smt::CurrentMachine(), panel);
    auto& s = smt::run::Services(smt::CurrentMachine());
    auto waited = std::make_shared<std::atomic<double>>(0.0);
    if (windowWait) {
      auto timed = [waited](auto call) {
        const auto w0 = std::chrono::steady_clock::now();
        auto r = call();
        *waited = *waited + std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        return r;
      };
      auto rowsCall = s.placementRows;
      s.placementRows = [rowsCall, timed] { return timed([&] { return rowsCall(); }); };
      auto nextCall = s.nextPlaceRow;
      s.nextPlaceRow = [nextCall, timed](int& row, int count, int slot, int requested) {
        return timed([&] { return nextCall(row, count, slot, requested); });
      };
      auto boardCall = s.board;
      s.board = [boardCall, timed] { return timed([&] { return boardCall(); }); };
    }
    // The board as the program's wiring reads it: on the window thread.
    SetMachineBoard(size.cells);
    // Held by what the run's threads call, so that a call coming after
    // this function returned finds them alive.
    // The run's time ends at its end step, taken there (not when the
    // window thread next looks, which the bare link's time has no part
    // of); the window thread is woken then, so it needs no quick timer of
    // its own to notice the end: during the run it wakes only for what the
    // program itself asks of it.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto endedAt = std::make_shared<std::atomic<std::chrono::steady_clock::rep>>(0);
    auto endStep = s.onRunEnd;
    auto schedAtStart = std::make_shared<std::map<int, smt::bench::ThreadSchedCounts>>();
    auto schedAtEnd = std::make_shared<std::map<int, smt::bench::ThreadSchedCounts>>();
    s.onRunEnd = [ended, endedAt, endStep, schedAtEnd, counted = sched != nullptr](bool finished) {
      if (endStep) endStep(finished);
      *endedAt = std::chrono::steady_clock::now().time_since_epoch().count();
      if (counted) *schedAtEnd = smt::bench::SnapshotThreads();
      *ended = true;
      QMetaObject::invokeMethod(QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    };
    panel.Run().runMode = [] { return 0; };
    auto paused = std::make_shared<std::atomic<double>>(0.0);
    if (endPause)
      panel.Run().sleep = [paused](int ms) {  // a real wait, as the program's, timed
        const auto p0 = std::chrono::steady_clock::now();
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        *paused = *paused + std::chrono::duration<double>(std::chrono::steady_clock::now() - p0).count();
      };
    QCoreApplication::processEvents();
    machine.board.sim.ClearReceived();
    smt::CurrentMachine().resetDone = true;
    smt::CurrentMachine().masterResetOk = true;
    if (sched) *schedAtStart = smt::bench::SnapshotThreads();
    // The watch's own wake-ups land beside the run's threads and can move
    // them between processors, so it looks only when asked for
    // (SMT_BENCH_PACE_WATCH=1); without it a thread that ends before the
    // run's end step is not counted.
    std::optional<smt::bench::ThreadWatch> watch;
    if (sched && kPaceWatch) watch.emplace(*schedAtStart);
    const auto t0 = std::chrono::steady_clock::now();
    if (selectedOnly) panel.Run().OnStartFrom(smt::job::StartFrom::SelectedSmt);
    else panel.Run().OnStart();
    const bool done = Until([&] { return ended->load(); }, RunLimit(), true, 50ms);
    seconds = std::chrono::duration<double>(
                  std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(endedAt->load())) - t0)
                  .count();
    if (!done) {
      smt::CurrentMachine().runContinue = false;
      Until([&] { return ended->load(); }, 20s, true);
      seconds = 0;
    }
    Until([&] { return !smt::CurrentMachine().machineBusy && smt::run::FeedBusy(smt::CurrentMachine()) == 0 && smt::run::SmtBusy(smt::CurrentMachine()) == 0; }, 10s, true);
    QCoreApplication::processEvents();
    smt::run::Services(smt::CurrentMachine()) = {};
    if (endPause) *endPause = *paused;
    if (paints) *paints = counter.count;
    if (windowWait) *windowWait = *waited;
    if (sched) *sched = smt::bench::SchedBetween(*schedAtStart, watch ? watch->Seen(*schedAtEnd) : *schedAtEnd);
  }
  smt::platform::GuiDispatcher::Install(nullptr);
  return seconds;
}

// Seconds of the run engine alone on the same board and rows.
double EngineRun(Machine& machine, const Size& size) {
  auto rows = Rows(size.rows, PlacedRows(size));
  std::mutex m;
  std::vector<std::pair<int, int>> states;
  auto& s = smt::run::Services(smt::CurrentMachine());
  s = {};
  s.placementRows = [&] {
    std::string refusal;
    return smt::job::TakePlacements(rows, refusal);
  };
  s.nextPlaceRow = [&](int& row, int count, int slot, int requested) {
    for (; row < count && row < static_cast<int>(rows.size()); ++row)
      if (rows[static_cast<size_t>(row)].Cell(7) == "Yes")
        return smt::run::CalcFeederPickTarget(smt::CurrentMachine(), slot, requested, rows[static_cast<size_t>(row)].Cell(9));
    return 0;
  };
  auto display = std::make_shared<testsupport::RecordingRunDisplay>();
  display->onRowState = [&](smt::job::RowKind list, int row, int image, bool) {
    if (list != smt::job::RowKind::Placement) return;
    std::lock_guard lk(m);
    states.emplace_back(row, image);
  };
  s.display.Connect(display);
  s.board = [cells = size.cells] { return Board(cells); };
  std::atomic<bool> ended{false};
  s.onRunEnd = [&](bool) {
    smt::CurrentMachine().runContinue = false;
    smt::CurrentMachine().run.feedRun = false;
    smt::ReleaseMachineBusy(smt::CurrentMachine());
    ended = true;
  };
  machine.board.sim.ClearReceived();
  smt::CurrentMachine().resetDone = true;
  smt::CurrentMachine().masterResetOk = true;
  const auto t0 = std::chrono::steady_clock::now();
  if (!smt::TryClaimMachineBusy(smt::CurrentMachine())) return 0;
  smt::CurrentMachine().runContinue = smt::CurrentMachine().run.feedRun = smt::CurrentMachine().run.conveyorRun = true;
  smt::CurrentMachine().paused = false;
  smt::CurrentMachine().run.pauseEvent.Set();
  if (!smt::run::StartRun(smt::CurrentMachine(), 0)) {
    smt::CurrentMachine().runContinue = smt::CurrentMachine().run.feedRun = smt::CurrentMachine().run.conveyorRun = false;
    smt::ReleaseMachineBusy(smt::CurrentMachine());
    return 0;
  }
  const bool done = Until([&] { return ended.load(); }, RunLimit(), false);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  Until([&] { return smt::run::FeedBusy(smt::CurrentMachine()) == 0 && smt::run::SmtBusy(smt::CurrentMachine()) == 0; }, 10s, false);
  s = {};
  return done ? seconds : 0;
}


// Place commands the board received since the last call.
int Placed(Machine& m) {
  int n = 0;
  for (const auto& c : m.board.sim.Received())
    if (c.code == 0x68) ++n;
  m.board.sim.ClearReceived();
  return n;
}

// Resident memory of this process (KiB).
long ResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

using smt::bench::MinMedMax;
using smt::bench::Spread;

// Rounds per size: 3, or as many as SMT_BENCH_ROUNDS says (at least 1), so
// that scripts/bench-goals can take its three runs of one round each.
int kRounds = 3;

// Turns of the run and its bare replay within a round of the pace benchmark:
// 3, or as many as SMT_BENCH_PACE_TURNS says (at least 1).
int kPaceTurns = 3;

void BM_WiredRun(benchmark::State& state) {
  const Size size = kSizes[state.range(0)];
  Machine machine;
  std::vector<double> shownS, hiddenS, engineS, ratios, shownWaitS, hiddenWaitS;
  std::vector<int> paints;
  bool allPlaced = true;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Each round's figure is the best of three runs, shown and hidden
      // taking turns; every run's place commands are counted.
      std::vector<int> hiddenPlaced, shownPlaced, shownPaints;
      std::vector<double> hiddenWaits, shownWaits;
      const auto best = smt::bench::BestOfTurns(
          3, {[&] {
                double waited = 0;
                const double h = WiredRun(machine, size, false, nullptr, false, nullptr, &waited);
                hiddenPlaced.push_back(Placed(machine));
                hiddenWaits.push_back(waited);
                if (h <= 0) allPlaced = false;  // not ended within its time
                return h;
              },
              [&] {
                int p = 0;
                double waited = 0;
                const double w = WiredRun(machine, size, false, nullptr, true, &p, &waited);
                shownPlaced.push_back(Placed(machine));
                shownWaits.push_back(waited);
                shownPaints.push_back(p);
                if (w <= 0) allPlaced = false;
                return w;
              }});
      for (size_t k = 0; k < hiddenPlaced.size(); ++k)
        if (hiddenPlaced[k] != kPlacements || shownPlaced[k] != kPlacements) allPlaced = false;
      const double hidden = best[0].figure, shown = best[1].figure;
      const int hp = best[0].run >= 0 ? hiddenPlaced[static_cast<size_t>(best[0].run)] : 0;
      const int wp = best[1].run >= 0 ? shownPlaced[static_cast<size_t>(best[1].run)] : 0;
      const int painted = best[1].run >= 0 ? shownPaints[static_cast<size_t>(best[1].run)] : 0;
      const double hiddenWait = best[0].run >= 0 ? hiddenWaits[static_cast<size_t>(best[0].run)] : 0;
      const double shownWait = best[1].run >= 0 ? shownWaits[static_cast<size_t>(best[1].run)] : 0;
      const double engine = EngineRun(machine, size);
      const int enginePlaced = Placed(machine);
      allPlaced = allPlaced && enginePlaced == kPlacements;
      shownS.push_back(shown);
      hiddenS.push_back(hidden);
      engineS.push_back(engine);
      paints.push_back(painted);
      ratios.push_back(hidden > 0 ? shown / hidden : 0);
      shownWaitS.push_back(shownWait);
      hiddenWaitS.push_back(hiddenWait);
      std::printf("  round %d: shown %.3f s (%d paints, placed %d, run thread waited %.1f ms on the window thread), "
                  "hidden %.3f s (placed %d, waited %.1f ms), engine alone %.3f s (placed %d)\n",
                  round + 1, shown, painted, wp, shownWait * 1e3, hidden, hp, hiddenWait * 1e3, engine, enginePlaced);
    }
  }
  if (!allPlaced)
    for (const auto& t : machine.messages.Texts()) fprintf(stderr, "message: %s\n", t.c_str());
  const MinMedMax r = Spread(ratios), sh = Spread(shownS), hi = Spread(hiddenS), en = Spread(engineS);
  const std::string shape = std::to_string(size.rows) + " rows x " + std::to_string(size.cells) + " boards";
  state.SetLabel(shape);
  state.counters["placements_per_hour"] = sh.median > 0 ? kPlacements / sh.median * 3600 : 0;
  state.counters["hidden_per_hour"] = hi.median > 0 ? kPlacements / hi.median * 3600 : 0;
  state.counters["engine_alone_per_hour"] = en.median > 0 ? kPlacements / en.median * 3600 : 0;
  state.counters["ratio_median"] = r.median;
  auto perHour = [](double s) { return s > 0 ? kPlacements / s * 3600 / 1e3 : 0; };
  std::printf("run of %d rows x %d boards, baseline: the same wired run with the panel hidden\n"
              "  shown %.1f / %.1f / %.1f k placements/h, hidden %.1f / %.1f / %.1f k/h, engine alone %.1f k/h "
              "(median)\n"
              "  time shown / hidden: %s%s\n",
              size.rows, size.cells, perHour(sh.max), perHour(sh.median), perHour(sh.min), perHour(hi.max),
              perHour(hi.median), perHour(hi.min), perHour(en.median),
              smt::bench::RoundsText(r, ratios.size(), 1.2).c_str(), allPlaced ? "" : "  <-- NOT EVERY PART PLACED");
  // Where the run's time goes: with the engine alone (no window at all) as
  // fast as the hidden run, the run's pace is the link's and the board's,
  // not the window's; the run thread's waits on the window thread are what the
  // panel can add.
  std::printf("  hidden / engine alone %.2f (median); run thread's waits on the window thread: shown %.1f ms, hidden "
              "%.1f ms (median), %.1f us per placement shown\n",
              en.median > 0 ? hi.median / en.median : 0, Spread(shownWaitS).median * 1e3,
              Spread(hiddenWaitS).median * 1e3, Spread(shownWaitS).median / kPlacements * 1e6);
  char placements[32];
  std::snprintf(placements, sizeof placements, "%.0f", kPlacements);
  smt::bench::PrintGoalLine(
      "wired run, panel shown / hidden, " + shape, r, ratios.size(), 1.2,
      std::string("the same wired run (rows, wiring, dispatcher, row-state queue, models, board) with the part list "
                  "panel hidden, best of 3 runs each taken in turns; ") +
          placements + " placements a run",
      allPlaced ? "" : "not every run placed every part");
  // What the shown panel costs the run thread itself, whatever paces the
  // run: its waits on the window thread against the hidden run's, per round.
  std::vector<double> waitRatios;
  for (size_t i = 0; i < shownWaitS.size(); ++i)
    waitRatios.push_back(hiddenWaitS[i] > 0 ? shownWaitS[i] / hiddenWaitS[i] : 0);
  char perPlacement[32];
  std::snprintf(perPlacement, sizeof perPlacement, "%.2f", Spread(shownWaitS).median / kPlacements * 1e3);
  smt::bench::PrintGoalLine("wired run, run thread's waits on the window thread, shown / hidden, " + shape,
                            Spread(waitRatios), waitRatios.size(), 0,
                            std::string("the same waits (taking the rows, the next row, the board) in the run with "
                                        "the panel hidden; shown ") + perPlacement + " ms a placement",
                            allPlaced ? "" : "not every run placed every part");
}
BENCHMARK(BM_WiredRun)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kSecond);

// A run's fixed cost: a run of 2 rows as the program wires it, against the
// time 2 placements take within a long run (2,000 rows) on the same board.
// The difference is what every run costs besides its placements. Part of it
// is the end step's settling pause: after the run has ended the windows are
// enabled and the outputs go off 200 ms later, and the next Start waits for
// that step. The pause is measured as it was waited, and the rest of the
// fixed cost (the run's start, taking the rows, the end moves and the end
// step's commands) is shown beside it.
void BM_RunFixedCost(benchmark::State& state) {
  Machine machine;
  constexpr Size kShort{2, 2, 1};
  std::vector<double> shortRuns, pauses, rests;
  double longRun = 0;
  int placedShort = 0, placedLong = 0;
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) {
      double pause = 0;
      const double run = WiredRun(machine, kShort, false, &pause);
      shortRuns.push_back(run);
      pauses.push_back(pause);
      rests.push_back(run - pause);
      placedShort = Placed(machine);
    }
    longRun = WiredRun(machine, kSizes[1], false);
    placedLong = Placed(machine);
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2] * 1000;
  };
  const double shortMs = median(shortRuns);
  const double pauseMs = median(pauses);
  const double twoPlacementsMs = longRun / kPlacements * 2 * 1000;
  const double restMs = median(rests) - twoPlacementsMs;
  state.counters["two_row_run_ms"] = shortMs;
  state.counters["two_placements_in_long_run_ms"] = twoPlacementsMs;
  state.counters["ratio"] = twoPlacementsMs > 0 ? shortMs / twoPlacementsMs : 0;
  state.counters["fixed_cost_ms"] = shortMs - twoPlacementsMs;
  state.counters["end_pause_ms"] = pauseMs;
  state.counters["fixed_cost_besides_pause_ms"] = restMs;
  const bool allPlaced = placedShort == 2 && placedLong == kPlacements;
  std::printf("run fixed cost: a 2-row run %.2f ms (median of %zu) against 2 placements of a long run %.2f ms (the "
              "baseline: the long run's time per placement, same board and wiring), ratio %.2f; fixed cost %.2f ms, "
              "of which the end step's settling pause %.2f ms and the rest %.2f ms (goal < 20)  (placed %d and %d)%s\n",
              shortMs, shortRuns.size(), twoPlacementsMs, twoPlacementsMs > 0 ? shortMs / twoPlacementsMs : 0,
              shortMs - twoPlacementsMs, pauseMs, restMs, placedShort, placedLong,
              allPlaced ? "" : "  <-- NOT EVERY PART PLACED");
}
BENCHMARK(BM_RunFixedCost)->Iterations(1)->Unit(benchmark::kMillisecond);

// The run's pace on both links. The wired run as the program runs it (panel
// shown, the shell's wiring, two heads, no vision) places 2,000 parts on a
// board that answers at once; its time per placement is set against the
// bare link's (bench/link/BareLinkReplay.h): the very frames the board
// received in that run, sent again over the same kind of link to the same
// board, each reply waited for, no program in between. The run's time is
// taken from Start to its end step, less the end step's settling pause (a
// wait of the run's end, once a run, not of its placements: the fixed-cost
// benchmark above holds it), which is printed beside it. The program runs
// its feeder thread beside its run thread, the bare link sends one frame at
// a time, so the program may come out faster. Within a round the run and
// the replay of its frames take turns three times (SMT_BENCH_PACE_TURNS),
// and each side's figure is its best turn: the same statistic for both,
// each side seeing the machine as the other did over the round. Every turn
// also prints, for each side, what the scheduler did with each thread of the
// process a placement (bench/run/ThreadWakeTally.h): how often it was woken
// and preempted, how long it waited for a processor and how long it ran.
// Beside busy programs, a side loses its time where its threads wait for a
// processor after a wake-up.
constexpr Size kPaceSize{2000, 2000, 1, true};

void BM_WiredRunAgainstBareLink(benchmark::State& state) {
  const bool serial = state.range(0) == 1;
  const char* linkName = serial ? "serial (pseudo-terminal)" : "network (UDP on loopback)";
  Machine machine(serial);
  if (!machine.board.started) {
    state.SkipWithError("the simulated board did not start");
    return;
  }
  const int placements = kPaceSize.placed;
  std::vector<double> programMs, bareMs, ratios, pausesMs, perHour;
  int wrongRuns = 0, missing = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      // Where the run's time goes: the time from one frame's arrival at the
      // board to the next one's, by the pair of codes, a placement's share
      // (the bare link's too, taken from its replay, for the same pairs).
      auto gapsAtBoard = [&](const char* whose, const std::vector<smt::sim::ReceivedCommand>& seen) {
        std::map<std::pair<uint16_t, uint16_t>, double> gaps;
        for (size_t i = 1; i < seen.size(); ++i)
          gaps[{seen[i - 1].code, seen[i].code}] +=
              std::chrono::duration<double, std::micro>(seen[i].at - seen[i - 1].at).count() / placements;
        std::vector<std::pair<double, std::pair<uint16_t, uint16_t>>> top;
        for (const auto& [codes, us] : gaps) top.emplace_back(us, codes);
        std::sort(top.rbegin(), top.rend());
        std::printf("  from frame to frame at the board, %s (us a placement):", whose);
        for (size_t i = 0; i < top.size() && i < 8; ++i)
          std::printf(" %02X>%02X %.1f", top[i].second.first, top[i].second.second, top[i].first);
        std::printf("\n");
      };
      // The program's run and the bare link's replay of that run's frames,
      // taken in turns kPaceTurns times; each side's figure is its best
      // turn. Both see the same machine over the round: the machine is
      // shared, and a turn that lost the processor for a while says nothing
      // about either side.
      double bestProgram = 0, bestBare = 0, bestPause = 0, bestRun = 0;
      long long placed = 0;
      bool roundRight = true, stoppedShort = false;
      int turns = 0;
      for (int turn = 0; turn < kPaceTurns && !stoppedShort; ++turn, ++turns) {
        machine.board.sim.ClearReceived();
        double pause = 0;
        std::map<std::string, smt::bench::ThreadSchedCounts> runSched, bareSched;
        const double run = WiredRun(machine, kPaceSize, false, &pause, true, nullptr, nullptr, &runSched);
        const auto frames = machine.board.sim.Received();
        machine.board.sim.ClearReceived();
        placed = std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.code == 0x68; });
        if (turn == 0) gapsAtBoard("program", frames);
        smt::bench::ReplayResult bare;
        // On a thread of its own that asks the scheduler for what the
        // program's run and link threads ask (a short time slice): both sides
        // under the same settings.
        auto replay = [&](auto send) {
          std::thread([&] {
            smt::platform::NameThisThread("BareLinkReplay");
            smt::platform::AskShortTimeSlice();
            const auto before = smt::bench::SnapshotThreads();
            bare = send();
            bareSched = smt::bench::SchedBetween(before, smt::bench::SnapshotThreads());
          }).join();
        };
        if (serial) {
          machine.board.serial.Close();  // its reader would take the replies
          replay([&] { return smt::bench::ReplayOverSerial(machine.board.sim.SerialPath(), frames); });
          machine.board.serial.Open(machine.board.sim.SerialPath());
        } else {
          replay([&] { return smt::bench::ReplayOverUdp(machine.board.sim.UdpPort(), frames); });
        }
        if (turn == 0) gapsAtBoard("bare link", machine.board.sim.Received());
        smt::bench::PrintSchedPerPlacement("program", runSched, placements);
        smt::bench::PrintSchedPerPlacement("bare link", bareSched, placements);
        machine.board.sim.ClearReceived();
        if (!(run > 0 && placed == placements && bare.missing == 0 && bare.frames > 0)) roundRight = false;
        // A run that stopped short may leave the machine to be homed: the
        // next turn would not start. What stopped it is told after the round.
        stoppedShort = run <= 0 || placed != placements;
        missing += bare.missing;
        const double programPer = (run - pause) / placements * 1e3, barePer = bare.seconds / placements * 1e3;
        if (run > 0 && (bestProgram <= 0 || programPer < bestProgram)) {
          bestProgram = programPer;
          bestPause = pause;
          bestRun = run;
        }
        if (bare.seconds > 0 && (bestBare <= 0 || barePer < bestBare)) bestBare = barePer;
        std::printf("    turn %d: program %.3f ms a placement (run %.3f s, %lld placements, end step's settling pause "
                    "%.0f ms), bare link %.3f ms (%d frames, %d replies waited, %d missing)\n",
                    turn + 1, programPer, run, placed, pause * 1e3, barePer, bare.frames, bare.waited, bare.missing);
      }
      if (!roundRight) ++wrongRuns;
      programMs.push_back(bestProgram);
      bareMs.push_back(bestBare);
      pausesMs.push_back(bestPause * 1e3);
      ratios.push_back(bestBare > 0 ? bestProgram / bestBare : 0);
      perHour.push_back(bestRun > 0 ? placements / bestRun * 3600 : 0);
      std::printf("  round %d (%s): best of %d turns each: program %.3f ms a placement, bare link %.3f ms, ratio "
                  "%.2f; %.1f k placements/h (run %.3f s, end step's settling pause %.0f ms)\n",
                  round + 1, linkName, turns, bestProgram, bestBare, ratios.back(), perHour.back() / 1e3, bestRun,
                  bestPause * 1e3);
      std::fflush(stdout);
      if (stoppedShort) break;
    }
  }
  if (wrongRuns)
    for (const auto& t : machine.messages.Texts()) std::fprintf(stderr, "message: %s\n", t.c_str());
  const auto r = Spread(ratios), p = Spread(programMs), b = Spread(bareMs), h = Spread(perHour);
  state.SetLabel(linkName);
  state.counters["placements_per_hour"] = h.median;
  state.counters["program_ms_per_placement"] = p.median;
  state.counters["bare_link_ms_per_placement"] = b.median;
  state.counters["ratio"] = r.median;
  std::printf("wired run of %d placements on the %s link: %.1f / %.1f / %.1f k placements/h; program %.3f / %.3f / "
              "%.3f ms a placement against the bare link's %.3f / %.3f / %.3f ms (min / median / max); ratio %s\n",
              placements, linkName, h.min / 1e3, h.median / 1e3, h.max / 1e3, p.min, p.median, p.max, b.min, b.median,
              b.max, smt::bench::RoundsText(r, ratios.size(), 1.2).c_str());
  const std::string what = std::string(serial ? "serial" : "network") + " link";
  smt::bench::PrintGoalLine(
      "wired run / bare link, time per placement, " + what, r, ratios.size(), 1.2,
      "the same frames the run sent, sent again over the same link to the same simulated board, each reply waited "
      "for, no program logic; 2,000 placements a run, the end step's settling pause left out; run and replay taken "
      "in turns " + std::to_string(kPaceTurns) + " times a round, the best turn of each",
      wrongRuns ? std::to_string(wrongRuns) + " run(s) did not place every part or lost " + std::to_string(missing) +
                      " bare replies"
                : "");
  smt::bench::PrintGoalLine("wired run, k placements/h (board answering at once), " + what,
                            {h.min / 1e3, h.median / 1e3, h.max / 1e3}, perHour.size(), 0,
                            "none: the figure itself, run time from Start to the run's end step",
                            wrongRuns ? "not every run placed every part" : "");
}
BENCHMARK(BM_WiredRunAgainstBareLink)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond);

// The program's own time on a machine that takes the time its moves would
// (the simulator's move time: each move's reply goes out when the move,
// from its distance and the command's run speed, would end; a stroke adds
// its dwell, a feed its feed time; the feeders move beside the gantry).
// The figure is what the program adds to the machine's motion: the run's
// time less the time the simulated machine spent moving (any motion going
// on), per placement, i.e. how long the machine stood still waiting for the
// program; the end step's settling pause is left out as above. 100
// placements a run on each link; the machine's own time per placement is
// printed beside it. Every speed of the speed settings is start 10, run 40:
// 400 mm/s at the simulator's 1,000 steps a second per unit of run speed and
// the machine's 100 steps a millimetre.
constexpr Size kMovingSize{100, 100, 1, true};
constexpr double kStepsPerSpeed = 1000;

// Every speed pair of the speed settings set to `pair`, for the life of the
// object.
struct AllSpeeds {
  explicit AllSpeeds(smt::settings::SpeedPair pair) : old(*store().Get()) {
    smt::settings::SpeedState s = old;
    for (auto& record : s.records)
      for (auto& p : record) p = pair;
    store().Set(s);
  }
  ~AllSpeeds() { store().Set(old); }
  static smt::settings::SpeedStore& store() { return smt::settings::SettingsStores::Of(smt::CurrentMachine()).speed; }
  smt::settings::SpeedState old;
};

void BM_WiredRunOnMovingMachine(benchmark::State& state) {
  const bool serial = state.range(0) == 1;
  const char* linkName = serial ? "serial (pseudo-terminal)" : "network (UDP on loopback)";
  Machine machine(serial);
  if (!machine.board.started) {
    state.SkipWithError("the simulated board did not start");
    return;
  }
  const int placements = kMovingSize.placed;
  AllSpeeds speeds({10, 40});
  std::vector<double> addedMs, motionMs, perHour;
  int wrongRuns = 0;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      machine.board.sim.ClearReceived();
      machine.board.sim.SetMoveTime(kStepsPerSpeed);
      machine.board.sim.ClearMotionTime();
      double pause = 0;
      const double run = WiredRun(machine, kMovingSize, false, &pause);
      const double moving = std::chrono::duration<double>(machine.board.sim.MotionTime()).count();
      const size_t motions = machine.board.sim.Motions();
      // Where the gantry stood still, by the command before and after.
      std::vector<std::pair<double, std::pair<uint16_t, uint16_t>>> idle;
      for (const auto& [codes, ns] : machine.board.sim.GantryIdle())
        idle.emplace_back(std::chrono::duration<double, std::milli>(ns).count() / placements, codes);
      std::sort(idle.rbegin(), idle.rend());
      std::printf("  the gantry stood still (ms a placement) between:");
      for (size_t i = 0; i < idle.size() && i < 6; ++i)
        std::printf(" %02X>%02X %.3f", idle[i].second.first, idle[i].second.second, idle[i].first);
      std::printf("\n");
      machine.board.sim.SetMoveTime(0);
      const int placed = Placed(machine);
      const bool wrong = run <= 0 || placed != placements;
      if (wrong) ++wrongRuns;
      addedMs.push_back((run - pause - moving) / placements * 1e3);
      motionMs.push_back(moving / placements * 1e3);
      perHour.push_back(run > 0 ? placements / run * 3600 : 0);
      std::printf("  round %d (%s): run %.3f s (end step's settling pause %.0f ms), the machine moving %.3f s in %zu "
                  "motions; %.1f ms of motion a placement, the program adds %.3f ms a placement; %d placed, %.0f "
                  "placements/h\n",
                  round + 1, linkName, run, pause * 1e3, moving, motions, motionMs.back(), addedMs.back(), placed,
                  perHour.back());
      std::fflush(stdout);
      // A run that stopped short may leave the machine to be homed: the
      // next round would not start. What stopped it is told now.
      if (wrong) break;
    }
  }
  if (wrongRuns)
    for (const auto& t : machine.messages.Texts()) std::fprintf(stderr, "message: %s\n", t.c_str());
  const auto a = Spread(addedMs), mo = Spread(motionMs), h = Spread(perHour);
  state.SetLabel(linkName);
  state.counters["added_ms_per_placement"] = a.median;
  state.counters["motion_ms_per_placement"] = mo.median;
  state.counters["placements_per_hour"] = h.median;
  std::printf("run of %d placements on a machine that takes its time, %s link: the program adds %s ms a placement to "
              "the machine's %.1f ms of motion (median), %.0f placements/h\n",
              placements, linkName, smt::bench::RoundsText(a, addedMs.size(), 2).c_str(), mo.median, h.median);
  const std::string what = std::string(serial ? "serial" : "network") + " link";
  smt::bench::PrintGoalLine(
      "moving machine, program's added ms per placement, " + what, a, addedMs.size(), 2,
      "the simulated machine's own motion time for the same moves in the same run (" +
          std::to_string(static_cast<int>(mo.median + 0.5)) + " ms a placement); 100 placements a run, the end "
          "step's settling pause left out",
      wrongRuns ? "not every run placed every part" : "");
}
BENCHMARK(BM_WiredRunOnMovingMachine)->DenseRange(0, 1)->Iterations(1)->Unit(benchmark::kSecond);

// Memory across repeated runs in one program: ten 20,000-row runs on one
// part list; the figure is the resident size after the tenth, the baseline
// the resident size after the second (the first warms every cache).
void BM_RepeatedRunsMemory(benchmark::State& state) {
  const Size size = kSizes[2];
  Machine machine;
  std::vector<long> rss;
  std::vector<int> placed;
  for (auto _ : state) {
    smt::platform::QtGuiDispatcher gui;
    smt::platform::GuiDispatcher::Install(&gui);
    {
      CDialogPartList panel{smt::CurrentMachine()};
      panel.resize(1200, 800);
      panel.show();
      panel.Job().placementRows = Rows(size.rows, PlacedRows(size));
      panel.Job().NotifyRows(RowKind::Placement);
      smt::run::WireRunEngine(smt::CurrentMachine(), panel);
      auto& s = smt::run::Services(smt::CurrentMachine());
      SetMachineBoard(size.cells);  // read on the window thread, as the program reads it
      std::atomic<int> ends{0};
      auto endStep = s.onRunEnd;
      s.onRunEnd = [&ends, endStep](bool finished) {
        if (endStep) endStep(finished);
        ++ends;
      };
      panel.Run().runMode = [] { return 0; };
      for (int i = 0; i < 10; ++i) {
        QCoreApplication::processEvents();
        machine.board.sim.ClearReceived();
        smt::CurrentMachine().resetDone = true;
        smt::CurrentMachine().masterResetOk = true;
        const int before = ends.load();
        panel.Run().OnStart();
        if (!Until([&] { return ends.load() > before; }, RunLimit(), true)) {
          smt::CurrentMachine().runContinue = false;
          Until([&] { return ends.load() > before; }, 20s, true);
        }
        Until([&] { return !smt::CurrentMachine().machineBusy && smt::run::FeedBusy(smt::CurrentMachine()) == 0 && smt::run::SmtBusy(smt::CurrentMachine()) == 0; }, 10s, true);
        QCoreApplication::processEvents();
        placed.push_back(Placed(machine));
        rss.push_back(ResidentKiB());
      }
      smt::run::Services(smt::CurrentMachine()) = {};
    }
    smt::platform::GuiDispatcher::Install(nullptr);
  }
  const double second = static_cast<double>(rss[1]), tenth = static_cast<double>(rss[9]);
  state.counters["tenth_run_MiB"] = tenth / 1024;
  state.counters["second_run_MiB"] = second / 1024;
  state.counters["ratio"] = tenth / second;
  std::printf("resident size after each 20,000-row run (MiB):");
  for (long r : rss) std::printf(" %.1f", static_cast<double>(r) / 1024);
  std::printf("\nrepeated runs: tenth run ends at %.1f MiB against %.1f MiB after the second, ratio %.3f "
              "(goal <= 1.05); placed per run:",
              tenth / 1024, second / 1024, tenth / second);
  bool allPlaced = placed.size() == 10;
  for (int p : placed) {
    std::printf(" %d", p);
    allPlaced = allPlaced && p == kPlacements;
  }
  std::printf("%s\n", allPlaced ? "" : "  <-- NOT EVERY PART PLACED");
  const double ratio = tenth / second;
  smt::bench::PrintGoalLine("memory, resident size after the tenth of ten 20,000-row runs / after the second",
                            {ratio, ratio, ratio}, 1, 1.05,
                            "the resident size of the same process after the second run of the same part list "
                            "(the first warms every cache), panel shown",
                            allPlaced ? "" : "not every run placed every part");
}
BENCHMARK(BM_RepeatedRunsMemory)->Iterations(1)->Unit(benchmark::kSecond);

// "Run selected rows only" with every row selected, against the whole run.
void BM_WiredRunSelectedOnly(benchmark::State& state) {
  const Size size = kSizes[1];
  Machine machine;
  double selected = 0, whole = 0;
  int placedSelected = 0, placedWhole = 0;
  for (auto _ : state) {
    selected = WiredRun(machine, size, true);
    placedSelected = Placed(machine);
    whole = WiredRun(machine, size, false);
    placedWhole = Placed(machine);
  }
  state.counters["placed"] = placedSelected;
  state.counters["placed_whole"] = placedWhole;
  const bool allPlaced = placedSelected == kPlacements && placedWhole == kPlacements && selected > 0 && whole > 0;
  state.SetLabel(std::string("2000 rows, all selected; baseline: the whole run") +
                 (allPlaced ? "" : " (NOT EVERY PART PLACED)"));
  std::printf("run selected rows only, every row selected: %.3f s against the whole run %.3f s (the baseline: the "
              "same rows, wiring and panel, Start instead of the selected rows), ratio %.2f; placed %d and %d%s\n",
              selected, whole, whole > 0 ? selected / whole : 0, placedSelected, placedWhole,
              allPlaced ? "" : "  <-- NOT EVERY PART PLACED");
  state.counters["placements_per_hour"] = selected > 0 ? kPlacements / selected * 3600 : 0;
  state.counters["whole_run_per_hour"] = whole > 0 ? kPlacements / whole * 3600 : 0;
  state.counters["ratio"] = selected > 0 && whole > 0 ? whole / selected : 0;  // per hour, selected / whole
}
BENCHMARK(BM_WiredRunSelectedOnly)->Iterations(1)->Unit(benchmark::kSecond);

// The part list with every row selected: refresh, sort and ctrl-click,
// against the same with one row selected. `right` turns false when the
// list's result is not what was asked: every row kept, sorted, and the rows
// selected (all but the ctrl-clicked one, or the one and the clicked one).
double ListWork(CDialogPartList& panel, int rows, bool all, bool& right) {
  panel.Job().placementRows = Rows(rows, rows);
  panel.Job().NotifyRows(RowKind::Placement);
  QTableView* view = panel.PlacementView();
  const auto t0 = std::chrono::steady_clock::now();
  if (all) view->selectAll();
  else view->selectRow(rows / 2);
  panel.Job().NotifyRows(RowKind::Placement);  // refresh
  panel.Logic().sortCode = 4;
  panel.Logic().SortList(RowKind::Placement);  // sort
  view->selectionModel()->select(panel.Model(RowKind::Placement)->index(rows / 3, 0),
                                 QItemSelectionModel::Toggle | QItemSelectionModel::Rows);  // ctrl-click
  QCoreApplication::processEvents();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const auto& shown = panel.Job().placementRows;
  bool sorted = shown.size() == static_cast<size_t>(rows);
  for (size_t i = 1; sorted && i < shown.size(); ++i)
    sorted = panel.Logic().CompareRows(shown[i - 1].record, shown[i].record) <= 0;
  const int selected = static_cast<int>(view->selectionModel()->selectedRows().size());
  if (!sorted || selected != (all ? rows - 1 : 2)) {
    right = false;
    std::printf("  WRONG RESULT: %zu rows, %s, %d selected\n", shown.size(), sorted ? "sorted" : "NOT SORTED", selected);
  }
  return seconds;
}

void BM_PartListEveryRowSelected(benchmark::State& state) {
  App();
  const int rows = static_cast<int>(state.range(0));
  CDialogPartList panel{smt::CurrentMachine()};
  panel.resize(1200, 800);
  panel.show();
  double all = 0, one = 0;
  int64_t n = 0;
  bool right = true;
  for (auto _ : state) {
    all += ListWork(panel, rows, true, right);
    one += ListWork(panel, rows, false, right);
    ++n;
  }
  std::printf("part list of %d rows, every row selected: refresh, sort and ctrl-click %.1f ms against the baseline, "
              "the same work on the same list with one row selected, %.1f ms, ratio %.2f (mean of %lld); %s\n",
              rows, all / static_cast<double>(n) * 1000, one / static_cast<double>(n) * 1000, one > 0 ? all / one : 0,
              static_cast<long long>(n), right ? "rows sorted and selected as asked" : "WRONG RESULT");
  state.counters["every_row_ms"] = all / static_cast<double>(n) * 1000;
  state.counters["one_row_ms"] = one / static_cast<double>(n) * 1000;
  state.counters["ratio"] = one > 0 ? all / one : 0;
  state.counters["us_per_row"] = all / static_cast<double>(n) / rows * 1e6;
}
BENCHMARK(BM_PartListEveryRowSelected)->Arg(16000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  smt::platform::KeepLargeBlocksReturnable();  // as the program's main() does
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (const char* n = std::getenv("SMT_BENCH_RUN_PLACEMENTS"); n && std::atoi(n) >= 8)
    kPlacements = std::min(2000, std::atoi(n) / 8 * 8);
  if (const char* n = std::getenv("SMT_BENCH_ROUNDS"); n && std::atoi(n) >= 1) kRounds = std::atoi(n);
  if (const char* n = std::getenv("SMT_BENCH_PACE_TURNS"); n && std::atoi(n) >= 1) kPaceTurns = std::atoi(n);
  if (const char* w = std::getenv("SMT_BENCH_PACE_WATCH"); w && std::atoi(w) == 1) kPaceWatch = true;
  std::printf("placements per run: %.0f\n", kPlacements);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
