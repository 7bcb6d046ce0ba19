/*
 * Keeps the program's named worker threads in one process-wide list guarded by m_. Start refuses
 * new workers once shutdown has begun. Each thread marks itself finished under the lock when its
 * body returns, and Reap joins and drops those entries on the next Start or RunningCount.
 * BeginShutdown asks every worker to stop without waiting. StopAndJoinAll also joins them all, and
 * Reopen and ResetForTests clear the shutdown flag after that join.
 */
#include "platform/WorkerThreads.h"

#include <vector>

#include "platform/Hooks.h"
#include "platform/ProgramShutdown.h"
#include "platform/ThreadLatency.h"

namespace smt::platform {

WorkerThreads& WorkerThreads::Instance() {
  static WorkerThreads instance;
  return instance;
}

bool WorkerThreads::Start(std::string name, std::function<void(std::stop_token)> body) {
  std::lock_guard lock(m_);
  // The flag is checked under the same lock BeginShutdown sets it under, so no worker can be added
  // after stops were requested.
  if (ProgramShuttingDown()) return false;
  Reap();
  workers_.push_back(Worker{std::move(name), {}, false});
  // The pointer stays valid because workers_ is a list: other entries added or erased do not move
  // this one.
  Worker* w = &workers_.back();
  w->thread = std::jthread([this, w, body = std::move(body)](std::stop_token st) {
    NameThisThread(w->name.c_str());
    // A hook nobody connected ends the worker with its name in the log.
    GuardAction(w->name.c_str(), [&] { body(st); });
    // The thread takes m_ to mark itself finished, which is why StopAndJoinAll joins outside the
    // lock; joining under m_ would wait on a thread waiting for m_.
    std::lock_guard l(m_);
    w->finished = true;
  });
  return true;
}

void WorkerThreads::Reap() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->finished) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void WorkerThreads::BeginShutdown() {
  std::lock_guard lock(m_);
  SetProgramShuttingDown(true);
  for (auto& w : workers_) w.thread.request_stop();
}

void WorkerThreads::StopAndJoinAll() {
  std::list<Worker> all;
  {
    std::lock_guard lock(m_);
    SetProgramShuttingDown(true);
    for (auto& w : workers_) w.thread.request_stop();
    // Splicing empties the list under the lock, so the joins below run without it.
    all.splice(all.end(), workers_);
  }
  for (auto& w : all) {
    if (w.thread.joinable()) w.thread.join();
  }
}

bool WorkerThreads::ShuttingDown() const { return ProgramShuttingDown(); }

size_t WorkerThreads::RunningCount() {
  std::lock_guard lock(m_);
  Reap();
  return workers_.size();
}

void WorkerThreads::Reopen() {
  StopAndJoinAll();
  std::lock_guard lock(m_);
  SetProgramShuttingDown(false);
}

void WorkerThreads::ResetForTests() {
  StopAndJoinAll();
  std::lock_guard lock(m_);
  SetProgramShuttingDown(false);
}

}  // namespace smt::platform
