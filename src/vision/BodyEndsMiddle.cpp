#include "vision/BodyEndsMiddle.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/BilinearGrey.h"

namespace smt::vision {

BodyEndsMiddle MeasureBodyEndsMiddle(const cv::Mat& grey, const cv::RotatedRect& body) {
  BodyEndsMiddle out;
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  const bool widthLonger = body.size.width >= body.size.height;
  const double half = 0.5 * (widthLonger ? body.size.width : body.size.height);
  const double across = 0.5 * kEndsWidthShare * (widthLonger ? body.size.height : body.size.width);
  if (!(half > kEndsInsidePx + kEndsSearchPx && across >= 1.0)) return out;
  const double a = body.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  out.axis = widthLonger ? u : v;
  const cv::Point2d side = widthLonger ? v : u;
  const cv::Point2d c(body.center.x, body.center.y);
  // The ends are compared from `from` to `to` samples from the middle, the
  // middle looked for `search` samples either way.
  const int from = static_cast<int>(std::lround((half - kEndsInsidePx) / kEndsSamplePx));
  const int to = static_cast<int>(std::lround((half + kEndsBeyondPx) / kEndsSamplePx));
  const int search = static_cast<int>(std::lround(kEndsSearchPx / kEndsSamplePx));
  // The mean profile along the length, from one end's far reach (past the
  // search) to the other's.
  const int n = to + search;
  std::vector<double> profile(static_cast<size_t>(2 * n + 1));
  for (int k = -n; k <= n; ++k) {
    double sum = 0.0;
    int count = 0;
    for (double s = -across; s <= across; s += 1.0) {
      const cv::Point2d q = c + out.axis * (k * kEndsSamplePx) + side * s;
      const double g = GreyAt(grey, q.x, q.y);
      if (std::isnan(g)) return out;
      sum += g;
      ++count;
    }
    profile[static_cast<size_t>(k + n)] = sum / count;
  }
  auto at = [&](int k) { return profile[static_cast<size_t>(k + n)]; };
  // The body's grey over its middle half; beyond each end, its last pixels.
  std::vector<double> inside;
  const int middle = static_cast<int>(std::floor(0.5 * half / kEndsSamplePx));
  for (int k = -middle; k <= middle; ++k) inside.push_back(at(k));
  std::nth_element(inside.begin(), inside.begin() + static_cast<long>(inside.size() / 2), inside.end());
  const double bodyGrey = inside[inside.size() / 2];
  const int farFrom = to - static_cast<int>(std::lround(kEndsBeyondFarPx / kEndsSamplePx));
  const int farTo = to;
  double beyond[2] = {0.0, 0.0};
  for (int k = farFrom; k <= farTo; ++k) {
    beyond[0] += at(-k);
    beyond[1] += at(k);
  }
  beyond[0] /= farTo - farFrom + 1;
  beyond[1] /= farTo - farFrom + 1;
  const double contrast = std::min(std::fabs(beyond[0] - bodyGrey), std::fabs(beyond[1] - bodyGrey));
  out.contrast = contrast;
  if (contrast < kEndsLeastContrast || (beyond[0] - bodyGrey) * (beyond[1] - bodyGrey) < 0.0) return out;
  // The mismatch of the two ends mirrored about a point `d` samples along.
  auto mismatch = [&](int d) {
    double sum = 0.0;
    for (int t = from; t <= to; ++t) sum += std::fabs(at(d + t) - at(d - t));
    return sum / (to - from + 1);
  };
  std::vector<double> m(static_cast<size_t>(2 * search + 1));
  for (int d = -search; d <= search; ++d) m[static_cast<size_t>(d + search)] = mismatch(d);
  const int best = static_cast<int>(std::min_element(m.begin(), m.end()) - m.begin()) - search;
  out.mismatch = m[static_cast<size_t>(best + search)];
  if (best == -search || best == search || out.mismatch > kEndsMostMismatchShare * contrast) return out;
  const int quarter = std::max(1, search / 4);
  for (const int d : {best - quarter, best + quarter})
    if (d >= -search && d <= search && m[static_cast<size_t>(d + search)] < kEndsClearMatch * out.mismatch) return out;
  // Placed between samples by a parabola through the three round the best.
  const double l = m[static_cast<size_t>(best - 1 + search)], mid = out.mismatch,
               r = m[static_cast<size_t>(best + 1 + search)];
  const double curve = l - 2.0 * mid + r;
  const double frac = curve > 0.0 ? std::clamp(0.5 * (l - r) / curve, -0.5, 0.5) : 0.0;
  out.along = (best + frac) * kEndsSamplePx;
  out.measured = true;
  return out;
}

}  // namespace smt::vision
