// The run thread and the feeder thread over many cycles of four heads with
// automatic feeders: every part is advanced once, picked and then released
// for its own feeder, while the run thread already fills the next cycle's
// records. Built to make the hand-over races likely (run it under
// ThreadSanitizer too: scripts/test-sanitizers).
#include "core/Machine.h"
#include "RunSimFixture.h"
#include "feeder/AutoFeeders.h"

#include <future>
#include <map>
#include <thread>

#include "run/MachineSteps.h"

namespace runtest {
namespace {

class FeederHandOver : public RunSimTest {
 protected:
  void SetUp() override {
    RunSimTest::SetUp();
    smt::CurrentMachine().machineType = 3;
    smt::CurrentMachine().headCount = 4;
    smt::run::SmtStrategy st;
    st.m_HeaderSelect = 3;  // four heads, same nozzle
    smt::run::SetStrategy(smt::CurrentMachine(), st);
    board.marksOn = false;
    std::vector<FeederRow> f;
    for (int i = 1; i <= 4; ++i) {
      FeederCells r = TapeFeeder("W" + std::to_string(i), 10 + 4 * i, -20, "No/Camera 1");
      r[smt::feeder::kCellFeedMode] = "自动飞达";
      r[smt::feeder::kCellFeedTime] = "0";
      f.push_back(r);
    }
    feeders.ReplaceCurrentRows(f, std::vector<smt::feeder::TrayRecord>(4, smt::feeder::TrayRecord::Default()));
    rows.clear();
    // 40 parts, the feeders mixed so heads share a feeder in some cycles.
    const char* order[] = {"W1", "W2", "W3", "W4", "W1", "W1", "W2", "W3", "W4", "W4"};
    for (int i = 0; i < kParts; ++i) rows.push_back(Part(i + 1, 5 + i, -5, order[i % 10]));
    smt::feeder::AutoFeeders::Of(smt::CurrentMachine()).Reset();
  }
  static constexpr int kParts = 40;
};

TEST_F(FeederHandOver, EveryPartIsFedPickedAndItsFeederReleased) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitEnd(std::chrono::seconds(60)));
  EXPECT_TRUE(runFinished);
  EXPECT_EQ(Count(0x68), kParts);
  // One advance and one release per part, and no feeder left switched on.
  EXPECT_EQ(Count(0x66), 2 * kParts);
  EXPECT_EQ(smt::feeder::AutoFeeders::Of(smt::CurrentMachine()).Mask(), (std::array<uint32_t, 3>{0, 0, 0}));
  for (int r = 0; r < kParts; ++r) EXPECT_EQ(State(r), 6) << r;
}

// Tape feeders, which have nothing to finish after a pick: the feeder thread
// presents a head's part without waiting for the heads before it to pick,
// and leaves the picks of a cycle unwaited when nothing follows them. A
// cycle whose heads share a feeder must still feed the second part only
// after the first is picked, whatever the cycle before left behind. Judged
// on the board's record: no tape is advanced twice without a pick between,
// and no part is picked that was not fed. One head and two heads.
class TapeFeederHandOver : public RunSimTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    RunSimTest::SetUp();
    smt::run::SmtStrategy st;
    st.m_HeaderSelect = GetParam();
    smt::run::SetStrategy(smt::CurrentMachine(), st);
    board.marksOn = false;
    PutQuickTapeFeeders(2);
    rows.clear();
    // Cycles of two heads: same feeder, different, same, different the
    // other way round, and so on.
    const char* order[] = {"W1", "W2", "W1", "W1", "W2", "W1", "W2", "W2", "W1", "W1", "W2", "W2"};
    for (int i = 0; i < kParts; ++i) rows.push_back(Part(i + 1, 5 + i, -5, order[i % 12]));
  }
  static constexpr int kParts = 36;
};

TEST_P(TapeFeederHandOver, NoTapeAdvancedTwiceBeforeItsPartIsPicked) {
  ASSERT_TRUE(Start());
  ASSERT_TRUE(WaitEnd(std::chrono::seconds(60)));
  EXPECT_TRUE(runFinished);
  EXPECT_EQ(Count(0x68), kParts);
  // The parts are picked in row order; a feed names its feeder (W1 is 1, W2
  // is 2) in the last byte of its payload.
  std::map<int, int> ahead;  // fed less picked, by feeder
  int picks = 0, feeds = 0;
  for (const auto& c : sim->Received()) {
    if (c.code == 0x66) {
      ASSERT_GE(c.payload.size(), 38u);
      const int feeder = c.payload[37];
      ++feeds;
      EXPECT_LE(++ahead[feeder], 1) << "feeder W" << feeder << " advanced again before its part was picked (feed "
                                    << feeds << ", after " << picks << " picks)";
    } else if (c.code == 0x67 && picks < kParts) {
      const int feeder = rows[static_cast<size_t>(picks)].feeder == "W1" ? 1 : 2;
      EXPECT_EQ(ahead[feeder], 1) << "row " << picks + 1 << " picked from W" << feeder << " with no part fed";
      ahead[feeder] = 0;
      ++picks;
    }
  }
  EXPECT_EQ(picks, kParts);
  EXPECT_EQ(feeds, kParts);
  for (int r = 0; r < kParts; ++r) EXPECT_EQ(State(r), 6) << r;
}

// The repair of a failed pick waits for the feeder thread's feed of the part
// it will take: woken by the end of that feed (its look-again slice set far
// beyond the test's limit, so only the wake-up can end the wait in time),
// and by a failed feed, which ends the wait as a failure.
TEST(FeedSettledWait, WakesWhenTheFeedEndsOrFails) {
  auto& m = smt::CurrentMachine();
  smt::run::CreateRunEvents(m);
  smt::run::Timeouts(m) = {};
  smt::run::Timeouts(m).poll = std::chrono::minutes(10);
  smt::run::Timeouts(m).feedReady = std::chrono::minutes(10);
  m.runContinue = true;
  for (const bool fails : {false, true}) {
    smt::run::HeadPickState r;
    r.feedRequested = 1;
    r.feedPending = 1;
    auto waited = std::async(std::launch::async, [&] { return smt::run::WaitFeedSettled(m, r, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the wait has begun (it is not needed for the result)
    if (fails) {
      smt::run::MarkFeedFailed(m);
    } else {
      r.feedPending = 0;
      smt::run::SignalFeedSettled(m);
    }
    ASSERT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready) << (fails ? "failed feed" : "feed done");
    EXPECT_EQ(waited.get(), !fails);
  }
  // Nothing pending: no wait at all; a feed not asked for is not waited for.
  smt::run::CreateRunEvents(m);
  smt::run::HeadPickState idle;
  EXPECT_TRUE(smt::run::WaitFeedSettled(m, idle, true));
  idle.feedPending = 1;
  EXPECT_TRUE(smt::run::WaitFeedSettled(m, idle, true));
  m.runContinue = false;
  EXPECT_FALSE(smt::run::WaitFeedSettled(m, idle, false));
  smt::run::Timeouts(m) = {};
}

INSTANTIATE_TEST_SUITE_P(Heads, TapeFeederHandOver, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "OneHead" : "TwoHeads"; });

}  // namespace
}  // namespace runtest

namespace runtest {
namespace {

// The feeder thread's busy byte is claimed by the dispatcher before the
// thread exists: a Start right after cannot find the feeder idle.
TEST_F(RunSimTest, FeederBusyIsClaimedBeforeTheFeederThreadRuns) {
  sim->SetReplyDelay(std::chrono::milliseconds(30));
  smt::run::SetRunThreadProc(smt::CurrentMachine(), smt::run::RunThread::Feeder, [](smt::Machine& m) {
    // A thread slow to get going: the byte must be set all the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(smt::run::FeedBusy(m).load(), 1);
    smt::run::FeederThreadProc(m);
  });
  ASSERT_TRUE(Start());
  EXPECT_EQ(smt::run::FeedBusy(smt::CurrentMachine()).load(), 1);
  ASSERT_TRUE(WaitEnd());
  smt::run::SetRunThreadProc(smt::CurrentMachine(), smt::run::RunThread::Feeder, smt::run::FeederThreadProc);
  EXPECT_TRUE(Pump([] { return smt::run::FeedBusy(smt::CurrentMachine()) == 0; }));
}

}  // namespace
}  // namespace runtest
