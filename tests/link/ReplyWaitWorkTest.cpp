// The work a thread does while a command of its own is out, judged by the
// simulated board's record on both links: the work's feed reaches the board
// right behind the move that ran it and before the thread's next command,
// its reply is taken afterwards as the feed's own; a command the work itself
// waits for does not run the work again; another thread's commands, and the
// thread's commands once the work's scope is over, do not run it.
#include <gtest/gtest.h>

#include <thread>

#include "MotionFixture.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/ReplyWaitWork.h"

using namespace smt::link;

namespace {

class FeedBehindTheMove final : public ReplyWaitWork {
 public:
  FeedBehindTheMove(smt::Machine& m, bool serial) : m_(m), serial_(serial) {}
  void WhileReplyOwed() override {
    if (++calls > 1) return;
    FeedValues v{};
    v[0] = 40;  // the walk
    v[1] = 5;
    v[2] = 10;
    sent = SendCmd66Only(m_, serial_ ? 1 : 0, 1, v, feed);
    // Waited for here, inside the work.
    nested = SendCmd15ReadVacuum(m_, 1);
  }
  int calls = 0;
  CommandResult sent = CommandResult::SendFailed;
  CommandResult nested = CommandResult::SendFailed;
  SentFeed feed;

 private:
  smt::Machine& m_;
  bool serial_;
};

class ReplyWaitWorkOnLink : public linktest::MotionSimTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplyWaitWorkOnLink, RunsBehindTheThreadsOwnCommandOnly) {
  const bool serial = GetParam();
  if (serial) UseSerial();
  else UseUdp();
  auto& m = smt::CurrentMachine();
  const uint16_t feedCode = serial ? 0x56 : 0x66;
  m.resetDone = true;
  m.link.positionLost = false;
  // A vacuum reading is a run's (or a test motion's): the machine busy.
  m.machineBusy = true;
  sim->ClearReceived();
  FeedBehindTheMove work(m, serial);
  {
    ReplyWaitWorkScope scope(&work);
    ASSERT_TRUE(SendCmd61MoveAxis(m, 0, 1000, 10, 30));
    EXPECT_EQ(work.calls, 1);
    ASSERT_EQ(work.sent, CommandResult::Ok);
    EXPECT_EQ(work.nested, CommandResult::Ok);
    EXPECT_EQ(FinishCmd66(m, work.feed), CommandResult::Ok);
    // Another thread's command.
    CommandResult other = CommandResult::SendFailed;
    std::thread t([&] { other = SendCmd15ReadVacuum(m, 2); });
    t.join();
    EXPECT_EQ(other, CommandResult::Ok);
    EXPECT_EQ(work.calls, 1) << "another thread's command ran the work";
  }
  ASSERT_TRUE(SendCmd61MoveAxis(m, 0, -1000, 10, 30));
  EXPECT_EQ(work.calls, 1) << "a command after the scope ran the work";
  // The board's record: the move, the work's feed right behind it, the
  // vacuum read the work waited for, the other thread's read, the move back.
  const auto record = sim->Received();
  ASSERT_EQ(record.size(), 5u);
  EXPECT_TRUE(IsMotionCode(static_cast<uint8_t>(record[0].code)) || record[0].code == 0x51) << std::hex << record[0].code;
  EXPECT_EQ(record[1].code, feedCode);
  EXPECT_EQ(record[2].code, record[3].code);
  EXPECT_EQ(record[4].code, record[0].code);
  // The feed's walk is booked once its reply was taken, as the board made it.
  EXPECT_EQ(m.motion.curAxis8.load(), 40);
  EXPECT_TRUE(messages.service.Texts().empty());
  m.machineBusy = false;
}

INSTANTIATE_TEST_SUITE_P(Links, ReplyWaitWorkOnLink, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Serial" : "Network"; });

}  // namespace
