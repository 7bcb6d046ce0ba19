#include "vision/SquareSmooth.h"
#include "vision/ProcessorFeatures.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace smt::vision {

namespace {

constexpr int kOuter = 22, kNear = 62, kMiddle = 88;  // the kernel, in 1/256

// Where a place beyond the edge takes its pixel from (the edge reflected
// without repeating its own pixel).
int Reflect(int i, int n) {
  if (n == 1) return 0;
  while (i < 0 || i >= n) {
    if (i < 0) i = -i;
    if (i >= n) i = 2 * n - 2 - i;
  }
  return i;
}

#if defined(__x86_64__) || defined(__i386__)
// One row along: `p` the row with two reflected pixels before and after
// it, `h` half the sums in 1/256 (every weight is even; at most
// 255 * 128, so they fit a signed 16-bit word).
__attribute__((target("avx2"))) void AlongRowAvx2(const uint8_t* p, int16_t* h, int cols) {
  const __m256i kO = _mm256_set1_epi16(kOuter / 2), kN = _mm256_set1_epi16(kNear / 2);
  const __m256i kM = _mm256_set1_epi16(kMiddle / 2);
  for (int x = 0;; x += 16) {
    if (x + 16 > cols) x = cols - 16;
#define SMT_AT(k) _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x + (k))))
    const __m256i outer = _mm256_add_epi16(SMT_AT(0), SMT_AT(4));
    const __m256i near = _mm256_add_epi16(SMT_AT(1), SMT_AT(3));
    const __m256i v = _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(outer, kO), _mm256_mullo_epi16(near, kN)),
                                       _mm256_mullo_epi16(SMT_AT(2), kM));
#undef SMT_AT
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + x), v);
    if (x + 16 == cols) return;
  }
}

// Down the columns from five rows of halved sums: (sum of weight times
// half-sum + 2^14) >> 15, which is the library's (sum of weight times sum
// + 2^15) >> 16; in pairs of words multiplied and added into 32 bits.
__attribute__((target("avx2"))) void DownAvx2(const int16_t* const h[5], uint8_t* out, int cols) {
  const __m256i kO = _mm256_set1_epi16(kOuter), kN = _mm256_set1_epi16(kNear);
  // The middle row paired with 1, weighed with the rounding's half.
  const __m256i kM = _mm256_set1_epi32(static_cast<int>((16384u << 16) | static_cast<unsigned>(kMiddle)));
  const __m256i one = _mm256_set1_epi16(1);
  for (int x = 0;; x += 16) {
    if (x + 16 > cols) x = cols - 16;
#define SMT_AT(k) _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h[k] + x))
    const __m256i r0 = SMT_AT(0), r1 = SMT_AT(1), r2 = SMT_AT(2), r3 = SMT_AT(3), r4 = SMT_AT(4);
#undef SMT_AT
    const __m256i lo = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(r0, r4), kO),
                         _mm256_madd_epi16(_mm256_unpacklo_epi16(r1, r3), kN)),
        _mm256_madd_epi16(_mm256_unpacklo_epi16(r2, one), kM));
    const __m256i hi = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(r0, r4), kO),
                         _mm256_madd_epi16(_mm256_unpackhi_epi16(r1, r3), kN)),
        _mm256_madd_epi16(_mm256_unpackhi_epi16(r2, one), kM));
    // Within each half the low and high pairs pack back in order.
    const __m256i words = _mm256_packs_epi32(_mm256_srli_epi32(lo, 15), _mm256_srli_epi32(hi, 15));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(bytes));
    if (x + 16 == cols) return;
  }
}

// Sixteen pixels' grey from their 48 bytes at `p` (reads 52 bytes).
__attribute__((target("avx2"))) inline __m128i GreySixteen(const uint8_t* p) {
  const __m256i bgMask = _mm256_setr_epi8(0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1,  //
                                          0, -1, 1, -1, 3, -1, 4, -1, 6, -1, 7, -1, 9, -1, 10, -1);
  const __m256i rMask = _mm256_setr_epi8(2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1,  //
                                         2, -1, -1, -1, 5, -1, -1, -1, 8, -1, -1, -1, 11, -1, -1, -1);
  const __m256i bgWeights = _mm256_set1_epi32(static_cast<int>((19235u << 16) | 3735u));
  const __m256i rWeights = _mm256_set1_epi32(9798);
  const __m256i half = _mm256_set1_epi32(1 << 14);
  __m256i eight[2];
  for (int k = 0; k < 2; ++k) {
    // Four pixels in each half: bytes 0-11 of each 16 loaded.
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 24 * k + 12),
                                          reinterpret_cast<const __m128i*>(p + 24 * k));
    const __m256i s = _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, bgMask), bgWeights),
                                       _mm256_madd_epi16(_mm256_shuffle_epi8(v, rMask), rWeights));
    eight[k] = _mm256_srli_epi32(_mm256_add_epi32(s, half), 15);
  }
  const __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(eight[0], eight[1]), 0xD8);
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
}

__attribute__((target("avx2"))) void GreyRowAvx2(const uint8_t* p, uint8_t* q, int cols) {
  // The last block ends at the row's end; a block whose reads would pass
  // it is taken from a copy.
  for (int x = 0; x < cols; x += 16) {
    x = std::min(x, cols - 16);
    if (3 * x + 52 <= 3 * cols) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), GreySixteen(p + 3 * x));
    } else {
      uint8_t last[64] = {};
      std::memcpy(last, p + 3 * x, 48);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(q + x), GreySixteen(last));
    }
  }
}
#endif

}  // namespace

void GreyOfColourSquare(const cv::Mat& src, cv::Mat& dst) {
  CV_Assert(src.type() == CV_8UC3);
  bool own = src.cols >= 16 && (dst.empty() || dst.data != src.data);
#if defined(__x86_64__) || defined(__i386__)
  own = own && smt::vision::ProcessorHasAvx2();
#else
  own = false;
#endif
  if (!own) {
    cv::cvtColor(src, dst, cv::COLOR_BGR2GRAY);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  dst.create(src.rows, src.cols, CV_8UC1);
  for (int y = 0; y < src.rows; ++y) GreyRowAvx2(src.ptr<uint8_t>(y), dst.ptr<uint8_t>(y), src.cols);
#endif
}

void SmoothSquare5x5(const cv::Mat& src, cv::Mat& dst) {
  CV_Assert(src.type() == CV_8UC1);
  CV_Assert(dst.empty() || dst.data != src.data);
  const int rows = src.rows, cols = src.cols;
  bool own = cols >= 16 && rows >= 1 && !src.isSubmatrix();
#if defined(__x86_64__) || defined(__i386__)
  own = own && smt::vision::ProcessorHasAvx2();
#else
  own = false;
#endif
  if (!own) {
    cv::GaussianBlur(src, dst, cv::Size(5, 5), 1.2);
    return;
  }
#if defined(__x86_64__) || defined(__i386__)
  dst.create(rows, cols, CV_8UC1);
  // The row with its reflected pixels, and the five latest rows' sums
  // along (source row r in slot r % 5), kept per thread.
  thread_local std::vector<uint8_t> padded;
  thread_local std::vector<int16_t> along;
  padded.resize(static_cast<size_t>(cols) + 4);
  along.resize(static_cast<size_t>(5) * static_cast<size_t>(cols));
  auto slot = [&](int r) { return along.data() + static_cast<size_t>(r % 5) * static_cast<size_t>(cols); };
  int done = -1;  // the last source row summed along
  auto alongUpTo = [&](int r) {
    for (; done < r; ++done) {
      const uint8_t* s = src.ptr<uint8_t>(done + 1);
      std::memcpy(padded.data() + 2, s, static_cast<size_t>(cols));
      padded[0] = s[Reflect(-2, cols)];
      padded[1] = s[Reflect(-1, cols)];
      padded[static_cast<size_t>(cols) + 2] = s[Reflect(cols, cols)];
      padded[static_cast<size_t>(cols) + 3] = s[Reflect(cols + 1, cols)];
      AlongRowAvx2(padded.data(), slot(done + 1), cols);
    }
  };
  for (int y = 0; y < rows; ++y) {
    alongUpTo(std::min(y + 2, rows - 1));
    const int16_t* h[5];
    for (int k = 0; k < 5; ++k) h[k] = slot(Reflect(y + k - 2, rows));
    DownAvx2(h, dst.ptr<uint8_t>(y), cols);
  }
#endif
}

}  // namespace smt::vision
