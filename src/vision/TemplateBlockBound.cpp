// Halving by 2 x 2 averages, the frame's channel sums, and the search
// bounded by block sums.
#include "vision/TemplateSearchInternal.h"


#include <algorithm>
#include <array>
#include <cfloat>
#include <limits>
#include <map>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>
#include <vector>

namespace smt::vision {

using namespace tsearch;

namespace {

// ---- The search bounded by block sums -----------------------------------------
//
// Split a place's centred template T and centred window W each into the part
// that is the same on every channel and on every f x f block (the blocks laid
// from the window's corner) and the rest. The two parts are at right angles,
// so with tau = |T_blocks| / |T|, rho = |W_blocks| / |W|, c the correlation
// of the two block pictures and c' that of the rests (at most 1),
//   score = tau rho c + sqrt(1 - tau^2) sqrt(1 - rho^2) c'
//        <= sqrt(1 - tau^2 (1 - c^2))     (c >= 0; sqrt(1 - tau^2) for c < 0)
// whatever the window's share rho. The block picture of a window is read
// from the frame's block sums (of all channels) at the place, every f-th
// pixel: no phase of the block grid is left out. A place whose bound stays
// below the best score known cannot be the best; the bound of a coarse block
// size is computed for every place, the places it keeps are bounded again
// with finer blocks, and those left are scored at full resolution. Nothing
// but this reasoning and the rounding of the bounds is assumed (no bound on
// what averaging keeps of the template), so a template whose contrast is
// mostly fine grain or noise is searched this way too.

// Places scored at full resolution at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxBoundedPlaces = 3000;
// Places kept by the coarse bound at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxCoarsePlaces = 20000;
// Rows of the coarse map sampled first (see SearchByBlockBound).
constexpr int kSampleRows = 8;
// Rows of places looked at before the frame's integral is made (see
// SearchByBlockBound).
constexpr int kSparseRows = 32;

#ifdef SMT_TEMPLATE_AVX2

// BlockLevel::CorrelationRow's four-place loop eight places at a time: per
// place the same float operations in the same order (a product and a sum,
// never fused), so each value is the one the narrower loop gives. `sums`
// points at the block sum of the row's first place, `step` floats apart
// from row to row. Returns the first place not done; `most` rises to the
// largest value stored.
__attribute__((target("avx2"))) int CorrelationRowAvx2(const float* sums, size_t step, const float* weights, int bw,
                                                       int bh, int f, float invNorm, float invBlocks, int n,
                                                       float* out, float& most) {
  int x = 0;
  __m256 vMost = _mm256_set1_ps(most);
  const __m256 one = _mm256_set1_ps(1.f), minusOne = _mm256_set1_ps(-1.f);
  const __m256 share = _mm256_set1_ps(1e-2f), vInvNorm = _mm256_set1_ps(invNorm), vInvBlocks = _mm256_set1_ps(invBlocks);
  for (; x + 8 <= n; x += 8) {
    __m256 num = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps();
    for (int j = 0; j < bh; ++j) {
      const float* row = sums + static_cast<size_t>(j) * f * step + x;
      const float* w = weights + static_cast<size_t>(j) * bw;
      for (int i = 0; i < bw; ++i) {
        const __m256 v = _mm256_loadu_ps(row + i * f);
        num = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(w[i]), v), num);
        s1 = _mm256_add_ps(s1, v);
        s2 = _mm256_add_ps(_mm256_mul_ps(v, v), s2);
      }
    }
    const __m256 spread = _mm256_sub_ps(s2, _mm256_mul_ps(_mm256_mul_ps(s1, s1), vInvBlocks));
    const __m256 usable = _mm256_cmp_ps(spread, _mm256_mul_ps(s2, share), _CMP_GT_OQ);
    __m256 c = _mm256_div_ps(_mm256_mul_ps(num, vInvNorm), _mm256_sqrt_ps(_mm256_blendv_ps(one, spread, usable)));
    c = _mm256_min_ps(_mm256_max_ps(c, minusOne), one);
    c = _mm256_blendv_ps(one, c, usable);
    _mm256_storeu_ps(out + x, c);
    vMost = _mm256_max_ps(vMost, c);
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, vMost);
  for (const float v : lanes) most = std::max(most, v);
  return x;
}
#endif

// The template and frame seen through blocks of one size.
class BlockLevel {
 public:
  // `integral`: the integral (CV_64F) of the frame's channel sums less
  // their mean; `templGrey` the template's channel sums (CV_32F). With
  // `everyPlace` the block sums of every place are laid out for rows of
  // places; else single places read them from the integral.
  BlockLevel(const cv::Mat& integral, const cv::Mat& templGrey, int factor, int channels, double templEnergy,
             bool everyPlace)
      : f_(factor), bw_(templGrey.cols / factor), bh_(templGrey.rows / factor), integral_(integral) {
    if (everyPlace) {
      const int rows = integral.rows - f_, cols = integral.cols - f_;
      sums_ = Kept(Stores().blockSumsOrPatternRows, {cols, rows}, CV_32F);
      for (int y = 0; y < rows; ++y) {
        const double* top = integral.ptr<double>(y);
        const double* bottom = integral.ptr<double>(y + f_);
        float* out = sums_.ptr<float>(y);
        for (int x = 0; x < cols; ++x)
          out[x] = static_cast<float>(bottom[x + f_] - bottom[x] - top[x + f_] + top[x]);
      }
    }
    cv::Mat blocks;
    cv::resize(templGrey, blocks, cv::Size(bw_, bh_), 0, 0, cv::INTER_AREA);
    blocks *= static_cast<double>(f_) * f_;  // block sums
    const cv::Scalar mean = cv::mean(blocks);
    weights_.resize(static_cast<size_t>(bw_) * bh_);
    double norm2 = 0;
    for (int j = 0; j < bh_; ++j)
      for (int i = 0; i < bw_; ++i) {
        const double a = blocks.at<float>(j, i) - mean[0];
        weights_[static_cast<size_t>(j) * bw_ + i] = static_cast<float>(a);
        norm2 += a * a;
      }
    norm_ = std::sqrt(norm2);
    // The blocks' share of the template's contrast: each block sum stands
    // for f * f * channels pixels.
    tau2_ = templEnergy > 0 ? std::min(1.0, norm2 / (static_cast<double>(f_) * f_ * channels) / templEnergy) : 0;
  }

  double Tau2() const { return tau2_; }
  int Blocks() const { return bw_ * bh_; }

  // The block correlation of one place.
  double Correlation(cv::Point at) const {
    double num = 0, s1 = 0, s2 = 0;
    for (int j = 0; j < bh_; ++j) {
      const double* top = integral_.ptr<double>(at.y + j * f_) + at.x;
      const double* bottom = integral_.ptr<double>(at.y + (j + 1) * f_) + at.x;
      const float* w = &weights_[static_cast<size_t>(j) * bw_];
      for (int i = 0; i < bw_; ++i) {
        const int x = i * f_;
        const double v = bottom[x + f_] - bottom[x] - top[x + f_] + top[x];
        num += w[i] * v;
        s1 += v;
        s2 += v * v;
      }
    }
    return Finish(num, s1, s2);
  }

  // The block correlation of a place whose block sums the caller added up:
  // `sums(j, i)` the sum of block i of block row j.
  template <class Sums>
  double CorrelationOf(Sums sums) const {
    double num = 0, s1 = 0, s2 = 0;
    for (int j = 0; j < bh_; ++j) {
      const float* w = &weights_[static_cast<size_t>(j) * bw_];
      for (int i = 0; i < bw_; ++i) {
        const double v = sums(j, i);
        num += w[i] * v;
        s1 += v;
        s2 += v * v;
      }
    }
    return Finish(num, s1, s2);
  }
  int Factor() const { return f_; }
  cv::Size BlockCount() const { return {bw_, bh_}; }

  // The block correlations of the places x0 .. x0 + n - 1 of row y; returns
  // the largest of them.
  float CorrelationRow(int y, int x0, int n, float* out) const {
    int x = 0;
    const int bw = bw_, bh = bh_, f = f_;
    float most = -1.f;
#if CV_SIMD128
    if (norm_ > 0) {
      const float invNorm = static_cast<float>(1.0 / norm_), invBlocks = 1.f / static_cast<float>(bw * bh);
#ifdef SMT_TEMPLATE_AVX2
      // Eight places at a time where the processor can, with the very
      // operations of the loop below.
      if (avx2_) {
        const float* first = sums_.ptr<float>(y) + x0;
        const size_t step = sums_.step1();
        x = CorrelationRowAvx2(first, step, weights_.data(), bw, bh, f, invNorm, invBlocks, n, out, most);
      }
#endif
      cv::v_float32x4 vMost = cv::v_setall_f32(most);
      // Four places at a time, the sums kept in registers over all blocks.
      for (; x + 4 <= n; x += 4) {
        cv::v_float32x4 num = cv::v_setzero_f32(), s1 = cv::v_setzero_f32(), s2 = cv::v_setzero_f32();
        for (int j = 0; j < bh; ++j) {
          const float* row = sums_.ptr<float>(y + j * f) + x0 + x;
          const float* w = &weights_[static_cast<size_t>(j) * bw];
          for (int i = 0; i < bw; ++i) {
            const cv::v_float32x4 v = cv::v_load(row + i * f);
            num = cv::v_fma(cv::v_setall_f32(w[i]), v, num);
            s1 += v;
            s2 = cv::v_fma(v, v, s2);
          }
        }
        // As Finish, four at a time.
        const cv::v_float32x4 spread = s2 - s1 * s1 * cv::v_setall_f32(invBlocks);
        const cv::v_float32x4 usable = spread > s2 * cv::v_setall_f32(1e-2f);
        const cv::v_float32x4 one = cv::v_setall_f32(1.f);
        cv::v_float32x4 c = num * cv::v_setall_f32(invNorm) / cv::v_sqrt(cv::v_select(usable, spread, one));
        c = cv::v_min(cv::v_max(c, cv::v_setall_f32(-1.f)), one);
        c = cv::v_select(usable, c, one);
        cv::v_store(out + x, c);
        vMost = cv::v_max(vMost, c);
      }
      most = std::max(most, cv::v_reduce_max(vMost));
    }
#endif
    for (; x < n; ++x) {
      out[x] = static_cast<float>(Correlation(cv::Point(x0 + x, y)));
      most = std::max(most, out[x]);
    }
    return most;
  }

 private:
  double Finish(double num, double s1, double s2) const {
    const double spread = s2 - s1 * s1 / Blocks();
    // A window flat in blocks says nothing, and one whose block sums are
    // mostly their common level leaves the float sums' rounding too large
    // a share of the spread: bound by 1.
    if (!(spread > 1e-2 * s2) || norm_ <= 0) return 1.0;
    return std::clamp(num / (norm_ * std::sqrt(spread)), -1.0, 1.0);
  }

  int f_, bw_, bh_;
  cv::Mat integral_, sums_;
  std::vector<float> weights_;
  double norm_ = 0, tau2_ = 0;
#ifdef SMT_TEMPLATE_AVX2
  bool avx2_ = HasAvx2();  // the loops of the thread that made the level
#endif
};

// The least block correlation of a place that may still reach `score`
// (the bound above, less its rounding); -1 when every place may.
double LeastCorrelation(double tau2, double score) {
  const double needed = score - kScoreRounding - tau2 * kCorrelationRounding;
  if (needed <= 0 || tau2 <= 0) return -1;
  const double rest = 1.0 - (1.0 - needed * needed) / tau2;
  return rest <= 0 ? -1 : std::sqrt(rest);
}

}  // namespace

namespace {

// ---- Halving ----------------------------------------------------------------
//
// A picture of 8-bit channels halved by 2 x 2 averages on the calling
// thread: each value (a + b + c + d + 2) / 4 rounded down, the very values
// the library's area resize gives when both sides halve exactly (which it
// shares out among its threads: the search runs on the calling thread
// alone, so it does not wait on threads a busy processor leaves waiting).

#ifdef SMT_TEMPLATE_AVX2
// Sixteen pixels of three channels (one per 128-bit value) laid out
// interleaved, 48 bytes at `out`.
__attribute__((target("avx2"))) inline void StoreInterleaved3(__m128i r, __m128i g, __m128i b, uchar* out) {
  // masks[q][c]: the bytes of channel c in the q-th 16 bytes out.
  static const std::array<std::array<std::array<int8_t, 16>, 3>, 3> masks = [] {
    std::array<std::array<std::array<int8_t, 16>, 3>, 3> m{};
    for (int q = 0; q < 3; ++q)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int at = 16 * q + i;
          m[q][c][i] = static_cast<int8_t>(at % 3 == c ? at / 3 : -1);
        }
    return m;
  }();
  for (int q = 0; q < 3; ++q) {
    auto mask = [&](int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[q][c].data())); };
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                                   _mm_shuffle_epi8(b, mask(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q), v);
  }
}

// (sum of the pairs of `a` and of `b` + 2) / 4 for 32 bytes each: sixteen
// 16-bit values, the pairs of the lower halves first in each half.
__attribute__((target("avx2"))) inline __m256i QuarterSums(__m256i a, __m256i b) {
  const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(a, ones), _mm256_maddubs_epi16(b, ones));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
}

// Output pixels of one row: from rows `a` and `b`; returns the first output
// pixel not done.
__attribute__((target("avx2"))) int HalveRowAvx2(const uchar* a, const uchar* b, uchar* out, int width, int cn) {
  int x = 0;
  if (cn == 1) {
    for (; x + 16 <= width; x += 16) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * x));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * x));
      const __m256i q = QuarterSums(va, vb);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
    }
  } else if (cn == 3) {
    for (; x + 16 <= width; x += 16) {
      __m256i ca[3], cb[3];
      LoadColour32(a + 6 * x, ca);
      LoadColour32(b + 6 * x, cb);
      const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(QuarterSums(ca[0], cb[0]), QuarterSums(ca[1], cb[1])),
                                                  _MM_SHUFFLE(3, 1, 2, 0));
      const __m256i q2 = QuarterSums(ca[2], cb[2]);
      const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(q2, q2), _MM_SHUFFLE(3, 1, 2, 0));
      StoreInterleaved3(_mm256_castsi256_si128(rg), _mm256_extracti128_si256(rg, 1), _mm256_castsi256_si128(bb),
                        out + 3 * x);
    }
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

}  // namespace

namespace tsearch {

// `src` (8-bit channels) halved into `dst` (of half its size, rounded
// down). Where a side does not halve exactly the library's area resize
// does it (its averages then weigh parts of pixels), and for two channels
// (which it rounds otherwise).
void HalveByAverages(const cv::Mat& src, cv::Mat& dst) {
  const cv::Size half(src.cols / 2, src.rows / 2);
  if (src.depth() != CV_8U || src.channels() == 2 || src.cols != 2 * half.width || src.rows != 2 * half.height) {
    cv::resize(src, dst, half, 0, 0, cv::INTER_AREA);
    return;
  }
  dst.create(half, src.type());
  const int cn = src.channels();
#ifdef SMT_TEMPLATE_AVX2
  const bool avx2 = HasAvx2();
#endif
  for (int y = 0; y < half.height; ++y) {
    const uchar* a = src.ptr<uchar>(2 * y);
    const uchar* b = src.ptr<uchar>(2 * y + 1);
    uchar* out = dst.ptr<uchar>(y);
    int x = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2) x = HalveRowAvx2(a, b, out, half.width, cn);
#endif
    for (; x < half.width; ++x)
      for (int k = 0; k < cn; ++k) {
        const int i = 2 * x * cn + k;
        out[x * cn + k] = static_cast<uchar>((a[i] + a[i + cn] + b[i] + b[i + cn] + 2) >> 2);
      }
  }
}

// Each pixel's channel sum less `less`, as float.
void ChannelSums(const cv::Mat& m, float less, cv::Mat& out) {
  const int cn = m.channels();
  out.create(m.rows, m.cols, CV_32F);
  for (int y = 0; y < m.rows; ++y) {
    const uchar* p = m.ptr<uchar>(y);
    float* o = out.ptr<float>(y);
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time: the sums are whole numbers below 2^24, so
    // the float values are those of the loop below.
    const cv::v_float32x4 vLess = cv::v_setall_f32(less);
    auto store = [&](const cv::v_uint16x8& lo, const cv::v_uint16x8& hi, float* dst) {
      cv::v_uint32x4 a, b, c, d;
      cv::v_expand(lo, a, b);
      cv::v_expand(hi, c, d);
      cv::v_store(dst, cv::v_cvt_f32(cv::v_reinterpret_as_s32(a)) - vLess);
      cv::v_store(dst + 4, cv::v_cvt_f32(cv::v_reinterpret_as_s32(b)) - vLess);
      cv::v_store(dst + 8, cv::v_cvt_f32(cv::v_reinterpret_as_s32(c)) - vLess);
      cv::v_store(dst + 12, cv::v_cvt_f32(cv::v_reinterpret_as_s32(d)) - vLess);
    };
    if (cn == 3) {
      for (; x + 16 <= m.cols; x += 16) {
        cv::v_uint8x16 r, g, b;
        cv::v_load_deinterleave(p + 3 * x, r, g, b);
        cv::v_uint16x8 r0, r1, g0, g1, b0, b1;
        cv::v_expand(r, r0, r1);
        cv::v_expand(g, g0, g1);
        cv::v_expand(b, b0, b1);
        store(r0 + g0 + b0, r1 + g1 + b1, o + x);
      }
    } else if (cn == 1) {
      for (; x + 16 <= m.cols; x += 16) {
        cv::v_uint16x8 lo, hi;
        cv::v_expand(cv::v_load(p + x), lo, hi);
        store(lo, hi, o + x);
      }
    }
#endif
    for (; x < m.cols; ++x) {
      int sum = 0;
      for (int k = 0; k < cn; ++k) sum += p[x * cn + k];
      o[x] = static_cast<float>(sum) - less;
    }
  }
}

// The frame's channel sums less their mean (CV_32F, in the thread's kept
// memory), made once for a search: the block bound and the channel-sum
// bound both take them.
#ifdef SMT_TEMPLATE_AVX2
// ChannelSums' whole-number sums (`less` 0) of a three-channel picture 32
// pixels at a time, the same values; and each channel's total.
__attribute__((target("avx2"))) void ColourSumsAvx2(const cv::Mat& m, cv::Mat& out, int64_t* totals) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc[3] = {zero, zero, zero};
  for (int y = 0; y < m.rows; ++y) {
    const uchar* p = m.ptr<uchar>(y);
    float* o = out.ptr<float>(y);
    int x = 0;
    for (; x + 32 <= m.cols; x += 32) {
      __m256i ch[3];
      LoadColour32(p + 3 * x, ch);
      for (int k = 0; k < 3; ++k) acc[k] = _mm256_add_epi64(acc[k], _mm256_sad_epu8(ch[k], zero));
      for (int half = 0; half < 2; ++half) {
        __m256i g = zero;
        for (int k = 0; k < 3; ++k)
          g = _mm256_add_epi16(g, _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(ch[k]) : _mm256_extracti128_si256(ch[k], 1)));
        _mm256_storeu_ps(o + x + 16 * half, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(g))));
        _mm256_storeu_ps(o + x + 16 * half + 8, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(g, 1))));
      }
    }
    for (; x < m.cols; ++x) {
      const int sum = p[3 * x] + p[3 * x + 1] + p[3 * x + 2];
      for (int k = 0; k < 3; ++k) totals[k] += p[3 * x + k];
      o[x] = static_cast<float>(sum);
    }
  }
  for (int k = 0; k < 3; ++k) {
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc[k]);
    totals[k] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
}

// `less` taken from each of `n` floats; returns the sum of their squares
// (in double, four running sums: element i into sum i % 4).
__attribute__((target("avx2"))) double LessAndSquaresAvx2(float* v, size_t n, float less) {
  const __m256 vLess = _mm256_set1_ps(less);
  __m256d acc = _mm256_setzero_pd();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(v + i), vLess);
    _mm256_storeu_ps(v + i, d);
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(d)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(lo, lo));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(hi, hi));
  }
  alignas(32) double sums[4];
  _mm256_store_pd(sums, acc);
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  for (; i < n; ++i) {
    v[i] -= less;
    sums[i % 4] += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
#endif

// The same, a float at a time.
double LessAndSquares(float* v, size_t n, float less) {
  double sums[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    v[i] -= less;
    sums[i % 4] += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

}  // namespace tsearch

namespace {

// How many places of every `every`-th row of places reach the block
// correlation `least`, their block sums added up from the frame's channel
// sums row by row (no integral of the whole frame); the count stops at the
// first row that takes it past `enough` (the caller needs no more).
size_t PlacesPassingInRows(const cv::Mat& frameGrey, const BlockLevel& level, cv::Size templ, double least, int every,
                           size_t enough) {
  const int f = level.Factor(), bh = level.BlockCount().height;
  const int cols = frameGrey.cols, placesX = cols - templ.width + 1, placesY = frameGrey.rows - templ.height + 1;
  // Per block row: each column's sum over the block's rows, then each run
  // of f columns' sum (the block whose left column it starts at).
  thread_local std::vector<double> column, runs;
  column.resize(static_cast<size_t>(cols));
  runs.resize(static_cast<size_t>(bh) * cols);
  size_t passing = 0;
  for (int y = 0; y < placesY; y += every) {
    for (int j = 0; j < bh; ++j) {
      std::fill(column.begin(), column.end(), 0.0);
      for (int r = 0; r < f; ++r) {
        const float* p = frameGrey.ptr<float>(y + j * f + r);
        for (int x = 0; x < cols; ++x) column[static_cast<size_t>(x)] += p[x];
      }
      double* run = &runs[static_cast<size_t>(j) * cols];
      double sum = 0;
      for (int x = 0; x < f; ++x) sum += column[static_cast<size_t>(x)];
      for (int x = 0; x + f <= cols; ++x) {
        run[x] = sum;
        if (x + f < cols) sum += column[static_cast<size_t>(x + f)] - column[static_cast<size_t>(x)];
      }
    }
    for (int x = 0; x < placesX; ++x)
      passing += level.CorrelationOf([&](int j, int i) { return runs[static_cast<size_t>(j) * cols + x + i * f]; }) >= least;
    if (passing > enough) break;
  }
  return passing;
}

}  // namespace

namespace tsearch {

// The best place by the block bound; `decided` false when the bound cannot
// settle the search at a fair cost (the caller searches the whole frame).
TemplateMatch SearchByBlockBound(const cv::Mat& image, const cv::Mat& templ, double accept, FrameSums& frameSums,
                                 bool& decided) {
  decided = false;
  // The coarse block size: blocks of the template's sides, four at least.
  int coarse = 0;
  for (const int f : {32, 16, 8, 4})
    if (templ.cols % f == 0 && templ.rows % f == 0 && templ.cols / f >= 4 && templ.rows / f >= 4) {
      coarse = f;
      break;
    }
  if (coarse == 0) return {};
  const int cn = image.channels();
  cv::Mat t32 = Kept(Stores().blockTemplate, templ.size(), CV_32FC(templ.channels()));
  templ.convertTo(t32, CV_32F);
  const double energy = CentredEnergy(t32);
  if (!(energy > 0)) return {};
  cv::Mat templGrey;
  ChannelSums(templ, 0.f, templGrey);
  // A template whose blocks keep too little of its contrast for the bound
  // to strike any place at the accept score (mostly fine grain or noise)
  // is left to the next search before the frame is touched: here only a
  // place found first with a high score could settle it, and the next
  // search finds that place as soon.
  const BlockLevel blocksOnly(cv::Mat(), templGrey, coarse, cn, energy, false);
  if (LeastCorrelation(blocksOnly.Tau2(), accept) < 0) return {};
  // Channel sums; the frame's less their mean keep the sums' rounding small.
  // The frame's pictures keep their memory per thread: fresh ones of this
  // size would be mapped and zero-filled page by page on every search.
  const cv::Mat& frameGrey = frameSums.Of(image);
  // Every kSparseRows-th row first, from the channel sums alone: where far
  // more places pass the bound of the accept score than the search can
  // score, neither the frame's integral nor its block sums are worth making
  // (the next search settles it at its fixed cost).
  const size_t sparse = PlacesPassingInRows(frameGrey, blocksOnly, templ.size(), LeastCorrelation(blocksOnly.Tau2(), accept),
                                            kSparseRows, 4 * kMaxCoarsePlaces / kSparseRows);
  if (sparse * kSparseRows > 4 * kMaxCoarsePlaces) return {};
  cv::Mat integral = Kept(Stores().integralOrRows, {image.cols + 1, image.rows + 1}, CV_64F);
  cv::integral(frameGrey, integral, CV_64F);
  const BlockLevel coarseLevel(integral, templGrey, coarse, cn, energy, true);
  const int fine = coarse / 4;
  std::optional<BlockLevel> fineLevel;
  if (fine >= 2) fineLevel.emplace(integral, templGrey, fine, cn, energy, false);
  if (!(coarseLevel.Tau2() > 1e-6)) return {};

  const int placesX = image.cols - templ.cols + 1, placesY = image.rows - templ.rows + 1;
  cv::Mat c = Kept(Stores().mapOrBounds, {placesX, placesY}, CV_32F, image.size());
  // Each row's largest value lets the scans below pass over rows that hold
  // nothing they look for.
  thread_local std::vector<float> rowMost;
  rowMost.resize(static_cast<size_t>(placesY));
  // Every kSampleRows-th row first: where far more places pass the bound
  // of the accept score than the search can score, the rest of the map is
  // not worth making (the next search settles it at its fixed cost).
  const float leastAtAccept = static_cast<float>(LeastCorrelation(coarseLevel.Tau2(), accept));
  // (The count stops as soon as it is too many: the map is then left.)
  size_t sampled = 0;
  for (int y = 0; y < placesY; y += kSampleRows) {
    float* row = c.ptr<float>(y);
    rowMost[static_cast<size_t>(y)] = coarseLevel.CorrelationRow(y, 0, placesX, row);
    for (int x = 0; x < placesX; ++x) sampled += row[x] >= leastAtAccept;
    if (sampled * kSampleRows > 2 * kMaxCoarsePlaces) return {};
  }
  for (int y = 0; y < placesY; ++y)
    if (y % kSampleRows != 0) rowMost[static_cast<size_t>(y)] = coarseLevel.CorrelationRow(y, 0, placesX, c.ptr<float>(y));

  const PlaceScorer scorer(image, templ);
  const std::optional<TemplateMatch> best = BestAboveBounds(
      c, rowMost, scorer, accept,
      [&](double needed) -> std::optional<double> {
        const double least = LeastCorrelation(coarseLevel.Tau2(), needed);
        if (least < 0) return std::nullopt;  // every place may reach it
        return least;
      },
      [&](std::vector<cv::Point>& open, double needed) {
        if (!fineLevel) return;
        const double fineLeast = LeastCorrelation(fineLevel->Tau2(), needed);
        if (fineLeast < 0) return;
        std::vector<cv::Point> kept;
        for (const cv::Point& at : open)
          if (fineLevel->Correlation(at) >= fineLeast) kept.push_back(at);
        open.swap(kept);
      },
      kMaxCoarsePlaces, kMaxBoundedPlaces);
  if (!best) return {};
  decided = true;
  return Accepted(image, templ, *best, accept);
}

}  // namespace tsearch

cv::Mat HalvedByAverages(const cv::Mat& picture) {
  cv::Mat half;
  HalveByAverages(picture, half);
  return half;
}

}  // namespace smt::vision
