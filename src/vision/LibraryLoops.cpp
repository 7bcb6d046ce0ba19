#include "vision/LibraryLoops.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include "platform/LoopThreads.h"

namespace smt::vision {

namespace {

// The cores this process may run on (its affinity's), at least 1.
unsigned ProcessCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

class ProgramLoops final : public cv::parallel::ParallelForAPI {
 public:
  explicit ProgramLoops(unsigned cores) : threads_(cores - 1), most_(static_cast<int>(cores)) {}
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    const int most = most_.load(std::memory_order_relaxed);
    threads_.Run(
        tasks, [&](int begin, int end) { body(begin, end, data); }, static_cast<unsigned>(std::max(1, most)));
  }
  int getThreadNum() const override { return static_cast<int>(platform::LoopThreads::ThisThreadNumber()); }
  int getNumThreads() const override { return most_.load(std::memory_order_relaxed); }
  // `n` threads in all, the caller's included (0 or less: every one).
  int setNumThreads(int n) override {
    const int all = static_cast<int>(threads_.threads()) + 1;
    return most_.exchange(n <= 0 ? all : std::min(n, all), std::memory_order_relaxed);
  }
  const char* getName() const override { return "program loop threads"; }

 private:
  platform::LoopThreads threads_;
  std::atomic<int> most_;
};

}  // namespace

void ShareLibraryLoopsOnProgramThreads() {
  // The same threads however often this is called (never let go: the
  // library may run a loop on them up to the process's end).
  static const auto* const loops = new std::shared_ptr<ProgramLoops>(std::make_shared<ProgramLoops>(ProcessCores()));
  // Every core, the library's default, without handing the count on: the
  // library would set up its own pool's threads for it.
  cv::parallel::setParallelForBackend(*loops, false);
}

}  // namespace smt::vision
