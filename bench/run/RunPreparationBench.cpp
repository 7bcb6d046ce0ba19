// The per-head bookkeeping of a placement cycle: feeder number to pick
// record, and pick record to part job, on a feeder group of 120 rows.
// Absolute times, no baseline.
#include <benchmark/benchmark.h>

#include "core/Machine.h"
#include "feeder/FeederNames.h"
#include "feeder/FeederTable.h"
#include "job/BoardGeometry.h"
#include "link/MotionSettings.h"
#include "platform/MessageService.h"
#include "run/FeederPickTarget.h"
#include "run/PickPlacePreparation.h"
#include "run/RunServices.h"
#include "run/StrategySettings.h"

namespace {

// Fills the current machine's feeder table with one group "A" of 120 rows, W1 to W120, at X 11 to
// 130 and Y -20, all on head 1; it also widens the motion limits and sets 100 pulses a millimetre
// on X and Y.
struct Table {
  // The feeder table of the machine in use, which the run reads.
  smt::feeder::FeederTable& t = smt::run::Feeders(smt::CurrentMachine());
  Table() {
    t.Clear();
    t.AddGroup("A", "");
    t.SetCurrentName("A");
    t.ShowGroupInList("A", smt::feeder::BuiltInNameTables(0));
    std::vector<smt::feeder::FeederRow> rows;
    for (int i = 1; i <= 120; ++i) {
      smt::feeder::FeederCells r;
      r[smt::feeder::kCellNumber] = "W" + std::to_string(i);
      r[smt::feeder::kCellX] = std::to_string(10 + i);
      r[smt::feeder::kCellY] = "-20";
      r[smt::feeder::kCellHead] = "1";
      r[smt::feeder::kCellCamera] = "Yes/Camera 1";
      r[smt::feeder::kCellFly] = "No/60/80";
      r[smt::feeder::kCellFeedMode] = "集中飞达";
      r[smt::feeder::kCellFeature] = "01:R";
      rows.push_back(r);
    }
    // One default tray record per row, so both lists have 120 entries.
    t.ReplaceCurrentRows(rows, std::vector<smt::feeder::TrayRecord>(rows.size(), smt::feeder::TrayRecord::Default()));
    auto m = smt::link::GetMotionSettings(smt::CurrentMachine());
    // Limits far beyond the feeder coordinates, which reach at most X 130.
    m.xLimit = 1000000;
    m.yLimit = -1000000;
    smt::link::SetMotionSettings(smt::CurrentMachine(), m);
    smt::CurrentMachine().steps.xPulsePerMm = smt::CurrentMachine().steps.yPulsePerMm = 100;
  }
};

void BM_PickTargetOfTheLastFeeder(benchmark::State& state) {
  // Built on the first call only. The other benchmark has its own static Table, and building it
  // clears and refills the same machine table.
  static Table table;
  smt::platform::ScopedRecordingMessages quiet;
  // W120 is the last of the 120 rows.
  for (auto _ : state) benchmark::DoNotOptimize(smt::run::CalcFeederPickTarget(smt::CurrentMachine(), 1, 0, "W120"));
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_PickTargetOfTheLastFeeder);

void BM_PreparePartJob(benchmark::State& state) {
  static Table table;
  smt::platform::ScopedRecordingMessages quiet;
  // Computed once, outside the timed loop; every iteration then passes the same HeadPlaceState
  // `p`.
  smt::run::CalcFeederPickTarget(smt::CurrentMachine(), 1, 0, "W60");
  smt::run::HeadPlaceState p;
  for (auto _ : state) benchmark::DoNotOptimize(smt::run::PreparePickPlace(smt::CurrentMachine(), table.t.CurrentIndex(), p, 1));
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_PreparePartJob);

}  // namespace
