#include "vision/SquareRectMorphology.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

namespace {

// out[x] = the smaller (larger) of out[x] and in[x], sixteen pixels at a
// time where the processor has them.
template <bool kSmallest>
void PickInto(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), kSmallest ? _mm_min_epu8(a, b) : _mm_max_epu8(a, b));
  }
#endif
  for (; x < n; ++x) out[x] = kSmallest ? std::min(out[x], in[x]) : std::max(out[x], in[x]);
}

template <bool kSmallest>
void FilterWithSquare(const cv::Mat& src, cv::Mat& dst, int size) {
  if (src.type() != CV_8UC1 || src.empty() || size < 1 || size % 2 == 0) {
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(size, size));
    if (kSmallest)
      cv::erode(src, dst, kernel);
    else
      cv::dilate(src, dst, kernel);
    return;
  }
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
    for (int j = 1; j <= 2 * r; ++j) PickInto<kSmallest>(out, in + j, cols);
  }
  dst.create(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    const int top = std::max(0, y - r), bottom = std::min(rows - 1, y + r);
    uint8_t* out = dst.ptr<uint8_t>(y);
    std::memcpy(out, across.data() + static_cast<size_t>(top) * static_cast<size_t>(cols), static_cast<size_t>(cols));
    for (int yy = top + 1; yy <= bottom; ++yy)
      PickInto<kSmallest>(out, across.data() + static_cast<size_t>(yy) * static_cast<size_t>(cols), cols);
  }
}

}  // namespace

void ErodeWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<true>(src, dst, size); }

void DilateWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<false>(src, dst, size); }

}  // namespace smt::vision
