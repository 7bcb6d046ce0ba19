#pragma once
// A grey picture's noise, as the smoothed look holds the groups of grey
// apart by it.
#include <opencv2/core.hpp>

namespace smt::vision {

// The picture's noise (grey levels, one standard deviation) from the
// differences of neighbouring pixels (each even row's pixels in pairs, 0-1,
// 2-3, ...): their median, so that the few edges of a part do not count.
// 0 for a picture with no pair. An 8-bit one-channel picture.
double GreyNoiseLevel(const cv::Mat& grey);

}  // namespace smt::vision
