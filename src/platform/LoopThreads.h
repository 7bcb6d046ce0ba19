#pragma once
// Loops shared out over threads kept for as long as the pool lives, which
// sleep as soon as their part of a loop is done.
//
// A loop of `pieces` pieces is cut into runs of pieces that the calling
// thread and the pool's threads take one at a time from one counter. The
// caller takes every run no thread has taken yet and waits only for runs a
// thread is working on: a thread woken on a busy machine that gets no core
// holds nothing up, and one that comes after the loop is over finds
// nothing left. No thread spins between loops: a thread that finds nothing
// left sleeps at once, so it neither takes a core from other work nor
// counts as running in the system's load (IdleCores.h) between loops.
//
// A loop asked for from inside a loop's piece, on a thread marked to run
// its loops itself (LoopsInlineHere), or while another thread's loop is
// being shared out, is run whole on the calling thread.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace smt::platform {

class LoopThreads {
 public:
  // `threads` threads beside each caller (0: every loop runs on its caller),
  // started by the first loop shared out (none is started before: a
  // program that sets the pool up at its start pays nothing for it there).
  explicit LoopThreads(unsigned threads);
  // Waits for the threads to end (each is asleep or ends its run first).
  ~LoopThreads();
  LoopThreads(const LoopThreads&) = delete;
  LoopThreads& operator=(const LoopThreads&) = delete;

  // body(begin, end) for runs [begin, end) covering 0 .. pieces - 1, each
  // piece exactly once, here and on up to `threads()` of the pool's
  // threads (fewer where `most` > 0 says so: at most `most` threads in
  // all, the caller's included). Returns once every piece is done. Where a
  // run throws, no run not yet begun is begun and the first exception is
  // thrown here once the runs under way have ended.
  void Run(int pieces, const std::function<void(int, int)>& body, unsigned most = 0);

  // The pool's threads beside the caller, named "smt-loops-k" (those it
  // starts; fewer take part where the system has no more threads to give).
  unsigned threads() const { return planned_; }
  // 0 on a thread that is not the pool's (a caller), k (1 .. threads())
  // on the pool's k-th thread.
  static unsigned ThisThreadNumber();

 private:
  struct Loop;
  struct Worker;
  static void Take(Loop& loop);
  // The whole loop on this thread.
  static void RunHere(int pieces, const std::function<void(int, int)>& body);
  void Serve(Worker& w, unsigned number);
  // Starts the threads not started yet; under `sharing_`.
  void Start();

  const unsigned planned_;
  // Started by the first loop shared out; under `sharing_` (the destructor
  // alone reads it beside).
  std::vector<std::unique_ptr<Worker>> workers_;
  bool started_ = false;
  // One loop shared out at a time (another caller meanwhile runs its own).
  std::mutex sharing_;
};

// While one lives, the loops asked for on this thread run whole on it
// (threads whose cores other work of the caller's counts on: a look's
// helpers).
class LoopsInlineHere {
 public:
  LoopsInlineHere();
  ~LoopsInlineHere();
  LoopsInlineHere(const LoopsInlineHere&) = delete;
  LoopsInlineHere& operator=(const LoopsInlineHere&) = delete;

 private:
  bool was_;
};

// True where loops asked for on this thread run whole on it now (inside a
// loop's piece, or under LoopsInlineHere).
bool LoopsRunInlineHere();

}  // namespace smt::platform
