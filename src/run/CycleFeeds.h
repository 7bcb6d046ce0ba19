#pragma once
// The feeds of a cycle made by the run thread itself, on the serial link,
// when each head's part takes one tape feed and nothing waits for a pick
// (one head, or two heads on two feeders): the run thread writes a feed's
// frame behind one of its own commands and goes on; the feed's reply is
// taken by whichever thread reads the link meanwhile (the run thread,
// waiting for its own next reply), and the run thread finishes the feed
// behind its next command, then sends the next head's. No other thread is
// woken for the cycle's feeds, and the board sees the feed between two of
// the run thread's frames, as it sees one the feeder thread writes. Every
// other cycle (and every cycle on the network link) is fed by the feeder
// thread as before, and a cycle is fed here only while that thread is idle
// (waiting for a request), so the feed family never has two senders.
//
// The reply bookkeeping is the command path's own (SendCommandOnly /
// AwaitCommandReply): one feed in flight at a time, its time-out counted
// from its send, a late or doubled reply caught as for any command. A feed
// that fails (an error reply, a time-out, a refusal) ends the run; the
// failed command has told the operator why.
#include <array>

#include "link/ReplyWaitWork.h"
#include "run/HeadRecords.h"

namespace smt {
class Machine;
}

namespace smt::run {

class CycleFeeds final : public smt::link::ReplyWaitWork {
 public:
  explicit CycleFeeds(smt::Machine& machine) : m(machine) {}
  // A feed still out (the run ended first) is left to the feeder thread,
  // which takes its reply before it leaves (or taken here, within what is
  // left of its time-out, when no feeder thread is there): its reply never
  // meets a later command.
  ~CycleFeeds();
  CycleFeeds(const CycleFeeds&) = delete;
  CycleFeeds& operator=(const CycleFeeds&) = delete;

  // The next cycle's pick records are filled: true when this thread feeds
  // that cycle (its first feed goes out behind this thread's next command;
  // one that failed is told by ReadyFor); false when the feeder thread is to
  // be asked.
  bool Begin();
  // Without waiting: a feed whose reply has come is finished and the next
  // head's is sent. A feed that failed is told by ReadyFor, where its part
  // is wanted (the parts on the nozzles are placed first, as when the
  // feeder thread's feed fails).
  void Pump();
  // Set for the run thread (link/ReplyWaitWork.h): the feeds move on each
  // time one of its commands is out, while the board carries it out, so
  // that nothing of them stands between a reply and the next command.
  void WhileReplyOwed() override { Pump(); }
  // Head `head`'s part is presented: its feed (and the ones before) are
  // finished, sent now when not yet out and waited for as needed; the next
  // head's goes out behind this thread's next command. False when a feed
  // failed or the run stopped meanwhile (a feed then still out is left for
  // the end of the run).
  bool ReadyFor(int head);
  // Every feed of the cycle finished. False when one failed.
  bool Finish();
  // This thread feeds the current cycle.
  bool Active() const { return heads_ > 0; }

 private:
  // Head index sent_ (0-based): its feed goes out, or it takes none.
  void SendNext();
  // Takes the reply of the feed in flight; with `untilStop`, false when the
  // run stopped first (the feed stays in flight).
  bool FinishInFlight(bool untilStop);
  // What follows head `i`'s feed, made or failed.
  void Settle(size_t i);

  smt::Machine& m;
  std::array<HeadPickState, 2> mine_{};
  int heads_ = 0;  // heads fed this cycle (0: none by this thread)
  int sent_ = 0;   // heads whose feed went out (or took none)
  int done_ = 0;   // heads whose feed is finished
  bool inFlight_ = false;
  bool failed_ = false;
};

}  // namespace smt::run
