// Work shared between the calling thread and helper threads: every piece
// done once, and the caller done with all of them whether helpers come or
// not.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/SharedWork.h"

using namespace smt::platform;

TEST(SharedWork, EveryPieceIsDoneOnceWithOrWithoutHelpers) {
  constexpr uint32_t kPieces = 500;
  for (unsigned helpers : {0u, 1u, 3u, 8u}) {
    SCOPED_TRACE(helpers);
    std::vector<std::atomic<int>> done(kPieces);
    std::vector<uint32_t> value(kPieces, 0);  // written by whoever does the piece, read after Finish
    SharedWork work(
        [&](uint32_t k) {
          done[k].fetch_add(1);
          value[k] = 3 * k + 1;
        },
        helpers);
    EXPECT_LE(work.helpers(), helpers);
    // Pieces made ready a few at a time, some done here on the way.
    for (uint32_t ready = 0; ready < kPieces;) {
      ready = std::min(kPieces, ready + 7);
      work.Ready(ready);
      if (ready % 3 == 0) work.DoOne();
    }
    work.Finish();
    for (uint32_t k = 0; k < kPieces; ++k) {
      EXPECT_EQ(done[k].load(), 1) << k;
      EXPECT_EQ(value[k], 3 * k + 1) << k;
    }
  }
}

TEST(SharedWork, NoPieceIsDoneBeforeItIsReadyNorAfterFinish) {
  std::atomic<uint32_t> readyNow{0};
  std::atomic<int> early{0}, done{0};
  {
    SharedWork work(
        [&](uint32_t k) {
          if (k >= readyNow.load()) early.fetch_add(1);
          done.fetch_add(1);
        },
        4);
    for (uint32_t n = 1; n <= 50; ++n) {
      readyNow.store(n);
      work.Ready(n);
    }
    EXPECT_FALSE(work.DoOne() && done.load() > 50);
    work.Finish();
    EXPECT_EQ(done.load(), 50);
    EXPECT_FALSE(work.DoOne());  // nothing left once finished
  }
  EXPECT_EQ(early.load(), 0);
  EXPECT_EQ(done.load(), 50);
}

TEST(SharedWork, ATaskOnAHelperThreadRuns) {
  // Held by the task too: it may run after the test has given up on it.
  const auto ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(RunOnHelperThread([ran] { ran->store(true); }));
  // The test alone waits (ten seconds at most): a caller of the open never does.
  for (int i = 0; i < 10000 && !ran->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(ran->load());
}
