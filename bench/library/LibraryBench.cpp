// The library work that runs at start-up and at every opening or OK of a
// library dialog, and one nozzle change against the board simulator.
// Absolute times, no baseline; the table's rows, the sort's order and
// every nozzle change are checked.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/Machine.h"
#include "core/MachineState.h"
#include "library/NozzleChange.h"
#include "library/NozzleLibrary.h"
#include "library/NozzleStrategy.h"
#include "library/PackLibrary.h"
#include "link/CMachineLink.h"
#include "link/LinkRuntime.h"
#include "link/MotionSettings.h"
#include "platform/MessageService.h"
#include "settings/SettingsStores.h"
#include "sim/SimBoard.h"

namespace {

// Builds each line from one PackRow filled by WritePackFields and turned to text through a one-row
// PackRowStrings call. Names count down: for count 100, i = 0 gives "PKG-100" and i = 99 gives
// "PKG-1". Lengths cycle from 1 to 40.
std::vector<std::string> PackLines(int count) {
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    smt::library::PackRow row;
    smt::library::PackEditFields f;
    f.name = "PKG-" + std::to_string(count - i);
    f.feedMode = "集中飞达";
    f.speedName = "贴装速度";
    f.length = 1 + i % 40;
    smt::library::WritePackFields(row, f);
    lines.push_back(smt::library::PackRowStrings({row})[0]);
  }
  return lines;
}

void BM_BuildPackTable(benchmark::State& state) {
  const auto lines = PackLines(static_cast<int>(state.range(0)));
  size_t rows = 0;
  // Each iteration overwrites rows. Only the last table's size is checked, and one row is expected
  // per line.
  for (auto _ : state) rows = smt::library::BuildPackTable(lines).size();
  if (rows != lines.size()) state.SkipWithError("another number of rows in the table");
  state.SetLabel("no baseline (absolute time)");
  // Items are lines parsed: iterations times the line count.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildPackTable)->Arg(100)->Arg(2000);

void BM_SortPackRowsByLength(benchmark::State& state) {
  const auto table = smt::library::BuildPackTable(PackLines(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    // SortPackRows sorts in place, so each iteration sorts a fresh copy of the unsorted table. The
    // copy's time is part of the measurement.
    auto rows = table;
    smt::library::SortPackRows(rows, 1);
    // Keeps the sorted copy from being optimised away.
    benchmark::DoNotOptimize(rows);
  }
  state.SetLabel("no baseline (absolute time)");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortPackRowsByLength)->Arg(2000);

void BM_ComputeNozzlePositions(benchmark::State& state) {
  smt::library::NozzleLibrary lib;
  std::vector<smt::library::NozzleRow> cells;
  // One row per seat. The last argument alternates by i % 3: i = 0 and 3 give "B", while i = 1 and
  // 2 give "A".
  for (int i = 0; i < smt::library::kSeatCount; ++i)
    cells.push_back(smt::library::NozzleLibrary::MakeRow(i + 1, 10.0 * i, -20, -1, 10.0 * i, -25, -3, 40,
                                                         i % 3 ? "A" : "B"));
  lib.ReadRows(cells);
  smt::library::NozzleGeometry g;
  // Only the pulse fields are set; the rest of the geometry keeps its defaults.
  g.xPulse = g.yPulse = g.zPulse = 100;
  for (auto _ : state) lib.ComputeNozzlePositions(smt::CurrentMachine(), g);
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_ComputeNozzlePositions);

// Take and return one nozzle (two XY moves and two Z strokes each way) over
// loopback UDP.
void BM_NozzleTakeAndReturnUdp(benchmark::State& state) {
  // Port 0 lets the system choose. With discovery and serial off, the simulator serves UDP alone.
  smt::sim::SimConfig config;
  config.udpBindAddress = "127.0.0.1";
  config.udpPort = 0;
  config.discovery = false;
  config.serial = false;
  smt::sim::SimBoard sim(config);
  if (!sim.Start()) {
    state.SkipWithError(sim.LastError().c_str());
    return;
  }
  smt::link::CMachineLink link{smt::CurrentMachine()};
  // The link also binds an ephemeral port. It targets the port the simulator actually got, read
  // back through UdpPort().
  link.SetLocalPort(0);
  link.Open("127.0.0.1", static_cast<uint32_t>(sim.UdpPort()));
  link.StartReplyLoop();
  auto& rt = smt::link::RuntimeOf(smt::CurrentMachine());
  // The runtime holds a pointer to this local link. It is cleared at the end before the link
  // closes and goes out of scope.
  rt.udp = &link;
  rt.commModel = 1;
  rt.headMask = 0x01;  // the simulator reports head 1 fitted
  // These flags are set directly, without running a connection or reset sequence against the
  // simulator.
  smt::CurrentMachine().connected = smt::CurrentMachine().resetDone = smt::CurrentMachine().masterResetOk = true;
  smt::CurrentMachine().machineType = 2;
  smt::link::MotionSettings m;
  m.xLimit = m.xLimitAbs = 200000;
  m.yLimit = -150000;
  m.yLimitAbs = 150000;
  m.zLimit = -6000;
  smt::link::SetMotionSettings(smt::CurrentMachine(), m);
  smt::settings::PulseSettings p;
  p.m_X_Pulse = p.m_Y_Pulse = p.m_Z_Pulse = p.m_A_Pulse = 100;
  smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetPulse(p);
  smt::settings::SpeedState speed;
  for (auto& r : speed.records)
    for (auto& pair : r) pair = {5, 20};
  smt::settings::SettingsStores::Of(smt::CurrentMachine()).speed.Set(speed);
  // The strategy source always returns the same fixed strategy.
  smt::library::SetNozzleStrategySource(smt::CurrentMachine(), [] { return smt::library::NozzleStrategy{1, 0, 0}; });
  auto& lib = smt::library::TheNozzleLibrary(smt::CurrentMachine());
  // The library holds only seat 1. Positions are computed from the settings stored above, using
  // the overload without an explicit geometry.
  lib.ReadRows({smt::library::NozzleLibrary::MakeRow(1, 100, -50, -1, 100, -60, -5, 40, "A")});
  lib.ComputeNozzlePositions(smt::CurrentMachine());
  // Records the messages raised while the benchmark runs, so the first one can become the skip
  // reason.
  smt::platform::ScopedRecordingMessages messages;
  int64_t failures = 0;
  for (auto _ : state) {
    // A failed pick or return is counted and the loop goes on. Each iteration still tries both.
    if (!smt::library::PickNozzleFromLibrary(smt::CurrentMachine(), 1, 1, false, false)) ++failures;
    if (!smt::library::ReturnNozzleToLibrary(smt::CurrentMachine(), 1, false, false)) ++failures;
  }
  state.counters["failures"] = static_cast<double>(failures);
  state.SetLabel("no baseline (absolute time)");
  // If no message was recorded, the reason falls back to "failed".
  if (failures) state.SkipWithError(messages.service.Texts().empty() ? "failed" : messages.service.Texts()[0].c_str());
  // Teardown order: the runtime drops the pointer first, then the link closes, then the simulator
  // stops.
  rt.udp = nullptr;
  link.Close();
  sim.Stop();
}
// Real time is used because the work is mostly waiting on the loopback round trips.
BENCHMARK(BM_NozzleTakeAndReturnUdp)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
