/*
 * Drives the machine through the feeder list's test actions: moving a nozzle or the camera over a
 * feeder row's pick point, picking a part and carrying it over a vision camera, putting it back,
 * and feeding one row or a whole list. Each test reads the row's record, turns millimetres into
 * axis steps with TruncToSteps against the pulse settings, and sends link commands. Settings are
 * read from SettingsStores on each call. XY moves share one pattern: set
 * machine_.motion.targetX/Y, call CheckDetourZones, send the serial state command on a serial
 * link, run DetourMove, then make the final move. Feeds dispatch on the row's feed-mode name
 * through names_, and waits go through Pause so that a stop request ends them early.
 */
#include "feeder/FeederTestMotions.h"

#include "platform/DecimalRounding.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/MachineState.h"
#include "feeder/AutoFeeders.h"
#include "feeder/FeederNozzles.h"
#include "feeder/FeederServices.h"
#include "link/WindowPanels.h"
#include "link/LinkGlobals.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/MotionGlobals.h"
#include "link/MotionSettings.h"
#include "link/ProcessCommands.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"
#include "settings/PulseMath.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"
#include "feeder/FeederFieldTexts.h"

namespace smt::feeder {

using smt::platform::FormatDouble;
using smt::platform::ShowMessage;
using smt::settings::SettingsStores;
using smt::settings::SpeedUse;
using smt::settings::TruncToSteps;

namespace {

// Flag byte sent with the final XY move of a test and with each detour leg; the drag pin's
// relative moves send kNoMasterResetFlag instead.
constexpr uint8_t kMasterResetFlag = 0x80;
constexpr uint8_t kNoMasterResetFlag = 0x40;
// Speed record pairs.
enum SpeedIndex { kSpX = 0, kSpY = 1, kSpZ1 = 2, kSpA1 = 4, kSpWestWalk = 8, kSpWestLift = 9, kSpNorthWalk = 10,
                  // Indexes into the pick-part speed record, where each entry holds a start speed
                  // and a normal speed.
                  kSpNorthLift = 11, kSpEastWalk = 12, kSpEastLift = 13, kSpAutoWalk1 = 14 };

// The letter the feeder number starts with (0 for none).
char SideOf(const FeederRow& r) { return r.Number().empty() ? 0 : r.Number()[0]; }

// Each helper returns a copy of the current settings, so a later call sees changes made elsewhere,
// while a copy taken at the start of a test stays fixed for that test.
smt::settings::SpeedRecord PickSpeeds(smt::Machine& m) { return SettingsStores::Of(m).speed.Record(SpeedUse::PickPart); }
smt::settings::BasicSettings Basic(smt::Machine& m) { return *SettingsStores::Of(m).machine.Basic(); }
smt::settings::PulseSettings Pulse(smt::Machine& m) { return *SettingsStores::Of(m).machine.Pulse(); }
smt::settings::PulseTable Table(smt::Machine& m) { return SettingsStores::Of(m).machine.Geometry()->table; }

// A serial link gets SendCmd60SetState(0, 0) before each move and feed alternative 1 in SendCmd66;
// any other link gets alternative 0.
bool Serial(smt::Machine& m) { return smt::link::RuntimeOf(m).UsesSerial(); }
uint8_t FeedAlternative(smt::Machine& m) { return Serial(m) ? 1 : 0; }

void Info(smt::Machine& m, const std::string& text) { smt::link::RuntimeOf(m).Hooks().AppendInfoLine(text, true); }

// Makes a relative XY move of dx, dy steps at the pick-part X and Y speeds.
bool Move64(smt::Machine& m, int32_t dx, int32_t dy, uint8_t flags) {
  const auto sp = PickSpeeds(m);
  return smt::link::SendCmd64MoveXY(m, dx, sp[kSpX].start, sp[kSpX].normal, dy, sp[kSpY].start, sp[kSpY].normal, 0, 0, 0,
                                    0, flags);
}

// Gives the steps from nozzle 1 to `head`, read from the geometry table. Head 1, and any head
// outside 2–8, gives 0, because nozzle 1 is the reference.
int32_t HeadOffsetX(smt::Machine& m, int head) {
  if (head < 2 || head > 8) return 0;
  return Table(m).nNozzleToNozzle1X[static_cast<size_t>(head)];
}
int32_t HeadOffsetY(smt::Machine& m, int head) {
  if (head < 2 || head > 8) return 0;
  return Table(m).nNozzleToNozzle1Y[static_cast<size_t>(head)];
}

// Defines the reachable box in steps: X runs from 0 up to xLimit, and Y runs from yLimit up to 0,
// so Y is negative. Callers refuse a target outside the box before any move.
bool InTravel(smt::Machine& machine, int64_t x, int64_t y) {
  const auto m = smt::link::GetMotionSettings(machine);
  return x >= 0 && x <= m.xLimit && y >= m.yLimit && y <= 0;
}

}  // namespace

// Only the W, N and E sides have towbars; S, G and any other letter give nullopt, which callers
// use to skip towbar work. The record also holds the walk axis position as read at this call
// (curAxis8/9/10), so walk steps computed from it are relative to where the axis stands now.
std::optional<TowbarSide> TowbarSideOf(smt::Machine& machine, char letter) {
  const auto b = Basic(machine);
  const auto p = Pulse(machine);
  switch (letter) {
    case 'W':
      return TowbarSide{'W', 5, 8, 11, 1, p.m_WestWalk_Pulse, p.m_WestLift_Pulse, b.m_WestFeed_Limit, 0.0,
                        kSpWestWalk, kSpWestLift, machine.motion.curAxis8.load()};
    case 'N':
      return TowbarSide{'N', 6, 9, 12, 2, p.m_NorthWalk_Pulse, p.m_NorthLift_Pulse, 0.0, b.m_NorthFeed_Limit,
                        kSpNorthWalk, kSpNorthLift, machine.motion.curAxis9.load()};
    case 'E':
      return TowbarSide{'E', 7, 10, 13, 3, p.m_EastWalk_Pulse, p.m_EastLift_Pulse, b.m_EastFeed_Limit, 0.0,
                        kSpEastWalk, kSpEastLift, machine.motion.curAxis10.load()};
    default:
      return std::nullopt;
  }
}

// Chooses the Z axis and signed step count for lowering `head` by `mm`. Type 9 gets axis 2 with no
// travel, and types 7 and 8 drive the per-head axis 31+head. On other types, heads 1 and 2 share
// axis 2 and heads 3 and 4 share axis 3, with the even head moving the opposite sign. Example: if
// TruncToSteps gives 500, head 2 yields {2, -500}, head 3 yields {3, 500} and head 5 yields {36,
// 500}.
ZStroke ZStrokeFor(int head, int machineType, double mm, double zPulse) {
  const int32_t s = TruncToSteps(mm, zPulse);
  if (machineType == 9) return {2, 0};
  if (machineType == 7 || machineType == 8) return {31 + head, s};
  switch (head) {
    case 1: return {2, s};
    case 2: return {2, -s};
    case 3: return {3, s};
    case 4: return {3, -s};
    default: return {31 + head, s};
  }
}

// Gives the number of heads the pick test cycles through when it looks for a head that can reach
// the feeder; unlisted types count as one head.
int PickHeadCount(int machineType) {
  switch (machineType) {
    case 1: case 2: case 4: case 5: case 10: return 2;
    case 3: case 6: return 4;
    case 7: case 8: return 8;
    default: return 1;
  }
}

// Limits a chosen measuring head to the machine's head count, and a value above that count falls
// back to head 1. Example: type 3 has 4 heads, so 3 stays 3 and 6 becomes 1.
int MeasureHeadFor(int value, int machineType) {
  int heads = 0;
  switch (machineType) {
    case 0: case 1: heads = 1; break;
    case 2: case 5: case 10: heads = 2; break;
    case 3: case 4: case 6: heads = 4; break;
    case 7: case 8: heads = 8; break;
    default: return value;  // drill machine: no limit
  }
  return value > heads ? 1 : value;
}

// Probes over the full Z travel at the measurement speeds; a probe command that does not answer Ok
// gives nullopt.
std::optional<double> MeasureHeight(smt::Machine& machine, int head) {
  const auto b = Basic(machine);
  const double zPulse = Pulse(machine).m_Z_Pulse;
  const int32_t travel = TruncToSteps(b.m_Z_Limit, zPulse);
  if (smt::link::SendCmd71ProbeZ1(machine, travel, b.m_MeasurementStart, b.m_MeasurementNormal) != smt::link::CommandResult::Ok)
    return std::nullopt;
  // Negates the probe count and divides it by the Z pulse to get millimetres; a zero pulse gives 0
  // instead of dividing by zero.
  const double raw = zPulse != 0 ? -static_cast<double>(machine.link.probeValue.load()) / zPulse : 0.0;
  const double value = smt::platform::RoundDecimals(raw, 4);
  // The info line shows the unrounded reading, while the returned value is rounded to four places.
  Info(machine, smt::platform::FillText(kMeasurementHeight.Text(), {FormatDouble(raw, 4)}));
  // For heads 2–8, adds the difference between that head's nozzle-to-feed height and nozzle 1's.
  // Example: a head whose setting is 0.5 larger than nozzle 1's adds 0.5 mm to the reading.
  if (head >= 2 && head <= 8) return value + (b.ZNozzleToFeed(head) - b.m_Z_Nozzle1ToFeed);
  return value;
}

FeederTestMotions::FeederTestMotions(smt::Machine& machine, std::stop_token stop)
    : FeederTestMotions(machine, std::move(stop), NameTablesOf(machine)) {}

FeederTestMotions::FeederTestMotions(smt::Machine& machine, std::stop_token stop, const FeederNameTables& names)
    : machine_(machine), stop_(std::move(stop)), names_(names) {}

// Sleeps for `ms` milliseconds unless the stop token fires; the predicate never succeeds, so only
// the timeout or a stop ends the wait. Returns false when a stop was requested, and callers take
// that as abandoning the test. With ms <= 0 it only checks the token.
bool FeederTestMotions::Pause(int ms) {
  if (ms <= 0) return !stop_.stop_requested();
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lk(m);
  cv.wait_for(lk, stop_, std::chrono::milliseconds(ms), [] { return false; });
  return !stop_.stop_requested();
}

// Records whether the current position and the target each lie in a detour zone. DetourMove reads
// these flags, so targetX/Y must be set before this call. It always returns true.
bool FeederTestMotions::CheckDetourZones() {
  startInZone = targetInZone = false;
  const auto d = *SettingsStores::Of(machine_).machine.Detour();
  const auto p = Pulse(machine_);
  using smt::settings::DetourZone;
  startInZone = smt::settings::FindDetourZone(d, p, machine_.curX, machine_.curY).zone != DetourZone::None;
  targetInZone = smt::settings::FindDetourZone(d, p, machine_.motion.targetX, machine_.motion.targetY).zone != DetourZone::None;
  return true;
}

// Makes the detour legs that come before the final move. Starting inside a zone, it first moves in
// Y only, to the target's Y. When the target lies inside a zone, it then moves toward the target
// in X and Y. Each leg's distance comes from curX/curY at that moment, so the caller's final move
// covers whatever remains. A failed leg returns false before any further move.
bool FeederTestMotions::DetourMove(int32_t xStart, int32_t xNormal, int32_t yStart, int32_t yNormal) {
  if (startInZone) {
    if (!smt::link::SendCmd64MoveXY(machine_, 0, xStart, xNormal, machine_.motion.targetY - machine_.curY, yStart, yNormal, 0, 0, 0, 0,
                                    kMasterResetFlag))
      return false;
  }
  if (targetInZone) {
    if (!smt::link::SendCmd64MoveXY(machine_, machine_.motion.targetX - machine_.curX, xStart, xNormal, machine_.motion.targetY - machine_.curY, yStart, yNormal, 0,
                                    0, 0, 0, kMasterResetFlag))
      return false;
  }
  return true;
}

// Moves the nozzle to an absolute target given in steps, using the shared target, detour and
// final-move sequence.
bool FeederTestMotions::PositionMove(int32_t targetX, int32_t targetY) {
  machine_.motion.targetX = targetX;
  machine_.motion.targetY = targetY;
  CheckDetourZones();
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  const auto sp = PickSpeeds(machine_);
  if (!DetourMove(sp[kSpX].start, sp[kSpX].normal, sp[kSpY].start, sp[kSpY].normal)) return false;
  return Move64(machine_, machine_.motion.targetX - machine_.curX, machine_.motion.targetY - machine_.curY, kMasterResetFlag);
}

bool FeederTestMotions::SwitchOff(int output) { return smt::link::SendOutputDirect(machine_, output, 0, 5); }

// Chooses what goes over the point. With pullHole and a row, nozzle 2 goes over the point stored
// in slack and tension. Otherwise the row's X/Y (or the current target when row is null) is offset
// by the measuring device for mode 0 and by head `mode`'s nozzle offset for modes 2–8; other modes
// keep nozzle 1 on the point. Modes -3 and -2 ignore the row and use the dipping station, and -2
// also applies the measuring offset.
bool FeederTestMotions::NozzleToFeedTest(int mode, const FeederRow* row, bool pullHole) {
  const auto b = Basic(machine_);
  const auto p = Pulse(machine_);
  int32_t tx = machine_.motion.targetX, ty = machine_.motion.targetY;
  if (pullHole && row) {
    tx = TruncToSteps(row->Record().slack, p.m_X_Pulse) - TruncToSteps(b.m_X_Nozzle2ToNozzle1, p.m_X_Pulse);
    ty = TruncToSteps(row->Record().tension, p.m_Y_Pulse) - TruncToSteps(b.m_Y_Nozzle2ToNozzle1, p.m_Y_Pulse);
  } else {
    if (row) {
      tx = TruncToSteps(row->Record().x, p.m_X_Pulse);
      ty = TruncToSteps(row->Record().y, p.m_Y_Pulse);
    }
    if (mode == -3 || mode == -2) {
      const auto dip = FeederNeighboursPort(machine_)->DippingStation();
      // When no dipping station is known, value_or supplies a default-constructed position.
      const DippingStationPosition d = dip.value_or(DippingStationPosition{});
      tx = TruncToSteps(d.x, p.m_X_Pulse);
      ty = TruncToSteps(d.y, p.m_Y_Pulse);
      if (mode == -2) {
        tx -= TruncToSteps(b.m_X_Measurement, p.m_X_Pulse);
        ty -= TruncToSteps(b.m_Y_Measurement, p.m_Y_Pulse);
      }
    } else if (mode == 0) {
      tx -= TruncToSteps(b.m_X_Measurement, p.m_X_Pulse);
      ty -= TruncToSteps(b.m_Y_Measurement, p.m_Y_Pulse);
    } else if (mode >= 2 && mode <= 8) {
      tx -= TruncToSteps(b.XNozzleToNozzle1(mode), p.m_X_Pulse);
      ty -= TruncToSteps(b.YNozzleToNozzle1(mode), p.m_Y_Pulse);
    }
  }
  // Machine type 4 does not move Y in these tests: the target keeps the current Y.
  if (machine_.machineType == 4) ty = machine_.curY;
  return PositionMove(tx, ty);
}

// Only mode 9 (the pick point) and mode 10 (a drag-hand row's pull hole, read from slack and
// tension) move anything. Other modes, and mode 10 on a row of another feed mode, return without
// moving. The camera-to-nozzle-1 offset is subtracted so that the camera, not nozzle 1, lands on
// the point.
void FeederTestMotions::CameraToFeedTest(int mode, const FeederRow& row) {
  const auto b = Basic(machine_);
  const auto p = Pulse(machine_);
  const int32_t cx = TruncToSteps(b.m_X_CameraToNozzle1, p.m_X_Pulse);
  const int32_t cy = TruncToSteps(b.m_Y_CameraToNozzle1, p.m_Y_Pulse);
  int32_t tx = 0, ty = 0;
  if (mode == 9) {
    tx = TruncToSteps(row.Record().x, p.m_X_Pulse) - cx;
    ty = TruncToSteps(row.Record().y, p.m_Y_Pulse) - cy;
  } else if (mode == 10) {
    if (row.Record().feedMode != names_.Mode(kDragHand)) return;
    tx = TruncToSteps(row.Record().slack, p.m_X_Pulse) - cx;
    ty = TruncToSteps(row.Record().tension, p.m_Y_Pulse) - cy;
  } else {
    return;
  }
  machine_.motion.targetX = tx;
  machine_.motion.targetY = ty;
  CheckDetourZones();
  // Opens the mark camera with the feeder light before the move starts.
  smt::link::CameraPanelPortOf(machine_)->OpenMarkCameraWithFeederLight();
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  const auto sp = PickSpeeds(machine_);
  if (!DetourMove(sp[kSpX].start, sp[kSpX].normal, sp[kSpY].start, sp[kSpY].normal)) return;
  Move64(machine_, machine_.motion.targetX - machine_.curX, machine_.motion.targetY - machine_.curY, kMasterResetFlag);
}

void FeederTestMotions::TowbarToHoleTest(const FeederRow& row) {
  const char letter = SideOf(row);
  // S and G rows have no towbar and return without a message; any other letter without a towbar
  // shows the direction message.
  if (letter == 'S' || letter == 'G') return;
  const auto side = TowbarSideOf(machine_, letter);
  if (!side) {
    ShowMessage(kFeedDirectionNoFind);
    return;
  }
  // Switches the towbar output off before the range check, so the output is off even when the
  // coordinate is refused.
  SwitchOff(side->output);
  const double v = row.Record().feedCoordinate;
  if (v < side->minFeed || v > side->maxFeed) {
    ShowMessage(feedLimitMessage);
    return;
  }
  // Walk steps are relative to the axis position read in TowbarSideOf. Example: if TruncToSteps
  // gives 12000 and the axis is at 11000, the walk moves 1000 steps.
  const int32_t steps = TruncToSteps(v, side->walkPulse) - side->walkPosition;
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  const auto sp = PickSpeeds(machine_);
  smt::link::SendCmd61MoveAxis(machine_, static_cast<uint8_t>(side->walkAxis), steps, sp[static_cast<size_t>(side->walkSpeed)].start,
                               sp[static_cast<size_t>(side->walkSpeed)].normal);
}

// Only an S-side row whose feeder index is 1–96 and not already on sends anything; every other
// case returns true with no command. The feeder is marked on before the send, and the whole mask
// goes out with the feed count (0 taken as 1) and the row's feed time.
bool FeederTestMotions::AutoFeederAdvanceBeforePick(const FeederRow& row) {
  if (SideOf(row) != 'S') return true;
  const int n = row.Record().index;
  auto& af = AutoFeeders::Of(machine_);
  if (n < 1 || n > 96 || af.IsFeederOn(n)) return true;
  af.SetFeederOn(n);
  const auto m = af.Mask();
  int count = row.Record().feedCount;
  if (count == 0) count = 1;
  smt::link::FeedValues v{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]), static_cast<int32_t>(m[2]), 0, 0, 0, 0,
                          row.Record().feedTime, count, n};
  return smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 10, v) == smt::link::CommandResult::Ok;
}

namespace {
// Switches the vacuum of a head on the per-head Z axes off when its pump button is on.
void ReleasePumpOf(smt::Machine& machine, int head, int axis, int machineType) {
  // Only axes 32–39, the per-head axes 31+head, have their own pump release. Bit head-1 of
  // pumpButtons says whether that head's pump button is on. After the release, head 4 on types 7
  // and 8 waits 100 ms.
  if (axis < 32 || axis > 39) return;
  auto& rt = smt::link::RuntimeOf(machine);
  if (!((rt.pumpButtons.load() >> (head - 1)) & 1u)) return;
  smt::link::SendOutputDirect(machine, 31 + head, 0, Basic(machine).m_Exhaust);
  rt.SetPumpButton(head, false);
  if (head == 4 && (machineType == 7 || machineType == 8)) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Returns the negatives of all eight current A positions, sent as relative A moves that bring each
// head back to zero.
std::array<int32_t, 8> TurnHeadsBack(smt::Machine& machine) {
  std::array<int32_t, 8> a{};
  for (size_t i = 0; i < 8; ++i) a[i] = -machine.curA[i].load();
  return a;
}
}  // namespace

// Picks the row's part with a head that can reach it and carries the part over vision camera
// `camera`. Any failed step returns without a message and without undoing the moves already made.
void FeederTestMotions::NozzlePickToCamera(int head, int camera, const FeederRow& row) {
  const int type = machine_.machineType;
  const int nozzle = row.Record().head;
  if (!AutoFeederAdvanceBeforePick(row)) return;
  const auto p = Pulse(machine_);
  const auto b = Basic(machine_);
  const int32_t rx = TruncToSteps(row.Record().x, p.m_X_Pulse);
  const int32_t ry = TruncToSteps(row.Record().y, p.m_Y_Pulse);
  const int heads = PickHeadCount(type);
  // The search for a reachable head starts at `head` (at least 1) and wraps after the head count;
  // with 4 heads and head 3 it tries 3, 4, 1, 2. Each refused head logs an info line, and if no
  // head fits, the last line is shown as a message.
  int h = head < 1 ? 1 : head;
  bool found = false;
  std::string lastMessage;
  for (int i = 0; i < heads; ++i) {
    if (h >= 1 && h <= 8 && InTravel(machine_, int64_t{rx} - HeadOffsetX(machine_, h), int64_t{ry} - HeadOffsetY(machine_, h))) {
      found = true;
      break;
    }
    lastMessage = smt::platform::FillText(kHeadNToFeedPosError.Text(), {std::to_string(h)});
    Info(machine_, lastMessage);
    h = h + 1 > heads ? 1 : h + 1;
  }
  if (!found) {
    ShowMessage(lastMessage);
    return;
  }
  // With automatic nozzle change, a head holding a nozzle other than the row's head cell returns
  // its nozzle and fetches that one; either failure ends the test.
  if (AutoChangeNozzle(machine_)) {
    const int held = HeadNozzle(machine_, h);
    if (held != nozzle) {
      if (!ReturnNozzleToLibrary(machine_, h)) return;
      if (!PickNozzleFromLibrary(machine_, h, nozzle)) return;
    }
  }
  // A pick height of 0 means unset, so the head's own nozzle-to-feed height is used instead.
  double pick = row.Record().pickHeight;
  if (pick == 0.0) pick = b.ZNozzleToFeed(h);
  int32_t tx = rx - HeadOffsetX(machine_, h);
  int32_t ty = ry - HeadOffsetY(machine_, h);
  if (type == 4) ty = machine_.curY;
  machine_.motion.targetX = tx;
  machine_.motion.targetY = ty;
  CheckDetourZones();
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  const auto sp = PickSpeeds(machine_);
  if (!DetourMove(sp[kSpX].start, sp[kSpX].normal, sp[kSpY].start, sp[kSpY].normal)) return;
  // Along with the XY move, turns every head's A axis back to zero.
  if (!smt::link::SendCmd65MoveXYHeads(machine_, machine_.motion.targetX - machine_.curX, sp[kSpX].start, sp[kSpX].normal, machine_.motion.targetY - machine_.curY,
                                       sp[kSpY].start, sp[kSpY].normal, TurnHeadsBack(machine_), sp[kSpA1].start,
                                       sp[kSpA1].normal, 0))
    return;
  const ZStroke z = ZStrokeFor(h, type, pick, p.m_Z_Pulse);
  // Releases the vacuum on a per-head axis whose pump button is on, before the Z stroke.
  ReleasePumpOf(machine_, h, z.axis, type);
  if (smt::link::SendCmd67MoveZ(machine_, static_cast<uint8_t>(z.axis), z.steps, sp[kSpZ1].start, sp[kSpZ1].normal,
                                static_cast<uint8_t>(h), static_cast<uint16_t>(row.Record().pickDelay),
                                static_cast<uint8_t>(row.Record().vacuum)) != smt::link::CommandResult::Ok)
    return;
  // Over the vision camera.
  const auto cam = FeederNeighboursPort(machine_)->VisionCamera(camera);
  const VisionCameraInfo ci = cam.value_or(VisionCameraInfo{});
  // Camera 1 is selected as channel 2 and any other camera as channel 3; a camera with no known
  // data gets default position and light values.
  smt::link::SelectCamera(machine_, camera == 1 ? 2 : 3, ci.light, -1);
  machine_.camera.channelVisionMode = camera;
  int32_t cx = ci.x - HeadOffsetX(machine_, h);
  int32_t cy = ci.y - HeadOffsetY(machine_, h);
  if (type == 4) cy = machine_.curY;
  {
    const FeederRecord& f = row.Record();
    // Shows the row's light and recognition settings, with the view size and the part length plus
    // the auto-magnify setting.
    smt::link::CameraPanelPortOf(machine_)->ShowVisualParameters(f.lightContrast, f.lightBrightness, f.recognitionType, ci.viewSize,
                                                       f.length + b.m_AutoMagnify);
  }
  // Moves relative to the camera point less the head's offset; on type 4 Y stays where it is.
  Move64(machine_, cx - machine_.curX, cy - machine_.curY, kMasterResetFlag);
}

// Finds the head for the row's nozzle, moves it over the pick point and runs the Z stroke of
// SendCmd68 with the row's place delay and vacuum value.
void FeederTestMotions::PutBackTest(const FeederRow& row) {
  const int type = machine_.machineType;
  const int k = row.Record().head;
  if (!AutoFeederAdvanceBeforePick(row)) return;
  int h = k;
  // With automatic nozzle change, the head cell names a nozzle, and the first head from 1 to 8
  // holding that nozzle is used. Without it, the head cell is taken as the head number.
  if (AutoChangeNozzle(machine_)) {
    h = 0;
    for (int i = 1; i <= 8; ++i)
      if (HeadNozzle(machine_, i) == k) {
        h = i;
        break;
      }
    if (h == 0) {
      ShowMessage(kHeaderNoNozzle);
      return;
    }
  }
  // A head cell that names no head would drive a Z axis that does not exist.
  if (h < 1 || h > 8) {
    ShowMessage(kHeaderNoNozzle);
    return;
  }
  const auto p = Pulse(machine_);
  const auto b = Basic(machine_);
  double pick = row.Record().pickHeight;
  if (pick == 0.0) pick = b.ZNozzleToFeed(h);
  int32_t tx = TruncToSteps(row.Record().x, p.m_X_Pulse) - HeadOffsetX(machine_, h);
  int32_t ty = TruncToSteps(row.Record().y, p.m_Y_Pulse) - HeadOffsetY(machine_, h);
  // Checks reach on the true target, before type 4 replaces Y with the current Y.
  if (!InTravel(machine_, tx, ty)) {
    Info(machine_, kHeaderToFeedPosError);
    return;
  }
  if (type == 4) ty = machine_.curY;
  machine_.motion.targetX = tx;
  machine_.motion.targetY = ty;
  CheckDetourZones();
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  const auto sp = PickSpeeds(machine_);
  if (!DetourMove(sp[kSpX].start, sp[kSpX].normal, sp[kSpY].start, sp[kSpY].normal)) return;
  if (!smt::link::SendCmd65MoveXYHeads(machine_, machine_.motion.targetX - machine_.curX, sp[kSpX].start, sp[kSpX].normal, machine_.motion.targetY - machine_.curY,
                                       sp[kSpY].start, sp[kSpY].normal, TurnHeadsBack(machine_), sp[kSpA1].start,
                                       sp[kSpA1].normal, 0))
    return;
  const ZStroke z = ZStrokeFor(h, type, pick, p.m_Z_Pulse);
  ReleasePumpOf(machine_, h, z.axis, type);
  smt::link::SendCmd68MoveZVacuum(machine_, static_cast<uint8_t>(z.axis), z.steps, sp[kSpZ1].start, sp[kSpZ1].normal, h,
                                  static_cast<uint16_t>(row.Record().placeDelay),
                                  static_cast<int32_t>(row.Record().vacuum));
}

// --- feeds --------------------------------------------------------------------------

bool FeederTestMotions::TowbarFeed(const FeederRow& row, bool is0402, int count) {
  // Feeds a W, N or E towbar row `count` times, or once for 0402 rows; sides with no towbar
  // succeed without feeding.
  const char letter = SideOf(row);
  const auto side = TowbarSideOf(machine_, letter);
  if (!side) return true;  // S and G do not feed here
  // For 0402 rows the output goes off before the range check; for other rows it goes off only
  // after the check passes and the serial state is set.
  if (is0402) SwitchOff(side->output);
  const double v = row.Record().feedCoordinate;
  if (v < side->minFeed || v > side->maxFeed) {
    ShowMessage(feedLimitMessage);
    return false;
  }
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  if (!is0402) SwitchOff(side->output);
  const auto sp = PickSpeeds(machine_);
  const auto& walk = sp[static_cast<size_t>(side->walkSpeed)];
  const auto& lift = sp[static_cast<size_t>(side->liftSpeed)];
  // The feed carries the walk to the feed coordinate relative to the axis's position, slack and
  // tension in lift steps at the lift speeds, and the row's feed time, count and feeder index.
  smt::link::FeedValues vals{TruncToSteps(v, side->walkPulse) - side->walkPosition,
                             walk.start,
                             walk.normal,
                             TruncToSteps(row.Record().slack, side->liftPulse),
                             TruncToSteps(row.Record().tension, side->liftPulse),
                             lift.start,
                             lift.normal,
                             row.Record().feedTime,
                             is0402 ? 1 : count,
                             row.Record().index};
  if (smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), static_cast<uint8_t>(side->sideCode), vals) !=
      smt::link::CommandResult::Ok)
    return false;
  return Pause(0);  // the board answered when the feed was done: a stop is all there is to see
}

// Toggles the auto feeder for the row's index and sends the mask. When the toggle left the feeder
// off, the count slot carries its mask word (WordOf) and the feeder number becomes 0, except on
// type 8. A serial link always sends the plain count, and a zero v2_07 value forces feeder 0.
bool FeederTestMotions::AutoFeederFeed(const FeederRow& row, int count) {
  const int n = row.Record().index;
  auto& af = AutoFeeders::Of(machine_);
  const int type = machine_.machineType;
  af.ToggleFeeder(n, type);
  int feeder = n;
  int cnt = count;
  if (n >= 1 && n <= 96 && !af.IsFeederOn(n)) {
    cnt = AutoFeeders::WordOf(n);
    if (type != 8) feeder = 0;
  }
  if (Serial(machine_)) {
    cnt = count;
    if (smt::link::RuntimeOf(machine_).v2_07.load() == 0) feeder = 0;
  }
  const auto m = af.Mask();
  smt::link::FeedValues v{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]), static_cast<int32_t>(m[2]), 0, 0, 0, 0,
                          row.Record().feedTime, cnt, feeder};
  return smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 10, v) == smt::link::CommandResult::Ok;
}

// Sends one vibration command per step, counting down: count 3 sends 3, 2 and 1, waiting the row's
// feed time in ms after each. A failed send or a stop returns false.
bool FeederTestMotions::VibrationFeed(const FeederRow& row, int count) {
  const int t = row.Record().feedTime;
  const int n = row.Record().index;
  for (int i = count; i >= 1; --i) {
    smt::link::FeedValues v{0, 0, 0, 0, 0, 0, 0, t, i, n};
    if (smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 11, v) != smt::link::CommandResult::Ok) return false;
    if (!Pause(t)) return false;
  }
  return Pause(0);
}

// Only machine type 10 drives the tray axis; other types succeed with nothing sent. Slack and
// tension are converted with the auto-walk pulse and sent at the auto-walk speeds.
bool FeederTestMotions::TrayFeed(const FeederRow& row) {
  if (machine_.machineType != 10) return true;
  const double aw = Pulse(machine_).m_AutoWalk1_Pulse;
  const auto sp = PickSpeeds(machine_);
  smt::link::FeedValues v{0, 0, 0, TruncToSteps(row.Record().slack, aw), TruncToSteps(row.Record().tension, aw),
                          sp[kSpAutoWalk1].start, sp[kSpAutoWalk1].normal, 0, 0, row.Record().index};
  return smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 13, v) == smt::link::CommandResult::Ok;
}

// Drags the tape with nozzle 2 as a pin. It moves nozzle 2 over the pick point and lowers Z axis 2
// to the pick height less nozzle 2's extra length. It then opens the side's lift, drags along the
// side, waits the feed time, backs off, raises Z by the same depth and closes the lift.
bool FeederTestMotions::DragPinFeed(const FeederRow& row) {
  const auto b = Basic(machine_);
  const auto p = Pulse(machine_);
  const auto sp = PickSpeeds(machine_);
  const char letter = SideOf(row);
  const int32_t tx = TruncToSteps(row.Record().x, p.m_X_Pulse) - TruncToSteps(b.m_X_Nozzle2ToNozzle1, p.m_X_Pulse);
  const int32_t ty = TruncToSteps(row.Record().y, p.m_Y_Pulse) - TruncToSteps(b.m_Y_Nozzle2ToNozzle1, p.m_Y_Pulse);
  if (Serial(machine_)) smt::link::SendCmd60SetState(machine_, 0, 0);
  if (!Move64(machine_, tx - machine_.curX, ty - machine_.curY, kMasterResetFlag)) return false;
  double pick = row.Record().pickHeight;
  // An unset pick height falls back to nozzle 2's feed height.
  if (pick == 0.0) pick = b.m_Z_Nozzle2ToFeed;
  const double depth = pick - b.m_Nozzle2MoreNozzle1;
  if (!smt::link::SendCmd61MoveAxis(machine_, 2, TruncToSteps(depth, p.m_Z_Pulse), sp[kSpZ1].start, sp[kSpZ1].normal))
    return false;
  const double s = std::fabs(row.Record().feedCoordinate);
  const auto side = TowbarSideOf(machine_, letter);
  const AutoFeedConfig cfg = AutoFeeders::Of(machine_).Config();
  if (side) {
    const auto& lift = sp[static_cast<size_t>(side->liftSpeed)];
    smt::link::SendCmd61MoveAxis(machine_, static_cast<uint8_t>(side->liftAxis),
                                 TruncToSteps(-(cfg.m_Open_Length / 4) * s, side->liftPulse), lift.start, lift.normal);
  }
  int32_t dx = 0, dy = 0;
  // Sets the drag direction per side: W +X, E -X, N -Y, S +Y, and G gives none. The back-off below
  // reverses by m_FeedOverBack; with W and s = 4 mm, nozzle 2 moves +4 mm in X and then goes back
  // by the over-back distance in -X.
  switch (letter) {
    case 'W': dx = TruncToSteps(s, p.m_X_Pulse); break;
    case 'N': dy = -TruncToSteps(s, p.m_Y_Pulse); break;
    case 'E': dx = -TruncToSteps(s, p.m_X_Pulse); break;
    case 'S': dy = TruncToSteps(s, p.m_Y_Pulse); break;
    default: break;
  }
  // A G row skips the drag but still waits and sends a zero back-off move.
  if (letter != 'G' && !Move64(machine_, dx, dy, kNoMasterResetFlag)) return false;
  if (!Pause(row.Record().feedTime)) return false;
  const double back = b.m_FeedOverBack;
  dx = dy = 0;
  switch (letter) {
    case 'W': dx = -TruncToSteps(back, p.m_X_Pulse); break;
    case 'N': dy = TruncToSteps(back, p.m_Y_Pulse); break;
    case 'E': dx = TruncToSteps(back, p.m_X_Pulse); break;
    case 'S': dy = -TruncToSteps(back, p.m_Y_Pulse); break;
    default: break;
  }
  if (!Move64(machine_, dx, dy, kNoMasterResetFlag)) return false;
  if (!smt::link::SendCmd61MoveAxis(machine_, 2, -TruncToSteps(depth, p.m_Z_Pulse), sp[kSpZ1].start, sp[kSpZ1].normal))
    return false;
  if (side) {
    const auto& lift = sp[static_cast<size_t>(side->liftSpeed)];
    smt::link::SendCmd61MoveAxis(machine_, static_cast<uint8_t>(side->liftAxis),
                                 TruncToSteps((cfg.m_Close_Length / 4) * s, side->liftPulse), lift.start, lift.normal);
  }
  return true;
}

// Feeds one row through the feed that matches its mode. An unknown side letter is refused, a count
// of 0 means 1, and singleStep forces 1. A feed-mode name that is not known feeds by towbar, and
// grid-dip rows succeed without moving.
bool FeederTestMotions::FeedTest(const FeederRow& row, bool singleStep) {
  const char letter = SideOf(row);
  if (letter != 'W' && letter != 'N' && letter != 'E' && letter != 'S' && letter != 'G') {
    ShowMessage(kFeedDirectionNoFind);
    return false;
  }
  int count = row.Record().feedCount;
  if (count == 0) count = 1;
  if (singleStep) count = 1;
  const int mode = names_.ModeOf(row.Record().feedMode);
  switch (mode) {
    case kAutoFeed: case kClDip: return AutoFeederFeed(row, count);
    case kVibrationFeed: return VibrationFeed(row, count);
    case kGridBox: return TrayFeed(row);
    case kDragHand: return DragPinFeed(row);
    case kGridDip: return true;
    case k0402: return TowbarFeed(row, true, count);
    default: return TowbarFeed(row, false, count);
  }
}

// Runs every row through its feed cfg.m_TestLoop times, reading the auto-feed settings once at the
// start. `running` is set true here and cleared on every exit by the guard; clearing it from
// outside stops the run before the next row. `select` marks a row before its feed and unmarks it
// only after success, so a row that stopped the run stays marked.
void FeederTestMotions::FeedTestAll(const std::vector<FeederRow>& rows, std::atomic<bool>& running,
                                    const std::function<void(int row, bool on)>& select) {
  const AutoFeedConfig cfg = AutoFeeders::Of(machine_).Config();
  running = true;
  struct Clear {
    std::atomic<bool>& r;
    ~Clear() { r = false; }
  } clear{running};
  auto& af = AutoFeeders::Of(machine_);
  for (int pass = 0; pass < cfg.m_TestLoop; ++pass) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (!running || stop_.stop_requested()) return;
      const FeederRow& row = rows[i];
      if (select) select(static_cast<int>(i), true);
      const char letter = SideOf(row);
      // A bad side letter or an unreadable row stops the whole run with a message instead of
      // skipping that row.
      if (letter != 'W' && letter != 'N' && letter != 'E' && letter != 'S' && letter != 'G') {
        ShowMessage(kFeedDirectionNoFind);
        return;
      }
      if (!row.Readable()) {
        ShowMessage(smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_FeederUnusable", "料架 \"%1\" 的数值无法读取，不能使用：\"%2\" 的值 \"%3\" 无效 !"), {row.Number(), smt::feeder::FeederFieldText(row.Problem()->field()), row.Problem()->text()}));
        return;
      }
      int count = row.Record().feedCount;
      if (count == 0) count = 1;
      const int mode = names_.ModeOf(row.Record().feedMode);
      bool ok = true;
      switch (mode) {
        // Each of these modes runs only when its switch in the auto-feed settings is on; with the
        // switch off, ok stays true and the row is passed over. The 48 and tray modes always feed.
        case kIntegrationFeed:
        case k0402:
          if (cfg.m_bIntegrationFeed) ok = TowbarFeed(row, mode == k0402, count);
          break;
        case kAutoFeed:
        case kClDip:
          if (cfg.m_bAutoFeed) {
            const int n = row.Record().index;
            const bool serial = Serial(machine_);
            const bool v207 = smt::link::RuntimeOf(machine_).v2_07.load() != 0;
            const int t = row.Record().feedTime;
            // Auto feed switches the feeder on and sends the mask, switches it off and sends
            // again, then waits the feed-back delay. A serial link without v2_07 sends feeder 0 in
            // the on command. The off command always sends feeder 0, with the plain count on a
            // serial link and the feeder's mask word otherwise.
            af.SetFeederOn(n);
            auto m = af.Mask();
            smt::link::FeedValues v{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]), static_cast<int32_t>(m[2]),
                                    0, 0, 0, 0, t, count, serial && !v207 ? 0 : n};
            ok = smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 10, v) == smt::link::CommandResult::Ok;
            if (ok) {
              af.SetFeederOff(n);
              m = af.Mask();
              smt::link::FeedValues w{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]),
                                      static_cast<int32_t>(m[2]), 0, 0, 0, 0, t,
                                      serial ? count : AutoFeeders::WordOf(n), 0};
              ok = smt::link::SendCmd66MoveFeedAxis(machine_, FeedAlternative(machine_), 10, w) == smt::link::CommandResult::Ok;
            }
            if (ok) ok = Pause(cfg.m_FeedBack_Delay);
          }
          break;
        case kVibrationFeed:
          if (cfg.m_bVibrationFeed) ok = VibrationFeed(row, count);
          break;
        case kDragHand:
          if (cfg.m_bDragHand) ok = DragPinFeed(row);
          break;
        case k48:
          ok = TowbarFeed(row, false, count);
          break;
        case kGridBox:
          ok = TrayFeed(row);
          break;
        case kGridDip:
          break;
        default:
          // A feed mode of no known name feeds by towbar, as the single feed test does.
          ok = TowbarFeed(row, false, count);
          break;
      }
      // Any failure ends the run and leaves the current row marked.
      if (!ok) return;
      if (select) select(static_cast<int>(i), false);
    }
  }
}

}  // namespace smt::feeder
