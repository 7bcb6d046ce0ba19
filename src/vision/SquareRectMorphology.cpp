#include "vision/SquareRectMorphology.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vision/ProcessorFeatures.h"

namespace smt::vision {

namespace {

#if defined(__x86_64__) || defined(__i386__)
template <bool kSmallest>
__attribute__((target("avx2"))) int PickIntoAvx2(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + x));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), kSmallest ? _mm256_min_epu8(a, b) : _mm256_max_epu8(a, b));
  }
  return x;
}
#endif

// out[x] = the smaller (larger) of out[x] and in[x], from the first pixel
// to the last, thirty-two or sixteen pixels at a time where the processor
// has them. `in` may lie after `out` in the same row (each block is read
// before it is written, and what it reads is written later).
template <bool kSmallest>
void PickInto(uint8_t* out, const uint8_t* in, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 32 && smt::vision::ProcessorHasAvx2()) x = PickIntoAvx2<kSmallest>(out, in, n);
#endif
#if defined(__SSE2__)
  for (; x + 16 <= n; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), kSmallest ? _mm_min_epu8(a, b) : _mm_max_epu8(a, b));
  }
#endif
  for (; x < n; ++x) out[x] = kSmallest ? std::min(out[x], in[x]) : std::max(out[x], in[x]);
}

#if defined(__x86_64__) || defined(__i386__)
template <bool kSmallest>
__attribute__((target("avx2"))) int PickOfTwoAvx2(uint8_t* out, const uint8_t* a, const uint8_t* b, int n) {
  int x = 0;
  for (; x + 32 <= n; x += 32) {
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                        kSmallest ? _mm256_min_epu8(va, vb) : _mm256_max_epu8(va, vb));
  }
  return x;
}
#endif

// out[x] = the smaller (larger) of a[x] and b[x]: PickInto's step written
// to a line of its own (`out` lies apart from `a` and `b`).
template <bool kSmallest>
void PickOfTwo(uint8_t* out, const uint8_t* a, const uint8_t* b, int n) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 32 && smt::vision::ProcessorHasAvx2()) x = PickOfTwoAvx2<kSmallest>(out, a, b, n);
#endif
#if defined(__SSE2__)
  for (; x + 16 <= n; x += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), kSmallest ? _mm_min_epu8(va, vb) : _mm_max_epu8(va, vb));
  }
#endif
  for (; x < n; ++x) out[x] = kSmallest ? std::min(a[x], b[x]) : std::max(a[x], b[x]);
}

// The smallest (largest) of each stretch of `size` entries of a line of
// `n` (n >= size) as the line's first n - size + 1 entries, by doubling:
// stretches of 1, 2, 4, ... up to the largest power of two in `size`, then
// two of those that together cover the stretch (the picks are exact,
// overlapping or not). Every step but the last is taken in place; the
// last is left to the caller, to write where the entries go next: entry i
// is the pick of the line's entries i and i + the returned distance (0: no
// step is left, `size` 1, the entries are the line's own). `step`: the
// distance from one entry to the next (1 along a row, a row's width down a
// column), `width` entries side by side at each (the columns of a picture
// taken at once). Along a row, the entries are picked in whole blocks of
// kBlock: the line holds
// kBlock entries more than `n` and a block's last ones, beyond those
// wanted, are of no use (entries beyond a step's wanted ones are never
// read as wanted by a later step).
constexpr int kBlock = 32;
int WholeBlocks(int n) { return (n + kBlock - 1) / kBlock * kBlock; }

template <bool kSmallest>
int StretchPicksButLast(uint8_t* line, int n, size_t step, int width, int size) {
  int span = 1;
  for (; 2 * span <= size; span *= 2) {
    // The last step, where the doubling reaches the stretch exactly.
    if (2 * span == size) return span;
    // Entries 0 .. n - 2 span take their stretch of 2 span from those of
    // span at i and i + span.
    const int count = n - 2 * span + 1;
    if (step == 1) {
      PickInto<kSmallest>(line, line + span, WholeBlocks(count));
    } else {
      for (int i = 0; i < count; ++i)
        PickInto<kSmallest>(line + static_cast<size_t>(i) * step, line + static_cast<size_t>(i + span) * step, width);
    }
  }
  return span == size ? 0 : size - span;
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
  // thread, with `r` rows beyond the top and the bottom that never win), so
  // that `dst` may be `src`; then each column's stretches of that, all the
  // columns at once, in whole blocks of a row (its rows lie `stride`
  // apart; the columns beyond the picture's are of no use).
  thread_local std::vector<uint8_t> row, across;
  const int padded = cols + 2 * r, tall = rows + 2 * r;
  const size_t stride = static_cast<size_t>(WholeBlocks(cols));
  // The picks along the row read up to a block and a stretch beyond it.
  row.resize(static_cast<size_t>(padded) + 2 * static_cast<size_t>(kBlock) + static_cast<size_t>(size));
  across.resize(static_cast<size_t>(tall) * stride);
  std::fill(across.begin(), across.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * stride), none);
  std::fill(across.end() - static_cast<std::ptrdiff_t>(static_cast<size_t>(r) * stride), across.end(), none);
  // Each stage's last step writes its picks where they go next (the row's
  // into its row of `across`, whole blocks of it; the columns' into `dst`)
  // instead of in place and copied there.
  for (int y = 0; y < rows; ++y) {
    // The picks write over the row's pixels beyond its sides.
    std::fill(row.begin(), row.begin() + r, none);
    std::fill(row.begin() + r + cols, row.begin() + padded, none);
    std::memcpy(row.data() + r, src.ptr<uint8_t>(y), width);
    const int last = StretchPicksButLast<kSmallest>(row.data(), padded, 1, 1, size);
    uint8_t* to = across.data() + static_cast<size_t>(y + r) * stride;
    if (last > 0)
      PickOfTwo<kSmallest>(to, row.data(), row.data() + last, static_cast<int>(stride));
    else
      std::memcpy(to, row.data(), width);
  }
  const int last = StretchPicksButLast<kSmallest>(across.data(), tall, stride, static_cast<int>(stride), size);
  dst.create(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* from = across.data() + static_cast<size_t>(y) * stride;
    if (last > 0)
      PickOfTwo<kSmallest>(dst.ptr<uint8_t>(y), from, from + static_cast<size_t>(last) * stride, cols);
    else
      std::memcpy(dst.ptr<uint8_t>(y), from, width);
  }
}

}  // namespace

void ErodeWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<true>(src, dst, size); }

void DilateWithSquare(const cv::Mat& src, cv::Mat& dst, int size) { FilterWithSquare<false>(src, dst, size); }

}  // namespace smt::vision
