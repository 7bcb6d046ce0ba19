/*
 * Hold raises a flag, and LetGo lowers it and wakes every waiter. WaitWhileHeld sleeps until the
 * flag is lowered, `stop` is set, or kMostHeldMs pass.
 */
#include "vision/FurtherLooksHold.h"

#include <chrono>

namespace smt::vision {

void FurtherLooksHold::Hold() {
  std::lock_guard lock(mutex_);
  held_.store(true, std::memory_order_release);
}

void FurtherLooksHold::LetGo() {
  {
    std::lock_guard lock(mutex_);
    if (!held_.load(std::memory_order_relaxed)) return;
    // Lowered under the lock, so a waiter between its check and its sleep cannot miss the wake.
    held_.store(false, std::memory_order_release);
  }
  letGo_.notify_all();
}

void FurtherLooksHold::WaitWhileHeld(const std::atomic<bool>* stop) const {
  if (!Held()) return;
  std::unique_lock lock(mutex_);
  letGo_.wait_for(lock, std::chrono::milliseconds(kMostHeldMs), [&] {
    return !held_.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed));
  });
}

}  // namespace smt::vision
