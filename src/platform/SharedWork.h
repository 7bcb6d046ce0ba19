#pragma once
// Work cut into pieces, numbered in the order they become ready, that the
// calling thread and helper threads take one at a time from one list.
//
// Helpers are asked for only for cores that are idle now (for work of very
// many pieces, for every core: see CoresForWork), and the calling
// thread itself takes every piece no helper has taken yet when it gets to
// Finish(): a helper that has to wait for a core (or has not even started)
// holds no piece, so it never delays the caller, who only ever waits for
// pieces a helper is working on. A helper that comes after the work is
// over finds nothing left: helpers are never waited for and touch the
// caller's data only inside a piece they took.
//
// The helpers are threads kept for the process's life (see
// RunOnHelperThread), idle between one work and the next.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace smt::platform {

// Runs `task` on one of the threads kept for the process's life that is
// idle (a new one when none is, up to some); false when no thread is to be
// had. The caller never waits for it to start: whatever the task does must
// be something the caller can do itself when the task comes late.
bool RunOnHelperThread(std::function<void()> task);

class SharedWork {
 public:
  // `piece(k)` does piece k (on any thread, never twice); it must not
  // throw. Up to `helpers` helper threads are started (fewer when no thread
  // is to be had).
  SharedWork(std::function<void(uint32_t)> piece, unsigned helpers);
  // Finishes the work when the caller has not (see Finish).
  ~SharedWork();
  SharedWork(const SharedWork&) = delete;
  SharedWork& operator=(const SharedWork&) = delete;

  // Pieces 0 .. `count` - 1 are ready to be taken (`count` never falls).
  void Ready(uint32_t count);
  // Takes and does the next ready piece on this thread; false when none is
  // ready now.
  bool DoOne();
  // No piece is added any more: every ready piece not taken yet is done on
  // this thread, then this waits for the pieces helpers are working on.
  void Finish();
  // The helper threads started.
  unsigned helpers() const { return helpers_; }

 private:
  struct Shared;
  static void Help(const std::shared_ptr<Shared>& s);
  static bool DoOne(Shared& s);
  std::shared_ptr<Shared> shared_;
  unsigned helpers_ = 0;
  bool finished_ = false;
};

}  // namespace smt::platform
