#pragma once
// The smoothed look's 5 x 5 Gaussian (sigma 1.2) of a grey square, exactly
// as cv::GaussianBlur(src, dst, cv::Size(5, 5), 1.2) gives it for a picture
// of its own: the library's fixed-point kernel (22 62 88 62 22) / 256 along
// the rows and down the columns, rounded once at the end, the edge
// reflected without repeating its pixel. In one pass down the picture in
// the calling thread, sixteen pixels at a time (the library wakes its
// worker threads for it). Where the processor has no AVX2, or the picture
// is narrower than sixteen pixels or a window of a larger one, the
// library's own does it.
#include <opencv2/core.hpp>

namespace smt::vision {

// `src`: 8-bit, one channel; `dst` another picture, never `src` itself.
void SmoothSquare5x5(const cv::Mat& src, cv::Mat& dst);

// The grey of a colour square, exactly as cv::cvtColor(src, dst,
// cv::COLOR_BGR2GRAY) gives it ((3735 blue + 19235 green + 9798 red +
// 2^14) >> 15), sixteen pixels at a time in the calling thread. Where the
// processor has no AVX2 or the square is narrower than sixteen pixels, the
// library's own does it. `src`: 8-bit, three channels (blue, green, red).
void GreyOfColourSquare(const cv::Mat& src, cv::Mat& dst);

}  // namespace smt::vision
