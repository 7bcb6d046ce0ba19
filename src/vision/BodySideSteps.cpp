#include "vision/BodySideSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "vision/BilinearGrey.h"

namespace smt::vision {

namespace {

double Median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

// A grey's whole level 0..255.
int LevelOf(double g) { return g < 0.0 ? 0 : g >= 255.0 ? 255 : static_cast<int>(g); }

// The same median of greys 0..255: the whole level it lies in found by
// counting, then the median among the greys of that level alone (every
// grey of a lower level lies below it, of a higher one above).
// `count`: the greys' count per level, counted as they were taken.
double GreyMedian(const std::vector<double>& values, const size_t (&count)[256]) {
  auto levelOf = LevelOf;
  size_t k = values.size() / 2;
  int level = 0;
  while (k >= count[level]) k -= count[level++];
  thread_local std::vector<double> same;
  same.clear();
  for (const double g : values)
    if (levelOf(g) == level) same.push_back(g);
  std::nth_element(same.begin(), same.begin() + static_cast<long>(k), same.end());
  return same[k];
}

// Each of `count` greys from `v` on as its share of the way from `from`
// towards `from + span`, in place: (g - from) / span, four at a time where
// the processor has AVX2 (the same operations, the same shares to the bit).
#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) int SharesAvx2(double* v, int count, double from, double span) {
  const __m256d f = _mm256_set1_pd(from), d = _mm256_set1_pd(span);
  int i = 0;
  for (; i + 4 <= count; i += 4) _mm256_storeu_pd(v + i, _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(v + i), f), d));
  return i;
}
#endif
void Shares(double* v, int count, double from, double span) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorHasAvx2()) i = SharesAvx2(v, count, from, span);
#endif
  for (; i < count; ++i) v[i] = (v[i] - from) / span;
}

// The measure of the sides `wanted` (the others stay unmeasured). With
// `middleOnly` only the shift is worked out as the whole measure's (to the
// bit): the second side of an axis whose first is not measured is not
// looked at, and a side is given up as soon as too few of its profiles are
// left to measure it (its `profiles` then stand at those counted so far).
// `givenUp`, where given: asked between the profiles, the measure stopped
// (nothing more measured) once it says so.
BodySideSteps MeasureSides(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                           const bool (&wanted)[4], bool middleOnly, const std::function<bool()>* givenUp = nullptr) {
  BodySideSteps out;
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  const double a = rect.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(rect.center.x, rect.center.y);
  const double half[2] = {rect.size.width * 0.5, rect.size.height * 0.5};
  if (!(half[0] > 0.0 && half[1] > 0.0)) return out;
  // (Kept from one measure to the next: a large body's greys are more
  // than a fresh block's worth.)
  thread_local std::vector<double> greys;
  // The greys' count per level, counted as they are taken.
  size_t levels[256] = {};
  // The steps along a line of points (as the loops step them, from the
  // first) and the greys there, a line at a time (GreysAlong), taken
  // straight after those before (the ones outside the square, not numbers,
  // left out).
  thread_local std::vector<double> steps;
  auto keepAlong = [&](const cv::Point2d& from, const cv::Point2d& dir) {
    const size_t at = greys.size(), count = steps.size();
    greys.resize(at + count);
    double* line = greys.data() + at;
    GreysAlong(grey, from, dir, steps.data(), static_cast<int>(count), line);
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k) {
      const double gv = line[k];
      if (std::isnan(gv)) continue;
      line[kept++] = gv;
      ++levels[LevelOf(gv)];
    }
    greys.resize(at + kept);
  };
  greys.clear();
  steps.clear();
  for (double y = -half[1] * kSideStepBodyMiddle; y <= half[1] * kSideStepBodyMiddle; y += 1.0) steps.push_back(y);
  for (double x = -half[0] * kSideStepBodyMiddle; x <= half[0] * kSideStepBodyMiddle; x += 1.0) keepAlong(c + u * x, v);
  if (greys.empty()) return out;
  const double bodyGrey = GreyMedian(greys, levels);
  greys.clear();
  std::fill(std::begin(levels), std::end(levels), size_t{0});
  for (double d = kSideStepRingNearPx; d <= kSideStepRingFarPx; d += 1.0)
    for (int axis = 0; axis < 2; ++axis) {
      const cv::Point2d n = axis == 0 ? u : v, t = axis == 0 ? v : u;
      const double reach = half[1 - axis] + d;
      steps.clear();
      for (double s = -reach; s <= reach; s += 1.0) steps.push_back(s);
      for (const double sign : {-1.0, 1.0}) keepAlong(c + n * (sign * (half[axis] + d)), t);
    }
  if (greys.empty()) return out;
  const double groundGrey = GreyMedian(greys, levels);
  const double diff = groundGrey - bodyGrey;
  if (std::fabs(diff) < kSideStepLeastContrast) return out;
  // The grey along a profile is taken as a share of the way from the
  // body's to the ground's (Shares).
  const int reachSteps = static_cast<int>(std::lround(kSideStepReachPx / kSideStepSamplePx));
  const int baseSteps = static_cast<int>(std::lround(kSideStepBasePx / kSideStepSamplePx));
  const int nearSteps = static_cast<int>(std::lround(kSideStepBeyondNearPx / kSideStepSamplePx));
  const int farSteps = static_cast<int>(std::lround(kSideStepBeyondFarPx / kSideStepSamplePx));
  const int first = -reachSteps - farSteps - baseSteps, last = reachSteps + farSteps + baseSteps;
  // Each profile's shares, worked out only where they are read: the step
  // is looked for over the reach (and half the step's base beyond it), the
  // greys beyond and within it only round the step found.
  std::vector<double> g(static_cast<size_t>(last - first + 1));
  // A profile's steps out from its point on the side (pixels), from the
  // first.
  steps.clear();
  for (int k = first; k <= last; ++k) steps.push_back(k * kSideStepSamplePx);
  const int searchFirst = -reachSteps - baseSteps / 2, searchLast = reachSteps + baseSteps / 2;
  thread_local std::vector<double> offsets;
  for (int side = 0; side < 4; ++side) {
    if (!wanted[side] || (middleOnly && side % 2 == 1 && !out.measured[side - 1])) continue;
    const int axis = side / 2;
    const double sign = side % 2 == 0 ? -1.0 : 1.0;
    const cv::Point2d n = (axis == 0 ? u : v) * sign;
    const cv::Point2d t = axis == 0 ? v : u;
    const double along = half[1 - axis] * kSideStepSpan;
    const cv::Point2d base = c + n * half[axis];
    // The profiles looked at along the side, the least of them that
    // measure it and (for the middle alone) the most that may fail before
    // it is given up.
    int profilesAlong = 0;
    for (double s = -along; s <= along; s += kSideStepSpacingPx) ++profilesAlong;
    const int least = std::max(kSideStepLeastProfiles,
                               static_cast<int>(std::ceil(kSideStepLeastShareTaken * profilesAlong)));
    const int mostFailed = middleOnly ? profilesAlong - least : profilesAlong;
    offsets.clear();
    int looked = 0;
    for (double s = -along; s <= along; s += kSideStepSpacingPx) {
      if (givenUp && *givenUp && (*givenUp)()) return out;
      if (looked - static_cast<int>(offsets.size()) > mostFailed) break;
      ++looked;
      const cv::Point2d p = base + t * s;
      // The profile's points step evenly along a straight line (each
      // coordinate, rounded, moves one way only from its first point to
      // its last): every one lies in the square where both ends do.
      auto point = [&](int k) { return p + n * (k * kSideStepSamplePx); };
      const cv::Point2d from = point(first), to = point(last);
      if (std::isnan(GreyAt(grey, from.x, from.y)) || std::isnan(GreyAt(grey, to.x, to.y))) continue;
      auto fill = [&](int k0, int k1) {
        double* into = g.data() + (k0 - first);
        GreysAlong(grey, p, n, steps.data() + (k0 - first), k1 - k0 + 1, into);
        Shares(into, k1 - k0 + 1, bodyGrey, diff);
      };
      fill(searchFirst, searchLast);
      auto at = [&](int k) { return g[static_cast<size_t>(k - first)]; };
      auto step = [&](int k) { return at(k + baseSteps / 2) - at(k - baseSteps / 2); };
      int best = 0;
      double bestStep = -1e9;
      for (int k = -reachSteps; k <= reachSteps; ++k) {
        const double here = step(k);
        if (here > bestStep) {
          bestStep = here;
          best = k;
        }
      }
      // Not at either end of the reach (the edge lies beyond it), and a step
      // of the body's edge.
      if (best == -reachSteps || best == reachSteps || bestStep < kSideStepLeastShare) continue;
      if (best - farSteps < searchFirst) fill(best - farSteps, searchFirst - 1);
      if (best + farSteps > searchLast) fill(searchLast + 1, best + farSteps);
      double beyond = 0, within = 0;
      for (int k = nearSteps; k <= farSteps; ++k) {
        beyond += at(best + k);
        within += at(best - k);
      }
      beyond /= farSteps - nearSteps + 1;
      within /= farSteps - nearSteps + 1;
      if (beyond < 1.0 - kSideStepGroundShare || within > kSideStepBodyShare) continue;
      // The peak placed between samples by a parabola through the three
      // round it.
      const double l = step(best - 1), m = bestStep, r = step(best + 1);
      const double curve = l - 2.0 * m + r;
      const double frac = curve < 0.0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
      offsets.push_back((best + frac) * kSideStepSamplePx);
    }
    out.profiles[side] = static_cast<int>(offsets.size());
    if (static_cast<int>(offsets.size()) < least) continue;
    out.outward[side] = Median(offsets);
    out.measured[side] = true;
  }
  for (int axis = 0; axis < 2; ++axis) {
    if (!out.measured[2 * axis] || !out.measured[2 * axis + 1]) continue;
    const bool longer = axis == 0 ? rect.size.width >= rect.size.height : rect.size.height > rect.size.width;
    const double package = longer ? longPx : shortPx;
    const double apart = 2.0 * half[axis] + out.outward[2 * axis] + out.outward[2 * axis + 1];
    if (std::fabs(apart - package) > kSideStepSizeShare * package + kSideStepSizeSlackPx) continue;
    const double moved = 0.5 * (out.outward[2 * axis + 1] - out.outward[2 * axis]);
    out.shift += (axis == 0 ? u : v) * moved;
    out.shiftMeasured[axis] = true;
  }
  return out;
}

// MeasureBodySideStepsOrAtPackage, the whole of it or (`middleOnly`) its
// shift alone (MeasureSides).
BodySideSteps MeasureOrAtPackage(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                                 bool middleOnly, const std::function<bool()>* givenUp = nullptr) {
  const bool every[4] = {true, true, true, true};
  BodySideSteps out = MeasureSides(grey, rect, longPx, shortPx, every, middleOnly, givenUp);
  if (givenUp && *givenUp && (*givenUp)()) return out;
  if (out.measured[0] && out.measured[1] && out.measured[2] && out.measured[3]) return out;
  // The package's sides in the rectangle's order (its longer side the
  // package's longer, as the measure pairs them).
  cv::RotatedRect atPackage = rect;
  const bool widthLonger = rect.size.width >= rect.size.height;
  atPackage.size = cv::Size2f(static_cast<float>(widthLonger ? longPx : shortPx),
                              static_cast<float>(widthLonger ? shortPx : longPx));
  const double a = rect.angle * CV_PI / 180.0;
  const cv::Point2d axes[2] = {{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}};
  const double grown[2] = {0.5 * (atPackage.size.width - rect.size.width),
                           0.5 * (atPackage.size.height - rect.size.height)};
  // The axes the second look may tell: not both sides measured from the
  // rectangle's, which is smaller than the package along it. Only their
  // sides are looked for again; where there are none, nothing is.
  bool open[2];
  for (int axis = 0; axis < 2; ++axis)
    open[axis] = !(out.measured[2 * axis] && out.measured[2 * axis + 1]) && grown[axis] > 0.0;
  if (!open[0] && !open[1]) return out;
  const bool again4[4] = {open[0], open[0], open[1], open[1]};
  const BodySideSteps again = MeasureSides(grey, atPackage, longPx, shortPx, again4, middleOnly, givenUp);
  for (int axis = 0; axis < 2; ++axis) {
    if (!open[axis] || !again.shiftMeasured[axis]) continue;
    for (int side = 2 * axis; side < 2 * axis + 2; ++side) {
      out.measured[side] = true;
      out.outward[side] = again.outward[side] + grown[axis];
      out.profiles[side] = again.profiles[side];
    }
    out.shift += axes[axis] * (0.5 * (again.outward[2 * axis + 1] - again.outward[2 * axis]));
    out.shiftMeasured[axis] = true;
  }
  return out;
}

}  // namespace

BodySideSteps MeasureBodySideSteps(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx) {
  const bool every[4] = {true, true, true, true};
  return MeasureSides(grey, rect, longPx, shortPx, every, false);
}

BodySideSteps MeasureBodySideStepsOrAtPackage(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx,
                                              double shortPx) {
  return MeasureOrAtPackage(grey, rect, longPx, shortPx, false);
}

cv::Point2d MeasureBodyMiddleShift(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                                   const std::function<bool()>* givenUp) {
  return MeasureOrAtPackage(grey, rect, longPx, shortPx, true, givenUp).shift;
}

}  // namespace smt::vision
