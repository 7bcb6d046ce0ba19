#include "platform/LoopThreads.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace smt::platform {

namespace {

// The pool's number of this thread (0: not a pool's thread).
thread_local unsigned t_number = 0;
// Loops asked for on this thread run whole on it.
thread_local bool t_inline = false;

// Runs of pieces for every taker: several, so that a taker that comes late
// or runs slowly leaves the rest to the others.
constexpr int kRunsPerTaker = 4;

}  // namespace

struct LoopThreads::Loop {
  const std::function<void(int, int)>* body = nullptr;  // the caller's, alive while a run is under way
  int pieces = 0;
  int run = 1;                  // pieces a run
  std::atomic<int> next{0};     // the first piece no one has taken
  std::atomic<int> busy{0};     // takers between taking and the end of their run
  std::atomic<bool> failed{false};
  std::exception_ptr error;     // written by the first that failed, read by the caller once `busy` is 0
};

struct LoopThreads::Worker {
  std::atomic<uint32_t> wake{0};
  std::mutex mutex;
  std::shared_ptr<Loop> loop;  // the loop to take part in; under `mutex`
  bool stop = false;           // under `mutex`
  std::thread thread;
};

LoopThreads::LoopThreads(unsigned threads) : planned_(threads) {}

void LoopThreads::Start() {
  started_ = true;
  workers_.reserve(planned_);
  for (unsigned k = 0; k < planned_; ++k) {
    auto w = std::make_unique<Worker>();
    try {
      w->thread = std::thread([this, worker = w.get(), number = k + 1] { Serve(*worker, number); });
    } catch (const std::system_error&) {
      break;  // no more threads to be had: fewer take part
    }
    workers_.push_back(std::move(w));
    // Named for the system's tools (at most 15 characters).
    char name[32];
    std::snprintf(name, sizeof name, "smt-loops-%u", k + 1);
    name[15] = '\0';
    ::pthread_setname_np(workers_.back()->thread.native_handle(), name);
  }
}

LoopThreads::~LoopThreads() {
  const std::lock_guard sharing(sharing_);
  for (auto& w : workers_) {
    {
      std::lock_guard lock(w->mutex);
      w->stop = true;
    }
    w->wake.fetch_add(1, std::memory_order_release);
    w->wake.notify_one();
  }
  for (auto& w : workers_) w->thread.join();
}

unsigned LoopThreads::ThisThreadNumber() { return t_number; }

void LoopThreads::Serve(Worker& w, unsigned number) {
  t_number = number;
  uint32_t seen = 0;
  for (;;) {
    for (uint32_t now = w.wake.load(std::memory_order_acquire); now == seen;
         now = w.wake.load(std::memory_order_acquire))
      w.wake.wait(seen, std::memory_order_acquire);
    seen = w.wake.load(std::memory_order_acquire);
    std::shared_ptr<Loop> loop;
    {
      std::lock_guard lock(w.mutex);
      if (w.stop) return;
      loop = std::move(w.loop);
    }
    if (loop) Take(*loop);
  }
}

void LoopThreads::Take(Loop& loop) {
  const bool was = t_inline;
  t_inline = true;
  for (;;) {
    // Counted as busy before taking: the caller, once it finds nothing
    // left, waits for every run taken.
    loop.busy.fetch_add(1, std::memory_order_seq_cst);
    int from = loop.next.load(std::memory_order_seq_cst);
    bool took = false;
    while (from < loop.pieces) {
      if (loop.next.compare_exchange_weak(from, std::min(loop.pieces, from + loop.run), std::memory_order_seq_cst)) {
        took = true;
        break;
      }
    }
    if (took) {
      try {
        (*loop.body)(from, std::min(loop.pieces, from + loop.run));
      } catch (...) {
        if (!loop.failed.exchange(true, std::memory_order_acq_rel)) loop.error = std::current_exception();
        // No run not yet begun is begun.
        loop.next.store(loop.pieces, std::memory_order_seq_cst);
      }
    }
    if (loop.busy.fetch_sub(1, std::memory_order_seq_cst) == 1) loop.busy.notify_all();
    if (!took) break;
  }
  t_inline = was;
}

void LoopThreads::RunHere(int pieces, const std::function<void(int, int)>& body) {
  const bool was = t_inline;
  t_inline = true;
  try {
    body(0, pieces);
  } catch (...) {
    t_inline = was;
    throw;
  }
  t_inline = was;
}

void LoopThreads::Run(int pieces, const std::function<void(int, int)>& body, unsigned most) {
  if (pieces <= 0) return;
  std::unique_lock sharing(sharing_, std::defer_lock);
  unsigned helpers = std::min<unsigned>(threads(), most > 0 ? most - 1 : threads());
  if (pieces == 1 || helpers == 0 || t_inline || !sharing.try_lock()) return RunHere(pieces, body);
  if (!started_) Start();
  helpers = std::min<unsigned>({helpers, static_cast<unsigned>(workers_.size()), static_cast<unsigned>(pieces - 1)});
  if (helpers == 0) {
    sharing.unlock();
    return RunHere(pieces, body);
  }
  auto loop = std::make_shared<Loop>();
  loop->body = &body;
  loop->pieces = pieces;
  loop->run = std::max(1, pieces / (static_cast<int>(helpers + 1) * kRunsPerTaker));
  const int runs = (pieces + loop->run - 1) / loop->run;
  helpers = std::min<unsigned>(helpers, static_cast<unsigned>(runs - 1));
  for (unsigned k = 0; k < helpers; ++k) {
    Worker& w = *workers_[k];
    {
      std::lock_guard lock(w.mutex);
      w.loop = loop;
    }
    w.wake.fetch_add(1, std::memory_order_release);
    w.wake.notify_one();
  }
  Take(*loop);
  // Only runs a thread is working on are left.
  for (int b = loop->busy.load(std::memory_order_seq_cst); b != 0; b = loop->busy.load(std::memory_order_seq_cst))
    loop->busy.wait(b, std::memory_order_seq_cst);
  if (loop->failed.load(std::memory_order_acquire)) {
    // Taken out of the loop, which a late thread may be the last to let go
    // of: the exception lives on this thread alone.
    const std::exception_ptr error = std::move(loop->error);
    loop->error = nullptr;
    std::rethrow_exception(error);
  }
}

LoopsInlineHere::LoopsInlineHere() : was_(t_inline) { t_inline = true; }

LoopsInlineHere::~LoopsInlineHere() { t_inline = was_; }

bool LoopsRunInlineHere() { return t_inline; }

}  // namespace smt::platform
