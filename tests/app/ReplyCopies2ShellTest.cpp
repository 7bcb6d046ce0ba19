// Copies of the pick and place strokes' replies in the demo run, through the
// program as main() builds it, on both links (the table of
// ReplyCopiesFixture.h). Judged by the simulated machine's record.
#include "ReplyCopiesFixture.h"

using namespace replybook;

namespace {

class StrokeCopies : public ReplyCopies {
 protected:
  StrokeCopies() {
    nsTag = "rs";
    nsNet = 237;
  }
};

TEST_P(StrokeCopies, StopTheRunWithOneMessageAndBookNothingOnARefusedStroke) {
  RunCases(CasesOf({Family::PickStroke, Family::PlaceStroke}));
}

INSTANTIATE_TEST_SUITE_P(Links, StrokeCopies, ::testing::Values(Over::Serial, Over::Network),
                         [](const auto& info) { return LinkName(info.param); });

}  // namespace
