/*
 * Runs one cover-tape test on a worker thread: moving the step or take-up axis, blanking, pulsing
 * the seal or locate output, or alternating half steps with seals. StartCoverTest checks the
 * machine guards, claims the busy flag and starts the thread. The thread frees the flag when it
 * ends, and the flag is freed at once if the thread cannot start. CoverTapeIo carries the sleep,
 * the step speeds and an optional callback that is told false before the run and true after it.
 */
#include "stations/CoverTapeUnit.h"

#include <chrono>
#include <thread>

#include "core/MachineState.h"
#include "link/MachineCommands.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "link/MotionSettings.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"

namespace smt::stations {

CoverTapeIo DefaultCoverTapeIo(smt::Machine& machine) {
  CoverTapeIo io;
  io.sleepMs = [](int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  const auto m = smt::link::GetMotionSettings(machine);
  // Entry 14 of the reset speeds, the same index as the step axis below, gives both speeds, each
  // raised to at least 1.
  io.stepStart = std::max(1, m.resetSpeed[14].start);
  io.stepRun = std::max(1, m.resetSpeed[14].normal);
  return io;
}

namespace {
// Sets the output to 1, waits ms, then sets it to 0; a failed switch-on returns false before any
// wait.
bool Pulse(smt::Machine& machine, int output, int ms, const CoverTapeIo& io) {
  if (!smt::link::SetOutput(machine, output, 1, 5)) return false;
  io.sleepMs(ms);
  return smt::link::SetOutput(machine, output, 0, 5);
}
}  // namespace

bool RunCoverTest(smt::Machine& machine, int test, const CoverTapeSettings& s, const CoverTapeIo& io) {
  switch (test) {
    case kCoverStep:
      return smt::link::SendCmd61MoveAxis(machine, 14, s.m_StepPulse, io.stepStart, io.stepRun);
    case kCoverTakeUp:
      return smt::link::SendCmd61MoveAxis(machine, 15, s.m_StepPulse, io.stepStart, io.stepRun);
    case kCoverBlank:
      // Moves the step axis by all blanks at once, e.g. 10 × 200 = 2000 pulses, at speeds 1 and 1.
      return smt::link::SendCmd61MoveAxis(machine, 14, s.m_BlankTotal * s.m_StepPulse, 1, 1);
    case kCoverSeal:
      return Pulse(machine, 8, s.m_CoverDelay, io);
    case kCoverBlankSeal: {
      // Fewer blanks than one seal covers does nothing and counts as success.
      if (s.m_BlankTotal < s.m_CoverOnceTotal) return true;
      int left = s.m_BlankTotal;
      // Integer halving drops an odd pulse: m_StepPulse 201 with m_CoverOnceTotal 3 gives 100 × 3
      // = 300 pulses per half move.
      const int32_t half = (s.m_StepPulse / 2) * s.m_CoverOnceTotal;
      do {
        // Each half step's answer says the tape has moved: the next goes at once.
        for (int i = 0; i < 2; ++i) {
          if (!smt::link::SendCmd61MoveAxis(machine, 14, half, 1, 2)) return false;
        }
        if (!Pulse(machine, 8, s.m_CoverDelay, io)) return false;
        // The sealer's output has no answer: it is given 100 ms to let go
        // of the tape before the tape moves again.
        io.sleepMs(100);
        left -= s.m_CoverOnceTotal;
      } while (left >= 0);
      return true;
    }
    case kCoverLocate:
      return Pulse(machine, 9, s.m_CoverDelay, io);
    default:
      return true;
  }
}

bool StartCoverTest(smt::Machine& machine, int test, const CoverTapeSettings& s, CoverTapeIo io) {
  if (!smt::link::CheckMachineGuards(machine, true, true)) return false;
  if (!smt::TryClaimMachineBusy(machine)) {
    smt::platform::ShowMessage(smt::link::kRunning);
    return false;
  }
  // test, s and io are copied into the lambda, so the caller's values may go away; machine is held
  // by reference.
  const bool started = smt::platform::WorkerThreads::Instance().Start("CoverTapeTest", [&machine, test, s, io](std::stop_token) {
    // Frees the busy flag when the lambda returns, whichever way it ends.
    smt::BusyRelease release(machine);
    if (io.enableDialog) io.enableDialog(false);
    RunCoverTest(machine, test, s, io);
    if (io.enableDialog) io.enableDialog(true);
  });
  // The lambda never ran, so nothing else would free the claim.
  if (!started) smt::ReleaseMachineBusy(machine);
  return started;
}

}  // namespace smt::stations
