#include "vision/SquareRectMorphology.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace smt::vision {

namespace {

template <bool kSmallest>
void FilterWithSquare(const cv::Mat& src, cv::Mat& dst, int size) {
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size));
  if (src.type() != CV_8UC1 || src.empty() || size < 1 || size % 2 == 0) {
    if (kSmallest)
      cv::erode(src, dst, kernel);
    else
      cv::dilate(src, dst, kernel);
    return;
  }
  auto pick = [](uint8_t a, uint8_t b) -> uint8_t { return kSmallest ? std::min(a, b) : std::max(a, b); };
  const int r = size / 2, rows = src.rows, cols = src.cols;
  // Beyond the picture's sides: a value that never wins.
  const uint8_t none = kSmallest ? 255 : 0;
  // Each row's stretches first, into a picture of their own (kept per
  // thread), so that `dst` may be `src`.
  thread_local std::vector<uint8_t> row, across;
  row.assign(static_cast<size_t>(cols) + 2 * static_cast<size_t>(r), none);
  across.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
  for (int y = 0; y < rows; ++y) {
    std::memcpy(row.data() + r, src.ptr<uint8_t>(y), static_cast<size_t>(cols));
    uint8_t* out = across.data() + static_cast<size_t>(y) * static_cast<size_t>(cols);
    const uint8_t* in = row.data();
    std::memcpy(out, in, static_cast<size_t>(cols));
    for (int j = 1; j <= 2 * r; ++j)
      for (int x = 0; x < cols; ++x) out[x] = pick(out[x], in[x + j]);
  }
  dst.create(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    const int top = std::max(0, y - r), bottom = std::min(rows - 1, y + r);
    uint8_t* out = dst.ptr<uint8_t>(y);
    std::memcpy(out, across.data() + static_cast<size_t>(top) * static_cast<size_t>(cols), static_cast<size_t>(cols));
    for (int yy = top + 1; yy <= bottom; ++yy) {
      const uint8_t* in = across.data() + static_cast<size_t>(yy) * static_cast<size_t>(cols);
      for (int x = 0; x < cols; ++x) out[x] = pick(out[x], in[x]);
    }
  }
}

}  // namespace

void ErodeWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<true>(src, dst, size); }

void DilateWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<false>(src, dst, size); }

}  // namespace smt::vision
