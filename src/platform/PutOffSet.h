#pragma once
// An event a thread sets once its next command is on its way to the board,
// not at once. Waking a sleeping thread costs the waker many microseconds;
// put off until the waker itself waits for its command's reply, that cost
// falls into the wait instead of between two commands. Whatever way the
// waker goes on, the event is set no later than its first wait (a reply
// wait, any Event wait of that thread) or the end of the guard's scope.
namespace smt::platform {

class Event;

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
