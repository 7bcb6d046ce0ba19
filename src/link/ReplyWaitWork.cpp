#include "link/ReplyWaitWork.h"

#include <utility>

namespace smt::link {

namespace {
thread_local ReplyWaitWork* threadWork = nullptr;
}  // namespace

ReplyWaitWorkScope::ReplyWaitWorkScope(ReplyWaitWork* work) : before_(std::exchange(threadWork, work)) {}

ReplyWaitWorkScope::~ReplyWaitWorkScope() { threadWork = before_; }

void RunReplyWaitWork() {
  ReplyWaitWork* work = threadWork;
  if (!work) return;
  // Not again from inside: the work's own commands wait for nothing here.
  struct Back {
    ReplyWaitWork* work;
    ~Back() { threadWork = work; }
  } back{work};
  threadWork = nullptr;
  work->WhileReplyOwed();
}

}  // namespace smt::link
