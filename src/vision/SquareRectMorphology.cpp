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
  const size_t width = static_cast<size_t>(cols);
  // Each row's stretches first, into a picture of their own (kept per
  // thread), so that `dst` may be `src`.
  thread_local std::vector<uint8_t> row, across, first, last, noneRow;
  row.assign(width + 2 * static_cast<size_t>(r), none);
  across.resize(static_cast<size_t>(rows) * width);
  // Wide squares: the stretches of `size` cut into blocks of `size`, each
  // pixel's stretch the pick of the rest of its block (from it on) and of
  // the next block's start (up to its stretch's end): three picks a pixel
  // whatever the size (the picks are exact, in any order).
  const bool blocks = size >= 9;
  const size_t padded = width + 2 * static_cast<size_t>(r);
  if (blocks) {
    first.resize(padded);
    last.resize(padded);
  }
  for (int y = 0; y < rows; ++y) {
    std::memcpy(row.data() + r, src.ptr<uint8_t>(y), width);
    uint8_t* out = across.data() + static_cast<size_t>(y) * width;
    const uint8_t* in = row.data();
    if (!blocks) {
      std::memcpy(out, in, width);
      for (int j = 1; j <= 2 * r; ++j) PickInto<kSmallest>(out, in + j, cols);
      continue;
    }
    const size_t k = static_cast<size_t>(size);
    for (size_t i = 0; i < padded; ++i)
      first[i] = i % k == 0 ? in[i] : (kSmallest ? std::min(first[i - 1], in[i]) : std::max(first[i - 1], in[i]));
    for (size_t i = padded; i-- > 0;)
      last[i] = i % k == k - 1 || i == padded - 1
                    ? in[i]
                    : (kSmallest ? std::min(last[i + 1], in[i]) : std::max(last[i + 1], in[i]));
    std::memcpy(out, last.data(), width);
    PickInto<kSmallest>(out, first.data() + 2 * r, cols);
  }
  dst.create(rows, cols, CV_8UC1);
  if (!blocks) {
    for (int y = 0; y < rows; ++y) {
      const int top = std::max(0, y - r), bottom = std::min(rows - 1, y + r);
      uint8_t* out = dst.ptr<uint8_t>(y);
      std::memcpy(out, across.data() + static_cast<size_t>(top) * width, width);
      for (int yy = top + 1; yy <= bottom; ++yy)
        PickInto<kSmallest>(out, across.data() + static_cast<size_t>(yy) * width, cols);
    }
    return;
  }
  // Down the columns alike, a row at a time: the rows beyond the picture's
  // top and bottom never win.
  const size_t k = static_cast<size_t>(size);
  const size_t tall = static_cast<size_t>(rows) + 2 * static_cast<size_t>(r);
  noneRow.assign(width, none);
  auto padRow = [&](size_t i) -> const uint8_t* {
    return i < static_cast<size_t>(r) || i >= static_cast<size_t>(r) + static_cast<size_t>(rows)
               ? noneRow.data()
               : across.data() + (i - static_cast<size_t>(r)) * width;
  };
  first.resize(tall * width);
  last.resize(tall * width);
  for (size_t i = 0; i < tall; ++i) {
    uint8_t* f = first.data() + i * width;
    std::memcpy(f, padRow(i), width);
    if (i % k != 0) PickInto<kSmallest>(f, f - width, cols);
  }
  for (size_t i = tall; i-- > 0;) {
    uint8_t* l = last.data() + i * width;
    std::memcpy(l, padRow(i), width);
    if (i % k != k - 1 && i != tall - 1) PickInto<kSmallest>(l, l + width, cols);
  }
  for (int y = 0; y < rows; ++y) {
    uint8_t* out = dst.ptr<uint8_t>(y);
    std::memcpy(out, last.data() + static_cast<size_t>(y) * width, width);
    PickInto<kSmallest>(out, first.data() + (static_cast<size_t>(y) + 2 * static_cast<size_t>(r)) * width, cols);
  }
}

}  // namespace

void ErodeWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<true>(src, dst, size); }

void DilateWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<false>(src, dst, size); }

}  // namespace smt::vision
