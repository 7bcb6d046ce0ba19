#pragma once
// Who reads a link's wire (the serial port, the UDP socket): the link's own
// reader thread, or the threads of the commands waiting for their replies,
// each of which takes its reply (and whatever comes before it, handed on in
// order) straight off the wire, so that no second thread is woken between
// the board's answer and the next command. Every waiter that may read
// sleeps on the wire itself: two waiting at once (the run and its feeder)
// are both woken by what comes and the owner of a reply wakes with it,
// never after another thread has taken it and woken it in turn. Whoever
// takes bytes off the wire holds the turn's mutex until they are handed on,
// so that frames are handed on one at a time in the order they came; a
// waiter whose reply another one took and handed on is woken by its reply
// event (platform/PollWake). The reader thread keeps off the wire while
// waiters read. Both links share this; each reads its own wire (their
// ReadUntil).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include "platform/Event.h"
#include "platform/PollWake.h"

namespace smt::link {

class ReadingTurn {
 public:
  // While a waiter read the wire this recently, the next command's waiter is
  // about to read it again: the reader thread looks only this often. A
  // waiter without a wake of its own looks at its reply this often.
  static constexpr std::chrono::milliseconds kWaiterGap{2};

  // Held by whoever takes bytes off the wire and hands them on, so that they
  // are handed on one at a time in the order they came.
  std::mutex& Mutex() { return mutex_; }
  // A waiter reads the wire now: the reader thread stands aside.
  bool WaiterReads() const { return readers_.load() > 0; }
  // How many waiters read it now.
  int Readers() const { return readers_.load(); }
  // A waiter reads now or read within kWaiterGap: the reader thread keeps
  // off the wire rather than waking with every frame only to stand aside.
  bool WaitersReading() const {
    if (readers_.load() > 0) return true;
    const auto left = std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(waiterLeft_.load()));
    return std::chrono::steady_clock::now() - left < kWaiterGap;
  }

  // Waits at most `slice` for `reply`, the event of a command just sent.
  // When `canRead()` holds, this thread reads the wire beside any other
  // waiter: `readUntil(end)` reads until the reply or `end` (through Reading
  // and Sleep, and then calls Leave). When the wire cannot be read, the wait
  // is on `reply` alone. True when `reply` was taken.
  template <class CanRead, class ReadUntil>
  bool Await(smt::platform::Event& reply, std::chrono::milliseconds slice, CanRead canRead, ReadUntil readUntil) {
    const auto end = std::chrono::steady_clock::now() + slice;
    if (!canRead()) return reply.Wait(slice);
    readers_.fetch_add(1);
    return readUntil(end);
  }

  // The reading waiter's hold on its reply event: a Set of the event wakes
  // its sleep on the wire (another reader handed the reply on, or the
  // program set it). Let go when the wait ends.
  class Reading {
   public:
    explicit Reading(smt::platform::Event& reply)
        : reply_(reply), wake_(smt::platform::PollWake::OfThisThread()), held_(reply.SetWake(&wake_)) {}
    ~Reading() {
      if (held_) reply_.SetWake(nullptr);
      wake_.Disarm();
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    // The last look before a sleep: true when the reply was taken. A Set
    // after it wakes the sleep that follows.
    bool Taken() {
      wake_.Arm();
      return reply_.TryWait();
    }
    // Sleeps until the wire `fd` shows something, the reply is set, or `end`.
    // The revents of the wire (0: nothing), -1 on a failure of the sleep.
    int Sleep(int fd, std::chrono::steady_clock::time_point end) {
      // Without a wake of its own (no eventfd, or another waiter holds the
      // event) the reply is looked at again within kWaiterGap.
      const auto lookAgain = held_ && wake_.Fd() >= 0 ? end - std::chrono::steady_clock::time_point()
                                                      : std::chrono::steady_clock::duration(kWaiterGap);
      return wake_.SleepOn(fd, POLLIN, end, lookAgain);
    }

   private:
    smt::platform::Event& reply_;
    smt::platform::PollWake& wake_;
    const bool held_;
  };

  // The reading waiter leaves the wire: the reader thread comes back by
  // itself within kWaiterGap once no waiter reads, or at once when `failing`
  // (the wire failed: the reader tells the loss).
  void Leave(bool failing = false) {
    waiterLeft_ = failing ? 0 : std::chrono::steady_clock::now().time_since_epoch().count();
    readers_.fetch_sub(1);
  }

  // What is left of a wait that ends at `end`.
  static std::chrono::milliseconds LeftUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
  }

 private:
  std::mutex mutex_;
  std::atomic<int> readers_{0};
  // When the last waiter stopped reading (steady_clock ticks; 0 when it
  // found the wire failing).
  std::atomic<std::chrono::steady_clock::rep> waiterLeft_{0};
};

}  // namespace smt::link
