#pragma once
// What the scheduler did with each thread of this process over a piece of
// work, as the system counts it (/proc/self/task/*): how often a thread went
// to sleep and was woken again (its voluntary switches), how often it was
// put off its processor while it could still run (involuntary switches),
// how often it moved to another processor, its processor time, and the
// time it spent runnable but waiting for a processor. Threads are grouped
// by name (the window thread is the process's first thread, "window"); a
// thread that ends during the work must be counted before it ends, which is
// why a snapshot can be taken on any thread at any moment.
//
// The pace benchmark takes one before and one after each side's turn and
// prints the difference a placement: where the run needs other threads
// woken than the bare link does, and how long those threads waited for a
// processor beside busy processes.
#include <dirent.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace smt::bench {

struct ThreadSchedCounts {
  std::string name;
  long long woken = 0;      // voluntary switches: slept, then woken
  long long preempted = 0;  // involuntary switches
  long long migrations = 0;
  double cpuUs = 0;      // processor time
  double waitedUs = 0;   // runnable, waiting for a processor
};

// Every thread of this process now, by thread id; with `skip`, only the
// threads not in it (their counts are not read at all).
inline std::map<int, ThreadSchedCounts> SnapshotThreads(const std::map<int, ThreadSchedCounts>* skip = nullptr) {
  std::map<int, ThreadSchedCounts> out;
  DIR* d = ::opendir("/proc/self/task");
  if (!d) return out;
  const int self = static_cast<int>(::getpid());
  while (dirent* e = ::readdir(d)) {
    const int tid = std::atoi(e->d_name);
    if (tid <= 0 || (skip && skip->count(tid))) continue;
    const std::string dir = std::string("/proc/self/task/") + e->d_name;
    ThreadSchedCounts c;
    {
      std::ifstream comm(dir + "/comm");
      std::getline(comm, c.name);
    }
    if (tid == self) c.name = "window";
    {
      // sched_info: time on a processor, time waiting on a run queue (ns),
      // and the number of times it ran.
      std::ifstream st(dir + "/schedstat");
      double run = 0, wait = 0;
      if (st >> run >> wait) {
        c.cpuUs = run / 1e3;
        c.waitedUs = wait / 1e3;
      }
    }
    {
      std::ifstream sched(dir + "/sched");
      std::string line;
      auto value = [&](const char* key, long long& to) {
        if (line.rfind(key, 0) != 0) return;
        const auto colon = line.find(':');
        if (colon != std::string::npos) to = std::atoll(line.c_str() + colon + 1);
      };
      while (std::getline(sched, line)) {
        value("se.nr_migrations", c.migrations);
        value("nr_voluntary_switches", c.woken);
        value("nr_involuntary_switches", c.preempted);
      }
    }
    out[tid] = c;
  }
  ::closedir(d);
  return out;
}

// What happened between two snapshots, by thread name (threads of one name
// summed; a thread that came after `before` counts from zero).
inline std::map<std::string, ThreadSchedCounts> SchedBetween(const std::map<int, ThreadSchedCounts>& before,
                                                             const std::map<int, ThreadSchedCounts>& after) {
  std::map<std::string, ThreadSchedCounts> out;
  for (const auto& [tid, a] : after) {
    ThreadSchedCounts b;
    if (auto it = before.find(tid); it != before.end() && it->second.name == a.name) b = it->second;
    ThreadSchedCounts& s = out[a.name];
    s.name = a.name;
    s.woken += a.woken - b.woken;
    s.preempted += a.preempted - b.preempted;
    s.migrations += a.migrations - b.migrations;
    s.cpuUs += a.cpuUs - b.cpuUs;
    s.waitedUs += a.waitedUs - b.waitedUs;
  }
  return out;
}

// Looks every 50 ms (a sleeping thread of its own, named "ThreadWatch")
// at the threads that came after `atStart` until Seen(), so that a thread
// that ended in between is still counted: Seen() gives `atEnd` (a snapshot
// the caller took at the end of its work) completed by the last look at
// each thread that was gone by then. Only the new threads (a run's own few)
// are read, so that a look takes a few file reads: it adds a wake-up or two
// to the thousands a busy run's threads have in 50 ms.
class ThreadWatch {
 public:
  explicit ThreadWatch(std::map<int, ThreadSchedCounts> atStart)
      : known_(std::move(atStart)), thread_([this] {
          pthread_setname_np(pthread_self(), "ThreadWatch");
          std::unique_lock lk(m_);
          while (!stop_) {
            lk.unlock();
            auto now = SnapshotThreads(&known_);
            lk.lock();
            for (auto& [tid, c] : now) last_[tid] = std::move(c);
            cv_.wait_for(lk, std::chrono::milliseconds(50), [this] { return stop_; });
          }
        }) {}
  ~ThreadWatch() { Stop(); }
  std::map<int, ThreadSchedCounts> Seen(std::map<int, ThreadSchedCounts> atEnd) {
    Stop();
    for (const auto& [tid, c] : last_)
      if (!atEnd.count(tid)) atEnd[tid] = c;
    return atEnd;
  }

 private:
  void Stop() {
    {
      std::lock_guard lk(m_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  std::mutex m_;
  std::condition_variable cv_;
  bool stop_ = false;
  const std::map<int, ThreadSchedCounts> known_;  // not looked at
  std::map<int, ThreadSchedCounts> last_;
  std::thread thread_;  // last: started once the rest is built
};

// One line: each thread name that did anything, a placement's share of its
// wake-ups, preemptions, migrations, waiting for a processor and processor
// time, the busiest first.
inline void PrintSchedPerPlacement(const char* whose, const std::map<std::string, ThreadSchedCounts>& d,
                                   int placements) {
  std::vector<ThreadSchedCounts> v;
  for (const auto& [name, c] : d)
    if (c.woken + c.preempted > 0) v.push_back(c);
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.woken + a.preempted > b.woken + b.preempted; });
  std::printf("  threads, %s (a placement: woken / preempted / moved to another processor, us waiting for a "
              "processor / us running):",
              whose);
  const double n = placements > 0 ? placements : 1;
  for (const auto& c : v)
    std::printf(" %s %.2f/%.2f/%.2f %.1f/%.1f;", c.name.c_str(), c.woken / n, c.preempted / n, c.migrations / n,
                c.waitedUs / n, c.cpuUs / n);
  std::printf("\n");
}

}  // namespace smt::bench
