/*
 * Runs feeder, nozzle, camera and height-measurement tests on a worker thread, choosing the test
 * from the request's mode. StartFeederTestWorker claims the machine as busy and starts a thread
 * named "FeederTest" that runs RunFeederTest. On the thread, RunFeederTest sends the work to
 * FeederTestMotions, to the neighbours port or to MeasureHeight, and reports back through the
 * callbacks in FeederTestResults. For mode 30 the machine's feederAutoTestRunning flag is set
 * before the thread starts, and the whole-list test reads it. StartAutoZMeasurement and
 * StartDippingStationTest are the two entry points that build a request for one of the negative
 * modes.
 */
#include "feeder/FeederTestThread.h"

#include "core/LogFile.h"
#include "core/MachineState.h"
#include "feeder/AutoFeeders.h"
#include "feeder/FeederServices.h"
#include "feeder/FeederTestMotions.h"
#include "link/LinkRuntime.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "platform/DecimalRounding.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"
#include "platform/WorkerThreads.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"
#include "feeder/FeederFieldTexts.h"

namespace smt::feeder {

namespace {

// Sends command 66 to feed the auto feeders. The first three words of the feeder mask go into the
// feed values. A serial link sends 1 and 0 as the last two values and 1 as the command's first
// argument; other links send the feeders' own command word and feeder and 0 as that argument.
void AutoFeederAdvance(smt::Machine& machine) {
  auto& af = AutoFeeders::Of(machine);
  const auto m = af.Mask();
  const bool serial = smt::link::RuntimeOf(machine).UsesSerial();
  smt::link::FeedValues v{static_cast<int32_t>(m[0]), static_cast<int32_t>(m[1]), static_cast<int32_t>(m[2]), 0, 0, 0, 0,
                          0, serial ? 1 : af.CmdWord(), serial ? 0 : af.CmdFeeder()};
  smt::link::SendCmd66MoveFeedAxis(machine, serial ? 1 : 0, 10, v);
}

}  // namespace

// Each mode leads to exactly one test. A mode outside -4..30 does nothing.
void RunFeederTest(smt::Machine& machine, const FeederTestRequest& r, const FeederTestResults& results, std::stop_token stop) {
  FeederTestMotions motions(machine, stop);
  motions.feedLimitMessage = r.feedLimitMessage;
  const int mode = r.mode;
  // The basic machine settings are copied once here, so a settings change during the run does not
  // reach this test.
  const auto basic = *smt::settings::SettingsStores::Of(machine).machine.Basic();
  // Only the tests that use the neighbours need them connected.
  auto sv = [&machine]() -> FeederNeighbours& { return *FeederNeighboursPort(machine); };
  // A row whose numbers cannot be read is not moved to or fed.
  if (mode >= 0 && mode != 30 && !r.row.Readable()) {
    // Negative modes and mode 30 skip the readability check: they do not use r.row, and mode 30
    // works on r.allRows instead.
    smt::platform::ShowMessage(smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_FeederUnusable", "料架 \"%1\" 的数值无法读取，不能使用：\"%2\" 的值 \"%3\" 无效 !"), {r.row.Number(), smt::feeder::FeederFieldText(r.row.Problem()->field()), r.row.Problem()->text()}));
    return;
  }
  if (mode == -4) {
    AutoFeederAdvance(machine);
  } else if (mode == -3) {
    motions.NozzleToFeedTest(-3, nullptr);
  } else if (mode == -2) {
    if (motions.NozzleToFeedTest(-2, nullptr)) {
      if (auto h = MeasureHeight(machine, 1)) {
        // The dipping Z is the measured height minus the gap between the measuring Z and nozzle
        // 1's PCB height. For example, h 12, m_Z_Measurement 20 and m_Z_Nozzle1ToPCBHeight 15 give
        // 12 - 5 = 7.
        double z = *h - (basic.m_Z_Measurement - basic.m_Z_Nozzle1ToPCBHeight);
        // A result of exactly 0 gets no film thickness added, and it is still reported as 0.
        if (z != 0.0) {
          const auto dip = sv().DippingStation();
          z += dip ? dip->filmThickness : 0.0;
        }
        sv().DippingZMeasured(z);
      }
    }
  } else if (mode == -1) {
    if (auto h = MeasureHeight(machine, 0)) {
      // The measured height is stored even when it is 0, but only a non-zero height is shown.
      smt::settings::SettingsStores::Of(machine).machine.SetMeasurementHeight(*h);
      if (*h != 0.0) sv().ShowMeasurementHeight(*h);
    }
  } else if (mode == 0) {
    if (motions.NozzleToFeedTest(0, &r.row)) {
      // The head used for measuring depends on the row's head and on the machine type.
      const int head = MeasureHeadFor(r.row.Record().head, machine.machineType);
      if (auto h = MeasureHeight(machine, head)) {
        const double pick = *h - (basic.m_Z_Measurement - basic.m_Z_Nozzle1ToPCBHeight);
        // The pick-height callback is optional. When present, it gets the list row, the feeder
        // number and the height rounded to 4 decimals.
        if (results.pickHeightMeasured)
          results.pickHeightMeasured(r.listRow, r.row.Number(), smt::platform::RoundDecimals(pick, 4));
      }
    }
  } else if (mode >= 1 && mode <= 8) {
    // The pull-hole move is asked for only in mode 2.
    motions.NozzleToFeedTest(mode, &r.row, r.pullHole && mode == 2);
  } else if (mode == 9 || mode == 10) {
    motions.CameraToFeedTest(mode, r.row);
  } else if (mode == 11) {
    motions.TowbarToHoleTest(r.row);
  } else if (mode == 12) {
    motions.FeedTest(r.row, r.singleStep);
  } else if (mode >= 13 && mode <= 28) {
    // Modes 13-20 use camera 1 and modes 21-28 use camera 2. Each block covers heads 1-8; for
    // example, mode 22 gives camera 2 and head 2.
    const int camera = mode <= 20 ? 1 : 2;
    const int head = mode <= 20 ? mode - 12 : mode - 20;
    // Machine type 8 runs the pick test through the neighbours port instead of the local motions.
    if (machine.machineType == 8) {
      sv().PickFromFeederTest(head, camera, r.row.Number());
    } else {
      motions.NozzlePickToCamera(head, camera, r.row);
    }
  } else if (mode == 29) {
    motions.PutBackTest(r.row);
  } else if (mode == 30) {
    motions.FeedTestAll(r.allRows, machine.feederAutoTestRunning, results.selectRow);
  }
}

bool StartFeederTestWorker(smt::Machine& machine, FeederTestRequest request, FeederTestResults results) {
  // When the busy claim fails, the running message is shown and nothing changes, the mode-30 flag
  // included.
  if (!smt::TryClaimMachineBusy(machine)) {
    smt::platform::ShowMessage(smt::link::kRunning);
    return false;
  }
  // The flag is set before the thread exists, so the thread already sees it from its first step.
  if (request.mode == 30) machine.feederAutoTestRunning = true;
  const bool started = smt::platform::WorkerThreads::Instance().Start(
      "FeederTest", [&machine, request = std::move(request), results = std::move(results)](std::stop_token st) {
        smt::BusyRelease release(machine);
        RunFeederTest(machine, request, results, st);
      });
  // When the thread does not start, no worker will release anything, so the flag and the busy
  // claim are undone here.
  if (!started) {
    machine.feederAutoTestRunning = false;
    smt::ReleaseMachineBusy(machine);
  }
  return started;
}

void StartAutoZMeasurement(smt::Machine& machine) {
  // Mode -1 measures the Z height, with empty result callbacks. Unlike the dipping tests, it does
  // not check the machine guards first.
  FeederTestRequest r;
  r.mode = -1;
  StartFeederTestWorker(machine, std::move(r), {});
}

void StartDippingStationTest(smt::Machine& machine, int mode) {
  // Any other mode is ignored, and a failed guard check stops the test before a worker is asked
  // for.
  if (mode != -2 && mode != -3) return;
  if (!smt::link::CheckMachineGuards(machine)) return;
  FeederTestRequest r;
  r.mode = mode;
  StartFeederTestWorker(machine, std::move(r), {});
}

}  // namespace smt::feeder
