#pragma once
// The erosion and the dilation of an 8-bit picture with a square of
// `size` x `size` pixels, exactly as cv::erode / cv::dilate give them with
// cv::getStructuringElement(cv::MORPH_RECT, {size, size}) (anchor in the
// middle, one pass, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue():
// what lies beyond the picture is left out) on a picture of its own: the
// smallest (largest) of each row's stretch, then of each column's, in one
// thread (the library hands a square of a part to its worker threads, whose
// waking costs more than the work). A window of a larger picture is taken
// as a picture of its own: the library would read the pixels beyond its
// sides, which these leave out.
#include <opencv2/core.hpp>

namespace smt::vision {

// `src`: 8-bit, one channel; `size` odd (others, and other pictures, are
// given to the library). `dst` may be `src`.
void ErodeWithSquare(const cv::Mat& src, cv::Mat& dst, int size);
void DilateWithSquare(const cv::Mat& src, cv::Mat& dst, int size);

}  // namespace smt::vision
