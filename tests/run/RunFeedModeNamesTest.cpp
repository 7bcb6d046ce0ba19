// The feed modes' names a run compares every pick target with: taken once
// when the run starts, its threads read them as taken for the whole run; the
// next run takes the window's names again, and a reader outside a run reads
// the window's names of the moment.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>

#include "core/Machine.h"
#include "link/ReplyEvent.h"
#include "run/RunServices.h"

namespace {

using Names = std::array<std::string, 9>;

Names NamesIn(const std::string& language) {
  Names n;
  for (size_t i = 0; i < n.size(); ++i) n[i] = language + " mode " + std::to_string(i);
  return n;
}

// The names a run thread of `m` reads (on a thread of its own, as a run's).
Names OnRunThread(smt::Machine& m) {
  Names seen;
  std::thread([&] {
    smt::link::t_onRunThread = true;
    seen = smt::run::FeedModeNames(m);
  }).join();
  return seen;
}

TEST(RunFeedModeNames, ARunReadsTheNamesTakenAtItsStartAndTheNextRunTakesThemAgain) {
  smt::Machine m;
  std::string language = "English";
  int asked = 0;
  smt::run::Services(m).feedModeNames = [&] {
    ++asked;
    return NamesIn(language);
  };
  smt::run::TakeRunFeedModeNames(m);
  EXPECT_EQ(asked, 1);
  // The window's language switched while the run works: the run goes on
  // with the names it took, without asking the window again.
  language = "German";
  smt::link::t_onRunThread = true;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(smt::run::FeedModeNames(m), NamesIn("English"));
  EXPECT_EQ(OnRunThread(m), NamesIn("English"));  // the run's feeder thread too
  EXPECT_EQ(asked, 1);
  smt::link::t_onRunThread = false;
  // Outside a run: the window's names now.
  EXPECT_EQ(smt::run::FeedModeNames(m), NamesIn("German"));
  // The next run takes them anew; a thread that read the last run's sees the new ones.
  smt::run::TakeRunFeedModeNames(m);
  smt::link::t_onRunThread = true;
  EXPECT_EQ(smt::run::FeedModeNames(m), NamesIn("German"));
  smt::link::t_onRunThread = false;
  EXPECT_EQ(OnRunThread(m), NamesIn("German"));
  smt::run::Services(m) = {};
}

TEST(RunFeedModeNames, EachMachineItsOwnRunsNames) {
  smt::Machine a, b;
  smt::run::Services(a).feedModeNames = [] { return NamesIn("A"); };
  smt::run::Services(b).feedModeNames = [] { return NamesIn("B"); };
  smt::run::TakeRunFeedModeNames(a);
  smt::run::TakeRunFeedModeNames(b);
  smt::link::t_onRunThread = true;
  EXPECT_EQ(smt::run::FeedModeNames(a), NamesIn("A"));
  EXPECT_EQ(smt::run::FeedModeNames(b), NamesIn("B"));
  EXPECT_EQ(smt::run::FeedModeNames(a), NamesIn("A"));
  smt::link::t_onRunThread = false;
  // A machine none of whose runs took them: the built-in names.
  smt::Machine c;
  EXPECT_EQ(OnRunThread(c)[4], "0402");
  smt::run::Services(a) = {};
  smt::run::Services(b) = {};
}

}  // namespace
