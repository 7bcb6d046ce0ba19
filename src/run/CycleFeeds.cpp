#include "run/CycleFeeds.h"

#include <algorithm>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "link/LinkRuntime.h"
#include "run/MachineSteps.h"
#include "run/RunState.h"
#include "run/TheMachine.h"

namespace smt::run {

CycleFeeds::~CycleFeeds() {
  if (!inFlight_) return;
  inFlight_ = false;
  Settle(static_cast<size_t>(done_));
  if (!TheMachine(m).FeedOwed()) return;
  if (LeaveFeedToFeeder(m)) {
    CLogFile::Instance().Write(true, "run thread: the run ends with a feed out, left to the feeder thread");
    return;
  }
  TheMachine(m).FinishFeed(nullptr);
}

bool CycleFeeds::Begin() {
  // A feed still out once the cycle before is over (the run stopped while
  // it was out) keeps the cycle this thread's: no other thread sends a feed
  // before its reply is taken, and the stopped run feeds nothing more.
  if (Active() && !Finish() && inFlight_) return true;
  heads_ = 0;
  failed_ = false;
  auto& pick = m.Part<HeadRecords>().pick;
  const int heads = m.run.cycleHeads;
  if (heads < 1 || heads > 2 || !m.run.feedRun || FeedFailed(m)) return false;
  // On the network link the feeder thread keeps the feeds: the receive
  // thread hands each of its replies on, and the run measured slower with
  // its feeds made here.
  if (!smt::link::RuntimeOf(m).UsesSerial()) return false;
  for (int k = 0; k < heads; ++k)
    if (pick[static_cast<size_t>(k)].row < 0 || !IsTapeFeed(pick[static_cast<size_t>(k)])) return false;
  // Two heads on one feeder: the second part is fed only after the first is
  // picked, which the feeder thread waits for.
  if (heads == 2 && pick[1].feederNumber == pick[0].feederNumber) return false;
  // The feeder thread may still be finishing the cycle before.
  if (!FeederIdle(m)) return false;
  NoteCycleFedByRunThread(m);
  for (int k = 0; k < heads; ++k) mine_[static_cast<size_t>(k)] = pick[static_cast<size_t>(k)];
  // The records' feed flags as the feeder thread sets them (the repair of a
  // failed pick reads them).
  pick[0].feedRequested = 1;
  pick[0].feedPending = 1;
  if (heads == 2 && (pick[1].feedSide != pick[0].feedSide || pick[1].feederIndex != pick[0].feederIndex)) {
    pick[1].feedRequested = 1;
    pick[1].feedPending = 1;
  } else {
    pick[1].feedRequested = 0;
  }
  heads_ = heads;
  sent_ = done_ = 0;
  // The first feed goes out behind this thread's next command (Pump).
  return true;
}

void CycleFeeds::SendNext() {
  auto& pick = m.Part<HeadRecords>().pick;
  while (sent_ < heads_ && !inFlight_ && !failed_) {
    const auto i = static_cast<size_t>(sent_);
    pick[i].feedPending = 1;
    mine_[i].feedPending = 1;
    ++sent_;
    const auto frame = TapeFeedOf(m, mine_[i], false);
    if (!frame) {
      // Nothing to send for this head (no count, no bank): its part is there.
      Settle(i);
      continue;
    }
    if (TheMachine(m).SendFeed(frame->alternative, frame->axis, frame->values) != smt::link::CommandResult::Ok) {
      failed_ = true;
      Settle(i);
      CLogFile::Instance().Write(true, "run thread: feed of head %d not sent, the run ends", sent_);
      return;
    }
    inFlight_ = true;
  }
}

bool CycleFeeds::FinishInFlight(bool untilStop) {
  const auto r = TheMachine(m).FinishFeed(untilStop ? &m.runContinue : nullptr);
  if (untilStop && TheMachine(m).FeedOwed()) return false;
  inFlight_ = false;
  Settle(static_cast<size_t>(done_));
  if (r != smt::link::CommandResult::Ok) {
    failed_ = true;
    CLogFile::Instance().Write(true, "run thread: feed of head %d failed, the run ends", done_);
  }
  return true;
}

void CycleFeeds::Settle(size_t i) {
  CountFedPart(m, mine_[i]);
  mine_[i].feedPending = 0;
  m.Part<HeadRecords>().pick[i].feedPending = 0;
  ++done_;
  SignalFeedSettled(m);
}

void CycleFeeds::Pump() {
  if (!Active()) return;
  while (!failed_) {
    if (inFlight_) {
      if (!TheMachine(m).FeedAnswered()) return;
      FinishInFlight(false);
    }
    // A stopped run sends no further feed.
    if (sent_ >= heads_ || !m.runContinue.load()) return;
    SendNext();
  }
}

bool CycleFeeds::ReadyFor(int head) {
  if (!Active()) return true;
  const int wanted = std::min(head, heads_);
  while (!failed_ && done_ < wanted) {
    if (inFlight_) {
      if (!FinishInFlight(true)) return false;
    } else {
      if (!m.runContinue.load()) return false;
      SendNext();
    }
  }
  // The next head's feed goes out behind this head's pick move (Pump).
  return !failed_;
}

bool CycleFeeds::Finish() { return ReadyFor(heads_); }

}  // namespace smt::run
