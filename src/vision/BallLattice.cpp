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

// Whether blobs at `at` (positions across rows) lie in their two longest
// rows (each its blobs within `band` of the next), where both hold
// kLatticeLeastRow blobs at least: true where they do (this share at least,
// kLatticeHeldShare) or where no two such rows show.
bool InFacingRows(std::vector<double> at, double band) {
  std::sort(at.begin(), at.end());
  size_t first = 0, second = 0, row = 0;
  for (size_t i = 0; i < at.size(); ++i) {
    row = i > 0 && at[i] - at[i - 1] <= band ? row + 1 : 1;
    if (i + 1 == at.size() || at[i + 1] - at[i] > band) {
      if (row > first) {
        second = first;
        first = row;
      } else if (row > second) {
        second = row;
      }
    }
  }
  if (second < kLatticeLeastRow) return true;
  return static_cast<double>(first + second) >= kLatticeHeldShare * static_cast<double>(at.size());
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
  const bool heldAlong = HeldOnLattice(along, pitch, band) >= kLatticeHeldShare;
  const bool heldAcross = HeldOnLattice(across, pitch, band) >= kLatticeHeldShare;
  if (heldAlong && heldAcross) return true;
  if (!heldAlong && !heldAcross) return false;
  // On the pitch along one axis only: leads in rows along it. Where two
  // facing rows show, the blobs lie in them: J leads' glints whose facing
  // rows happen to lie in step leave the other sides' glints between them.
  return InFacingRows(heldAlong ? across : along, band);
}

}  // namespace smt::vision
