#include "vision/BallLattice.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace smt::vision {

namespace {

// The largest share of `at` (positions along one axis) that lies within
// `band` of one lattice of pitch `pitch`, the lattice through one of them.
double HeldOnLattice(const std::vector<double>& at, double pitch, double band) {
  // The lattice passes through a ball of it: each ball in turn (up to a
  // number that any lattice holding most balls cannot miss) as its origin.
  constexpr size_t kOrigins = 64;
  const size_t step = std::max<size_t>(1, at.size() / kOrigins);
  size_t best = 0;
  for (size_t o = 0; o < at.size(); o += step) {
    size_t held = 0;
    for (const double x : at) {
      const double k = (x - at[o]) / pitch;
      if (std::fabs(k - std::round(k)) * pitch <= band) ++held;
    }
    best = std::max(best, held);
  }
  return static_cast<double>(best) / static_cast<double>(at.size());
}

}  // namespace

bool BallsOnPitch(const std::vector<cv::Point2d>& centres, double turnDeg) {
  const size_t n = centres.size();
  if (n < static_cast<size_t>(kLatticeLeastBalls)) return true;
  std::vector<double> nearest(n, std::numeric_limits<double>::max());
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      if (i != j) nearest[i] = std::min(nearest[i], std::hypot(centres[i].x - centres[j].x, centres[i].y - centres[j].y));
  std::nth_element(nearest.begin(), nearest.begin() + n / 2, nearest.end());
  const double pitch = nearest[n / 2];
  if (!(pitch >= kLatticeLeastPitchPx)) return true;
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  std::vector<double> along(n), across(n);
  for (size_t i = 0; i < n; ++i) {
    along[i] = centres[i].dot(u);
    across[i] = centres[i].dot(v);
  }
  const double band = kLatticeOffShare * pitch;
  return HeldOnLattice(along, pitch, band) >= kLatticeHeldShare || HeldOnLattice(across, pitch, band) >= kLatticeHeldShare;
}

}  // namespace smt::vision
