/*
 * Computes a 3x3 median of an 8-bit one-channel picture, repeating the edge rows and columns.
 * First, each column of three (the row above, the row itself and the row below) is put in order
 * into lo, mid and hi. The median of the nine is then the median of three values: the largest lo,
 * the median of the mids and the smallest hi over three neighbouring columns. ColumnsFn and
 * CombineFn do these two steps in blocks of 16 or 32 pixels with SSE2 or AVX2, chosen in
 * MedianSquare3x3, and scalar loops finish whatever they leave. Ordering runs one row ahead of
 * combining, in buffers kept per thread.
 */
#include "vision/SquareMedian.h"
#include "vision/ProcessorFeatures.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace smt::vision {

namespace {

// Median of three: the larger of min(a,b) and the smaller of max(a,b) and c.
inline uint8_t Mid3(uint8_t a, uint8_t b, uint8_t c) {
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Columns a[x], b[x], c[x] put in order into lo, mid, hi; returns where
// it stopped (the rest is left to the plain loop: rows narrower than a
// block).
using ColumnsFn = int (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int);
// Each pixel's median from the ordered columns at x - 1, x, x + 1 (the
// arrays hold the column left of the first at index 0).
using CombineFn = int (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int);

// The plain versions do nothing and return 0, leaving every column to the scalar loops.
int ColumnsPlain(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*, int) { return 0; }
int CombinePlain(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int) { return 0; }

#if defined(__x86_64__) || defined(__i386__)
// This attribute alone compiles the function for AVX2, so the rest of the file runs on processors
// without it. It is chosen only after the run-time check.
__attribute__((target("avx2"))) int ColumnsAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* lo,
                                                uint8_t* mid, uint8_t* hi, int cols) {
  // A row narrower than one block is left wholly to the caller's loop.
  if (cols < 32) return 0;
  // The last block ends at the row's end (it may go over pixels already
  // done: the same values again).
  for (int x = 0;; x += 32) {
    // Example: 40 columns give blocks at 0 and at 8, the second redoing columns 8..31.
    if (x + 32 > cols) x = cols - 32;
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
    // A three-element sorting network: lo gets the least of the three, hi the greatest, mid the
    // remaining one.
    const __m256i l1 = _mm256_min_epu8(va, vb), h1 = _mm256_max_epu8(va, vb);
    const __m256i h = _mm256_max_epu8(h1, vc), m1 = _mm256_min_epu8(h1, vc);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lo + x), _mm256_min_epu8(l1, m1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(mid + x), _mm256_max_epu8(l1, m1));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(hi + x), h);
    if (x + 32 == cols) return cols;
  }
}

__attribute__((target("avx2"))) int CombineAvx2(const uint8_t* lo, const uint8_t* mid, const uint8_t* hi, uint8_t* out,
                                                int cols) {
#define SMT_AT(p) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
  if (cols < 32) return 0;
  for (int x = 0;; x += 32) {
    if (x + 32 > cols) x = cols - 32;
    // out[x] reads indices x..x+2 of arrays shifted by one, which are columns x-1, x and x+1. The
    // last block reads up to index cols+1, the last padding entry.
    const __m256i maxLo = _mm256_max_epu8(_mm256_max_epu8(SMT_AT(lo + x), SMT_AT(lo + x + 1)), SMT_AT(lo + x + 2));
    const __m256i minHi = _mm256_min_epu8(_mm256_min_epu8(SMT_AT(hi + x), SMT_AT(hi + x + 1)), SMT_AT(hi + x + 2));
    const __m256i p = SMT_AT(mid + x), q = SMT_AT(mid + x + 1), r = SMT_AT(mid + x + 2);
    const __m256i midMid =
        _mm256_max_epu8(_mm256_min_epu8(p, q), _mm256_min_epu8(_mm256_max_epu8(p, q), r));
    // The median of maxLo, midMid and minHi, the Mid3 formula in vector form.
    const __m256i v = _mm256_max_epu8(_mm256_min_epu8(maxLo, midMid),
                                      _mm256_min_epu8(_mm256_max_epu8(maxLo, midMid), minHi));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
    if (x + 32 == cols) break;
  }
#undef SMT_AT
  return cols;
}

#endif

#if defined(__SSE2__)
int ColumnsSse2(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* lo, uint8_t* mid, uint8_t* hi,
                int cols) {
  // The SSE2 versions follow the AVX2 ones, with sixteen-byte blocks.
  if (cols < 16) return 0;
  for (int x = 0;; x += 16) {
    if (x + 16 > cols) x = cols - 16;
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    const __m128i l1 = _mm_min_epu8(va, vb), h1 = _mm_max_epu8(va, vb);
    const __m128i h = _mm_max_epu8(h1, vc), m1 = _mm_min_epu8(h1, vc);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lo + x), _mm_min_epu8(l1, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(mid + x), _mm_max_epu8(l1, m1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(hi + x), h);
    if (x + 16 == cols) return cols;
  }
}

int CombineSse2(const uint8_t* lo, const uint8_t* mid, const uint8_t* hi, uint8_t* out, int cols) {
  auto at = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  if (cols < 16) return 0;
  for (int x = 0;; x += 16) {
    if (x + 16 > cols) x = cols - 16;
    const __m128i maxLo = _mm_max_epu8(_mm_max_epu8(at(lo + x), at(lo + x + 1)), at(lo + x + 2));
    const __m128i minHi = _mm_min_epu8(_mm_min_epu8(at(hi + x), at(hi + x + 1)), at(hi + x + 2));
    const __m128i p = at(mid + x), q = at(mid + x + 1), r = at(mid + x + 2);
    const __m128i midMid = _mm_max_epu8(_mm_min_epu8(p, q), _mm_min_epu8(_mm_max_epu8(p, q), r));
    const __m128i v =
        _mm_max_epu8(_mm_min_epu8(maxLo, midMid), _mm_min_epu8(_mm_max_epu8(maxLo, midMid), minHi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    if (x + 16 == cols) break;
  }
  return cols;
}
#endif

}  // namespace

void MedianSquare3x3(const cv::Mat& src, cv::Mat& dst) {
  CV_Assert(src.type() == CV_8UC1);
  // dst may not be src's own buffer.
  CV_Assert(dst.empty() || dst.data != src.data);
  const int rows = src.rows, cols = src.cols;
  dst.create(rows, cols, CV_8UC1);
  // For an empty picture there is nothing to compute once dst has been sized to match.
  if (rows == 0 || cols == 0) return;
  ColumnsFn columns = ColumnsPlain;
  CombineFn combine = CombinePlain;
#if defined(__SSE2__)
  columns = ColumnsSse2;
  combine = CombineSse2;
#endif
#if defined(__x86_64__) || defined(__i386__)
  // AVX2 replaces SSE2 only when the processor reports it at run time.
  if (smt::vision::ProcessorHasAvx2()) {
    columns = ColumnsAvx2;
    combine = CombineAvx2;
  }
#endif
  // The ordered columns of two rows, with the edge columns repeated at both
  // ends, kept per thread: one row's are put in order while the row before
  // is taken from the other's (its stores long done when they are read).
  thread_local std::vector<uint8_t> store;
  // Two entries wider than the row: index 0 and index cols + 1 hold the repeated edge columns.
  const size_t width = static_cast<size_t>(cols) + 2;
  // Six arrays: lo, mid and hi for each of two rows.
  store.resize(6 * width);
  auto set = [&](int y, int k) {
    // Even rows use the first three arrays and odd rows the last three, so ordering row y + 1
    // never overwrites row y's columns.
    return store.data() + (static_cast<size_t>(y & 1) * 3 + static_cast<size_t>(k)) * width;
  };
  auto order = [&](int y) {
    // The first and last rows stand in for the missing rows above and below.
    const uint8_t* a = src.ptr<uint8_t>(std::max(y - 1, 0));
    const uint8_t* b = src.ptr<uint8_t>(y);
    const uint8_t* c = src.ptr<uint8_t>(std::min(y + 1, rows - 1));
    uint8_t* lo = set(y, 0);
    uint8_t* mid = set(y, 1);
    uint8_t* hi = set(y, 2);
    // Columns are stored one place to the right, leaving index 0 free for the repeated left edge.
    uint8_t* l = lo + 1;
    uint8_t* m = mid + 1;
    uint8_t* h = hi + 1;
    for (int x = columns(a, b, c, l, m, h, cols); x < cols; ++x) {
      // The same network as the vector code, applied to the columns it left.
      const uint8_t l1 = std::min(a[x], b[x]), h1 = std::max(a[x], b[x]);
      const uint8_t m1 = std::min(h1, c[x]);
      h[x] = std::max(h1, c[x]);
      l[x] = std::min(l1, m1);
      m[x] = std::max(l1, m1);
    }
    // Copying the edge entries outward repeats the first and last pixel columns in the median.
    for (uint8_t* v : {lo, mid, hi}) {
      v[0] = v[1];
      v[width - 1] = v[width - 2];
    }
  };
  // Row 0 is ordered first; each pass then orders the next row before combining the current one.
  order(0);
  for (int y = 0; y < rows; ++y) {
    if (y + 1 < rows) order(y + 1);
    const uint8_t* lo = set(y, 0);
    const uint8_t* mid = set(y, 1);
    const uint8_t* hi = set(y, 2);
    uint8_t* out = dst.ptr<uint8_t>(y);
    for (int x = combine(lo, mid, hi, out, cols); x < cols; ++x) {
      // Example: columns ordered into lo 1,2,3, mid 5,6,4 and hi 9,7,8 give maxLo 3, midMid 5 and
      // minHi 7, so the median is 5, the middle of 1 to 9.
      const uint8_t maxLo = std::max({lo[x], lo[x + 1], lo[x + 2]});
      const uint8_t minHi = std::min({hi[x], hi[x + 1], hi[x + 2]});
      out[x] = Mid3(maxLo, Mid3(mid[x], mid[x + 1], mid[x + 2]), minHi);
    }
  }
}

}  // namespace smt::vision
