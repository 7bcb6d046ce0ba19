#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/Event.h"

using namespace smt::platform;
using namespace std::chrono_literals;

// An event put off on a thread is set by the first thing that thread does
// that could hold it back (its reply wait, a wait of its own that sleeps, the
// end of the guard, another event put off), not before, not by another
// thread, and once.
TEST(PutOffSet, SetAtTheThreadsNextWaitOrTheGuardsEnd) {
  Event unset(false, false);
  Event already(false, false);
  Event second(false, false);
  std::optional<PutOffSet> next;
  struct Case {
    const char* how;
    std::function<void(std::optional<PutOffSet>& guard)> goOn;
    bool setsIt;
  };
  const Case cases[] = {
      {"the reply wait's call", [](auto&) { PutOffSet::SetNow(); }, true},
      {"a wait that sleeps", [&](auto&) { EXPECT_FALSE(unset.Wait(1ms)); }, true},
      {"a wait that finds its event set (no sleep)",
       [&](auto&) {
         already.Set();
         EXPECT_TRUE(already.Wait(1ms));
       },
       false},
      {"the guard's end", [](auto& guard) { guard.reset(); }, true},
      {"another event put off", [&](auto&) { next.emplace(second); }, true},
      {"another thread's wait", [](auto&) { std::thread([] { PutOffSet::SetNow(); }).join(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    Event e(false, false);
    std::optional<PutOffSet> guard;
    guard.emplace(e);
    EXPECT_FALSE(e.TryWait());
    c.goOn(guard);
    EXPECT_EQ(e.TryWait(), c.setsIt);
    guard.reset();
    if (!c.setsIt) {
      EXPECT_TRUE(e.TryWait()) << "set at the guard's end at the latest";
    }
    if (next) {
      // The event put off second is this thread's put-off now.
      EXPECT_FALSE(second.TryWait());
      next.reset();
      EXPECT_TRUE(second.TryWait());
    }
    PutOffSet::SetNow();
    EXPECT_FALSE(e.TryWait()) << "set once";
  }
}

// A thread sleeping on the event is woken by the put-off set as soon as the
// setter waits itself.
TEST(PutOffSet, WakesTheWaiterAtTheSettersNextWait) {
  Event request(false, false);
  Event answer(false, false);
  std::thread waiter([&] {
    EXPECT_TRUE(request.Wait(5s));
    answer.Set();
  });
  {
    PutOffSet put(request);
    EXPECT_TRUE(answer.Wait(5s));
  }
  waiter.join();
}
