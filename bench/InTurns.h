#pragma once
// One benchmark's program and baseline run in turns, baseline first, once
// each per iteration: the medians of both and of their ratios go into the
// counters and one printed line that names the baseline and says whether the
// program's result was right.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/TimingRounds.h"

namespace smt::bench {

inline double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// `decimals`: how many places the printed milliseconds get.
template <class Program, class Base>
void InTurns(benchmark::State& state, const char* what, const char* baseline, Program program, Base base,
             const bool& right, int decimals = 2) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    base();
    const auto t1 = std::chrono::steady_clock::now();
    program();
    const auto t2 = std::chrono::steady_clock::now();
    theirs.push_back(Ms(t1 - t0));
    ours.push_back(Ms(t2 - t1));
    ratios.push_back(Ms(t2 - t1) / Ms(t1 - t0));
  }
  const double o = Spread(ours).median, t = Spread(theirs).median;
  state.counters["ms"] = o;
  state.counters["baseline_ms"] = t;
  state.counters["ratio"] = Spread(ratios).median;
  state.SetLabel(right ? what : (std::string(what) + " (WRONG RESULT)"));
  std::printf("%s: %.*f ms against the baseline (%s) %.*f ms, ratio %s; %s\n", what, decimals, o, baseline, decimals,
              t, RoundsText(Spread(ratios), ratios.size()).c_str(), right ? "result right" : "WRONG RESULT");
}

}  // namespace smt::bench
