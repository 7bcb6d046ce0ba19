/*
 * Runs the glue-dispensing platforms: for each board it picks a platform by run mode, unloads it
 * when needed, measures every placed row's Mark with the mark camera, then lays three glue dots
 * per row at targets the lamp station supplies. Gantry moves go through MoveGantry and
 * MoveGantryBy as paired moves of axis 9 and the platform's Y axis, in pulses. The helpers return
 * true to end the run. RunPlatformDispense returns 1, 0 or 2, which PlatformDispenseThreadProc
 * turns into FinishRun or a hand-over to the place run. In modes 11 and 12 both runs share the
 * platform free and glued events and runContinue.
 */
#include "run/PlatformRuns.h"

#include <cmath>
#include <cstdio>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MotionGlobals.h"
#include "link/ProcessCommands.h"
#include "run/FeederPickTarget.h"
#include "platform/MessageService.h"
#include "run/MachineSteps.h"
#include "run/RunFinish.h"
#include "run/RunServices.h"
#include "run/RunThreadProcs.h"
#include "run/RunState.h"
#include "run/StrategySettings.h"
#include "run/TheMachine.h"
#include "settings/SettingsStores.h"

namespace smt::run {

namespace {

using smt::platform::MsgAnswer;
using smt::platform::ShowMessage;

// Drops the fraction toward zero: 12.7 becomes 12 and -12.7 becomes -12.
int32_t Trunc(double v) { return static_cast<int32_t>(v); }

smt::settings::SpeedRecord Speeds(smt::Machine& m) {
  return smt::settings::SettingsStores::Of(m).speed.Record(smt::settings::SpeedUse::PickPart);
}

// Platform 1's Y position is m.curY; any other platform's is curPlatform[1].
int32_t PlatformY(smt::Machine& m, int platform) { return platform == 1 ? m.curY.load() : m.motion.curPlatform[1].load(); }

// Glue gantry X (axis 9) and the platform's Y (axis 1 or 12) together.
bool MoveGantry(smt::Machine& m, int platform, int32_t tx, int32_t ty) {
  const auto sp = Speeds(m);
  // Absolute targets become steps from the current positions: with the gantry at 5000 and tx 8000,
  // axis 9 moves +3000. X uses the first speed of the pick-part record, Y the second.
  return TheMachine(m).MoveAxisPair(9, tx - m.motion.curPlatform[0], Speed(sp[0]), platform == 1 ? 1 : 12, ty - PlatformY(m, platform), Speed(sp[1]));
}

bool MoveGantryBy(smt::Machine& m, int platform, int32_t dx, int32_t dy) {
  const auto sp = Speeds(m);
  // Same axis pair as MoveGantry, but dx and dy are already relative steps.
  return TheMachine(m).MoveAxisPair(9, dx, Speed(sp[0]), platform == 1 ? 1 : 12, dy, Speed(sp[1]));
}

// True when PauseGate returns false; every caller ends the run on it.
bool Stopped(smt::Machine& m) { return !PauseGate(m); }

}  // namespace

bool DispensePlatformPoint(smt::Machine& m, int kind, int platform, int point) {
  // True ends the run: a point the gantry did not reach is not dispensed.
  if (platform != 1 && platform != 2) return true;
  // kind selects the dot; the log below numbers it kind - 1, so kinds 2, 3 and 4 are dots 1, 2 and
  // 3.
  const auto [tx, ty] = Services(m).lamp->Target(kind, platform, point);
  if (!MoveGantry(m, platform, tx, ty)) {
    CLogFile::Instance().Write(true, "platform %d point %d: the move to dot %d failed, no glue", platform, point + 1,
                               kind - 1);
    return true;
  }
  // After a good move, the result only says whether the run was stopped meanwhile.
  return Stopped(m);
}

bool MeasureMarkPoint(smt::Machine& m, int platform, int point) {
  const std::shared_ptr<LampStation> lamp = Services(m).lamp.Take();
  if (!lamp->MarkCameraReady()) {
    ShowMessage(RunText(m, "PartList.c_Message_29", "没有相机 !"));
    return true;
  }
  const PlatformMarkParams params = lamp->MarkParams();
  // The platforms share the lamp's rows: platform 1 uses even rows and platform 2 odd ones, so
  // point 3 is row 6 or row 7.
  const int row = platform == 1 ? 2 * point : 2 * point + 1;
  for (;;) {
    int64_t sumX = 0, sumY = 0;
    bool failed = false, visual = false;
    // Each of params.times sightings recentres the gantry on the Mark, and the corrections are
    // summed into the board's offset.
    for (int k = 0; k < params.times && !failed; ++k) {
      if (!RunSleep(m, params.collectMs)) return true;
      const auto seen = lamp->SightMark(params);
      // A missing Mark, or one whose radius reaches half of box × zoom, is a vision failure and is
      // logged with kVisualError.
      if (!seen || !seen->found || seen->radius >= 0.5 * params.box * params.zoom) {
        failed = visual = true;
        break;
      }
      // Diameter in the units of params.diameter: radius 30 at zoom 20 gives d = 3.
      const double d = 2 * seen->radius / params.zoom;
      char buf[96];
      std::snprintf(buf, sizeof buf, "Mark: X = %0.4f，Y = %0.4f，D = %0.4f", seen->ox, seen->oy, d);
      smt::link::RuntimeOf(m).Hooks().AppendInfoLine(buf, true);
      CLogFile::Instance().Write(true, "%s", buf);
      // tolerance is a percentage: diameter 1.0 and tolerance 10 accept d from 0.9 to 1.1.
      if (d > params.diameter * (100 + params.tolerance) / 100.0 || d < params.diameter * (100 - params.tolerance) / 100.0) {
        failed = true;
        break;
      }
      // Camera offsets become pulses; X is negated and Y keeps its sign.
      const int32_t dy = Trunc(seen->oy * m.steps.yPulsePerMm), dx = -Trunc(seen->ox * m.steps.xPulsePerMm);
      if (!MoveGantryBy(m, platform, dx, dy)) return true;  // nothing stored: the board is not dispensed
      if (Stopped(m)) return true;
      sumX += dx;
      sumY += dy;
    }
    if (!failed) {
      // Offsets are stored only after a full series succeeds. AlignPlatformMarks cleared the row
      // beforehand, so any failure leaves it empty.
      lamp->SetMarkOffsets(row, std::pair<int32_t, int32_t>{sumX, sumY});
      return false;
    }
    // Output 7 belongs to platform 1 and 8 to platform 2; it is on only while the question is
    // shown.
    const int clamp = platform == 1 ? 7 : 8;
    TheMachine(m).SetOutput(clamp, 1, 5);
    if (visual) CLogFile::Instance().Write(true, "%s", kVisualError);
    const auto a = ShowMessage(RunText(m, "PartList.c_Message_30", "Mark大小识别失败 !  是-重新识别，否-退出，取消-退出"),
                               smt::platform::MsgButtons::YesNoCancel, smt::platform::MsgIcon::Question);
    // The clamp goes back also when the operator ends the run: no output is
    // left on after the run.
    TheMachine(m).SetOutput(clamp, 0, 5);
    // Yes repeats the whole series from zero sums at the gantry's current position; No or Cancel
    // ends the run.
    if (a != MsgAnswer::Yes) return true;
  }
}

bool AlignPlatformMarks(smt::Machine& m, int platform, int point) {
  const std::shared_ptr<LampStation> station = Services(m).lamp.Take();
  const int row = platform == 1 ? 2 * point : 2 * point + 1;
  const auto basic = smt::settings::SettingsStores::Of(m).machine.Basic();
  const LampRow lamp = station->Row(row);
  // Each term is truncated on its own: markX 100 and camera offset 20 at 1000 pulses per mm give
  // 100000 - 20000 = 80000.
  const int32_t tx = Trunc(lamp.markX * m.steps.xPulsePerMm) - Trunc(basic->m_X_CameraToNozzle1 * m.steps.xPulsePerMm);
  const int32_t ty = Trunc(lamp.markY * m.steps.yPulsePerMm) - Trunc(basic->m_Y_CameraToNozzle1 * m.steps.yPulsePerMm);
  // A Mark that cannot be reached is not measured; dispensing with the
  // offsets of an earlier board would put the glue in the wrong place.
  if (!MoveGantry(m, platform, tx, ty)) return true;
  if (Stopped(m)) return true;
  // Clearing first means a stopped or failed measurement leaves no offsets for this row.
  station->SetMarkOffsets(row, std::nullopt);
  return MeasureMarkPoint(m, platform, point);
}

bool UnloadPlatform(smt::Machine& m, int platform) {
  const auto basic = smt::settings::SettingsStores::Of(m).machine.Basic();
  if (platform == 1 || platform == 2) {
    const auto sp = Speeds(m);
    // Step from the platform's current Y to the shared throw position.
    const int32_t step = m.steps.throwPositionY - PlatformY(m, platform);
    // The glue gantry stays (a zero step on axis 9); the platform's axis is
    // the second one, so its travel is checked and its position booked.
    if (!TheMachine(m).MoveAxisPair(9, 0, {10, 10}, platform == 1 ? 1 : 12, step, Speed(sp[1])))
      return false;
    if (Stopped(m)) return true;
    TheMachine(m).SetOutput(platform == 1 ? 7 : 8, 1, 5);
  }
  // For a platform other than 1 or 2, only the change delay and the 100 ms wait run.
  if (!RunSleep(m, basic->m_ChangeDelay) || Stopped(m)) return true;
  if (platform == 1 || platform == 2) TheMachine(m).SetOutput(platform == 1 ? 7 : 8, 0, 5);
  // The clamp's output has no answer: the clamp is given 100 ms to open
  // before the platform counts as free for the next board.
  RunSleep(m, 100);
  return false;
}

namespace {

bool GlueDot(smt::Machine& m, int group, int head, int platform, int point) {
  const LampDot d = Services(m).lamp->Dot(group, platform, point);
  // Head 5 sends 10 and +height; any other head sends 6 and -height. The result is true only when
  // GlueStroke answers Ok.
  const int32_t height = head == 5 ? d.height : -d.height;
  return TheMachine(m).GlueStroke(static_cast<uint8_t>(head == 5 ? 10 : 6), height, {d.startSpeed, d.runSpeed}, 5, -d.valveOpen, d.valveClose, static_cast<uint16_t>(d.closeDelay), static_cast<uint16_t>(d.bottomDelay), 0) == smt::link::CommandResult::Ok;
}

int DotFailed(int platform, int point, int dot) {
  CLogFile::Instance().Write(true, "platform %d point %d: glue dot %d failed", platform, point + 1, dot);
  // Returning 0 lets the caller end the run as an early stop.
  return 0;
}

// 1 finished (home), 0 early, 2 handed to the place run.
int RunPlatformDispense(smt::Machine& m) {
  auto& s = Services(m);
  const SmtStrategy st = Strategy(m);
  const int mode = st.m_RunSelect;
  // Rows come from the placementRows hook. Without it the list is empty, and the first row search
  // returns 0.
  RunRows(m) = s.placementRows ? s.placementRows() : std::vector<PlacementRow>{};
  const int n = static_cast<int>(RunRows(m).size());
  if (auto d = Display(m)) d->Progress(0, n);
  const RunSelectors sel = Selectors(m);
  // The search starts after cursor: -1 starts at row 0, and a chosen row resumes after it.
  int cursor = sel.fromCurrentSmt ? ChosenRow(m, smt::job::RowKind::Placement) : -1;
  m.Part<smt::run::HeadRecords>().placeExtra1.row = m.Part<smt::run::HeadRecords>().placeExtra1.failedRow = -1;
  m.Part<smt::run::HeadRecords>().placeExtra1.failed = 0;
  // Both platforms start free, so the first waits in the paired modes pass at once.
  m.run.platformFreeEvent1.Set();
  m.run.platformFreeEvent2.Set();
  int firstBoards = 0;
  // Starting at 2 makes the alternating modes begin with platform 1.
  int platform = 2;
  if (auto v = s.vision.Get()) v->OpenMarkCamera();
  if (CurrentFeederGroup(m) < 0) {
    ShowMessage(RunText(m, "PartList.c_Message_20", "没有找到料架组 !"));
    return 0;
  }
  LampCounts counts = s.lamp->Counts();
  // One pass per board until finish reaches set.
  while (counts.finish < counts.set) {
    int next = cursor + 1;
    while (next < n && !RunRows(m)[static_cast<size_t>(next)].place) ++next;
    if (next >= n) return 0;
    cursor = next;
    if (!LookupFeedDirection(m, Feeders(m).CurrentIndex(), RunRows(m)[static_cast<size_t>(cursor)].feeder)) return 0;
    auto waitFree = [&](smt::platform::Event& e) { return WaitRunEvent(m, e, Timeouts(m).partner) == WaitResult::Signalled; };
    // Mode 9 always uses platform 1, and mode 10 alternates 1, 2, 1. Both unload before every
    // board.
    if (mode == 9) {
      platform = 1;
      if (UnloadPlatform(m, 1)) return 0;
    } else if (mode == 10) {
      platform = platform == 1 ? 2 : 1;
      if (UnloadPlatform(m, platform)) return 0;
    } else if (mode == 11) {
      if (!waitFree(m.run.platformFreeEvent1)) return 0;
      platform = 1;
      if (UnloadPlatform(m, 1)) return 0;
    } else {
      // Alternates, waiting for the other platform's free event. Only the first board on each
      // platform is unloaded here: boards 1 and 2 unload platforms 1 and 2 (firstBoards 0→1→2),
      // and later boards skip it.
      if (platform == 1) {
        if (!waitFree(m.run.platformFreeEvent2)) return 0;
        platform = 2;
        if (firstBoards < 2) {
          ++firstBoards;
          if (UnloadPlatform(m, 2)) return 0;
        }
      } else {
        if (!waitFree(m.run.platformFreeEvent1)) return 0;
        platform = 1;
        if (firstBoards == 0) {
          firstBoards = 1;
          if (UnloadPlatform(m, 1)) return 0;
        }
      }
    }
    if (Stopped(m)) return 0;
    // All Marks are measured before any dot is laid, so every row's offsets belong to this board.
    for (int i = 0; i < n; ++i)
      if (RunRows(m)[static_cast<size_t>(i)].place && AlignPlatformMarks(m, platform, i)) return 0;
    for (int i = 0; i < n; ++i) {
      if (!m.runContinue) return 0;
      if (auto d = Display(m)) d->ShowRow(cursor + 3);
      // Dots 1 to 3 use kinds 2 to 4, groups 0 to 2 and heads 5, 6, 6. RowState 9 is set before
      // the first dot and 10 after the third.
      if (DispensePlatformPoint(m, 2, platform, i) || Stopped(m)) return 0;
      RowState(m, i, 9, true);
      // A dot the machine did not lay ends the run (the row is not done).
      if (!GlueDot(m, 0, 5, platform, i)) return DotFailed(platform, i, 1);
      if (DispensePlatformPoint(m, 3, platform, i) || Stopped(m)) return 0;
      if (!GlueDot(m, 1, 6, platform, i)) return DotFailed(platform, i, 2);
      if (DispensePlatformPoint(m, 4, platform, i) || Stopped(m)) return 0;
      if (!GlueDot(m, 2, 6, platform, i)) return DotFailed(platform, i, 3);
      RowState(m, i, 10, true);
      if (!RunSleep(m, st.m_Interval) || Stopped(m)) return 0;
    }
    ++counts.finish;
    --counts.unfinish;
    s.lamp->SetCounts(counts);
    // Modes 9 and 10 clear the row display for the next board. The paired modes instead signal the
    // glued event of the platform just finished.
    if (mode == 9 || mode == 10) {
      if (auto d = Display(m)) d->ResetRowStates(smt::job::RowKind::Placement);
    } else {
      (platform == 1 ? m.run.platformGluedEvent1 : m.run.platformGluedEvent2).Set();
    }
    if (auto d = Display(m)) d->Progress(0, n);
    if (Stopped(m)) return 0;
  }
  // After the last board the counts reset to unfinish = set and finish = 0.
  counts.unfinish = counts.set;
  counts.finish = 0;
  s.lamp->SetCounts(counts);
  // The paired modes return 2 and leave ending the run to the place run.
  if (mode == 11 || mode == 12) return 2;
  if (!m.runContinue) return 0;
  m.resetDone = false;
  if (s.startHome) s.startHome();
  return 1;
}

}  // namespace

void PlatformDispenseThreadProc(smt::Machine& m) {
  if (auto d = Display(m)) d->EnableRunWindows(false);
  const int mode = Strategy(m).m_RunSelect;
  const int end = RunPlatformDispense(m);
  if (end == 2) return;  // the place run ends the run
  // Only 0 reaches here in modes 11 and 12, since a full pass returns 2.
  if (mode == 11 || mode == 12) {
    // The place run ends the run: it is told to stop and woken if it waits
    // for a glued platform.
    if (end != 1) m.runContinue = false;
    m.run.pauseEvent.Set();
    m.run.platformGluedEvent1.Set();
    m.run.platformGluedEvent2.Set();
    return;
  }
  // Modes 9 and 10 end the run here, counted as complete only when end is 1.
  FinishRun(m, end == 1);
}

}  // namespace smt::run
