/*
 * Swaps nozzles between heads and library seats. SeatMoveOf gathers what both sequences need from
 * the settings: clamp or fork library, the seat record, the seat path shifted by the head's
 * offset, the auto-nozzle speeds, the delay and the exit offset. ReturnNozzleToLibrary and
 * PickNozzleFromLibrary then send XY, Z and cover-output commands over the link, checking the
 * pause gate between steps. NozzleState is shared: headNozzle holds seat+1 per head (0 for none),
 * and the seats' flags say which seats are filled; both change at the moment of transfer. The
 * listener installed per machine is told of each change.
 */
#include "library/NozzleChange.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "core/MachineState.h"
#include "library/LibraryRows.h"
#include "library/NozzleLibrary.h"
#include "library/NozzleStrategy.h"
#include "link/Link.h"
#include "link/LinkBytes.h"
#include "link/LinkGlobals.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/MotionGlobals.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"
#include "settings/SettingsStores.h"

namespace smt::library {

namespace {

// The listener the shell installed on the machine.
struct InstalledListener {
  // Guards only the listener, against installing and reading it at the same time.
  std::mutex mutex;
  NozzleStateListener listener;
};
InstalledListener& ListenerOf(smt::Machine& machine) { return machine.Part<InstalledListener>(); }

void Notify(smt::Machine& machine, int head, int seat, bool taken) {
  // The listener is copied under the lock and called outside it, so a listener that installs
  // another one does not deadlock.
  NozzleStateListener l;
  {
    InstalledListener& installed = ListenerOf(machine);
    std::lock_guard lk(installed.mutex);
    l = installed.listener;
  }
  if (l) l(head, seat, taken);
}

smt::settings::SpeedRecord NozzleSpeeds(smt::Machine& machine) {
  // Index 0 is X, 1 is Y, 2 is Z, and 3 is the Z speed that ZMove's useZ2Speed selects.
  return smt::settings::SettingsStores::Of(machine).speed.Record(smt::settings::SpeedUse::AutoNozzle);
}

// Waits `ms` (at most 10 s) in short slices.
void Delay(int ms) {
  // A negative value becomes 0; 15000 becomes 10000.
  ms = std::clamp(ms, 0, 10000);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

struct HeadOffset {
  int32_t x = 0, y = 0;
};
HeadOffset OffsetOfHead(smt::Machine& machine, int head) {
  // Head 1 is the reference, so its offset is zero; head numbers outside 2..8 also get zero. The
  // geometry arrays are indexed by head number.
  if (head < 2 || head > 8) return {};
  const auto geo = smt::settings::SettingsStores::Of(machine).machine.Geometry();
  return {geo->table.nNozzleToNozzle1X[head], geo->table.nNozzleToNozzle1Y[head]};
}

// The seat and the in/out position (the entrance) of a seat for a head. A
// fork library slides the nozzle between the two; a clamp library (the
// 19-seat magazine) lowers the head at the entrance with the clamp open.
struct SeatPath {
  int32_t seatX, seatY, outX, outY;
  bool slides;  // fork library with the entrance elsewhere than the seat
};
SeatPath PathOf(smt::Machine& machine, const NozzleSeatRecord& r, int head, bool clamp) {
  const HeadOffset o = OffsetOfHead(machine, head);
  // The head is sent to the seat minus its offset, so that its own nozzle lands there: seat X 1000
  // with offset 200 gives 800.
  SeatPath p{r.nX - o.x, r.nY - o.y, r.nEntranceX - o.x, r.nEntranceY - o.y, false};
  p.slides = !clamp && (p.outX != p.seatX || p.outY != p.seatY);
  return p;
}

// The library exit: with m_InAndOutExtern on, the head leaves (and comes
// back) along Y by m_Distance beyond the in/out position. 0 when off.
int32_t ExitOffset(smt::Machine& machine) {
  const NozzleListSettings s = TheNozzleLibrary(machine).Settings();
  if (!s.m_InAndOutExtern) return 0;
  const double yPulse = smt::settings::SettingsStores::Of(machine).machine.Pulse()->m_Y_Pulse;
  return ToSteps(s.m_Distance, yPulse);
}

bool Gate(smt::Machine& machine, bool wait) { return !wait || PassPauseGate(machine); }

// What taking a nozzle from a seat and putting one back both set up: the
// library's kind, the seat, its path for the head, speeds, delay and exit.
struct SeatMove {
  bool clamp;
  NozzleSeatRecord seat;
  SeatPath path;
  smt::settings::SpeedRecord speeds;
  int delay;
  int32_t exit;
};
SeatMove SeatMoveOf(smt::Machine& machine, int seat, int head) {
  // A non-zero m_19NozzleLibrary selects the clamp library.
  const bool clamp = NozzleStrategyOf(machine).m_19NozzleLibrary != 0;
  const NozzleSeatRecord r = machine.Part<smt::library::NozzleState>().seats.Get(seat);
  const SeatPath p = PathOf(machine, r, head, clamp);
  return {clamp, r, p, NozzleSpeeds(machine), TheNozzleLibrary(machine).Settings().m_Delay, ExitOffset(machine)};
}

}  // namespace

// Unknown types give 0 heads, so callers refuse every head number for them.
int HeadsOfMachineType(int machineType) {
  switch (machineType) {
    case 0: case 1: return 1;
    case 2: case 5: case 10: return 2;
    case 3: case 4: case 6: return 4;
    case 7: case 8: return 8;
    default: return 0;
  }
}

std::optional<ZMove> ZMoveToHeight(int machineType, int head, int32_t targetZ, int32_t currentZ) {
  // Types 7 and 8 move each head on its own axis by target minus current. Otherwise heads 1 and 2
  // share one axis, as do 3 and 4, with opposite signs: from Z 500 to 0, head 1 moves +500 and
  // head 2 moves -500.
  if (machineType == 7 || machineType == 8) {
    if (head < 1 || head > 8) return std::nullopt;
    return ZMove{static_cast<uint8_t>(31 + head), targetZ - currentZ, false};
  }
  if (machineType == 9 || machineType < 0 || machineType > 10) return std::nullopt;
  switch (head) {
    case 1: return ZMove{2, currentZ - targetZ, false};
    case 2: return ZMove{2, targetZ - currentZ, false};
    case 3: return ZMove{3, currentZ - targetZ, true};
    case 4: return ZMove{3, targetZ - currentZ, true};
    default: return std::nullopt;
  }
}

bool MoveHeadZ(smt::Machine& machine, int machineType, int head, int32_t targetZ, const smt::settings::SpeedRecord& speeds) {
  if (head < 1 || head > 8) return false;
  const auto m = ZMoveToHeight(machineType, head, targetZ, machine.curZ[head - 1].load());
  // Zero steps sends nothing and reports success.
  if (!m || m->steps == 0) return true;
  const auto& pair = m->useZ2Speed ? speeds[3] : speeds[2];
  return smt::link::SendCmd61MoveAxis(machine, m->axis, m->steps, pair.start, pair.normal);
}

bool MoveXYTo(smt::Machine& machine, int32_t x, int32_t y, const smt::settings::SpeedRecord& speeds, uint8_t mode) {
  // The targets are stored first; the move sent is relative to the current position.
  machine.motion.targetX = x;
  machine.motion.targetY = y;
  // On a serial link a state command goes before every XY move.
  if (smt::link::RuntimeOf(machine).UsesSerial()) smt::link::SendCmd60SetState(machine, 0, 0);
  return smt::link::SendCmd64MoveXY(machine, x - machine.curX.load(), speeds[0].start, speeds[0].normal, y - machine.curY.load(),
                                    speeds[1].start, speeds[1].normal, 0, 0, 0, 0, mode);
}

std::array<uint8_t, 11> OutputFrame(uint8_t output, uint8_t state) {
  // The checksum is bytes 1 to 5 summed modulo 256; output 7, state 1 gives 0+4+3+7+1 = 15.
  const uint8_t sum = static_cast<uint8_t>(0x00 + 0x04 + 0x03 + output + state);
  return {0xEE, 0x00, 0x04, 0x03, output, state, sum, 0xFF, 0xFC, 0xFF, 0xFF};
}

bool SetMagazineCover(smt::Machine& machine, int state) {
  // Output 7 directly, without the command trace and the pump buttons.
  const uint8_t s = state ? 1 : 0;
  // With no active link the cover is not touched. Serial sends two bytes; other link forms get the
  // longer payload built by ByteWriter.
  smt::link::Link* link = smt::link::RuntimeOf(machine).ActiveLink();
  if (!link) return false;
  if (link->Form() == smt::link::LinkForm::Serial) return link->SendFrame(0x03, {7, s});
  return link->SendFrame(0x03, smt::link::ByteWriter().U8(7).U8(s).U16(5).Take());
}

bool PassPauseGate(smt::Machine& machine) {
  // A pause lasts as long as the operator wants; a stop or the program's
  // shut-down ends the wait.
  while (!machine.run.pauseEvent.Wait(std::chrono::milliseconds(100))) {
    if (!machine.runContinue || smt::platform::WorkerThreads::Instance().ShuttingDown()) return false;
  }
  return machine.runContinue.load();
}

bool ReturnNozzleToLibrary(smt::Machine& machine, int head, bool waitPauseGate, bool showState) {
  if (head < 1 || head > kHeadCount) {
    smt::platform::ShowMessage(kHeaderError);
    return false;
  }
  // headNozzle holds seat+1; 0 means the head holds nothing, which counts as returned.
  const int nozzle = machine.Part<smt::library::NozzleState>().headNozzle[head - 1].load();
  if (nozzle == 0) return true;
  const int seat = nozzle - 1;
  if (seat < 0 || seat >= kSeatCount) {
    // A held number without a seat cannot be put anywhere.
    smt::platform::ShowMessage(kHeaderOrNozzleError);
    return false;
  }
  // The seat already holds a nozzle, so nothing is put into it.
  if (machine.Part<smt::library::NozzleState>().seats.HasNozzle(seat)) {
    smt::platform::ShowMessage(kLibraryHasNozzle);
    return false;
  }
  const int type = machine.machineType.load();
  if (head > HeadsOfMachineType(type)) {
    smt::platform::ShowMessage(kSmtHeaderError);
    return false;
  }
  const auto [clamp, r, p, speeds, delay, exit] = SeatMoveOf(machine, seat, head);

  // A stopped or paused run moves nothing.
  if (!Gate(machine, waitPauseGate)) return false;
  // Come in along the library exit first.
  if (exit != 0 && (!MoveXYTo(machine, p.outX, p.outY + exit, speeds, 0x80) || !Gate(machine, waitPauseGate))) return false;
  if (clamp) {
    if (!SetMagazineCover(machine, 1)) return false;
    Delay(delay);
  }
  Delay(200);
  if (!MoveXYTo(machine, p.outX, p.outY, speeds, 0x80) || !Gate(machine, waitPauseGate)) return false;
  if (!MoveHeadZ(machine, type, head, r.nEntranceZHead[head - 1], speeds) || !Gate(machine, waitPauseGate)) return false;
  // Fork library: the nozzle slides from the entrance into the fork at the lowered height.
  if (p.slides && !MoveXYTo(machine, p.seatX, p.seatY, speeds, 0)) return false;
  // The clamp closes on the nozzle before the head lifts away from it.
  if (clamp) {
    if (!SetMagazineCover(machine, 0)) return false;
    Delay(delay);
  }
  // The records change once the nozzle is seated, before the lift; a failure after this point
  // still leaves the seat marked as filled.
  machine.Part<smt::library::NozzleState>().headNozzle[head - 1] = 0;
  machine.Part<smt::library::NozzleState>().seats.SetHasNozzle(seat, true);
  if (showState) Notify(machine, head, seat, false);
  if (!Gate(machine, waitPauseGate)) return false;
  // Lift to Z 0, then slide the empty head back out to the entrance on a fork library.
  if (!MoveHeadZ(machine, type, head, 0, speeds) || !Gate(machine, waitPauseGate)) return false;
  if (p.slides && (!MoveXYTo(machine, p.outX, p.outY, speeds, 0x80) || !Gate(machine, waitPauseGate))) return false;
  return true;
}

bool PickNozzleFromLibrary(smt::Machine& machine, int head, int nozzle, bool waitPauseGate, bool showState) {
  // Nozzle numbers are seat+1, so 1..kSeatCount.
  if (head < 1 || nozzle < 1 || head > kHeadCount || nozzle > kSeatCount) {
    smt::platform::ShowMessage(kHeaderOrNozzleError);
    return false;
  }
  const int type = machine.machineType.load();
  if (head > HeadsOfMachineType(type)) {
    smt::platform::ShowMessage(kSmtHeaderError);
    return false;
  }
  // Any held nozzle goes back first, even the one asked for: it is then picked again from its
  // seat.
  if (machine.Part<smt::library::NozzleState>().headNozzle[head - 1] != 0 && !ReturnNozzleToLibrary(machine, head, waitPauseGate, showState)) return false;
  const int seat = nozzle - 1;
  // An empty seat is taken to mean another head holds that nozzle; that head returns it, without
  // notifying, before the pick.
  if (!machine.Part<smt::library::NozzleState>().seats.HasNozzle(seat)) {
    int holder = 0;
    for (int k = 1; k <= kHeadCount && !holder; ++k)
      if (k != head && machine.Part<smt::library::NozzleState>().headNozzle[k - 1] == nozzle) holder = k;
    if (!holder) {
      smt::platform::ShowMessage(kLibraryHasNoNozzle);
      return false;
    }
    if (!ReturnNozzleToLibrary(machine, holder, waitPauseGate, false)) return false;
  }
  const auto [clamp, r, p, speeds, delay, exit] = SeatMoveOf(machine, seat, head);

  if (!Gate(machine, waitPauseGate)) return false;
  // Go to the entrance, then slide into the seat on a fork library, so the head is above the
  // nozzle before it comes down.
  if (!MoveXYTo(machine, p.outX, p.outY, speeds, 0x80) || !Gate(machine, waitPauseGate)) return false;
  if (p.slides && (!MoveXYTo(machine, p.seatX, p.seatY, speeds, 0x80) || !Gate(machine, waitPauseGate))) return false;
  if (clamp) {
    if (!SetMagazineCover(machine, 1)) return false;
    Delay(delay);
  }
  if (!MoveHeadZ(machine, type, head, r.nEntranceZHead[head - 1], speeds) || !Gate(machine, waitPauseGate)) return false;
  // Fork library: the head, still low, slides the nozzle out of the fork to the entrance.
  if (p.slides && !MoveXYTo(machine, p.outX, p.outY, speeds, 0)) return false;
  // Held from the moment the head has left the seat.
  machine.Part<smt::library::NozzleState>().headNozzle[head - 1] = nozzle;
  machine.Part<smt::library::NozzleState>().seats.SetHasNozzle(seat, false);
  if (showState) Notify(machine, head, seat, true);
  if (!Gate(machine, waitPauseGate)) return false;
  // Lift before the clamp closes, so the nozzle is clear of the seat.
  if (!MoveHeadZ(machine, type, head, 0, speeds)) return false;
  if (clamp) {
    if (!SetMagazineCover(machine, 0)) return false;
    Delay(delay);
  }
  if (!Gate(machine, waitPauseGate)) return false;
  // Leave from wherever the head now is, along Y by the exit offset.
  if (exit != 0) {
    if (!MoveXYTo(machine, machine.curX.load(), machine.curY.load() + exit, speeds, 0x80) || !Gate(machine, waitPauseGate)) return false;
  }
  return true;
}


// Replaced under the same mutex Notify reads with; an empty listener ends the notices.
void SetNozzleStateListener(smt::Machine& machine, NozzleStateListener listener) {
  InstalledListener& l = ListenerOf(machine);
  std::lock_guard lk(l.mutex);
  l.listener = std::move(listener);
}

}  // namespace smt::library
