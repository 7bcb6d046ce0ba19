/*
 * Gives each machine's run threads their shared events, flags and bounded waits. Head numbers 1 to
 * 4 select per-head events and marks, and any other number falls back to head 1. Feed failure, the
 * settled event, the feeder-idle flag, the run-thread feed counter and the hand-over flags live in
 * one part of the machine; the two hand-over flags are touched only under its mutex. Waits poll in
 * slices of Timeouts(m).poll, so a cleared run flag or program shut-down ends them, and only
 * slices spent unpaused count toward a limit.
 */
#include "run/RunState.h"

#include <array>
#include <mutex>
#include <thread>
#include <utility>

#include "core/LogFile.h"
#include "platform/WorkerThreads.h"
#include "core/Machine.h"
#include "run/TheMachine.h"

namespace smt::run {

smt::platform::Event& HeadPickedEvent(smt::Machine& m, int head) {
  switch (head) {
    case 2: return m.run.head2PickedEvent;
    case 3: return m.run.head3PickedEvent;
    case 4: return m.run.head4PickedEvent;
    default: return m.run.head1PickedEvent;
  }
}

namespace {
struct FeedOutcome {
  std::atomic<bool> failed{false};
  smt::platform::Event settled{false, false};
  std::atomic<bool> feederIdle{false};
  std::atomic<uint64_t> fedByRunThread{0};
  std::mutex handOver;
  bool feederHere = false;  // under handOver
  bool feedLeft = false;    // under handOver
};
// Out-of-range heads share index 0, e.g. head 0 or 5 uses head 1's mark.
size_t PickIndex(int head) { return static_cast<size_t>(head < 1 || head > 4 ? 0 : head - 1); }
bool ShuttingDown() { return smt::platform::WorkerThreads::Instance().ShuttingDown(); }
}  // namespace

void SignalHeadPicked(smt::Machine& m, int head) {
  // The mark is written before the event is set, so a thread woken by the event can read the mark
  // as set.
  m.run.headPicked[PickIndex(head)] = true;
  HeadPickedEvent(m, head).Set();
}
bool HeadHasPicked(smt::Machine& m, int head) { return m.run.headPicked[PickIndex(head)]; }
void ClearHeadPicked(smt::Machine& m, int head) { m.run.headPicked[PickIndex(head)] = false; }

smt::platform::Event& HeadFeedReadyEvent(smt::Machine& m, int head) {
  if (head < 1 || head > 4) head = 1;
  return m.run.headFeedReadyEvent[head - 1];
}

// Setting pauseEvent opens the pause gate. The run-thread feed counter and the hand-over flags are
// left as they are.
void CreateRunEvents(smt::Machine& m) {
  auto& r = m.run;
  r.pauseEvent.Set();
  for (auto* e : {&r.dispenseDoneEvent, &r.placeDoneEvent, &r.boardReadyEvent, &r.boardDoneEvent, &r.feedRequestEvent,
                  &r.head1PickedEvent, &r.head2PickedEvent, &r.head3PickedEvent, &r.head4PickedEvent,
                  &r.platformGluedEvent1, &r.platformGluedEvent2, &r.platformFreeEvent1, &r.platformFreeEvent2})
    e->Reset();
  for (auto& e : r.headFeedReadyEvent) e.Reset();
  m.Part<FeedOutcome>().failed = false;
  m.Part<FeedOutcome>().settled.Reset();
  m.Part<FeedOutcome>().feederIdle = false;
}

void MarkFeedFailed(smt::Machine& m) {
  // failed is set before the events, so WaitFeedReady reads it as true once it wakes.
  m.Part<FeedOutcome>().failed = true;
  for (auto& e : m.run.headFeedReadyEvent) e.Set();
  m.Part<FeedOutcome>().settled.Set();
}
void SignalFeedSettled(smt::Machine& m) { m.Part<FeedOutcome>().settled.Set(); }
smt::platform::Event& FeedSettledEvent(smt::Machine& m) { return m.Part<FeedOutcome>().settled; }
void SetFeederIdle(smt::Machine& m, bool idle) { m.Part<FeedOutcome>().feederIdle = idle; }
bool FeederIdle(smt::Machine& m) { return m.Part<FeedOutcome>().feederIdle.load(); }
void NoteCycleFedByRunThread(smt::Machine& m) { ++m.Part<FeedOutcome>().fedByRunThread; }
uint64_t CyclesFedByRunThread(smt::Machine& m) { return m.Part<FeedOutcome>().fedByRunThread.load(); }
void FeederArrives(smt::Machine& m) {
  auto& f = m.Part<FeedOutcome>();
  std::lock_guard lk(f.handOver);
  f.feederHere = true;
}
void FeederLeaves(smt::Machine& m) {
  auto& f = m.Part<FeedOutcome>();
  std::lock_guard lk(f.handOver);
  f.feederHere = false;
  // feedLeft is read and cleared in one step, and the left feed is finished while handOver is
  // held, so LeaveFeedToFeeder cannot hand over a feed in between.
  if (std::exchange(f.feedLeft, false)) {
    const auto r = TheMachine(m).FinishFeed(nullptr);
    CLogFile::Instance().Write(true, "feeder thread: the run's last feed %s", r == smt::link::CommandResult::Ok ? "answered" : "failed");
  }
}
bool LeaveFeedToFeeder(smt::Machine& m) {
  auto& f = m.Part<FeedOutcome>();
  std::lock_guard lk(f.handOver);
  // With no feeder thread present, the run thread keeps the feed and must finish it itself.
  if (!f.feederHere) return false;
  f.feedLeft = true;
  return true;
}
void ForgetFeedFailure(smt::Machine& m) { m.Part<FeedOutcome>().failed = false; }
bool FeedFailed(smt::Machine& m) { return m.Part<FeedOutcome>().failed.load(); }

WaitResult WaitFeedReady(smt::Machine& m, int head) {
  const WaitResult r = WaitRunEvent(m, HeadFeedReadyEvent(m, head), Timeouts(m).feedReady);
  // A failure overrides even a Signalled wait, because MarkFeedFailed sets the very event this
  // waits on.
  return FeedFailed(m) ? WaitResult::Stopped : r;
}

RunTimeouts& Timeouts(smt::Machine& m) { return m.Part<RunTimeouts>(); }

WaitResult WaitRunEvent(smt::Machine& m, smt::platform::Event& event, std::chrono::milliseconds limit,
                        const std::atomic<bool>& runFlag) {
  const auto slice = Timeouts(m).poll;
  std::chrono::milliseconds waited{0};
  for (;;) {
    // A signal that arrives after the run flag is cleared still counts as a stop.
    if (event.Wait(slice)) return runFlag ? WaitResult::Signalled : WaitResult::Stopped;
    if (!runFlag || ShuttingDown()) return WaitResult::Stopped;
    // Example: poll 100 ms and limit 30000 ms give TimedOut after 300 unpaused slices; paused
    // slices add nothing.
    if (!m.paused) waited += slice;
    if (waited >= limit) return WaitResult::TimedOut;
  }
}

WaitResult WaitRunEvent(smt::Machine& m, smt::platform::Event& event, std::chrono::milliseconds limit) {
  return WaitRunEvent(m, event, limit, m.runContinue);
}

bool PauseGate(smt::Machine& m) {
  while (!m.run.pauseEvent.Wait(Timeouts(m).poll)) {
    if (!m.runContinue || ShuttingDown()) return false;
  }
  // Even once the gate opens, a stop or shut-down made meanwhile gives false.
  return m.runContinue.load() && !ShuttingDown();
}

bool RunSleep(smt::Machine& m, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (!m.runContinue || ShuttingDown()) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Sleeps at most 20 ms at a time, so a stop is seen within about 20 ms; ms of 0 or less skips
    // the loop and just reports the run flag.
    std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
  }
  return m.runContinue.load();
}


}  // namespace smt::run
