#include "vision/ChipCoreEdges.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "vision/BilinearGrey.h"
#include "vision/SquareOpening.h"

namespace smt::vision {

namespace {

double MedianOf(std::vector<double> v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

// Where the grey first crosses `level` from the body's side (`bodyAbove`:
// the body brighter) walking from `from` along `dir`, up to `most` pixels
// out, to a fraction of a pixel; NaN where it does not, or where the grey
// does not stay on the ground's side for `clear` pixels beyond it.
// `ring`, where given, gets how far the grey just beyond the crossing
// (within kCoreRingPx) reaches past the ground farther out (two to four
// times that), away from the body.
double Crossing(const cv::Mat& grey, cv::Point2d from, cv::Point2d dir, double most, double level, bool bodyAbove,
                double clear, double* ring = nullptr) {
  constexpr double kStep = 0.25;
  auto bodySide = [&](double g) { return bodyAbove ? g > level : g < level; };
  double before = GreyAt(grey, from.x, from.y);
  if (!std::isfinite(before) || !bodySide(before)) return std::numeric_limits<double>::quiet_NaN();
  for (double s = kStep; s <= most; s += kStep) {
    const double g = GreyAt(grey, from.x + s * dir.x, from.y + s * dir.y);
    if (!std::isfinite(g)) return std::numeric_limits<double>::quiet_NaN();
    if (bodySide(g)) {
      before = g;
      continue;
    }
    const double at = s - kStep + kStep * (before - level) / (before - g);
    double nearest = bodyAbove ? 255.0 : 0.0;
    for (double c = at + 0.5; c <= at + clear; c += 0.5) {
      const double beyond = GreyAt(grey, from.x + c * dir.x, from.y + c * dir.y);
      if (!std::isfinite(beyond) || bodySide(beyond)) return std::numeric_limits<double>::quiet_NaN();
      if (c <= at + kCoreRingPx) nearest = bodyAbove ? std::min(nearest, beyond) : std::max(nearest, beyond);
    }
    // The ground farther out, past the ring's reach (what of it lies on
    // the ground's side).
    double farSum = 0;
    int farCount = 0;
    for (double c = at + 2.0 * kCoreRingPx; c <= at + 4.0 * kCoreRingPx; c += 0.5) {
      const double beyond = GreyAt(grey, from.x + c * dir.x, from.y + c * dir.y);
      if (!std::isfinite(beyond) || bodySide(beyond)) continue;
      farSum += beyond;
      ++farCount;
    }
    if (ring && farCount > 0)
      *ring = std::max(0.0, bodyAbove ? farSum / farCount - nearest : nearest - farSum / farCount);
    return at;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// A straight line d = a + b t through the points, those off it by more
// than kCoreOffLinePx left out. Something joined to the side only ever
// moves its crossings outwards: the line starts as the one farthest in
// through two points (where `slope` is given, through one point at that
// slope) that enough points lie on, spread over enough of the span; with
// `keepSlope`, only its place is fitted. False where none is.
struct SideLine {
  double a = 0, b = 0;
  int kept = 0;
};
bool FitSide(const std::vector<cv::Point2d>& points, int looks, double span, SideLine& line,
             const double* slope = nullptr, bool keepSlope = false) {
  if (points.size() < 2) return false;
  const double least = std::max(2.0, kCoreSideKept * looks);
  bool any = false;
  double inmost = 0;
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t j = slope ? i : i + 1; j < (slope ? i + 1 : points.size()); ++j) {
      const double dt = points[j].x - points[i].x;
      if (!slope && std::fabs(dt) < kCoreSideSpread * span) continue;
      const double b = slope ? *slope : (points[j].y - points[i].y) / dt, a = points[i].y - b * points[i].x;
      int on = 0;
      double sum = 0, lo = std::numeric_limits<double>::max(), hi = -lo;
      for (const cv::Point2d& p : points)
        if (std::fabs(p.y - (a + b * p.x)) <= kCoreOffLinePx) {
          ++on;
          sum += a + b * p.x;
          lo = std::min(lo, p.x);
          hi = std::max(hi, p.x);
        }
      if (on < least || hi - lo < kCoreSideSpread * span) continue;
      if (!any || sum / on < inmost) {
        any = true;
        inmost = sum / on;
        line.a = a;
        line.b = b;
      }
    }
  if (!any) return false;
  std::vector<bool> used(points.size(), false);
  for (int round = 0; round < 8; ++round) {
    double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
    bool changed = false;
    for (size_t i = 0; i < points.size(); ++i) {
      const bool use = std::fabs(points[i].y - (line.a + line.b * points[i].x)) <= kCoreOffLinePx;
      if (use != used[i]) changed = true;
      used[i] = use;
      if (!use) continue;
      n += 1;
      st += points[i].x;
      sd += points[i].y;
      stt += points[i].x * points[i].x;
      std_ += points[i].x * points[i].y;
    }
    const double det = n * stt - st * st;
    if (n < 2 || !(det > 0)) return false;
    if (!keepSlope) line.b = (n * std_ - st * sd) / det;
    line.a = (sd - line.b * st) / n;
    if (!changed && round > 0) break;
  }
  double lo = std::numeric_limits<double>::max(), hi = -lo;
  line.kept = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (std::fabs(points[i].y - (line.a + line.b * points[i].x)) > kCoreOffLinePx) continue;
    ++line.kept;
    lo = std::min(lo, points[i].x);
    hi = std::max(hi, points[i].x);
  }
  return line.kept >= kCoreSideKept * looks && line.kept >= 2 && hi - lo >= kCoreSideSpread * span;
}

}  // namespace

NarrowChipFit MeasureChipCore(const cv::Mat& grey, const cv::RotatedRect& rect, double longSidePx,
                              double shortSidePx) {
  NarrowChipFit out;
  if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 8 || grey.rows < 8) return out;
  if (!(longSidePx >= shortSidePx && shortSidePx >= 4.0)) return out;
  const cv::Point2d c0(rect.center.x, rect.center.y);
  if (!(c0.x >= 0 && c0.y >= 0 && c0.x <= grey.cols - 1 && c0.y <= grey.rows - 1)) return out;
  // The window round the chip and whatever is joined to it.
  const double reach = 0.5 * std::hypot(longSidePx, shortSidePx) + 0.5 * shortSidePx;
  const cv::Rect window = cv::Rect(static_cast<int>(std::floor(c0.x - reach)), static_cast<int>(std::floor(c0.y - reach)),
                                   static_cast<int>(std::ceil(2 * reach)) + 1, static_cast<int>(std::ceil(2 * reach)) + 1) &
                          cv::Rect(0, 0, grey.cols, grey.rows);
  if (window.width < 4 || window.height < 4) return out;
  // The body's grey about the middle; the ground's: the window's pixels
  // farther from it than halfway to the far end of the window's greys.
  std::vector<double> middle, all;
  const double core = std::max(1.0, 0.2 * shortSidePx);
  for (int y = window.y; y < window.y + window.height; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    for (int x = window.x; x < window.x + window.width; ++x) {
      all.push_back(row[x]);
      if (std::hypot(x - c0.x, y - c0.y) <= core) middle.push_back(row[x]);
    }
  }
  const double body = MedianOf(middle);
  if (!std::isfinite(body)) return out;
  std::sort(all.begin(), all.end());
  const double low = all[all.size() / 10], high = all[all.size() * 9 / 10];
  const bool bodyAbove = body - low >= high - body;
  const double far = bodyAbove ? low : high;
  std::vector<double> beyond;
  for (const double g : all)
    if (bodyAbove ? g < 0.5 * (body + far) : g > 0.5 * (body + far)) beyond.push_back(g);
  const double ground = MedianOf(beyond);
  if (!std::isfinite(ground) || std::fabs(body - ground) < kNarrowFitLeastContrast) return out;
  const double level = 0.5 * (body + ground);

  // The core: the body's side of the level, opened with the disc; the
  // piece at the middle (or nearest it).
  cv::Mat side = bodyAbove ? grey(window) > level : grey(window) < level;
  const int disc = 2 * static_cast<int>(std::lround(0.5 * kCoreDiscShare * shortSidePx)) + 1;
  cv::Mat opened, labels;
  OpenWithEllipse(side, opened, disc);
  if (cv::connectedComponents(opened, labels, 8, CV_32S) < 2) return out;
  int label = 0;
  double nearest = 0.25 * shortSidePx;
  for (int y = 0; y < labels.rows; ++y)
    for (int x = 0; x < labels.cols; ++x) {
      const int l = labels.at<int>(y, x);
      if (l == 0) continue;
      const double d = std::hypot(x + window.x - c0.x, y + window.y - c0.y);
      if (d <= nearest) {
        nearest = d;
        label = l;
      }
    }
  if (label == 0) return out;
  std::vector<cv::Point> piece;
  for (int y = 0; y < labels.rows; ++y)
    for (int x = 0; x < labels.cols; ++x)
      if (labels.at<int>(y, x) == label) piece.emplace_back(x + window.x, y + window.y);
  const cv::RotatedRect coreRect = cv::minAreaRect(piece);
  const double cl = std::max(coreRect.size.width, coreRect.size.height);
  const double cs = std::min(coreRect.size.width, coreRect.size.height);
  if (std::fabs(cl - longSidePx) > kCoreLengthShare * longSidePx + 2.0 ||
      cs < (1.0 - kCoreNarrowShare) * shortSidePx - 2.0 || cs > (1.0 + kCoreWideShare) * shortSidePx + 2.0)
    return out;
  double phi = coreRect.angle * CV_PI / 180.0;
  if (coreRect.size.height > coreRect.size.width) phi += 0.5 * CV_PI;
  const cv::Point2d c1(coreRect.center.x, coreRect.center.y);
  cv::Point2d d(std::cos(phi), std::sin(phi)), n(-std::sin(phi), std::cos(phi));

  // The long sides, across every pixel along the middle of the length.
  const double clear = std::max(kCoreClearLeastPx, kCoreClearShare * shortSidePx);
  const double half = 0.5 * kCoreSideSpan * longSidePx;
  std::vector<cv::Point2d> sides[2];
  std::vector<double> rings;
  int looks = 0;
  for (double t = -half; t <= half; t += 1.0) {
    ++looks;
    for (int k = 0; k < 2; ++k) {
      const cv::Point2d dir = k == 0 ? n : -n;
      double ring = 0;
      const double at = Crossing(grey, c1 + t * d, dir, shortSidePx, level, bodyAbove, clear, &ring);
      if (!std::isfinite(at)) continue;
      sides[k].emplace_back(t, at);
      rings.push_back(ring);
    }
  }
  // A picture the lens's blur alone made has no ring past the ground
  // beside the body's edges: there the blurred fit is the measure.
  if (rings.empty()) return out;
  std::sort(rings.begin(), rings.end());
  if (rings[rings.size() * 9 / 10] < kCoreRingShare * std::fabs(body - ground)) return out;
  // The side with more of its crossings on one line first; the other
  // started parallel to it. A side with something joined along it (it
  // keeps less than most of its looks) is leaned by it where it meets the
  // side: where the other keeps most, the first alone gives the turn and
  // the other only its place; where the other keeps too few, the middle
  // lies the package's width in from the first.
  SideLine line[2];
  const bool fits0 = FitSide(sides[0], looks, 2.0 * half, line[0]);
  const bool fits1 = FitSide(sides[1], looks, 2.0 * half, line[1]);
  if (!fits0 && !fits1) return out;
  const int first = !fits1 || (fits0 && line[0].kept >= line[1].kept) ? 0 : 1;
  const bool clearFirst = line[first].kept >= kCoreOneSideKept * looks;
  const double parallel = -line[first].b;
  const bool both = FitSide(sides[1 - first], looks, 2.0 * half, line[1 - first], &parallel, clearFirst);
  const bool clearBoth = both && line[1 - first].kept >= kCoreOneSideKept * looks;
  if (!both) {
    if (!clearFirst) return out;
    line[1 - first] = {shortSidePx - line[first].a, -line[first].b, 0};
  }
  // Side 0 lies at +a0 + b0 t across, side 1 at -(a1 + b1 t).
  const double slope0 = line[0].b, slope1 = -line[1].b;
  const double sidesApart = (std::atan(slope0) - std::atan(slope1)) * 180.0 / CV_PI;
  const double slope = 0.5 * (slope0 + slope1);
  const double across = 0.5 * (line[0].a - line[1].a);
  const double widthPx = (line[0].a + line[1].a) * std::cos(std::atan(slope));
  const cv::Point2d c2 = c1 + across * n;
  const double sidesTurn = std::atan(slope);
  phi += sidesTurn;
  d = cv::Point2d(std::cos(phi), std::sin(phi));
  n = cv::Point2d(-std::sin(phi), std::cos(phi));

  // The ends, across the middle of the width, each a straight line as the
  // sides are (an end the crescent covers is not found).
  const double halfWidth = std::min(0.5 * kCoreEndSpan * shortSidePx, 0.5 * shortSidePx - kCoreCornerPx);
  SideLine ends[2];
  bool endFound[2] = {false, false};
  int endLooks = 0;
  for (double s = -halfWidth; s <= halfWidth; s += 1.0) ++endLooks;
  for (int k = 0; k < 2; ++k) {
    std::vector<cv::Point2d> at;
    for (double s = -halfWidth; s <= halfWidth; s += 1.0) {
      const double a = Crossing(grey, c2 + s * n, k == 0 ? d : -d, longSidePx, level, bodyAbove, clear);
      if (std::isfinite(a)) at.emplace_back(s, a);
    }
    endFound[k] = FitSide(at, endLooks, 2.0 * halfWidth, ends[k]);
  }
  double along = 0, lengthPx = longSidePx;
  if (endFound[0] && endFound[1]) {
    along = 0.5 * (ends[0].a - ends[1].a);
    lengthPx = ends[0].a + ends[1].a;
  } else if (endFound[0]) {
    along = ends[0].a - 0.5 * longSidePx;
  } else if (endFound[1]) {
    along = 0.5 * longSidePx - ends[1].a;
  } else {
    return out;
  }
  if (std::fabs(lengthPx - longSidePx) > kNarrowFitSizeShare * longSidePx + kNarrowFitSizeSlackPx ||
      std::fabs(widthPx - shortSidePx) > kNarrowFitSizeShare * shortSidePx + kNarrowFitSizeSlackPx)
    return out;
  // The turn: the mean of the sides' and the ends' found (an end at u =
  // a + b s leans the other way from a side at v = a + b t), the ends'
  // only where they are measured over enough of their width.
  double turnSum = 0;
  int turns = 0;
  if (clearBoth) {
    turnSum += std::atan(slope0) + std::atan(slope1) - 2.0 * sidesTurn;
    turns += 2;
  } else {
    turnSum += (first == 0 ? std::atan(slope0) : std::atan(slope1)) - sidesTurn;
    turns += 1;
  }
  const bool endsTurn = 2.0 * halfWidth >= kCoreEndTurnLeastPx;
  if (endFound[0] && endsTurn) {
    turnSum -= std::atan(ends[0].b);
    ++turns;
  }
  if (endFound[1] && endsTurn) {
    turnSum += std::atan(ends[1].b);
    ++turns;
  }
  phi += turnSum / turns;

  out.found = true;
  out.centre = c2 + along * d;
  double turn = std::fmod(phi * 180.0 / CV_PI, 180.0);
  if (turn > 90.0) turn -= 180.0;
  if (turn <= -90.0) turn += 180.0;
  out.turnDeg = turn;
  out.sidesApartDeg = clearBoth ? sidesApart : 0.0;
  out.lengthPx = lengthPx;
  out.widthPx = widthPx;
  out.pixels = line[0].kept + line[1].kept + ends[0].kept + ends[1].kept;
  return out;
}

}  // namespace smt::vision
