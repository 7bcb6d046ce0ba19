// The run modes that work one row at a time without the feeder thread:
// dispensing (1, 2), the simulation and check modes (3-7) and glue
// injection (8). In mode 2 each dispensed board is handed to the placement
// run.
#include <cmath>
#include <cstdlib>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "core/ThreadMachine.h"
#include "job/BoardGeometry.h"
#include "link/LinkGlobals.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/MotionSettings.h"
#include "link/ProcessCommands.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"
#include "run/FeederPickTarget.h"
#include "run/MachineSteps.h"
#include "run/PickPlacePreparation.h"
#include "run/RunFinish.h"
#include "run/RunServices.h"
#include "run/RunThreadProcs.h"
#include "run/RunState.h"
#include "run/StrategySettings.h"
#include "run/TheMachine.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"

namespace smt::run {

namespace {

using smt::platform::ShowMessage;

// Casts toward zero, so 2.7 gives 2 and -2.7 gives -2; every millimetre-to-pulse conversion below
// drops its fraction this way.
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

// Dispensing Z axis code and valve output by machine type.
std::pair<uint8_t, int> DispenseAxisAndValve(int type) {
  // Type 3 gets axis 3 and output 4, types 7 and 8 get axis 39 and output 47, and every other type
  // gets axis 2 and output 2.
  if (type == 3) return {3, 4};
  if (type == 7 || type == 8) return {39, 47};
  return {2, 2};
}

// Uses the service hook when one is set. Otherwise it scans forward from row to the first row
// flagged for placement and returns CalcFeederPickTarget for that row's feeder. Row is advanced in
// place, so the caller reads the found row from it. The result is 0 when no row is left, and
// callers go on only on 1.
int NextPlacementRow(smt::Machine& m, int& row, int count) {
  auto& s = Services(m);
  if (s.nextPlaceRow) return s.nextPlaceRow(row, count, 10, 0);
  const auto& rows = RunRows(m);
  for (; row < count && row < static_cast<int>(rows.size()); ++row)
    if (rows[static_cast<size_t>(row)].place) return CalcFeederPickTarget(m, 10, 0, rows[static_cast<size_t>(row)].feeder);
  return 0;
}

// Works like NextPlacementRow for dispense rows: it leaves row on the first flagged row and
// returns true, or returns false once row reaches count or the list size.
bool NextDispense(smt::Machine& m, int& row, int count) {
  auto& s = Services(m);
  if (s.nextDispenseRow) return s.nextDispenseRow(row, count);
  const auto& rows = RunDispenseRows(m);
  for (; row < count && row < static_cast<int>(rows.size()); ++row)
    if (rows[static_cast<size_t>(row)].dispense) return true;
  return false;
}

void DisRowState(smt::Machine& m, int row) {
  // Only marks the row when a display is attached; with no display the run goes on unmarked.
  if (auto d = Display(m)) d->RowState(smt::job::RowKind::Dispense, row, kDispensedRowImage, true);
}

bool Dispense(smt::Machine& m, int row, const SmtStrategy& st, bool raw, double cx, double cy) {
  const auto& r = RunDispenseRows(m)[static_cast<size_t>(row)];
  // Takes a reference into the dispense list, so the list must not be replaced while this runs;
  // RunSteps fills it only before the rows are worked.
  const auto [axis, valve] = DispenseAxisAndValve(m.machineType);
  if (!DispensePoint(m, st.m_bDisMode2 ? 53 : 64, row, raw, cx, cy)) return false;
  DisRowState(m, row);
  if (!PauseGate(m)) return false;
  // Depth is in Z pulses and always positive, e.g. z = -3.5 mm at 200 pulses/mm gives 700. A Z
  // limit of 600 then refuses the point, while a limit of 0 skips the check.
  const int32_t depth = std::abs(Trunc(r.z * m.steps.zPulsePerMm));
  const int zLimit = std::abs(smt::link::GetMotionSettings(m).zLimit);
  if (zLimit > 0 && depth > zLimit) {
    ShowMessage(smt::link::kZPosError);
    return false;
  }
  if (st.m_bDisMode2) {
    // The valve open and close points are in pulses along the stroke. Any point past the depth
    // becomes 0, and a close before the open becomes 0: with depth 700, open 100 and close 50,
    // close becomes 0.
    int32_t open = Trunc(r.valveOpen * m.steps.zPulsePerMm), close = Trunc(r.valveClose * m.steps.zPulsePerMm);
    if (open > depth) open = 0;
    if (close > depth) close = 0;
    if (close < open) close = 0;
    return TheMachine(m).GlueStroke(axis, -depth, {st.m_DisSpeedStart_Z, st.m_DisSpeedNormal_Z}, static_cast<uint8_t>(valve), open, close, static_cast<uint16_t>(r.closeDelay), static_cast<uint16_t>(r.bottomDelay), static_cast<uint16_t>(r.suckBack)) == smt::link::CommandResult::Ok;
  }
  // The stroke lifts back by the close height. Any value outside 1..depth lifts the whole depth,
  // e.g. 0 or 900 with a depth of 700 both give 700.
  int32_t lift = Trunc(r.valveClose * m.steps.zPulsePerMm);
  if (lift > depth || lift <= 0) lift = depth;
  TheMachine(m).SetOutput(valve, 1, 5);
  const auto res = TheMachine(m).StrokeReleasing(axis, depth, {st.m_DisSpeedStart_Z, st.m_DisSpeedNormal_Z}, lift, static_cast<uint16_t>(r.closeDelay), 0);
  // The valve goes off whatever the stroke returned, so a failed stroke does not leave glue
  // flowing.
  TheMachine(m).SetOutput(valve, 0, 5);
  return res == smt::link::CommandResult::Ok;
}

// Places the part without a pick (mode 10), marks the row, then lowers axis 2 by the glue depth at
// the part's Z1 speed. Output 2 stays on for placeDelay, then the nozzle waits pickDelay and
// rises.
bool GlueInjection(smt::Machine& m, HeadPlaceState& p, bool raw, double cx, double cy) {
  if (!PlacePart(m, p, 10, false, raw, cx, cy)) return false;
  RowState(m, p.row, 6, true);
  if (!PauseGate(m)) return false;
  const double down = GlueInjectDepth(m);
  const auto& z = p.placeSpeeds[kSpZ1];
  const int32_t stroke = Trunc(down * m.steps.zPulsePerMm);
  if (!TheMachine(m).MoveAxis(2, stroke, Speed(z))) return false;
  TheMachine(m).SetOutput(2, 1, 5);
  const bool injected = RunSleep(m, p.placeDelay);
  // The output goes off even when the sleep was cut short by a stop.
  TheMachine(m).SetOutput(2, 0, 5);
  // The nozzle comes back up by the stroke it went down, also when the run
  // was stopped meanwhile (it never stays in the board).
  const bool waited = injected && RunSleep(m, p.pickDelay);
  const bool up = TheMachine(m).MoveAxis(2, -stroke, Speed(z));
  // The result is true only when both waits ran out and the return move succeeded.
  return waited && up;
}

bool EndMoves(smt::Machine& m) {
  // Parks only a run that is still going; a stopped run skips every move.
  if (!m.runContinue) return false;
  const auto sp = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::Smt);
  // The moves are relative to the current position, so X lands on 1000 and Y on -1000. For
  // example, with curX at 250 the X move is 750.
  if (!TheMachine(m).MoveGantry(1000 - m.curX, Speed(sp[0]), -1000 - m.curY, Speed(sp[1]), smt::link::GantryMove::Checked) ||
      !PauseGate(m))
    return false;
  // Types 7 and 8 have no axes 8 to 10. On other types each of these axes not already at 0 is
  // moved to -1000, 1000 or -1000, and the results of these moves do not fail the end.
  if (m.machineType != 7 && m.machineType != 8) {
    const auto pick = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::PickPart);
    if (m.motion.curAxis8 != 0) TheMachine(m).MoveAxis(8, -1000 - m.motion.curAxis8, Speed(pick[8]));
    if (m.motion.curAxis9 != 0) TheMachine(m).MoveAxis(9, 1000 - m.motion.curAxis9, Speed(pick[10]));
    if (m.motion.curAxis10 != 0) TheMachine(m).MoveAxis(10, -1000 - m.motion.curAxis10, Speed(pick[12]));
  }
  if (auto v = Services(m).vision.Get()) v->OpenMarkCamera();
  // The machine is marked as needing a reset before startHome is called.
  m.resetDone = false;
  if (Services(m).startHome) Services(m).startHome();
  return true;
}

// Starts the placement run of a dispensed board; false when it cannot start.
bool StartPlacementRun(smt::Machine& m) {
  m.run.autoChangeNozzle = Strategy(m).m_AutoChangeNozzle != 0;
  const bool eight = m.machineType == 7 || m.machineType == 8;
  // The feed request and the per-head ready and picked events are cleared before the threads
  // start, so a signal left from an earlier run is not taken as a new one.
  if (!eight) {
    m.run.feedRequestEvent.Reset();
    for (int k = 1; k <= 4; ++k) {
      HeadFeedReadyEvent(m, k).Reset();
      HeadPickedEvent(m, k).Reset();
    }
  }
  auto& wt = smt::platform::WorkerThreads::Instance();
  // The placement threads work for this run's machine.
  auto on = [&m](void (*proc)(smt::Machine&)) {
    // Each thread binds the machine to itself for its whole life and ignores the stop token.
    return [&m, proc](std::stop_token) {
      smt::ThreadMachineScope bound(m);
      proc(m);
    };
  };
  // Types 7 and 8 run one eight-head thread. Other types run the placement and feeder threads
  // together, with their busy flags set before either starts.
  if (eight) {
    SmtBusy(m) = 1;
    return wt.Start("EightHeadRun", on(EightHeadRunThreadProc));
  }
  SmtBusy(m) = 1;
  FeedBusy(m) = 1;
  m.run.feedRun = true;
  // When the placement thread fails to start, the feeder thread is never started.
  return wt.Start("SmtRun", on(SmtRunThreadProc)) && wt.Start("FeederRun", on(FeederThreadProc));
}

// Early means the run stopped or failed and skips parking. EndMoves means the work is done and the
// machine should park. HandedOver means the placement run now owns the end of the run.
enum class StepEnd { Early, EndMoves, HandedOver };

StepEnd RunSteps(smt::Machine& m) {
  auto& s = Services(m);
  // The strategy is copied once, so changes made during the run are not seen until the next run.
  const SmtStrategy st = Strategy(m);
  const int mode = st.m_RunSelect;
  const bool dispensing = mode == 1 || mode == 2;
  const RunSelectors sel = Selectors(m);
  const bool transport = s.autoTransport && s.autoTransport();
  const RunBoard board = s.board ? s.board() : RunBoard{};
  // Both lists are refreshed from the hooks. A missing hook leaves an empty list, which gives a
  // count of 0 and an early end at the first row search.
  RunRows(m) = s.placementRows ? s.placementRows() : std::vector<PlacementRow>{};
  RunDispenseRows(m) = s.dispenseRows ? s.dispenseRows() : std::vector<DispenseRow>{};
  const int count = static_cast<int>(dispensing ? RunDispenseRows(m).size() : RunRows(m).size());
  int firstRow = 0;
  if (dispensing && sel.fromCurrentDis) firstRow = ChosenRow(m, smt::job::RowKind::Dispense);
  if (!dispensing && sel.fromCurrentSmt) firstRow = ChosenRow(m, smt::job::RowKind::Placement);
  if (auto d = Display(m)) d->Progress(0, count);
  // Dispensing clears the head move arguments. On types other than 6, 7 and 8 it also turns nozzle
  // change off, targets head 2 and switches output 8 on; StepRunThreadProc switches that output
  // off.
  if (dispensing) {
    for (auto& a : m.motion.headMoveArgs) a = 0;
    if (m.machineType != 6 && m.machineType != 7 && m.machineType != 8) {
      m.run.autoChangeNozzle = false;
      m.Part<smt::run::HeadRecords>().placeExtra2.headTarget = 2;
      TheMachine(m).SetOutput(8, 1, 5);
    }
    m.run.activeList = 2;
    ShowRunList(m, 2);
  } else if (mode >= 3 && mode <= 7) {
    m.run.activeList = 1;
    ShowRunList(m, 1);
  }
  auto& f = Frame(m);
  f.marksOn = board.marksOn;
  f.marksPerCell = board.marksOn && board.marksPerCell;
  f.mark1mmX = board.mark1X;
  f.mark1mmY = board.mark1Y;
  f.mark2mmX = board.mark2X;
  f.mark2mmY = board.mark2Y;
  // Converts the origin to pulses and shifts mark 1 by it. For example, origin 10 mm and mark 5 mm
  // at 100 pulses/mm give 1000 and 1500.
  auto setOrigin = [&](double ox, double oy) {
    f.originX = Trunc(ox * m.steps.xPulsePerMm);
    f.originY = Trunc(oy * m.steps.yPulsePerMm);
    f.mark1X = Trunc((board.mark1X + ox) * m.steps.xPulsePerMm);
    f.mark1Y = Trunc((board.mark1Y + oy) * m.steps.yPulsePerMm);
  };
  setOrigin(board.originX, board.originY);
  // Without a feeder group no mode can run, dispensing included.
  const int group = CurrentFeederGroup(m);
  if (group < 0) {
    ShowMessage(RunText(m, "PartList.c_Message_20", "没有找到料架组 !"));
    return StepEnd::Early;
  }
  if (auto v = s.vision.Get()) v->OpenMarkCamera();
  bool placementStarted = false;
  // Each pass of this loop is one board; it ends only through a return.
  for (;;) {
    if (transport) {
      // A timeout is reported, but a stop or a timeout both end the run early.
      const auto r = WaitRunEvent(m, m.run.boardReadyEvent, Timeouts(m).board);
      if (r == WaitResult::TimedOut) ShowMessage(smt::platform::WindowText("RunMessagesConfig", "RunMessages.c_BoardWaitTimeout", "等待 PCB 板超时 !"));
      if (r != WaitResult::Signalled) return StepEnd::Early;
    }
    // Modes 6 and 7 never align marks. The others clear the rotation first, so the last board's
    // correction does not carry into this alignment.
    if (mode != 6 && mode != 7) {
      m.correction.boardRotation = 0.0;
      if (board.marksOn && !board.marksPerCell && !AlignMarks(m)) return StepEnd::Early;
    }
    bool endAfterCell = false;
    // endAfterCell stops both loops, so modes 6 and 7 work only the first cell that is not
    // skipped.
    for (int r = 0; r < board.panelRows && !endAfterCell; ++r) {
      for (int c = 0; c < board.panelCols && !endAfterCell; ++c) {
        // The cell offset is in millimetres, e.g. column 2 at a 30 mm pitch gives cx = 60. It is
        // passed to each action beside the board origin.
        const double cx = c * board.colPitch, cy = r * board.rowPitch;
        if (auto d = Display(m)) d->PanelLabel(r, c, -1);
        if (board.CellSkipped(r, c)) continue;
        // With marks per cell, the origin moves to this cell and the marks are aligned again for
        // it.
        if (board.marksOn && board.marksPerCell && mode != 6 && mode != 7) {
          setOrigin(board.originX + cx, board.originY + cy);
          m.correction.boardRotation = 0.0;
          if (!AlignMarks(m)) return StepEnd::Early;
        }
        // Every cell starts again at firstRow. When no eligible row is found, the whole run ends
        // early.
        int row = firstRow;
        if (dispensing) {
          if (!NextDispense(m, row, count)) return StepEnd::Early;
        } else {
          m.Part<smt::run::HeadRecords>().pickExtra3.row = row;
          if (NextPlacementRow(m, m.Part<smt::run::HeadRecords>().pickExtra3.row, count) != 1) return StepEnd::Early;
        }
        bool more = true;
        while (more) {
          if (!m.runContinue) return StepEnd::Early;
          const int current = dispensing ? row : m.Part<smt::run::HeadRecords>().pickExtra3.row;
          if (auto d = Display(m)) d->ShowRow(current + 3);
          // Placement modes prepare the pick and place first. Mode 5 also looks at the feeder,
          // mode 6 advances the feeder and then looks, and mode 7 only looks.
          if (!dispensing) {
            if (!PreparePickPlace(m, group, m.Part<smt::run::HeadRecords>().placeExtra2, 10)) return StepEnd::Early;
            if (mode == 5 && !MoveCameraToFeeder(m, m.Part<smt::run::HeadRecords>().placeExtra2)) return StepEnd::Early;
            if (mode == 6) {
              if (!FeedAdvance(m, m.Part<smt::run::HeadRecords>().pickExtra3, false)) return StepEnd::Early;
              RowState(m, current, 6, true);
              if (!MoveCameraToFeeder(m, m.Part<smt::run::HeadRecords>().placeExtra2)) return StepEnd::Early;
              RowState(m, current, 6, true);
            }
            if (mode == 7) {
              if (!MoveCameraToFeeder(m, m.Part<smt::run::HeadRecords>().placeExtra2)) return StepEnd::Early;
              RowState(m, current, 6, true);
            }
          }
          if (!PauseGate(m)) return StepEnd::Early;
          TheMachine(m).TriggerCamera(1, s.lightValue ? s.lightValue() : 0);
          if (!dispensing) {
            // Placement moves to the next row before acting, so current holds the row being
            // worked, and more turns false after the last row.
            ++m.Part<smt::run::HeadRecords>().pickExtra3.row;
            more = NextPlacementRow(m, m.Part<smt::run::HeadRecords>().pickExtra3.row, count) == 1;
          }
          // With marks per cell the points are taken as they are, since the origin already sits on
          // this cell.
          const bool raw = f.marksPerCell;
          bool ok = true;
          switch (mode) {
            case 1: case 2: ok = Dispense(m, current, st, raw, cx, cy); break;
            case 3:
              ok = PlacePart(m, m.Part<smt::run::HeadRecords>().placeExtra2, 10, false, raw, cx, cy);
              if (ok) {
                RowState(m, current, 6, true);
                // The step run places without a look at the part.
                m.Part<smt::run::HeadRecords>().placeExtra2.visionPath = 0;
                LogPlacement(m.Part<smt::run::HeadRecords>().placeExtra2, m.Part<smt::run::HeadRecords>().placeExtra2.headTarget);
                // Keeps the vacuum-off height as its distance from the place height, e.g. 5 and 3
                // become 2, before the place height is zeroed.
                m.Part<smt::run::HeadRecords>().placeExtra2.vacuumOffHeight -= m.Part<smt::run::HeadRecords>().placeExtra2.placeHeight;
                m.Part<smt::run::HeadRecords>().placeExtra2.placeHeight = 0;  // the nozzle goes through the motions without going down
                PlaceStroke(m, m.Part<smt::run::HeadRecords>().placeExtra2, 0.0);
              }
              break;
            case 4: case 5: ok = MoveCameraToPart(m, m.Part<smt::run::HeadRecords>().placeExtra2, raw, cx, cy); break;
            case 8: ok = GlueInjection(m, m.Part<smt::run::HeadRecords>().placeExtra2, raw, cx, cy); break;
            // Modes 6 and 7 have no action at the board point.
            default: break;
          }
          if (!ok) return StepEnd::Early;
          if (dispensing) {
            // Dispensing advances after acting, unlike placement, which has already advanced.
            ++row;
            more = NextDispense(m, row, count);
          }
          // The interval between rows is also a stop point.
          if (!RunSleep(m, st.m_Interval) || !PauseGate(m)) return StepEnd::Early;
          if (auto d = Display(m)) d->Progress(current, count);
        }
        if (auto d = Display(m)) d->Progress(0, count);
        if (auto d = Display(m))
          d->ResetRowStates(dispensing ? smt::job::RowKind::Dispense : smt::job::RowKind::Placement);
        if (!PauseGate(m)) return StepEnd::Early;
        // A dispense from the current or selected rows works one cell only, signals the board as
        // done and parks.
        if (dispensing && (sel.fromCurrentDis || sel.selectedDis)) {
          m.run.boardDoneEvent.Set();
          return StepEnd::EndMoves;
        }
        if (mode == 6 || mode == 7) endAfterCell = true;
      }
    }
    // Without transport there is one board. Mode 2 hands the board to the placement run unless
    // only part of the rows were dispensed.
    if (!transport) {
      if (mode == 2 && !(sel.fromCurrentDis || sel.selectedDis))
        return StartPlacementRun(m) ? StepEnd::HandedOver : StepEnd::Early;
      return StepEnd::EndMoves;
    }
    if (mode == 2) {
      // With transport, the placement threads start once for the first board; later boards reuse
      // them.
      if (!placementStarted) {
        m.run.dispenseDoneEvent.Reset();
        m.run.placeDoneEvent.Reset();
        if (!StartPlacementRun(m)) return StepEnd::Early;
        placementStarted = true;
      }
      m.run.dispenseDoneEvent.Set();
      // A stop while waiting counts as handed over, because the placement run then finishes the
      // run itself.
      const auto r = WaitRunEvent(m, m.run.placeDoneEvent, Timeouts(m).partner);
      if (r != WaitResult::Signalled) return r == WaitResult::Stopped ? StepEnd::HandedOver : StepEnd::Early;
      m.run.activeList = 2;
      ShowRunList(m, 2);
      continue;
    }
    if (s.moveBetweenSetPoints && !s.moveBetweenSetPoints()) return StepEnd::Early;
    // The board count falls by one per board; without the hook it counts as 1, so the run ends
    // after one board. For example, a count of 3 leaves 2 and another board is awaited.
    const int left = (s.boardCount ? s.boardCount() : 1) - 1;
    if (s.setBoardCount) s.setBoardCount(left);
    m.run.boardDoneEvent.Set();
    if (left <= 0) return StepEnd::EndMoves;
  }
}

}  // namespace

void StepRunThreadProc(smt::Machine& m) {
  if (auto d = Display(m)) d->EnableRunWindows(false);
  const StepEnd end = RunSteps(m);
  // The placement run calls FinishRun itself, so calling it here too would finish the run twice.
  if (end == StepEnd::HandedOver) return;  // the placement run finishes the run
  // The dispensing output the run switched on goes off with the run, however
  // it ended.
  const int mode = Strategy(m).m_RunSelect;
  if ((mode == 1 || mode == 2) && m.machineType != 6 && m.machineType != 7 && m.machineType != 8)
    TheMachine(m).SetOutput(8, 0, 5);
  // The run counts as finished only when it ended normally, parked successfully and was not
  // stopped meanwhile.
  const bool finished = end == StepEnd::EndMoves && EndMoves(m) && m.runContinue;
  FinishRun(m, finished);
}

}  // namespace smt::run
