/*
 * Moves the machine so that a chosen device sits over the point of the selected row of a
 * placement, dispense or drill list, as a check of the job's coordinates; the platform tests do
 * the same for the placement list. Prepare checks the guards and the row and reads its point in
 * millimetres. BoardPointTarget, or the plain scaling in OnPlatformTest, turns it into steps, the
 * device's offset is subtracted, and the result is left in machine_.motion's targets. StartWorker
 * then claims the machine as busy and runs RunMove on a worker thread with a code that picks the
 * command and the targets it reads. onDone is called with RunMove's result.
 */
#include "job/CoordinateTests.h"
#include "platform/FileCellText.h"

#include <cmath>

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "job/CurrentBoard.h"
#include "job/WorkRecords.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "link/ProcessCommands.h"
#include "platform/FileCell.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"
#include "settings/SettingsStores.h"

namespace smt::job {

namespace {

// Truncates toward zero. Each term of a target is truncated on its own before the terms are added:
// with 10 steps per mm, a panel offset of 0.25 mm and a point at 0.25 mm give 2 + 2 = 4 steps, not
// 5.
int32_t T(double v) { return static_cast<int32_t>(std::trunc(v)); }

}  // namespace

// Steps of a board point in panel (panelRow, panelCol). When marks are not in use or not measured,
// the panel offset and origin are scaled and the point is added. With only mark 1 set, mark 1's
// measured deviation shifts the point. With two marks, the point is corrected for both marks'
// deviations: in the panel's own coordinates when marks are per panel, and otherwise in the
// board's.
std::pair<int32_t, int32_t> BoardPointTarget(const smt::Machine& machine, double x, double y, int panelRow, int panelCol, const MarkMeasurement& m) {
  const double xp = machine.steps.xPulsePerMm, yp = machine.steps.yPulsePerMm;
  const double colOff = panelCol * machine.board.panelColPitch, rowOff = panelRow * machine.board.panelRowPitch;
  if (!machine.board.useMarks || !m.m_bMarkMeasured)
    return {T((colOff + machine.board.originX) * xp) + T(x * xp), T((rowOff + machine.board.originY) * yp) + T(y * yp)};
  // Mark 2 at exactly 0,0 counts as no second mark: only mark 1's shift, already in steps, is
  // added.
  if (machine.board.mark2X == 0 && machine.board.mark2Y == 0)
    return {T((colOff + machine.board.originX) * xp) + machine.correction.mark1DevStepsX + T(x * xp),
            T((rowOff + machine.board.originY) * yp) + machine.correction.mark1DevStepsY + T(y * yp)};
  if (machine.board.marksPerPanel) {
    const auto [cx, cy] = CorrectPointByTwoMarks(machine.board.mark1X, machine.board.mark1Y, machine.board.mark2X, machine.board.mark2Y, m.m_dMark1DevX,
                                                 m.m_dMark1DevY, m.m_dMark2DevX, m.m_dMark2DevY, x, y);
    return {T((colOff + machine.board.originX) * xp) + machine.correction.mark1DevStepsX + T(cx * xp) + machine.board.mark1StepsX,
            T((rowOff + machine.board.originY) * yp) + machine.correction.mark1DevStepsY + T(cy * yp) + machine.board.mark1StepsY};
  }
  // For marks on the whole board, the panel offset is added to the point before correction, so the
  // correction sees where the point lies on the board. The origin then comes in as steps.
  const auto [cx, cy] = CorrectPointByTwoMarks(machine.board.mark1X, machine.board.mark1Y, machine.board.mark2X, machine.board.mark2Y, m.m_dMark1DevX,
                                               m.m_dMark1DevY, m.m_dMark2DevX, m.m_dMark2DevY, x + colOff, y + rowOff);
  return {T(cx * xp) + machine.board.originStepsX + machine.correction.mark1DevStepsX + machine.board.mark1StepsX,
          T(cy * yp) + machine.board.originStepsY + machine.correction.mark1DevStepsY + machine.board.mark1StepsY};
}

// Fills in the row's point in millimetres, the panel of the first board not skipped and the row's
// head. Returns false when the guards refuse, the test row is out of range, the shown PCB is not
// found, no board is found that is not skipped, or the point cannot be read.
bool CoordinateTests::Prepare(RowKind list, double& x, double& y, int& panelRow, int& panelCol, int& row, int& head) {
  if (!smt::link::CheckMachineGuards(machine_)) return false;
  row = logic_.State(list).testRow;
  if (row < 0 || row >= logic_.RowCount(list)) {
    smt::platform::ShowMessage(logic_.Text("PartList.c_Message_05"));
    return false;
  }
  if (logic_.job.pcbs.FindPcbIndex(logic_.job.shownPcbName) < 0 || !FirstBoardNotSkipped(machine_.board, panelRow, panelCol)) {
    smt::platform::ShowMessage(logic_.Text("PartList.c_Message_06"));
    return false;
  }
  try {
    RowPoint p;
    if (list == RowKind::Placement) {
      const PlacementRecord& r = logic_.PlacementRows()[static_cast<size_t>(row)].record;
      p = ShownPlacementPoint(r, row + 1);
      // Only placement rows carry a head; dispense and drill rows use head 0.
      head = r.head;
    } else if (list == RowKind::Dispense) {
      p = DispenseRowPoint(logic_.DispenseRows()[static_cast<size_t>(row)].record, row + 1);
      head = 0;
    } else {
      p = DrillRowPoint(logic_.DrillRows()[static_cast<size_t>(row)].record, row + 1);
      head = 0;
    }
    x = p.x;
    y = p.y;
  } catch (const smt::platform::FileCellError& e) {
    smt::platform::ShowMessage(smt::platform::FileCellRefusalText(e));
    return false;
  }
  return true;
}

// Targets are in machine steps. Each device's offset from the reference point is subtracted so
// that the device itself lands on the row's point; the drill uses no offset, and with automatic
// nozzle change neither does the nozzle.
void CoordinateTests::RunListTest(RowKind list, Device device) {
  double x = 0, y = 0;
  int pr = 0, pc = 0, row = -1, head = 0;
  if (!Prepare(list, x, y, pr, pc, row, head)) return;
  auto [tx, ty] = BoardPointTarget(machine_, x, y, pr, pc, marks);
  switch (device) {
    case Device::Nozzle:
      if (!autoChangeNozzle()) {
        tx -= NozzleOffsetX(machine_, head);
        ty -= NozzleOffsetY(machine_, head);
      }
      break;
    case Device::DispenseHead:
      tx -= machine_.steps.dispenseHeadOffsetX;
      ty -= machine_.steps.dispenseHeadOffsetY;
      break;
    case Device::Drill:
      break;
    case Device::Camera:
      tx -= machine_.steps.cameraOffsetX;
      ty -= machine_.steps.cameraOffsetY;
      // The camera is lit and opened before the move starts.
      camera_->FeederLightOnce();
      camera_->OpenMarkCamera();
      break;
  }
  machine_.motion.targetX = tx;
  machine_.motion.targetY = ty;
  // Code 64 moves X and Y together, by the distances from curX and curY to the targets.
  StartWorker(64);
}

void CoordinateTests::OnSuctionTest() { RunListTest(RowKind::Placement, Device::Nozzle); }
void CoordinateTests::OnCameraTest() { RunListTest(RowKind::Placement, Device::Camera); }
void CoordinateTests::OnDisHeadTest() { RunListTest(RowKind::Dispense, Device::DispenseHead); }
void CoordinateTests::OnDisCameraTest() { RunListTest(RowKind::Dispense, Device::Camera); }
void CoordinateTests::OnDrillTest() { RunListTest(RowKind::Drill, Device::Drill); }
void CoordinateTests::OnDrillCameraTest() { RunListTest(RowKind::Drill, Device::Camera); }

// Always tests the selected placement row, scaled from millimetres with no mark correction. Tests
// to Y2 add Y2's offset against Y1. The grout tests use the offsets of nozzles 5 and 6, and
// Nozzle1 uses no offset.
void CoordinateTests::OnPlatformTest(PlatformTest which) {
  double x = 0, y = 0;
  int pr = 0, pc = 0, row = -1, head = 0;
  if (!Prepare(RowKind::Placement, x, y, pr, pc, row, head)) return;
  const double xp = machine_.steps.xPulsePerMm, yp = machine_.steps.yPulsePerMm;
  int32_t px = T(x * xp) + T((pc * machine_.board.panelColPitch + machine_.board.originX) * xp);
  int32_t py = T(y * yp) + T((pr * machine_.board.panelRowPitch + machine_.board.originY) * yp);
  const int code = static_cast<int>(which);
  const bool y2 = which == PlatformTest::Grout1ToY2 || which == PlatformTest::Grout2ToY2 ||
                  which == PlatformTest::CameraToY2;
  if (y2) {
    px += machine_.steps.y2ToY1OffsetX;
    py += machine_.steps.y2ToY1OffsetY;
  }
  int32_t ox = 0, oy = 0;
  switch (which) {
    case PlatformTest::Grout1ToY1: case PlatformTest::Grout1ToY2: ox = NozzleOffsetX(machine_, 5); oy = NozzleOffsetY(machine_, 5); break;
    case PlatformTest::Grout2ToY1: case PlatformTest::Grout2ToY2: ox = NozzleOffsetX(machine_, 6); oy = NozzleOffsetY(machine_, 6); break;
    case PlatformTest::CameraToY1: case PlatformTest::CameraToY2: ox = machine_.steps.cameraOffsetX; oy = machine_.steps.cameraOffsetY; break;
    case PlatformTest::Nozzle1ToY1: break;
    case PlatformTest::Nozzle2ToY1: ox = NozzleOffsetX(machine_, 2); oy = NozzleOffsetY(machine_, 2); break;
    case PlatformTest::Nozzle3ToY1: ox = NozzleOffsetX(machine_, 3); oy = NozzleOffsetY(machine_, 3); break;
    case PlatformTest::Nozzle4ToY1: ox = NozzleOffsetX(machine_, 4); oy = NozzleOffsetY(machine_, 4); break;
  }
  px -= ox;
  py -= oy;
  if (which == PlatformTest::CameraToY1 || which == PlatformTest::CameraToY2)
    camera_->OpenMarkCamera();
  // The enum value is the worker code. From 536 up, the move goes to targetX/targetY and runs as
  // code 536. Below 536, X goes to targetX2, and Y goes to targetY2 for the Y2 tests and to
  // targetY otherwise.
  if (code >= 536) {
    machine_.motion.targetX = px;
    machine_.motion.targetY = py;
  } else {
    machine_.motion.targetX2 = px;
    if (y2) machine_.motion.targetY2 = py;
    else machine_.motion.targetY = py;
  }
  StartWorker(code >= 536 ? 536 : code);
}

// Runs on the worker. Sends the move for `code` at the pick-part speeds, taking X's from the first
// speed record and Y's from the second. Each axis moves by the distance from its current position
// to its target. An unknown code returns false and sends nothing.
bool CoordinateTests::RunMove(smt::Machine& machine, int code) {
  const auto speed = smt::settings::SettingsStores::Of(machine).speed.Record(smt::settings::SpeedUse::PickPart);
  const auto xs = speed[0], ys = speed[1];
  switch (code) {
    case 64:
      return smt::link::SendCmd64MoveXY(machine, machine.motion.targetX - machine.curX, xs.start, xs.normal, machine.motion.targetY - machine.curY, ys.start,
                                        ys.normal, 0, 0, 0, 0, 128);
    case 530: case 532: case 534:
      return smt::link::SendCmd53DispenseMove(machine, 9, machine.motion.targetX2 - machine.motion.curPlatform[0], xs.start, xs.normal, 1,
                                              machine.motion.targetY - machine.curY, ys.start, ys.normal);
    case 531: case 533: case 535: {
      const int32_t d1 = machine.motion.targetX2 - machine.motion.curPlatform[0];
      const int32_t d2 = machine.motion.targetY2 - machine.motion.curPlatform[1];
      // Only code 535 records the platform distances it moved.
      if (code == 535) {
        machine.motion.lastPlatformDelta[0] = d1;
        machine.motion.lastPlatformDelta[1] = d2;
      }
      return smt::link::SendCmd53DispenseMove(machine, 9, d1, xs.start, xs.normal, 12, d2, ys.start, ys.normal);
    }
    case 536:
      return smt::link::SendCmd53DispenseMove(machine, 0, machine.motion.targetX - machine.curX, xs.start, xs.normal, 1, machine.motion.targetY - machine.curY,
                                              ys.start, ys.normal);
    default:
      return false;
  }
}

void CoordinateTests::StartWorker(int code) {
  m_nCoordTestCode = code;
  // The busy state is claimed here, before the worker exists; a second test
  // meanwhile is refused as running.
  if (!smt::TryClaimMachineBusy(machine_)) {
    smt::platform::ShowMessage(smt::link::kRunning);
    return;
  }
  // onDone is copied into the worker, so the worker does not read this object's member while it
  // runs; machine_ is captured by reference.
  auto done = onDone;
  const bool started = smt::platform::WorkerThreads::Instance().Start("CoordTest", [&machine = machine_, code, done](std::stop_token) {
    bool moved = false;
    {
      // The busy state is released when this scope ends, before done runs, so the callback may
      // start another test.
      smt::BusyRelease release(machine);
      if (smt::link::RuntimeOf(machine).UsesSerial()) smt::link::SendCmd60SetState(machine, 0, 0);
      moved = RunMove(machine, code);
    }
    if (done) done(moved);
  });
  // When no thread starts, no BusyRelease will run, so the claim is released here.
  if (!started) smt::ReleaseMachineBusy(machine_);
}

}  // namespace smt::job
