#pragma once
// The threads that wait for their replies on one link while another thread
// reads it (the reading waiter, or the receive thread / serial reader). One
// thread reads at a time; the others sleep here until the reader hands on a
// frame that completes their wait or leaves the reading to them, so that a
// reply that comes after the reader has left is read at once by the next
// waiter, not after a fixed pause. A frame nobody here waits for (a report,
// another family's reply) wakes nobody.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace smt::link {

class ReplyFollowers {
 public:
  // A frame was handed on, or the reader left: every follower whose `ready`
  // now holds wakes, and every follower that asked to look again after any
  // frame (it found the reading lock taken). Costs nothing while nobody
  // follows.
  void Wake() {
    if (count_.load() == 0) return;
    std::lock_guard lk(m_);
    for (Node* n = head_; n; n = n->next) {
      if (n->woken) continue;
      if (n->anyFrame || n->ready(n->ctx)) {
        n->woken = true;
        n->cv.notify_one();
      }
    }
  }
  // Sleeps until a Wake finds `ready()` holding (or `anyFrame` is set and a
  // Wake comes), until `ready()` holds on a spurious wake-up, or until
  // `until`. `ready` is looked at before the first sleep: a state its setter
  // changed before calling Wake is never missed (the count and the state are
  // both sequentially consistent). `ready` is also called by the waking
  // thread, under this object's lock: it must only read atomics or take
  // locks that are never held around Wake.
  // How many threads follow now.
  int Following() const { return count_.load(); }

  template <class Ready>
  void Follow(std::chrono::steady_clock::time_point until, bool anyFrame, Ready ready) {
    Node node;
    node.anyFrame = anyFrame;
    node.ctx = &ready;
    node.ready = [](void* c) { return static_cast<bool>((*static_cast<Ready*>(c))()); };
    count_.fetch_add(1);
    {
      std::unique_lock lk(m_);
      node.next = head_;
      head_ = &node;
      node.cv.wait_until(lk, until, [&] { return node.woken || ready(); });
      Node** p = &head_;
      while (*p != &node) p = &(*p)->next;
      *p = node.next;
    }
    count_.fetch_sub(1);
  }

 private:
  struct Node {
    std::condition_variable cv;
    bool (*ready)(void*) = nullptr;
    void* ctx = nullptr;
    bool anyFrame = false;
    bool woken = false;  // under m_
    Node* next = nullptr;
  };
  std::atomic<int> count_{0};
  std::mutex m_;
  Node* head_ = nullptr;  // under m_
};

}  // namespace smt::link
