#include "platform/SharedWork.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace smt::platform {

namespace {

// Added to the ready count once no piece is added any more.
constexpr uint32_t kOver = uint32_t{1} << 31;

// Threads kept for the process's life that take on the tasks handed to
// them: a thread started for every open costs its start and its end, and
// helpers of the last open still ending beside the next one count as busy
// cores to it. An idle thread sleeps until a task comes.
class HelperThreads {
 public:
  static HelperThreads& Get() {
    static HelperThreads* const threads = new HelperThreads;  // never let go: it lives as long as the process
    return *threads;
  }
  // `task` run on an idle thread, or on a new one (with as many threads as
  // are kept, by the first that is done with its task); false when no
  // thread is to be had (nothing is run then).
  bool Run(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (owner_ != ::getpid()) {
      // A process started by fork(): the threads are not there.
      owner_ = ::getpid();
      threads_ = idle_ = 0;
      tasks_.clear();
    }
    if (idle_ <= tasks_.size() && threads_ < kMostThreads) {
      try {
        std::thread([this] { Serve(); }).detach();
        ++threads_;
      } catch (const std::system_error&) {
        if (threads_ == 0) return false;
      }
    }
    tasks_.push_back(std::move(task));
    wake_.notify_one();
    return true;
  }

 private:
  static constexpr size_t kMostThreads = 16;
  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (tasks_.empty()) {
        ++idle_;
        wake_.wait(lock);
        --idle_;
      }
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // what it holds let go of outside the lock
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  size_t threads_ = 0, idle_ = 0;
  pid_t owner_ = ::getpid();
};

}  // namespace

bool RunOnHelperThread(std::function<void()> task) { return HelperThreads::Get().Run(std::move(task)); }

struct SharedWork::Shared {
  std::function<void(uint32_t)> piece;
  std::atomic<uint32_t> ready{0};  // pieces ready to be taken, kOver once over
  std::atomic<uint32_t> taken{0};  // pieces taken
  std::atomic<uint32_t> done{0};   // pieces done
};

SharedWork::SharedWork(std::function<void(uint32_t)> piece, unsigned helpers) : shared_(std::make_shared<Shared>()) {
  shared_->piece = std::move(piece);
  for (unsigned h = 0; h < helpers; ++h) {
    if (!RunOnHelperThread([s = shared_] { Help(s); })) break;  // no thread to be had: the caller does the rest
    ++helpers_;
  }
}

SharedWork::~SharedWork() {
  if (!finished_) Finish();
}

void SharedWork::Ready(uint32_t count) {
  Shared& s = *shared_;
  s.ready.store(count, std::memory_order_release);
  if (helpers_ > 0) s.ready.notify_all();
}

bool SharedWork::DoOne(Shared& s) {
  uint32_t t = s.taken.load(std::memory_order_relaxed);
  for (;;) {
    const uint32_t ready = s.ready.load(std::memory_order_acquire) & ~kOver;
    if (t >= ready) return false;
    if (s.taken.compare_exchange_weak(t, t + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  s.piece(t);
  s.done.fetch_add(1, std::memory_order_release);
  return true;
}

bool SharedWork::DoOne() { return DoOne(*shared_); }

void SharedWork::Help(const std::shared_ptr<Shared>& shared) {
  Shared& s = *shared;
  for (;;) {
    if (DoOne(s)) {
      s.done.notify_all();
      continue;
    }
    const uint32_t ready = s.ready.load(std::memory_order_acquire);
    if (ready & kOver) {
      // Over: the last pieces may have been taken meanwhile by others.
      if (s.taken.load(std::memory_order_acquire) >= (ready & ~kOver)) return;
      continue;
    }
    if (s.taken.load(std::memory_order_acquire) < ready) continue;
    s.ready.wait(ready, std::memory_order_acquire);
  }
}

void SharedWork::Finish() {
  finished_ = true;
  Shared& s = *shared_;
  const uint32_t total = s.ready.load(std::memory_order_relaxed) & ~kOver;
  s.ready.store(total | kOver, std::memory_order_release);
  if (helpers_ > 0) s.ready.notify_all();
  while (DoOne(s)) {
  }
  // Only pieces a helper took and is working on are left.
  for (uint32_t d = s.done.load(std::memory_order_acquire); d < total; d = s.done.load(std::memory_order_acquire))
    s.done.wait(d, std::memory_order_acquire);
}

}  // namespace smt::platform
