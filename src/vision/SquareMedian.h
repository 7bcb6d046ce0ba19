#pragma once
// The 3 x 3 median of a grey square, exactly as cv::medianBlur(src, dst, 3)
// gives it (the picture's edge pixels repeated beyond it). Each column of
// three is put in order once, for the three pixels that share it; each
// pixel's median is then the middle of: the largest of its three columns'
// smallest values, the middle of their middle values and the smallest of
// their largest. Thirty-two pixels at a time where the processor has AVX2.
#include <opencv2/core.hpp>

namespace smt::vision {

// `src`: 8-bit, one channel; `dst` is another picture (made the size of
// `src`), never `src` itself.
void MedianSquare3x3(const cv::Mat& src, cv::Mat& dst);

}  // namespace smt::vision
