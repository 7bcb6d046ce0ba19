#pragma once
// Whose turn it is to read a link's wire (the serial port, the UDP socket):
// the link's own reader thread, or the thread of a command waiting for its
// reply, which takes its reply (and whatever comes before it, handed on in
// order) straight off the wire, so that no second thread is woken between
// the board's answer and the next command. One thread reads at a time; a
// waiter that comes while another reads follows it (ReplyFollowers) and
// reads in its place once it leaves. Both links share this; each reads its
// own wire (their ReadUntil).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "link/ReplyFollowers.h"
#include "platform/Event.h"

namespace smt::link {

class ReadingTurn {
 public:
  // While a waiter read the wire this recently, the next command's waiter is
  // about to read it again: the reader thread looks only this often. A
  // waiter that may not read looks again this often whether it may.
  static constexpr std::chrono::milliseconds kWaiterGap{2};

  // Held by whoever takes bytes off the wire and hands them on, so that they
  // are handed on one at a time in the order they came.
  std::mutex& Mutex() { return mutex_; }
  // A waiter reads the wire now: the reader thread stands aside.
  bool WaiterReads() const { return waiterReads_.load(); }
  // A waiter reads now or read within kWaiterGap: the reader thread keeps
  // off the wire rather than waking with every frame only to stand aside.
  bool WaitersReading() const {
    if (waiterReads_.load()) return true;
    const auto left = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(waiterLeft_.load()));
    return std::chrono::steady_clock::now() - left < kWaiterGap;
  }
  // Something was handed on: a follower whose reply it was wakes.
  void Wake() { followers_.Wake(); }

  // Waits at most `slice` for `reply`, the event of a command just sent.
  // When no one reads and `canRead()` holds (asked under Mutex()), this
  // thread takes the turn and `readUntil(end)` reads the wire until the
  // reply or `end` (and then calls Leave). When it cannot be read, the wait
  // is on `reply` alone. While another thread reads, this one follows it
  // until that thread hands on a frame that sets `reply` or leaves the
  // reading. True when `reply` was taken.
  template <class CanRead, class ReadUntil>
  bool Await(smt::platform::Event& reply, std::chrono::milliseconds slice, CanRead canRead, ReadUntil readUntil) {
    const auto end = std::chrono::steady_clock::now() + slice;
    for (;;) {
      bool lockBusy = false;
      // Taken before the lock is tried: whoever holds it may hand a frame on
      // or leave the reading, and wake nobody, before this thread follows.
      const uint64_t wakesSeen = followers_.Wakes();
      {
        // Not waited for: the reader may be handing a frame on, and the
        // wait for the reply is bounded by the slice alone.
        std::unique_lock rl(mutex_, std::try_to_lock);
        if (!rl.owns_lock()) {
          lockBusy = true;
        } else if (!canRead()) {
          rl.unlock();
          return reply.Wait(LeftUntil(end));
        } else if (!waiterReads_.load()) {
          waiterReads_ = true;
          rl.unlock();
          return readUntil(end);
        }
      }
      if (reply.TryWait()) return true;
      const auto now = std::chrono::steady_clock::now();
      if (now >= end) return false;
      // Another thread reads: this one sleeps until that thread hands a
      // frame on (perhaps its reply) or leaves the reading to it. A reply
      // set by other means (the program's own hand-shakes) is seen within
      // kWaiterGap.
      followers_.Follow(std::min(end, now + kWaiterGap), lockBusy, [&] {
        return reply.IsSet() || (lockBusy ? followers_.Wakes() != wakesSeen : !waiterReads_.load());
      });
      if (reply.TryWait()) return true;
    }
  }

  // The reading waiter leaves the wire: a follower takes the reading over
  // at once; the reader thread comes back by itself within kWaiterGap, or
  // at once when `failing` (the wire failed: the reader tells the loss).
  void Leave(bool failing = false) {
    {
      std::lock_guard rl(mutex_);
      waiterReads_ = false;
      waiterLeft_ = failing ? 0 : std::chrono::steady_clock::now().time_since_epoch().count();
    }
    followers_.Wake();
  }

  // What is left of a wait that ends at `end`.
  static std::chrono::milliseconds LeftUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> waiterReads_{false};  // changed under mutex_
  // When the last waiter stopped reading (steady_clock ticks; 0 when it
  // found the wire failing).
  std::atomic<std::chrono::steady_clock::rep> waiterLeft_{0};
  ReplyFollowers followers_;
};

}  // namespace smt::link
