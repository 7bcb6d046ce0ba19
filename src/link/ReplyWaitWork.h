#pragma once
// Work a thread does while a command of its own is out: once the command's
// frame is written and before the thread waits for its reply, the work set
// for that thread runs (the run thread's own feeds: the reply of a feed
// already answered is taken and the next feed's frame written, while the
// board carries out the move just sent). The work must not wait: a reply
// it needs that has not come is left for later. Work set for one thread is
// never run by another; while it runs it is not run again from inside it.
namespace smt::link {

class ReplyWaitWork {
 public:
  virtual void WhileReplyOwed() = 0;

 protected:
  ~ReplyWaitWork() = default;
};

// Sets `work` for the calling thread for the scope's life (the work set
// before comes back at its end).
class ReplyWaitWorkScope {
 public:
  explicit ReplyWaitWorkScope(ReplyWaitWork* work);
  ~ReplyWaitWorkScope();
  ReplyWaitWorkScope(const ReplyWaitWorkScope&) = delete;
  ReplyWaitWorkScope& operator=(const ReplyWaitWorkScope&) = delete;

 private:
  ReplyWaitWork* before_;
};

// Runs the calling thread's work, if any (the command path calls it between
// a command's send and its reply wait).
void RunReplyWaitWork();

}  // namespace smt::link
