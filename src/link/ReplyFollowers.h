#pragma once
// The threads that wait for their replies on one link while another thread
// reads it (the reading waiter, or the receive thread / serial reader). One
// thread reads at a time; the others sleep here until the reader hands on a
// frame that completes their wait or leaves the reading to them, so that a
// reply that comes after the reader has left is read at once by the next
// waiter, not after a fixed pause. A frame nobody here waits for (a report,
// another family's reply) wakes nobody.
//
// A follower sleeps on a word of its own, not on a condition variable: the
// waker takes it off the list and wakes it in one step, and the woken thread
// goes on without taking the list's lock again. (Woken from a condition
// variable it would first queue on the lock its waker still holds: a second
// sleep and wake-up for every hand-over.)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <mutex>

namespace smt::link {

class ReplyFollowers {
 public:
  // A frame was handed on, or the reader left: every follower whose `ready`
  // now holds wakes, and every follower that asked to look again after any
  // frame (it found the reading lock taken). Costs nothing while nobody
  // follows.
  void Wake() {
    // Counted first: a follower that found the reading lock taken before
    // this Wake and comes to the list after it sees the count move.
    wakes_.fetch_add(1);
    if (count_.load() == 0) return;
    std::lock_guard lk(m_);
    Node** p = &head_;
    while (Node* n = *p) {
      if (n->anyFrame || n->ready(n->ctx)) {
        // Off the list before it is woken: it leaves without the lock.
        *p = n->next;
        n->woken.store(1);
        // Under the lock: a follower that ends at its bound takes the lock
        // before it goes, so its word is never woken after it has gone but
        // by a wake already on its way (which only looks at the address).
        syscall(SYS_futex, &n->woken, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
      } else {
        p = &n->next;
      }
    }
  }
  // How many threads follow now.
  int Following() const { return count_.load(); }
  // How many Wakes there have been: a thread about to follow takes it first,
  // and a Wake since then (which may have found nobody on the list yet) is a
  // reason to look again rather than to sleep.
  uint64_t Wakes() const { return wakes_.load(); }

  // Sleeps until a Wake finds `ready()` holding (or `anyFrame` is set and a
  // Wake comes) or until `until`. `ready` is looked at before the first
  // sleep: a state its setter changed before calling Wake is never missed
  // (the count and the state are both sequentially consistent). `ready` is
  // also called by the waking thread, under this object's lock: it must only
  // read atomics or take locks that are never held around Wake.
  template <class Ready>
  void Follow(std::chrono::steady_clock::time_point until, bool anyFrame, Ready ready) {
    Node node;
    node.anyFrame = anyFrame;
    node.ctx = &ready;
    node.ready = [](void* c) { return static_cast<bool>((*static_cast<Ready*>(c))()); };
    {
      std::lock_guard lk(m_);
      count_.fetch_add(1);
      if (ready()) {
        count_.fetch_sub(1);
        return;
      }
      node.next = head_;
      head_ = &node;
    }
    for (;;) {
      if (node.woken.load()) break;
      const auto left = until - std::chrono::steady_clock::now();
      if (left <= std::chrono::steady_clock::duration::zero()) break;
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      const timespec ts{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      // Returns when woken, at the bound, on a signal, or at once when the
      // word is no longer 0: each is looked at again above.
      syscall(SYS_futex, &node.woken, FUTEX_WAIT_PRIVATE, 0, &ts, nullptr, 0);
    }
    if (!node.woken.load()) {
      // Ended at its bound: off the list, unless a Wake took it off meanwhile.
      std::lock_guard lk(m_);
      if (!node.woken.load()) {
        Node** p = &head_;
        while (*p != &node) p = &(*p)->next;
        *p = node.next;
      }
    }
    count_.fetch_sub(1);
  }

 private:
  struct Node {
    std::atomic<uint32_t> woken{0};  // 1 once a Wake took it off the list
    bool (*ready)(void*) = nullptr;
    void* ctx = nullptr;
    bool anyFrame = false;
    Node* next = nullptr;  // under m_
  };
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is a plain 32-bit word");
  std::atomic<int> count_{0};
  std::atomic<uint64_t> wakes_{0};
  std::mutex m_;
  Node* head_ = nullptr;  // under m_
};

}  // namespace smt::link
