#pragma once
// Timing rounds shared by the benchmarks that set a program's figure against
// a baseline measured in the same run: the best of several runs of a piece
// of work, the spread of a figure over the rounds, and its one printed form
// ("a / b / c (min / median / max of N rounds, goal <= g)"), the best of
// runs taken in turns, and the one line per goal that scripts/bench-goals
// reads ("goal | name | a / b / c (...) | baseline: ... | results ...").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace smt::bench {

struct MinMedMax {
  double min = 0, median = 0, max = 0;
};

inline MinMedMax Spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  if (v.empty()) return {};
  return {v.front(), v[v.size() / 2], v.back()};
}

// The shortest of `runs` runs of f(), in milliseconds; `setup` runs untimed
// before each run.
template <class S, class F>
double BestMillis(int runs, S setup, F f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    setup();
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

template <class F>
double BestMillis(int runs, F f) {
  return BestMillis(runs, [] {}, f);
}

// "a / b / c (min / median / max of N rounds, goal <= g)"; no goal part when
// `goal` is 0 or less.
inline std::string RoundsText(const MinMedMax& s, size_t rounds, double goal = 0) {
  char buf[160];
  if (goal > 0)
    std::snprintf(buf, sizeof buf, "%.2f / %.2f / %.2f (min / median / max of %zu rounds, goal <= %g)", s.min, s.median,
                  s.max, rounds, goal);
  else
    std::snprintf(buf, sizeof buf, "%.2f / %.2f / %.2f (min / median / max of %zu rounds)", s.min, s.median, s.max,
                  rounds);
  return buf;
}

// The figures of several pieces of work, each run `runs` times, taking
// turns (a, b, a, b, ...), so that each sees the same machine: the machine
// is shared, and a run that lost the CPU for a while says nothing about the
// program. Each function runs once and returns its figure (smaller is
// better; 0 or less when the run failed). The result holds, for each piece
// of work, its best figure and the run (0 .. runs-1) that gave it; a piece
// whose every run failed has figure 0 and run -1.
struct BestRun {
  double figure = 0;
  int run = -1;
};

inline std::vector<BestRun> BestOfTurns(int runs, const std::vector<std::function<double()>>& work) {
  std::vector<BestRun> best(work.size());
  for (int r = 0; r < runs; ++r)
    for (size_t i = 0; i < work.size(); ++i) {
      const double f = work[i]();
      if (f > 0 && (best[i].run < 0 || f < best[i].figure)) best[i] = {f, r};
    }
  return best;
}

// The one line a goal's figure is printed in, read by scripts/bench-goals:
//   goal | <goal> | a / b / c (min / median / max of N rounds, goal <= g) |
//   baseline: <what the baseline does> | results right / RESULTS WRONG: <what>
// `wrong` is empty when the program's results were checked and right.
inline void PrintGoalLine(const std::string& goal, const MinMedMax& s, size_t rounds, double limit,
                          const std::string& baseline, const std::string& wrong = {}) {
  std::printf("goal | %s | %s | baseline: %s | %s\n", goal.c_str(), RoundsText(s, rounds, limit).c_str(),
              baseline.c_str(), wrong.empty() ? "results right" : ("RESULTS WRONG: " + wrong).c_str());
  std::fflush(stdout);
}

}  // namespace smt::bench
