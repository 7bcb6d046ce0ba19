// The chip's long edges measured with shortcuts (steps deep in the body
// passed without their greys, the walks by quarters shared, the body's
// axis from whole-number sums, the body's grey counted by level as its
// middle is sampled) are the plain walk's to the last bit: the
// plain walk below, pixel by pixel and grey by grey, held against it on
// chips drawn blurred and noisy at many sizes, turns and places (some
// against the square's edge, some nearly square and given turned by half
// a quarter, where the body's axis lies near halfway between the
// rectangle's), with a nozzle tip's disc or a disc joined at one end, print
// on the body, bright on dark and dark on bright, at the usual and
// narrowed reaches.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "vision/BilinearGrey.h"
#include "vision/ChipLongEdges.h"

using namespace smt::vision;

namespace {

double Median(std::vector<double>& v) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

struct EdgePoint {
  double t, v;  // along the long axis and across it (pixels from the centre)
  int side;     // 0: +v, 1: -v
  double rise;  // from a quarter of the step to three quarters (pixels)
};

// The common slope of the edges and each edge's offset, by least squares
// over the points (v = offset[side] + slope * t); an edge without points
// keeps offset 0.
bool FitParallel(const std::vector<EdgePoint>& pts, double& slope, double offset[2]) {
  double n[2] = {0, 0}, st[2] = {0, 0}, sv[2] = {0, 0};
  for (const EdgePoint& p : pts) {
    n[p.side] += 1;
    st[p.side] += p.t;
    sv[p.side] += p.v;
  }
  if (n[0] < 2 && n[1] < 2) return false;
  const double mt[2] = {n[0] > 0 ? st[0] / n[0] : 0.0, n[1] > 0 ? st[1] / n[1] : 0.0};
  const double mv[2] = {n[0] > 0 ? sv[0] / n[0] : 0.0, n[1] > 0 ? sv[1] / n[1] : 0.0};
  double stt = 0, stv = 0;
  for (const EdgePoint& p : pts) {
    const double dt = p.t - mt[p.side];
    stt += dt * dt;
    stv += dt * (p.v - mv[p.side]);
  }
  if (stt <= 0) return false;
  slope = stv / stt;
  for (int s = 0; s < 2; ++s) offset[s] = mv[s] - slope * mt[s];
  return true;
}

// The measure read plainly: every step's grey worked out, each walk by
// quarters on its own, the body's axis from the moments summed pixel by
// pixel.
ChipEdgeMeasure MeasureChipLongEdgesPlainly(const cv::Mat& grey, const cv::RotatedRect& rect, double shortSidePx,
                                            double reachPx) {
  ChipEdgeMeasure out;
  if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 8 || grey.rows < 8) return out;
  const double length = std::max(rect.size.width, rect.size.height);
  const double width = std::min(rect.size.width, rect.size.height);
  if (!(length >= width && reachPx > 0 && width >= kChipEdgeLeastWidthReaches * reachPx &&
        shortSidePx >= kChipEdgeLeastWidthReaches * reachPx))
    return out;
  const cv::Point2d c(rect.center.x, rect.center.y);
  // The body's grey: its middle (a nozzle tip lies behind it, not over
  // it); the ground's: the square's outermost two pixels all round.
  std::vector<double> samples;
  for (double y = -0.25 * width; y <= 0.25 * width; y += 1.0)
    for (double x = -0.25 * width; x <= 0.25 * width; x += 1.0) {
      const double g = GreyAt(grey, c.x + x, c.y + y);
      if (std::isfinite(g)) samples.push_back(g);
    }
  const double body = Median(samples);
  samples.clear();
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    if (y < 2 || y >= grey.rows - 2) {
      for (int x = 0; x < grey.cols; ++x) samples.push_back(row[x]);
    } else {
      for (const int x : {0, 1, grey.cols - 2, grey.cols - 1}) samples.push_back(row[x]);
    }
  }
  const double ground = Median(samples);
  if (!std::isfinite(body) || std::fabs(ground - body) < kChipEdgeLeastContrast) return out;
  const double half = 0.5 * (body + ground);
  // The long axis: of the rectangle's two axes, the one nearer the body's
  // own (the second moments of what lies on the body's side of halfway
  // round the rectangle; a type's rectangle may give its turn by either
  // side).
  double m00 = 0, mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
  const double reachAll = 0.6 * length;
  for (int y = std::max(0, static_cast<int>(c.y - reachAll)); y <= std::min(grey.rows - 1, static_cast<int>(c.y + reachAll)); ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    for (int x = std::max(0, static_cast<int>(c.x - reachAll)); x <= std::min(grey.cols - 1, static_cast<int>(c.x + reachAll)); ++x) {
      if ((row[x] - half) * (ground - body) >= 0) continue;
      const double dx = x - c.x, dy = y - c.y;
      m00 += 1;
      mx += dx;
      my += dy;
      mxx += dx * dx;
      myy += dy * dy;
      mxy += dx * dy;
    }
  }
  if (m00 < 1) return out;
  mx /= m00;
  my /= m00;
  const double along = 0.5 * std::atan2(2.0 * (mxy / m00 - mx * my), (mxx / m00 - mx * mx) - (myy / m00 - my * my));
  double phi = rect.angle * CV_PI / 180.0;
  double gap = std::fmod(std::fabs(phi - along), CV_PI);
  gap = std::min(gap, CV_PI - gap);
  if (gap > 0.25 * CV_PI) phi += 0.5 * CV_PI;
  const cv::Point2d d(std::cos(phi), std::sin(phi)), n(-std::sin(phi), std::cos(phi));
  auto at = [&](double t, double v) {
    const cv::Point2d p = c + t * d + v * n;
    return GreyAt(grey, p.x, p.y);
  };
  const double tolerance = kChipEdgeGreyShare * std::fabs(ground - body);
  const double towardsGround = ground > body ? 1.0 : -1.0;

  // Along each long edge, a pixel apart: from the body's middle line
  // outwards to where the grey first crosses halfway (each grey the mean of
  // three points along the edge). The edge is taken there where the grey a
  // reach inside is the body's and the grey beyond is one of its own, a
  // reach and two out alike, on the ground's side of halfway by most of
  // the contrast (the ground, or a shadow on it; not a nozzle tip's grey
  // nearer the body's, nor a step to another grey just beyond): at the
  // crossing of the middle of the two, where a blurred step between them
  // lies whatever their greys.
  const double reach = reachPx, step = 0.25;
  const double contrast = std::fabs(ground - body);
  const double farthest = 0.5 * width + std::max(2.0 * reach, 0.2 * width);
  auto across = [&](double t, double v) {
    double sum = 0;
    for (const double j : {-1.0, 0.0, 1.0}) {
      const double g = at(t + j, v);
      if (!std::isfinite(g)) return g;
      sum += g;
    }
    return sum / 3.0;
  };
  // Where the grey along t's line on side s first reaches `level` going
  // out from `from`; NaN where it does not before `to`.
  auto crossing = [&](double t, double s, double level, double from, double to) {
    double before = across(t, s * from);
    for (double v = from + step; v <= to && std::isfinite(before); v += step) {
      const double g = across(t, s * v);
      if (!std::isfinite(g)) break;
      if ((g - level) * towardsGround >= 0) {
        const double f = g == before ? 1.0 : (level - before) / (g - before);
        return v - step + step * std::clamp(f, 0.0, 1.0);
      }
      before = g;
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  // The first crossing of halfway going out from the body's middle line:
  // a pixel at a time to the pixel where it crosses, then a quarter pixel
  // at a time over that last pixel only, at the places and greys a walk by
  // quarters from the middle would take there. A speck inside the body
  // that crosses halfway and back within a pixel is stepped over.
  auto firstCrossing = [&](double t, double s) {
    double from = 0.0;
    double before = across(t, 0.0);
    for (double v = 1.0; v <= farthest && std::isfinite(before); v += 1.0) {
      const double g = across(t, s * v);
      if (!std::isfinite(g) || (g - half) * towardsGround >= 0) break;
      from = v;
      before = g;
    }
    return crossing(t, s, half, from, farthest);
  };
  std::vector<EdgePoint> taken;
  // The places along each edge where something else than the ground lies
  // beside the body (a nozzle tip's grey, a step to another grey just
  // beyond): their neighbours within a few reaches are left out too, where
  // what lies beside narrows to a sliver the blur mixes into the edge.
  std::vector<double> refused[2];
  int looked = 0;
  const double span = 0.5 * kChipEdgeSpan * length;
  for (double t = -span; t <= span; t += 1.0) {
    ++looked;
    for (int side = 0; side < 2; ++side) {
      const double s = side == 0 ? 1.0 : -1.0;
      const double first = firstCrossing(t, s);
      const double in = across(t, s * (first - reach));
      const double out = across(t, s * (first + reach)), out2 = across(t, s * (first + 2.0 * reach));
      if (!std::isfinite(first) || !std::isfinite(in) || !std::isfinite(out) || !std::isfinite(out2)) {
        refused[side].push_back(t);
        continue;
      }
      if (std::fabs(in - body) > tolerance || std::fabs(out2 - out) > tolerance ||
          (out - body) * towardsGround < kChipEdgeBeyondShare * contrast) {
        refused[side].push_back(t);
        continue;
      }
      const double middle = 0.5 * (in + out);
      const double edge = crossing(t, s, middle, first - reach, first + reach);
      if (!std::isfinite(edge)) {
        refused[side].push_back(t);
        continue;
      }
      // One step between two greys: as far below the middle half a reach
      // in as above it half a reach out.
      const double a = across(t, s * (edge - 0.5 * reach)), b = across(t, s * (edge + 0.5 * reach));
      if (std::fabs((b - middle) + (a - middle)) > tolerance) {
        refused[side].push_back(t);
        continue;
      }
      const double q1 = crossing(t, s, in + 0.25 * (out - in), first - reach, first + reach);
      const double q3 = crossing(t, s, in + 0.75 * (out - in), first - reach, first + reach);
      if (!std::isfinite(q1) || !std::isfinite(q3)) {
        refused[side].push_back(t);
        continue;
      }
      taken.push_back({t, s * edge, side, q3 - q1});
    }
  }
  // A step that rises over a longer way than the edge's does elsewhere is
  // two steps the blur has joined: a sliver of another grey along the edge.
  std::vector<double> rises;
  for (const EdgePoint& p : taken) rises.push_back(p.rise);
  const double usualRise = Median(rises);
  std::erase_if(taken, [&](const EdgePoint& p) {
    if (p.rise <= usualRise + kChipEdgeRiseSlackPx) return false;
    refused[p.side].push_back(p.t);
    return true;
  });
  std::vector<EdgePoint> pts;
  for (const EdgePoint& p : taken) {
    bool near = false;
    for (const double r : refused[p.side])
      if (std::fabs(r - p.t) <= kChipEdgeClearReaches * reach) near = true;
    if (!near) pts.push_back(p);
  }
  // An edge left with a few points only says nothing of the turn.
  int kept[2] = {0, 0};
  for (const EdgePoint& p : pts) ++kept[p.side];
  std::erase_if(pts, [&](const EdgePoint& p) { return kept[p.side] < kChipEdgeLeastPoints; });

  // One line through each edge, both of one slope; points off their line
  // by more than the points' own scatter says (three times the median
  // distance, as a standard deviation, and a least distance) dropped until
  // every one is near it: a stretch where a sliver of another grey lies
  // along the edge, too narrow to be seen on its own, stands off the line.
  double slope = 0, offset[2] = {0, 0};
  std::vector<double> off;
  for (int round = 0; round < kChipEdgeFitRounds; ++round) {
    if (!FitParallel(pts, slope, offset)) return out;
    off.clear();
    for (const EdgePoint& p : pts) off.push_back(std::fabs(p.v - offset[p.side] - slope * p.t));
    const double limit = std::max(kChipEdgeOffLinePx, 3.0 * 1.4826 * Median(off));
    const size_t before = pts.size();
    std::erase_if(pts, [&](const EdgePoint& p) { return std::fabs(p.v - offset[p.side] - slope * p.t) > limit; });
    if (pts.size() == before) break;
  }
  if (!FitParallel(pts, slope, offset)) return out;
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9}, squares = 0;
  int count[2] = {0, 0};
  for (const EdgePoint& p : pts) {
    ++count[p.side];
    lo[p.side] = std::min(lo[p.side], p.t);
    hi[p.side] = std::max(hi[p.side], p.t);
    const double r = p.v - offset[p.side] - slope * p.t;
    squares += r * r;
  }
  // The edges' points together make a share of one edge's looks, one edge
  // spreads over much of the length, and the line through each edge that
  // does runs with the common one. Where both edges hold points, they lie
  // the package's width apart.
  if (count[0] + count[1] < kChipEdgeKeptShare * looked) return out;
  if (std::max(hi[0] - lo[0], hi[1] - lo[1]) < kChipEdgeSpreadShare * length) return out;
  if (std::sqrt(squares / static_cast<double>(pts.size())) > kChipEdgeRmsPx) return out;
  for (int s = 0; s < 2; ++s) {
    if (count[s] < 2 || hi[s] - lo[s] < kChipEdgeSpreadShare * length) continue;
    double mt = 0, mv = 0;
    for (const EdgePoint& p : pts)
      if (p.side == s) {
        mt += p.t;
        mv += p.v;
      }
    mt /= count[s];
    mv /= count[s];
    double stt = 0, stv = 0;
    for (const EdgePoint& p : pts)
      if (p.side == s) {
        stt += (p.t - mt) * (p.t - mt);
        stv += (p.t - mt) * (p.v - mv);
      }
    if (stt <= 0 || std::fabs(std::atan(stv / stt) - std::atan(slope)) * 180.0 / CV_PI > kChipEdgeParallelDeg)
      return out;
  }
  if (count[0] > 0 && count[1] > 0) {
    out.widthPx = offset[0] - offset[1];
    if (std::fabs(out.widthPx - shortSidePx) > kChipEdgeWidthShare * shortSidePx + 2.0) return out;
  }
  out.found = true;
  out.turnDeg = (phi + std::atan(slope)) * 180.0 / CV_PI;
  out.points[0] = count[0];
  out.points[1] = count[1];
  return out;
}

bool SameMeasure(const ChipEdgeMeasure& a, const ChipEdgeMeasure& b) {
  return a.found == b.found && std::memcmp(&a.turnDeg, &b.turnDeg, sizeof a.turnDeg) == 0 &&
         std::memcmp(&a.widthPx, &b.widthPx, sizeof a.widthPx) == 0 && a.points[0] == b.points[0] &&
         a.points[1] == b.points[1];
}

// A chip of `lengthPx` x `widthPx` turned by `turnDeg` about `centre`,
// drawn at four times the scale and shrunk, blurred, with noise; `joined`:
// 1 a disc of its grey at one end, 2 a nozzle tip's disc of a grey between
// behind its middle; `marks`: specks and strokes of the ground's grey or
// one between on the body (its print), which the walks from the middle
// cross before they reach the edges.
cv::Mat DrawnChip(cv::Size size, cv::Point2f centre, double lengthPx, double widthPx, double turnDeg, int bodyGrey,
                  int groundGrey, int joined, int marks, double noise, cv::RNG& rng) {
  constexpr int k = 4;
  cv::Mat big(size.height * k, size.width * k, CV_8UC1, cv::Scalar(groundGrey));
  if (joined == 2)
    cv::circle(big, centre * k, static_cast<int>(widthPx * 0.7 * k), cv::Scalar((bodyGrey + 2 * groundGrey) / 3),
               cv::FILLED);
  const cv::RotatedRect body(centre * static_cast<float>(k),
                             cv::Size2f(static_cast<float>(lengthPx * k), static_cast<float>(widthPx * k)),
                             static_cast<float>(turnDeg));
  cv::Point2f p[4];
  body.points(p);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& q : p) polygon.emplace_back(cvRound(q.x), cvRound(q.y));
  cv::fillConvexPoly(big, polygon, cv::Scalar(bodyGrey));
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
  for (int m = 0; m < marks; ++m) {
    const cv::Point2d at = cv::Point2d(centre) + along * rng.uniform(-0.4, 0.4) * lengthPx +
                           across * rng.uniform(-0.35, 0.35) * widthPx;
    const cv::Point2d to = at + along * rng.uniform(0.0, 6.0) + across * rng.uniform(-2.0, 2.0);
    const int grey = m % 2 ? groundGrey : (bodyGrey + groundGrey) / 2;
    cv::line(big, cv::Point(cvRound(at.x * k), cvRound(at.y * k)), cv::Point(cvRound(to.x * k), cvRound(to.y * k)),
             cv::Scalar(grey), rng.uniform(2, 3 * k));
  }
  if (joined == 1) {
    const cv::Point2f end = centre + cv::Point2f(static_cast<float>(std::cos(a) * lengthPx * 0.5),
                                                 static_cast<float>(std::sin(a) * lengthPx * 0.5));
    cv::circle(big, end * k, static_cast<int>(widthPx * 0.75 * k), cv::Scalar(bodyGrey), cv::FILLED);
  }
  cv::Mat grey;
  cv::resize(big, grey, size, 0, 0, cv::INTER_AREA);
  cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0.9);
  cv::Mat wobble(grey.size(), CV_16S), wide;
  rng.fill(wobble, cv::RNG::NORMAL, 0.0, noise);
  grey.convertTo(wide, CV_16S);
  wide += wobble;
  wide.convertTo(grey, CV_8U);
  return grey;
}

TEST(ChipLongEdgesShortcuts, AreThePlainWalksToTheLastBit) {
  cv::RNG rng(20261212);
  int looks = 0, found = 0, nearlySquare = 0;
  for (int chip = 0; chip < 90; ++chip) {
    const double length = rng.uniform(30.0, 190.0);
    const bool square = chip % 5 == 4;
    const double width = square ? length * rng.uniform(0.93, 1.0) : rng.uniform(12.0, std::max(13.0, 0.6 * length));
    const double turn = rng.uniform(-90.0, 90.0);
    const int side = static_cast<int>(std::hypot(length, width) * 1.3) + 16;
    const bool darkBody = chip % 2 == 0;
    const int bodyGrey = darkBody ? rng.uniform(20, 80) : rng.uniform(170, 240);
    const int groundGrey = darkBody ? rng.uniform(150, 235) : rng.uniform(15, 90);
    // Every seventh chip against the square's edge.
    cv::Point2f centre(static_cast<float>(side / 2.0 + rng.uniform(-2.0, 2.0)),
                       static_cast<float>(side / 2.0 + rng.uniform(-2.0, 2.0)));
    if (chip % 7 == 3) centre.x = static_cast<float>(0.5 * std::hypot(length, width) * rng.uniform(0.7, 0.95));
    const cv::Mat grey = DrawnChip(cv::Size(side, side), centre, length, width, turn, bodyGrey, groundGrey, chip % 3,
                                   chip % 4 == 1 ? 0 : rng.uniform(1, 40), rng.uniform(0.5, 4.0), rng);
    for (int look = 0; look < 4; ++look) {
      cv::RotatedRect r(centre + cv::Point2f(static_cast<float>(rng.uniform(-1.5, 1.5)),
                                             static_cast<float>(rng.uniform(-1.5, 1.5))),
                        cv::Size2f(static_cast<float>(length * rng.uniform(0.97, 1.03)),
                                   static_cast<float>(width * rng.uniform(0.97, 1.03))),
                        static_cast<float>(turn + rng.uniform(-1.5, 1.5)));
      // The rectangle's turn given by its other side.
      if (look % 2 == 1) r = cv::RotatedRect(r.center, cv::Size2f(r.size.height, r.size.width), r.angle - 90.f);
      // A nearly square body given turned by half a quarter.
      if (square && look >= 2) r.angle = static_cast<float>(turn + 45.0 + rng.uniform(-0.2, 0.2));
      for (const double reach : {kChipEdgeReachPx, std::max(kNarrowChipEdgeLeastReachPx, width / 8.0)}) {
        const ChipEdgeMeasure quick = MeasureChipLongEdges(grey, r, width, reach);
        const ChipEdgeMeasure plain = MeasureChipLongEdgesPlainly(grey, r, width, reach);
        EXPECT_TRUE(SameMeasure(quick, plain))
            << "chip " << chip << " (" << length << " x " << width << " at " << turn << "), look " << look
            << ", reach " << reach << ": " << quick.found << " " << quick.turnDeg << " against " << plain.found << " "
            << plain.turnDeg;
        ++looks;
        found += plain.found ? 1 : 0;
        nearlySquare += square && look >= 2 ? 1 : 0;
      }
    }
  }
  EXPECT_GT(found, looks / 4);
  EXPECT_GT(nearlySquare, 50);
}

// A chip lying along the square's edge, cut by it along one long side: the
// middle whose grey is the body's reaches past the edge (the body's grey
// from the places inside alone), the other long edge is measured.
TEST(ChipLongEdgesShortcuts, AreThePlainWalksWhereTheMiddleCrossesTheSquaresEdge) {
  cv::RNG rng(4242);
  constexpr int kSide = 200;
  constexpr double kLength = 120.0, kWidth = 40.0;
  int looks = 0, found = 0;
  for (int edge = 0; edge < 4; ++edge)
    for (const double tilt : {0.0, 1.3, -2.1})
      for (const double inside : {0.12, 0.2}) {
        // The chip's centre `inside` of its width from the edge, its long
        // sides along it (between pixels: the middle's greys are mixed).
        const double turn = (edge % 2 == 0 ? 0.0 : 90.0) + tilt;
        const float from = static_cast<float>(inside * kWidth) + 0.31f, middle = 100.37f;
        const cv::Point2f centre = edge == 0   ? cv::Point2f(middle, from)
                                   : edge == 1 ? cv::Point2f(from, middle)
                                   : edge == 2 ? cv::Point2f(middle, kSide - 1 - from)
                                               : cv::Point2f(kSide - 1 - from, middle);
        const bool darkBody = edge % 2 == 0;
        const cv::Mat grey = DrawnChip(cv::Size(kSide, kSide), centre, kLength, kWidth, turn, darkBody ? 40 : 210,
                                       darkBody ? 200 : 50, 0, 0, 1.5, rng);
        const cv::RotatedRect r(centre, cv::Size2f(static_cast<float>(kLength), static_cast<float>(kWidth)),
                                static_cast<float>(turn));
        const ChipEdgeMeasure quick = MeasureChipLongEdges(grey, r, kWidth, kChipEdgeReachPx);
        const ChipEdgeMeasure plain = MeasureChipLongEdgesPlainly(grey, r, kWidth, kChipEdgeReachPx);
        EXPECT_TRUE(SameMeasure(quick, plain)) << "edge " << edge << " tilt " << tilt << " inside " << inside << ": "
                                               << quick.found << " " << quick.turnDeg << " against " << plain.found
                                               << " " << plain.turnDeg;
        ++looks;
        found += plain.found ? 1 : 0;
      }
  // The scenes do what they say: the one long edge is measured.
  EXPECT_GT(found, looks / 2);
}

}  // namespace

// A measure asked whether it is given up (a look no longer wanted): never
// given up, it is the measure to the bit, asked along the edges as it
// walks; given up, it stops at the next place it asks and finds nothing.
TEST(ChipLongEdgesShortcuts, StopOnceGivenUpAndAreThemselvesOtherwise) {
  cv::RNG rng(777);
  constexpr int kSide = 260;
  constexpr double kLength = 180.0, kWidth = 64.0;
  for (const double turn : {0.0, 17.5, 90.0}) {
    SCOPED_TRACE(turn);
    const cv::Point2f centre(130.4f, 129.7f);
    const cv::Mat grey =
        DrawnChip(cv::Size(kSide, kSide), centre, kLength, kWidth, turn, 50, 200, 0, 10, 1.5, rng);
    const cv::RotatedRect r(centre, cv::Size2f(static_cast<float>(kLength), static_cast<float>(kWidth)),
                            static_cast<float>(turn + 0.6));
    const ChipEdgeMeasure alone = MeasureChipLongEdges(grey, r, kWidth);
    ASSERT_TRUE(alone.found);
    int asked = 0;
    const std::function<bool()> never = [&] {
      ++asked;
      return false;
    };
    EXPECT_TRUE(SameMeasure(MeasureChipLongEdges(grey, r, kWidth, kChipEdgeReachPx, &never), alone));
    const int walked = asked;
    EXPECT_GT(walked, 50);
    for (const int upAt : {1, 3, walked / 2}) {
      asked = 0;
      const std::function<bool()> givenUp = [&] { return ++asked >= upAt; };
      EXPECT_FALSE(MeasureChipLongEdges(grey, r, kWidth, kChipEdgeReachPx, &givenUp).found) << upAt;
      EXPECT_EQ(asked, upAt);
    }
  }
}
