#pragma once
// A picture of 8-bit levels in memory kept from one use to the next,
// whatever its size: the memory grows to the largest picture asked for so
// far and stays. A picture whose size changes from one use to the next (a
// box round a found part, which moves with each look) would otherwise be
// a fresh block every time, and under the program's memory setting a
// block of 128 KiB or more is fresh pages.
#include <opencv2/core.hpp>

namespace smt::vision {

class KeptPicture {
 public:
  // A picture of `size` and `type` in the kept memory, its levels not
  // set. A picture that an earlier call returned and that is held
  // elsewhere as well (a copy of the header taken out) is left to its
  // holder: the memory is then a block of its own. Pictures of other than
  // 8-bit levels, and pictures of more bytes than one block is counted
  // in, get memory of their own (kept only while the size repeats).
  cv::Mat& Sized(cv::Size size, int type);

 private:
  cv::Mat memory_;   // one row of bytes, as long as the largest picture
  cv::Mat picture_;  // the last picture, a view of `memory_`
};

}  // namespace smt::vision
