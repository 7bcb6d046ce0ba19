#include "vision/NarrowChipTurn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "vision/BilinearGrey.h"
#include "vision/ChipCoreEdges.h"

namespace smt::vision {

namespace {

// Centre x, y, turn, half length, half width, blur; body grey and its
// slope in x, y; the long sides' turn apart (each turned by half of it
// from the turn, the +v side forwards).
constexpr int kParams = 10;
constexpr int kMostRounds = 8;
constexpr int kMostSteps = 60;

double Median(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// The share of a unit step blurred by a Gaussian of unit deviation below `a`,
// and its density there.
double Step(double a) { return 0.5 * std::erfc(-a / std::sqrt(2.0)); }
double Density(double a) { return std::exp(-0.5 * a * a) / std::sqrt(2.0 * CV_PI); }

// A box of half size `h` at `s` from its middle, blurred by `blur`; its
// derivatives by s, h and the blur.
struct Blurred {
  double value, bySide, byHalf, byBlur;
};
Blurred BlurredBox(double s, double h, double blur) {
  const double a1 = (h - s) / blur, a2 = (h + s) / blur;
  const double d1 = Density(a1), d2 = Density(a2);
  return {Step(a1) + Step(a2) - 1.0, (d2 - d1) / blur, (d1 + d2) / blur, -(d1 * a1 + d2 * a2) / blur};
}

struct Pixel {
  double x, y;  // from the first centre (pixels)
  double grey;
  double ground;  // the ground read beside the body's side nearest it
  double edge;    // how far out of the first rectangle it lies (pixels; below 0 inside)
  int ix, iy;     // its column and row in the square
  double uneven;  // how far two reads of the ground across the side differ
  double nearer;  // the read nearer the side less the ground
  int side;       // the side it lies beside: 0 +v, 1 -v, 2 +u, 3 -u
  bool kept;
};

// The fitted picture at a pixel and, where `d` is given, its derivatives by
// the parameters.
double Model(const std::array<double, kParams>& p, const Pixel& px, double* d) {
  const double c = std::cos(p[2]), s = std::sin(p[2]);
  const double dx = px.x - p[0], dy = px.y - p[1];
  const double u = dx * c + dy * s, v = -dx * s + dy * c;
  const Blurred eu = BlurredBox(u, p[3], p[5]), ev = BlurredBox(v, p[4] + 0.5 * p[9] * u, p[5]);
  const double f = eu.value * ev.value;
  const double body = p[6] + p[7] * px.x + p[8] * px.y;
  const double k = body - px.ground;
  if (d) {
    const double fu = eu.bySide * ev.value + eu.value * ev.byHalf * 0.5 * p[9], fv = eu.value * ev.bySide;
    // u and v by the centre and the turn.
    d[0] = k * (fu * -c + fv * s);
    d[1] = k * (fu * -s + fv * -c);
    d[2] = k * (fu * v + fv * -u);
    d[3] = k * eu.byHalf * ev.value;
    d[4] = k * eu.value * ev.byHalf;
    d[5] = k * (eu.byBlur * ev.value + eu.value * ev.byBlur);
    d[6] = f;
    d[7] = f * px.x;
    d[8] = f * px.y;
    d[9] = k * eu.value * ev.byHalf * 0.5 * u;
  }
  return px.ground + f * k;
}

double Cost(const std::array<double, kParams>& p, const std::vector<Pixel>& pixels) {
  double sum = 0;
  for (const Pixel& px : pixels)
    if (px.kept) {
      const double r = px.grey - Model(p, px, nullptr);
      sum += r * r;
    }
  return sum;
}

// Levenberg-Marquardt over the kept pixels from `p`; false where it does
// not settle.
bool Settle(std::array<double, kParams>& p, const std::vector<Pixel>& pixels) {
  double lambda = 1e-3;
  double cost = Cost(p, pixels);
  for (int step = 0; step < kMostSteps; ++step) {
    cv::Matx<double, kParams, kParams> a = cv::Matx<double, kParams, kParams>::zeros();
    cv::Vec<double, kParams> b = cv::Vec<double, kParams>::all(0.0);
    double d[kParams];
    for (const Pixel& px : pixels) {
      if (!px.kept) continue;
      const double r = px.grey - Model(p, px, d);
      for (int i = 0; i < kParams; ++i) {
        b[i] += d[i] * r;
        for (int j = 0; j <= i; ++j) a(i, j) += d[i] * d[j];
      }
    }
    for (int i = 0; i < kParams; ++i)
      for (int j = 0; j < i; ++j) a(j, i) = a(i, j);
    bool better = false;
    for (int tries = 0; tries < 12 && !better; ++tries) {
      cv::Matx<double, kParams, kParams> damped = a;
      for (int i = 0; i < kParams; ++i) damped(i, i) += lambda * std::max(a(i, i), 1e-9) + (a(i, i) == 0 ? 1.0 : 0.0);
      cv::Vec<double, kParams> delta;
      if (!cv::solve(damped, b, delta, cv::DECOMP_CHOLESKY)) return false;
      std::array<double, kParams> next = p;
      for (int i = 0; i < kParams; ++i) next[i] += delta[i];
      next[5] = std::max(next[5], 0.5 * kNarrowFitLeastBlurPx);
      next[3] = std::max(next[3], 1.0);
      next[4] = std::max(next[4], 1.0);
      const double nextCost = Cost(next, pixels);
      if (nextCost <= cost) {
        better = true;
        const bool small = std::fabs(delta[0]) < 1e-4 && std::fabs(delta[1]) < 1e-4 && std::fabs(delta[2]) < 1e-6 &&
                           std::fabs(delta[3]) < 1e-4 && std::fabs(delta[4]) < 1e-4 && std::fabs(delta[5]) < 1e-4 &&
                           std::fabs(delta[9]) < 1e-6;
        p = next;
        cost = nextCost;
        lambda = std::max(lambda * 0.3, 1e-7);
        if (small) return true;
      } else {
        lambda *= 10.0;
      }
    }
    if (!better) return true;  // no step lowers the cost: settled
  }
  return false;
}

// The direction of the long axis (radians) of what lies on the body's side
// of halfway between the grey at `c` and the square's border's, within
// `reach` of `c`; NaN where nothing does.
double BodyAxis(const cv::Mat& grey, cv::Point2d c, double reach) {
  std::vector<double> border;
  for (int x = 0; x < grey.cols; ++x) {
    border.push_back(grey.at<uint8_t>(0, x));
    border.push_back(grey.at<uint8_t>(grey.rows - 1, x));
  }
  for (int y = 1; y + 1 < grey.rows; ++y) {
    border.push_back(grey.at<uint8_t>(y, 0));
    border.push_back(grey.at<uint8_t>(y, grey.cols - 1));
  }
  const double ground = Median(border), middle = GreyAt(grey, c.x, c.y);
  if (!std::isfinite(middle)) return std::numeric_limits<double>::quiet_NaN();
  const double half = 0.5 * (ground + middle);
  double m00 = 0, mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
  for (int y = std::max(0, static_cast<int>(c.y - reach)); y <= std::min(grey.rows - 1, static_cast<int>(c.y + reach));
       ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    for (int x = std::max(0, static_cast<int>(c.x - reach));
         x <= std::min(grey.cols - 1, static_cast<int>(c.x + reach)); ++x) {
      if ((row[x] - half) * (ground - middle) >= 0) continue;
      const double dx = x - c.x, dy = y - c.y;
      m00 += 1;
      mx += dx;
      my += dy;
      mxx += dx * dx;
      myy += dy * dy;
      mxy += dx * dy;
    }
  }
  if (m00 < 1) return std::numeric_limits<double>::quiet_NaN();
  mx /= m00;
  my /= m00;
  return 0.5 * std::atan2(2.0 * (mxy / m00 - mx * my), (mxx / m00 - mx * mx) - (myy / m00 - my * my));
}

// The long sides stretch by stretch (the first `bins` of `pull`, `weight`
// and `where` the +v side's, the next the other's) against two parallel
// sides, as the body's are: something else along a side (a sliver of the
// tip too faint to stand off the fitted picture, or of its shadow) lies
// between the body's grey and the ground's and only ever pulls the side
// outwards, leaning the fitted side towards it (the fit's two sides' turns
// take it in). The stretch standing farthest outwards of the parallel
// sides fitted to the others, by more than its scatter allows, is marked
// in `off` and the sides fitted again without it, until none stands so.
void LeaveOutStretchesOutwards(const std::array<double, kParams>& p, const std::vector<double>& pull,
                               const std::vector<double>& weight, const std::vector<double>& where, int bins,
                               double noise, std::vector<bool>& off) {
  if (!(noise > 0)) return;
  const size_t count = static_cast<size_t>(2 * bins);
  // Each stretch's side outwards of the middle (pixels) at its place along.
  std::vector<bool> used(count, false);
  std::vector<double> out(count, 0.0), along(count, 0.0);
  for (size_t k = 0; k < count; ++k) {
    if (!(weight[k] > 0) || off[k]) continue;
    used[k] = true;
    along[k] = where[k] / weight[k];
    out[k] = p[4] + 0.5 * p[9] * along[k] + pull[k] / weight[k];
  }
  for (size_t round = 0; round < count; ++round) {
    // Two sides turned alike: outwards a + t u on the +v side, b - t u on
    // the other.
    cv::Matx33d a = cv::Matx33d::zeros();
    cv::Vec3d b(0, 0, 0);
    for (size_t k = 0; k < count; ++k) {
      if (!used[k]) continue;
      const bool plus = k < static_cast<size_t>(bins);
      const cv::Vec3d row(plus ? 1.0 : 0.0, plus ? 0.0 : 1.0, (plus ? 1.0 : -1.0) * along[k]);
      a += weight[k] * (row * row.t());
      b += weight[k] * out[k] * row;
    }
    cv::Vec3d sides;
    if (!cv::solve(a, b, sides, cv::DECOMP_SVD)) return;
    size_t farthest = count;
    double most = kNarrowFitOutwardNoises;
    for (size_t k = 0; k < count; ++k) {
      if (!used[k]) continue;
      const bool plus = k < static_cast<size_t>(bins);
      const double fitted = (plus ? sides[0] : sides[1]) + (plus ? 1.0 : -1.0) * sides[2] * along[k];
      const double outwards = (out[k] - fitted) * std::sqrt(weight[k]) / noise;
      if (outwards > most) {
        most = outwards;
        farthest = k;
      }
    }
    if (farthest == count) return;
    used[farthest] = false;
    off[farthest] = true;
  }
}

}  // namespace

namespace {

// Where a body lies: its centre, turn (radians) and half sides (pixels).
struct Placing {
  cv::Point2d centre;
  double turn = 0, halfLength = 0, halfWidth = 0;
};

// One fit with the pixels and the ground's reads placed about `place` (the
// body's centre, turn and half sides); `fitted` is where the fit settled,
// whatever its checks say (its half sides 0 where it did not settle).
// `sidesPlaced`: `place` is a fit's, its sides within a fraction of a pixel
// of the body's: the reads nearer the sides are looked at too.
NarrowChipFit FitOnce(const cv::Mat& grey, const Placing& place, double longSidePx, double shortSidePx,
                      Placing& fitted, bool sidesPlaced) {
  NarrowChipFit out;
  fitted = {};
  const cv::Point2d c0 = place.centre;
  const double phi = place.turn, hl = place.halfLength, hs = place.halfWidth;
  const cv::Point2d d(std::cos(phi), std::sin(phi)), n(-std::sin(phi), std::cos(phi));
  auto at = [&](double u, double v) {
    const cv::Point2d p = c0 + u * d + v * n;
    return GreyAt(grey, p.x, p.y);
  };

  // The pixels round the rectangle, as far out as the blur reaches, each
  // with the ground beside it: read out from the side nearest it.
  const double out0 = kNarrowFitGroundOutPx;
  const double reachOut = hl + out0;
  std::vector<Pixel> pixels;
  std::vector<double> inside, grounds;
  const int x0 = static_cast<int>(std::floor(c0.x - reachOut)), x1 = static_cast<int>(std::ceil(c0.x + reachOut));
  const int y0 = static_cast<int>(std::floor(c0.y - reachOut)), y1 = static_cast<int>(std::ceil(c0.y + reachOut));
  if (x0 < 0 || y0 < 0 || x1 >= grey.cols || y1 >= grey.rows) return out;
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    for (int x = x0; x <= x1; ++x) {
      const double dx = x - c0.x, dy = y - c0.y;
      const double u = dx * d.x + dy * d.y, v = dx * n.x + dy * n.y;
      if (std::fabs(u) > hl + out0 || std::fabs(v) > hs + out0) continue;
      const double edge = std::max(std::fabs(u) - hl, std::fabs(v) - hs);
      // Two reads, a few pixels apart across the side, each over three
      // pixels along it: where they differ, the ground is not even there.
      // A third read nearer the side, within the blur's tail.
      const bool longSide = std::fabs(v) - hs >= std::fabs(u) - hl;
      double reads[3] = {0, 0, 0};
      for (int j = 0; j < 3; ++j) {
        const double outwards = j < 2 ? out0 - 1.0 + 2.0 * j : kNarrowFitNearPx;
        for (int k = -1; k <= 1; ++k) {
          const double g = longSide ? at(std::clamp(u + k, -hl, hl), std::copysign(hs + outwards, v))
                                    : at(std::copysign(hl + outwards, u), std::clamp(v + k, -hs, hs));
          if (!std::isfinite(g)) return out;
          reads[j] += g / 3.0;
        }
      }
      const double ground = 0.5 * (reads[0] + reads[1]);
      const int side = longSide ? (v > 0 ? 0 : 1) : (u > 0 ? 2 : 3);
      pixels.push_back({dx, dy, static_cast<double>(row[x]), ground, edge, x, y, std::fabs(reads[0] - reads[1]),
                        reads[2] - ground, side, true});
      if (edge < -2.0) inside.push_back(row[x]);
      grounds.push_back(ground);
    }
  }
  const double body = Median(inside);
  if (!std::isfinite(body) || grounds.empty()) return out;
  // The ground: the reads farthest from the body's grey (a shadow on it
  // lies between the two, and so does the tip).
  const double towards = Median(grounds) > body ? 1.0 : -1.0;
  std::vector<double> away;
  for (const double g : grounds) away.push_back((g - body) * towards);
  std::sort(away.begin(), away.end());
  const double contrast = away[away.size() * 9 / 10];
  if (contrast < kNarrowFitLeastContrast) return out;
  // The pixels by their place, and whether any of `marked` lies within
  // `r` of a pixel.
  const int gridCols = x1 - x0 + 1;
  std::vector<int> grid(static_cast<size_t>(gridCols) * static_cast<size_t>(y1 - y0 + 1), -1);
  for (size_t i = 0; i < pixels.size(); ++i)
    grid[static_cast<size_t>((pixels[i].iy - y0) * gridCols + (pixels[i].ix - x0))] = static_cast<int>(i);
  auto indexAt = [&](int x, int y) {
    if (x < x0 || x > x1 || y < y0 || y > y1) return -1;
    return grid[static_cast<size_t>((y - y0) * gridCols + (x - x0))];
  };
  auto nearAny = [&](const Pixel& px, const std::vector<bool>& marked, double r) {
    const int reach = static_cast<int>(std::floor(r));
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx) {
        if (dx * dx + dy * dy > r * r) continue;
        const int j = indexAt(px.ix + dx, px.iy + dy);
        if (j >= 0 && marked[static_cast<size_t>(j)]) return true;
      }
    return false;
  };
  // Pixels within the blur's reach of a side whose ground is the part's
  // side's grey or uneven (its two reads differ by more than most pairs
  // do), and those round them, are left out.
  std::vector<double> differences;
  for (const Pixel& px : pixels) differences.push_back(px.uneven);
  const double uneven =
      std::max(kNarrowFitUnevenShare * contrast, kNarrowFitUnevenNoises * 1.4826 * Median(differences));
  std::vector<bool> foreign(pixels.size(), false);
  for (size_t i = 0; i < pixels.size(); ++i) {
    const Pixel& px = pixels[i];
    foreign[i] = px.edge > -out0 + 1.0 &&
                 ((px.ground - body) * towards < kNarrowFitGroundShare * contrast || px.uneven > uneven);
  }
  // The read nearer a side holds as much of the body's blurred grey, less
  // the ground's, all along the side (on a shadow as off it): where it lies
  // nearer the body's grey than it does along the rest of its side, by
  // more than most reads stray, something of a grey between the two lies
  // between the side and the ground's reads (the tip's edge or its
  // shadow's, narrowing to a sliver the blur mixes into the side). Only
  // where the sides are placed to a fraction of a pixel: elsewhere the
  // read lies nearer one side's blur than the other's.
  if (sidesPlaced) {
    std::vector<double> nearer[4];
    for (size_t i = 0; i < pixels.size(); ++i)
      if (!foreign[i]) nearer[pixels[i].side].push_back(pixels[i].nearer * towards);
    double usual[4];
    for (int k = 0; k < 4; ++k) usual[k] = Median(nearer[k]);
    std::vector<double> strays;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (!foreign[i]) strays.push_back(std::fabs(pixels[i].nearer * towards - usual[pixels[i].side]));
    const double stray =
        std::max(kNarrowFitUnevenShare * contrast, kNarrowFitUnevenNoises * 1.4826 * Median(strays));
    for (size_t i = 0; i < pixels.size(); ++i) {
      const Pixel& px = pixels[i];
      if (px.edge > -out0 + 1.0 && std::isfinite(usual[px.side]) && px.nearer * towards < usual[px.side] - stray)
        foreign[i] = true;
    }
  }
  std::vector<bool> clearOfForeign(pixels.size(), true);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i].edge > -out0 && nearAny(pixels[i], foreign, kNarrowFitClearPx)) clearOfForeign[i] = false;

  std::array<double, kParams> p = {0.0, 0.0, phi, hl, hs, 1.0, body, 0.0, 0.0, 0.0};
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i].kept = clearOfForeign[i];
  double noise = 0;
  bool settled = false;
  for (int round = 0; round < kMostRounds; ++round) {
    if (!Settle(p, pixels)) return out;
    // The scatter of the kept pixels about the fitted picture; those off
    // it by far more, and the pixels round them, are left out and the fit
    // made again, until none is.
    std::vector<double> offs;
    std::vector<double> residual(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      residual[i] = pixels[i].grey - Model(p, pixels[i], nullptr);
      if (pixels[i].kept) offs.push_back(std::fabs(residual[i]));
    }
    noise = 1.4826 * Median(offs);
    const double limit = std::max(kNarrowFitOffNoises * noise, kNarrowFitOffLeastShare * contrast);
    // A pixel off by far more than the noise, or amid pixels off the same
    // way by far more than their mean's scatter (a sliver of something
    // else along an edge, each pixel of it within the noise).
    std::vector<bool> off(pixels.size(), false);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (!pixels[i].kept) continue;
      double sum = 0;
      int count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int j = indexAt(pixels[i].ix + dx, pixels[i].iy + dy);
          if (j < 0 || !pixels[static_cast<size_t>(j)].kept) continue;
          sum += residual[static_cast<size_t>(j)];
          ++count;
        }
      off[i] = std::fabs(residual[i]) > limit ||
               std::fabs(sum / count) > kNarrowFitOffNoises * noise / std::sqrt(static_cast<double>(count));
    }
    // Each side a few pixels at a time: the shift of that stretch of the
    // side that the pixels there call for (their residuals against the
    // picture's change with the side's place). Where a stretch stands off
    // by far more than its scatter, something else lies along the edge
    // there: that stretch and the ones beside it are left out.
    const double c = std::cos(p[2]), s = std::sin(p[2]);
    const int bins = static_cast<int>(std::ceil((2.0 * p[3] + 2.0 * out0) / kNarrowFitStretchPx)) + 1;
    std::vector<double> pull(static_cast<size_t>(4 * bins), 0.0), weight(static_cast<size_t>(4 * bins), 0.0);
    std::vector<int> stretch(pixels.size(), -1);
    std::vector<double> where(static_cast<size_t>(4 * bins), 0.0);  // the stretch's middle along the side, weighed
    double dm[kParams];
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (!pixels[i].kept) continue;
      const double dx = pixels[i].x - p[0], dy = pixels[i].y - p[1];
      const double u = dx * c + dy * s, v = -dx * s + dy * c;
      Model(p, pixels[i], dm);
      const bool longSide = std::fabs(v) - p[4] >= std::fabs(u) - p[3];
      if (std::fabs(longSide ? std::fabs(v) - p[4] : std::fabs(u) - p[3]) > kNarrowFitEdgeBlurs * p[5]) continue;
      const int side = longSide ? (v > 0 ? 0 : 1) : (u > 0 ? 2 : 3);
      const double along = longSide ? u + p[3] + out0 : v + p[4] + out0;
      const int bin = std::clamp(static_cast<int>(along / kNarrowFitStretchPx), 0, bins - 1);
      const double g = longSide ? dm[4] : dm[3];
      stretch[i] = side * bins + bin;
      pull[static_cast<size_t>(stretch[i])] += g * residual[i];
      weight[static_cast<size_t>(stretch[i])] += g * g;
      where[static_cast<size_t>(stretch[i])] += g * g * u;
    }
    std::vector<bool> offStretch(pull.size(), false);
    for (size_t k = 0; k < pull.size(); ++k)
      if (weight[k] > 0 && std::fabs(pull[k]) / std::sqrt(weight[k]) > kNarrowFitOffNoises * noise) {
        offStretch[k] = true;
      }
    LeaveOutStretchesOutwards(p, pull, weight, where, bins, noise, offStretch);
    for (size_t i = 0; i < pixels.size(); ++i) {
      if (stretch[i] < 0) continue;
      const int k = stretch[i], bin = k % bins;
      for (int b = std::max(0, bin - 1); b <= std::min(bins - 1, bin + 1); ++b)
        if (offStretch[static_cast<size_t>(k - bin + b)]) off[i] = true;
    }
    bool changed = false;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const bool keep = pixels[i].kept && !nearAny(pixels[i], off, kNarrowFitOffClearPx);
      if (keep != pixels[i].kept) changed = true;
      pixels[i].kept = keep;
    }
    if (!changed) {
      settled = true;
      break;
    }
  }
  if (!settled) return out;
  fitted = {c0 + cv::Point2d(p[0], p[1]), p[2], p[3], p[4]};

  // What the fit settled on is a body of the package's size under a lens's
  // blur, near where it was found, with the ground kept beside much of
  // each long side and each end and its middle whole.
  const double lengthPx = 2.0 * p[3], widthPx = 2.0 * p[4];
  if (std::fabs(lengthPx - longSidePx) > kNarrowFitSizeShare * longSidePx + kNarrowFitSizeSlackPx ||
      std::fabs(widthPx - shortSidePx) > kNarrowFitSizeShare * shortSidePx + kNarrowFitSizeSlackPx)
    return out;
  if (p[5] < kNarrowFitLeastBlurPx || p[5] > kNarrowFitMostBlurPx) return out;
  if (std::hypot(p[0], p[1]) > 0.5 * hs) return out;
  const double c = std::cos(p[2]), s = std::sin(p[2]);
  int kept[5] = {0, 0, 0, 0, 0}, all[5] = {0, 0, 0, 0, 0};
  for (const Pixel& px : pixels) {
    const double dx = px.x - p[0], dy = px.y - p[1];
    const double u = dx * c + dy * s, v = -dx * s + dy * c;
    int band = -1;
    if (std::fabs(u) < p[3] - 1.0 && std::fabs(std::fabs(v) - p[4]) <= 1.5)
      band = v > 0 ? 0 : 1;
    else if (std::fabs(v) < p[4] - 1.0 && std::fabs(std::fabs(u) - p[3]) <= 1.5)
      band = u > 0 ? 2 : 3;
    else if (std::fabs(u) < p[3] - out0 && std::fabs(v) < p[4] - out0)
      band = 4;
    if (band < 0) continue;
    ++all[band];
    if (px.kept) ++kept[band];
  }
  const double least[5] = {kNarrowFitLongSideKept, kNarrowFitLongSideKept, kNarrowFitEndKept, kNarrowFitEndKept,
                           kNarrowFitMiddleKept};
  for (const int i : {0, 1, 4})
    if (all[i] == 0 || kept[i] < least[i] * all[i]) return out;
  if (kept[2] < least[2] * all[2] && kept[3] < least[3] * all[3]) return out;
  int taken = 0;
  for (const Pixel& px : pixels) taken += px.kept ? 1 : 0;

  out.found = true;
  out.centre = c0 + cv::Point2d(p[0], p[1]);
  double turn = p[2] * 180.0 / CV_PI;
  turn = std::fmod(turn, 180.0);
  if (turn > 90.0) turn -= 180.0;
  if (turn <= -90.0) turn += 180.0;
  out.turnDeg = turn;
  out.sidesApartDeg = p[9] * 180.0 / CV_PI;
  out.lengthPx = lengthPx;
  out.widthPx = widthPx;
  out.blurPx = p[5];
  out.noise = noise;
  out.pixels = taken;
  return out;
}

}  // namespace

namespace {

// The body fitted as a blurred rectangle (above).
NarrowChipFit FitBlurredChip(const cv::Mat& grey, const cv::RotatedRect& rect, double longSidePx,
                             double shortSidePx) {
  const NarrowChipFit out;
  if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 8 || grey.rows < 8) return out;
  if (!(longSidePx >= shortSidePx && shortSidePx > 2.0 * kNarrowFitGroundOutPx)) return out;
  const cv::Point2d c0(rect.center.x, rect.center.y);
  // The long axis: of the rectangle's two axes, the one nearer that of
  // what lies on the body's side of the grey halfway between the body's
  // middle and the square's border round the rectangle (a type's rectangle
  // may give its turn by either side).
  double phi = rect.angle * CV_PI / 180.0;
  const double along = BodyAxis(grey, c0, longSidePx);
  if (!std::isfinite(along)) return out;
  double gap = std::fmod(std::fabs(phi - along), CV_PI);
  gap = std::min(gap, CV_PI - gap);
  if (gap > 0.25 * CV_PI) phi += 0.5 * CV_PI;
  // Fitted twice: the second time with the ground read, and the pixels
  // taken, about where the first fit put the body's sides (a side a pixel
  // nearer than the outline says would bring its blur into the reads).
  auto lengthFits = [&](const Placing& f) {
    return std::fabs(2.0 * f.halfLength - longSidePx) <= kNarrowFitSizeShare * longSidePx + kNarrowFitSizeSlackPx;
  };
  auto packageSized = [&](const Placing& f) {
    return f.halfLength > 0 && std::hypot(f.centre.x - c0.x, f.centre.y - c0.y) <= 0.25 * shortSidePx &&
           lengthFits(f) &&
           std::fabs(2.0 * f.halfWidth - shortSidePx) <= kNarrowFitSizeShare * shortSidePx + kNarrowFitSizeSlackPx;
  };
  Placing first;
  FitOnce(grey, {c0, phi, 0.5 * longSidePx, 0.5 * shortSidePx}, longSidePx, shortSidePx, first, false);
  // A first fit wider across than the package (the tip's grey along a long
  // side taken for the body's), or one that does not settle from an outline
  // wider than the package: the body lies along one side of it. It is
  // fitted again from the package's width at either side; where exactly one
  // of the two finds a body of the package's size, that is the first fit.
  const bool settled = first.halfLength > 0;
  const double halfWide = settled ? first.halfWidth : 0.5 * std::min(rect.size.width, rect.size.height);
  if (!packageSized(first) && halfWide > 0.5 * shortSidePx && (!settled || lengthFits(first))) {
    const double shift = halfWide - 0.5 * shortSidePx;
    const double turn = settled ? first.turn : phi;
    const cv::Point2d middle = settled ? first.centre : c0;
    const cv::Point2d across(-std::sin(turn), std::cos(turn));
    Placing one, other;
    FitOnce(grey, {middle + shift * across, turn, 0.5 * longSidePx, 0.5 * shortSidePx}, longSidePx, shortSidePx, one,
            false);
    FitOnce(grey, {middle - shift * across, turn, 0.5 * longSidePx, 0.5 * shortSidePx}, longSidePx, shortSidePx,
            other, false);
    if (packageSized(one) != packageSized(other)) first = packageSized(one) ? one : other;
  }
  if (!packageSized(first)) return out;
  // The second fit looks at the reads nearer the sides too. Where it is
  // not found with what they leave out (too little of a side is left
  // beside a tip whose steep edge the clearance round the ground's reads
  // keeps off the fit already), it is made from the ground's reads alone.
  Placing second;
  const NarrowChipFit nearFit = FitOnce(grey, first, longSidePx, shortSidePx, second, true);
  if (nearFit.found) return nearFit;
  return FitOnce(grey, first, longSidePx, shortSidePx, second, false);
}

}  // namespace

NarrowChipFit FitNarrowChip(const cv::Mat& grey, const cv::RotatedRect& rect, double longSidePx, double shortSidePx) {
  // A sharpened picture (each edge a pixel's step ringed past the ground's
  // grey, the body clipped white) is no blurred rectangle: the fit does
  // not settle on it, or settles on something else, and takes long to
  // fail. There the body is measured from its even core and the steps of
  // its sides where the ground lies beside them (ChipCoreEdges.h); on a
  // picture a lens's blur alone made, that measure finds nothing (soon:
  // no ring beside the edges) and the fit is the measure.
  const NarrowChipFit core = MeasureChipCore(grey, rect, longSidePx, shortSidePx);
  if (core.found) return core;
  return FitBlurredChip(grey, rect, longSidePx, shortSidePx);
}

bool TakeNarrowChipTurn(const cv::Mat& grey, cv::RotatedRect& rect, double longSidePx, double shortSidePx) {
  const NarrowChipFit fit = FitNarrowChip(grey, rect, longSidePx, shortSidePx);
  double turn = std::fmod(fit.turnDeg - rect.angle, 90.0);
  if (turn > 45.0) turn -= 90.0;
  if (turn < -45.0) turn += 90.0;
  const double outlineDeg = std::atan2(kNarrowFitOutlinePx, longSidePx) * 180.0 / CV_PI;
  if (!fit.found || std::fabs(fit.sidesApartDeg) > kNarrowFitSidesApartDeg || std::fabs(turn) > outlineDeg)
    return false;
  rect.angle = static_cast<float>(rect.angle + turn);
  return true;
}

}  // namespace smt::vision
