#pragma once
// Win32-style events: auto-reset (one waiter is released and the event
// clears) or manual-reset (stays set until Reset). Every wait has a time-out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace smt::platform {

class PollWake;

class Event {
 public:
  explicit Event(bool manualReset = false, bool initiallySet = false)
      : manual_(manualReset), set_(initiallySet) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was set within `timeout` (an auto-reset event is
  // cleared by the wait that takes it); false on time-out.
  bool Wait(std::chrono::milliseconds timeout);
  bool IsSet() const;
  // Takes the event when it is set (clearing an auto-reset one), without
  // waiting. Cheap when it is not set: no lock is taken.
  bool TryWait();
  // A thread that waits for this event while it sleeps on a file (PollWake)
  // points the event at its wake: a Set wakes it there. One at a time: false
  // when another one is in place. Null takes it away; once that returned, no
  // Set touches the wake any more.
  bool SetWake(PollWake* wake);

 private:
  const bool manual_;
  // Changed under m_; read without it by TryWait, in the same total order as
  // a PollWake's arming (a sleeper arms, then looks; a setter sets, then wakes).
  std::atomic<bool> set_;
  mutable std::mutex m_;
  std::condition_variable cv_;
  PollWake* wake_ = nullptr;  // under m_
};

}  // namespace smt::platform
