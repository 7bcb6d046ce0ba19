/*
 * Connects one machine's run engine and strategy page to a part list panel. LoadStrategyAtStart
 * commits the saved strategy and makes the nozzle library read the live strategy on each call.
 * WireRunEngine fills the machine's run services with lambdas that capture the machine by
 * reference and the panel by raw pointer, so both must outlive those services. Rows and the board
 * are read by blocking calls on the window thread, while a list switch is only posted there. The
 * strategy page's environment and the cover-tape opener are kept as parts of the machine, the
 * opener behind its own mutex.
 */
#include "run/RunShellWiring.h"

#include "core/LogFile.h"

#include <mutex>

#include "core/Machine.h"
#include "platform/MessageService.h"

#include "core/MachineState.h"
#include "job/CDialogPartList.h"
#include "job/CurrentBoard.h"
#include "job/ListNumbers.h"
#include "library/NozzleSeats.h"
#include "link/LinkRuntime.h"
#include "library/NozzleStrategy.h"
#include "platform/GuiDispatcher.h"
#include "run/CDialogSMTStrategy.h"
#include "run/FeederPickTarget.h"
#include "run/RunDispatch.h"
#include "run/RunServices.h"
#include "run/StrategySettings.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"

namespace smt::run {

namespace {

// Panel rows and columns are raised to at least 1, so a board with 0 counts still gives one cell;
// skip flags are pushed row by row, e.g. a 2x3 panel gives six flags with cell (1,2) last.
RunBoard BoardForRun(smt::Machine& m) {
  RunBoard b;
  b.originX = m.board.originX;
  b.originY = m.board.originY;
  b.marksOn = m.board.useMarks;
  b.marksPerCell = m.board.marksPerPanel;
  b.mark1X = m.board.mark1X;
  b.mark1Y = m.board.mark1Y;
  b.mark2X = m.board.mark2X;
  b.mark2Y = m.board.mark2Y;
  b.panelRows = std::max(m.board.panelRows, 1);
  b.panelCols = std::max(m.board.panelCols, 1);
  b.rowPitch = m.board.panelRowPitch;
  b.colPitch = m.board.panelColPitch;
  b.thickness = m.board.boardThickness;
  for (int r = 0; r < b.panelRows; ++r)
    for (int c = 0; c < b.panelCols; ++c) b.skipped.push_back(smt::job::PanelCellSkipped(m, r, c));
  return b;
}

}  // namespace

// The nozzle source lambda calls Strategy(m) each time it runs, so later strategy commits reach
// the nozzle library without rewiring; the machine must outlive that library's use of it.
void LoadStrategyAtStart(smt::Machine& m, const std::string& appDir) {
  const SmtStrategy s = LoadStrategy(appDir);
  SetStrategy(m, s);
  m.headCount = HeadCountOfMode(s.m_HeaderSelect);
  // The nozzle library of this machine reads this machine's strategy.
  smt::library::SetNozzleStrategySource(m, [&m] {
    const SmtStrategy now = Strategy(m);
    smt::library::NozzleStrategy n;
    n.m_AutoChangeNozzle = now.m_AutoChangeNozzle;
    n.m_19NozzleLibrary = now.m_19NozzleLibrary;
    n.m_ChangeNozzleSelect = now.m_ChangeNozzleSelect;
    return n;
  });
}

// The strategy is committed before it is saved, so the run engine, the head count and the file
// agree; head count 1 matches head mode 0.
void ResetStrategyHeadMode(smt::Machine& m, const std::string& appDir) {
  SmtStrategy s = Strategy(m);
  s.m_HeaderSelect = 0;
  s.m_ChangeNozzleSelect = 0;
  SetStrategy(m, s);
  m.headCount = 1;
  SaveStrategy(appDir, s);
}

// Only placement rows use both image and select; drill rows use the image only, and dispense rows
// neither.
void PanelRunDisplay::RowState(smt::job::RowKind list, int row, int image, bool select) {
  switch (list) {
    case smt::job::RowKind::Placement: panel_.SetSmtRowState(row, image, select); break;
    case smt::job::RowKind::Dispense: panel_.SetDispenseRowState(row); break;
    case smt::job::RowKind::Drill: panel_.SetDrillRowState(row, image); break;
  }
}

void PanelRunDisplay::ResetRowStates(smt::job::RowKind list) {
  switch (list) {
    case smt::job::RowKind::Placement: panel_.ResetSmtRowStates(); break;
    case smt::job::RowKind::Dispense: panel_.ResetDispenseRowStates(); break;
    case smt::job::RowKind::Drill: panel_.ResetDrillRowStates(); break;
  }
}

void PanelRunDisplay::Progress(int pos, int range) { panel_.SetRunProgress(pos, range); }
void PanelRunDisplay::ShowRow(int row) { panel_.ScrollRunRow(row); }

// List 2 maps to dispense, 3 to drill, and any other value to placement. The switch is posted, not
// awaited, so the panel must still exist when the window thread runs it.
void PanelRunDisplay::ShowList(int list) {
  const auto v = list == 2   ? smt::job::VisibleList::Dispense
                 : list == 3 ? smt::job::VisibleList::Drill
                             : smt::job::VisibleList::Placement;
  CDialogPartList* pl = &panel_;
  smt::platform::PostToGui([pl, v] { pl->Job().SetVisible(v); });
}

// The run passes -1 when a cell starts; any negative count is shown as 0.
void PanelRunDisplay::PanelLabel(int r, int c, int boardsDone) {
  panel_.UpdatePanelProgressLabel(r, c, boardsDone < 0 ? 0 : boardsDone);
}

void PanelRunDisplay::CoverCount(int count) { panel_.ShowCoverCount(count); }
void PanelRunDisplay::EnableRunWindows(bool enabled) { panel_.EnableListsForRun(enabled); }
void PanelRunDisplay::Info(const std::string& line) { smt::link::RuntimeOf(machine_).Hooks().AppendInfoLine(line, true); }
// The hooks pointer is loaded atomically; with no hooks installed the line counts as not shown.
bool PanelRunDisplay::InfoShown() const {
  const smt::link::LinkHooks* shown = smt::link::RuntimeOf(machine_).hooks.load();
  return shown && shown->InfoShown();
}

void WireRunEngine(smt::Machine& m, CDialogPartList& list) {
  CDialogPartList* pl = &list;
  list.Run().startRun = [&m](int mode) { return StartRun(m, mode); };
  // Start dispatches on the strategy's run mode; the job shows the list that
  // mode works on.
  list.Run().runMode = [&m] { return Strategy(m).m_RunSelect; };
  // This is a copy taken at wiring time; openStrategy copies it again after each close of the
  // strategy page.
  list.Job().runSelect = Strategy(m).m_RunSelect;
  list.Logic().calcFeederPickTarget = [&m](const std::string& feeder, int slot, int requested) {
    return CalcFeederPickTarget(m, slot, requested, feeder);
  };
  auto& s = Services(m);
  s.display.Connect(std::make_shared<PanelRunDisplay>(m, list));
  // The lists' rows become records once, when the run takes them; a list
  // holding a number that cannot be read gives the run nothing to work on
  // and the operator is told the row and the field.
  auto refuse = [](const std::string& refusal) {
    if (refusal.empty()) return;
    CLogFile::Instance().Write(true, "run refused: %s", refusal.c_str());
    smt::platform::ShowMessage(refusal);
  };
  // Blocks the calling thread until the window thread has turned the panel's rows into records.
  s.placementRows = [pl, refuse] {
    std::vector<PlacementRow> rows;
    std::string refusal;
    smt::platform::RunOnGui([&] { rows = smt::job::TakePlacements(pl->Job().placementRows, refusal); });
    refuse(refusal);
    return rows;
  };
  // The same snapshot without the thread hop, for callers already on the window thread; the caller
  // handles the refusal.
  s.placementRowsHere = [pl](std::string& refusal) { return smt::job::TakePlacements(pl->Job().placementRows, refusal); };
  s.nextPlaceRow = [pl](int& row, int count, int slot, int requested) {
    return pl->NextPlaceRow(row, count, slot, requested);
  };
  s.onRunEnd = [pl](bool finished) { pl->OnRunEnd(finished); };
  s.text = [pl](const std::string& key) { return pl->Logic().Text(key); };
  // The nine keys are translated on every call in a fixed order, so callers may index the result
  // by position.
  s.feedModeNames = [pl] {
    static const char* keys[9] = {"PartList.c_IntegrationFeed", "PartList.c_AutoFeed", "PartList.c_VibrationFeed",
                                  "PartList.c_GridBox", "PartList.c_0402", "PartList.c_48",
                                  "PartList.c_DragHand", "PartList.c_CL_DIP", "PartList.c_GRID_DIP"};
    std::array<std::string, 9> names;
    for (size_t i = 0; i < 9; ++i) names[i] = pl->Logic().Text(keys[i]);
    return names;
  };
  s.dispenseRows = [pl, refuse] {
    std::vector<DispenseRow> rows;
    std::string refusal;
    smt::platform::RunOnGui(
        [&] { rows = smt::job::TakeDispensePoints(pl->Logic().DispenseRows(), refusal); });
    refuse(refusal);
    return rows;
  };
  s.drillRows = [pl, refuse] {
    std::vector<DrillRow> rows;
    std::string refusal;
    smt::platform::RunOnGui([&] { rows = smt::job::TakeDrillRecords(pl->Logic().DrillRows(), refusal); });
    refuse(refusal);
    return rows;
  };
  s.nextDispenseRow = [pl](int& row, int count) { return pl->NextDispenseRow(row, count); };
  // Without a board counter on the panel the run sees one board, and setting the count does
  // nothing.
  s.boardCount = [pl] { return pl->Run().boardCount ? pl->Run().boardCount() : 1; };
  s.setBoardCount = [pl](int n) {
    if (pl->Run().boardCount) pl->Run().boardCount() = n;
  };
  // Read on the window thread: the board of this run's machine, not of
  // whichever machine is in use there.
  s.board = [&m] {
    RunBoard b;
    smt::platform::RunOnGui([&] { b = BoardForRun(m); });
    return b;
  };
  // No transport hook means no automatic transport.
  s.autoTransport = [pl] { return pl->Run().autoTransport && pl->Run().autoTransport(); };
}

namespace {
// The cover-tape dialog opener the shell installed on the machine.
struct InstalledCoverOpener {
  std::mutex mutex;
  std::function<void(QWidget*)> open;
};
// One opener per machine, obtained through the machine's part storage.
InstalledCoverOpener& CoverOpener(smt::Machine& m) { return m.Part<InstalledCoverOpener>(); }
}  // namespace

// Replaces the opener under its lock, so a concurrent openCoverDialog sees either the old or the
// new one whole.
void SetCoverPageOpener(smt::Machine& m, std::function<void(QWidget* parent)> open) {
  auto& opener = CoverOpener(m);
  std::lock_guard lk(opener.mutex);
  opener.open = std::move(open);
}

namespace {
// The strategy page's environment the shell connected on the machine.
struct StrategyPageEnvironment {
  CDialogSMTStrategy::Environment env;
};
}  // namespace

CDialogSMTStrategy::Environment& StrategyPageHooks(smt::Machine& m) {
  return m.Part<StrategyPageEnvironment>().env;
}

void WireStrategyPage(smt::Machine& m, CDialogPartList& list, QWidget* parent, std::string appDir,
                      std::function<std::string()> language) {
  CDialogPartList* pl = &list;
  // The stored environment is reset to defaults before the hooks below are put in, so hooks from
  // an earlier wiring do not stay.
  CDialogSMTStrategy::Environment& env = StrategyPageHooks(m);
  env = CDialogSMTStrategy::Environment{};
  // The opener is copied under the lock and called after it is released, so the dialog it opens
  // can install a new opener without a deadlock on the non-recursive mutex.
  env.openCoverDialog = [&m, parent] {
    std::function<void(QWidget*)> open;
    {
      auto& opener = CoverOpener(m);
      std::lock_guard lk(opener.mutex);
      open = opener.open;
    }
    if (open) open(parent);
    else smt::platform::ShowMessage(smt::platform::WindowText("RunMessagesConfig", "RunMessages.c_CoverPageNotConnected", "盖带设置页没有连接 !"));
  };
  list.openStrategy = [&m, pl, parent, appDir, language] {
    // A copy of the stored environment: folder, language and machine type are filled in for this
    // opening only. Language falls back to "Chinese" when no callback was given.
    CDialogSMTStrategy::Environment env = StrategyPageHooks(m);
    env.appDir = appDir;
    env.language = language ? language() : "Chinese";
    env.machineType = m.machineType;
    CDialogSMTStrategy dlg(Strategy(m), m, env, parent);
    dlg.exec();
    // After the modal page closes, the job's list follows the run mode the page may have
    // committed.
    pl->Job().runSelect = Strategy(m).m_RunSelect;
  };
}

}  // namespace smt::run
