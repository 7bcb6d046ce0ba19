// The cores the job's files may spread over, from the system's load.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "platform/IdleCores.h"

using namespace smt::platform;

// The load of the last minute and the tasks running now, each on its own
// and together, on eight cores; the caller's own task is not counted.
TEST(IdleCores, TheLargerOfTheMinutesLoadAndTheTasksRunningNowIsInUse) {
  struct Case {
    const char* loadavg;
    unsigned idle;
    const char* what;
  };
  const Case cases[] = {
      {"0.00 0.01 0.05 1/300 4242\n", 8, "a quiet machine: the caller alone runs"},
      {"0.40 0.30 0.20 2/300 4242\n", 7, "one other task running now"},
      {"3.50 2.00 1.00 1/300 4242\n", 4, "a load of three and a half over the last minute"},
      {"0.30 0.10 0.05 9/310 4242\n", 1, "eight busy tasks started seconds ago: the load average not there yet"},
      {"1.20 0.50 0.20 5/310 4242\n", 4, "four others running now, more than the minute's load"},
      {"7.90 7.00 5.00 1/300 4242\n", 1, "a busy minute, a quiet moment"},
      {"12.00 9.00 8.00 14/400 4242\n", 1, "more work than cores"},
  };
  for (const Case& c : cases) EXPECT_EQ(IdleCoresOf(c.loadavg, 8), c.idle) << c.what;
  EXPECT_EQ(IdleCoresOf("0.00 0.00 0.00 1/1 1", 1), 1u);
}

// Text not in the form of /proc/loadavg gives 0 (the caller then takes the
// load average alone).
TEST(IdleCores, TextNotInTheFormIsNotRead) {
  for (const char* text : {"", "0.5", "0.5 0.4 0.3", "0.5 0.4 0.3 3", "0.5 0.4 0.3 x/300 1", "0.5 0.4 0.3 3/ 1",
                           "-1 0.4 0.3 1/300 1", "nan 0.4 0.3 1/300 1", "0.5 0.4 0.3 0/300 1",
                           "0.5 0.4 0.3 400/300 1", "abc 0.4 0.3 1/300 1"})
    EXPECT_EQ(IdleCoresOf(text, 8), 0u) << "\"" << text << "\"";
}

// This machine's own figure lies within its cores.
TEST(IdleCores, ThisMachinesFigureIsBetweenOneAndItsCores) {
  const unsigned idle = IdleCores();
  EXPECT_GE(idle, 1u);
  EXPECT_LE(idle, std::max(1u, std::thread::hardware_concurrency()));
}

// Work of many pieces spreads over every core however busy they are; smaller work over the idle ones alone; a machine of one core
// has one.
TEST(IdleCores, WorkOfManyPiecesSpreadsOverTheCoresBesideBusyOnes) {
  struct Case {
    unsigned idle, cores;
    size_t pieces;
    unsigned spread;
    const char* what;
  };
  const Case cases[] = {
      {1, 8, 40000, 1, "the demo's lines beside eight busy processes: the caller alone"},
      {6, 8, 40000, 6, "the same on a quiet machine: the idle cores"},
      {1, 8, 100000, 8, "a hundred thousand lines beside busy processes: every core"},
      {8, 8, 640000, 8, "on a quiet machine the idle cores, all of them"},
      {1, 8, 99999, 1, "one line short of the bound"},
      {1, 1, 1000000, 1, "one core"},
      {0, 4, 10, 1, "never fewer than one"},
  };
  for (const Case& c : cases) EXPECT_EQ(CoresForWorkOf(c.idle, c.cores, c.pieces, 100000), c.spread) << c.what;
}

// Work worth starting only on a core idle this moment counts the tasks
// running now beside the caller, whatever the minute's load says.
TEST(IdleCores, OthersRunningNowAreTheTasksRunningBesideTheCaller) {
  struct Case {
    const char* loadavg;
    int others;
  };
  const Case cases[] = {
      {"0.00 0.01 0.05 1/300 4242\n", 0},  {"7.90 7.00 5.00 1/300 4242\n", 0},
      {"0.30 0.10 0.05 9/310 4242\n", 8},  {"12.00 9.00 8.00 14/400 4242\n", 13},
      {"", -1},                            {"0.5 0.4 0.3 0/300 1", -1},
      {"0.5 0.4 0.3 x/300 1", -1},         {"0.5 0.4 0.3 400/300 1", -1},
      {"nan 0.4 0.3 3/300 1", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(OthersRunningNowOf(c.loadavg), c.others) << "\"" << c.loadavg << "\"";
  EXPECT_GE(OthersRunningNow(), 0) << "this machine's /proc/loadavg";
}
