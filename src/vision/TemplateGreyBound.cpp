// The search bounded by the channels' common part, by the windows'
// energies and the correlation by transforms.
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

// ---- The search bounded by the channels' common part ----------------------
//
// Split the centred template T into the part every channel shares (its
// channel mean, Tg, repeated on each channel) and the rest D (each channel
// less that mean, summing to zero over the channels at every pixel); the
// centred window W likewise into Wg and Wd. The parts are at right angles,
// and Tg's correlation with W is that with the window's channel sums G:
//   <T, W> = <Tg, G> + <D, Wd> <= <Tg, G> + |D| |Wd|
// so score <= (<Tg, G> + |D| |Wd|) / (|T| |W|) at every place. The first
// term is one correlation of two single-channel pictures over the whole
// frame (by one transform of the frame's channel sums); |W| and |Wd| come
// from running window sums in whole numbers. On a single-channel frame, or
// where the channels are alike, D is nothing and the bound is the score
// itself (to the transform's rounding); where each channel has its own
// noise the bound lies above the score by at most that noise's share. It
// assumes nothing about the template's grain: a near-flat template, mostly
// noise, searched in a frame other than its own is settled this way. Places
// whose bound reaches the best score known are scored exactly.

// The transform's rounding allowed for, as a share of |G| |Tg| (the norms
// of the whole frame's channel sums and of the template's channel mean):
// float's epsilon times the passes of a transform, with room to spare.
constexpr double kTransformRounding = 2e-5;
// Places scored at full resolution at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxGreyBoundPlaces = 4000;

// Each place's window energies along one row of places: |W|^2 into
// `total` and |Wd|^2 into `diff`, from window sums in whole numbers (of
// every channel, of the squares, of the squared channel sums). The sums
// over the template's height are kept per column and moved down the frame
// by adding the row that enters and taking away the row that leaves.
// One row's window energies from the prefix sums of the column sums:
// `prefix[k]` for channel k < cn, then the squares, then the squared
// channel sums. Whole numbers, non-negative and far below 2^52: every
// window sum is exact, in double too. The AVX2 form does the very
// operations of the plain one, four places at a time.
inline double WindowSum(const int64_t* p, int x, int w) { return static_cast<double>(p[x + w] - p[x]); }

void EnergiesFromPrefixes(const int64_t* const* prefix, int cn, int w, int n, double invN, double invCn, float* total,
                          float* diff, int x = 0) {
  const int64_t* q = prefix[cn];
  const int64_t* g2 = prefix[cn + 1];
  for (; x < n; ++x) {
    double g = WindowSum(prefix[0], x, w);
    double sumSquares = g * g;
    for (int k = 1; k < cn; ++k) {
      const double v = WindowSum(prefix[k], x, w);
      g = g + v;
      sumSquares = sumSquares + v * v;
    }
    const double all = WindowSum(q, x, w) - sumSquares * invN;
    const double grey = (WindowSum(g2, x, w) - g * g * invN) * invCn;
    total[x] = static_cast<float>(std::max(0.0, all));
    diff[x] = static_cast<float>(std::max(0.0, all - grey));
  }
}

#ifdef SMT_TEMPLATE_AVX2
// Four window sums as doubles: a whole number 0 <= v < 2^52 laid into the
// mantissa of 2^52, less 2^52, is v exactly.
__attribute__((target("avx2"))) inline __m256d WindowSums4(const int64_t* p, int x, int w) {
  const __m256i d = _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + w)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)));
  const __m256d magic = _mm256_set1_pd(4503599627370496.0);  // 2^52
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(d, _mm256_castpd_si256(magic))), magic);
}

__attribute__((target("avx2"))) void EnergiesFromPrefixesAvx2(const int64_t* const* prefix, int cn, int w, int n,
                                                              double invN, double invCn, float* total, float* diff) {
  const int64_t* q = prefix[cn];
  const int64_t* g2 = prefix[cn + 1];
  const __m256d vInvN = _mm256_set1_pd(invN), vInvCn = _mm256_set1_pd(invCn), zero = _mm256_setzero_pd();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    __m256d g = WindowSums4(prefix[0], x, w);
    __m256d sumSquares = _mm256_mul_pd(g, g);
    for (int k = 1; k < cn; ++k) {
      const __m256d v = WindowSums4(prefix[k], x, w);
      g = _mm256_add_pd(g, v);
      sumSquares = _mm256_add_pd(sumSquares, _mm256_mul_pd(v, v));
    }
    const __m256d qw = WindowSums4(q, x, w);
    const __m256d g2w = WindowSums4(g2, x, w);
    const __m256d all = _mm256_sub_pd(qw, _mm256_mul_pd(sumSquares, vInvN));
    const __m256d grey = _mm256_mul_pd(_mm256_sub_pd(g2w, _mm256_mul_pd(_mm256_mul_pd(g, g), vInvN)), vInvCn);
    // max(x, 0) gives 0 for -0 and NaN, as std::max(0.0, x).
    _mm_storeu_ps(total + x, _mm256_cvtpd_ps(_mm256_max_pd(all, zero)));
    _mm_storeu_ps(diff + x, _mm256_cvtpd_ps(_mm256_max_pd(_mm256_sub_pd(all, grey), zero)));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  EnergiesFromPrefixes(prefix, cn, w, n, invN, invCn, total, diff, x);
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// Four column sums as 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i FourColumns(const int32_t* c) {
  return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
}
__attribute__((target("avx2"))) inline __m256i FourColumns(const int64_t* c) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
}

// The running sums of Row, four columns at a time for each of the K
// arrays side by side: out[k][x] = the sum of c[k][0 .. x - 1], in whole
// numbers (the very sums of the plain loop). Returns the first column not
// done; `run` holds each array's sum up to it.
template <size_t K, class Col>
__attribute__((target("avx2"))) int PrefixesAvx2(const Col* const* c, int64_t* const* out, int cols, int64_t* run) {
  __m256i carry[K];
  for (size_t k = 0; k < K; ++k) {
    out[k][0] = 0;
    carry[k] = _mm256_setzero_si256();
  }
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 4 <= cols; x += 4) {
#pragma GCC unroll 8
    for (size_t k = 0; k < K; ++k) {
      // The four columns' own running sums, then the carry from before.
      __m256i v = FourColumns(c[k] + x);
      v = _mm256_add_epi64(v, _mm256_blend_epi32(_mm256_permute4x64_epi64(v, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x03));
      v = _mm256_add_epi64(v, _mm256_permute2x128_si256(v, v, 0x08));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + x + 1), _mm256_add_epi64(v, carry[k]));
      carry[k] = _mm256_add_epi64(carry[k], _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  }
  for (size_t k = 0; k < K; ++k) run[k] = _mm256_extract_epi64(carry[k], 0);
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// The colour column sums' change (WindowEnergyRows::MoveRows, three
// channels, 32-bit sums) 32 pixels at a time, in the same whole numbers:
// a channel's change v - u, the squares' change as (v - u)(v + u) summed
// over the channels, the channel sum's square's change likewise. Returns
// the first pixel not done.
__attribute__((target("avx2"))) int MoveColourRowsAvx2(const uchar* leave, const uchar* enter, int cols,
                                                       int32_t* const* c) {
  int x = 0;
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 32 <= cols; x += 32) {
    __m256i e[3], l[3];
    LoadColour32(enter + 3 * x, e);
    LoadColour32(leave + 3 * x, l);
    for (int half = 0; half < 2; ++half) {
      // Sixteen pixels' changes and sums in 16 bits; then in the order
      // the unpacking below leaves them in (eight pixels, then the next).
      __m256i d[3], sm[3], dg = zero, sg = zero;
      for (int k = 0; k < 3; ++k) {
        const __m256i ev = _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(e[k]) : _mm256_extracti128_si256(e[k], 1));
        const __m256i lv = _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(l[k]) : _mm256_extracti128_si256(l[k], 1));
        d[k] = _mm256_sub_epi16(ev, lv);
        sm[k] = _mm256_add_epi16(ev, lv);
        dg = _mm256_add_epi16(dg, d[k]);
        sg = _mm256_add_epi16(sg, sm[k]);
        const int at = x + 16 * half;
        AddInto8(c[k] + at, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d[k])));
        AddInto8(c[k] + at + 8, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d[k], 1)));
        d[k] = _mm256_permute4x64_epi64(d[k], _MM_SHUFFLE(3, 1, 2, 0));
        sm[k] = _mm256_permute4x64_epi64(sm[k], _MM_SHUFFLE(3, 1, 2, 0));
      }
      dg = _mm256_permute4x64_epi64(dg, _MM_SHUFFLE(3, 1, 2, 0));
      sg = _mm256_permute4x64_epi64(sg, _MM_SHUFFLE(3, 1, 2, 0));
      // Pixels 0 .. 7 (lo) and 8 .. 15 (hi) of the sixteen: products of
      // pairs in 32 bits.
      const __m256i qLo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(d[0], d[1]), _mm256_unpacklo_epi16(sm[0], sm[1])),
                                           _mm256_madd_epi16(_mm256_unpacklo_epi16(d[2], zero), _mm256_unpacklo_epi16(sm[2], zero)));
      const __m256i qHi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(d[0], d[1]), _mm256_unpackhi_epi16(sm[0], sm[1])),
                                           _mm256_madd_epi16(_mm256_unpackhi_epi16(d[2], zero), _mm256_unpackhi_epi16(sm[2], zero)));
      const __m256i gLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(dg, zero), _mm256_unpacklo_epi16(sg, zero));
      const __m256i gHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(dg, zero), _mm256_unpackhi_epi16(sg, zero));
      const int at = x + 16 * half;
      AddInto8(c[3] + at, qLo);
      AddInto8(c[3] + at + 8, qHi);
      AddInto8(c[4] + at, gLo);
      AddInto8(c[4] + at + 8, gHi);
    }
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

// `Col` holds a column's sums over the template's height: 32 bits where no
// sum can outgrow them (the faster loops), else 64.
template <int CN, class Col>
class WindowEnergyRows {
 public:
  WindowEnergyRows(const cv::Mat& image, cv::Size t) : image_(image), t_(t) {
    for (auto& c : col_) c.assign(static_cast<size_t>(image.cols), 0);
    for (auto& p : prefix_) p.assign(static_cast<size_t>(image.cols) + 1, 0);
    const std::vector<uchar> none(static_cast<size_t>(image.cols) * CN, 0);
    for (int y = 0; y < t.height; ++y) MoveRows(none.data(), image.ptr<uchar>(y));
  }
  // True when 32-bit column sums hold every sum of a template `height`
  // rows high.
  static bool NarrowColumnsHold(int height) {
    return static_cast<double>(height) * (255.0 * CN) * (255.0 * CN) < static_cast<double>(std::numeric_limits<int32_t>::max());
  }

  // Row y of places (y = 0, 1, 2, ... in turn).
  void Row(int y, float* total, float* diff) {
    if (y > 0) MoveRows(image_.ptr<uchar>(y - 1), image_.ptr<uchar>(y + t_.height - 1));
    const int cols = image_.cols, placesX = cols - t_.width + 1;
    std::array<const int64_t*, CN + 2> p;
    std::array<int64_t*, CN + 2> out;
    std::array<const Col*, CN + 2> c;
    for (size_t k = 0; k < CN + 2; ++k) {
      p[k] = out[k] = prefix_[k].data();
      c[k] = col_[k].data();
    }
    // The running sums side by side (independent chains of additions).
    std::array<int64_t, CN + 2> run{};
    int x = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2_) x = PrefixesAvx2<CN + 2>(c.data(), out.data(), cols, run.data());
#endif
    for (; x < cols; ++x) {
#pragma GCC unroll 8
      for (size_t k = 0; k < CN + 2; ++k) {
        out[k][x] = run[k];
        run[k] += c[k][x];
      }
    }
    for (size_t k = 0; k < CN + 2; ++k) out[k][cols] = run[k];
    const double invN = 1.0 / static_cast<double>(t_.area()), invCn = 1.0 / CN;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2_) {
      EnergiesFromPrefixesAvx2(p.data(), CN, t_.width, placesX, invN, invCn, total, diff);
      return;
    }
#endif
    EnergiesFromPrefixes(p.data(), CN, t_.width, placesX, invN, invCn, total, diff);
  }

 private:
  // Column sums: the pixel row `enter` added, the row `leave` taken away.
  void MoveRows(const uchar* leave, const uchar* enter) {
    const int cols = image_.cols;
    std::array<Col*, CN + 2> c;
    for (size_t k = 0; k < CN + 2; ++k) c[k] = col_[k].data();
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time in whole numbers, the very sums of the loop
    // below: a channel's change v - u in 16 bits, the squares' change as
    // (v - u)(v + u) and the channel sum's likewise, in 32.
#ifdef SMT_TEMPLATE_AVX2
    if constexpr (std::is_same_v<Col, int32_t> && CN == 3)
      if (avx2_) x = MoveColourRowsAvx2(leave, enter, cols, c.data());
#endif
    if constexpr (std::is_same_v<Col, int32_t> && (CN == 1 || CN == 3)) x += MoveRowsBy16(leave + x * CN, enter + x * CN, c, x);
#endif
    for (; x < cols; ++x) {
      int g = 0, sq = 0, gOut = 0, sqOut = 0;
#pragma GCC unroll 4
      for (int k = 0; k < CN; ++k) {
        const int v = enter[x * CN + k], u = leave[x * CN + k];
        c[static_cast<size_t>(k)][x] += static_cast<Col>(v - u);
        g += v;
        sq += v * v;
        gOut += u;
        sqOut += u * u;
      }
      c[CN][x] += static_cast<Col>(sq - sqOut);
      c[CN + 1][x] += static_cast<Col>(g * g - gOut * gOut);
    }
  }

#if CV_SIMD128
  // Adds eight 32-bit changes (two halves) into `c` at `x`.
  static void AddInto(int32_t* c, const cv::v_int32x4& lo, const cv::v_int32x4& hi) {
    cv::v_store(c, cv::v_load(c) + lo);
    cv::v_store(c + 4, cv::v_load(c + 4) + hi);
  }
  // MoveRows' loop over whole groups of sixteen pixels; returns the first
  // pixel not done.
  // `from`: the first pixel, where `leave` and `enter` point.
  int MoveRowsBy16(const uchar* leave, const uchar* enter, const std::array<Col*, CN + 2>& c, int from) const {
    const int cols = image_.cols - from;
    int x = 0;
    for (; x + 16 <= cols; x += 16) {
      std::array<cv::v_uint8x16, CN> e, l;
      if constexpr (CN == 3) {
        cv::v_load_deinterleave(enter + 3 * x, e[0], e[1], e[2]);
        cv::v_load_deinterleave(leave + 3 * x, l[0], l[1], l[2]);
      } else {
        e[0] = cv::v_load(enter + x);
        l[0] = cv::v_load(leave + x);
      }
      // Per half of the sixteen: the channels' changes and sums.
      for (int half = 0; half < 2; ++half) {
        cv::v_int16x8 dg = cv::v_setzero_s16(), sg = cv::v_setzero_s16();
        std::array<cv::v_int16x8, CN> d, s;
        for (int k = 0; k < CN; ++k) {
          cv::v_uint16x8 eLo, eHi, lLo, lHi;
          cv::v_expand(e[static_cast<size_t>(k)], eLo, eHi);
          cv::v_expand(l[static_cast<size_t>(k)], lLo, lHi);
          const cv::v_int16x8 ev = cv::v_reinterpret_as_s16(half == 0 ? eLo : eHi);
          const cv::v_int16x8 lv = cv::v_reinterpret_as_s16(half == 0 ? lLo : lHi);
          d[static_cast<size_t>(k)] = ev - lv;
          s[static_cast<size_t>(k)] = ev + lv;
          dg += d[static_cast<size_t>(k)];
          sg += s[static_cast<size_t>(k)];
        }
        const int at = from + x + 8 * half;
        cv::v_int32x4 qLo = cv::v_setzero_s32(), qHi = cv::v_setzero_s32();
        for (int k = 0; k < CN; ++k) {
          cv::v_int32x4 lo, hi;
          cv::v_expand(d[static_cast<size_t>(k)], lo, hi);
          AddInto(c[static_cast<size_t>(k)] + at, lo, hi);
          cv::v_mul_expand(d[static_cast<size_t>(k)], s[static_cast<size_t>(k)], lo, hi);
          qLo += lo;
          qHi += hi;
        }
        AddInto(c[CN] + at, qLo, qHi);
        cv::v_int32x4 gLo, gHi;
        cv::v_mul_expand(dg, sg, gLo, gHi);
        AddInto(c[CN + 1] + at, gLo, gHi);
      }
    }
    return x;
  }
#endif

  const cv::Mat& image_;
  cv::Size t_;
  std::array<std::vector<Col>, CN + 2> col_;
  std::array<std::vector<int64_t>, CN + 2> prefix_;
#ifdef SMT_TEMPLATE_AVX2
  bool avx2_ = HasAvx2();  // the loops of the thread that made it
#endif
};

// The bound of one row of places (see above) from the correlation with the
// common part and the windows' energies; returns the row's largest.
#ifdef SMT_TEMPLATE_AVX2
// BoundRow's four-place loop eight places at a time, with its very
// operations. Returns the first place not done; `most` rises to the
// largest bound stored.
__attribute__((target("avx2"))) int BoundRowAvx2(const float* corr, const float* total, const float* diff, int n,
                                                 float tNorm, float dNorm, float rounding, float* out, float& most) {
  const __m256 vT = _mm256_set1_ps(tNorm), vD = _mm256_set1_ps(dNorm), vR = _mm256_set1_ps(rounding);
  const __m256 one = _mm256_set1_ps(1.f), tiny = _mm256_set1_ps(1e-9f), slack = _mm256_set1_ps(1e-6f);
  __m256 vMost = _mm256_set1_ps(most);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256 w = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_loadu_ps(total + x)), vT);
    const __m256 num =
        _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(corr + x), _mm256_mul_ps(vD, _mm256_sqrt_ps(_mm256_loadu_ps(diff + x)))), vR);
    const __m256 usable = _mm256_cmp_ps(w, tiny, _CMP_GT_OQ);
    __m256 b = _mm256_min_ps(_mm256_div_ps(num, _mm256_blendv_ps(one, w, usable)), one);
    b = _mm256_add_ps(_mm256_blendv_ps(one, b, usable), slack);
    _mm256_storeu_ps(out + x, b);
    vMost = _mm256_max_ps(vMost, b);
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, vMost);
  for (const float v : lanes) most = std::max(most, v);
  return x;
}
#endif

float BoundRow(const float* corr, const float* total, const float* diff, int n, float tNorm, float dNorm,
               float rounding, float* out, bool avx2) {
  int x = 0;
  float most = -2.f;
#ifdef SMT_TEMPLATE_AVX2
  if (avx2) x = BoundRowAvx2(corr, total, diff, n, tNorm, dNorm, rounding, out, most);
#else
  (void)avx2;
#endif
#if CV_SIMD128
  const cv::v_float32x4 vT = cv::v_setall_f32(tNorm), vD = cv::v_setall_f32(dNorm), vR = cv::v_setall_f32(rounding);
  const cv::v_float32x4 one = cv::v_setall_f32(1.f), tiny = cv::v_setall_f32(1e-9f), slack = cv::v_setall_f32(1e-6f);
  cv::v_float32x4 vMost = cv::v_setall_f32(most);
  for (; x + 4 <= n; x += 4) {
    const cv::v_float32x4 w = cv::v_sqrt(cv::v_load(total + x)) * vT;
    const cv::v_float32x4 num = cv::v_load(corr + x) + vD * cv::v_sqrt(cv::v_load(diff + x)) + vR;
    const cv::v_float32x4 usable = w > tiny;
    cv::v_float32x4 b = cv::v_min(num / cv::v_select(usable, w, one), one);
    b = cv::v_select(usable, b, one) + slack;
    cv::v_store(out + x, b);
    vMost = cv::v_max(vMost, b);
  }
  most = std::max(most, cv::v_reduce_max(vMost));
#endif
  for (; x < n; ++x) {
    const float w = std::sqrt(total[x]) * tNorm;
    // A flat window scores 0 (PlaceScorer): bound it by 1 and let it be scored.
    const float b = w > 1e-9f ? std::min(1.f, (corr[x] + dNorm * std::sqrt(diff[x]) + rounding) / w) : 1.f;
    out[x] = b + 1e-6f;
    most = std::max(most, out[x]);
  }
  return most;
}

// The best place by the channels' common part; `decided` false when the
// bound cannot settle the search at a fair cost.
TemplateMatch SearchByGreyBound(const cv::Mat& image, const cv::Mat& templ, double accept, FrameSums& frameSums,
                                bool& decided) {
  decided = false;
  const int cn = image.channels();
  if (cn < 1 || cn > 4) return {};
  const int placesX = image.cols - templ.cols + 1, placesY = image.rows - templ.rows + 1;
  // The template: each channel centred, their mean Tg and the rest's norm.
  const cv::Scalar tMean = cv::mean(templ);
  cv::Mat tg = Kept(Stores().greyTemplate, templ.size(), CV_32F);
  double energy = 0, greyEnergy = 0;
  for (int y = 0; y < templ.rows; ++y) {
    const uchar* p = templ.ptr<uchar>(y);
    float* o = tg.ptr<float>(y);
    for (int x = 0; x < templ.cols; ++x) {
      double s = 0;
      for (int k = 0; k < cn; ++k) {
        const double v = p[x * cn + k] - tMean[k];
        s += v;
        energy += v * v;
      }
      o[x] = static_cast<float>(s / cn);
      greyEnergy += cn * (s / cn) * (s / cn);
    }
  }
  if (!(energy > 0)) return {};
  const double tNorm = std::sqrt(energy), dNorm = std::sqrt(std::max(0.0, energy - greyEnergy));
  // Even a window all of whose contrast lay in the channels' differences
  // could not reach the accept score: only the common part can carry it.

  // The frame's channel sums less their mean, and the correlation of Tg
  // with them at every place, by one transform of the whole frame on the
  // calling thread. (Bands of the frame transformed side by side on other
  // processors take more work in all, since each band transforms the rows
  // it shares with the next again, and they help only where processors are
  // idle.) Every picture here is sized by the frame and kept by the
  // thread.
  const cv::Mat& grey = frameSums.Of(image);
  // The transform's rounding is taken on the whole frame's norm.
  const double frameNorm = frameSums.norm;
  cv::Mat products;
  CorrelateByTransforms(grey, tg, placesY, products);
  // Each channel sum stands for cn pixels of Tg: <Tg, G> per place.
  const double greyNorm = std::sqrt(greyEnergy / cn);
  const double rounding = kTransformRounding * frameNorm * greyNorm;

  // The bound of every place; the best ones first.
  cv::Mat bound = Kept(Stores().mapOrBounds, {placesX, placesY}, CV_32F, image.size());
  thread_local std::vector<float> rowMost, total, diff;
  rowMost.assign(static_cast<size_t>(placesY), -2.f);
  total.resize(static_cast<size_t>(placesX));
  diff.resize(static_cast<size_t>(placesX));
  const bool avx2 = TemplateSearchTakesAvx2();
  auto rows = [&](auto energies) {
    for (int y = 0; y < placesY; ++y) {
      energies.Row(y, total.data(), diff.data());
      rowMost[static_cast<size_t>(y)] =
          BoundRow(products.ptr<float>(y), total.data(), diff.data(), placesX, static_cast<float>(tNorm),
                   static_cast<float>(dNorm), static_cast<float>(rounding), bound.ptr<float>(y), avx2);
    }
  };
  auto rowsOf = [&]<int CN>(std::integral_constant<int, CN>) {
    if (WindowEnergyRows<CN, int32_t>::NarrowColumnsHold(templ.rows))
      rows(WindowEnergyRows<CN, int32_t>(image, templ.size()));
    else
      rows(WindowEnergyRows<CN, int64_t>(image, templ.size()));
  };
  switch (cn) {
    case 1: rowsOf(std::integral_constant<int, 1>{}); break;
    case 2: rowsOf(std::integral_constant<int, 2>{}); break;
    case 3: rowsOf(std::integral_constant<int, 3>{}); break;
    default: rowsOf(std::integral_constant<int, 4>{}); break;
  }

  const PlaceScorer scorer(image, templ);
  const std::optional<TemplateMatch> best = BestAboveBounds(
      bound, rowMost, scorer, accept,
      [](double needed) -> std::optional<double> { return static_cast<float>(needed - kScoreRounding); },
      [](std::vector<cv::Point>&, double) {}, kMaxGreyBoundPlaces, kMaxGreyBoundPlaces);
  if (!best) return {};
  decided = true;
  return Accepted(image, templ, *best, accept);
}

}  // namespace

namespace tsearch {

// The block-bounded search, or the whole frame when it cannot settle it.
TemplateMatch BlockBoundOrFull(const cv::Mat& image, const cv::Mat& templ, double accept) {
  bool decided = false;
  FrameSums frameSums;
  TemplateMatch m = SearchByBlockBound(image, templ, accept, frameSums, decided);
  if (decided) return m;
  m = SearchByGreyBound(image, templ, accept, frameSums, decided);
  return decided ? m : Accepted(image, templ, SearchTemplateFull(image, templ), accept);
}

}  // namespace tsearch

double CorrelationRoundingAllowed() { return kTransformRounding; }

void WindowEnergies(const cv::Mat& image, cv::Size templ, cv::Mat& total, cv::Mat& diff) {
  const int placesX = image.cols - templ.width + 1, placesY = image.rows - templ.height + 1;
  CV_Assert(image.depth() == CV_8U && image.channels() >= 1 && image.channels() <= 4 && placesX > 0 && placesY > 0);
  total.create(placesY, placesX, CV_32F);
  diff.create(placesY, placesX, CV_32F);
  auto rows = [&](auto energies) {
    for (int y = 0; y < placesY; ++y) energies.Row(y, total.ptr<float>(y), diff.ptr<float>(y));
  };
  auto rowsOf = [&]<int CN>(std::integral_constant<int, CN>) {
    if (WindowEnergyRows<CN, int32_t>::NarrowColumnsHold(templ.height))
      rows(WindowEnergyRows<CN, int32_t>(image, templ));
    else
      rows(WindowEnergyRows<CN, int64_t>(image, templ));
  };
  switch (image.channels()) {
    case 1: rowsOf(std::integral_constant<int, 1>{}); break;
    case 2: rowsOf(std::integral_constant<int, 2>{}); break;
    case 3: rowsOf(std::integral_constant<int, 3>{}); break;
    default: rowsOf(std::integral_constant<int, 4>{}); break;
  }
}

}  // namespace smt::vision
