#pragma once
// The 3 x 3 opening of a thresholded square, exactly as
// cv::morphologyEx(src, dst, cv::MORPH_OPEN, 3 x 3 rectangle, anchor in the
// middle, one pass, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue())
// gives it: the smallest of each pixel's neighbours inside the picture, then
// the largest of those, in one pass down the picture sixteen pixels at a
// time (the library's goes over the whole picture twice).
#include <opencv2/core.hpp>

namespace smt::vision {

// `src`: 8-bit, one channel; `dst` may be `src`.
void OpenSquare3x3(const cv::Mat& src, cv::Mat& dst);

}  // namespace smt::vision
