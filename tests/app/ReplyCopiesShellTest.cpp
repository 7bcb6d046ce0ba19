// Copies of the feed's and the gantry's replies in the demo run, through the
// program as main() builds it, on both links: late into the wait of that
// family's next command (the board refusing it or not, on the serial link
// also by an error report that names no command), or right after the
// original, or 2 s after it. The position is uncertain, the run stops with
// one message, and no part is booked as placed on a move the board refused.
// Judged by the simulated machine's record (see ReplyCopiesFixture.h).
#include "ReplyCopiesFixture.h"

using namespace replybook;

namespace {

class FeedAndGantryCopies : public ReplyCopies {
 protected:
  FeedAndGantryCopies() {
    nsTag = "rc";
    nsNet = 236;
  }
};

TEST_P(FeedAndGantryCopies, StopTheRunWithOneMessageAndBookNothingOnARefusedMove) {
  std::vector<CopyCase> cases = CasesOf({Family::Feed, Family::Gantry});
  // The board refuses the head move the copy meets with a limit report
  // (E8-X), which names no command: the refusal is still the answer of
  // that move, never of the command sent after it on the copy.
  for (int into : {100, 700, 1500}) cases.push_back({Family::Gantry, into, true, 20, 0xE8});
  RunCases(cases);
}

INSTANTIATE_TEST_SUITE_P(Links, FeedAndGantryCopies, ::testing::Values(Over::Serial, Over::Network),
                         [](const auto& info) { return LinkName(info.param); });

}  // namespace
