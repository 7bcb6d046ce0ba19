#pragma once
// A thread that sleeps on a file (the link's socket or serial port, in ppoll)
// while it waits for an event that another thread may set without anything
// arriving on that file: the other thread took the frame off the wire and
// handed it on, or the program set the event itself. The sleeper arms its
// wake before its last look at the event and sleeps on the wire and this
// wake together; a Set of the event then wakes it at once (Event::SetWake).
// A Set that finds the thread not armed (awake, looking) costs nothing but a
// look at one word.
//
// One per thread (OfThisThread): an eventfd, written at most once an
// arming, emptied by the thread itself.
#include <poll.h>

#include <atomic>
#include <chrono>

namespace smt::platform {

class PollWake {
 public:
  PollWake();
  ~PollWake();
  PollWake(const PollWake&) = delete;
  PollWake& operator=(const PollWake&) = delete;

  // The calling thread's own.
  static PollWake& OfThisThread();

  // -1 when the system gave no eventfd: a Set cannot wake the sleeper, which
  // then looks at its event again after a short bound (SleepOn's
  // `lookAgain`).
  int Fd() const { return fd_; }

  // Before the thread's last look at its event: from here a Set of it wakes
  // the thread's next sleep.
  void Arm() { state_.store(kArmed); }
  // Sleeps until `fd` shows one of `events` (or an error), this wake is set,
  // or `until`, and at most `lookAgain`. Disarms. Returns
  // ppoll's answer for `fd` alone: its revents, 0 when it showed nothing,
  // -1 with errno on a failure (EINTR counts as nothing shown).
  int SleepOn(int fd, short events, std::chrono::steady_clock::time_point until,
              std::chrono::steady_clock::duration lookAgain);
  // Once the thread no longer waits (its event no longer points here): an
  // eventfd written for it is emptied.
  void Disarm();

  // Another thread set what this one waits for: wakes it when it is armed.
  void Wake();

 private:
  enum : int { kIdle = 0, kArmed = 1, kWoken = 2 };
  int fd_ = -1;
  std::atomic<int> state_{kIdle};
  bool owed_ = false;  // written to and not yet emptied (the owner's own)
};

}  // namespace smt::platform
