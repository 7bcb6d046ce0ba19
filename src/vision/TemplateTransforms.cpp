// The correlation of the frame's channel sums with the template by Fourier
// transforms, and the transforms' own loops.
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

// ---- The correlation of the frame's channel sums with the template --------
//
// By transforms: each row of the frame (and of the template, padded to the
// frame's size) is transformed by the library, then the columns of the
// rows' spectra here, in strips of columns narrow enough to stay in the
// processor's cache through every step, each step a whole strip of rows
// at a time. The column steps are radix-2, so the columns are transformed
// when the frame's height padded to a power of two costs little more than
// the library's own size; otherwise the library transforms the whole
// picture. The forward steps leave the spectrum's rows in bit-reversed
// order and the inverse steps take them in that order: the product of two
// spectra does not care about the order, so no rows are moved. The
// columns are transformed where the library's row transforms left them
// (no copy of the spectra), and the padding rows below the pictures are
// neither cleared nor read: a step's pairs of zero rows are passed over.

// One complex number's worth of floats: re, im.
constexpr int kStripColumns = 32;  // complex columns of a strip (256 bytes of a row)

// a' = a + b, b' = (a - b) w over `n` complex numbers (DIF step).
void ButterflyDif(float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 x = _mm_loadu_ps(a + 2 * k), y = _mm_loadu_ps(b + 2 * k);
    const __m128 t = _mm_sub_ps(x, y);
    _mm_storeu_ps(a + 2 * k, _mm_add_ps(x, y));
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_ps(b + 2 * k, _mm_add_ps(_mm_mul_ps(t, vr), _mm_mul_ps(swapped, vi)));
  }
#endif
  for (; k < n; ++k) {
    const float tr = a[2 * k] - b[2 * k], ti = a[2 * k + 1] - b[2 * k + 1];
    a[2 * k] += b[2 * k];
    a[2 * k + 1] += b[2 * k + 1];
    b[2 * k] = tr * wr + ti * -wi;
    b[2 * k + 1] = ti * wr + tr * wi;
  }
}

// b' = b w; a' = a + b'; b'' = a - b' over `n` complex numbers (DIT step).
void ButterflyDit(float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 x = _mm_loadu_ps(a + 2 * k), y = _mm_loadu_ps(b + 2 * k);
    const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 t = _mm_add_ps(_mm_mul_ps(y, vr), _mm_mul_ps(swapped, vi));
    _mm_storeu_ps(a + 2 * k, _mm_add_ps(x, t));
    _mm_storeu_ps(b + 2 * k, _mm_sub_ps(x, t));
  }
#endif
  for (; k < n; ++k) {
    const float tr = b[2 * k] * wr + b[2 * k + 1] * -wi, ti = b[2 * k + 1] * wr + b[2 * k] * wi;
    b[2 * k] = a[2 * k] - tr;
    b[2 * k + 1] = a[2 * k + 1] - ti;
    a[2 * k] += tr;
    a[2 * k + 1] += ti;
  }
}

#ifdef SMT_TEMPLATE_AVX2
// The butterflies above four complex numbers at a time, with their very
// operations; the rest is left to them.
__attribute__((target("avx2"))) void ButterflyDifAvx2(float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x = _mm256_loadu_ps(a + 2 * k), y = _mm256_loadu_ps(b + 2 * k);
    const __m256 t = _mm256_sub_ps(x, y);
    _mm256_storeu_ps(a + 2 * k, _mm256_add_ps(x, y));
    const __m256 swapped = _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_ps(b + 2 * k, _mm256_add_ps(_mm256_mul_ps(t, vr), _mm256_mul_ps(swapped, vi)));
  }
  // (The registers' upper halves are cleared before the plain loop: code
  // without AVX that runs with them dirty runs several times slower.)
  _mm256_zeroupper();
  if (k < n) ButterflyDif(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
__attribute__((target("avx2"))) void ButterflyDitAvx2(float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x = _mm256_loadu_ps(a + 2 * k), y = _mm256_loadu_ps(b + 2 * k);
    const __m256 swapped = _mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(y, vr), _mm256_mul_ps(swapped, vi));
    _mm256_storeu_ps(a + 2 * k, _mm256_add_ps(x, t));
    _mm256_storeu_ps(b + 2 * k, _mm256_sub_ps(x, t));
  }
  _mm256_zeroupper();  // (see above)
  if (k < n) ButterflyDit(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// Two steps of the butterflies above at once, on the rows of one group of
// four, the values kept in registers between them: the very operations of
// the two steps one after the other. `w` points at a twiddle (re, im).
struct Twiddle256 {
  __m256 re, im;
};
__attribute__((target("avx2"))) inline Twiddle256 TwiddleOf(float wr, float wi) {
  return {_mm256_set1_ps(wr), _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi)};
}
__attribute__((target("avx2"))) inline __m256 Turned(__m256 t, const Twiddle256& w) {
  return _mm256_add_ps(_mm256_mul_ps(t, w.re), _mm256_mul_ps(_mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1)), w.im));
}
// DIF: rows r0, r1 = r0 + h/2, r2 = r0 + h, r3 = r0 + 3h/2 of a block of 2h;
// first (r0, r2) by a and (r1, r3) by b, then (r0, r1) and (r2, r3) by c.
__attribute__((target("avx2"))) void TwoDifStepsAvx2(float* r0, float* r1, float* r2, float* r3, int n, const float* a,
                                                     const float* b, const float* c) {
  const Twiddle256 wa = TwiddleOf(a[0], a[1]), wb = TwiddleOf(b[0], b[1]), wc = TwiddleOf(c[0], c[1]);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x0 = _mm256_loadu_ps(r0 + 2 * k), x1 = _mm256_loadu_ps(r1 + 2 * k);
    const __m256 x2 = _mm256_loadu_ps(r2 + 2 * k), x3 = _mm256_loadu_ps(r3 + 2 * k);
    const __m256 y0 = _mm256_add_ps(x0, x2), y2 = Turned(_mm256_sub_ps(x0, x2), wa);
    const __m256 y1 = _mm256_add_ps(x1, x3), y3 = Turned(_mm256_sub_ps(x1, x3), wb);
    _mm256_storeu_ps(r0 + 2 * k, _mm256_add_ps(y0, y1));
    _mm256_storeu_ps(r1 + 2 * k, Turned(_mm256_sub_ps(y0, y1), wc));
    _mm256_storeu_ps(r2 + 2 * k, _mm256_add_ps(y2, y3));
    _mm256_storeu_ps(r3 + 2 * k, Turned(_mm256_sub_ps(y2, y3), wc));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) {
    const size_t o = 2 * static_cast<size_t>(k);
    ButterflyDif(r0 + o, r2 + o, n - k, a[0], a[1]);
    ButterflyDif(r1 + o, r3 + o, n - k, b[0], b[1]);
    ButterflyDif(r0 + o, r1 + o, n - k, c[0], c[1]);
    ButterflyDif(r2 + o, r3 + o, n - k, c[0], c[1]);
  }
}
// DIT: rows r0, r1 = r0 + h, r2 = r0 + 2h, r3 = r0 + 3h of a block of 4h;
// first (r0, r1) and (r2, r3) by a, then (r0, r2) by b and (r1, r3) by c.
// The twiddles as ButterflyDit takes them (its `wi` argument).
__attribute__((target("avx2"))) void TwoDitStepsAvx2(float* r0, float* r1, float* r2, float* r3, int n, const float* a,
                                                     const float* b, const float* c) {
  const Twiddle256 wa = TwiddleOf(a[0], a[1]), wb = TwiddleOf(b[0], b[1]), wc = TwiddleOf(c[0], c[1]);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x0 = _mm256_loadu_ps(r0 + 2 * k), x1 = _mm256_loadu_ps(r1 + 2 * k);
    const __m256 x2 = _mm256_loadu_ps(r2 + 2 * k), x3 = _mm256_loadu_ps(r3 + 2 * k);
    const __m256 t1 = Turned(x1, wa), t3 = Turned(x3, wa);
    const __m256 y0 = _mm256_add_ps(x0, t1), y1 = _mm256_sub_ps(x0, t1);
    const __m256 y2 = _mm256_add_ps(x2, t3), y3 = _mm256_sub_ps(x2, t3);
    const __m256 u2 = Turned(y2, wb), u3 = Turned(y3, wc);
    _mm256_storeu_ps(r0 + 2 * k, _mm256_add_ps(y0, u2));
    _mm256_storeu_ps(r2 + 2 * k, _mm256_sub_ps(y0, u2));
    _mm256_storeu_ps(r1 + 2 * k, _mm256_add_ps(y1, u3));
    _mm256_storeu_ps(r3 + 2 * k, _mm256_sub_ps(y1, u3));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) {
    const size_t o = 2 * static_cast<size_t>(k);
    ButterflyDit(r0 + o, r1 + o, n - k, a[0], a[1]);
    ButterflyDit(r2 + o, r3 + o, n - k, a[0], a[1]);
    ButterflyDit(r0 + o, r2 + o, n - k, b[0], b[1]);
    ButterflyDit(r1 + o, r3 + o, n - k, c[0], c[1]);
  }
}
#endif

// exp(-2 pi i j / n) for j < n / 2, as float pairs (a table for each size
// a thread meets; a table stays where it is while the thread lives).
const std::vector<float>& Twiddles(int n) {
  thread_local std::map<int, std::vector<float>> made;
  std::vector<float>& w = made[n];
  if (w.empty()) {
    w.resize(static_cast<size_t>(std::max(n, 2)));
    for (int j = 0; j < n / 2; ++j) {
      const double a = -2.0 * CV_PI * j / n;
      w[static_cast<size_t>(2 * j)] = static_cast<float>(std::cos(a));
      w[static_cast<size_t>(2 * j + 1)] = static_cast<float>(std::sin(a));
    }
  }
  return w;
}

// b' = a w over `n` complex numbers: ButterflyDif where b holds zeros (a
// stays), with its very operations on a - 0 = a.
void ButterflyDifOnZeros(const float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 t = _mm_loadu_ps(a + 2 * k);
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_ps(b + 2 * k, _mm_add_ps(_mm_mul_ps(t, vr), _mm_mul_ps(swapped, vi)));
  }
#endif
  for (; k < n; ++k) {
    const float tr = a[2 * k], ti = a[2 * k + 1];
    b[2 * k] = tr * wr + ti * -wi;
    b[2 * k + 1] = ti * wr + tr * wi;
  }
}

#ifdef SMT_TEMPLATE_AVX2
__attribute__((target("avx2"))) void ButterflyDifOnZerosAvx2(const float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 t = _mm256_loadu_ps(a + 2 * k);
    const __m256 swapped = _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_ps(b + 2 * k, _mm256_add_ps(_mm256_mul_ps(t, vr), _mm256_mul_ps(swapped, vi)));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) ButterflyDifOnZeros(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
#endif

// `columns` columns of complex numbers (float pairs) starting at `data`,
// rows `step` floats apart, transformed over `n` rows (a power of two):
// forward (natural order in, bit-reversed out) or inverse without scaling
// (bit-reversed in, natural out). Forward, only the first `filled` rows
// are read: the rest count as zeros and may hold anything (a step whose
// second rows are zeros only multiplies the first ones by the twiddle).
void TransformColumns(float* data, size_t step, int columns, int n, bool inverse, int filled) {
  if (n < 2) return;
  const std::vector<float>& w = Twiddles(n);
  auto dif = ButterflyDif;
  auto dit = ButterflyDit;
  auto difOnZeros = ButterflyDifOnZeros;
#ifdef SMT_TEMPLATE_AVX2
  if (HasAvx2()) {
    dif = ButterflyDifAvx2;
    dit = ButterflyDitAvx2;
    difOnZeros = ButterflyDifOnZerosAvx2;
  }
#endif
  bool twoAtOnce = false;
#ifdef SMT_TEMPLATE_AVX2
  twoAtOnce = HasAvx2();
#endif
  for (int c0 = 0; c0 < columns; c0 += kStripColumns) {
    const int count = std::min(kStripColumns, columns - c0);
    float* strip = data + 2 * static_cast<size_t>(c0);
    auto row = [&](int r) { return strip + static_cast<size_t>(r) * step; };
    if (!inverse) {
      // Rows of each block of 2h from `m` on are zeros (until a step
      // fills them all).
      int m = std::clamp(filled, 1, n);
      for (int h = n / 2, stride = 1; h >= 1;) {
#ifdef SMT_TEMPLATE_AVX2
        if (twoAtOnce && m >= 2 * h && h >= 2) {
          // Two full steps (h and h / 2) at once.
          const int q = h / 2;
          for (int base = 0; base < n; base += 2 * h)
            for (int j = 0; j < q; ++j)
              TwoDifStepsAvx2(row(base + j), row(base + j + q), row(base + j + h), row(base + j + h + q), count,
                              &w[2 * static_cast<size_t>(j) * stride], &w[2 * static_cast<size_t>(j + q) * stride],
                              &w[4 * static_cast<size_t>(j) * stride]);
          m = q;
          h /= 4;
          stride *= 4;
          continue;
        }
#endif
        // Pairs of two zero rows (j >= m) stay zeros: left as they are.
        for (int base = 0; base < n; base += 2 * h)
          for (int j = 0; j < std::min(h, m); ++j) {
            const size_t t = 2 * static_cast<size_t>(j) * stride;
            if (j + h < m)
              dif(row(base + j), row(base + j + h), count, w[t], w[t + 1]);
            else
              difOnZeros(row(base + j), row(base + j + h), count, w[t], w[t + 1]);
          }
        // Each half block now holds m rows that are not zeros, or is full.
        m = std::min(m, h);
        h /= 2;
        stride *= 2;
      }
    } else {
      for (int h = 1, stride = n / 2; h < n;) {
#ifdef SMT_TEMPLATE_AVX2
        if (twoAtOnce && 2 * h < n) {
          // Two steps (h and 2h) at once.
          const int half = stride / 2;
          for (int base = 0; base < n; base += 4 * h)
            for (int j = 0; j < h; ++j) {
              const size_t ta = 2 * static_cast<size_t>(j) * stride, tb = 2 * static_cast<size_t>(j) * half;
              const size_t tc = 2 * static_cast<size_t>(j + h) * half;
              const float a[2] = {w[ta], -w[ta + 1]}, b[2] = {w[tb], -w[tb + 1]}, c[2] = {w[tc], -w[tc + 1]};
              TwoDitStepsAvx2(row(base + j), row(base + j + h), row(base + j + 2 * h), row(base + j + 3 * h), count, a,
                              b, c);
            }
          h *= 4;
          stride /= 4;
          continue;
        }
#endif
        for (int base = 0; base < n; base += 2 * h)
          for (int j = 0; j < h; ++j) {
            const size_t t = 2 * static_cast<size_t>(j) * stride;
            dit(row(base + j), row(base + j + h), count, w[t], -w[t + 1]);
          }
        h *= 2;
        stride /= 2;
      }
    }
  }
}

}  // namespace

namespace tsearch {

// Height of the column transform for `rows` rows: a power of two, or 0
// when that is much more than the library's size (it then transforms the
// whole picture).
int ColumnTransformHeight(int rows) {
  int n = 1;
  while (n < rows) n *= 2;
  return n <= cv::getOptimalDFTSize(rows) * 5 / 4 ? n : 0;
}

}  // namespace tsearch

namespace {

// ---- Rows transformed here ---------------------------------------------
//
// Where a row's length is a power of two, or five times one, the rows are
// transformed here too, by the column steps: a band of kBandRows rows is
// laid on its side (each pixel's values of the band's rows side by side),
// two real rows making one complex column, so every step works on a whole
// band at a time. A length of five times a power of two takes a radix-5
// step first. The spectrum of each real row is taken from its column's by
// the symmetry of a real row's spectrum, and laid into the rows of the
// spectra (bins 0 .. N/2); the inverse does the same backwards.

constexpr int kBandRows = 64;  // real rows of a band: 32 complex columns

// The complex columns of a band transformed for its first `count` rows: a
// whole number of four-column groups (the wide loops' width), the rest
// holding only zero rows.
int BandColumns(int count) { return std::min(kBandRows / 2, (count + 7) / 8 * 4); }

// True when rows of `n` are transformed here.
bool RowsTransformedHere(int n) {
  if (n < 8) return false;
  int m = n % 5 == 0 ? n / 5 : n;
  return (m & (m - 1)) == 0 && m >= 4;
}

// Where each frequency of a row of `n` lies after the forward steps.
const std::vector<int>& FrequencyPlaces(int n) {
  thread_local std::map<int, std::vector<int>> made;
  std::vector<int>& at = made[n];
  if (at.empty()) {
    const int radix = n % 5 == 0 ? 5 : 1, m = n / radix;
    int bits = 0;
    while ((1 << bits) < m) ++bits;
    at.resize(static_cast<size_t>(n));
    for (int place = 0; place < m; ++place) {
      int reversed = 0;
      for (int b = 0; b < bits; ++b) reversed |= ((place >> b) & 1) << (bits - 1 - b);
      for (int p = 0; p < radix; ++p) at[static_cast<size_t>(radix * reversed + p)] = p * m + place;
    }
  }
  return at;
}

// exp(-2 pi i p j / n) for j < n / 5 and p = 1 .. 4, as float pairs.
const std::vector<float>& Radix5Twiddles(int n) {
  thread_local std::map<int, std::vector<float>> made;
  std::vector<float>& w = made[n];
  if (w.empty()) {
    const int m = n / 5;
    w.resize(static_cast<size_t>(8 * m));
    for (int j = 0; j < m; ++j)
      for (int p = 1; p <= 4; ++p) {
        const double a = -2.0 * CV_PI * p * j / n;
        w[static_cast<size_t>(8 * j + 2 * (p - 1))] = static_cast<float>(std::cos(a));
        w[static_cast<size_t>(8 * j + 2 * (p - 1) + 1)] = static_cast<float>(std::sin(a));
      }
  }
  return w;
}

#ifdef SMT_TEMPLATE_AVX2
// Radix5Step's two-at-a-time loop four complex numbers at a time, with its
// very operations. Returns the first complex number not done.
__attribute__((target("avx2"))) int Radix5Avx2(float* const* r, int count, const float* w, float c1, float c2, float s1,
                                               float s2, bool inverse) {
  const float turn = inverse ? 1.f : -1.f;
  const __m256 vc1 = _mm256_set1_ps(c1), vc2 = _mm256_set1_ps(c2), vs1 = _mm256_set1_ps(s1), vs2 = _mm256_set1_ps(s2);
  const __m256 vTurn = _mm256_setr_ps(-turn, turn, -turn, turn, -turn, turn, -turn, turn);
  Twiddle256 tw[5];
  for (int p = 1; p < 5; ++p) tw[p] = TwiddleOf(w[2 * (p - 1)], inverse ? -w[2 * (p - 1) + 1] : w[2 * (p - 1) + 1]);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256 a[5];
    for (int q = 0; q < 5; ++q) a[q] = _mm256_loadu_ps(r[q] + 2 * k);
    if (inverse)
      for (int p = 1; p < 5; ++p) a[p] = Turned(a[p], tw[p]);
    const __m256 b1 = _mm256_add_ps(a[1], a[4]), b2 = _mm256_add_ps(a[2], a[3]);
    const __m256 d1 = _mm256_sub_ps(a[1], a[4]), d2 = _mm256_sub_ps(a[2], a[3]);
    const __m256 t1 = _mm256_add_ps(_mm256_add_ps(a[0], _mm256_mul_ps(vc1, b1)), _mm256_mul_ps(vc2, b2));
    const __m256 t2 = _mm256_add_ps(_mm256_add_ps(a[0], _mm256_mul_ps(vc2, b1)), _mm256_mul_ps(vc1, b2));
    const __m256 e = _mm256_add_ps(_mm256_mul_ps(vs1, d1), _mm256_mul_ps(vs2, d2));
    const __m256 f = _mm256_sub_ps(_mm256_mul_ps(vs2, d1), _mm256_mul_ps(vs1, d2));
    const __m256 ie = _mm256_mul_ps(_mm256_permute_ps(e, _MM_SHUFFLE(2, 3, 0, 1)), vTurn);
    const __m256 jf = _mm256_mul_ps(_mm256_permute_ps(f, _MM_SHUFFLE(2, 3, 0, 1)), vTurn);
    __m256 y[5];
    y[0] = _mm256_add_ps(_mm256_add_ps(a[0], b1), b2);
    y[1] = _mm256_add_ps(t1, ie);
    y[4] = _mm256_sub_ps(t1, ie);
    y[2] = _mm256_add_ps(t2, jf);
    y[3] = _mm256_sub_ps(t2, jf);
    if (!inverse)
      for (int p = 1; p < 5; ++p) y[p] = Turned(y[p], tw[p]);
    for (int q = 0; q < 5; ++q) _mm256_storeu_ps(r[q] + 2 * k, y[q]);
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return k;
}
#endif

// One radix-5 step over `count` complex columns: rows j + q m (q = 0 .. 4)
// of `data`, `step` floats apart. Forward: the five-point transforms, then
// the twiddles; inverse (conjugate twiddles first, then the transforms
// with i turned the other way).
void Radix5Step(float* data, size_t step, int count, int n, bool inverse) {
  const int m = n / 5;
  const std::vector<float>& tw = Radix5Twiddles(n);
  const float c1 = static_cast<float>(std::cos(2 * CV_PI / 5)), c2 = static_cast<float>(std::cos(4 * CV_PI / 5));
  const float s1 = static_cast<float>(std::sin(2 * CV_PI / 5)), s2 = static_cast<float>(std::sin(4 * CV_PI / 5));
  // The turn of the odd parts: -i forward, +i inverse.
  const float turn = inverse ? 1.f : -1.f;
#ifdef SMT_TEMPLATE_AVX2
  const bool avx2 = HasAvx2();
#endif
  for (int j = 0; j < m; ++j) {
    float* r[5];
    for (int q = 0; q < 5; ++q) r[q] = data + static_cast<size_t>(j + q * m) * step;
    const float* w = &tw[static_cast<size_t>(8 * j)];
    int k = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2) k = Radix5Avx2(r, count, w, c1, c2, s1, s2, inverse);
#endif
#if defined(__SSE2__)
    {
      // Two complex numbers at a time: the loop below with its very
      // operations (i x as a swap of re and im and a sign).
      const __m128 vc1 = _mm_set1_ps(c1), vc2 = _mm_set1_ps(c2), vs1 = _mm_set1_ps(s1), vs2 = _mm_set1_ps(s2);
      const __m128 vTurn = _mm_setr_ps(-turn, turn, -turn, turn);
      __m128 wr[5], wi[5];
      for (int p = 1; p < 5; ++p) {
        const float cr = w[2 * (p - 1)], ci = inverse ? -w[2 * (p - 1) + 1] : w[2 * (p - 1) + 1];
        wr[p] = _mm_set1_ps(cr);
        wi[p] = _mm_setr_ps(-ci, ci, -ci, ci);
      }
      auto swap = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); };
      // (re wr - im wi, re wi + im wr) as re wr + (-im wi, re wi).
      auto turnBy = [&](__m128 v, int p) { return _mm_add_ps(_mm_mul_ps(v, wr[p]), _mm_mul_ps(swap(v), wi[p])); };
      for (; k + 2 <= count; k += 2) {
        __m128 a[5];
        for (int q = 0; q < 5; ++q) a[q] = _mm_loadu_ps(r[q] + 2 * k);
        if (inverse)
          for (int p = 1; p < 5; ++p) a[p] = turnBy(a[p], p);
        const __m128 b1 = _mm_add_ps(a[1], a[4]), b2 = _mm_add_ps(a[2], a[3]);
        const __m128 d1 = _mm_sub_ps(a[1], a[4]), d2 = _mm_sub_ps(a[2], a[3]);
        const __m128 t1 = _mm_add_ps(_mm_add_ps(a[0], _mm_mul_ps(vc1, b1)), _mm_mul_ps(vc2, b2));
        const __m128 t2 = _mm_add_ps(_mm_add_ps(a[0], _mm_mul_ps(vc2, b1)), _mm_mul_ps(vc1, b2));
        const __m128 e = _mm_add_ps(_mm_mul_ps(vs1, d1), _mm_mul_ps(vs2, d2));
        const __m128 f = _mm_sub_ps(_mm_mul_ps(vs2, d1), _mm_mul_ps(vs1, d2));
        const __m128 ie = _mm_mul_ps(swap(e), vTurn), jf = _mm_mul_ps(swap(f), vTurn);
        __m128 y[5];
        y[0] = _mm_add_ps(_mm_add_ps(a[0], b1), b2);
        y[1] = _mm_add_ps(t1, ie);
        y[4] = _mm_sub_ps(t1, ie);
        y[2] = _mm_add_ps(t2, jf);
        y[3] = _mm_sub_ps(t2, jf);
        if (!inverse)
          for (int p = 1; p < 5; ++p) y[p] = turnBy(y[p], p);
        for (int q = 0; q < 5; ++q) _mm_storeu_ps(r[q] + 2 * k, y[q]);
      }
    }
#endif
    for (; k < count; ++k) {
      float re[5], im[5];
      for (int q = 0; q < 5; ++q) {
        re[q] = r[q][2 * k];
        im[q] = r[q][2 * k + 1];
      }
      if (inverse)
        for (int p = 1; p < 5; ++p) {
          const float wr = w[2 * (p - 1)], wi = -w[2 * (p - 1) + 1];
          const float a = re[p] * wr - im[p] * wi, b = re[p] * wi + im[p] * wr;
          re[p] = a;
          im[p] = b;
        }
      const float b1r = re[1] + re[4], b1i = im[1] + im[4], b2r = re[2] + re[3], b2i = im[2] + im[3];
      const float d1r = re[1] - re[4], d1i = im[1] - im[4], d2r = re[2] - re[3], d2i = im[2] - im[3];
      const float t1r = re[0] + c1 * b1r + c2 * b2r, t1i = im[0] + c1 * b1i + c2 * b2i;
      const float t2r = re[0] + c2 * b1r + c1 * b2r, t2i = im[0] + c2 * b1i + c1 * b2i;
      // e = s1 d1 + s2 d2 and f = s2 d1 - s1 d2, turned by `turn` i:
      // turn i (x + i y) = (-turn y, turn x).
      const float er = s1 * d1r + s2 * d2r, ei = s1 * d1i + s2 * d2i;
      const float fr = s2 * d1r - s1 * d2r, fi = s2 * d1i - s1 * d2i;
      float yr[5], yi[5];
      yr[0] = re[0] + b1r + b2r;
      yi[0] = im[0] + b1i + b2i;
      yr[1] = t1r - turn * ei;
      yi[1] = t1i + turn * er;
      yr[4] = t1r + turn * ei;
      yi[4] = t1i - turn * er;
      yr[2] = t2r - turn * fi;
      yi[2] = t2i + turn * fr;
      yr[3] = t2r + turn * fi;
      yi[3] = t2i - turn * fr;
      if (!inverse)
        for (int p = 1; p < 5; ++p) {
          const float wr = w[2 * (p - 1)], wi = w[2 * (p - 1) + 1];
          const float a = yr[p] * wr - yi[p] * wi, b = yr[p] * wi + yi[p] * wr;
          yr[p] = a;
          yi[p] = b;
        }
      for (int q = 0; q < 5; ++q) {
        r[q][2 * k] = yr[q];
        r[q][2 * k + 1] = yi[q];
      }
    }
  }
}

// A band's complex columns (rows of n, `step` floats apart) transformed
// forward (natural order in, FrequencyPlaces out) or inverse without
// scaling (back).
void TransformBand(float* data, size_t step, int count, int n, bool inverse) {
  if (n % 5 != 0) {
    TransformColumns(data, step, count, n, inverse, n);
    return;
  }
  const int m = n / 5;
  if (!inverse) Radix5Step(data, step, count, n, false);
  for (int p = 0; p < 5; ++p)
    TransformColumns(data + static_cast<size_t>(p) * m * step, step, count, m, inverse, m);
  if (inverse) Radix5Step(data, step, count, n, true);
}

// The spectra (bins 0 .. n/2, CV_32FC2) of the first `rows` rows of `src`
// (CV_32F, at most n wide: the rest of a row of n counts as zeros) into
// the rows of `spectra`.
void RowSpectra(const cv::Mat& src, int rows, int n, cv::Mat& spectra) {
  thread_local std::vector<float> band;
  band.resize(static_cast<size_t>(n) * kBandRows);
  const std::vector<int>& at = FrequencyPlaces(n);
  const int cols = src.cols, bins = n / 2 + 1;
  for (int r0 = 0; r0 < rows; r0 += kBandRows) {
    const int count = std::min(kBandRows, rows - r0);
    // On its side, four rows by four pixels at a time.
    std::array<const float*, kBandRows> from{};
    for (int c = 0; c < kBandRows; ++c) from[static_cast<size_t>(c)] = c < count ? src.ptr<float>(r0 + c) : nullptr;
    // Only the rows the band's transformed columns hold are laid (those
    // past `count` as zeros); the pixels past the row's end are zeros.
    const int laid = 2 * BandColumns(count);
    for (int c = 0; c < laid; c += 4) {
      int x = 0;
#if defined(__SSE2__)
      if (c + 4 <= count)
        for (; x + 4 <= cols; x += 4) {
          __m128 q0 = _mm_loadu_ps(from[static_cast<size_t>(c)] + x), q1 = _mm_loadu_ps(from[static_cast<size_t>(c + 1)] + x);
          __m128 q2 = _mm_loadu_ps(from[static_cast<size_t>(c + 2)] + x), q3 = _mm_loadu_ps(from[static_cast<size_t>(c + 3)] + x);
          _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
          float* o = band.data() + static_cast<size_t>(x) * kBandRows + c;
          _mm_storeu_ps(o, q0);
          _mm_storeu_ps(o + kBandRows, q1);
          _mm_storeu_ps(o + 2 * kBandRows, q2);
          _mm_storeu_ps(o + 3 * kBandRows, q3);
        }
#endif
      for (; x < cols; ++x)
        for (int k = c; k < c + 4; ++k)
          band[static_cast<size_t>(x) * kBandRows + k] = k < count ? from[static_cast<size_t>(k)][x] : 0.f;
    }
    for (int x = cols; x < n; ++x) std::fill_n(band.data() + static_cast<size_t>(x) * kBandRows, laid, 0.f);
    TransformBand(band.data(), kBandRows, BandColumns(count), n, false);
    // Column j holds Z = A + i B of rows 2j and 2j + 1:
    // A(u) = (Z(u) + conj Z(n - u)) / 2, B(u) = (Z(u) - conj Z(n - u)) / 2i.
    // A frequency at a time, over every column of the band: the band's
    // row of that frequency is read whole, where it lies.
    std::array<float*, kBandRows> to{};
    for (int c = 0; c < count; ++c) to[static_cast<size_t>(c)] = spectra.ptr<float>(r0 + c);
    auto zAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>(u)]) * kBandRows; };
    auto znAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>((n - u) % n)]) * kBandRows; };
    // Columns from `j` on of frequency u, one at a time.
    auto columns = [&](int u, int j) {
      const float* zu = zAt(u);
      const float* znu = znAt(u);
      for (; 2 * j < count; ++j) {
        const float* z = zu + 2 * j;
        const float* zn = znu + 2 * j;
        const float zr = z[0], zi = z[1], nr = zn[0], ni = zn[1];
        float* a = to[static_cast<size_t>(2 * j)];
        a[2 * u] = 0.5f * (zr + nr);
        a[2 * u + 1] = 0.5f * (zi - ni);
        if (2 * j + 1 < count) {
          float* b = to[static_cast<size_t>(2 * j + 1)];
          b[2 * u] = 0.5f * (zi + ni);
          b[2 * u + 1] = 0.5f * (nr - zr);
        }
      }
    };
    int u = 0;
#if defined(__SSE2__)
    // Two frequencies by two columns at a time, with the very operations
    // of the loop above (x - y as x + (-y), sums in either order: the same
    // values); each row gets both frequencies in one store.
    const __m128 half = _mm_set1_ps(0.5f), conj = _mm_setr_ps(1.f, -1.f, 1.f, -1.f);
    auto parts = [&](const float* z0, const float* zn0, __m128& a, __m128& b) {
      const __m128 z = _mm_loadu_ps(z0), zn = _mm_loadu_ps(zn0);
      // (zr + nr, zi - ni) and (zi + ni, nr - zr) for both columns.
      a = _mm_mul_ps(half, _mm_add_ps(z, _mm_mul_ps(zn, conj)));
      const __m128 sz = _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 0, 1)), szn = _mm_shuffle_ps(zn, zn, _MM_SHUFFLE(2, 3, 0, 1));
      b = _mm_mul_ps(half, _mm_add_ps(_mm_mul_ps(sz, conj), szn));
    };
    for (; u + 1 < bins; u += 2) {
      const float *z0 = zAt(u), *zn0 = znAt(u), *z1 = zAt(u + 1), *zn1 = znAt(u + 1);
      int j = 0;
      for (; 2 * j + 3 < count; j += 2) {
        __m128 a0, b0, a1, b1;
        parts(z0 + 2 * j, zn0 + 2 * j, a0, b0);
        parts(z1 + 2 * j, zn1 + 2 * j, a1, b1);
        _mm_storeu_ps(to[static_cast<size_t>(2 * j)] + 2 * u, _mm_movelh_ps(a0, a1));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 1)] + 2 * u, _mm_movelh_ps(b0, b1));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 2)] + 2 * u, _mm_movehl_ps(a1, a0));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 3)] + 2 * u, _mm_movehl_ps(b1, b0));
      }
      columns(u, j);
      columns(u + 1, j);
    }
#endif
    for (; u < bins; ++u) columns(u, 0);
  }
}

// The first `rows` real rows of n whose spectra (bins 0 .. n/2) `spectra`
// holds, scaled by 1 / n, into `out` (CV_32F, n wide).
void RowsFromSpectra(const cv::Mat& spectra, int rows, int n, cv::Mat& out) {
  thread_local std::vector<float> band;
  band.resize(static_cast<size_t>(n) * kBandRows);
  const std::vector<int>& at = FrequencyPlaces(n);
  const int half = n / 2;
  const float scale = 1.f / static_cast<float>(n);
  for (int r0 = 0; r0 < rows; r0 += kBandRows) {
    const int count = std::min(kBandRows, rows - r0);
    // Z = A + i B over the whole row of frequencies, A and B extended by
    // their symmetry (the real ends' imaginary parts are rounding: left
    // out, as a real output leaves them out).
    // A frequency at a time, over every column of the band: the band's
    // row of that frequency is written whole, where it lies.
    std::array<const float*, kBandRows> from{};
    for (int c = 0; c < count; ++c) from[static_cast<size_t>(c)] = spectra.ptr<float>(r0 + c);
    auto zAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>(u)]) * kBandRows; };
    auto znAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>((n - u) % n)]) * kBandRows; };
    // Columns from `j` on of frequency u, one at a time.
    auto columns = [&](int u, int j) {
      const bool end = u == 0 || 2 * u == n;
      float* zu = zAt(u);
      float* znu = znAt(u);
      for (; j < kBandRows / 2; ++j) {
        const float* a = from[static_cast<size_t>(2 * j)];
        const float* b = from[static_cast<size_t>(2 * j + 1)];
        float* z = zu + 2 * j;
        float* zn = znu + 2 * j;
        const float ar = a ? a[2 * u] : 0.f, ai = a && !end ? a[2 * u + 1] : 0.f;
        const float br = b ? b[2 * u] : 0.f, bi = b && !end ? b[2 * u + 1] : 0.f;
        z[0] = ar - bi;
        z[1] = ai + br;
        if (!end) {
          zn[0] = ar + bi;
          zn[1] = br - ai;
        }
      }
    };
    columns(0, 0);
    int u = 1;
#if defined(__SSE2__)
    // Two frequencies (neither an end) by two columns at a time, with the
    // very operations of the loop above (x - y as x + (-y), sums in either
    // order: the same values); each row gives both frequencies in one load.
    const __m128 flip = _mm_setr_ps(-1.f, 1.f, -1.f, 1.f), conj = _mm_setr_ps(1.f, -1.f, 1.f, -1.f);
    auto put = [&](__m128 a, __m128 b, float* z, float* zn) {
      // (bi, br): z = (ar - bi, ai + br), zn = (ar + bi, br - ai).
      const __m128 sb = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
      _mm_storeu_ps(z, _mm_add_ps(a, _mm_mul_ps(sb, flip)));
      _mm_storeu_ps(zn, _mm_add_ps(_mm_mul_ps(a, conj), sb));
    };
    for (; u + 1 < half; u += 2) {
      float *z0 = zAt(u), *zn0 = znAt(u), *z1 = zAt(u + 1), *zn1 = znAt(u + 1);
      const size_t o = 2 * static_cast<size_t>(u);
      int j = 0;
      for (; 2 * j + 3 < count; j += 2) {
        // Rows 2j, 2j + 2 (A) and 2j + 1, 2j + 3 (B), frequencies u and u + 1.
        const __m128 a02 = _mm_loadu_ps(from[static_cast<size_t>(2 * j)] + o);
        const __m128 a22 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 2)] + o);
        const __m128 b12 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 1)] + o);
        const __m128 b32 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 3)] + o);
        put(_mm_movelh_ps(a02, a22), _mm_movelh_ps(b12, b32), z0 + 2 * j, zn0 + 2 * j);
        put(_mm_movehl_ps(a22, a02), _mm_movehl_ps(b32, b12), z1 + 2 * j, zn1 + 2 * j);
      }
      columns(u, j);
      columns(u + 1, j);
    }
#endif
    for (; u <= half; ++u) columns(u, 0);
    TransformBand(band.data(), kBandRows, BandColumns(count), n, true);
    // Upright again, scaled, four pixels by four rows at a time.
    for (int c = 0; c < count; c += 4) {
      int x = 0;
#if defined(__SSE2__)
      if (c + 4 <= count) {
        const __m128 vScale = _mm_set1_ps(scale);
        float* o0 = out.ptr<float>(r0 + c);
        float* o1 = out.ptr<float>(r0 + c + 1);
        float* o2 = out.ptr<float>(r0 + c + 2);
        float* o3 = out.ptr<float>(r0 + c + 3);
        for (; x + 4 <= n; x += 4) {
          const float* p = band.data() + static_cast<size_t>(x) * kBandRows + c;
          __m128 q0 = _mm_loadu_ps(p), q1 = _mm_loadu_ps(p + kBandRows);
          __m128 q2 = _mm_loadu_ps(p + 2 * kBandRows), q3 = _mm_loadu_ps(p + 3 * kBandRows);
          _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
          _mm_storeu_ps(o0 + x, _mm_mul_ps(q0, vScale));
          _mm_storeu_ps(o1 + x, _mm_mul_ps(q1, vScale));
          _mm_storeu_ps(o2 + x, _mm_mul_ps(q2, vScale));
          _mm_storeu_ps(o3 + x, _mm_mul_ps(q3, vScale));
        }
      }
#endif
      for (; x < n; ++x)
        for (int k = c; k < std::min(c + 4, count); ++k)
          out.ptr<float>(r0 + k)[x] = band[static_cast<size_t>(x) * kBandRows + k] * scale;
    }
  }
}

// f' = f conj(q) scale over `n` complex numbers (float pairs).
void MultiplyConjugatePlain(float* f, const float* q, int n, float scale, int k = 0) {
  for (; k < n; ++k) {
    const float fr = f[2 * k], fi = f[2 * k + 1], qr = q[2 * k], qi = q[2 * k + 1];
    f[2 * k] = (fr * qr + fi * qi) * scale;
    f[2 * k + 1] = (fi * qr - fr * qi) * scale;
  }
}

#ifdef SMT_TEMPLATE_AVX2
// The same four complex numbers at a time, with its very operations (the
// real part's sum as a - (-b)).
__attribute__((target("avx2"))) void MultiplyConjugateAvx2(float* f, const float* q, int n, float scale) {
  const __m256 vScale = _mm256_set1_ps(scale), sign = _mm256_set1_ps(-0.f);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 vf = _mm256_loadu_ps(f + 2 * k), vq = _mm256_loadu_ps(q + 2 * k);
    // (fr qr, fi qr) and (fi qi, fr qi).
    const __m256 a = _mm256_mul_ps(vf, _mm256_moveldup_ps(vq));
    const __m256 b = _mm256_mul_ps(_mm256_permute_ps(vf, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(vq));
    // Even lanes a - (-b) = fr qr + fi qi, odd lanes a + (-b) = fi qr - fr qi.
    _mm256_storeu_ps(f + 2 * k, _mm256_mul_ps(_mm256_addsub_ps(a, _mm256_xor_ps(b, sign)), vScale));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  MultiplyConjugatePlain(f, q, n, scale, k);
}
#endif

void MultiplyConjugate(float* f, const float* q, int n, float scale) {
#ifdef SMT_TEMPLATE_AVX2
  if (HasAvx2()) {
    MultiplyConjugateAvx2(f, q, n, scale);
    return;
  }
#endif
  MultiplyConjugatePlain(f, q, n, scale);
}

}  // namespace

namespace tsearch {

// The correlation of `sums` (the frame's channel sums, CV_32F) with
// `pattern` (CV_32F, not larger) at every place, into the first `placesY`
// rows of `out` (at least `placesX` columns used; the rest is rounding of
// the padding).
void CorrelateByTransforms(const cv::Mat& sums, const cv::Mat& pattern, int placesY, cv::Mat& out) {
  const int width = cv::getOptimalDFTSize(sums.cols);
  const int height = ColumnTransformHeight(sums.rows);
  SearchStores& stores = Stores();
  KeptMemory& pictureStore = stores.integralOrRows;
  KeptMemory &frameSpectrumStore = stores.frameSpectrum, &patternSpectrumStore = stores.patternSpectrum;
  if (height == 0) {
    const cv::Size size(width, cv::getOptimalDFTSize(sums.rows));
    cv::Mat picture = Kept(pictureStore, size, CV_32F);
    picture.setTo(0);
    sums.copyTo(picture(cv::Rect(0, 0, sums.cols, sums.rows)));
    cv::Mat spectrum = Kept(frameSpectrumStore, size, CV_32F);
    cv::dft(picture, spectrum, 0, sums.rows);
    picture.setTo(0);
    pattern.copyTo(picture(cv::Rect(0, 0, pattern.cols, pattern.rows)));
    cv::Mat patternSpectrum = Kept(patternSpectrumStore, size, CV_32F);
    cv::dft(picture, patternSpectrum, 0, pattern.rows);
    cv::mulSpectrums(spectrum, patternSpectrum, spectrum, 0, true);
    cv::dft(spectrum, spectrum, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, placesY);
    out = spectrum;
    return;
  }
  if (RowsTransformedHere(width)) {
    // Rows and columns transformed here (see above).
    const int bins = width / 2 + 1;
    cv::Mat frameSpectrum = Kept(frameSpectrumStore, {bins, height}, CV_32FC2);
    cv::Mat patternSpectrum = Kept(patternSpectrumStore, {bins, height}, CV_32FC2);
    RowSpectra(sums, sums.rows, width, frameSpectrum);
    RowSpectra(pattern, pattern.rows, width, patternSpectrum);
    // A strip of columns at a time, all the way through while the strip
    // is in the cache: both forward, the product with the template's
    // spectrum conjugated (a correlation), scaled by 1 / height (a power
    // of two: exact) for the inverse columns, and the inverse columns (the
    // inverse rows scale by 1 / width).
    const float scale = 1.f / static_cast<float>(height);
    const size_t frameStep = frameSpectrum.step1(), patternStep = patternSpectrum.step1();
    for (int c0 = 0; c0 < bins; c0 += kStripColumns) {
      const int count = std::min(kStripColumns, bins - c0);
      float* f = frameSpectrum.ptr<float>(0) + 2 * static_cast<size_t>(c0);
      float* q = patternSpectrum.ptr<float>(0) + 2 * static_cast<size_t>(c0);
      TransformColumns(f, frameStep, count, height, false, sums.rows);
      TransformColumns(q, patternStep, count, height, false, pattern.rows);
      for (int y = 0; y < height; ++y)
        MultiplyConjugate(f + static_cast<size_t>(y) * frameStep, q + static_cast<size_t>(y) * patternStep, count, scale);
      TransformColumns(f, frameStep, count, height, true, height);
    }
    out = Kept(pictureStore, {width, placesY}, CV_32F);
    RowsFromSpectra(frameSpectrum, placesY, width, out);
    return;
  }
  // Rows: the frame's and the template's, each padded to `width`, each
  // transformed by the library in place into its packed form (re 0, re 1,
  // im 1, ..., and re N/2 last where N is even): the complex numbers 1 ..
  // (N - 1) / 2 lie side by side from the row's second float on, and the
  // columns are transformed there. The real ends (0, and N/2 where N is
  // even) are transformed beside them as complex numbers of their own.
  // Rows past the pictures' own are never written: the columns take them
  // as zeros.
  const int inner = (width - 1) / 2, ends = width % 2 == 0 ? 2 : 1;
  cv::Mat picture = Kept(frameSpectrumStore, {width, height}, CV_32F);
  cv::Mat patternRows = Kept(patternSpectrumStore, {width, height}, CV_32F);
  auto rowTransform = [width](const cv::Mat& from, cv::Mat to) {
    from.copyTo(to(cv::Rect(0, 0, from.cols, from.rows)));
    if (width > from.cols) to(cv::Rect(from.cols, 0, width - from.cols, from.rows)).setTo(0);
    cv::dft(to, to, cv::DFT_ROWS);
  };
  rowTransform(sums, picture.rowRange(0, sums.rows));
  rowTransform(pattern, patternRows.rowRange(0, pattern.rows));
  thread_local std::vector<float> frameEnds, patternEnds;
  frameEnds.resize(static_cast<size_t>(4 * height));
  patternEnds.resize(static_cast<size_t>(4 * height));
  auto takeEnds = [&](const cv::Mat& m, int rows, std::vector<float>& e) {
    for (int y = 0; y < rows; ++y) {
      const float* p = m.ptr<float>(y);
      float* o = &e[static_cast<size_t>(4 * y)];
      o[0] = p[0];
      o[1] = 0;
      o[2] = ends == 2 ? p[width - 1] : 0.f;
      o[3] = 0;
    }
  };
  takeEnds(picture, sums.rows, frameEnds);
  takeEnds(patternRows, pattern.rows, patternEnds);
  const size_t step = picture.step1();
  TransformColumns(picture.ptr<float>(0) + 1, step, inner, height, false, sums.rows);
  TransformColumns(patternRows.ptr<float>(0) + 1, patternRows.step1(), inner, height, false, pattern.rows);
  TransformColumns(frameEnds.data(), 4, ends, height, false, sums.rows);
  TransformColumns(patternEnds.data(), 4, ends, height, false, pattern.rows);
  // The product with the template's spectrum conjugated (a correlation),
  // scaled by 1 / height (a power of two: exact) for the inverse columns;
  // the inverse rows scale by 1 / width.
  const float scale = 1.f / static_cast<float>(height);
  auto multiply = [scale](float* f, const float* q, int n) { MultiplyConjugate(f, q, n, scale); };
  for (int y = 0; y < height; ++y) {
    multiply(picture.ptr<float>(y) + 1, patternRows.ptr<float>(y) + 1, inner);
    multiply(&frameEnds[static_cast<size_t>(4 * y)], &patternEnds[static_cast<size_t>(4 * y)], ends);
  }
  TransformColumns(picture.ptr<float>(0) + 1, step, inner, height, true, height);
  TransformColumns(frameEnds.data(), 4, ends, height, true, height);
  // The ends' real parts back into the packed rows (their imaginary parts
  // are the rounding the real output leaves out).
  for (int y = 0; y < placesY; ++y) {
    float* p = picture.ptr<float>(y);
    p[0] = frameEnds[static_cast<size_t>(4 * y)];
    if (ends == 2) p[width - 1] = frameEnds[static_cast<size_t>(4 * y + 2)];
  }
  out = picture.rowRange(0, placesY);
  cv::dft(out, out, cv::DFT_ROWS | cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
}

}  // namespace tsearch

cv::Mat CorrelationByTransforms(const cv::Mat& sums, const cv::Mat& pattern) {
  cv::Mat out;
  const int placesY = sums.rows - pattern.rows + 1, placesX = sums.cols - pattern.cols + 1;
  CorrelateByTransforms(sums, pattern, placesY, out);
  return out(cv::Rect(0, 0, placesX, placesY)).clone();
}

}  // namespace smt::vision
