#pragma once
// Steps over a row's pixels of 0 thirty-two (and sixty-four) at a time, for
// the row-run walks of the blob labels and the ellipse opening. Call only
// where the processor has AVX2 (ProcessorHasAvx2).
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include <cstdint>

namespace smt::vision {

// Bit i set where pixel i of the 32 at `p` equals `v`'s.
__attribute__((target("avx2"))) inline uint32_t EqualMask(const uint8_t* p, __m256i v) {
  return static_cast<uint32_t>(
      _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), v)));
}

// The first pixel at or after `x` that is not 0, or `cols`.
__attribute__((target("avx2"))) inline int SkipZerosAvx2(const uint8_t* p, int x, int cols) {
  const __m256i zero = _mm256_setzero_si256();
  for (;;) {
    if (x + 64 <= cols) {
      const __m256i both = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)),
                                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + 32)));
      if (_mm256_testz_si256(both, both)) {
        x += 64;
        continue;
      }
    }
    if (x + 32 > cols) {
      while (x < cols && p[x] == 0) ++x;
      return x;
    }
    const uint32_t z = EqualMask(p + x, zero);
    if (z != 0xFFFFFFFFu) return x + __builtin_ctz(~z);
    x += 32;
  }
}

}  // namespace smt::vision
#endif
