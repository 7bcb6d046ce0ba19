#include "vision/OuterContours.h"
#include "vision/ProcessorFeatures.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

namespace {

// What the border following writes into the picture: a pixel of a
// followed border, and one where the border leaves to the right (the scan
// meets it again from the left and must not start there).
constexpr int8_t kBorder = 2;
constexpr int8_t kRightBorder = static_cast<int8_t>(2 | -128);

// The eight steps by direction: 0 right, then turning against the clock.
const cv::Point kStep[8] = {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};

#if defined(__x86_64__) || defined(__i386__)
// ZeroOne of at least 32 pixels, thirty-two at a time, the last block
// ending at the last pixel (over pixels done already where `n` is no whole
// number of blocks: made 0 or 1 again, they stay what they are, also where
// `to` is `from`).
__attribute__((target("avx2"))) void ZeroOneAvx2(const uint8_t* from, uint8_t* to, int n) {
  const __m256i one = _mm256_set1_epi8(1);
  for (int x = 0;; x += 32) {
    if (x + 32 > n) x = n - 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to + x),
                        _mm256_min_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + x)), one));
    if (x + 32 == n) return;
  }
}
#endif

// Each pixel of [from, from + n) made 0 or 1 into `to` (0: stays 0, any
// other value: 1).
void ZeroOne(const uint8_t* from, uint8_t* to, int n) {
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 32 && smt::vision::ProcessorHasAvx2()) {
    ZeroOneAvx2(from, to, n);
    return;
  }
#endif
  int x = 0;
#if defined(__SSE2__)
  const __m128i one = _mm_set1_epi8(1);
  for (; x + 16 <= n; x += 16)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x),
                     _mm_min_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + x)), one));
#endif
  for (; x < n; ++x) to[x] = from[x] != 0 ? 1 : 0;
}

#if defined(__x86_64__) || defined(__i386__)
// SkipSame thirty-two pixels at a time, from at least 32 before `end`:
// the last pixels in the block that ends at `end` (those before `x` in it
// taken as the same).
__attribute__((target("avx2"))) inline unsigned SameMaskAvx2(const int8_t* p, __m256i v) {
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v)));
}

__attribute__((target("avx2"))) int SkipSameAvx2(const int8_t* row, int x, int end, int value) {
  const __m256i v = _mm256_set1_epi8(static_cast<char>(value));
  for (; x + 32 <= end; x += 32) {
    const unsigned s = SameMaskAvx2(row + x, v);
    if (s != 0xFFFFFFFFu) return x + __builtin_ctz(~s);
  }
  if (x == end) return end;
  const int last = end - 32;
  const unsigned s = SameMaskAvx2(row + last, v) | ((1u << (x - last)) - 1u);
  return s == 0xFFFFFFFFu ? end : last + __builtin_ctz(~s);
}

#endif

// The first place from `x` on, before `end`, whose value is not `value`.
int SkipSame(const int8_t* row, int x, int end, int value) {
#if defined(__x86_64__) || defined(__i386__)
  if (x + 32 <= end && smt::vision::ProcessorHasAvx2()) return SkipSameAvx2(row, x, end, value);
#endif
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(static_cast<char>(value));
  for (; x + 16 <= end; x += 16) {
    const int same = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), v));
    if (same != 0xFFFF) return x + __builtin_ctz(static_cast<unsigned>(~same));
  }
#endif
  while (x < end && row[x] == value) ++x;
  return x;
}

// Follows the outer border that starts at `start` (a part's pixel whose
// left neighbour is ground, met first in the scan), marking its pixels,
// every point appended to `out`.
void FollowBorder(int8_t* start, ptrdiff_t step, cv::Point pt, std::vector<cv::Point>& out) {
  const ptrdiff_t d[8] = {1, -step + 1, -step, -step - 1, -1, step - 1, step, step + 1};
  ptrdiff_t deltas[16];
  for (int k = 0; k < 8; ++k) deltas[k] = deltas[k + 8] = d[k];
  // The first neighbour, looking round with the clock from the left.
  int s = 4;
  const int first = 4;
  const int8_t* i1 = nullptr;
  do {
    s = (s - 1) & 7;
    i1 = start + deltas[s];
  } while (*i1 == 0 && s != first);
  if (s == first) {  // a single pixel
    *start = kRightBorder;
    out.push_back(pt);
    return;
  }
  int8_t* i3 = start;
  const int8_t* i4 = nullptr;
  for (;;) {
    const int from = s;
    while (s < 15) {
      i4 = i3 + deltas[++s];
      if (*i4 != 0) break;
    }
    s &= 7;
    if (static_cast<unsigned>(s - 1) < static_cast<unsigned>(from))
      *i3 = kRightBorder;
    else if (*i3 == 1)
      *i3 = kBorder;
    out.push_back(pt);
    pt += kStep[s];
    if (i4 == start && i3 == i1) break;
    i3 = const_cast<int8_t*>(i4);
    s = (s + 4) & 7;
  }
}

#if defined(__x86_64__) || defined(__i386__)
// Bit i set where pixel i of the 32 at `p` differs from the one before it.
__attribute__((target("avx2"))) inline uint32_t ChangesAvx2(const int8_t* p) {
  return ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p - 1)))));
}

// One row's scan (see TraceOuterContoursFramed) where the inside is at
// least 32 pixels wide: the places where a pixel differs from the one
// before it (where SkipSame stops) read thirty-two at a time and kept until
// a border followed from the row may have written over them.
__attribute__((target("avx2"))) void ScanRowAvx2(int8_t* row, int y, int end, ptrdiff_t step, cv::Point offset,
                                                 std::vector<cv::Point>& points, std::vector<size_t>& ends) {
  int lastBorder = 0;
  int prev = 0;
  int base = 0;        // the block of changes in hand starts here ...
  uint32_t left = 0;   // ... and these of them lie at or after x
  bool held = false;
  for (int x = 1;;) {
    // The next change at or after x.
    for (;;) {
      if (held) {
        if (x - base >= 32) left = 0;
        else if (x > base) left &= ~0u << (x - base);
        if (left != 0) break;
        x = std::max(x, base + 32);
        held = false;
      }
      if (x >= end) break;
      base = x + 32 <= end ? x : end - 32;
      left = ChangesAvx2(row + base);
      held = true;
    }
    if (x >= end) break;
    x = base + __builtin_ctz(left);
    const int p = row[x];
    if (prev == 0 && p == 1) {
      if (row[lastBorder] <= 0) {
        FollowBorder(row + x, step, cv::Point(x + offset.x, y + offset.y), points);
        ends.push_back(points.size());
        prev = row[x];
        held = false;  // the border may have written over the row
        ++x;
        continue;
      }
    } else if (p == 0 && prev >= 1 && (prev & -2) != 0) {
      lastBorder = x - 1;  // a hole's border: not followed
    }
    prev = p;
    if ((prev & -2) != 0) lastBorder = x;
    ++x;
  }
}
#endif

}  // namespace

void FrameForContours(const cv::Mat& binary, cv::Mat& framed) {
  CV_Assert(binary.type() == CV_8UC1);
  const int rows = binary.rows, cols = binary.cols;
  framed.create(rows + 2, cols + 2, CV_8UC1);
  std::memset(framed.ptr<uint8_t>(0), 0, static_cast<size_t>(cols + 2));
  std::memset(framed.ptr<uint8_t>(rows + 1), 0, static_cast<size_t>(cols + 2));
  for (int y = 0; y < rows; ++y) {
    uint8_t* to = framed.ptr<uint8_t>(y + 1);
    to[0] = 0;
    to[cols + 1] = 0;
    ZeroOne(binary.ptr<uint8_t>(y), to + 1, cols);
  }
}

cv::Mat FrameInStore(cv::Mat& store, cv::Size size) {
  const int rows = size.height + 2, cols = size.width + 2;
  if (store.type() != CV_8UC1 || store.rows < rows || store.cols < cols || (store.u && store.u->refcount > 1))
    store.create(std::max(store.rows, rows), std::max(store.cols, cols), CV_8UC1);
  return store(cv::Rect(0, 0, cols, rows));
}

void TraceOuterContoursFramed(cv::Mat& framed, cv::Point offset, std::vector<std::vector<cv::Point>>& contours,
                              bool zeroOne) {
  CV_Assert(framed.type() == CV_8UC1);
  contours.clear();
  const int rows = framed.rows, cols = framed.cols;
  if (rows < 3 || cols < 3) return;
  // The frame black, the inside 0 and 1.
  for (int y = 0; y < rows && !zeroOne; ++y) {
    uint8_t* row = framed.ptr<uint8_t>(y);
    if (y == 0 || y == rows - 1) {
      std::memset(row, 0, static_cast<size_t>(cols));
      continue;
    }
    row[0] = 0;
    row[cols - 1] = 0;
    ZeroOne(row + 1, row + 1, cols - 2);
  }
  const ptrdiff_t step = static_cast<ptrdiff_t>(framed.step[0]);
  // Every contour's points one after the other, kept per thread.
  thread_local std::vector<cv::Point> points;
  thread_local std::vector<size_t> ends;
  points.clear();
  ends.clear();
  const int end = cols - 1;
  for (int y = 1; y < rows - 1; ++y) {
    int8_t* row = reinterpret_cast<int8_t*>(framed.ptr<uint8_t>(y));
#if defined(__x86_64__) || defined(__i386__)
    if (end >= 33 && smt::vision::ProcessorHasAvx2()) {
      ScanRowAvx2(row, y, end, step, offset, points, ends);
      continue;
    }
#endif
    // The last border pixel passed in this row (the frame's to begin
    // with): a part's pixel met after a border that goes on to the right
    // lies inside that part's outline.
    int lastBorder = 0;
    int prev = 0;
    for (int x = 1;; ++x) {
      x = SkipSame(row, x, end, prev);
      if (x >= end) break;
      const int p = row[x];
      if (prev == 0 && p == 1) {
        if (row[lastBorder] <= 0) {
          FollowBorder(row + x, step, cv::Point(x + offset.x, y + offset.y), points);
          ends.push_back(points.size());
          prev = row[x];
          continue;
        }
      } else if (p == 0 && prev >= 1 && (prev & -2) != 0) {
        lastBorder = x - 1;  // a hole's border: not followed
      }
      prev = p;
      if ((prev & -2) != 0) lastBorder = x;
    }
  }
  // The last contour met first, as the library links them.
  const size_t n = ends.size();
  contours.resize(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = n - 1 - k;
    const size_t from = i == 0 ? 0 : ends[i - 1];
    contours[k].assign(points.begin() + static_cast<ptrdiff_t>(from), points.begin() + static_cast<ptrdiff_t>(ends[i]));
  }
}

}  // namespace smt::vision
