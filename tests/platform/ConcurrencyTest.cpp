#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Event.h"
#include "platform/GuiDispatcher.h"
#include "platform/LinkMutex.h"
#include "platform/MessageService.h"
#include "platform/ThreadLatency.h"
#include "platform/WorkerThreads.h"

using namespace smt::platform;
using namespace std::chrono_literals;

TEST(Event, AutoResetReleasesOneWaiterAndClears) {
  Event e(false, false);
  EXPECT_FALSE(e.Wait(1ms));
  e.Set();
  EXPECT_TRUE(e.Wait(0ms));
  EXPECT_FALSE(e.Wait(1ms));  // the wait took it

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { released += e.Wait(300ms) ? 1 : 0; });
  std::this_thread::sleep_for(50ms);
  e.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 1);
}

TEST(Event, ManualResetReleasesEveryoneUntilReset) {
  Event gate(true, false);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] { released += gate.Wait(2s) ? 1 : 0; });
  gate.Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released.load(), 3);
  EXPECT_TRUE(gate.Wait(0ms));
  gate.Reset();
  EXPECT_FALSE(gate.Wait(1ms));
}

// Two threads hand a turn back and forth through two events, many times: a
// Set that comes between the other thread's last look at its event and its
// sleep must still wake it, so every hand-over is taken within its bound.
// Auto-reset events take the turn by the wait itself; manual-reset ones are
// reset by the thread that took them.
TEST(Event, HandOversBetweenTwoThreadsAreNeverLost) {
  constexpr int kRounds = 5000;
  for (const bool manual : {false, true}) {
    SCOPED_TRACE(manual ? "manual-reset" : "auto-reset");
    Event ping(manual, false), pong(manual, false);
    std::atomic<int> otherTook{0};
    std::thread other([&] {
      for (int i = 0; i < kRounds; ++i) {
        if (!ping.Wait(5s)) break;
        if (manual) ping.Reset();
        ++otherTook;
        pong.Set();
      }
    });
    int took = 0;
    for (int i = 0; i < kRounds; ++i) {
      ping.Set();
      if (!pong.Wait(5s)) break;
      if (manual) pong.Reset();
      ++took;
    }
    other.join();
    EXPECT_EQ(otherTook.load(), kRounds);
    EXPECT_EQ(took, kRounds);
    EXPECT_FALSE(ping.IsSet());
    EXPECT_FALSE(pong.IsSet());
  }
}

TEST(LinkMutex, SameThreadMayTakeItAgainOthersWaitWithTimeOut) {
  LinkMutex m;
  std::lock_guard outer(m);
  {
    std::lock_guard inner(m);  // a sequence holding the mutex sends a command
  }
  std::atomic<bool> got{true};
  std::thread other([&] { got = m.TryLockFor(20ms); });
  other.join();
  EXPECT_FALSE(got);
}

// Plain data written by several threads, each holding the mutex through
// TryLockFor as the link's senders do. In the ThreadSanitizer build this is a
// reported race unless the sanitizer sees the timed lock taken.
TEST(LinkMutex, TimedLockOrdersTheDataItGuards) {
  LinkMutex m;
  long guarded = 0;  // deliberately not atomic
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(m.TryLockFor(5s));
        std::lock_guard held(m, std::adopt_lock);
        ++guarded;
        std::lock_guard again(m);  // a command inside the held sequence
        ++guarded;
      }
    });
  }
  for (auto& t : senders) t.join();
  EXPECT_EQ(guarded, 1600);
}

TEST(WorkerThreads, ShutDownStopsAndJoinsEveryWorker) {
  WorkerThreads::Instance().ResetForTests();
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(WorkerThreads::Instance().Start("loop", [&](std::stop_token st) {
      while (!st.stop_requested()) std::this_thread::sleep_for(1ms);
      ++finished;
    }));
  }
  EXPECT_EQ(WorkerThreads::Instance().RunningCount(), 4u);
  WorkerThreads::Instance().StopAndJoinAll();
  EXPECT_EQ(finished.load(), 4);  // joined: they all ran to their end
  EXPECT_FALSE(WorkerThreads::Instance().Start("late", [](std::stop_token) {}));
  WorkerThreads::Instance().ResetForTests();
}

TEST(WorkerThreads, FinishedWorkersAreReaped) {
  WorkerThreads::Instance().ResetForTests();
  Event done(true);
  WorkerThreads::Instance().Start("short", [&](std::stop_token) { done.Set(); });
  ASSERT_TRUE(done.Wait(2s));
  for (int i = 0; i < 200 && WorkerThreads::Instance().RunningCount() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(WorkerThreads::Instance().RunningCount(), 0u);
}

// A worker carries its name where the system's tools (top, perf, a
// debugger) show threads; a name longer than the system's 15 bytes is not
// cut to a misleading stem but left unset (the thread keeps the program's).
TEST(WorkerThreads, WorkerIsNamedForTheSystemWhenItsNameFits) {
  struct Case {
    std::string name;
    bool shown;
  };
  const Case cases[] = {{"SmtRun", true}, {"FeederRun", true}, {"abcdefghijklmno", true},
                        {"abcdefghijklmnop", false}, {"PlatformDispenseRun", false}};
  std::array<char, 64> program{};
  ASSERT_EQ(pthread_getname_np(pthread_self(), program.data(), program.size()), 0);
  for (const Case& c : cases) {
    WorkerThreads::Instance().ResetForTests();
    Event done(true);
    std::string seen;
    ASSERT_TRUE(WorkerThreads::Instance().Start(c.name, [&](std::stop_token) {
      std::array<char, 64> n{};
      if (pthread_getname_np(pthread_self(), n.data(), n.size()) == 0) seen = n.data();
      done.Set();
    }));
    ASSERT_TRUE(done.Wait(2s)) << c.name;
    WorkerThreads::Instance().StopAndJoinAll();
    EXPECT_EQ(seen, c.shown ? c.name : std::string(program.data())) << c.name;
  }
  WorkerThreads::Instance().ResetForTests();
  EXPECT_FALSE(NameThisThread(nullptr));
}

TEST(MessageService, RecordsTextsAndAnswersAsTold) {
  ScopedRecordingMessages rec;
  rec.service.QueueAnswer(MsgAnswer::Cancel);
  EXPECT_EQ(ShowMessage("first", MsgButtons::YesNoCancel), MsgAnswer::Cancel);
  EXPECT_EQ(ShowMessage("second", MsgButtons::YesNo), MsgAnswer::Yes);  // default for Yes/No boxes
  rec.service.SetDefaultAnswer(MsgAnswer::No);
  std::thread worker([] { ShowMessage("from a worker", MsgButtons::YesNo); });
  worker.join();
  EXPECT_EQ(rec.service.Texts(), (std::vector<std::string>{"first", "second", "from a worker"}));
}
