#pragma once
// The machine link's mutex: one command at a time, and a thread that holds
// it around a sequence may take it again for each command of the sequence.
#include <chrono>
#include <mutex>
#include <thread>

namespace smt::platform {

class LinkMutex {
 public:
  void lock() { m_.lock(); }
  void unlock() { m_.unlock(); }
  bool try_lock() { return m_.try_lock(); }
  // False when the mutex could not be taken within `timeout`. A sender
  // holds it for as long as one frame takes to go out (microseconds): a
  // thread that finds it taken looks again for a few microseconds before
  // it sleeps, so that two threads sending at once (the run and its feeder)
  // do not cost a sleep and a wake-up.
  bool TryLockFor(std::chrono::milliseconds timeout) {
    // Free nearly always: taken without a look at the clock.
    if (m_.try_lock()) return true;
    const auto until = std::chrono::steady_clock::now() + kSpin;
    for (unsigned i = 1;; ++i) {
      Pause();
      if (m_.try_lock()) return true;
      if ((i & 15) == 0 && std::chrono::steady_clock::now() >= until) break;
    }
    return m_.try_lock_for(timeout);
  }

 private:
  static constexpr std::chrono::microseconds kSpin{30};
  static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
  std::recursive_timed_mutex m_;
};

}  // namespace smt::platform
