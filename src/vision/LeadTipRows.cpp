#include "vision/LeadTipRows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/BilinearGrey.h"
#include "vision/PartCheck.h"

namespace smt::vision {

namespace {

// One line's comb: its strongest period's step in the spectrum (0: none)
// and amplitude (grey levels).
struct LineComb {
  int step = 0;
  double amplitude = 0.0;
};

LineComb CombAlong(const cv::Mat& grey, cv::Point2d base, cv::Point2d dir, const std::vector<double>& along,
                   std::vector<double>& greys, cv::Mat& line, cv::Mat& spectrum, int atStep = 0) {
  const int n = static_cast<int>(along.size());
  GreysAlong(grey, base, dir, along.data(), n, greys.data());
  // The trend (a straight line fitted to the greys) taken away: lighting
  // that changes along the body is no comb.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (int i = 0; i < n; ++i) {
    if (std::isnan(greys[static_cast<size_t>(i)])) return {};
    const double x = i, y = greys[static_cast<size_t>(i)];
    sx += x, sy += y, sxx += x * x, sxy += x * y;
  }
  const double den = n * sxx - sx * sx;
  const double slope = den > 0 ? (n * sxy - sx * sy) / den : 0.0;
  const double cut = (sy - slope * sx) / n;
  double* row = line.ptr<double>(0);
  for (int i = 0; i < n; ++i) row[i] = greys[static_cast<size_t>(i)] - (cut + slope * i);
  cv::dft(line, spectrum, cv::DFT_COMPLEX_OUTPUT);
  const cv::Vec2d* f = spectrum.ptr<cv::Vec2d>(0);
  auto power = [&](int k) { return f[k][0] * f[k][0] + f[k][1] * f[k][1]; };
  double total = 0.0;
  for (int k = 1; k <= n / 2; ++k) total += power(k);
  if (total <= 0.0) return {};
  // A row's pitch known: the amplitude there above the spectrum's floor
  // round it, whatever else the line shows (a step, as at a nozzle's rim,
  // spreads over every period alike; a comb stands out of it).
  if (atStep > 0) {
    if (atStep + kTipRowFloorFar > n / 2 || atStep - kTipRowFloorFar < 1) return {};
    double floor = 0.0;
    int counted = 0;
    for (int j = kTipRowFloorNear; j <= kTipRowFloorFar; ++j) floor += power(atStep - j) + power(atStep + j), counted += 2;
    floor /= counted;
    const double above = power(atStep - 1) + power(atStep) + power(atStep + 1) - 3.0 * floor;
    return {atStep, above > 0.0 ? 2.0 * std::sqrt(above) / n : 0.0};
  }
  // Periods from a lead's least pitch up to the line's length over the
  // least count of leads.
  const int lowest = kTipRowLeastLeads, highest = static_cast<int>(n / kTipRowLeastPitchPx);
  LineComb best;
  double bestPower = 0.0;
  for (int k = std::max(lowest, 2); k <= std::min(highest, n / 2 - 1); ++k) {
    // A period between two steps spreads over its neighbours.
    const double p = power(k - 1) + power(k) + power(k + 1);
    if (power(k) >= power(k - 1) && power(k) >= power(k + 1) && p > bestPower) bestPower = p, best.step = k;
  }
  if (best.step == 0 || bestPower < kTipRowLeastPeriodShare * total) return {};
  best.amplitude = 2.0 * std::sqrt(bestPower) / n;
  if (best.amplitude < kTipRowLeastAmplitude) return {};
  return best;
}

}  // namespace

LeadTipRows MeasureLeadTipRows(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx) {
  LeadTipRows out;
  if (grey.empty() || longPx <= 0.0 || shortPx <= 0.0) return out;
  const double a = rect.angle * CV_PI / 180.0;
  const cv::Point2d first(std::cos(a), std::sin(a)), second(-std::sin(a), std::cos(a));
  // Along the body's longer side; across, the rectangle's shorter side's
  // direction (signed as its axis).
  const bool widthLong = rect.size.width >= rect.size.height;
  const cv::Point2d along = widthLong ? first : second, across = widthLong ? second : first;
  const int n = cv::getOptimalDFTSize(std::max(16, static_cast<int>(kTipRowSpan * longPx)));
  std::vector<double> at(static_cast<size_t>(n)), greys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) at[static_cast<size_t>(i)] = i - 0.5 * (n - 1);
  cv::Mat line(1, n, CV_64F), spectrum;
  const cv::Point2d centre(rect.center.x, rect.center.y);
  const int from = static_cast<int>(std::ceil(0.25 * shortPx)), to = static_cast<int>(std::floor(shortPx));
  if (to - from < kTipRowLeastLines) return out;
  int steps[2] = {0, 0};
  for (int side = 0; side < 2; ++side) {
    const double sign = side == 0 ? -1.0 : 1.0;
    std::vector<LineComb> combs(static_cast<size_t>(to - from + 1));
    size_t strongest = combs.size();
    for (int d = from; d <= to; ++d) {
      LineComb& c = combs[static_cast<size_t>(d - from)];
      c = CombAlong(grey, centre + across * (sign * d), along, at, greys, line, spectrum);
      if (c.step > 0 && (strongest == combs.size() || c.amplitude > combs[strongest].amplitude))
        strongest = static_cast<size_t>(d - from);
    }
    if (strongest == combs.size()) return out;
    // The row's pitch from its strongest line; every line's amplitude at
    // that pitch (a line crossing a nozzle's rim as well keeps its comb).
    const int step = combs[strongest].step;
    for (int d = from; d <= to; ++d)
      combs[static_cast<size_t>(d - from)] =
          CombAlong(grey, centre + across * (sign * d), along, at, greys, line, spectrum, step);
    // The tips: going inward from the farthest line, the first where the
    // amplitude reaches the edge share of the row's strongest (a row's
    // tips over a dark nozzle show less contrast than its roots, a
    // gull-wing's foot turned from the light less than its shoulder, and
    // the comb may dip between roots and tips), placed between it and the
    // line beyond.
    const double edge = std::max(kTipRowEdgeShare * combs[strongest].amplitude, kTipRowLeastEdgeAmplitude);
    size_t outer = combs.size() - 1;
    while (outer > strongest && combs[outer].amplitude < edge) --outer;
    // The comb runs to the end of the looked-at lines: no tips seen.
    if (outer + 1 >= combs.size()) return out;
    int lines = 0;
    for (size_t i = 0; i <= outer; ++i) lines += combs[i].amplitude >= edge ? 1 : 0;
    if (lines < kTipRowLeastLines) return out;
    double tip = from + static_cast<double>(outer);
    const double inside = combs[outer].amplitude, beyond = combs[outer + 1].amplitude;
    if (inside > beyond) tip += std::clamp((inside - edge) / (inside - beyond), 0.0, 1.0);
    out.tipPx[side] = tip;
    steps[side] = step;
  }
  if (std::abs(steps[0] - steps[1]) > 1) return out;
  out.found = true;
  out.middlePx = 0.5 * (out.tipPx[1] - out.tipPx[0]);
  out.pitchPx = 2.0 * n / (steps[0] + steps[1]);
  return out;
}

bool OutlineAgreesWithLeadTipRows(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                                  double pixelsPerMm, std::string& why) {
  const LeadTipRows rows = MeasureLeadTipRows(grey, rect, longPx, shortPx);
  if (!rows.found || std::fabs(rows.middlePx) <= kLeadTipRowsAgreementPx) return true;
  char off[32];
  std::snprintf(off, sizeof off, "%.2f", std::fabs(rows.middlePx) / pixelsPerMm);
  why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
        VisionCheckDetail(kDetailLeadTipRowsKey, kDetailLeadTipRowsText, {off});
  return false;
}

}  // namespace smt::vision
