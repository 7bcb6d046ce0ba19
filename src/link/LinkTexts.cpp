/*
 * Keeps each machine's link texts behind the mutex of a guarded part of that machine, and fills a
 * LinkTexts from the language file. Load reads into the object it is called on. For each key
 * missing from the file it takes the text from a default-constructed LinkTexts. SetLinkTexts
 * publishes that object as the machine's texts. LinkTextsOf returns a copy made under the same
 * lock, so a link thread holds one consistent set even if the language switches while it is
 * building a message.
 */
#include "link/LinkTexts.h"

#include "core/Machine.h"
#include "platform/SettingsSection.h"

namespace smt::link {
namespace {
// The texts of a machine's link.
smt::Guarded<LinkTexts>& Texts(smt::Machine& machine) { return machine.Part<smt::Guarded<LinkTexts>>(); }
}  // namespace

// Each key falls back to its built-in text, so a language file without that key leaves the field
// at its default.
void LinkTexts::Load(const std::string& appDir, const std::string& language) {
  // A fresh LinkTexts, not *this, supplies the defaults, so reloading after a language switch
  // drops the previous language's text for any key the new file lacks.
  const LinkTexts d;
  smt::platform::LanguageSection s(appDir, language, "ManualControlConfig");
  online = s.Text("ManualControl.c_Online", d.online);
  onlining = s.Text("ManualControl.c_Onlining", d.onlining);
  onlineError = s.Text("ManualControl.c_Online_Error", d.onlineError);
  onlineSuccessful = s.Text("ManualControl.c_Online_Successful", d.onlineSuccessful);
  message05 = s.Text("ManualControl.c_Message_05", d.message05);
  message06 = s.Text("ManualControl.c_Message_06", d.message06);
  message14 = s.Text("ManualControl.c_Message_14", d.message14);
  message15 = s.Text("ManualControl.c_Message_15", d.message15);
  message16 = s.Text("ManualControl.c_Message_16", d.message16);
  message17 = s.Text("ManualControl.c_Message_17", d.message17);
  message20 = s.Text("ManualControl.c_Message_20", d.message20);
  message21 = s.Text("ManualControl.c_Message_21", d.message21);
  message22 = s.Text("ManualControl.c_Message_22", d.message22);
  replyTimeout = s.Text("ManualControl.c_ReplyTimeout", d.replyTimeout);
  noReply = s.Text("ManualControl.c_NoReply", d.noReply);
  vacuumTest = s.Text("ManualControl.c_vacuumTest", d.vacuumTest);
  information73 = s.Text("ManualControl.c_Information_73", d.information73);
  information74 = s.Text("ManualControl.c_Information_74", d.information74);
  information77 = s.Text("ManualControl.c_Information_77", d.information77);
  masterResetFirst = s.Text("ManualControl.c_MasterResetFirst", d.masterResetFirst);
  homeNothing = s.Text("ManualControl.c_HomeNothing", d.homeNothing);
  serialName = s.Text("ManualControl.c_LinkSerialName", d.serialName);
  networkName = s.Text("ManualControl.c_LinkNetworkName", d.networkName);
  portClosed = s.Text("ManualControl.c_PortClosed", d.portClosed);
  portGone = s.Text("ManualControl.c_PortGone", d.portGone);
  portFailed = s.Text("ManualControl.c_PortFailed", d.portFailed);
  portNotWatched = s.Text("ManualControl.c_PortNotWatched", d.portNotWatched);
  netPortClosed = s.Text("ManualControl.c_NetPortClosed", d.netPortClosed);
  netAddressUnreachable = s.Text("ManualControl.c_NetAddressUnreachable", d.netAddressUnreachable);
  netUnreachable = s.Text("ManualControl.c_NetUnreachable", d.netUnreachable);
  netFailed = s.Text("ManualControl.c_NetFailed", d.netFailed);
  lostConnectAgain = s.Text("ManualControl.c_LinkLostConnectAgain", d.lostConnectAgain);
  sendFailed = s.Text("ManualControl.c_SendFailed", d.sendFailed);
  sendLinkDown = s.Text("ManualControl.c_SendLinkDown", d.sendLinkDown);
  replyTimeoutCode = s.Text("ManualControl.c_ReplyTimeoutCode", d.replyTimeoutCode);
  onlineMoved = s.Text("ManualControl.c_OnlineMoved", d.onlineMoved);
  ethernetNotFound = s.Text("ManualControl.c_EthernetNotFound", d.ethernetNotFound);
  positionUncertain = s.Text("ManualControl.c_PositionUncertain", d.positionUncertain);
  replyOutOfTurn = s.Text("ManualControl.c_ReplyOutOfTurn", d.replyOutOfTurn);
  lostWithVacuumOn = s.Text("ManualControl.c_LostWithVacuumOn", d.lostWithVacuumOn);
}

LinkTexts LinkTextsOf(smt::Machine& machine) {
  auto& t = Texts(machine);
  // The copy is taken while the lock is held, so a concurrent SetLinkTexts is seen either wholly
  // or not at all.
  std::lock_guard lk(t.mutex);
  return t.value;
}


void SetLinkTexts(smt::Machine& machine, const LinkTexts& texts) {
  auto& t = Texts(machine);
  // Replaces every text at once, under the same lock that LinkTextsOf takes.
  std::lock_guard lk(t.mutex);
  t.value = texts;
}


}  // namespace smt::link
