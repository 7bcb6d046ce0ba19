#include "vision/SquareOpening.h"
#include "vision/ProcessorFeatures.h"
#include "vision/ZeroRunsAvx2.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <atomic>
#include <memory>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <type_traits>
#include <utility>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The inner pixels of a row of at least 34 (see AlongRow), thirty-two at a
// time, the last block ending at the last inner pixel.
template <bool Min>
__attribute__((target("avx2"))) void AlongRowAvx2(const uint8_t* p, uint8_t* q, int cols) {
  for (int x = 1;; x += 32) {
    if (x + 33 > cols) x = cols - 33;
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x - 1));
    const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 1));
    const __m256i v = Min ? _mm256_min_epu8(_mm256_min_epu8(l, m), r) : _mm256_max_epu8(_mm256_max_epu8(l, m), r);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + x), v);
    if (x + 33 == cols) return;
  }
}

// A row of at least 32 of three rows (see OfThreeRows).
template <bool Min>
__attribute__((target("avx2"))) void OfThreeRowsAvx2(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* q,
                                                     int cols) {
  for (int x = 0;; x += 32) {
    if (x + 32 > cols) x = cols - 32;
    const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
    const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
    const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
    const __m256i v = Min ? _mm256_min_epu8(_mm256_min_epu8(va, vb), vc) : _mm256_max_epu8(_mm256_max_epu8(va, vb), vc);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + x), v);
    if (x + 32 == cols) return;
  }
}
#endif

// Each pixel and its left and right neighbours inside the row: the
// smallest (Min) or largest of them.
template <bool Min>
void AlongRow(const uint8_t* p, uint8_t* q, int cols) {
  auto pick = [](uint8_t a, uint8_t b) { return Min ? std::min(a, b) : std::max(a, b); };
  if (cols == 1) {
    q[0] = p[0];
    return;
  }
  q[0] = pick(p[0], p[1]);
  q[cols - 1] = pick(p[cols - 2], p[cols - 1]);
  int x = 1;
#if defined(__x86_64__) || defined(__i386__)
  if (cols >= 34 && smt::vision::ProcessorHasAvx2()) {
    AlongRowAvx2<Min>(p, q, cols);
    return;
  }
#endif
#if defined(__SSE2__)
  // `q` is never `p`: the last block ends at the last inner pixel, over
  // pixels already done where the row is no whole number of blocks.
  for (; cols >= 18; x += 16) {
    if (x + 17 > cols) x = cols - 17;
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x - 1));
    const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + 1));
    const __m128i v = Min ? _mm_min_epu8(_mm_min_epu8(l, m), r) : _mm_max_epu8(_mm_max_epu8(l, m), r);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), v);
    if (x + 17 == cols) {
      x = cols - 1;
      break;
    }
  }
#endif
  for (; x < cols - 1; ++x) q[x] = pick(pick(p[x - 1], p[x]), p[x + 1]);
}

// The smallest (Min) or largest of three rows, pixel by pixel.
template <bool Min>
void OfThreeRows(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint8_t* q, int cols) {
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (cols >= 32 && smt::vision::ProcessorHasAvx2()) {
    OfThreeRowsAvx2<Min>(a, b, c, q, cols);
    return;
  }
#endif
#if defined(__SSE2__)
  // `q` is none of the rows read: the last block ends at the row's end.
  for (; cols >= 16; x += 16) {
    if (x + 16 > cols) x = cols - 16;
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    const __m128i v = Min ? _mm_min_epu8(_mm_min_epu8(va, vb), vc) : _mm_max_epu8(_mm_max_epu8(va, vb), vc);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), v);
    if (x + 16 == cols) {
      x = cols;
      break;
    }
  }
#endif
  for (; x < cols; ++x) q[x] = Min ? std::min({a[x], b[x], c[x]}) : std::max({a[x], b[x], c[x]});
}

#if defined(__x86_64__) || defined(__i386__)
// A row of at least 32 split as SplitRow splits it, thirty-two pixels at a
// time, the last block ending at the row's end (`q` is not `p`: pixels
// done twice come out the same).
__attribute__((target("avx2"))) void SplitRowAvx2(const uint8_t* p, uint8_t* q, int cols, int level, bool invert) {
  const __m256i least = _mm256_set1_epi8(static_cast<char>(level + 1));
  const __m256i flip = _mm256_set1_epi8(invert ? static_cast<char>(0xFF) : 0);
  for (int x = 0;; x += 32) {
    if (x + 32 > cols) x = cols - 32;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i up = _mm256_cmpeq_epi8(_mm256_max_epu8(v, least), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + x), _mm256_xor_si256(up, flip));
    if (x + 32 == cols) return;
  }
}

// The non-zero pixels of a row's whole blocks of 32 from `x` on (moved past
// them), each byte lane counting its own up to 255 blocks.
__attribute__((target("avx2"))) uint64_t CountRowAvx2(const uint8_t* p, int cols, int& x) {
  const __m256i zero = _mm256_setzero_si256(), ones = _mm256_set1_epi8(-1);
  uint64_t n = 0;
  while (x + 32 <= cols) {
    __m256i lanes = zero;
    for (int k = 0; k < 255 && x + 32 <= cols; ++k, x += 32) {
      const __m256i isZero = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)), zero);
      lanes = _mm256_sub_epi8(lanes, _mm256_andnot_si256(isZero, ones));
    }
    const __m256i sums = _mm256_sad_epu8(lanes, zero);
    n += static_cast<uint64_t>(_mm256_extract_epi64(sums, 0)) + static_cast<uint64_t>(_mm256_extract_epi64(sums, 1)) +
         static_cast<uint64_t>(_mm256_extract_epi64(sums, 2)) + static_cast<uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return n;
}
#endif

#if defined(__x86_64__) || defined(__i386__)
// A row of at least 32 split as SplitRow splits it (`level` within 0 ..
// 254), its part's pixels counted on the way: thirty-two pixels at a time,
// the last block ending at the row's end (its pixels done before not
// counted again).
__attribute__((target("avx2,popcnt"))) uint64_t SplitAndCountRowAvx2(const uint8_t* p, uint8_t* q, int cols,
                                                                      int level, bool invert) {
  const __m256i least = _mm256_set1_epi8(static_cast<char>(level + 1));
  const __m256i flip = _mm256_set1_epi8(invert ? static_cast<char>(0xFF) : 0);
  uint64_t n = 0;
  int x = 0;
  for (; x + 32 <= cols; x += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i part = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, least), v), flip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + x), part);
    n += static_cast<uint64_t>(__builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(part))));
  }
  if (x < cols) {
    const int fresh = cols - x;
    x = cols - 32;
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x));
    const __m256i part = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(v, least), v), flip);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(q + x), part);
    n += static_cast<uint64_t>(
        __builtin_popcount(static_cast<uint32_t>(_mm256_movemask_epi8(part)) >> (32 - fresh)));
  }
  return n;
}
#endif

// One row split at `level`: 255 above it (0 with `invert`), else 0 (255).
void SplitRow(const uint8_t* p, uint8_t* q, int cols, int level, bool invert) {
  const uint8_t above = invert ? 0 : 255, below = invert ? 255 : 0;
  if (level < 0 || level >= 255) {
    std::fill(q, q + cols, level < 0 ? above : below);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  if (cols >= 32 && smt::vision::ProcessorHasAvx2()) {
    SplitRowAvx2(p, q, cols, level, invert);
    return;
  }
#endif
  int x = 0;
#if defined(__SSE2__)
  // Above the level: at least level + 1, where the larger of the two is
  // the pixel itself.
  const __m128i least = _mm_set1_epi8(static_cast<char>(level + 1));
  const __m128i flip = _mm_set1_epi8(invert ? static_cast<char>(0xFF) : 0);
  for (; x + 16 <= cols; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
    const __m128i up = _mm_cmpeq_epi8(_mm_max_epu8(v, least), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), _mm_xor_si128(up, flip));
  }
#endif
  for (; x < cols; ++x) q[x] = p[x] > level ? above : below;
}

// The non-zero pixels of a row.
uint64_t CountRow(const uint8_t* p, int cols) {
  uint64_t n = 0;
  int x = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (smt::vision::ProcessorHasAvx2()) n = CountRowAvx2(p, cols, x);
#endif
#if defined(__SSE2__)
  // Each byte lane counts its non-zero pixels (up to 255 blocks), the
  // lanes then summed: no bit count per block.
  const __m128i zero = _mm_setzero_si128();
  while (x + 16 <= cols) {
    __m128i lanes = zero;
    for (int k = 0; k < 255 && x + 16 <= cols; ++k, x += 16) {
      const __m128i isZero = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero);
      lanes = _mm_sub_epi8(lanes, _mm_andnot_si128(isZero, _mm_set1_epi8(-1)));
    }
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    n += static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
  }
#endif
  for (; x < cols; ++x) n += p[x] != 0;
  return n;
}

// One row split as SplitRow splits it, its part's pixels counted as
// CountRow counts them.
uint64_t SplitAndCountRow(const uint8_t* p, uint8_t* q, int cols, int level, bool invert) {
#if defined(__x86_64__) || defined(__i386__)
  if (cols >= 32 && level >= 0 && level < 255 && smt::vision::ProcessorHasAvx2())
    return SplitAndCountRowAvx2(p, q, cols, level, invert);
#endif
  SplitRow(p, q, cols, level, invert);
  return CountRow(q, cols);
}

// The opening (the closing: `Closing`, the largest first), each source row
// first passed through `prepare` (into a row of its own) when given;
// returns the non-zero pixels written.
template <bool Closing = false, class Prepare>
uint64_t Open(const cv::Mat& src, cv::Mat& dst, Prepare prepare);

}  // namespace

namespace {

// The grey squares split at many levels, opened once as greys: a flat
// opening's smallest and largest commute with a split at any level (the
// smallest of a pixel's neighbours is above the level just where all of
// them are, the largest where any is), so the opening of a square split at
// a level is its grey opening split there, and the opening of its dark
// side its grey closing split there. A look splits the same grey square
// (the square, its smoothed forms) at many levels, and the looks at a
// frame's further levels, on threads of their own, each at its own levels:
// each such square is opened once, where it is split the second time (by
// any thread), and every split after is one pass over the opened grey.
// A few squares are kept for the process (the last used kept longest).
// A square split once is known by a few of its pixels only (most squares
// of a frame are split once, and telling them apart costs nothing); one
// opened is kept whole, and a square is taken as it only where every pixel
// is its. No thread waits for another: one that finds the store in another
// thread's hands, or a square being opened, splits the plain way this time.
class OpenedGreys {
 public:
  // A few pixels of a square, spread over it on a grid.
  static constexpr int kPrintSide = 16;
  using Print = std::array<uint8_t, kPrintSide * kPrintSide>;
  // A square kept: its print and, once opened, its pixels, opened (0) and
  // closed (1). Its size, print and pixels are written only while the
  // square is no thread's but the store's, or (the pixels) by the thread
  // opening it before it is marked whole; an opened grey only before it is
  // marked made. `sights` and `used` are the store's (read and written in
  // its hands).
  struct Square {
    int rows = 0, cols = 0;
    Print print{};
    std::atomic<bool> whole{false};
    cv::Mat grey;
    cv::Mat opened[2];
    std::atomic<bool> made[2] = {false, false};
    std::atomic<bool> making[2] = {false, false};
    int sights[2] = {0, 0};
    uint64_t used = 0;
  };

  static OpenedGreys& Get() {
    static OpenedGreys* const store = new OpenedGreys;  // never destroyed: threads may split at exit
    return *store;
  }

  // The square holding `grey`'s opened grey (closed: `dark`) where it is
  // made or worth making now; null where the split goes the plain way. The
  // square is kept as it is while the caller holds it.
  std::shared_ptr<Square> Find(const cv::Mat& grey, bool dark) {
    const size_t side = dark ? 1 : 0;
    const Print print = PrintOf(grey);
    // The squares kept, the one used last first: a look splits one square
    // several times in a row.
    std::array<std::pair<uint64_t, std::shared_ptr<Square>>, kSquares> held;
    {
      const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return nullptr;
      for (size_t k = 0; k < kSquares; ++k) held[k] = {squares_[k] ? squares_[k]->used : 0, squares_[k]};
    }
    std::sort(held.begin(), held.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [used, s] : held) {
      if (!s || s->rows != grey.rows || s->cols != grey.cols || s->print != print) continue;
      const bool whole = s->whole.load(std::memory_order_acquire);
      if (whole && !SamePixels(s->grey, grey)) continue;
      bool keep = false;
      {
        const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock.owns_lock()) return nullptr;
        // Kept whole meanwhile by another thread: the plain way this time.
        if (s->whole.load(std::memory_order_acquire) != whole) return nullptr;
        s->used = ++clock_;
        if (s->made[side].load(std::memory_order_acquire)) return s;
        if (s->making[0].load() || s->making[1].load() || ++s->sights[side] < kSightsBeforeMade) return nullptr;
        s->making[side].store(true);
        keep = !whole;
      }
      if (keep) grey.copyTo(s->grey);
      if (side == 0)
        Open<false>(s->grey, s->opened[0], nullptr);
      else
        Open<true>(s->grey, s->opened[1], nullptr);
      // The pixels and the opened grey before the marks that show them.
      if (keep) s->whole.store(true, std::memory_order_release);
      s->made[side].store(true, std::memory_order_release);
      s->making[side].store(false, std::memory_order_release);
      return s;
    }
    // A square not kept: its print takes the place of the square used
    // longest ago, in that square's memory where no thread holds it (no
    // fresh pages for each frame).
    std::shared_ptr<Square> fresh;
    size_t at = 0;
    {
      const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
      if (!lock.owns_lock()) return nullptr;
      for (size_t k = 0; k < kSquares; ++k)
        if (!squares_[k] || (squares_[at] && squares_[k]->used < squares_[at]->used)) at = k;
      if (squares_[at] && squares_[at].use_count() == 1) fresh = std::move(squares_[at]);
      squares_[at].reset();
    }
    if (!fresh) fresh = std::make_shared<Square>();
    fresh->rows = grey.rows;
    fresh->cols = grey.cols;
    fresh->print = print;
    fresh->whole.store(false);
    for (size_t k = 0; k < 2; ++k) {
      fresh->made[k].store(false);
      fresh->making[k].store(false);
      fresh->sights[k] = 0;
    }
    fresh->sights[side] = 1;
    const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (lock.owns_lock() && !squares_[at]) {
      fresh->used = ++clock_;
      squares_[at] = std::move(fresh);
    }
    return nullptr;
  }

 private:
  // A square is opened as a grey where it is split this many times.
  static constexpr int kSightsBeforeMade = 2;
  static constexpr size_t kSquares = 8;
  static Print PrintOf(const cv::Mat& grey) {
    Print p{};
    for (int i = 0; i < kPrintSide; ++i) {
      const uint8_t* row = grey.ptr<uint8_t>((2 * i + 1) * grey.rows / (2 * kPrintSide));
      for (int j = 0; j < kPrintSide; ++j)
        p[static_cast<size_t>(i * kPrintSide + j)] = row[(2 * j + 1) * grey.cols / (2 * kPrintSide)];
    }
    return p;
  }
  static bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.rows != b.rows || a.cols != b.cols) return false;
    if (a.isContinuous() && b.isContinuous()) return std::memcmp(a.data, b.data, a.total()) == 0;
    const size_t rowBytes = static_cast<size_t>(a.cols);
    for (int y = 0; y < a.rows; ++y)
      if (std::memcmp(a.ptr<uint8_t>(y), b.ptr<uint8_t>(y), rowBytes) != 0) return false;
    return true;
  }
  std::mutex mutex_;
  std::array<std::shared_ptr<Square>, kSquares> squares_;
  uint64_t clock_ = 0;
};

}  // namespace

uint64_t SplitAndOpenSquare3x3(const cv::Mat& grey, int level, bool invert, cv::Mat& dst) {
  CV_Assert(grey.type() == CV_8UC1);
  const std::shared_ptr<OpenedGreys::Square> square = grey.empty() ? nullptr : OpenedGreys::Get().Find(grey, invert);
  if (square) {
    // The opened grey split at the level (the dark side's: its closing at
    // or below the level), the part's pixels counted row by row.
    const cv::Mat* const opened = &square->opened[invert ? 1 : 0];
    const int rows = opened->rows, cols = opened->cols;
    dst.create(rows, cols, CV_8UC1);
    uint64_t kept = 0;
    for (int y = 0; y < rows; ++y)
      kept += SplitAndCountRow(opened->ptr<uint8_t>(y), dst.ptr<uint8_t>(y), cols, level, invert);
    return kept;
  }
  return Open(grey, dst, [&](const uint8_t* p, uint8_t* q, int cols) { SplitRow(p, q, cols, level, invert); });
}

void OpenSquare3x3(const cv::Mat& src, cv::Mat& dst) {
  CV_Assert(src.type() == CV_8UC1);
  Open(src, dst, nullptr);
}

namespace {

template <bool Closing, class Prepare>
uint64_t Open(const cv::Mat& src, cv::Mat& dst, Prepare prepare) {
  const int rows = src.rows, cols = src.cols;
  dst.create(rows, cols, CV_8UC1);
  if (rows == 0 || cols == 0) return 0;
  uint64_t kept = 0;
  // One pass down the picture with a few rows in hand: each row's
  // smallest along the row (three kept), the eroded row from three of
  // those, its largest along the row (three kept), and the opened row from
  // three of those, written two rows behind the row read (so `dst` may be
  // `src`).
  thread_local std::vector<uint8_t> hand;
  hand.resize(static_cast<size_t>(8) * static_cast<size_t>(cols));
  uint8_t* const base = hand.data();
  auto along = [&](int y) { return base + static_cast<size_t>(y % 3) * cols; };
  auto erodedAlong = [&](int y) { return base + static_cast<size_t>(3 + y % 3) * cols; };
  uint8_t* const eroded = base + static_cast<size_t>(6) * cols;
  auto erode = [&](int e) {
    OfThreeRows<!Closing>(along(std::max(0, e - 1)), along(e), along(std::min(rows - 1, e + 1)), eroded, cols);
    AlongRow<Closing>(eroded, erodedAlong(e), cols);
  };
  auto dilate = [&](int d) {
    OfThreeRows<Closing>(erodedAlong(std::max(0, d - 1)), erodedAlong(d), erodedAlong(std::min(rows - 1, d + 1)),
                         dst.ptr<uint8_t>(d), cols);
    if constexpr (!std::is_same_v<Prepare, std::nullptr_t>) kept += CountRow(dst.ptr<uint8_t>(d), cols);
  };
  uint8_t* const prepared = base + static_cast<size_t>(7) * cols;
  for (int y = 0; y < rows; ++y) {
    if constexpr (std::is_same_v<Prepare, std::nullptr_t>) {
      AlongRow<!Closing>(src.ptr<uint8_t>(y), along(y), cols);
    } else {
      prepare(src.ptr<uint8_t>(y), prepared, cols);
      AlongRow<!Closing>(prepared, along(y), cols);
    }
    if (y >= 1) erode(y - 1);
    if (y >= 2) dilate(y - 2);
  }
  erode(rows - 1);
  if (rows >= 2) dilate(rows - 2);
  dilate(rows - 1);
  return kept;
}

}  // namespace

namespace {

using Run = std::pair<int, int>;  // first and last pixel, both in the run

#if defined(__x86_64__) || defined(__i386__)
// At least eight differences, eight at a time, the last block ending at
// the last one (a difference picked twice is picked the same); the lanes
// then picked from by halves.
template <bool kLargest>
__attribute__((target("avx2"))) int PickOfDifferencesAvx2(const int* a, const int* b, int n, int& k) {
  __m256i best = _mm256_set1_epi32(kLargest ? INT_MIN : INT_MAX);
  for (;; k += 8) {
    if (k + 8 > n) k = n - 8;
    const __m256i d = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k)),
                                       _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + k)));
    best = kLargest ? _mm256_max_epi32(best, d) : _mm256_min_epi32(best, d);
    if (k + 8 == n) break;
  }
  k = n;
  __m128i half = kLargest ? _mm_max_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1))
                          : _mm_min_epi32(_mm256_castsi256_si128(best), _mm256_extracti128_si256(best, 1));
  const __m128i swapped = _mm_shuffle_epi32(half, 0x4E);
  half = kLargest ? _mm_max_epi32(half, swapped) : _mm_min_epi32(half, swapped);
  const __m128i next = _mm_shuffle_epi32(half, 0xB1);
  half = kLargest ? _mm_max_epi32(half, next) : _mm_min_epi32(half, next);
  return _mm_cvtsi128_si32(half);
}
#endif

// The largest (kLargest) or smallest of a[k] - b[k] over k < n, at least
// (at most) `from`; eight at a time where the processor has AVX2 (the
// picks are exact in any order).
template <bool kLargest>
int PickOfDifferences(const int* a, const int* b, int n, int from) {
  int pick = from, k = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (n >= 8 && smt::vision::ProcessorHasAvx2()) {
    const int lanes = PickOfDifferencesAvx2<kLargest>(a, b, n, k);
    pick = kLargest ? std::max(pick, lanes) : std::min(pick, lanes);
  }
#endif
  for (; k < n; ++k) pick = kLargest ? std::max(pick, a[k] - b[k]) : std::min(pick, a[k] - b[k]);
  return pick;
}

#if defined(__x86_64__) || defined(__i386__)
// One row's runs of 255 (see RowRuns), appended, thirty-two pixels looked
// at a time: where a block holds the next pixel sought, its place is read
// from the block's mask. False where a pixel is neither 0 nor 255.
__attribute__((target("avx2"))) bool RowRunsAvx2(const uint8_t* p, int cols, std::vector<Run>& runs) {
  const __m256i full = _mm256_set1_epi8(static_cast<char>(0xFF));
  int x = 0;
  while (x < cols) {
    x = SkipZerosAvx2(p, x, cols);
    if (x == cols) break;
    const int first = x;
    for (;;) {
      // Sixty-four pixels of 255 at once.
      if (x + 64 <= cols) {
        const __m256i both = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)),
                                              _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 32)));
        if (_mm256_testc_si256(both, full)) {
          x += 64;
          continue;
        }
      }
      if (x + 32 > cols) {
        while (x < cols && p[x] == 255) ++x;
        break;
      }
      const uint32_t f = EqualMask(p + x, full);
      if (f != 0xFFFFFFFFu) {
        x += __builtin_ctz(~f);
        break;
      }
      x += 32;
    }
    if (x < cols && p[x] != 0) return false;
    runs.emplace_back(first, x - 1);
  }
  return true;
}
#endif

// The runs of non-zero pixels of each row, one list after the other;
// `starts[y]` is where row y's begin (rows + 1 entries). False where a
// pixel is neither 0 nor 255.
bool RowRuns(const cv::Mat& src, std::vector<Run>& runs, std::vector<size_t>& starts) {
  runs.clear();
  starts.assign(static_cast<size_t>(src.rows) + 1, 0);
#if defined(__x86_64__) || defined(__i386__)
  if (smt::vision::ProcessorHasAvx2()) {
    for (int y = 0; y < src.rows; ++y) {
      starts[static_cast<size_t>(y)] = runs.size();
      if (!RowRunsAvx2(src.ptr<uint8_t>(y), src.cols, runs)) return false;
    }
    starts[static_cast<size_t>(src.rows)] = runs.size();
    return true;
  }
#endif
  for (int y = 0; y < src.rows; ++y) {
    starts[static_cast<size_t>(y)] = runs.size();
    const uint8_t* p = src.ptr<uint8_t>(y);
    int x = 0;
    const int cols = src.cols;
    // Eight pixels at a time where they are all 0 or all 255.
    auto word = [&](int at) {
      uint64_t w;
      std::memcpy(&w, p + at, sizeof w);
      return w;
    };
    while (x < cols) {
      // Zeros, then the run of 255.
      while (x + 8 <= cols && word(x) == 0) x += 8;
      while (x < cols && p[x] == 0) ++x;
      if (x == cols) break;
      const int first = x;
      while (x + 8 <= cols && word(x) == ~uint64_t{0}) x += 8;
      while (x < cols && p[x] == 255) ++x;
      if (x < cols && p[x] != 0) return false;
      runs.emplace_back(first, x - 1);
    }
  }
  starts[static_cast<size_t>(src.rows)] = runs.size();
  return true;
}

// The ellipse's rows: the offset from the anchor's row, and the first and
// last offset from the anchor's column (each row one stretch of pixels).
struct Span {
  int dy, lo, hi;
};

// The rows of the library's ellipse of `size` x `size` pixels (kept per
// thread for the size last asked); false where one of them is not one
// stretch (the opening is then the library's).
bool EllipseSpans(int size, const std::vector<Span>*& out) {
  thread_local int madeFor = -1;
  thread_local bool stretches = false;
  thread_local std::vector<Span> spans;
  out = &spans;
  if (size == madeFor) return stretches;
  madeFor = size;
  spans.clear();
  stretches = false;
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size));
  const cv::Point anchor(kernel.cols / 2, kernel.rows / 2);
  for (int i = 0; i < kernel.rows; ++i) {
    const uint8_t* k = kernel.ptr<uint8_t>(i);
    int j1 = -1, j2 = -1;
    for (int j = 0; j < kernel.cols; ++j)
      if (k[j]) {
        if (j1 < 0) j1 = j;
        else if (j2 != j - 1) return false;  // not one stretch
        j2 = j;
      }
    if (j1 >= 0) spans.push_back({i - anchor.y, j1 - anchor.x, j2 - anchor.x});
  }
  stretches = true;
  return true;
}

// Bits `from` to `to` (both set, from <= to) of a row of 64-bit words.
inline void SetBits(uint64_t* bits, int from, int to) {
  const int a = from >> 6, b = to >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63), tail = ~uint64_t{0} >> (63 - (to & 63));
  if (a == b) {
    bits[a] |= head & tail;
    return;
  }
  bits[a] |= head;
  for (int w = a + 1; w < b; ++w) bits[w] = ~uint64_t{0};
  bits[b] |= tail;
}

// The runs of set bits from `lowest` to `highest` (both set, none set
// beyond them), appended to `runs`; the words are left 0.
void TakeBitRuns(uint64_t* bits, int lowest, int highest, std::vector<Run>& runs) {
  const int last = highest >> 6;
  int w = lowest >> 6;
  uint64_t word = bits[w];
  int first = -1;  // the start of the run being read, -1 between runs
  for (;;) {
    if (first < 0) {
      if (word == 0) {
        bits[w] = 0;
        if (++w > last) return;
        word = bits[w];
        continue;
      }
      const int at = __builtin_ctzll(word);
      first = (w << 6) + at;
      // The bits from there on, as 0 where set: the run ends at the first 1.
      word = ~word & (~uint64_t{0} << at);
    } else {
      if (word == 0) {
        bits[w] = 0;
        ++w;
        if (w > last) {
          runs.emplace_back(first, (w << 6) - 1);
          return;
        }
        word = ~bits[w];
        continue;
      }
      const int at = __builtin_ctzll(word);
      runs.emplace_back(first, (w << 6) + at - 1);
      first = -1;
      word = ~word & (~uint64_t{0} << at);
    }
  }
}

// The scratch lists of the opening, kept per thread from one call to the
// next.
struct OpeningScratch {
  std::vector<Run> eroded, list, next, reaching;
  std::vector<size_t> erodedStarts;
  std::vector<int> spanDy, spanLo, spanHi;
  std::vector<int> spanAt;
  std::vector<int> emptyBefore, manyBefore, runFirst, runLast;
  std::vector<Run> longest;
  std::vector<int> secondLength, manyRows;
  std::vector<uint64_t> bits;
  // The erosion's runs linked into chains (LinkChains), and a row's
  // stretches grown from them (GrowChains).
  std::vector<int> chainOf, chainFirst, chainRows, chainAt, chainStart, chainEnd, active;
  std::vector<uint8_t> continued;
  std::vector<Run> grown;
};

// The work of OpenRunsBySpans (below) in the scratch lists given. Out of
// line and not tailored to its one caller: code built to be placed
// anywhere reaches a thread's own variable through a call into the
// runtime, which the compiler repeats at every use in the loops (and
// saves its registers round each); a list handed in by reference is
// reached directly.
[[gnu::noipa]] void OpenRunsBySpansIn(OpeningScratch& scratch, const std::vector<Run>& runs,
                                      const std::vector<size_t>& starts, int rows, int cols,
                                      const std::vector<Span>& spans, std::vector<Run>& opened,
                                      std::vector<size_t>& openedStarts);

// A picture's rows' runs (`runs`, row y's from starts[y]) linked into
// chains, each run to a run of the row above that it touches (overlapping
// or corner to corner) and no other run has taken: every chain holds one
// run in each of its rows, from its first row on. Per chain its first row
// and rows, and its runs' first and last pixels in its rows' order (from
// chainAt[c]); the chains in the order of their first rows.
void LinkChains(OpeningScratch& scratch, const std::vector<Run>& runs, const std::vector<size_t>& starts, int rows) {
  auto& chainOf = scratch.chainOf;
  auto& chainFirst = scratch.chainFirst;
  auto& chainRows = scratch.chainRows;
  auto& continued = scratch.continued;
  chainOf.resize(runs.size());
  chainFirst.clear();
  chainRows.clear();
  for (int y = 0; y < rows; ++y) {
    const size_t c0 = starts[static_cast<size_t>(y)], c1 = starts[static_cast<size_t>(y) + 1];
    // The row above's runs (none above the first row).
    const size_t p0 = y > 0 ? starts[static_cast<size_t>(y) - 1] : c0, p1 = c0;
    continued.assign(p1 - p0, 0);
    size_t p = p0;
    for (size_t i = c0; i < c1; ++i) {
      const Run b = runs[i];
      while (p < p1 && runs[p].second + 1 < b.first) ++p;
      int chain = -1;
      for (size_t q = p; q < p1 && runs[q].first <= b.second + 1; ++q)
        if (!continued[q - p0]) {
          continued[q - p0] = 1;
          chain = chainOf[q];
          ++chainRows[static_cast<size_t>(chain)];
          break;
        }
      if (chain < 0) {
        chain = static_cast<int>(chainFirst.size());
        chainFirst.push_back(y);
        chainRows.push_back(1);
      }
      chainOf[i] = chain;
    }
  }
  auto& chainAt = scratch.chainAt;
  auto& chainStart = scratch.chainStart;
  auto& chainEnd = scratch.chainEnd;
  chainAt.resize(chainFirst.size());
  int at = 0;
  for (size_t c = 0; c < chainFirst.size(); ++c) {
    chainAt[c] = at;
    at += chainRows[c];
  }
  chainStart.resize(static_cast<size_t>(at));
  chainEnd.resize(static_cast<size_t>(at));
  for (int y = 0; y < rows; ++y)
    for (size_t i = starts[static_cast<size_t>(y)]; i < starts[static_cast<size_t>(y) + 1]; ++i) {
      const size_t c = static_cast<size_t>(chainOf[i]);
      const size_t k = static_cast<size_t>(chainAt[c] + y - chainFirst[c]);
      chainStart[k] = runs[i].first;
      chainEnd[k] = runs[i].second;
    }
}

// The pixels x of each row of the picture of `rows` x `cols` where the
// ellipse's rows (`spans`, as the scratch's lists of their ends: rows that
// follow one another from its top, each holding its anchor's column), laid
// with the anchor on x, meet a run of the chains LinkChains made: per row
// the runs of those x (`out`, row y's from outStarts[y]). A chain's runs, each
// grown by the ellipse's row laid on it, cover one stretch of a row (two
// rows' runs that touch, grown round themselves, overlap or touch): from
// the least of their grown starts to the largest of their grown ends; a
// row is the union of its chains' stretches.
void GrowChains(OpeningScratch& scratch, int rows, int cols, const std::vector<Span>& spans, std::vector<Run>& out,
                std::vector<size_t>& outStarts) {
  const auto& chainFirst = scratch.chainFirst;
  const auto& chainRows = scratch.chainRows;
  const auto& chainAt = scratch.chainAt;
  const int* const chainStart = scratch.chainStart.data();
  const int* const chainEnd = scratch.chainEnd.data();
  const int* const spanLo = scratch.spanLo.data();
  const int* const spanHi = scratch.spanHi.data();
  auto& active = scratch.active;
  auto& grown = scratch.grown;
  const int firstDy = spans.front().dy, lastDy = spans.back().dy;
  const size_t chains = chainFirst.size();
  active.clear();
  out.clear();
  outStarts.assign(static_cast<size_t>(rows) + 1, 0);
  size_t nextChain = 0;
  for (int y = 0; y < rows; ++y) {
    outStarts[static_cast<size_t>(y)] = out.size();
    const int top = y + firstDy, bottom = y + lastDy;
    while (nextChain < chains && chainFirst[nextChain] <= bottom) active.push_back(static_cast<int>(nextChain++));
    size_t kept = 0;
    grown.clear();
    for (size_t i = 0; i < active.size(); ++i) {
      const size_t c = static_cast<size_t>(active[i]);
      const int first = chainFirst[c], last = first + chainRows[c] - 1;
      if (last < top) continue;
      active[kept++] = static_cast<int>(c);
      const int a = std::max(first, top), b = std::min(last, bottom);
      if (a > b) continue;
      const int* const cs = chainStart + chainAt[c] + (a - first);
      const int* const ce = chainEnd + chainAt[c] + (a - first);
      const int k = a - top, n = b - a + 1;
      const int lo = std::max(PickOfDifferences<false>(cs, spanHi + k, n, INT_MAX), 0);
      const int hi = std::min(PickOfDifferences<true>(ce, spanLo + k, n, INT_MIN), cols - 1);
      if (lo <= hi) grown.emplace_back(lo, hi);
    }
    active.resize(kept);
    if (grown.empty()) continue;
    if (grown.size() > 1) std::sort(grown.begin(), grown.end());
    Run run = grown[0];
    for (size_t i = 1; i < grown.size(); ++i) {
      if (grown[i].first <= run.second + 1) {
        run.second = std::max(run.second, grown[i].second);
        continue;
      }
      out.push_back(run);
      run = grown[i];
    }
    out.push_back(run);
  }
  outStarts[static_cast<size_t>(rows)] = out.size();
}

// The opening of the picture of `rows` x `cols` whose rows' runs of 255 are
// `runs` (row y's from starts[y]) with the ellipse of `spans`, as the runs
// of the opened picture's rows (`opened`, row y's from openedStarts[y];
// neither list is one of the first two).
void OpenRunsBySpans(const std::vector<Run>& runs, const std::vector<size_t>& starts, int rows, int cols,
                     const std::vector<Span>& spans, std::vector<Run>& opened, std::vector<size_t>& openedStarts) {
  thread_local OpeningScratch scratch;
  OpenRunsBySpansIn(scratch, runs, starts, rows, cols, spans, opened, openedStarts);
}

void OpenRunsBySpansIn(OpeningScratch& scratch, const std::vector<Run>& runs, const std::vector<size_t>& starts,
                       int rows, int cols, const std::vector<Span>& spans, std::vector<Run>& opened,
                       std::vector<size_t>& openedStarts) {
  auto& eroded = scratch.eroded;
  auto& list = scratch.list;
  auto& next = scratch.next;
  auto& erodedStarts = scratch.erodedStarts;
  // A run that reaches the picture's side goes on beyond it: the erosion
  // takes what lies outside as 255.
  auto outward = [&](Run r) {
    if (r.first == 0) r.first = INT_MIN / 4;
    if (r.second == cols - 1) r.second = INT_MAX / 4;
    return r;
  };
  // The rows of the ellipse, as lists side by side for the loops below.
  const size_t count = spans.size();
  auto& spanDy = scratch.spanDy;
  auto& spanLo = scratch.spanLo;
  auto& spanHi = scratch.spanHi;
  spanDy.resize(count);
  spanLo.resize(count);
  spanHi.resize(count);
  int reachUp = 0, reachDown = 0;
  // The ellipse's rows follow one another from its top (each of its rows
  // holds a pixel): the lists below are read a stretch of rows at a time.
  bool together = true;
  for (size_t k = 0; k < count; ++k) {
    spanDy[k] = spans[k].dy;
    spanLo[k] = spans[k].lo;
    spanHi[k] = spans[k].hi;
    reachUp = std::max(reachUp, -spans[k].dy);
    reachDown = std::max(reachDown, spans[k].dy);
    together = together && spans[k].dy == spans[0].dy + static_cast<int>(k);
  }
  const int firstDy = count > 0 ? spans[0].dy : 0, rowsOfSpans = static_cast<int>(count);
  // The row of the ellipse at each offset from its anchor's row (-1: none).
  auto& spanAt = scratch.spanAt;
  spanAt.assign(static_cast<size_t>(reachUp + reachDown + 1), -1);
  for (size_t k = 0; k < count; ++k) spanAt[static_cast<size_t>(spanDy[k] + reachUp)] = static_cast<int>(k);
  // Per row (`reachUp` rows beyond the top first, `reachDown` beyond the
  // bottom last): whether it holds no run or more than one (the rows
  // before it that do, counted), and its one run's ends as the erosion
  // takes them (a row beyond the picture: ends that never win).
  const int tall = rows + reachUp + reachDown;
  auto& emptyBefore = scratch.emptyBefore;
  auto& manyBefore = scratch.manyBefore;
  auto& runFirst = scratch.runFirst;
  auto& runLast = scratch.runLast;
  emptyBefore.assign(static_cast<size_t>(rows) + 1, 0);
  manyBefore.assign(static_cast<size_t>(rows) + 1, 0);
  runFirst.assign(static_cast<size_t>(tall), INT_MIN / 2);
  runLast.assign(static_cast<size_t>(tall), INT_MAX / 2);
  // A row of more runs: its longest run (as the erosion takes it) and the
  // length of the next longest. A row of the ellipse longer than the
  // latter leaves the longest alone of them.
  auto& longest = scratch.longest;
  auto& secondLength = scratch.secondLength;
  auto& manyRows = scratch.manyRows;
  longest.resize(static_cast<size_t>(rows));
  secondLength.resize(static_cast<size_t>(rows));
  manyRows.clear();
  for (int y = 0; y < rows; ++y) {
    const size_t n = starts[static_cast<size_t>(y) + 1] - starts[static_cast<size_t>(y)];
    emptyBefore[static_cast<size_t>(y) + 1] = emptyBefore[static_cast<size_t>(y)] + (n == 0);
    manyBefore[static_cast<size_t>(y) + 1] = manyBefore[static_cast<size_t>(y)] + (n > 1);
    if (n == 1) {
      const Run r = outward(runs[starts[static_cast<size_t>(y)]]);
      runFirst[static_cast<size_t>(y + reachUp)] = r.first;
      runLast[static_cast<size_t>(y + reachUp)] = r.second;
    } else if (n > 1) {
      manyRows.push_back(y);
      int first = -1, second = -1;
      for (size_t i = starts[static_cast<size_t>(y)]; i < starts[static_cast<size_t>(y) + 1]; ++i) {
        const Run r = outward(runs[i]);
        const int length = r.second - r.first + 1;
        if (length > first) {
          second = first;
          first = length;
          longest[static_cast<size_t>(y)] = r;
        } else {
          second = std::max(second, length);
        }
      }
      secondLength[static_cast<size_t>(y)] = second;
    }
  }
  // The rows of the picture the ellipse laid on row y meets.
  auto window = [&](int y) { return std::make_pair(std::max(0, y - reachUp), std::min(rows, y + reachDown + 1)); };
  // The erosion: row y keeps x where every row of the ellipse, laid with its
  // anchor on x, lies on 255 (a row beyond the picture's top or bottom is
  // 255 throughout).
  eroded.clear();
  erodedStarts.assign(static_cast<size_t>(rows) + 1, 0);
  // The rows' runs as the erosion takes them (reaching beyond the sides
  // they touch), and the two lists a row's stretches go between: stretches
  // that neither overlap nor touch, each within a run moved by at most the
  // ellipse's reach (or reaching beyond a side), so at most one for every
  // two pixels of the picture widened by that reach, and the two beyond.
  auto& reachingRuns = scratch.reaching;
  reachingRuns.resize(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) reachingRuns[i] = outward(runs[i]);
  const Run* const reaching = reachingRuns.data();
  int reach = 0;
  for (size_t k = 0; k < count; ++k) reach = std::max({reach, std::abs(spanLo[k]), std::abs(spanHi[k])});
  list.resize(static_cast<size_t>(cols + 2 * reach) / 2 + 4);
  next.resize(list.size());
  Run* const listA = list.data();
  Run* const listB = next.data();
  for (int y = 0; y < rows; ++y) {
    erodedStarts[static_cast<size_t>(y)] = eroded.size();
    // A row without a run under the ellipse: nothing is kept. Else the rows
    // of one run each (a body's rows) keep one stretch, from the largest of
    // their starts, each moved by its row of the ellipse, to the smallest
    // of their ends (the rows of more runs have ends that never win in
    // these lists).
    const auto [top, bottom] = window(y);
    if (emptyBefore[static_cast<size_t>(bottom)] != emptyBefore[static_cast<size_t>(top)]) continue;
    const int* f = runFirst.data() + y + reachUp;
    const int* l = runLast.data() + y + reachUp;
    int lo = INT_MIN / 4, hi = INT_MAX / 4;
    if (together) {
      lo = PickOfDifferences<true>(f + firstDy, spanLo.data(), rowsOfSpans, lo);
      hi = PickOfDifferences<false>(l + firstDy, spanHi.data(), rowsOfSpans, hi);
    } else {
      for (size_t k = 0; k < count; ++k) {
        lo = std::max(lo, f[spanDy[k]] - spanLo[k]);
        hi = std::min(hi, l[spanDy[k]] - spanHi[k]);
      }
    }
    if (lo > hi) continue;
    if (manyBefore[static_cast<size_t>(bottom)] == manyBefore[static_cast<size_t>(top)]) {
      const int first = std::max(lo, 0), last = std::min(hi, cols - 1);
      if (first <= last) eroded.emplace_back(first, last);
      continue;
    }
    // That stretch, and the runs of each row of more, each shrunk by its
    // row of the ellipse, intersected in turn (what is kept is the same
    // whatever the order: stretches never touch, so the lists are the
    // same too).
    Run* kept = listA;
    Run* spare = listB;
    size_t keptCount = 1;
    kept[0] = Run(lo, hi);
    for (int m = manyBefore[static_cast<size_t>(top)]; m < manyBefore[static_cast<size_t>(bottom)]; ++m) {
      const int yy = manyRows[static_cast<size_t>(m)];
      const int k = spanAt[static_cast<size_t>(yy - y + reachUp)];
      if (k < 0) continue;
      const int sLo = spanLo[static_cast<size_t>(k)], sHi = spanHi[static_cast<size_t>(k)];
      if (secondLength[static_cast<size_t>(yy)] < sHi - sLo + 1) {
        // The other runs shrink to nothing: the list within the longest's.
        const Run& r = longest[static_cast<size_t>(yy)];
        const int from = r.first - sLo, to = r.second - sHi;
        size_t left = 0;
        for (size_t i = 0; i < keptCount; ++i) {
          const int first = std::max(kept[i].first, from), last = std::min(kept[i].second, to);
          if (first <= last) kept[left++] = Run(first, last);
        }
        keptCount = left;
        if (keptCount == 0) break;
        continue;
      }
      size_t left = 0;
      const Run* row = reaching + starts[static_cast<size_t>(yy)];
      const Run* const rowEnd = reaching + starts[static_cast<size_t>(yy) + 1];
      for (size_t i = 0; i < keptCount && row < rowEnd;) {
        const int sFirst = row->first - sLo, sLast = row->second - sHi;
        if (sFirst > sLast) {
          ++row;
          continue;
        }
        const int first = std::max(kept[i].first, sFirst), last = std::min(kept[i].second, sLast);
        if (first <= last) spare[left++] = Run(first, last);
        if (kept[i].second < sLast)
          ++i;
        else
          ++row;
      }
      std::swap(kept, spare);
      keptCount = left;
      if (keptCount == 0) break;
    }
    for (size_t i = 0; i < keptCount; ++i) {
      const int first = std::max(kept[i].first, 0), last = std::min(kept[i].second, cols - 1);
      if (first <= last) eroded.emplace_back(first, last);
    }
  }
  erodedStarts[static_cast<size_t>(rows)] = eroded.size();
  // The dilation: row y takes x where a row of the ellipse, laid with its
  // anchor on x, meets a pixel the erosion kept (beyond the picture: 0).
  // An ellipse whose rows follow one another from its top, each holding its
  // anchor's column (the library's): the erosion's runs as chains.
  bool centred = together && count > 0;
  for (size_t k = 0; k < count; ++k) centred = centred && spanLo[k] <= 0 && spanHi[k] >= 0;
  if (centred) {
    LinkChains(scratch, eroded, erodedStarts, rows);
    GrowChains(scratch, rows, cols, spans, opened, openedStarts);
    return;
  }
  // Others: the stretches each row of the ellipse grows laid as bits in a
  // row of them (where they overlap or touch, one run of bits), whose runs
  // are then read off.
  opened.clear();
  openedStarts.assign(static_cast<size_t>(rows) + 1, 0);
  // A row of bits, one per pixel (and one word beyond), all 0 between rows.
  auto& bits = scratch.bits;
  bits.assign(static_cast<size_t>(cols) / 64 + 2, 0);
  for (int y = 0; y < rows; ++y) {
    openedStarts[static_cast<size_t>(y)] = opened.size();
    int lowest = cols, highest = -1;
    for (const Span& s : spans) {
      const int yy = y + s.dy;
      if (yy < 0 || yy >= rows) continue;
      for (size_t i = erodedStarts[static_cast<size_t>(yy)]; i < erodedStarts[static_cast<size_t>(yy) + 1]; ++i) {
        const int from = std::max(eroded[i].first - s.hi, 0), to = std::min(eroded[i].second - s.lo, cols - 1);
        if (from > to) continue;
        SetBits(bits.data(), from, to);
        lowest = std::min(lowest, from);
        highest = std::max(highest, to);
      }
    }
    if (highest < 0) continue;
    TakeBitRuns(bits.data(), lowest, highest, opened);
  }
  openedStarts[static_cast<size_t>(rows)] = opened.size();
}

// The picture of `rows` x `cols` of 0 and the runs of 255 given, into `dst`.
void PaintRuns(const std::vector<Run>& runs, const std::vector<size_t>& starts, int rows, int cols, cv::Mat& dst) {
  dst.create(rows, cols, CV_8UC1);
  for (int y = 0; y < rows; ++y) {
    uint8_t* out = dst.ptr<uint8_t>(y);
    std::memset(out, 0, static_cast<size_t>(cols));
    for (size_t i = starts[static_cast<size_t>(y)]; i < starts[static_cast<size_t>(y) + 1]; ++i)
      std::memset(out + runs[i].first, 255, static_cast<size_t>(runs[i].second - runs[i].first + 1));
  }
}

}  // namespace

void OpenWithEllipse(const cv::Mat& src, cv::Mat& dst, int size) {
  auto library = [&] {
    cv::morphologyEx(src, dst, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
  };
  if (src.type() != CV_8UC1 || src.empty() || size < 1) return library();
  const std::vector<Span>* spans = nullptr;
  if (!EllipseSpans(size, spans)) return library();
  thread_local std::vector<Run> runs, opened;
  thread_local std::vector<size_t> starts, openedStarts;
  if (!RowRuns(src, runs, starts)) return library();
  OpenRunsBySpans(runs, starts, src.rows, src.cols, *spans, opened, openedStarts);
  PaintRuns(opened, openedStarts, src.rows, src.cols, dst);
}

void OpenWithEllipseGroundBeyond(const cv::Mat& src, cv::Mat& dst, int size) {
  // (A window of a larger picture is the library's: it erodes against that
  // picture's pixels beyond the window's sides.)
  if (src.empty() || src.depth() != CV_8U || src.channels() != 1 || size < 1 || src.isSubmatrix()) {
    cv::morphologyEx(src, dst, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return;
  }
  // The frame reaches farther than the ellipse from its anchor: every
  // pixel of the picture is eroded against 0 beyond its sides, the frame
  // erodes to 0 (each of its pixels is 0 and under the ellipse's anchor),
  // so the dilation takes nothing from it.
  thread_local cv::Mat framed;
  cv::copyMakeBorder(src, framed, size, size, size, size, cv::BORDER_CONSTANT, cv::Scalar(0));
  OpenWithEllipse(framed, framed, size);
  framed(cv::Rect(size, size, src.cols, src.rows)).copyTo(dst);
}

bool OpenRunsWithEllipseGroundBeyond(const cv::Mat& src, PixelRuns& dst, int size) {
  if (src.empty() || src.type() != CV_8UC1 || size < 1 || src.isSubmatrix()) return false;
  const std::vector<Span>* spans = nullptr;
  if (!EllipseSpans(size, spans)) return false;
  thread_local std::vector<Run> runs, opened;
  thread_local std::vector<size_t> starts, openedStarts;
  if (!RowRuns(src, runs, starts)) return false;
  // The picture framed with 0 as wide as the ellipse (as
  // OpenWithEllipseGroundBeyond frames it), as runs: its rows moved down
  // and right by the frame.
  const int rows = src.rows + 2 * size, cols = src.cols + 2 * size;
  thread_local std::vector<size_t> framedStarts;
  framedStarts.assign(static_cast<size_t>(rows) + 1, runs.size());
  for (int y = 0; y < rows; ++y) {
    const int own = y - size;
    framedStarts[static_cast<size_t>(y)] =
        own < 0 ? 0 : own >= src.rows ? runs.size() : starts[static_cast<size_t>(own)];
  }
  for (Run& r : runs) r.first += size, r.second += size;
  OpenRunsBySpans(runs, framedStarts, rows, cols, *spans, opened, openedStarts);
  // Cut back out: the picture's rows, each run within its columns.
  dst.rows = src.rows;
  dst.cols = src.cols;
  dst.runs.clear();
  dst.starts.assign(static_cast<size_t>(src.rows) + 1, 0);
  for (int y = 0; y < src.rows; ++y) {
    dst.starts[static_cast<size_t>(y)] = dst.runs.size();
    const size_t row = static_cast<size_t>(y + size);
    for (size_t i = openedStarts[row]; i < openedStarts[row + 1]; ++i) {
      const int first = std::max(opened[i].first, size) - size;
      const int last = std::min(opened[i].second, size + src.cols - 1) - size;
      if (first <= last) dst.runs.emplace_back(first, last);
    }
  }
  dst.starts[static_cast<size_t>(src.rows)] = dst.runs.size();
  return true;
}

void CloseWithEllipse(const cv::Mat& src, cv::Mat& dst, int size) {
  auto library = [&] {
    cv::morphologyEx(src, dst, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(size, size)));
  };
  if (src.empty() || src.type() != CV_8UC1 || size < 1 || src.isSubmatrix()) return library();
  thread_local cv::Mat complement;
  cv::bitwise_not(src, complement);
  // (Of other values too: the largest of the complement is the smallest
  // of the picture, complemented, and the opening of the complement
  // OpenWithEllipse gives the library.)
  OpenWithEllipse(complement, complement, size);
  cv::bitwise_not(complement, dst);
}

void OpenRunsWithEllipse(const PixelRuns& src, PixelRuns& dst, int size) {
  CV_Assert(&src != &dst && src.starts.size() == static_cast<size_t>(src.rows) + 1);
  dst.rows = src.rows;
  dst.cols = src.cols;
  const std::vector<Span>* spans = nullptr;
  if (src.rows == 0 || src.cols == 0) {
    dst.runs.clear();
    dst.starts.assign(static_cast<size_t>(src.rows) + 1, 0);
    return;
  }
  if (size >= 1 && EllipseSpans(size, spans)) {
    OpenRunsBySpans(src.runs, src.starts, src.rows, src.cols, *spans, dst.runs, dst.starts);
    return;
  }
  // The library's opening of the picture the runs make.
  cv::Mat picture;
  PaintRuns(src.runs, src.starts, src.rows, src.cols, picture);
  OpenWithEllipse(picture, picture, size);
  RowRuns(picture, dst.runs, dst.starts);
}

namespace {

// The openings remembered in the recognition under way.
struct Opened {
  int size = -1;
  PixelRuns given, opened;
};
constexpr size_t kRemembered = 16;
thread_local std::array<Opened, kRemembered> remembered;
thread_local size_t nextRemembered = 0;

}  // namespace

void ForgetRememberedOpenings() {
  for (Opened& o : remembered) o.size = -1;
  nextRemembered = 0;
}

void OpenRunsWithEllipseRemembered(const PixelRuns& src, PixelRuns& dst, int size) {
  CV_Assert(&src != &dst);
  for (const Opened& o : remembered)
    if (o.size == size && o.given.rows == src.rows && o.given.cols == src.cols && o.given.starts == src.starts &&
        o.given.runs == src.runs) {
      dst.rows = o.opened.rows;
      dst.cols = o.opened.cols;
      dst.runs = o.opened.runs;
      dst.starts = o.opened.starts;
      return;
    }
  OpenRunsWithEllipse(src, dst, size);
  Opened& o = remembered[nextRemembered];
  nextRemembered = (nextRemembered + 1) % kRemembered;
  o.size = size;
  o.given.rows = src.rows;
  o.given.cols = src.cols;
  o.given.runs = src.runs;
  o.given.starts = src.starts;
  o.opened.rows = dst.rows;
  o.opened.cols = dst.cols;
  o.opened.runs = dst.runs;
  o.opened.starts = dst.starts;
}

}  // namespace smt::vision
