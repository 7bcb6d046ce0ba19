#include "link/ReplyDispatch.h"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/MachineState.h"
#include "link/FrontPanelKeys.h"
#include "link/LinkBytes.h"
#include "link/LinkGlobals.h"
#include "link/LinkRoutes.h"
#include "link/LinkRuntime.h"
#include "link/MachineHoming.h"
#include "platform/SystemText.h"
#include "link/MotionSettings.h"
#include "link/LinkTexts.h"
#include "link/OperatorNotice.h"
#include "link/ReplyStatus.h"
#include "link/RunNotice.h"

namespace smt::link {
namespace {

using smt::platform::SystemText;
// The board's reports of a failed height measurement and of a plate that
// did not answer it.
constexpr SystemText kMeasurementError{"BoardStatusConfig", "BoardStatus.c_MeasurementError", "Measurement Error !"};
constexpr SystemText kTimeoutCaption{"BoardStatusConfig", "BoardStatus.c_TimeoutCaption", "Timeout"};
constexpr SystemText kTimeoutHeader{"BoardStatusConfig", "BoardStatus.c_TimeoutHeader", "Timeout header"};
constexpr SystemText kTimeoutFeeder{"BoardStatusConfig", "BoardStatus.c_TimeoutFeeder", "Timeout feeder"};
constexpr SystemText kTimeoutConveyor{"BoardStatusConfig", "BoardStatus.c_TimeoutConveyor", "Timeout conveyor"};

std::string Hex2(uint8_t v) {
  char b[4];
  std::snprintf(b, sizeof b, "%02X", v);
  return b;
}

// Hands a reply to its family; a reply out of turn of a family that moves
// axes leaves the machine's position uncertain.
ReplyTaken Give(smt::Machine& m, ReplyEvent& e, uint8_t status = 0, bool failed = false) {
  const ReplyTaken t = failed ? e.AnswerFailure(status) : e.Answer(status);
  if (t == ReplyTaken::OutOfTurn) OnReplyOutOfTurn(m, e);
  return t;
}

// The board's answer to a home. It answers in the order it was sent, so
// once a home is answered every command sent before it has been answered
// too, or never will be: no reply is owed any more.
void GiveHome(smt::Machine& m, uint8_t status = 0, bool failed = false) {
  ReplyEvent& home = m.Part<smt::link::ReplyEvents>().home;
  const ReplyTaken t = failed ? home.AnswerFailure(status) : home.Answer(status);
  if (t == ReplyTaken::OutOfTurn) OnReplyOutOfTurn(m, home);
  if (t != ReplyTaken::Taken) return;
  for (ReplyEvent* e : AllReplyEvents(m)) e->ClearOwed();
}

// A reply with its status byte: a status other than 0 is told (box or
// information line) and clears its flag before the reply is handed to its
// family (`between`, the mask test, runs in between), so the waiting
// command sees the flags. A reply with an error status that comes out of
// turn is told as one message with the uncertainty it leaves (at the end
// of a run it stopped).
// `failed`: the reply ends its command failed (a home that failed).
ReplyTaken CheckAndGive(smt::Machine& m, ReplyEvent& e, uint8_t status, const std::function<void()>& between = {},
                        bool failed = false) {
  if (status == 0) {
    if (between) between();
    return Give(m, e, status, failed);
  }
  const StatusEntry d = DescribeReplyStatus(status);
  switch (d.clears) {
    case StatusFlag::Connected: m.connected = false; break;
    case StatusFlag::ResetDone: m.resetDone = false; break;
    case StatusFlag::MasterResetOk: m.masterResetOk = false; break;
    case StatusFlag::VacuumCheckOk: m.link.vacuumCheckOk = false; break;
    case StatusFlag::None: break;
  }
  if (between) between();
  const bool inRun = m.runContinue.load();
  const ReplyTaken t = failed ? e.AnswerFailure(status) : e.Answer(status);
  const std::string uncertain = t == ReplyTaken::OutOfTurn ? OnReplyOutOfTurn(m, e, false) : std::string();
  if (d.show == StatusShow::InfoLine) {
    RuntimeOf(m).Hooks().AppendInfoLine(d.text, true);
    if (!uncertain.empty() && !(inRun && KeepForRunEnd(m, uncertain))) NotifyOperator(uncertain);
    return t;
  }
  const std::string text = uncertain.empty() ? d.text : d.text + "\r\n" + uncertain;
  if (!uncertain.empty() && inRun && KeepForRunEnd(m, text)) return t;
  if (d.show == StatusShow::Box) NotifyOperator(text);
  return t;
}

// The board's answer to a home with its status: a home that failed ends its
// wait with a failure, and its status message also says what its coming out
// of turn leaves uncertain (one message). Answered in turn, failed or not,
// it proves that no reply is owed any more (see GiveHome).
void CheckAndGiveHome(smt::Machine& m, uint8_t status) {
  if (CheckAndGive(m, m.Part<smt::link::ReplyEvents>().home, status, {}, status != 0) != ReplyTaken::Taken) return;
  for (ReplyEvent* e : AllReplyEvents(m)) e->ClearOwed();
}

// the machine's masterResetOk = (head state == fitted-head mask).
void MaskTest(smt::Machine& m, const CmdPacket& p) { m.masterResetOk = (p.at(1) == RuntimeOf(m).headMask.load()); }
void GuardedMaskTest(smt::Machine& m, const CmdPacket& p) {
  if (m.masterResetOk) MaskTest(m, p);
}

void OnVacuumReading(smt::Machine& m, int32_t kpa) {
  m.link.vacuumKpa = kpa;
  RuntimeOf(m).Hooks().ShowVacuumValue();
  // Only a busy machine task waits for the reading.
  if (m.machineBusy) Give(m, m.Part<smt::link::ReplyEvents>().vacuum);
}

void HandleReply(smt::Machine& m, const CmdPacket& p) {
  const uint16_t code = p.code & 0xFFF;
  const uint8_t status = p.at(0);
  switch (code) {
    case 0x02:
    case 0x05: CheckAndGiveHome(m, status); return;
    case 0x15: OnVacuumReading(m, p.at(1)); return;
    case 0x53: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().dispense, status); return;
    case 0x55: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().dispense, status, [&] { MaskTest(m, p); }); return;
    case 0x56:
    case 0x66: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd66, status); return;
    case 0x58: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd58, status, [&] { MaskTest(m, p); }); return;
    case 0x60: CheckReplyError(m, status); return;
    case 0x61: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().axisMove, status, [&] { MaskTest(m, p); }); return;
    case 0x63:
    case 0x73: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd63, status); return;
    case 0x64: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().moveXY, status); return;
    case 0x65: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd65, status); return;
    case 0x67:
    case 0x74:
    case 0x75: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd67, status, [&] { GuardedMaskTest(m, p); }); return;
    case 0x68:
    case 0x77:
    case 0x78: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd68, status, [&] { GuardedMaskTest(m, p); }); return;
    case 0x70: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().axisMove, status); return;
    case 0x71:
      CheckAndGive(m, m.Part<smt::link::ReplyEvents>().axisMove, status, [&] {
        GuardedMaskTest(m, p);
        m.link.probeValue = p.length >= 6 ? ReadLE32(p.data() + 2) : 0;
      });
      return;
    case 0x72:
      if (status != 0) {
        CheckAndGiveHome(m, status);
      } else if (p.at(1) == RuntimeOf(m).headMask.load()) {
        m.masterResetOk = true;
        GiveHome(m);
      } else {
        // The heads the board reports are not the fitted ones.
        m.masterResetOk = false;
        GiveHome(m, status, true);
      }
      return;
    default: break;
  }
}

void HandleReport(smt::Machine& m, const CmdPacket& p) {
  const uint8_t status = p.at(0);
  switch (p.code & 0xFFF) {
    case 0x14:
      OnStatusReport(m, p.at(0));
      RuntimeOf(m).Hooks().OnStatusReport(p.at(0));
      return;
    case 0x15: {
      uint8_t values[8];
      for (int i = 0; i < 8; ++i) values[i] = p.at(i);
      RuntimeOf(m).Hooks().ShowInputValues(values, 8);
      return;
    }
    case 0x56:
    case 0x66: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd66, status); return;
    case 0x62: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().conveyor, status); return;
    case 0x63: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd63, status); return;
    case 0x64: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().moveXY, status); return;
    case 0x65: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd65, status); return;
    case 0x67: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd67, status, [&] { GuardedMaskTest(m, p); }); return;
    case 0x68: CheckAndGive(m, m.Part<smt::link::ReplyEvents>().cmd68, status, [&] { GuardedMaskTest(m, p); }); return;
    default: return;
  }
}

void CountSerialAck(smt::Machine& m) {
  const int n = ++RuntimeOf(m).serialAckCount;
  RuntimeOf(m).Hooks().OnSerialAck(n);
}

void SerialMessage(smt::Machine& m, const std::string& text, const std::string& caption = {}) {
  NotifyOperator(text, caption.empty() ? LinkTextsOf(m).message05 : caption);
}

// The family whose command an error report that names no command answers:
// the board answers in the order it was sent, so it is the command in
// flight that went out first. A report that tells the kind of command it
// refuses (E1: a feeder's refusal, a feed or a feeder axis's move; E8: a
// coordinate limit, an XY move; E5: a motor still running, any command that
// drives a motor, which a vacuum reading does not) answers the oldest in
// flight of that kind only; with none of that kind in flight, its command
// was taken as done on another reply (a copy): the report comes out of
// turn, never the answer of a command of another kind. Other reports: the
// oldest in flight of any family; with nothing in flight, the family of the
// last command sent.
ReplyEvent* FamilyOfUnnamedReport(smt::Machine& m, uint8_t errorCode) {
  ReplyEvents& r = m.Part<smt::link::ReplyEvents>();
  // A feeder's refusal ends the feed in flight whatever went out before it;
  // without one, a single-axis move (a feeder's walk or lift) may be its.
  if (errorCode == 0xE1 && r.cmd66.InFlightOrder() != 0) return &r.cmd66;
  std::vector<ReplyEvent*> kind;
  if (errorCode == 0xE1) kind = {&r.cmd66, &r.axisMove};
  else if (errorCode == 0xE8) kind = {&r.moveXY, &r.cmd65, &r.cmd63, &r.axisMove, &r.dispense, &r.serialMove, &r.serialAxis};
  else if (errorCode == 0xE5)
    kind = {&r.moveXY, &r.cmd65,   &r.cmd63, &r.axisMove, &r.dispense, &r.serialMove, &r.serialAxis,
            &r.cmd66,  &r.cmd67,   &r.cmd68, &r.cmd58,    &r.conveyor, &r.home};
  const auto every = AllReplyEvents(m);
  const std::vector<ReplyEvent*> all(every.begin(), every.end());
  const std::vector<ReplyEvent*>& among = kind.empty() ? all : kind;
  ReplyEvent* oldest = nullptr;
  uint64_t oldestOrder = 0;
  for (ReplyEvent* e : among) {
    const uint64_t order = e->InFlightOrder();
    if (order != 0 && (oldest == nullptr || order < oldestOrder)) {
      oldest = e;
      oldestOrder = order;
    }
  }
  if (oldest) return oldest;
  if (!kind.empty()) {
    // The late reply of a command of the kind that gave up is thrown away as
    // such; else the report is out of turn.
    for (ReplyEvent* e : kind)
      if (e->LateReplyOwed()) return e;
    return kind.front();
  }
  const int last = m.link.lastSerialCmd.load();
  return last >= 0 ? ReplyEventForCode(m, static_cast<uint16_t>(last)) : nullptr;
}

// An error report is the failed answer of the command it concerns: the
// family of the code it names, else (a feeder's refusal, a motor fault, a
// limit) the family FamilyOfUnnamedReport finds. Like any reply, one that
// comes while no command of that family is in flight is out of turn: the
// command it answers may have been taken as done on another reply, so the
// position is uncertain. The report's own message, shown already, is the
// operator's one message about it.
// Returns what the report's message adds: that the position is uncertain,
// when that is news.
std::string ReleaseSenderWithFailure(smt::Machine& m, uint8_t errorCode) {
  ReplyEvent* e = ReplyEventForCode(m, errorCode);
  if (!e) e = FamilyOfUnnamedReport(m, errorCode);
  if (!e) return {};
  if (e->AnswerFailure(errorCode) != ReplyTaken::OutOfTurn) return {};
  const std::string uncertain = OnReplyOutOfTurn(m, *e, false);
  return uncertain.empty() ? uncertain : "\r\n" + uncertain;
}

// The board's error report told once, with what it left uncertain (at the
// end of a run it stopped so, with what that end has to say).
void ReportError(smt::Machine& m, const std::string& text, uint8_t errorCode) {
  const bool inRun = m.runContinue.load();
  const std::string uncertain = ReleaseSenderWithFailure(m, errorCode);
  if (!uncertain.empty() && inRun && KeepForRunEnd(m, text + uncertain)) return;
  SerialMessage(m, text + uncertain);
}

void HandleSerialAck(smt::Machine& m, const std::vector<uint8_t>& f) {
  auto at = [&](size_t i) -> uint8_t { return i < f.size() ? f[i] : 0; };
  switch (at(2)) {
    case 0x00:
      // The hello is answered: the port scan waits on the single-axis event.
      (void)m.Part<smt::link::ReplyEvents>().axisMove.Answer();  // a repeated hello's answer moves nothing
      RuntimeOf(m).Hooks().OnSerialHelloAck();
      return;
    case 0x01: Give(m, m.Part<smt::link::ReplyEvents>().serialAxis); return;
    case 0x02: GiveHome(m); return;
    case 0x03:
    case 0x04: return;
    case 0x15: OnVacuumReading(m, at(4)); return;
    case 0x53: CountSerialAck(m); Give(m, m.Part<smt::link::ReplyEvents>().dispense); return;
    case 0x54: CountSerialAck(m); Give(m, m.Part<smt::link::ReplyEvents>().serialMove); return;
    case 0x56:
    case 0x66: Give(m, m.Part<smt::link::ReplyEvents>().cmd66); return;
    case 0x58: Give(m, m.Part<smt::link::ReplyEvents>().cmd58); return;
    case 0x61: CountSerialAck(m); Give(m, m.Part<smt::link::ReplyEvents>().axisMove); return;
    case 0x62: Give(m, m.Part<smt::link::ReplyEvents>().conveyor); return;
    case 0x63: Give(m, m.Part<smt::link::ReplyEvents>().cmd63); return;
    case 0x64: CountSerialAck(m); Give(m, m.Part<smt::link::ReplyEvents>().moveXY); return;
    case 0x65: Give(m, m.Part<smt::link::ReplyEvents>().cmd65); return;
    case 0x67:
      Give(m, m.Part<smt::link::ReplyEvents>().cmd67);
      RuntimeOf(m).Hooks().ShowZAtZero();
      return;
    case 0x68:
      m.link.vacuumCheckOk = (at(3) == 0);
      Give(m, m.Part<smt::link::ReplyEvents>().cmd68);
      m.link.vacuumKpa = at(4);
      RuntimeOf(m).Hooks().ShowVacuumValue();
      RuntimeOf(m).Hooks().ShowZAtZero();
      return;
    case 0x71:
      if (at(3) == 0) {
        NotifyOperator(kMeasurementError.Text());
        m.link.probeValue = 0;
      } else {
        m.link.probeValue = f.size() >= 8 ? ReadBE32(f.data() + 4) : 0;
      }
      Give(m, m.Part<smt::link::ReplyEvents>().axisMove);
      return;
    default: SerialMessage(m, LinkTextsOf(m).message06); return;
  }
}

void HandleSerialError(smt::Machine& m, const std::vector<uint8_t>& f) {
  auto at = [&](size_t i) -> uint8_t { return i < f.size() ? f[i] : 0; };
  const uint8_t code = at(2);
  const uint8_t sub = at(3);
  const LinkTexts t = LinkTextsOf(m);
  switch (code) {
    case 0x61: case 0x62: case 0x64: case 0x65: case 0x66: case 0x67: case 0x68: case 0x71:
    case 0xE1: case 0xE6: case 0xE7:
      ReportError(m, "Error " + Hex2(code), code);
      return;
    case 0xE2:
      // Every sub-code is told (the high ones too), with its code.
      RuntimeOf(m).Hooks().OnMotorFault(sub);
      // A width-axis fault during a conveyor reset: the width shown is the reset width.
      if (sub == 0x0E && MachineHoming::Of(m).m_nResetMode.load() == 9) RouteShowConveyorWidth(m);
      m.resetDone = false;
      // In debug mode the operator may go on jogging without a reset.
      if (GetMotionSettings(m).debugModel) {
        MachineHoming::Of(m).m_nResetMode = -1;
        RuntimeOf(m).Hooks().EnableJogControls(true);
      }
      ReportError(m, "Error E2-" + Hex2(sub) + t.message21, code);
      return;
    case 0xE3:
    case 0xE4: {
      m.masterResetOk = false;
      std::string extra;
      if (m.link.lastMoveCmd == 0x40) Give(m, m.Part<smt::link::ReplyEvents>().moveXY, code, true);
      else if (m.link.lastMoveCmd == 0x41) Give(m, m.Part<smt::link::ReplyEvents>().cmd65, code, true);
      else extra = ReleaseSenderWithFailure(m, code);
      if (code == 0xE3) {
        SerialMessage(m, t.message14);
        SerialMessage(m, t.message20 + extra);
      } else {
        SerialMessage(m, t.message15 + extra);
      }
      return;
    }
    case 0xE5: {
      std::string which = sub <= 0x0F ? Hex2(sub) : sub == 0xFD ? "XY" : sub == 0xFE ? "XYA" : "XX";
      ReportError(m, "Error E5-" + which + t.message22, code);
      return;
    }
    case 0xE8: {
      const std::string text = (sub == 0x11 || sub == 0x14)   ? "Error E8-X coordinate limit !"
                               : (sub == 0x12 || sub == 0x15) ? "Error E8-Y coordinate limit !"
                                                              : "Error E8-XX";
      ReportError(m, text, code);
      return;
    }
    default:
      const bool known = (code >= 0xB1 && code <= 0xB9) || (code >= 0xD0 && code <= 0xD5);
      ReportError(m, known ? "Error " + Hex2(code) : t.message16, code);
      return;
  }
}

}  // namespace


void HandleUdpPacket(smt::Machine& m, const CmdPacket& packet) {
  if (packet.flag == 1) HandleReply(m, packet);
  else if (packet.flag == 0) HandleReport(m, packet);
}


void HandleSerialFrame(smt::Machine& m, const std::vector<uint8_t>& f) {
  if (f.size() < 2) return;
  switch (f[1]) {
    case 0x00: {
      const uint8_t key = f.size() > 3 ? f[3] : 0;
      OnSerialStatusReport(m, key);
      RuntimeOf(m).Hooks().OnSerialStatusReport(key);
      return;
    }
    case 0x01: HandleSerialAck(m, f); return;
    case 0xF1: {
      const uint8_t src = f.size() > 2 ? f[2] : 0;
      const SystemText* text = src == 'A' ? &kTimeoutHeader : src == 'B' ? &kTimeoutFeeder : src == 'C' ? &kTimeoutConveyor : nullptr;
      if (text) NotifyOperator(text->Text(), kTimeoutCaption.Text());
      return;
    }
    case 0xFF: HandleSerialError(m, f); return;
    default: SerialMessage(m, LinkTextsOf(m).message17); return;
  }
}

}  // namespace smt::link
