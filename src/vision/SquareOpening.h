#pragma once
// The 3 x 3 opening of a thresholded square, exactly as
// cv::morphologyEx(src, dst, cv::MORPH_OPEN, 3 x 3 rectangle, anchor in the
// middle, one pass, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue())
// gives it: the smallest of each pixel's neighbours inside the picture, then
// the largest of those, in one pass down the picture sixteen pixels at a
// time (the library's goes over the whole picture twice).
#include <cstdint>
#include <opencv2/core.hpp>

#include "vision/PixelRuns.h"

namespace smt::vision {

// `src`: 8-bit, one channel; `dst` may be `src`.
void OpenSquare3x3(const cv::Mat& src, cv::Mat& dst);

// The same opening of the grey square split at `level`, as
// cv::threshold(grey, t, level, 255, invert ? cv::THRESH_BINARY_INV :
// cv::THRESH_BINARY) then the opening of t give it, each row split as it is
// read (no split picture, no pass of its own); a grey square split again
// (its pixels the same) is opened once as a grey and each split after is
// that grey split (the same to the bit: see OpenedGreys in the .cpp).
// `dst` may be `grey`.
// Returns the number of part pixels in `dst` (counted as its rows are
// written).
uint64_t SplitAndOpenSquare3x3(const cv::Mat& grey, int level, bool invert, cv::Mat& dst);

// The opening of a picture of 0 and 255 with the library's ellipse of
// `size` x `size` pixels, exactly as cv::morphologyEx(src, dst,
// cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {size,
// size})) gives it (anchor in the middle, one pass, cv::BORDER_CONSTANT,
// cv::morphologyDefaultBorderValue()), worked out on each row's runs of
// 255: the ellipse is a stack of rows of pixels, and a run shrinks or grows
// by each of them at once, where the library takes every pixel of the
// ellipse for every pixel of the picture. `dst` may be `src`. A picture
// of other values is given to the library.
void OpenWithEllipse(const cv::Mat& src, cv::Mat& dst, int size);

// The same opening with the ground taken beyond the picture's sides, as
// cv::morphologyEx(src, dst, cv::MORPH_OPEN, the library's ellipse, anchor
// in the middle, one pass, cv::BORDER_CONSTANT, cv::Scalar(0)) gives it:
// the erosion wears away what meets the sides. The picture is framed with
// 0 as wide as the ellipse and opened as above, then cut back out (a
// window of a larger picture, which the library erodes against that
// picture's pixels beyond the window's sides, is given to the library).
// `dst` may be `src`.
void OpenWithEllipseGroundBeyond(const cv::Mat& src, cv::Mat& dst, int size);

// The same opening as its rows' runs of 255 (`dst`), nothing painted:
// false (and `dst` untouched) where `src` is a window of a larger picture,
// holds another value than 0 and 255, or the ellipse is not one stretch
// per row (OpenWithEllipseGroundBeyond gives the picture then).
bool OpenRunsWithEllipseGroundBeyond(const cv::Mat& src, PixelRuns& dst, int size);

// The closing of a picture of 0 and 255 with the library's ellipse, as
// cv::morphologyEx(src, dst, cv::MORPH_CLOSE, the library's ellipse of
// `size` x `size`, anchor in the middle, one pass, cv::BORDER_CONSTANT,
// cv::morphologyDefaultBorderValue()) gives it: the largest then the
// smallest over the ellipse of the pixels inside the picture is the
// opening of the picture's complement (the smallest then the largest of
// those pixels), complemented. A window of a larger picture (which the
// library looks beyond) is given to the library. `dst` may be `src`.
void CloseWithEllipse(const cv::Mat& src, cv::Mat& dst, int size);

// The same opening of the picture whose rows' runs of 255 are `src`, as the
// runs of the opened picture's rows (`dst`, another than `src`): where the
// picture comes as runs and its opening goes on as runs, nothing is painted
// or scanned.
void OpenRunsWithEllipse(const PixelRuns& src, PixelRuns& dst, int size);

// The same again, remembered per thread: runs opened by a disc of the same
// size a little before (the same rows, the same runs: a recognition's
// looks take the same body apart more than once, at one square or at the
// square split again at the same level, and its further levels again) take
// the opening made then, the same to the bit; others are opened and kept
// in place of the oldest.
void OpenRunsWithEllipseRemembered(const PixelRuns& src, PixelRuns& dst, int size);

// The openings remembered are forgotten at a recognition's start: one
// frame's bodies are no other's.
void ForgetRememberedOpenings();

}  // namespace smt::vision
