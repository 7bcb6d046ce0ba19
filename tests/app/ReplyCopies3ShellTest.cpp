// Copies of the replies to the second head's vision move (0x64) and to the
// vacuum reading that follows it in the demo run, through the program as
// main() builds it, on both links (the table of ReplyCopiesFixture.h): a
// vacuum reading taken from a copy may be another part's, so it too stops
// the run before the next part is picked. Judged by the simulated machine's
// record.
#include "ReplyCopiesFixture.h"

using namespace replybook;

namespace {

class VisionAndVacuumCopies : public ReplyCopies {
 protected:
  VisionAndVacuumCopies() {
    nsTag = "rv";
    nsNet = 238;
  }
};

TEST_P(VisionAndVacuumCopies, StopTheRunWithOneMessageAndBookNothingOnARefusedMove) {
  RunCases(CasesOf({Family::VisionMove, Family::Vacuum}));
}

INSTANTIATE_TEST_SUITE_P(Links, VisionAndVacuumCopies, ::testing::Values(Over::Serial, Over::Network),
                         [](const auto& info) { return LinkName(info.param); });

}  // namespace
