#include "job/RunControl.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "core/MachineState.h"
#include "job/RunGlobals.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "link/MotionGlobals.h"
#include "platform/MessageService.h"
#include "settings/SettingsStores.h"

namespace smt::job {

using smt::platform::ShowMessage;

bool RunControl::Network() const {
  return networkLink();
}

void RunControl::DisableRunButtons() {
  for (int b = kBtnStart; b <= kBtnPcbClamp; ++b) Enable(b, false);
}

bool RunControl::OnStart() {
  const int type = logic_.Type();
  const int mode = Mode();
  RowKind list = RowKind::Placement;
  if (type == 9) list = RowKind::Drill;
  else if (mode == 1 || mode == 2) list = RowKind::Dispense;
  if (logic_.RowCount(list) == 0) {
    ShowMessage(logic_.Text("PartList.c_Message_01"));
    return false;
  }
  if (type != 9) {
    if (!logic_.CheckFeedersExist()) return false;
    if (boardCount() == 0) boardCount() = 1;
    int box = 0;
    if (const smt::platform::SystemText* busy = BusyThreadText(box)) {
      view->JogInfo(box, busy->Text());
      // The run has ended but its threads are still on their way out (a
      // stop reaches a thread waiting for a reply only when the reply
      // comes): the run starts as soon as they have left.
      if (!machine_.machineBusy) WaitForThreadsThenStart();
      return false;
    }
  }
  view->FocusList(type == 9 ? RowKind::Drill : RowKind::Placement);
  // Connected and homed, then the busy state claimed in one step, so two
  // starts (button and front-panel key) can never both go.
  if (!smt::link::CheckMachineGuards(machine_, true, false)) return false;
  if (!smt::TryClaimMachineBusy(machine_)) {
    ShowMessage(smt::link::kRunning);
    return false;
  }
  view->JogInfo(1, "");
  view->JogInfo(2, "");
  Enable(kBtnPcbEdit, false);
  Enable(kBtnStrategy, false);
  Enable(kBtnStart, false);
  Enable(kBtnPause, true);
  Enable(kBtnRegain, false);
  Enable(kBtnStop, true);
  machine_.runContinue = true;
  machine_.run.feedRun = true;
  machine_.run.conveyorRun = true;
  machine_.paused = false;
  machine_.run.pauseEvent.Set();
  machine_.run.runHours = machine_.run.runMinutes = machine_.run.runSeconds = 0;
  view->RunTimer(true);
  m_nPlacedCount = 0;
  m_nCurrentPart = 0;
  stopRequested_ = false;
  if (runStarting) runStarting(mode);
  const bool started = startRun(mode);
  if (started && runStarted) runStarted(mode);
  if (!started) {
    Enable(kBtnPcbEdit, true);
    Enable(kBtnStrategy, true);
    Enable(kBtnStart, true);
    Enable(kBtnPause, false);
    Enable(kBtnRegain, false);
    Enable(kBtnStop, false);
    // Nothing runs: the run flags go down with the busy state, so no stale
    // "running" state is left for the feeder or conveyor code to see.
    machine_.runContinue = false;
    machine_.run.feedRun = false;
    machine_.run.conveyorRun = false;
    smt::ReleaseMachineBusy(machine_);
  }
  return started;
}

const smt::platform::SystemText* RunControl::BusyThreadText(int& box) const {
  box = 1;
  if (m_bSmtThreadBusy) return &kSmtThreadBusy;
  if (m_bFeedThreadBusy) return &kFeedThreadBusy;
  box = 2;
  if (m_bConveyorThreadBusy) return &kConveyorThreadBusy;
  return nullptr;
}

void RunControl::WaitForThreadsThenStart() {
  if (startWaiting_) return;
  startWaiting_ = true;
  startWaitEnd_ = std::chrono::steady_clock::now() + kStoppedThreadsLimit;
  later(kStoppedThreadsPollMs, [this] { RetryStart(); });
}

void RunControl::RetryStart() {
  if (!startWaiting_) return;  // Stop meanwhile
  int box = 0;
  if (const smt::platform::SystemText* busy = BusyThreadText(box)) {
    if (std::chrono::steady_clock::now() < startWaitEnd_) {
      later(kStoppedThreadsPollMs, [this] { RetryStart(); });
      return;
    }
    startWaiting_ = false;
    ShowMessage(busy->Text());
    return;
  }
  startWaiting_ = false;
  OnStart();
}

void RunControl::OnPause() {
  machine_.paused = true;
  machine_.run.pauseEvent.Reset();
  smt::link::SendCmd60SetState(machine_, 2, 0);
  Enable(kBtnPause, false);
  Enable(kBtnRegain, true);
}

void RunControl::OnRegain() {
  machine_.machineBusy = true;
  machine_.paused = false;
  machine_.run.pauseEvent.Set();
  smt::link::SendCmd60SetState(machine_, 3, Network() ? 1 : 0);
  Enable(kBtnPause, true);
  Enable(kBtnRegain, false);
}

void RunControl::OnStop() {
  startWaiting_ = false;
  stopRequested_ = true;
  machine_.runContinue = false;
  machine_.run.pauseEvent.Set();
  if (autoTransport()) {
    machine_.run.conveyorRun = false;
    machine_.run.boardDoneEvent.Set();
    smt::link::SendCmd60SetState(machine_, 15, Network() ? 1 : 0);
  }
}

void RunControl::OnStartFrom(StartFrom which) {
  if (!smt::link::CheckMachineGuards(machine_)) return;
  if (!machine_.masterResetOk) {
    ShowMessage(logic_.Text("PartList.c_Message_41"));
    return;
  }
  switch (which) {
    case StartFrom::CurrentSmt: logic_.m_bStartFromCurrentSmt = 1; break;
    case StartFrom::CurrentDis: logic_.m_bStartFromCurrentDis = 1; break;
    case StartFrom::CurrentDrill: logic_.m_bStartFromCurrentDrill = 1; break;
    case StartFrom::SelectedSmt: logic_.m_bSelectedSmt = 1; break;
    case StartFrom::SelectedDis: logic_.m_bSelectedDis = 1; break;
    case StartFrom::SelectedDrill: logic_.m_bSelectedDrill = 1; break;
  }
  OnStart();
}

void RunControl::OnPcbClamp() {
  if (!smt::link::CheckMachineGuards(machine_)) return;
  // The conveyor's clamp task, or its release when a board is clamped.
  startTransport(boardClamped() ? 16 : 11);
}

std::pair<int, int> RunControl::DrillLiftSpeeds() const {
  return {logic_.drillEdit.liftStart, logic_.drillEdit.liftRun};
}

std::string RunControl::ClockText() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "T %2d:%2d:%2d", machine_.run.runHours.load(), machine_.run.runMinutes.load(), machine_.run.runSeconds.load());
  return buf;
}

std::string RunControl::CountText() const {
  char buf[64];
  const int placed = m_nPlacedCount.load();
  const long elapsed = machine_.run.runHours * 3600L + machine_.run.runMinutes * 60L + machine_.run.runSeconds;
  if (placed != 0) {
    // The rate waits for the first second rather than dividing by zero.
    const long rate = elapsed > 0 ? placed * 3600L / elapsed : 0;
    std::snprintf(buf, sizeof buf, "%d/%d-%ld", m_nCurrentPart.load(), placed, rate);
  } else {
    std::snprintf(buf, sizeof buf, "%d", m_nCurrentPart.load());
  }
  return buf;
}

void RunControl::OnTimerTick() {
  uint16_t s = machine_.run.runSeconds + 1, m = machine_.run.runMinutes, h = machine_.run.runHours;
  if (s >= 60) {
    s = 0;
    ++m;
  }
  if (m >= 60) {
    m = 0;
    ++h;
  }
  machine_.run.runSeconds = s;
  machine_.run.runMinutes = m;
  machine_.run.runHours = h;
  view->ShowClock(ClockText());
  view->ShowCount(CountText());
}

void RunControl::OnRunEnd(bool finished) {
  machine_.machineBusy = false;
  logic_.m_bStartFromCurrentSmt = 0;
  logic_.m_bStartFromCurrentDis = 0;
  logic_.m_bSelectedSmt = logic_.m_bSelectedDis = logic_.m_bSelectedDrill = 0;
  smt::link::SendCmd60SetState(machine_, 4, 0);
  const int type = logic_.Type();
  const int mode = Mode();
  if (type != 9) {
    if (m_bFeedThreadBusy) {
      machine_.run.feedRun = false;
      machine_.run.feedRequestEvent.Set();
      machine_.run.head1PickedEvent.Set();
      machine_.run.head2PickedEvent.Set();
      machine_.run.head3PickedEvent.Set();
      machine_.run.head4PickedEvent.Set();
    }
    if (m_bConveyorThreadBusy && !finished) {
      machine_.run.conveyorRun = false;
      machine_.run.boardDoneEvent.Set();
    }
    if (mode == 2) {
      machine_.runContinue = false;
      machine_.run.dispenseDoneEvent.Set();
      machine_.run.placeDoneEvent.Set();
    }
  }
  Enable(kBtnPcbEdit, true);
  Enable(kBtnStrategy, true);
  // A run ended by a lost link leaves Start off until the link is back.
  Enable(kBtnStart, machine_.masterResetOk.load() && !smt::link::LinkKnownLost(machine_));
  Enable(kBtnPause, false);
  Enable(kBtnRegain, false);
  Enable(kBtnStop, false);
  view->EnableWindows();
  auto wait = [this](int ms) {
    if (sleep) sleep(ms);
    else if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  // The windows settle for 200 ms before the outputs go off. This pause is
  // the whole of a run's fixed cost (bench_run's fixed-cost figure shows it).
  wait(200);
  if (type == 7 || type == 8) {
    // Stopped or finished: no vacuum output the run switched on stays on
    // (a stopped run's parts were thrown before this step).
    if (mode != 1 && mode != 2) {
      const int exhaust = smt::settings::SettingsStores::Of(machine_).machine.Basic()->m_Exhaust;
      const uint8_t pumps = smt::link::RuntimeOf(machine_).pumpButtons.load();
      for (int i = 0; i < 8; ++i) {
        if (!(pumps & (1u << i))) continue;
        wait(exhaust);
        smt::link::SetOutput(machine_, 32 + i, 0, exhaust);
      }
    }
  } else if (type == 9) {
    const auto [start, run] = DrillLiftSpeeds();
    smt::link::SendCmd61MoveAxis(machine_, 4, 10000, start, run);
  } else {
    for (int n : {1, 2, 3, 4, 8}) smt::link::SetOutput(machine_, n, 0, 5);
  }
  view->RunTimer(false);
  // Last: a Start waiting for the run's threads goes only after this step.
  m_bSmtThreadBusy = 0;
}

}  // namespace smt::job
