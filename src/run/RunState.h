#pragma once
// The run's events and flags (the machine object's `run`, core/Machine.h)
// and the bounded waits every run thread uses.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>

#include "core/MachineState.h"
#include "job/RunGlobals.h"
#include "link/MotionGlobals.h"
#include "platform/Event.h"

// The run's events and flags live in the machine object (core/Machine.h: run).

namespace smt::run {

// The run's events and waits of machine `m`.

// The picked event of head 1..4.
smt::platform::Event& HeadPickedEvent(smt::Machine& m, int head);
// The run thread's word that head 1..4 has picked its part: marks the pick,
// then sets the head's picked event. The end of a run sets the picked events
// too (to wake the feeder thread), so the feeder thread asks HeadHasPicked
// whether a wake-up at the end was a real pick whose feeder it must still
// release. The feeder thread clears the mark before it says the part is ready.
void SignalHeadPicked(smt::Machine& m, int head);
bool HeadHasPicked(smt::Machine& m, int head);
void ClearHeadPicked(smt::Machine& m, int head);
smt::platform::Event& HeadFeedReadyEvent(smt::Machine& m, int head);

// Puts every run event into its initial state (pause gate open, the others
// clear). Called once when the part list starts and before each run.
void CreateRunEvents(smt::Machine& m);

// How long a run waits for a partner before it gives up. Time spent paused
// does not count.
struct RunTimeouts {
  std::chrono::milliseconds feedReady{30000};     // run thread: a part presented
  std::chrono::milliseconds picked{600000};       // feeder thread: the head has picked
  std::chrono::milliseconds feedRequest{600000};  // feeder thread: the next cycle
  std::chrono::milliseconds board{600000};        // a board in place / done
  std::chrono::milliseconds partner{600000};      // dispensing <-> placing hand-over
  std::chrono::milliseconds poll{100};
};
RunTimeouts& Timeouts(smt::Machine& m);

enum class WaitResult { Signalled, Stopped, TimedOut };

// The feeder thread could not present a part (a feed command failed, or it
// gave up): it marks so and sets every head's feed-ready event, so that the
// run thread's wait for a part ends at once rather than at its limit. The
// failed command has told the operator why. Cleared by CreateRunEvents.
void MarkFeedFailed(smt::Machine& m);
// The feeder thread has ended a feed (a head's feed-pending flag went down)
// or given up: wakes a run thread that waits for that (the repair of a
// failed pick takes the part the feeder thread presents). Auto reset; the
// waiter looks at the flag again after each wake-up.
void SignalFeedSettled(smt::Machine& m);
smt::platform::Event& FeedSettledEvent(smt::Machine& m);
// A new run starts: no feed of it has failed yet.
void ForgetFeedFailure(smt::Machine& m);
bool FeedFailed(smt::Machine& m);
// The feeder thread waits for the next cycle's request, with nothing of
// the cycle before left to do (FeederIdle). While it does, the run thread
// may feed a cycle itself (run/CycleFeeds.h); it counts each such cycle, and
// the feeder thread's request wait, whose limit would end the thread, starts
// again when its limit passes while the run thread went on feeding.
void SetFeederIdle(smt::Machine& m, bool idle);
bool FeederIdle(smt::Machine& m);
void NoteCycleFedByRunThread(smt::Machine& m);
uint64_t CyclesFedByRunThread(smt::Machine& m);
// A run that ends while a feed the run thread sent is still out leaves its
// reply to the feeder thread, which takes it (or gives it up) before it
// leaves, as it does with its own feeds: the run's end waits for no feed.
// FeederArrives / FeederLeaves: the feeder thread's start and end (it takes
// a feed left to it in FeederLeaves). LeaveFeedToFeeder: false when no
// feeder thread is there to take it.
void FeederArrives(smt::Machine& m);
void FeederLeaves(smt::Machine& m);
bool LeaveFeedToFeeder(smt::Machine& m);
// The run thread's wait for head 1..4's part: Signalled; Stopped when the
// run was stopped or the feed failed (told already); TimedOut after
// Timeouts(m).feedReady.
WaitResult WaitFeedReady(smt::Machine& m, int head);

// Waits for `event` while `runFlag` stays set (the run flag of `m` when
// none is given). Paused time (of `m`) is not counted; the program's
// shut-down counts as a stop.
WaitResult WaitRunEvent(smt::Machine& m, smt::platform::Event& event, std::chrono::milliseconds limit,
                        const std::atomic<bool>& runFlag);
WaitResult WaitRunEvent(smt::Machine& m, smt::platform::Event& event, std::chrono::milliseconds limit);

// The pause gate: waits while the run is paused; false when the run was
// stopped (run flag clear) meanwhile.
bool PauseGate(smt::Machine& m);

// Sleeps `ms` in small slices; false when the run was stopped meanwhile.
bool RunSleep(smt::Machine& m, int ms);

}  // namespace smt::run
