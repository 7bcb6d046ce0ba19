#include "vision/LibraryLoops.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <opencv2/core.hpp>
#include <opencv2/core/parallel/parallel_backend.hpp>

#include "platform/IdleCores.h"
#include "platform/LoopThreads.h"

namespace smt::vision {

namespace {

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
  static const auto* const loops = new std::shared_ptr<ProgramLoops>(std::make_shared<ProgramLoops>(platform::ProcessCores()));
  // Every core, the library's default, without handing the count on: the
  // library would set up its own pool's threads for it.
  cv::parallel::setParallelForBackend(*loops, false);
}

}  // namespace smt::vision
