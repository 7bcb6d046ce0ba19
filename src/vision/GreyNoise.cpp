#include "vision/GreyNoise.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "vision/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace smt::vision {

namespace {

// The median of the differences counted by value (`n` of them): the
// smallest difference at or below which half of them lie.
double MedianOfCounts(const std::array<uint32_t, 256>& h, uint64_t n) {
  uint64_t seen = 0;
  int median = 0;
  for (; median < 256; ++median) {
    seen += h[static_cast<size_t>(median)];
    if (2 * seen >= n) break;
  }
  // |a - b| of two samples of sd s has the median 0.954 s.
  return median / 0.954;
}

double NoiseByTables(const cv::Mat& grey) {
  // Four tables side by side: equal differences one after the other would
  // otherwise wait on each other's increment.
  std::array<uint32_t, 4 * 256> t{};
  uint64_t n = 0;
  const int pairs = grey.cols / 2;
  for (int y = 0; y < grey.rows; y += 2) {
    const uint8_t* p = grey.ptr<uint8_t>(y);
    int k = 0;
    for (; k + 4 <= pairs; k += 4, p += 8) {
      ++t[static_cast<size_t>(std::abs(p[0] - p[1]))];
      ++t[256 + static_cast<size_t>(std::abs(p[2] - p[3]))];
      ++t[512 + static_cast<size_t>(std::abs(p[4] - p[5]))];
      ++t[768 + static_cast<size_t>(std::abs(p[6] - p[7]))];
    }
    for (; k < pairs; ++k, p += 2) ++t[static_cast<size_t>(std::abs(p[0] - p[1]))];
    n += static_cast<uint64_t>(pairs);
  }
  if (n == 0) return 0.0;
  std::array<uint32_t, 256> h{};
  for (size_t i = 0; i < 256; ++i) h[i] = t[i] + t[256 + i] + t[512 + i] + t[768 + i];
  return MedianOfCounts(h, n);
}

#if defined(__x86_64__) || defined(__i386__)
// The pairs' differences, sixteen pairs a step (in no particular order:
// only their counts matter), into `out`; returns how many.
__attribute__((target("avx2"))) size_t PairDifferencesAvx2(const cv::Mat& grey, std::vector<uint8_t>& out) {
  const int pairs = grey.cols / 2;
  const size_t rows = static_cast<size_t>((grey.rows + 1) / 2);
  out.resize(rows * static_cast<size_t>(pairs) + 32);
  uint8_t* d = out.data();
  const __m256i low = _mm256_set1_epi16(0x00FF);
  for (int y = 0; y < grey.rows; y += 2) {
    const uint8_t* p = grey.ptr<uint8_t>(y);
    int k = 0;
    for (; k + 16 <= pairs; k += 16, p += 32, d += 16) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      const __m256i a = _mm256_and_si256(v, low), b = _mm256_srli_epi16(v, 8);
      const __m256i diff = _mm256_abs_epi16(_mm256_sub_epi16(a, b));
      const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(diff), _mm256_extracti128_si256(diff, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), bytes);
    }
    for (; k < pairs; ++k, p += 2) *d++ = static_cast<uint8_t>(std::abs(p[0] - p[1]));
  }
  return static_cast<size_t>(d - out.data());
}

// How many of the differences are `level` or less.
__attribute__((target("avx2"))) uint64_t CountUpToAvx2(const uint8_t* d, size_t n, uint8_t level) {
  const __m256i top = _mm256_set1_epi8(static_cast<char>(level));
  uint64_t count = 0;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i within = _mm256_cmpeq_epi8(_mm256_min_epu8(v, top), v);
    count += static_cast<uint64_t>(std::popcount(static_cast<uint32_t>(_mm256_movemask_epi8(within))));
  }
  for (; i < n; ++i) count += d[i] <= level ? 1 : 0;
  return count;
}

// The same median without the tables: the smallest level at or below which
// half the differences lie, found by halving the range of levels (each
// step one count over the differences kept).
double NoiseByHalvingAvx2(const cv::Mat& grey) {
  thread_local std::vector<uint8_t> differences;
  const size_t n = PairDifferencesAvx2(grey, differences);
  if (n == 0) return 0.0;
  int lo = 0, hi = 255;  // the median lies in lo..hi
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (2 * CountUpToAvx2(differences.data(), n, static_cast<uint8_t>(mid)) >= n)
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo / 0.954;
}
#endif

}  // namespace

double GreyNoiseLevel(const cv::Mat& grey) {
  CV_Assert(grey.type() == CV_8UC1);
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorHasAvx2()) return NoiseByHalvingAvx2(grey);
#endif
  return NoiseByTables(grey);
}

}  // namespace smt::vision
