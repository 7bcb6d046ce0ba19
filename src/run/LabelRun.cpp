// The labeling machine's run: two heads, parts from label paper (feeders)
// or from a glass sheet moved piece by piece over the ejector pin; failed
// parts are retried by the same head with the same rows.
#include <cstdlib>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "link/LinkGlobals.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/ProcessCommands.h"
#include "platform/MessageService.h"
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

namespace smt::run {

namespace {

using smt::platform::ShowMessage;

// Uses the nextPlaceRow service when one is set. Otherwise it moves `row` forward to the first row
// marked for placement and returns CalcFeederPickTarget's result for that row's feeder, leaving
// `row` on it rather than past it. It returns 0 when no placement row is left before `count` or
// the row list's end.
int NextRowL(smt::Machine& m, int& row, int count, int slot, int requested) {
  auto& s = Services(m);
  if (s.nextPlaceRow) return s.nextPlaceRow(row, count, slot, requested);
  const auto& rows = RunRows(m);
  for (; row < count && row < static_cast<int>(rows.size()); ++row)
    if (rows[static_cast<size_t>(row)].place)
      return CalcFeederPickTarget(m, slot, requested, rows[static_cast<size_t>(row)].feeder);
  return 0;
}

// The next piece of the glass sheet over the ejector pin.
bool SheetToPin(smt::Machine& m, std::vector<std::pair<int, int>>& points) {
  // The labeling station is taken once per call and kept alive for the whole step through the
  // shared pointer.
  const std::shared_ptr<LabelingStation> station = Services(m).labeling.Take();
  // The glass is recognized again only when the previous recognition's pieces are used up, and an
  // empty recognition ends the step with false.
  if (points.empty()) points = station->RecognizeGlass();
  if (points.empty()) return false;
  LabelSettings l = station->Settings();
  const auto [px, py] = points.back();
  // A non-positive zoom counts as 1.
  const double zoom = l.visualZoom > 0 ? l.visualZoom : 1;
  // Millimetre target on the sheet. With startX 10, serialX 2, distanceX 5, px 40 and zoom 4: 10 +
  // 10 - 10 = 10 mm.
  const double x = l.startX + l.serialX * l.distanceX - px / zoom;
  const double y = l.startY - l.serialY * l.distanceY + py / zoom;
  const auto pulse = smt::settings::SettingsStores::Of(m).machine.Pulse();
  const auto sp = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::PickPart);
  // X goes to axis 9 with the north walk scale and Y to axis 8 with the west walk scale, both
  // relative to those axes' current positions. Slot 10 of the PickPart speeds is used.
  if (!TheMachine(m).MoveLabelSheet(static_cast<int32_t>(x * pulse->m_NorthWalk_Pulse) - m.motion.curAxis9,
                                   static_cast<int32_t>(y * pulse->m_WestWalk_Pulse) - m.motion.curAxis8, Speed(sp[10])))
    return false;
  // The piece is dropped from the list only after the move succeeded, so a failed move leaves the
  // same piece for the next try.
  points.pop_back();
  // Once the last piece of a recognition is used, the serial X count advances, which moves the
  // next recognition's start point by distanceX.
  if (points.empty()) station->SetSerialX(l.serialX + 1);
  return PauseGate(m);
}

// Prepares and picks head k's part, either from a feeder or from the glass sheet over the ejector
// pin. On the glass path head 2 first waits checkTimes after its sheet move.
bool PickHead(smt::Machine& m, int k, int group, bool glass, std::vector<std::pair<int, int>>& points) {
  auto& s = Services(m);
  auto& pk = m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)];
  auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
  if (glass) {
    if (!SheetToPin(m, points)) return false;
    if (k == 2) {
      const LabelSettings l = s.labeling->Settings();
      if (!RunSleep(m, l.checkTimes)) return false;
    }
  }
  // Each head's turn argument is preloaded with the negative of its current angle before the
  // preparation.
  for (size_t i = 0; i < 8; ++i) m.motion.headMoveArgs[i] = -m.curA[i];
  if (!PreparePickPlace(m, group, pl, k)) return false;
  // Head 2 is matched to head 1's speeds only when head 1 has a row in this cycle.
  if (k == 2 && m.Part<smt::run::HeadRecords>().pick[0].row != -1) AlignHeadSpeeds(m.Part<smt::run::HeadRecords>().place[0], pl);
  if (glass) {
    const std::shared_ptr<LabelingStation> station = s.labeling.Take();
    const LabelSettings l = station->Settings();
    // On glass the pick point is the pin (thimble) position, and the station's own head move and
    // pick sequence replace the feed, move and pick below.
    pl.pickX = l.thimbleX;
    pl.pickY = l.thimbleY;
    if (!station->MoveHeadToThimble(k) || !PauseGate(m)) return false;
    return station->RunPickSequence(k) && PauseGate(m);
  }
  // Feeding comes before the move to the pick point. The turn arguments are cleared after the move
  // so the pick itself turns no head.
  if (!FeedAdvance(m, pk, false) || !MoveHeadToPick(m, pl)) return false;
  for (auto& a : m.motion.headMoveArgs) a = 0;
  if (!PauseGate(m)) return false;
  return PickPart(m, pl);
}

// Runs every board, every panel cell and every placement row, one or two heads per cycle. Returns
// false on a stop or any failed step, and true after the final park and home request.
bool RunLabels(smt::Machine& m) {
  auto& s = Services(m);
  RunStartInputsInUse taken(m);
  const SmtStrategy st = Strategy(m);
  const RunBoard board = taken.Board();
  const RunSelectors sel = Selectors(m);
  RunRows(m) = taken.Rows();
  const int count = static_cast<int>(RunRows(m).size());
  if (auto d = Display(m)) d->Progress(0, count);
  ResetHeadRecords(m);
  const int startRow = sel.fromCurrentSmt ? ChosenRow(m, smt::job::RowKind::Placement) : 0;
  const int group = CurrentFeederGroup(m);
  if (group < 0) {
    ShowMessage(RunText(m, "PartList.c_Message_20", "没有找到料架组 !"));
    return false;
  }
  auto& f = Frame(m);
  f.marksOn = board.marksOn;
  f.marksPerCell = board.marksOn && board.marksPerCell;
  f.mark1mmX = board.mark1X;
  f.mark1mmY = board.mark1Y;
  f.mark2mmX = board.mark2X;
  f.mark2mmY = board.mark2Y;
  // Origin and mark 1 are stored in steps. Mark 1 is relative to the origin, so moving the origin
  // by a cell pitch also moves mark 1.
  auto setOrigin = [&](double ox, double oy) {
    f.originX = static_cast<int32_t>(ox * m.steps.xPulsePerMm);
    f.originY = static_cast<int32_t>(oy * m.steps.yPulsePerMm);
    f.mark1X = static_cast<int32_t>((board.mark1X + ox) * m.steps.xPulsePerMm);
    f.mark1Y = static_cast<int32_t>((board.mark1Y + oy) * m.steps.yPulsePerMm);
  };
  setOrigin(board.originX, board.originY);
  if (auto v = s.vision.Get()) v->OpenMarkCamera();
  // Glass sheets are used when the glassSheets setting is 0.
  const bool glass = s.labeling->Settings().glassSheets == 0;
  // Clamped to 1 or 2 heads whatever headCount says.
  const int heads = std::min(std::max(static_cast<int>(m.headCount), 1), 2);
  std::vector<std::pair<int, int>> points;
  // At least one board is run even with no board-count service or a count below 1.
  int boardsLeft = std::max(s.boardCount ? s.boardCount() : 1, 1), done = 0;
  while (boardsLeft > 0) {
    if (!m.runContinue) return false;
    // Mark deviations restart at zero for every board. Marks are then aligned once per board, or
    // once per cell when marksPerCell, unless a measurement taken at start is consumed instead.
    m.correction.mark1DevStepsX = m.correction.mark1DevStepsY = 0;
    if (board.marksOn && !board.marksPerCell && !(taken.TakeMarksMeasured()) &&
        !AlignMarks(m))
      return false;
    for (int r = 0; r < board.panelRows; ++r)
      for (int c = 0; c < board.panelCols; ++c) {
        const double cx = c * board.colPitch, cy = r * board.rowPitch;
        if (auto d = Display(m)) d->PanelLabel(r, c, -1);
        if (board.CellSkipped(r, c)) continue;
        if (board.marksOn && board.marksPerCell) {
          // Per-cell marks: the origin and mark 1 shift by the cell's pitch before alignment.
          setOrigin(board.originX + cx, board.originY + cy);
          if (!(taken.TakeMarksMeasured()) && !AlignMarks(m))
            return false;
        }
        // Every cell starts at the same start row.
        m.Part<smt::run::HeadRecords>().pick[0].row = startRow;
        // retry 0 picks new rows. 1 redoes only head 1, 2 only head 2, and 3 both heads, all with
        // the rows they already hold.
        int retry = 0;
        for (;;) {
          if (retry == 0) {
            auto& h1 = m.Part<smt::run::HeadRecords>().pick[0];
            int res = NextRowL(m, h1.row, count, 1, 0);
            bool alone = false;
            // While the answer is 2 and more heads are allowed, the same row is asked again with
            // the next head number. `alone` records that the last such answer was something other
            // than 2.
            for (int h = 2; res == 2 && h <= heads; ++h) {
              res = NextRowL(m, h1.row, count, 1, h);
              alone = res != 2;
            }
            // Anything but 1, or a nonzero `alone` answer, clears every pick row and ends this
            // cell's loop.
            if (res != 1 && !(alone && res != 0)) {
              for (auto& p : m.Part<smt::run::HeadRecords>().pick) p.row = -1;
              break;
            }
            m.run.cycleHeads = 1;
            m.Part<smt::run::HeadRecords>().pick[1].row = -1;
            if (heads > 1 && !alone) {
              // Head 2 is offered the row after head 1's. NextRowL may move it further, and head 2
              // keeps it only on an answer of 1.
              m.Part<smt::run::HeadRecords>().pick[1].row = h1.row + 1;
              if (NextRowL(m, m.Part<smt::run::HeadRecords>().pick[1].row, count, 2, 0) == 1) m.run.cycleHeads = 2;
              else m.Part<smt::run::HeadRecords>().pick[1].row = -1;
            }
          }
          if (!m.runContinue) return false;
          if (auto d = Display(m)) d->ShowRow(m.Part<smt::run::HeadRecords>().pick[0].row + 3);
          for (int k = 1; k <= 2; ++k) {
            if (m.Part<smt::run::HeadRecords>().pick[static_cast<size_t>(k - 1)].row == -1) continue;
            if ((retry == 2 && k == 1) || (retry == 1 && k == 2)) continue;
            if (!PickHead(m, k, group, glass, points)) return false;
          }
          LogRotationAngles(m, &RunRows(m));
          m.run.firstVisionDone = false;
          // Vision centring covers only head 1 when m_HeaderSelect is 0, and both heads otherwise.
          for (int k = 1; k <= (st.m_HeaderSelect == 0 ? 1 : 2); ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pl.row != -1 && pl.visionMode != 0 && !VisionCentreHead(m, pl, false)) return false;
          }
          // Without a high-speed camera, channel 1 is triggered with the light value, or 0 when no
          // light service is set.
          if (m.camera.highSpeedCamera == 0) TheMachine(m).TriggerCamera(1, s.lightValue ? s.lightValue() : 0);
          for (int k = 1; k <= 2; ++k) {
            auto& pl = m.Part<smt::run::HeadRecords>().place[static_cast<size_t>(k - 1)];
            if (pl.row == -1 || pl.failed || (retry == 2 && k == 1) || (retry == 1 && k == 2)) continue;
            if (!PlacePart(m, pl, k, true, f.marksPerCell, cx, cy) || !PauseGate(m)) return false;
            // Set before each stroke: PlaceStroke only clears it, so it stays true only when the
            // stroke and position checks passed.
            m.link.vacuumCheckOk = true;
            PlaceStroke(m, pl, 0.0);
            if (m.link.vacuumCheckOk) {
              RowState(m, pl.row, 6, false);
            } else {
              pl.failedRow = pl.row;
              RowState(m, pl.row, 7, false);
            }
            if (!PauseGate(m)) return false;
          }
          for (auto& pl : m.Part<smt::run::HeadRecords>().place)
            if (pl.row != -1 && (pl.failedRow != -1 || pl.failed) && !DiscardPart(m, pl)) return false;
          const bool f1 = m.Part<smt::run::HeadRecords>().place[0].row != -1 && (m.Part<smt::run::HeadRecords>().place[0].failedRow != -1 || m.Part<smt::run::HeadRecords>().place[0].failed);
          const bool f2 = m.Part<smt::run::HeadRecords>().place[1].row != -1 && (m.Part<smt::run::HeadRecords>().place[1].failedRow != -1 || m.Part<smt::run::HeadRecords>().place[1].failed);
          // Head 1 failing alone gives 1, head 2 alone gives 2, both give 3, and neither gives 0.
          retry = f1 ? (f2 ? 3 : 1) : (f2 ? 2 : 0);
          if (auto d = Display(m)) d->Progress(m.Part<smt::run::HeadRecords>().pick[0].row, count);
          // The place records are cleared every cycle. On a retry the pick rows are kept, so the
          // same rows are prepared again.
          for (auto& pl : m.Part<smt::run::HeadRecords>().place) {
            pl.row = -1;
            pl.failedRow = -1;
            pl.failed = 0;
          }
          if (retry == 0) {
            // After a clean cycle the next cycle starts after the last row used (head 2's if it
            // had one), and the cell ends once that passes the row count.
            const int last = m.Part<smt::run::HeadRecords>().pick[1].row != -1 ? m.Part<smt::run::HeadRecords>().pick[1].row : m.Part<smt::run::HeadRecords>().pick[0].row;
            m.Part<smt::run::HeadRecords>().pick[0].row = last + 1;
            if (m.Part<smt::run::HeadRecords>().pick[0].row >= count) break;
          }
        }
        if (auto d = Display(m)) d->ResetRowStates(smt::job::RowKind::Placement);
        if (!PauseGate(m)) return false;
      }
    --boardsLeft;
    ++done;
    if (s.setBoardCount) s.setBoardCount(boardsLeft);
    if (auto d = Display(m)) d->PanelLabel(0, 0, done);
  }
  if (!m.runContinue) return false;
  const auto sp = smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::Smt);
  // A relative move to the absolute point (1000, -1000) in steps at the Smt speeds.
  if (!TheMachine(m).MoveGantry(1000 - m.curX, Speed(sp[0]), -1000 - m.curY, Speed(sp[1]), smt::link::GantryMove::Checked) ||
      !PauseGate(m))
    return false;
  if (auto v = s.vision.Get()) v->OpenMarkCamera();
  // The homed flag is cleared and home mode 4 is requested, when that service exists, after the
  // final park.
  m.resetDone = false;
  if (s.startHomeMode) s.startHomeMode(4);
  return true;
}

}  // namespace

void LabelRunThreadProc(smt::Machine& m) {
  // Busy is claimed and the run windows are disabled before the run. FinishRun gets whether
  // RunLabels completed.
  SmtBusy(m) = 1;
  if (auto d = Display(m)) d->EnableRunWindows(false);
  const bool finished = RunLabels(m);
  FinishRun(m, finished);
}

}  // namespace smt::run
