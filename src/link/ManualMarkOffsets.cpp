/*
 * Records manual fiducial-mark offsets and starts the mark-to-mark alignment run. The current X/Y
 * step position is turned into a camera position in mm from per-axis pulse and camera-to-nozzle
 * settings. The board's mark coordinate is subtracted from it, and the rounded difference is
 * stored through the ManualMarkOwners port held as a part of the machine. Callers read the
 * geometry with CurrentMarkCameraGeometry and pass it to TakeMarkOffset. They take mark 1 before
 * mark 2, because taking mark 1 clears mark 2. StartMarkToMark runs its checks, claims the
 * machine's busy flag and hands the alignment to a worker thread that releases the flag.
 */
#include "link/ManualMarkOffsets.h"

#include <mutex>

#include "core/Machine.h"
#include "core/MachineState.h"
#include "link/MachineGuards.h"
#include "platform/DecimalRounding.h"
#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"
#include "settings/SettingsStores.h"

namespace smt::link {
namespace {
// Held as a machine part, so each machine has its own port.
struct ManualMarkPorts {
  smt::platform::Port<ManualMarkOwners> owners{"ManualMarkOwners"};
};
}  // namespace

smt::platform::Port<ManualMarkOwners>& ManualMarkPortOf(smt::Machine& machine) { return machine.Part<ManualMarkPorts>().owners; }

// Each product is truncated to int on its own before combining. Example: pulse 100,
// cameraToNozzle1 12.345, origin 1.5, current 500 gives a = 1234, b = 150 and (1234 - 150 + 500) /
// 100 = 15.84 mm. A zero pulse returns 0 instead of dividing by zero.
double CameraPositionMm(double pulse, double cameraToNozzle1, double origin, int32_t current) {
  if (pulse == 0) return 0;
  const int a = static_cast<int>(pulse * cameraToNozzle1);
  const int b = static_cast<int>(pulse * origin);
  return (static_cast<double>(a) - b + current) / pulse;
}

double RoundTo4(double v) { return smt::platform::RoundDecimals(v, 4); }

// A field keeps its MarkCameraGeometry default when its settings section is absent.
MarkCameraGeometry CurrentMarkCameraGeometry(smt::Machine& machine) {
  MarkCameraGeometry g;
  auto& stores = smt::settings::SettingsStores::Of(machine);
  if (auto p = stores.machine.Pulse()) {
    g.xPulse = p->m_X_Pulse;
    g.yPulse = p->m_Y_Pulse;
  }
  if (auto b = stores.machine.Basic()) {
    g.xCameraToNozzle1 = b->m_X_CameraToNozzle1;
    g.yCameraToNozzle1 = b->m_Y_CameraToNozzle1;
  }
  return g;
}

// A mark of 1 writes the mark 1 pair and any other value writes the mark 2 pair. The same refusal
// text is shown for a missing board and for either out-of-range offset.
bool TakeMarkOffset(smt::Machine& machine, int mark, const std::string& refusal, const MarkCameraGeometry& g) {
  ManualMarkOwners& r = *ManualMarkPortOf(machine);
  MarkBoard board;
  if (!r.CurrentBoard(board)) {
    smt::platform::ShowMessage(refusal);
    return false;
  }
  const double x = CameraPositionMm(g.xPulse, g.xCameraToNozzle1, board.originX, machine.curX);
  const double y = CameraPositionMm(g.yPulse, g.yCameraToNozzle1, board.originY, machine.curY);
  MarkOffsetValues v = r.Offsets();
  // These references point into the local copy v, so nothing reaches the store until StoreOffsets.
  double& ox = mark == 1 ? v.m_dMark1OffsetX : v.m_dMark2OffsetX;
  double& oy = mark == 1 ? v.m_dMark1OffsetY : v.m_dMark2OffsetY;
  const double dx = x - (mark == 1 ? board.mark1X : board.mark2X);
  if (!OffsetInRange(dx)) {
    smt::platform::ShowMessage(refusal);
    return false;
  }
  // A valid X offset stays even when Y is then refused.
  ox = RoundTo4(dx);
  const double dy = y - (mark == 1 ? board.mark1Y : board.mark2Y);
  if (!OffsetInRange(dy)) {
    r.StoreOffsets(v);
    smt::platform::ShowMessage(refusal);
    return false;
  }
  oy = RoundTo4(dy);
  v.m_bManualMarkOffset = 1;
  // Taking mark 1 zeroes mark 2, so mark 2 has to be taken after mark 1.
  if (mark == 1) v.m_dMark2OffsetX = v.m_dMark2OffsetY = 0;
  r.StoreOffsets(v);
  // The step conversion gets the values just stored, including the zeroed mark 2 pair.
  r.ConvertPointToSteps(v.m_dMark1OffsetX, v.m_dMark1OffsetY, v.m_dMark2OffsetX, v.m_dMark2OffsetY);
  return true;
}

void ResetMarkOffsets(smt::Machine& machine) {
  ManualMarkPortOf(machine)->StoreOffsets(MarkOffsetValues{});
}

bool StartMarkToMark(smt::Machine& machine, const std::function<void(int, const std::string&)>& setInfo) {
  ManualMarkOwners& r = *ManualMarkPortOf(machine);
  if (r.PartRowCount() <= 0) {
    smt::platform::ShowMessage(r.EmptyListText());
    return false;
  }
  if (r.SmtThreadBusy()) {
    setInfo(1, smt::platform::WindowText("JobMessagesConfig", "JobMessages.c_SmtThreadBusy", "Smt thread is busy !"));
    return false;
  }
  if (r.FeedThreadBusy()) {
    setInfo(1, smt::platform::WindowText("JobMessagesConfig", "JobMessages.c_FeedThreadBusy", "Feed thread is busy !"));
    return false;
  }
  if (r.ConveyorThreadBusy()) {
    setInfo(2, smt::platform::WindowText("JobMessagesConfig", "JobMessages.c_ConveyorThreadBusy", "Conveyor thread is busy !"));
    return false;
  }
  if (!CheckMachineGuards(machine, true, true)) return false;
  MarkBoard board;
  if (!r.CurrentBoard(board)) return false;
  // The busy flag is released by BusyRelease inside the worker, or right below if the thread never
  // starts.
  if (!machine.TryClaimBusy()) {
    smt::platform::ShowMessage(kRunning);
    return false;
  }
  // The board is captured by value because the local ends with this call. r and machine are
  // captured by reference, so they must outlive the thread.
  const bool started = smt::platform::WorkerThreads::Instance().Start("MarkToMark", [&r, board, &machine](std::stop_token) {
    smt::BusyRelease busy(machine);
    r.SetAlignmentBase(board);
    smt::platform::RunOnGui([&r] { r.OpenMarkCamera(); });
    r.AlignBoardMarks();
  });
  if (!started) machine.ReleaseBusy();
  return started;
}

// The forms for the machine in use.

}  // namespace smt::link
