#include "vision/KeptPicture.h"

#include <cstdint>
#include <limits>

namespace smt::vision {

cv::Mat& KeptPicture::Sized(cv::Size size, int type) {
  CV_Assert(size.width >= 0 && size.height >= 0);
  const uint64_t bytes =
      static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height) * static_cast<uint64_t>(CV_MAT_CN(type));
  // Held elsewhere: the holder keeps it, and this one takes other memory.
  if (picture_.u && picture_.u->refcount > (picture_.u == memory_.u ? 2 : 1)) {
    picture_.release();
    memory_.release();
  }
  if (CV_MAT_DEPTH(type) != CV_8U || bytes == 0 || bytes > static_cast<uint64_t>(std::numeric_limits<int>::max())) {
    if (picture_.u && picture_.u == memory_.u) picture_.release();
    picture_.create(size, type);
    return picture_;
  }
  picture_.release();
  if (memory_.empty() || memory_.total() < bytes) {
    memory_.release();
    memory_.create(1, static_cast<int>(bytes), CV_8UC1);
  }
  // A row of bytes is continuous: its first `bytes` taken as `size.height`
  // rows of the type's channels.
  picture_ = memory_.colRange(0, static_cast<int>(bytes)).reshape(CV_MAT_CN(type), size.height);
  return picture_;
}

}  // namespace smt::vision
