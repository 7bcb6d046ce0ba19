// The placement run of the eight-head and insertion machines: cycles of up
// to eight heads with the board's own move-and-pick and move-and-place
// commands (the board advances the feeders itself), and an inline repair of
// failed parts.
#include <cstdlib>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "library/NozzleChange.h"
#include "link/LinkGlobals.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "platform/MessageService.h"
#include "run/EightHeadCommands.h"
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
#include "vision/VisionGlobals.h"
#include "platform/RefusalTexts.h"

namespace smt::run {

namespace {

using smt::platform::MsgAnswer;
using smt::platform::ShowMessage;

// Early ends the run with no end moves. EndMoves means the run reached its end: nozzles go back
// and the machine parks and homes. Inside Repair, EndMoves also means "go on". OperatorEnd means
// the operator stopped in Repair, which has already parked and started homing. Only EndMoves leads
// EightHeadRunThreadProc to call EightHeadEndMoves.
enum class Outcome { Early, EndMoves, OperatorEnd };

// Moves `row` in place to the next placement row and returns CalcFeederPickTarget's code for
// `slot`: 1 means the row fits, 2 means it is outside the travel, 0 means refused. It returns 0
// with no row found once the scan passes `count` or the end of RunRows. A nextPlaceRow service,
// when set, replaces the whole scan, with requested head 0.
int NextRow8(smt::Machine& m, int& row, int count, int slot) {
  auto& s = Services(m);
  if (s.nextPlaceRow) return s.nextPlaceRow(row, count, slot, 0);
  const auto& rows = RunRows(m);
  for (; row < count && row < static_cast<int>(rows.size()); ++row)
    if (rows[static_cast<size_t>(row)].place)
      return CalcFeederPickTarget(m, slot, 0, rows[static_cast<size_t>(row)].feeder);
  return 0;
}

void TurnHeadsBack(smt::Machine& m) {
  // Each of the eight head move arguments becomes the negative of that head's current angle. For
  // example, curA[2] = 90 gives -90, so the next move that uses these arguments turns every head
  // back.
  for (size_t i = 0; i < 8; ++i) m.motion.headMoveArgs[i] = -m.curA[i];
}

// Picks the heads whose nozzles go back to the library. During the run (the operator's stop in
// Repair), m_19NozzleLibrary means all eight heads; otherwise m_ChangeNozzleSelect gives 0 → heads
// 1 and 2, 1 → head 2, 2 → head 1. At the end, m_HeaderSelect decides: 0 → head 1, 1 → heads 1 and
// 2, 2 → the same change-select rule, 3 or 4 → heads 1 to 4, 6 or 7 → all eight, and any other
// value → none.
std::vector<int> ReturnHeads(const SmtStrategy& st, bool atEnd) {
  if (!atEnd) {
    if (st.m_19NozzleLibrary) return {1, 2, 3, 4, 5, 6, 7, 8};
    switch (st.m_ChangeNozzleSelect) {
      case 0: return {1, 2};
      case 1: return {2};
      case 2: return {1};
      default: return {};
    }
  }
  switch (st.m_HeaderSelect) {
    case 0: return {1};
    case 1: return {1, 2};
    case 2:
      return st.m_ChangeNozzleSelect == 0 ? std::vector<int>{1, 2}
             : st.m_ChangeNozzleSelect == 1 ? std::vector<int>{2}
             : st.m_ChangeNozzleSelect == 2 ? std::vector<int>{1} : std::vector<int>{};
    case 3: case 4: return {1, 2, 3, 4};
    case 6: case 7: return {1, 2, 3, 4, 5, 6, 7, 8};
    default: return {};
  }
}

// Uses the reset speed record. It turns the heads back and moves the gantry by 1000 - curX and
// -1000 - curY, then passes the pause gate, opens the mark camera, clears resetDone and starts
// homing. If the move or the gate fails it returns false, and homing is never started.
bool ParkAndHome(smt::Machine& m) {
  const auto sp = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::Reset);
  TurnHeadsBack(m);
  if (!TheMachine(m).MoveGantryTurningHeads(1000 - m.curX, Speed(sp[0]), -1000 - m.curY, Speed(sp[1]), HeadTurns(m), Speed(sp[4])))
    return false;
  if (!PauseGate(m)) return false;
  if (auto v = Services(m).vision.Get()) v->OpenMarkCamera();
  m.resetDone = false;
  if (Services(m).startHome) Services(m).startHome();
  return true;
}

// vacuumCheckOk is set true just before each PlacePart, so here it reflects that place only. On
// success the row gets state 6, with the flag equal to selectedSmt, and is booked. On failure the
// row is kept in failedRow and gets state 7, which the discard and Repair loops act on.
void VacuumCheck(smt::Machine& m, HeadPlaceState& p, const RunSelectors& sel) {
  // Booked as placed only while the position is certain (see PositionCertain).
  if (m.link.vacuumCheckOk && PositionCertain(m)) {
    p.failedRow = -1;
    RowState(m, p.row, 6, !sel.selectedSmt ? false : true);
    NoteBookedPlacement(m, p.row);
  } else {
    p.failedRow = p.row;
    RowState(m, p.row, 7, false);
  }
}

// The inline repair of one head; Early/OperatorEnd end the run, EndMoves
// (used as "go on") continues.
Outcome Repair(smt::Machine& m, int k, int group, const SmtStrategy& st, const RunSelectors& sel, bool raw, double cx, double cy) {
  // Place record of 1-based head k; each pass of the loop below is one retry of this head's part.
  auto& p = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
  for (;;) {
    if (p.row == -1 || (p.failedRow == -1 && !p.failed)) return Outcome::EndMoves;
    // A vacuum failure leaves the row in failedRow; a vision failure leaves failedRow at -1 and
    // the row still in p.row.
    const int row = p.failedRow != -1 ? p.failedRow : p.row;
    TurnHeadsBack(m);
    // The part is picked again through the replenish record pickExtra1 and preparation slot 9.
    // p.row is set back to the retried row after preparation, before the pick move.
    if (!FillReplenishRecord(m, k)) return Outcome::Early;
    m.Part<smt::run::HeadRecords>().pickExtra1.row = row;
    if (!PreparePickPlace(m, group, p, 9)) return Outcome::Early;
    p.row = row;
    if (!MoveHeadsToPick(m, m.Part<smt::run::HeadRecords>().pickExtra1, p)) return Outcome::Early;
    LogReplenishRotation(m, p, &RunRows(m));
    // Cleared so that only this retry's own VacuumCheck can set it again.
    p.failedRow = -1;
    if (p.visionMode != 0 && !VisionCentreHead(m, p, true)) return Outcome::Early;
    // A part that failed vision again is not placed; it goes straight to the operator's question.
    if (!p.failed) {
      m.link.vacuumCheckOk = true;
      if (!PlacePart(m, p, k, true, raw, cx, cy) || !PauseGate(m)) return Outcome::Early;
      VacuumCheck(m, p, sel);
    }
    if (p.failedRow == -1 && !p.failed) return Outcome::EndMoves;
    // p.failed marks a vision failure; otherwise the vacuum failed, and head k's output is set
    // before asking.
    const bool vision = p.failed != 0;
    if (!vision) TheMachine(m).SetOutput(smt::link::HeadCode(k), 0, 5);
    const std::string q = vision ? RunText(m, "PartList.c_Message_46", "视觉识别失败 ! 是-跳过，否-停止，取消-重试")
                                 : RunText(m, "PartList.c_Message_45", "真空检测失败 ! 是-跳过，否-停止，取消-重试");
    // machineBusy is cleared only while the question is on screen.
    m.machineBusy = false;
    const MsgAnswer a = ShowMessage(q, smt::platform::MsgButtons::YesNoCancel, smt::platform::MsgIcon::Question);
    m.machineBusy = true;
    // Yes skips the part and Cancel retries it; both discard it first. If the discard fails the
    // run ends with this head cleared. Cancel keeps failedRow = row, so the next pass picks the
    // same row again.
    if (a == MsgAnswer::Cancel || a == MsgAnswer::Yes) {
      if (!DiscardPart(m, p)) {
        p.row = -1;
        p.failed = 0;
        return Outcome::Early;
      }
      if (a == MsgAnswer::Yes) {
        p.failedRow = -1;
        p.failed = 0;
        return Outcome::EndMoves;
      }
      p.failedRow = row;
      p.failed = 0;
      continue;
    }
    // No stops the run. Nozzles go back when auto change is on, then the gantry parks and homing
    // starts only if the move and the pause gate succeed. OperatorEnd is returned either way, so
    // EightHeadEndMoves is skipped.
    if (a == MsgAnswer::No) {
      if (m.run.autoChangeNozzle)
        for (int h : ReturnHeads(st, false))
          if (!smt::library::ReturnNozzleToLibrary(m, h, true, false)) return Outcome::Early;
      const auto sp = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::Reset);
      if (TheMachine(m).MoveGantry(1000 - m.curX, Speed(sp[0]), -1000 - m.curY, Speed(sp[1]), smt::link::GantryMove::Checked) &&
          PauseGate(m)) {
        if (auto v = Services(m).vision.Get()) v->OpenMarkCamera();
        m.resetDone = false;
        if (Services(m).startHome) Services(m).startHome();
      }
      return Outcome::OperatorEnd;
    }
    // Any other answer goes on as a skip, without discarding the part.
    p.failedRow = -1;
    p.failed = 0;
    return Outcome::EndMoves;
  }
}

// One placement run. It waits for each board when transport is on, aligns marks per board or per
// panel cell, and then repeats cycles in each cell. A cycle assigns rows to heads, changes
// nozzles, picks, runs vision, places, discards and repairs failures, and counts the result. It
// leaves a cell when no head gets a row.
Outcome RunEightHeads(smt::Machine& m) {
  auto& s = Services(m);
  RunStartInputsInUse taken(m);
  const SmtStrategy st = Strategy(m);
  const RunBoard board = taken.Board();
  const RunSelectors sel = Selectors(m);
  const bool transport = s.autoTransport && s.autoTransport();
  RunRows(m) = taken.Rows();
  const int count = static_cast<int>(RunRows(m).size());
  // Clamped to 1..8; for example, headCount 0 gives 1 and 12 gives 8.
  const int heads = std::min(std::max(static_cast<int>(m.headCount), 1), 8);
  if (auto d = Display(m)) d->Progress(0, count);
  ResetHeadRecords(m);
  m.run.activeList = 1;
  ShowRunList(m, 1);
  m.run.autoChangeNozzle = st.m_AutoChangeNozzle != 0;
  // With fromCurrentSmt the first head scans from the chosen row; otherwise last = -1 makes it
  // start at row 0.
  int last = sel.fromCurrentSmt ? ChosenRow(m, smt::job::RowKind::Placement) - 1 : -1;
  const int group = CurrentFeederGroup(m);
  if (group < 0) {
    ShowMessage(RunText(m, "PartList.c_Message_20", "没有找到料架组 !"));
    return Outcome::Early;
  }
  auto& f = Frame(m);
  f.marksOn = board.marksOn;
  f.marksPerCell = board.marksOn && board.marksPerCell;
  f.mark1mmX = board.mark1X;
  f.mark1mmY = board.mark1Y;
  f.mark2mmX = board.mark2X;
  f.mark2mmY = board.mark2Y;
  // Origin and mark 1 go from mm to pulses. For example, ox = 10, mark1X = 5 and xPulsePerMm = 100
  // give originX 1000 and mark1X 1500.
  auto setOrigin = [&](double ox, double oy) {
    f.originX = static_cast<int32_t>(ox * m.steps.xPulsePerMm);
    f.originY = static_cast<int32_t>(oy * m.steps.yPulsePerMm);
    f.mark1X = static_cast<int32_t>((board.mark1X + ox) * m.steps.xPulsePerMm);
    f.mark1Y = static_cast<int32_t>((board.mark1Y + oy) * m.steps.yPulsePerMm);
  };
  setOrigin(board.originX, board.originY);
  if (auto v = s.vision.Get()) v->OpenMarkCamera();
  const bool batch = st.m_TogetherCode != 0;
  int boardsDone = 0;
  for (;;) {
    if (transport) {
      // m_RunSelect 2 waits for the dispense-done event, any other value for board-ready. A
      // time-out shows a message, and every result except Signalled ends the run.
      auto& e = st.m_RunSelect == 2 ? m.run.dispenseDoneEvent : m.run.boardReadyEvent;
      const auto r = WaitRunEvent(m, e, Timeouts(m).board);
      if (r == WaitResult::TimedOut) ShowMessage(smt::platform::WindowText("RunMessagesConfig", "RunMessages.c_BoardWaitTimeout", "等待 PCB 板超时 !"));
      if (r != WaitResult::Signalled) return Outcome::Early;
      m.run.activeList = 1;
    }
    m.correction.boardRotation = 0.0;
    // Whole-board marks are aligned once per board, unless taken.TakeMarksMeasured() reports them
    // already measured.
    if (board.marksOn && !board.marksPerCell && !(taken.TakeMarksMeasured()) &&
        !AlignMarks(m))
      return Outcome::Early;
    for (int r = 0; r < board.panelRows; ++r) {
      for (int c = 0; c < board.panelCols; ++c) {
        // Cell offset in mm; for example, column 2 with colPitch 50 gives cx = 100.
        const double cx = c * board.colPitch, cy = r * board.rowPitch;
        if (auto d = Display(m)) d->PanelLabel(r, c, -1);
        if (board.CellSkipped(r, c)) continue;
        if (board.marksOn && board.marksPerCell) {
          setOrigin(board.originX + cx, board.originY + cy);
          m.correction.boardRotation = 0.0;
          if (!(taken.TakeMarksMeasured())) {
            TheMachine(m).TriggerCamera(1, s.lightValue ? s.lightValue() : 0);
            if (!AlignMarks(m)) return Outcome::Early;
          }
        }
        // raw follows per-cell marks and goes to every PlacePart of this cell.
        const bool raw = f.marksPerCell;
        for (;;) {
          // Assignment.
          m.run.cycleHeads = 0;
          bool endScan = false;
          // Each head starts one row past the previous head's row, or past last when that head has
          // none. Result 2 clears this head and the later ones but keeps scanning. For example,
          // with last = 5, head 2 gets row 6 out of travel; head 3 then starts from last + 1 = 6
          // again.
          for (int k = 1; k <= heads && !endScan; ++k) {
            auto& pk = m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)];
            int prev = k == 1 ? last : m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 2)].row;
            if (prev < 0 && k > 1) prev = last;
            pk.row = prev + 1;
            const int res = NextRow8(m, pk.row, count, k);
            if (res == 1) {
              ++m.run.cycleHeads;
              last = pk.row;
            } else {
              // When head 1 finds nothing (result 0, or any failure with selectedSmt) and the
              // Placement selector is on, the board-done event is set and the whole run ends with
              // EndMoves.
              if (k == 1 && (res == 0 || sel.selectedSmt) && sel.Placement()) {
                m.run.boardDoneEvent.Set();
                return Outcome::EndMoves;
              }
              for (int j = k; j <= heads; ++j) {
                m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(j - 1)].row = -1;
                m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(j - 1)].nozzleTarget = 0;
              }
              // Outside the travel (2) the later heads try the same row.
              if (res == 0) endScan = true;
            }
          }
          bool any = false;
          for (const auto& pk : m.Part<smt::run::HeadRecords>().pick) any = any || pk.row != -1;
          // No head got a row: last = -1 makes the next cell scan from row 0, progress and row
          // states are reset, and the loop leaves this cell.
          if (!any) {
            last = -1;
            if (auto d = Display(m)) d->Progress(0, count);
            if (auto d = Display(m)) d->ResetRowStates(smt::job::RowKind::Placement);
            if (!PauseGate(m)) return Outcome::Early;
            break;
          }
          // Each assigned head's nozzle is changed, and its place record takes the pick record's
          // head and nozzle targets.
          if (m.run.autoChangeNozzle)
            for (int k = 1; k <= 8; ++k) {
              auto& pk = m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)];
              if (pk.row == -1) continue;
              if (!ChangeNozzle(m, pk.headTarget, pk.nozzleTarget)) return Outcome::Early;
              m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)].headTarget = pk.headTarget;
              m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)].nozzleTarget = pk.nozzleTarget;
            }
          if (!m.runContinue) return Outcome::Early;
          TurnHeadsBack(m);
          // Each assigned head's place record is prepared. In batch mode the picks go out together
          // through SendBatchPick. Otherwise each head moves to its pick, after aligning speeds
          // with the previous head when that head has a row. The turn-back values are cleared
          // after the first head's pick move.
          for (int k = 1; k <= 8; ++k) {
            auto& pk = m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)];
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pk.row == -1) continue;
            if (auto d = Display(m)) d->ShowRow(pk.row + 3);
            if (!PreparePickPlace(m, group, pl, k)) return Outcome::Early;
            if (batch) continue;
            if (k > 1 && m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 2)].row != -1)
              AlignHeadSpeeds(m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 2)], pl);
            if (!MoveHeadsToPick(m, pk, pl)) return Outcome::Early;
            for (auto& a : m.motion.headMoveArgs) a = 0;
            if (!PauseGate(m)) return Outcome::Early;
          }
          if (batch && !SendBatchPick(m)) return Outcome::Early;
          LogRotationAngles(m, &RunRows(m));
          m.run.firstVisionDone = false;
          // Vision.
          const int visionHeads = st.m_HeaderSelect <= 0 ? 1 : st.m_HeaderSelect <= 2 ? 2 : st.m_HeaderSelect <= 5 ? 4 : 8;
          const bool fly = FlyVisionAvailable(m);
          bool flyDone = false;
          for (auto& pl : m.Part<smt::run::HeadRecords>().place) pl.visionPath = 0;
          // The first head with camera 1 and vision mode 2 triggers a single FlyVisionAllHeads
          // call. Every such head gets path 2 and is skipped in the per-head loop below.
          if (st.m_HeaderSelect >= 1 && fly) {
            for (int k = 1; k <= 8; ++k) {
              const auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
              if (pl.row != -1 && pl.visionCamera == 1 && pl.visionMode == 2) {
                if (!Services(m).vision->FlyVisionAllHeads()) return Outcome::Early;
                flyDone = true;
                for (auto& f : m.Part<smt::run::HeadRecords>().place)
                  if (f.row != -1 && f.visionCamera == 1 && f.visionMode == 2) f.visionPath = 2;
                m.run.firstVisionDone = true;
                break;
              }
            }
          }
          for (int k = 1; k <= visionHeads; ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pl.row == -1 || pl.visionMode == 0) continue;
            if (flyDone && pl.visionCamera == 1 && pl.visionMode == 2) continue;
            pl.visionPath = 1;
            if (!VisionCentreHead(m, pl, false)) return Outcome::Early;
          }
          if (m.camera.highSpeedCamera == 0) TheMachine(m).TriggerCamera(1, s.lightValue ? s.lightValue() : 0);
          // Place.
          Batch(m) = {};
          Batch(m).active = batch;
          for (int k = 1; k <= 8; ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pl.row == -1 || pl.failed) continue;
            m.link.vacuumCheckOk = true;
            if (!PlacePart(m, pl, k, true, raw, cx, cy) || !PauseGate(m)) return Outcome::Early;
            // Without batch each place is checked at once; in batch mode the checks wait until
            // SendBatchPlace has gone out.
            if (!batch) VacuumCheck(m, pl, sel);
          }
          if (batch) {
            if (!SendBatchPlace(m) || !m.runContinue) return Outcome::Early;
            for (auto& pl : m.Part<smt::run::HeadRecords>().place)
              if (pl.row != -1 && !pl.failed) VacuumCheck(m, pl, sel);
          }
          Batch(m) = {};
          // All failed heads' parts are discarded first, then each failed head is repaired in head
          // order. Any repair result other than EndMoves ends the run with that result.
          for (auto& pl : m.Part<smt::run::HeadRecords>().place)
            if (pl.row != -1 && (pl.failedRow != -1 || pl.failed) && !DiscardPart(m, pl)) return Outcome::Early;
          for (int k = 1; k <= 8; ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pl.row == -1 || (pl.failedRow == -1 && !pl.failed)) continue;
            const Outcome o = Repair(m, k, group, st, sel, raw, cx, cy);
            if (o != Outcome::EndMoves) return o;
          }
          if (!MoveToSafePosition(m)) return Outcome::Early;
          if (auto d = Display(m)) d->Progress(m.Part<smt::run::HeadRecords>().place[0].row, count);
          // Every head that had a pick row this cycle adds one to m_nPlacedCount and is logged if
          // its place row is still set. All place records are then cleared for the next cycle.
          for (int k = 1; k <= 8; ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)].row != -1) {
              ++PartList(m).run.m_nPlacedCount;
              if (pl.row != -1) LogPlacement(pl, k);
            }
            pl.row = -1;
            pl.failedRow = -1;
            pl.failed = 0;
          }
        }
      }
    }
    // Without transport the run stops after one board. With transport the board count is lowered
    // by one (a missing service counts as 1, so left = 0), the done events are set, and boards
    // continue while left > 0. For example, boardCount 3 leaves 2 and the run goes on.
    ++boardsDone;
    if (!VisionOriginAfterBoard(m)) return Outcome::Early;
    if (auto d = Display(m)) d->PanelLabel(0, 0, boardsDone);
    if (!transport) break;
    const int left = (s.boardCount ? s.boardCount() : 1) - 1;
    if (s.setBoardCount) s.setBoardCount(left);
    if (s.moveBetweenSetPoints && !s.moveBetweenSetPoints()) return Outcome::Early;
    if (st.m_RunSelect == 2) m.run.placeDoneEvent.Set();
    m.run.boardDoneEvent.Set();
    if (left <= 0) break;
  }
  return Outcome::EndMoves;
}

// End moves: return nozzles for the end-of-run head list when auto change is on, then park and
// home while runContinue still holds.
bool EightHeadEndMoves(smt::Machine& m) {
  const SmtStrategy st = Strategy(m);
  if (m.run.autoChangeNozzle)
    for (int h : ReturnHeads(st, true))
      if (!smt::library::ReturnNozzleToLibrary(m, h, true, false)) return false;
  if (!m.runContinue) return false;
  return ParkAndHome(m);
}

}  // namespace

// The run counts as finished only when it reached EndMoves, the end moves succeeded and
// runContinue is still set. Early and OperatorEnd finish it as not finished.
void EightHeadRunThreadProc(smt::Machine& m) {
  SmtBusy(m) = 1;
  if (auto d = Display(m)) d->EnableRunWindows(false);
  const Outcome o = RunEightHeads(m);
  Batch(m) = {};
  const bool finished = o == Outcome::EndMoves && EightHeadEndMoves(m) && m.runContinue;
  FinishRun(m, finished);
}

}  // namespace smt::run
