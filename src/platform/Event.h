#pragma once
// Win32-style events: auto-reset (one waiter is released and the event
// clears) or manual-reset (stays set until Reset). Every wait has a time-out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace smt::platform {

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

 private:
  const bool manual_;
  std::atomic<bool> set_;  // changed under m_; read without it by TryWait
  mutable std::mutex m_;
  std::condition_variable cv_;
};

// An event a thread sets once its next command is on its way to the board,
// not at once. Waking a sleeping thread costs the waker many microseconds;
// put off until the waker itself waits for its command's reply, that cost
// falls into the wait instead of between two commands. Whatever way the
// waker goes on, the event is set no later than its first wait (a reply
// wait, any Event wait of that thread) or the end of the guard's scope.
class PutOffSet {
 public:
  // `e` is set at this thread's next wait or when this object ends. An event
  // put off earlier on this thread and not set yet is set now.
  explicit PutOffSet(Event& e);
  ~PutOffSet();
  PutOffSet(const PutOffSet&) = delete;
  PutOffSet& operator=(const PutOffSet&) = delete;

  // Sets the event put off on this thread, if any. Called by a thread about
  // to wait (its command is out).
  static void SetNow();

 private:
  Event& event_;
};

}  // namespace smt::platform
