// The grey of an 8-bit picture at a point between pixels.
#pragma once

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vision/ProcessorFeatures.h"

namespace smt::vision {

// Bilinear between the four pixels round (x, y); NaN outside the picture.
inline double GreyAt(const cv::Mat& grey, double x, double y) {
  if (!(x >= 0.0 && y >= 0.0 && x <= grey.cols - 1.0 && y <= grey.rows - 1.0))
    return std::numeric_limits<double>::quiet_NaN();
  const int x0 = std::min(static_cast<int>(x), grey.cols - 2), y0 = std::min(static_cast<int>(y), grey.rows - 2);
  const double fx = x - x0, fy = y - y0;
  const uint8_t* a = grey.ptr<uint8_t>(y0);
  const uint8_t* b = grey.ptr<uint8_t>(y0 + 1);
  return (1 - fy) * ((1 - fx) * a[x0] + fx * a[x0 + 1]) + fy * ((1 - fx) * b[x0] + fx * b[x0 + 1]);
}

#if defined(__x86_64__) || defined(__i386__)
namespace bilinear_detail {
// GreysAlong's points from `i` on, four at a time while four are left:
// returns where it stopped. Each point's two pixels of a row are read as
// one word of four (a point whose word would reach past its row is worked
// out alone, as GreyAt does).
__attribute__((target("avx2"))) inline int GreysAlongAvx2(const cv::Mat& grey, cv::Point2d base, cv::Point2d dir,
                                                           const double* along, int count, double* out) {
  const uint8_t* const data = grey.data;
  const size_t step = grey.step[0];
  const int cols = grey.cols, rows = grey.rows;
  const __m256d bx = _mm256_set1_pd(base.x), by = _mm256_set1_pd(base.y);
  const __m256d dx = _mm256_set1_pd(dir.x), dy = _mm256_set1_pd(dir.y);
  const __m256d zero = _mm256_setzero_pd(), one = _mm256_set1_pd(1.0);
  const __m256d lastX = _mm256_set1_pd(cols - 1.0), lastY = _mm256_set1_pd(rows - 1.0);
  const __m256d nan = _mm256_set1_pd(std::numeric_limits<double>::quiet_NaN());
  const __m128i lastX0 = _mm_set1_epi32(cols - 2), lastY0 = _mm_set1_epi32(rows - 2);
  const __m128i lastWord = _mm_set1_epi32(cols - 4), rowStep = _mm_set1_epi32(static_cast<int>(step));
  const __m128i low = _mm_set1_epi32(0xFF);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m256d s = _mm256_loadu_pd(along + i);
    const __m256d x = _mm256_add_pd(bx, _mm256_mul_pd(dx, s)), y = _mm256_add_pd(by, _mm256_mul_pd(dy, s));
    const __m256d in = _mm256_and_pd(
        _mm256_and_pd(_mm256_cmp_pd(x, zero, _CMP_GE_OQ), _mm256_cmp_pd(y, zero, _CMP_GE_OQ)),
        _mm256_and_pd(_mm256_cmp_pd(x, lastX, _CMP_LE_OQ), _mm256_cmp_pd(y, lastY, _CMP_LE_OQ)));
    if (_mm256_movemask_pd(in) == 0) {
      _mm256_storeu_pd(out + i, nan);
      continue;
    }
    // A point outside reads the picture's first pixels (its grey is not
    // kept).
    const __m256d xs = _mm256_blendv_pd(zero, x, in), ys = _mm256_blendv_pd(zero, y, in);
    const __m128i x0 = _mm_min_epi32(_mm256_cvttpd_epi32(xs), lastX0);
    const __m128i y0 = _mm_min_epi32(_mm256_cvttpd_epi32(ys), lastY0);
    if (_mm_movemask_epi8(_mm_cmpgt_epi32(x0, lastWord)) != 0) {
      for (int k = i; k < i + 4; ++k) {
        const cv::Point2d q = base + dir * along[k];
        out[k] = GreyAt(grey, q.x, q.y);
      }
      continue;
    }
    const __m128i at = _mm_add_epi32(_mm_mullo_epi32(y0, rowStep), x0);
    const __m128i wa = _mm_i32gather_epi32(reinterpret_cast<const int*>(data), at, 1);
    const __m128i wb = _mm_i32gather_epi32(reinterpret_cast<const int*>(data + step), at, 1);
    const __m256d a0 = _mm256_cvtepi32_pd(_mm_and_si128(wa, low));
    const __m256d a1 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(wa, 8), low));
    const __m256d b0 = _mm256_cvtepi32_pd(_mm_and_si128(wb, low));
    const __m256d b1 = _mm256_cvtepi32_pd(_mm_and_si128(_mm_srli_epi32(wb, 8), low));
    const __m256d fx = _mm256_sub_pd(xs, _mm256_cvtepi32_pd(x0)), fy = _mm256_sub_pd(ys, _mm256_cvtepi32_pd(y0));
    const __m256d gx = _mm256_sub_pd(one, fx), gy = _mm256_sub_pd(one, fy);
    const __m256d top = _mm256_add_pd(_mm256_mul_pd(gx, a0), _mm256_mul_pd(fx, a1));
    const __m256d bottom = _mm256_add_pd(_mm256_mul_pd(gx, b0), _mm256_mul_pd(fx, b1));
    const __m256d g = _mm256_add_pd(_mm256_mul_pd(gy, top), _mm256_mul_pd(fy, bottom));
    _mm256_storeu_pd(out + i, _mm256_blendv_pd(nan, g, in));
  }
  return i;
}
}  // namespace bilinear_detail
#endif

// The greys at the points base + dir * along[i], i < count, each as
// GreyAt gives it (NaN outside the picture), into out[i]. Four points are
// worked out at a time where the processor has AVX2, by the same
// operations in the same order (no fused multiply-adds): the same greys to
// the bit.
inline void GreysAlong(const cv::Mat& grey, cv::Point2d base, cv::Point2d dir, const double* along, int count,
                       double* out) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // (The four points' places in the picture are counted in 32 bits.)
  if (grey.cols >= 2 && grey.rows >= 2 && grey.step[0] * static_cast<size_t>(grey.rows) <= INT32_MAX &&
      ProcessorHasAvx2())
    i = bilinear_detail::GreysAlongAvx2(grey, base, dir, along, count, out);
#endif
  for (; i < count; ++i) {
    const cv::Point2d q = base + dir * along[i];
    out[i] = GreyAt(grey, q.x, q.y);
  }
}

}  // namespace smt::vision
