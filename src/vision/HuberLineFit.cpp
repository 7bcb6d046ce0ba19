#include "vision/HuberLineFit.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vision/ProcessorFeatures.h"

namespace smt::vision {

namespace {

// The library's restarts, the reweighting passes each at most, and the
// points of a restart's first subset.
constexpr int kRestarts = 20;
constexpr int kPasses = 30;
constexpr int kSubset = 10;
// The library's Huber constant where none is given.
constexpr float kHuber = 1.345f;

// The line of the weighted sums (the library's weighted least squares):
// the mean point and the direction of the sums' principal axis, as floats
// worked out in the library's order.
void LineOfSums(double x, double y, double x2, double y2, double xy, double w, float* line) {
  x /= w;
  y /= w;
  x2 /= w;
  y2 /= w;
  xy /= w;
  const double dx2 = x2 - x * x, dy2 = y2 - y * y, dxy = xy - x * y;
  const float t = static_cast<float>(std::atan2(2 * dxy, dx2 - dy2)) / 2;
  line[0] = static_cast<float>(std::cos(t));
  line[1] = static_cast<float>(std::sin(t));
  line[2] = static_cast<float>(x);
  line[3] = static_cast<float>(y);
}

// The weighted line of the points of weight `w` (a weight per point), each
// point's products taken as floats and summed as doubles in the points'
// order.
void WeightedLine(const float* xs, const float* ys, const float* w, int n, float* line) {
  double x = 0, y = 0, x2 = 0, y2 = 0, xy = 0, sw = 0;
  for (int i = 0; i < n; ++i) {
    const float wx = w[i] * xs[i], wy = w[i] * ys[i];
    x += wx;
    y += wy;
    x2 += wx * xs[i];
    y2 += wy * ys[i];
    xy += wx * ys[i];
    sw += w[i];
  }
  LineOfSums(x, y, x2, y2, xy, sw, line);
}

// The line of a restart's subset (weight 1, the other points 0, which add
// nothing to the sums): the points of `at`, in the points' order.
void SubsetLine(const float* xs, const float* ys, const int* at, int m, float* line) {
  double x = 0, y = 0, x2 = 0, y2 = 0, xy = 0, sw = 0;
  for (int k = 0; k < m; ++k) {
    const float px = xs[at[k]], py = ys[at[k]];
    x += px;
    y += py;
    x2 += px * px;
    y2 += py * py;
    xy += px * py;
    sw += 1.0f;
  }
  LineOfSums(x, y, x2, y2, xy, sw, line);
}

// A restart settles where its line turned by less than `adelta` and moved
// by less than `rdelta` since the last pass.
bool Settled(const float* line, const float* prev, float rdelta, float adelta) {
  double t = line[0] * prev[0] + line[1] * prev[1];
  t = std::max(t, -1.);
  t = std::min(t, 1.);
  if (!(std::fabs(std::acos(t)) < adelta)) return false;
  const float x = std::fabs(line[2] - prev[2]), y = std::fabs(line[3] - prev[3]);
  const float d = x > y ? x : y;
  return d < rdelta;
}

// Each restart's subset as the library draws it (its random numbers of a
// fixed seed), in the points' order; `sizes` gets each subset's size.
void DrawSubsets(int n, std::array<std::array<int, kSubset>, kRestarts>& subsets, int& size) {
  cv::RNG rng(static_cast<uint64_t>(-1));
  size = std::min(n, kSubset);
  thread_local std::vector<uint8_t> taken;
  for (int r = 0; r < kRestarts; ++r) {
    taken.assign(static_cast<size_t>(n), 0);
    for (int i = 0; i < size;) {
      const int j = rng.uniform(0, n);
      if (!taken[static_cast<size_t>(j)]) {
        taken[static_cast<size_t>(j)] = 1;
        subsets[static_cast<size_t>(r)][static_cast<size_t>(i)] = j;
        ++i;
      }
    }
    std::sort(subsets[static_cast<size_t>(r)].begin(), subsets[static_cast<size_t>(r)].begin() + size);
  }
}

// The library's fit, one restart after the other.
void FitOneByOne(const float* xs, const float* ys, int n, const std::array<std::array<int, kSubset>, kRestarts>& subsets,
                 int size, float rdelta, float adelta, float* out) {
  const double eps = n * FLT_EPSILON;
  double minErr = DBL_MAX, err = 0;
  std::memset(out, 0, 4 * sizeof(float));
  thread_local std::vector<float> w;
  w.resize(static_cast<size_t>(n));
  float line[4], prev[4];
  for (int k = 0; k < kRestarts; ++k) {
    bool first = true;
    SubsetLine(xs, ys, subsets[static_cast<size_t>(k)].data(), size, line);
    for (int i = 0; i < kPasses; ++i) {
      if (first)
        first = false;
      else if (Settled(line, prev, rdelta, adelta))
        break;
      // The distances' sum, and the Huber weights of the distances.
      const float px = line[2], py = line[3], nx = line[1], ny = -line[0];
      err = 0.;
      double sumW = 0;
      for (int j = 0; j < n; ++j) {
        const float x = xs[j] - px, y = ys[j] - py;
        const float d = std::fabs(nx * x + ny * y);
        err += d;
        w[static_cast<size_t>(j)] = d < kHuber ? 1.0f : kHuber / d;
      }
      if (err < minErr) {
        minErr = err;
        std::memcpy(out, line, 4 * sizeof(float));
        if (err < eps) break;
      }
      for (int j = 0; j < n; ++j) sumW += w[static_cast<size_t>(j)];
      if (std::fabs(sumW) > FLT_EPSILON) {
        sumW = 1. / sumW;
        for (int j = 0; j < n; ++j) w[static_cast<size_t>(j)] = static_cast<float>(w[static_cast<size_t>(j)] * sumW);
      } else {
        for (int j = 0; j < n; ++j) w[static_cast<size_t>(j)] = 1.f;
      }
      std::memcpy(prev, line, 4 * sizeof(float));
      WeightedLine(xs, ys, w.data(), n, line);
    }
    if (err < minErr) {
      minErr = err;
      std::memcpy(out, line, 4 * sizeof(float));
      if (err < eps) break;
    }
  }
}

#if defined(__x86_64__) || defined(__i386__)
// The same fit, four restarts side by side (one in each lane of the
// vectors), each worked as FitOneByOne works it: the products of each
// point as floats, every sum as a double over the points in their order
// (the lanes' sums are the restarts' own, never mixed). A restart that
// settles, or has made its passes, gives its lane to the next one. Each
// restart keeps the first line of its smallest sum of distances; the
// restarts' lines are then taken in their order as the library takes them
// (a smaller sum only). False where a sum of distances fell below the
// library's least (a line through every point: the library then stops
// its restart at once, which only the one-by-one order says exactly).
__attribute__((target("avx2"))) bool FitSideBySide(const float* xs, const float* ys, int n,
                                                   const std::array<std::array<int, kSubset>, kRestarts>& subsets,
                                                   int size, float rdelta, float adelta, float* out) {
  // Sets of four lanes worked point by point together (one set: the
  // passes are bound by their work, not by the sums' additions waiting on
  // each other, and more lanes leave more idle at the last restarts).
  constexpr int kSets = 1, kLanes = 4 * kSets;
  const double eps = n * FLT_EPSILON;
  // The weights of each point, lane by lane.
  thread_local std::vector<float> weights;
  weights.resize(static_cast<size_t>(n) * kLanes);
  float* const w = weights.data();
  struct Lane {
    int restart = -1;  // -1: none left to take
    int pass = 0;
    float line[4] = {0, 0, 0, 0};
    float prev[4] = {0, 0, 0, 0};
  };
  std::array<Lane, kLanes> lanes;
  std::array<double, kRestarts> bestErr;
  std::array<std::array<float, 4>, kRestarts> bestLine{};
  bestErr.fill(DBL_MAX);
  int nextRestart = 0;
  auto take = [&](Lane& lane) {
    if (nextRestart == kRestarts) {
      lane.restart = -1;
      return;
    }
    lane.restart = nextRestart++;
    lane.pass = 0;
    SubsetLine(xs, ys, subsets[static_cast<size_t>(lane.restart)].data(), size, lane.line);
  };
  for (Lane& lane : lanes) take(lane);
  const __m128 huber = _mm_set1_ps(kHuber), one = _mm_set1_ps(1.0f);
  const __m128 signless = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  for (;;) {
    // Each lane's restart goes on, or gives the lane to the next.
    bool any = false;
    for (Lane& lane : lanes) {
      while (lane.restart >= 0 &&
             (lane.pass == kPasses || (lane.pass > 0 && Settled(lane.line, lane.prev, rdelta, adelta))))
        take(lane);
      any = any || lane.restart >= 0;
    }
    if (!any) break;
    // The lines' points and normals, lane by lane (a lane without a
    // restart works on its last line, unread).
    alignas(16) float px[kLanes], py[kLanes], nx[kLanes], ny[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      const float* line = lanes[static_cast<size_t>(l)].line;
      px[l] = line[2];
      py[l] = line[3];
      nx[l] = line[1];
      ny[l] = -line[0];
    }
    __m128 vpx[kSets], vpy[kSets], vnx[kSets], vny[kSets];
    __m256d err[kSets], sumW[kSets];
    for (int h = 0; h < kSets; ++h) {
      vpx[h] = _mm_load_ps(px + 4 * h);
      vpy[h] = _mm_load_ps(py + 4 * h);
      vnx[h] = _mm_load_ps(nx + 4 * h);
      vny[h] = _mm_load_ps(ny + 4 * h);
      err[h] = _mm256_setzero_pd();
      sumW[h] = _mm256_setzero_pd();
    }
    // The distances' sums and the Huber weights.
    for (int j = 0; j < n; ++j) {
      const __m128 pointX = _mm_set1_ps(xs[j]), pointY = _mm_set1_ps(ys[j]);
      for (int h = 0; h < kSets; ++h) {
        const __m128 x = _mm_sub_ps(pointX, vpx[h]), y = _mm_sub_ps(pointY, vpy[h]);
        const __m128 d = _mm_and_ps(_mm_add_ps(_mm_mul_ps(vnx[h], x), _mm_mul_ps(vny[h], y)), signless);
        err[h] = _mm256_add_pd(err[h], _mm256_cvtps_pd(d));
        const __m128 wt = _mm_blendv_ps(_mm_div_ps(huber, d), one, _mm_cmplt_ps(d, huber));
        _mm_store_ps(w + static_cast<size_t>(j) * kLanes + 4 * h, wt);
        sumW[h] = _mm256_add_pd(sumW[h], _mm256_cvtps_pd(wt));
      }
    }
    alignas(32) double errs[kLanes], sums[kLanes], scale[kLanes];
    for (int h = 0; h < kSets; ++h) {
      _mm256_store_pd(errs + 4 * h, err[h]);
      _mm256_store_pd(sums + 4 * h, sumW[h]);
    }
    // A lane whose weights sum to nothing weighs every point 1.
    alignas(16) int32_t even[kLanes];
    for (int l = 0; l < kLanes; ++l) {
      Lane& lane = lanes[static_cast<size_t>(l)];
      even[l] = 0;
      scale[l] = 1.0;
      if (lane.restart >= 0) {
        const size_t r = static_cast<size_t>(lane.restart);
        if (errs[l] < bestErr[r]) {
          bestErr[r] = errs[l];
          std::memcpy(bestLine[r].data(), lane.line, 4 * sizeof(float));
        }
        if (errs[l] < eps) return false;
      }
      if (std::fabs(sums[l]) > FLT_EPSILON)
        scale[l] = 1. / sums[l];
      else
        even[l] = -1;
    }
    // The weighted sums of the next lines.
    __m256d vscale[kSets], sx[kSets], sy[kSets], sx2[kSets], sy2[kSets], sxy[kSets], sw[kSets];
    __m128 vEven[kSets];
    for (int h = 0; h < kSets; ++h) {
      vscale[h] = _mm256_load_pd(scale + 4 * h);
      vEven[h] = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(even + 4 * h)));
      sx[h] = sy[h] = sx2[h] = sy2[h] = sxy[h] = sw[h] = _mm256_setzero_pd();
    }
    for (int j = 0; j < n; ++j) {
      const __m128 x = _mm_set1_ps(xs[j]), y = _mm_set1_ps(ys[j]);
      for (int h = 0; h < kSets; ++h) {
        const __m128 raw = _mm_load_ps(w + static_cast<size_t>(j) * kLanes + 4 * h);
        const __m128 wt =
            _mm_blendv_ps(_mm256_cvtpd_ps(_mm256_mul_pd(_mm256_cvtps_pd(raw), vscale[h])), one, vEven[h]);
        const __m128 wx = _mm_mul_ps(wt, x), wy = _mm_mul_ps(wt, y);
        sx[h] = _mm256_add_pd(sx[h], _mm256_cvtps_pd(wx));
        sy[h] = _mm256_add_pd(sy[h], _mm256_cvtps_pd(wy));
        sx2[h] = _mm256_add_pd(sx2[h], _mm256_cvtps_pd(_mm_mul_ps(wx, x)));
        sy2[h] = _mm256_add_pd(sy2[h], _mm256_cvtps_pd(_mm_mul_ps(wy, y)));
        sxy[h] = _mm256_add_pd(sxy[h], _mm256_cvtps_pd(_mm_mul_ps(wx, y)));
        sw[h] = _mm256_add_pd(sw[h], _mm256_cvtps_pd(wt));
      }
    }
    alignas(32) double ax[kLanes], ay[kLanes], ax2[kLanes], ay2[kLanes], axy[kLanes], aw[kLanes];
    for (int h = 0; h < kSets; ++h) {
      _mm256_store_pd(ax + 4 * h, sx[h]);
      _mm256_store_pd(ay + 4 * h, sy[h]);
      _mm256_store_pd(ax2 + 4 * h, sx2[h]);
      _mm256_store_pd(ay2 + 4 * h, sy2[h]);
      _mm256_store_pd(axy + 4 * h, sxy[h]);
      _mm256_store_pd(aw + 4 * h, sw[h]);
    }
    for (int l = 0; l < kLanes; ++l) {
      Lane& lane = lanes[static_cast<size_t>(l)];
      if (lane.restart < 0) continue;
      std::memcpy(lane.prev, lane.line, 4 * sizeof(float));
      LineOfSums(ax[l], ay[l], ax2[l], ay2[l], axy[l], aw[l], lane.line);
      ++lane.pass;
    }
  }
  // The restarts' lines in their order: a smaller sum only.
  double minErr = DBL_MAX;
  std::memset(out, 0, 4 * sizeof(float));
  for (int r = 0; r < kRestarts; ++r)
    if (bestErr[static_cast<size_t>(r)] < minErr) {
      minErr = bestErr[static_cast<size_t>(r)];
      std::memcpy(out, bestLine[static_cast<size_t>(r)].data(), 4 * sizeof(float));
    }
  return true;
}
#endif

// The lines fitted in the recognition under way, with their points: a
// recognition's looks fit the same edge more than once (the same body at
// another level, or looked at again), which takes the line fitted then.
// As many as a look fits: a lead-row part's body looked at with each of
// its discs fits some thirty lines, and meets an edge again after a score
// of others.
struct Fitted {
  bool kept = false;
  double reps = 0, aeps = 0;
  std::vector<cv::Point2f> points;
  cv::Vec4f line;
};
constexpr size_t kKept = 64;
thread_local std::array<Fitted, kKept> fitted;
thread_local size_t nextFitted = 0;

}  // namespace

void ForgetFittedLines() {
  for (Fitted& f : fitted) f.kept = false;
  nextFitted = 0;
}

void FitLineHuber(const std::vector<cv::Point2f>& points, cv::Vec4f& line, double reps, double aeps) {
  const int n = static_cast<int>(points.size());
  if (n == 0) {
    cv::fitLine(points, line, cv::DIST_HUBER, 0, reps, aeps);
    return;
  }
  for (const Fitted& f : fitted)
    if (f.kept && f.points.size() == points.size() && f.reps == reps && f.aeps == aeps &&
        std::memcmp(f.points.data(), points.data(), points.size() * sizeof(cv::Point2f)) == 0) {
      line = f.line;
      return;
    }
  Fitted& keep = fitted[nextFitted];
  nextFitted = (nextFitted + 1) % kKept;
  const float rdelta = static_cast<float>(reps) != 0 ? static_cast<float>(reps) : 1.0f;
  const float adelta = static_cast<float>(aeps) != 0 ? static_cast<float>(aeps) : 0.01f;
  thread_local std::vector<float> xs, ys;
  xs.resize(static_cast<size_t>(n));
  ys.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    xs[static_cast<size_t>(i)] = points[static_cast<size_t>(i)].x;
    ys[static_cast<size_t>(i)] = points[static_cast<size_t>(i)].y;
  }
  std::array<std::array<int, kSubset>, kRestarts> subsets{};
  int size = 0;
  DrawSubsets(n, subsets, size);
  float out[4];
#if defined(__x86_64__) || defined(__i386__)
  if (!ProcessorHasAvx2() || !FitSideBySide(xs.data(), ys.data(), n, subsets, size, rdelta, adelta, out))
#endif
    FitOneByOne(xs.data(), ys.data(), n, subsets, size, rdelta, adelta, out);
  line = cv::Vec4f(out[0], out[1], out[2], out[3]);
  keep.kept = true;
  keep.reps = reps;
  keep.aeps = aeps;
  keep.points.assign(points.begin(), points.end());
  keep.line = line;
}

}  // namespace smt::vision
