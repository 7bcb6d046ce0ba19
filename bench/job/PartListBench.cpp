// The part list's list-wide work on large lists: sorting by feeder number,
// a find that walks every cell, and the feeder interleaving pass. Absolute
// times, no baseline; the sort's order and the find's answer are checked.
#include <benchmark/benchmark.h>

#include <string>

#include "core/Machine.h"
#include "job/JobModel.h"
#include "job/PartListLogic.h"

namespace {

// Each row gets 16 cells. The feeder cell is a side letter from W, N, E, S, chosen by i % 4,
// followed by (i * 7) % 60. For example, i = 5 gives "N35", and i = 12 gives "W24". Feeders
// therefore repeat and are not in list order.
smt::job::JobModel BigJob(int rows) {
  smt::job::JobModel job;
  const char sides[] = {'W', 'N', 'E', 'S'};
  for (int i = 0; i < rows; ++i) {
    smt::job::ListRow r(smt::job::kPlacementCells);
    r.cells = {std::to_string(i + 1), std::to_string(i * 0.5), "3", "90", "R" + std::to_string(i), "电阻", "0603", "Yes",
               "10k", std::string(1, sides[i % 4]) + std::to_string((i * 7) % 60), "No", "10k", "1", "", "", ""};
    job.placementRows.push_back(smt::job::ShownPlacementOf(r));
  }
  return job;
}

void BM_SortByFeeder(benchmark::State& state) {
  for (auto _ : state) {
    // The job and the logic are rebuilt outside the timing on every iteration. This means each
    // timed SortList starts from the unsorted list, not from the previous iteration's sorted one.
    state.PauseTiming();
    auto job = BigJob(static_cast<int>(state.range(0)));
    smt::job::PartListLogic logic(smt::CurrentMachine(), job);
    // CompareRows in the check below belongs to the same logic object, so the check follows
    // whatever order this code selects.
    logic.sortCode = 9;
    state.ResumeTiming();
    logic.SortList(smt::job::RowKind::Placement);
    state.PauseTiming();
    // The order check is untimed. It compares each pair of neighbouring rows, and any pair where
    // CompareRows is above zero fails the run.
    const auto& rows = job.placementRows;
    for (size_t i = 1; i < rows.size(); ++i)
      if (logic.CompareRows(rows[i - 1].record, rows[i].record) > 0) {
        state.SkipWithError("the list is not sorted");
        break;
      }
    state.ResumeTiming();
  }
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_SortByFeeder)->Arg(1000)->Arg(10000);

void BM_FindMissingText(benchmark::State& state) {
  // FindFrom does not change the list, so one job built once serves every iteration. The text is
  // absent, so each search from cell 0 walks every cell.
  auto job = BigJob(static_cast<int>(state.range(0)));
  smt::job::PartListLogic logic(smt::CurrentMachine(), job);
  bool found = false;
  // Once found turns true, the || skips further searches. That run is failed anyway below.
  for (auto _ : state) found = found || logic.FindFrom("no such text", 0).found;
  if (found) state.SkipWithError("found a text the list does not hold");
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_FindMissingText)->Arg(1000)->Arg(10000);

void BM_FeederInterleaving(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto job = BigJob(static_cast<int>(state.range(0)));
    // Every row gets feeder W1 except the last, which gets E2. The list then holds two feeder
    // values, with the odd one at the very end.
    for (auto& r : job.placementRows) r.record.feeder = "W1";
    job.placementRows.back().record.feeder = "E2";
    smt::job::PartListLogic logic(smt::CurrentMachine(), job);
    state.ResumeTiming();
    // Only the time is measured. The result of CheckFeederOrder is not looked at.
    logic.CheckFeederOrder();
  }
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_FeederInterleaving)->Arg(1000);

}  // namespace
