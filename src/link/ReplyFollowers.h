#pragma once
// The threads that wait for their replies on one link while another thread
// reads it (the reading waiter, or the receive thread / serial reader). One
// thread reads at a time; the others sleep here until the reader hands a
// frame on (it may be theirs) or leaves the reading to them, so that a reply
// that comes after the reader has left is read at once by the next waiter,
// not after a fixed pause.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace smt::link {

class ReplyFollowers {
 public:
  // A frame was handed on, or the reader left: every follower looks again.
  // Costs nothing while nobody follows.
  void Wake() {
    if (count_.load() == 0) return;
    {
      std::lock_guard lk(m_);
      ++turn_;
    }
    cv_.notify_all();
  }
  // Sleeps until the next Wake, until `ready()` holds, or until `until`.
  // `ready` is looked at before the first sleep and on every wake-up: a state
  // its setter changed before calling Wake is never missed (the count and
  // the state are both sequentially consistent).
  template <class Ready>
  void Follow(std::chrono::steady_clock::time_point until, Ready ready) {
    count_.fetch_add(1);
    {
      std::unique_lock lk(m_);
      const uint64_t seen = turn_;
      cv_.wait_until(lk, until, [&] { return turn_ != seen || ready(); });
    }
    count_.fetch_sub(1);
  }

 private:
  std::atomic<int> count_{0};
  std::mutex m_;
  std::condition_variable cv_;
  uint64_t turn_ = 0;  // under m_
};

}  // namespace smt::link
