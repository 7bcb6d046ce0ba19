/*
 * Maps the main board's one-byte reply status to an operator text, how that text is shown, and
 * which machine flag it clears. DescribeReplyStatus tries the fixed codes first and then the
 * numbered ranges, whose texts get the hex code and an axis or sensor number filled in.
 * CheckReplyError shows that entry and clears the flag on the given machine. BootReplyStatusText
 * gives only the boot loader and firmware-update wording, with no display and no flag.
 */
#include "link/ReplyStatus.h"

#include <cstdio>

#include "core/MachineState.h"
#include "link/LinkGlobals.h"
#include "link/LinkRuntime.h"
#include "link/OperatorNotice.h"
#include "platform/SystemText.h"

namespace smt::link {
namespace {

using smt::platform::SystemText;

// The board's status texts, read in the window's language where they are
// shown. "%1" is the status code in hex, "%2" the axis or sensor number.
constexpr SystemText kStatus01{"BoardStatusConfig", "BoardStatus.c_01", "Error-01 = Timeout !"};
constexpr SystemText kStatus02{"BoardStatusConfig", "BoardStatus.c_02", "Error-02 = Communication port error !"};
constexpr SystemText kStatus03{"BoardStatusConfig", "BoardStatus.c_03", "Error-03 = Packaging error !"};
constexpr SystemText kStatus04{"BoardStatusConfig", "BoardStatus.c_04", "Error-04 = Encryption errors !"};
constexpr SystemText kStatus05{"BoardStatusConfig", "BoardStatus.c_05", "Error-05 = Length error !"};
constexpr SystemText kStatus10{"BoardStatusConfig", "BoardStatus.c_10", "Error-10 = Run protect !"};
constexpr SystemText kStatus11{"BoardStatusConfig", "BoardStatus.c_11", "Error-11 = X current location error !"};
constexpr SystemText kStatus12{"BoardStatusConfig", "BoardStatus.c_12", "Error-12 = Y current location error !"};
constexpr SystemText kStatus14{"BoardStatusConfig", "BoardStatus.c_14", "Error-14 = X-coordinate is out of limit !"};
constexpr SystemText kStatus15{"BoardStatusConfig", "BoardStatus.c_15", "Error-15 = Y-coordinate is out of limit !"};
constexpr SystemText kStatus28{"BoardStatusConfig", "BoardStatus.c_28", "Error-28 = Z1 motor or sensor error !"};
constexpr SystemText kStatus29{"BoardStatusConfig", "BoardStatus.c_29", "Warning-29 = Z reset warning !"};
constexpr SystemText kStatus41{"BoardStatusConfig", "BoardStatus.c_41", "Error-41 = Head plate time out !"};
constexpr SystemText kStatus42{"BoardStatusConfig", "BoardStatus.c_42", "Error-42 = Feed plate time out !"};
constexpr SystemText kStatus43{"BoardStatusConfig", "BoardStatus.c_43", "Error-43 = Conveyor plate time out !"};
constexpr SystemText kStatus68{"BoardStatusConfig", "BoardStatus.c_68", "Error-68 = Vacuum check failure !"};
constexpr SystemText kStatusFF{"BoardStatusConfig", "BoardStatus.c_FF", "Error-FF = Unknown error !"};
constexpr SystemText kStatusZ{"BoardStatusConfig", "BoardStatus.c_ZMotor", "Error-%1 = Z%2 motor or sensor error !"};
constexpr SystemText kStatusS{"BoardStatusConfig", "BoardStatus.c_SMotor", "Error-%1 = S%2 motor or sensor error !"};
constexpr SystemText kStatusA{"BoardStatusConfig", "BoardStatus.c_AMotor", "Error-%1 = A%2 motor or sensor error !"};
constexpr SystemText kStatusP{"BoardStatusConfig", "BoardStatus.c_PSensor", "Error-%1 = P%2 sensor error !"};
constexpr SystemText kStatusUnknown{"BoardStatusConfig", "BoardStatus.c_Unknown", "Error-?? = The code error !"};
// The boot loader's and firmware update's own wording where it differs.
constexpr SystemText kBootStatus29{"BoardStatusConfig", "BoardStatus.c_Boot29", "Error-29 = Z复位故障 !"};
constexpr SystemText kBootStatus41{"BoardStatusConfig", "BoardStatus.c_Boot41", "机头板超时 !"};
constexpr SystemText kBootStatus42{"BoardStatusConfig", "BoardStatus.c_Boot42", "飞达板超时 !"};
constexpr SystemText kBootStatus43{"BoardStatusConfig", "BoardStatus.c_Boot43", "自动进板超时 !"};
constexpr SystemText kBootStatusMotor{"BoardStatusConfig", "BoardStatus.c_BootMotor", "Error-%1 = 电机或传感器故障 !"};
constexpr SystemText kBootStatusUnknown{"BoardStatusConfig", "BoardStatus.c_BootUnknown", "Error-?? = 错误代码 !"};

// Two uppercase hex digits, zero-padded: 0x0A gives "0A" and 0xE3 gives "E3".
std::string Code(uint8_t status) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", status);
  return buf;
}

// Most codes are shown in a box, and the flag defaults to none, so nothing is cleared.
StatusEntry Box(std::string text, StatusFlag f = StatusFlag::None) { return {std::move(text), StatusShow::Box, f}; }

// Fills %1 with the hex code and %2 with the number. With the default Z text, status 0x23 and
// number 4 give "Error-23 = Z4 motor or sensor error !".
std::string Numbered(const SystemText& t, uint8_t status, int number) {
  return smt::platform::FillText(t.Text(), {Code(status), std::to_string(number)});
}

}  // namespace

// Status 0 gives an empty entry: no text, shown nowhere, no flag. Every other code gives a box or
// an information line.
StatusEntry DescribeReplyStatus(uint8_t s) {
  switch (s) {
    case 0x00: return {};
    case 0x01: return Box(kStatus01);
    case 0x02: return Box(kStatus02);
    case 0x03: return Box(kStatus03);
    case 0x04: return Box(kStatus04);
    case 0x05: return Box(kStatus05);
    case 0x10: return Box(kStatus10, StatusFlag::MasterResetOk);
    case 0x11: return Box(kStatus11, StatusFlag::MasterResetOk);
    case 0x12: return Box(kStatus12, StatusFlag::MasterResetOk);
    case 0x14: return Box(kStatus14, StatusFlag::MasterResetOk);
    case 0x15: return Box(kStatus15, StatusFlag::MasterResetOk);
    case 0x28: return Box(kStatus28, StatusFlag::MasterResetOk);
    // 0x29 and 0xE3 share the Z reset warning, which is shown on the information line rather than
    // in a box.
    case 0x29:
    case 0xE3: return {kStatus29, StatusShow::InfoLine, StatusFlag::MasterResetOk};
    // The head, feed and conveyor plate time-outs clear Connected.
    case 0x41: return Box(kStatus41, StatusFlag::Connected);
    case 0x42: return Box(kStatus42, StatusFlag::Connected);
    case 0x43: return Box(kStatus43, StatusFlag::Connected);
    // A failed vacuum check goes to the information line and clears only the link's vacuumCheckOk.
    case 0x68: return {kStatus68, StatusShow::InfoLine, StatusFlag::VacuumCheckOk};
    case 0xFF: return Box(kStatusFF);
    default: break;
  }
  // Z axes 1 to 8: 0x20 gives Z1 and 0x27 gives Z8 (s - 0x1F).
  if (s >= 0x20 && s <= 0x27) return Box(Numbered(kStatusZ, s, s - 0x1F), StatusFlag::ResetDone);
  // S axes 1 to 13: 0x30 gives S1 and 0x3C gives S13.
  if (s >= 0x30 && s <= 0x3C) return Box(Numbered(kStatusS, s, s - 0x2F), StatusFlag::ResetDone);
  if (s >= 0x50 && s <= 0x57) return Box(Numbered(kStatusA, s, s - 0x4F), StatusFlag::ResetDone);
  // A axes and P sensors, 1 to 8 each: 0x50 gives A1, 0x58 gives P1 and 0x5F gives P8.
  if (s >= 0x58 && s <= 0x5F) return Box(Numbered(kStatusP, s, s - 0x57), StatusFlag::ResetDone);
  // Any other code, such as 0x06 or 0x40, gets the unknown-code box and clears nothing.
  return Box(kStatusUnknown);
}

// Returns false for every nonzero status, warnings such as 0x29 and 0x68 included, so a caller
// treats those as failed replies too.
bool CheckReplyError(smt::Machine& m, uint8_t status) {
  if (status == 0) return true;
  const StatusEntry e = DescribeReplyStatus(status);
  if (e.show == StatusShow::Box) NotifyOperator(e.text);
  if (e.show == StatusShow::InfoLine) RuntimeOf(m).Hooks().AppendInfoLine(e.text, true);
  // The flag is cleared at once: the box no longer holds up the reply
  // thread, and nothing may act on the stale flag while it is open.
  switch (e.clears) {
    case StatusFlag::Connected: m.connected = false; break;
    case StatusFlag::ResetDone: m.resetDone = false; break;
    case StatusFlag::MasterResetOk: m.masterResetOk = false; break;
    case StatusFlag::VacuumCheckOk: m.link.vacuumCheckOk = false; break;
    case StatusFlag::None: break;
  }
  return false;
}

// Gives only a text, with no display or flag. 0 and 0x68 give an empty string, and the motor and
// sensor codes get only the hex code filled in.
std::string BootReplyStatusText(uint8_t s) {
  switch (s) {
    case 0x00:
    case 0x68: return {};
    case 0x01: return kStatus01;
    case 0x02: return kStatus02;
    case 0x03: return kStatus03;
    case 0x04: return kStatus04;
    case 0x05: return kStatus05;
    case 0x10: return kStatus10;
    case 0x11: return kStatus11;
    case 0x12: return kStatus12;
    case 0x14: return kStatus14;
    case 0x15: return kStatus15;
    case 0x28: return kStatus28;
    // 0x29 and the three plate time-outs use the boot wording; the other fixed codes share the
    // board's texts.
    case 0x29: return kBootStatus29;
    case 0x41: return kBootStatus41;
    case 0x42: return kBootStatus42;
    case 0x43: return kBootStatus43;
    case 0xFF: return kStatusFF;
    default: break;
  }
  // 0x20 has no text of its own in the board's table; it is the Z1 motor or
  // sensor fault like its neighbours.
  if ((s >= 0x20 && s <= 0x27) || (s >= 0x30 && s <= 0x3B)) return smt::platform::FillText(kBootStatusMotor.Text(), {Code(s)});
  // Every code not handled above ends here. That includes 0xE3, 0x3C and the whole 0x50 to 0x5F
  // range, which DescribeReplyStatus does describe.
  return kBootStatusUnknown;
}

}  // namespace smt::link
