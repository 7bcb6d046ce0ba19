// A kept picture lies in memory kept from one use to the next whatever its
// size, as large as the largest asked for so far; a picture taken out and
// held elsewhere is never written over; other levels than 8-bit get memory
// of their own.
#include <gtest/gtest.h>

#include <vector>

#include "vision/KeptPicture.h"

using namespace smt::vision;

namespace {

TEST(KeptPicture, PicturesOfAnySizeLieInTheMemoryOfTheLargestSoFar) {
  struct Ask {
    cv::Size size;
    int type;
    bool grows;  // larger than every picture before it
  };
  const Ask asks[] = {
      {{300, 200}, CV_8UC1, true},  {{120, 90}, CV_8UC1, false}, {{300, 199}, CV_8UC1, false},
      {{100, 200}, CV_8UC3, false}, {{1, 1}, CV_8UC1, false},    {{301, 200}, CV_8UC1, true},
      {{150, 150}, CV_8UC3, true},  {{17, 23}, CV_8UC2, false},
  };
  KeptPicture kept;
  const uint8_t* memory = nullptr;
  for (size_t i = 0; i < std::size(asks); ++i) {
    const Ask& a = asks[i];
    cv::Mat& m = kept.Sized(a.size, a.type);
    EXPECT_EQ(m.size(), a.size) << "ask " << i;
    EXPECT_EQ(m.type(), a.type) << "ask " << i;
    EXPECT_TRUE(m.isContinuous()) << "ask " << i;
    if (!a.grows) {
      EXPECT_EQ(m.data, memory) << "ask " << i << ": fresh memory for a picture that fits";
    }
    memory = m.data;
    // Every level of it may be written.
    m.setTo(cv::Scalar::all(static_cast<double>(i + 1)));
    EXPECT_EQ(cv::countNonZero(m.reshape(1) != static_cast<int>(i + 1)), 0) << "ask " << i;
  }
}

TEST(KeptPicture, APictureHeldElsewhereIsNeverWrittenOver) {
  // Held, then asked for again at the same size, a smaller one and a larger
  // one (the memory grows under the held picture).
  const cv::Size again[] = {{64, 48}, {10, 10}, {640, 480}};
  for (const cv::Size size : again) {
    KeptPicture kept;
    cv::Mat held = kept.Sized({64, 48}, CV_8UC1);
    held.setTo(7);
    cv::Mat& next = kept.Sized(size, CV_8UC1);
    next.setTo(9);
    EXPECT_EQ(cv::countNonZero(held != 7), 0) << size;
    EXPECT_EQ(cv::countNonZero(next != 9), 0) << size;
    // Once the holder lets it go, the kept memory is used again.
    const uint8_t* nextMemory = next.data;
    EXPECT_EQ(kept.Sized({8, 8}, CV_8UC1).data, nextMemory) << size;
  }
}

TEST(KeptPicture, OtherLevelsThan8BitGetMemoryOfTheirOwn) {
  KeptPicture kept;
  kept.Sized({200, 200}, CV_8UC1).setTo(1);
  for (const int type : {CV_16UC1, CV_32FC1, CV_64FC3}) {
    cv::Mat& m = kept.Sized({50, 40}, type);
    EXPECT_EQ(m.size(), cv::Size(50, 40));
    EXPECT_EQ(m.type(), type);
    m.setTo(cv::Scalar::all(3.5));
  }
  // And the 8-bit memory stays usable after them.
  cv::Mat& m = kept.Sized({200, 200}, CV_8UC1);
  m.setTo(4);
  EXPECT_EQ(cv::countNonZero(m != 4), 0);
}

}  // namespace
