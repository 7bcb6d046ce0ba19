// Loops shared out over the pool's threads: every piece done exactly once
// whoever takes it, loops inside loops and on threads marked to run their
// own loops run on their caller, an exception in a piece reaches the caller
// once the runs under way have ended, and the pool's threads sleep between
// loops.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopThreads.h"

using namespace smt::platform;

namespace {

// Each piece's count of being done, and runs that were not within the loop.
struct Coverage {
  explicit Coverage(int pieces) : done(static_cast<size_t>(pieces)) {}
  std::vector<std::atomic<int>> done;
  std::atomic<int> outside{0};
  void Mark(int begin, int end) {
    if (begin < 0 || end > static_cast<int>(done.size()) || begin >= end) outside.fetch_add(1);
    for (int k = std::max(begin, 0); k < end && k < static_cast<int>(done.size()); ++k) done[static_cast<size_t>(k)]++;
  }
  // The pieces not done exactly once.
  int Wrong() const {
    int wrong = outside.load();
    for (const auto& d : done) wrong += d.load() != 1;
    return wrong;
  }
};

// The loop threads of this process (by their name).
std::set<int> LoopThreadIds() {
  std::set<int> ids;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      if (std::getline(comm, name) && name.rfind("smt-loops-", 0) == 0) ids.insert(std::stoi(e->d_name));
    }
    ::closedir(d);
  }
  return ids;
}

// A thread's state letter ('R' running, 'S' asleep) and its context
// switches so far, from /proc.
struct ThreadState {
  char state = '?';
  long switches = -1;
};
ThreadState StateOf(int tid) {
  ThreadState s;
  const std::string dir = "/proc/self/task/" + std::to_string(tid);
  std::ifstream status(dir + "/status");
  long voluntary = -1, involuntary = -1;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("State:", 0) == 0 && line.size() > 7) s.state = line[line.find_first_not_of(" \t", 6)];
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) voluntary = std::stol(line.substr(24));
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) involuntary = std::stol(line.substr(27));
  }
  if (voluntary >= 0 && involuntary >= 0) s.switches = voluntary + involuntary;
  return s;
}

}  // namespace

TEST(LoopThreads, EveryPieceIsDoneOnceWhateverThePoolAndTheLoop) {
  struct Case {
    unsigned threads;
    int pieces;
    unsigned most;  // 0: no limit
  };
  const Case cases[] = {{0, 1, 0},    {0, 100, 0},   {1, 1, 0},   {1, 2, 0},  {3, 2, 0},    {3, 7, 0},
                        {7, 8, 0},    {7, 1024, 0},  {7, 5, 2},   {7, 999, 3}, {7, 64, 1},  {15, 3, 0},
                        {7, 100000, 0}, {2, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.threads) + " threads, " + std::to_string(c.pieces) + " pieces, at most " +
                 std::to_string(c.most));
    LoopThreads pool(c.threads);
    EXPECT_LE(pool.threads(), c.threads);
    // Several loops one after the other on the same threads.
    for (int round = 0; round < 20; ++round) {
      Coverage cover(c.pieces);
      std::atomic<int> inside{0}, mostInside{0};
      pool.Run(
          c.pieces,
          [&](int begin, int end) {
            const int now = inside.fetch_add(1) + 1;
            for (int m = mostInside.load(); now > m && !mostInside.compare_exchange_weak(m, now);) {
            }
            cover.Mark(begin, end);
            inside.fetch_sub(1);
          },
          c.most);
      ASSERT_EQ(cover.Wrong(), 0) << "round " << round;
      EXPECT_EQ(inside.load(), 0);
      if (c.most > 0) {
        EXPECT_LE(mostInside.load(), static_cast<int>(c.most));
      }
    }
  }
}

TEST(LoopThreads, LoopsFromSeveralCallersAtOnceAreEachDoneOnce) {
  LoopThreads pool(5);
  constexpr int kCallers = 4, kLoops = 200, kPieces = 37;
  std::vector<int> wrong(kCallers, 0);
  std::vector<std::thread> callers;
  for (int t = 0; t < kCallers; ++t)
    callers.emplace_back([&, t] {
      for (int l = 0; l < kLoops; ++l) {
        Coverage cover(kPieces);
        pool.Run(kPieces, [&](int b, int e) { cover.Mark(b, e); });
        wrong[static_cast<size_t>(t)] += cover.Wrong();
      }
    });
  for (auto& c : callers) c.join();
  for (int t = 0; t < kCallers; ++t) EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "caller " << t;
}

// A loop asked for inside a loop's piece (on the caller's or a pool's
// thread) or on a thread marked to run its own loops runs whole on that
// thread: it never waits for the pool's threads, which may all be inside
// the outer loop.
TEST(LoopThreads, NestedLoopsAndMarkedThreadsRunOnTheirCaller) {
  LoopThreads pool(3);
  constexpr int kOuter = 64, kInner = 50;
  Coverage outer(kOuter);
  std::vector<std::unique_ptr<Coverage>> inner;
  for (int k = 0; k < kOuter; ++k) inner.push_back(std::make_unique<Coverage>(kInner));
  std::atomic<int> elsewhere{0};
  pool.Run(kOuter, [&](int begin, int end) {
    EXPECT_TRUE(LoopsRunInlineHere());
    outer.Mark(begin, end);
    for (int k = begin; k < end; ++k) {
      const std::thread::id here = std::this_thread::get_id();
      pool.Run(kInner, [&](int b, int e) {
        if (std::this_thread::get_id() != here) elsewhere++;
        inner[static_cast<size_t>(k)]->Mark(b, e);
      });
    }
  });
  EXPECT_EQ(outer.Wrong(), 0);
  for (int k = 0; k < kOuter; ++k) EXPECT_EQ(inner[static_cast<size_t>(k)]->Wrong(), 0) << k;
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_FALSE(LoopsRunInlineHere());

  // A thread marked to run its own loops.
  std::thread marked([&] {
    const LoopsInlineHere own;
    const std::thread::id here = std::this_thread::get_id();
    Coverage cover(1000);
    int away = 0;
    pool.Run(1000, [&](int b, int e) {
      away += std::this_thread::get_id() != here;
      cover.Mark(b, e);
    });
    EXPECT_EQ(cover.Wrong(), 0);
    EXPECT_EQ(away, 0);
  });
  marked.join();
}

// A piece that throws: the caller gets the exception once no run is under
// way any more, whichever thread threw, and the pool goes on serving.
TEST(LoopThreads, AnExceptionInAPieceReachesTheCallerAfterTheRunsUnderWay) {
  LoopThreads pool(4);
  struct Case {
    const char* what;
    int pieces;
    int thrower;  // the piece that throws; -1: every piece on a pool's thread, -2: every piece
  };
  const Case cases[] = {{"the first piece", 400, 0},
                        {"the last piece", 400, 399},
                        {"a pool's thread", 4000, -1},
                        {"every piece", 400, -2},
                        {"a one-piece loop", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int round = 0; round < 10; ++round) {
      std::atomic<int> inside{0};
      std::atomic<bool> threw{false};
      bool caught = false;
      try {
        pool.Run(c.pieces, [&](int begin, int end) {
          inside++;
          for (int k = begin; k < end; ++k) {
            const bool mine = c.thrower == -2 || c.thrower == k ||
                              (c.thrower == -1 && LoopThreads::ThisThreadNumber() > 0);
            if (mine) {
              threw = true;
              inside--;
              throw std::runtime_error("piece " + std::to_string(k));
            }
          }
          // A run beside the throwing one ends a little later.
          std::this_thread::yield();
          inside--;
        });
      } catch (const std::runtime_error& e) {
        caught = true;
        EXPECT_EQ(std::string(e.what()).rfind("piece ", 0), 0u);
        // No run is still under way once the caller has the exception.
        EXPECT_EQ(inside.load(), 0);
      }
      EXPECT_EQ(caught, threw.load());
      if (c.thrower != -1) {
        EXPECT_TRUE(caught);
      }
    }
  }
  // The pool still does every piece of the next loop.
  Coverage cover(500);
  pool.Run(500, [&](int b, int e) { cover.Mark(b, e); });
  EXPECT_EQ(cover.Wrong(), 0);
}

// The pool's threads start with the first loop shared out; between loops
// they sleep: they neither spin nor yield (which would take cores from other
// work and count as running in the system's load), and a pool let go of
// ends its threads.
TEST(LoopThreads, ThreadsStartWithTheFirstLoopSleepBetweenLoopsAndEndWithThePool) {
  ASSERT_TRUE(LoopThreadIds().empty());
  {
    LoopThreads pool(6);
    // None started before the first loop; a loop run on its caller starts none.
    EXPECT_TRUE(LoopThreadIds().empty());
    pool.Run(1, [](int, int) {});
    pool.Run(100, [](int, int) {}, 1);
    EXPECT_TRUE(LoopThreadIds().empty());
    pool.Run(100, [](int, int) {});
    const std::set<int> mine = LoopThreadIds();
    ASSERT_EQ(mine.size(), 6u);
    for (int round = 0; round < 50; ++round) {
      std::atomic<long> sum{0};
      pool.Run(600, [&](int b, int e) {
        long s = 0;
        for (int k = b; k < e; ++k)
          for (int j = 0; j < 2000; ++j) s += (k ^ j) & 7;
        sum += s;
      });
      EXPECT_GT(sum.load(), 0);
    }
    // Each thread asleep (a woken thread late to its loop may still be on
    // its way: ten seconds at most) ...
    for (int id : mine) {
      ThreadState s = StateOf(id);
      for (int i = 0; i < 10000 && s.state != 'S'; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        s = StateOf(id);
      }
      EXPECT_EQ(s.state, 'S') << "thread " << id;
    }
    // ... and staying asleep: not one switch while no loop comes.
    std::vector<long> switches;
    for (int id : mine) switches.push_back(StateOf(id).switches);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    size_t i = 0;
    for (int id : mine) {
      EXPECT_GE(switches[i], 0);
      EXPECT_EQ(StateOf(id).switches, switches[i]) << "thread " << id;
      ++i;
    }
  }
  EXPECT_TRUE(LoopThreadIds().empty()) << "threads outlived their pool";
}
