#include "vision/BodySideSteps.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/BilinearGrey.h"

namespace smt::vision {

namespace {

double Median(std::vector<double>& values) {
  std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
  return values[values.size() / 2];
}

}  // namespace

BodySideSteps MeasureBodySideSteps(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx) {
  BodySideSteps out;
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  const double a = rect.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(rect.center.x, rect.center.y);
  const double half[2] = {rect.size.width * 0.5, rect.size.height * 0.5};
  if (!(half[0] > 0.0 && half[1] > 0.0)) return out;
  std::vector<double> greys;
  for (double x = -half[0] * kSideStepBodyMiddle; x <= half[0] * kSideStepBodyMiddle; x += 1.0)
    for (double y = -half[1] * kSideStepBodyMiddle; y <= half[1] * kSideStepBodyMiddle; y += 1.0) {
      const cv::Point2d q = c + u * x + v * y;
      const double gv = GreyAt(grey, q.x, q.y);
      if (!std::isnan(gv)) greys.push_back(gv);
    }
  if (greys.empty()) return out;
  const double bodyGrey = Median(greys);
  greys.clear();
  for (double d = kSideStepRingNearPx; d <= kSideStepRingFarPx; d += 1.0)
    for (int axis = 0; axis < 2; ++axis) {
      const cv::Point2d n = axis == 0 ? u : v, t = axis == 0 ? v : u;
      const double reach = half[1 - axis] + d;
      for (const double sign : {-1.0, 1.0})
        for (double s = -reach; s <= reach; s += 1.0) {
          const cv::Point2d q = c + n * (sign * (half[axis] + d)) + t * s;
          const double gv = GreyAt(grey, q.x, q.y);
          if (!std::isnan(gv)) greys.push_back(gv);
        }
    }
  if (greys.empty()) return out;
  const double groundGrey = Median(greys);
  const double diff = groundGrey - bodyGrey;
  if (std::fabs(diff) < kSideStepLeastContrast) return out;
  // The grey along a profile as a share of the way from the body's to the
  // ground's.
  auto share = [&](double g) { return (g - bodyGrey) / diff; };
  const int reachSteps = static_cast<int>(std::lround(kSideStepReachPx / kSideStepSamplePx));
  const int baseSteps = static_cast<int>(std::lround(kSideStepBasePx / kSideStepSamplePx));
  const int nearSteps = static_cast<int>(std::lround(kSideStepBeyondNearPx / kSideStepSamplePx));
  const int farSteps = static_cast<int>(std::lround(kSideStepBeyondFarPx / kSideStepSamplePx));
  const int first = -reachSteps - farSteps - baseSteps, last = reachSteps + farSteps + baseSteps;
  std::vector<double> g(static_cast<size_t>(last - first + 1));
  std::vector<double> offsets;
  for (int side = 0; side < 4; ++side) {
    const int axis = side / 2;
    const double sign = side % 2 == 0 ? -1.0 : 1.0;
    const cv::Point2d n = (axis == 0 ? u : v) * sign;
    const cv::Point2d t = axis == 0 ? v : u;
    const double along = half[1 - axis] * kSideStepSpan;
    const cv::Point2d base = c + n * half[axis];
    offsets.clear();
    int looked = 0;
    for (double s = -along; s <= along; s += kSideStepSpacingPx) {
      ++looked;
      const cv::Point2d p = base + t * s;
      bool inside = true;
      for (int k = first; k <= last && inside; ++k) {
        const cv::Point2d q = p + n * (k * kSideStepSamplePx);
        const double gv = GreyAt(grey, q.x, q.y);
        if (std::isnan(gv)) inside = false;
        g[static_cast<size_t>(k - first)] = gv;
      }
      if (!inside) continue;
      auto at = [&](int k) { return g[static_cast<size_t>(k - first)]; };
      auto step = [&](int k) { return share(at(k + baseSteps / 2)) - share(at(k - baseSteps / 2)); };
      int best = 0;
      double bestStep = -1e9;
      for (int k = -reachSteps; k <= reachSteps; ++k)
        if (step(k) > bestStep) {
          bestStep = step(k);
          best = k;
        }
      // Not at either end of the reach (the edge lies beyond it), and a step
      // of the body's edge.
      if (best == -reachSteps || best == reachSteps || bestStep < kSideStepLeastShare) continue;
      double beyond = 0, within = 0;
      for (int k = nearSteps; k <= farSteps; ++k) {
        beyond += share(at(best + k));
        within += share(at(best - k));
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
    if (static_cast<int>(offsets.size()) < kSideStepLeastProfiles ||
        static_cast<double>(offsets.size()) < kSideStepLeastShareTaken * looked)
      continue;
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

BodySideSteps MeasureBodySideStepsOrAtPackage(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx,
                                              double shortPx) {
  BodySideSteps out = MeasureBodySideSteps(grey, rect, longPx, shortPx);
  if (out.measured[0] && out.measured[1] && out.measured[2] && out.measured[3]) return out;
  // The package's sides in the rectangle's order (its longer side the
  // package's longer, as the measure pairs them).
  cv::RotatedRect atPackage = rect;
  const bool widthLonger = rect.size.width >= rect.size.height;
  atPackage.size = cv::Size2f(static_cast<float>(widthLonger ? longPx : shortPx),
                              static_cast<float>(widthLonger ? shortPx : longPx));
  const BodySideSteps again = MeasureBodySideSteps(grey, atPackage, longPx, shortPx);
  const double a = rect.angle * CV_PI / 180.0;
  const cv::Point2d axes[2] = {{std::cos(a), std::sin(a)}, {-std::sin(a), std::cos(a)}};
  const double grown[2] = {0.5 * (atPackage.size.width - rect.size.width),
                           0.5 * (atPackage.size.height - rect.size.height)};
  for (int axis = 0; axis < 2; ++axis) {
    if ((out.measured[2 * axis] && out.measured[2 * axis + 1]) || grown[axis] <= 0.0 || !again.shiftMeasured[axis])
      continue;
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

}  // namespace smt::vision
