#include "vision/BodyInsideRing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "vision/BlobLabels.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/SquareOpening.h"

namespace smt::vision {

using namespace detail;

namespace {

// The pixel of `binary` nearest `p` is set; outside the picture: not.
bool SetAt(const cv::Mat& binary, cv::Point2d p) {
  const int x = static_cast<int>(std::lround(p.x)), y = static_cast<int>(std::lround(p.y));
  if (x < 0 || y < 0 || x >= binary.cols || y >= binary.rows) return false;
  return binary.at<uint8_t>(y, x) != 0;
}

// How far beyond a body's edge (`from`, its first pixel on the ground's
// side, looking outwards along the unit `out`) its rim reaches, in pixels:
// past the rim's darkest (for a light body; brightest for a dark one), the
// largest step towards the ground over two pixels of at least
// kRingedBodyRimLeastStep, within `most` pixels of the edge; 0 where none.
double RimBeyondEdge(const cv::Mat& grey, cv::Point2d from, cv::Point2d out, bool dark, int most) {
  const auto at = [&](int d) {
    const int x = static_cast<int>(std::lround(from.x + d * out.x)), y = static_cast<int>(std::lround(from.y + d * out.y));
    if (x < 0 || y < 0 || x >= grey.cols || y >= grey.rows) return -1;
    const int g = grey.at<uint8_t>(y, x);
    return dark ? 255 - g : g;
  };
  int d = 0;
  while (d < most && at(d + 1) >= 0 && at(d + 1) < at(d)) ++d;
  double best = 0.0, where = 0.0;
  for (int e = d; e + 2 <= most; ++e) {
    const int a = at(e), b = at(e + 2);
    if (a < 0 || b < 0) break;
    if (a - b > best) best = a - b, where = e + 1.0;
  }
  return best >= kRingedBodyRimLeastStep ? where : 0.0;
}

// The body measured on the long sides of the piece `r`: on every line
// across them (a pixel apart along), where the part's side of the level
// ends near each side (kRingedBodyEdgeInPx) and the ground's side lies
// within the rim's reach beyond it. The body is the longest run of lines bordered so on both
// sides (gaps of a few lines taken in); its ends are the run's, its long
// sides the lines fitted through the edges found along it. False where the
// run is not of the package's length within the shares, either side is
// bordered on less than its share of the run's middle, or the two sides
// are not straight and parallel.
bool BodyByBorderedSides(const cv::Mat& grey, const cv::Mat& side, bool dark, const cv::RotatedRect& r, double longPx,
                         double shortPx, cv::RotatedRect& face, cv::RotatedRect& body) {
  const bool wide = r.size.width >= r.size.height;
  const double halfLong = 0.5 * std::max(r.size.width, r.size.height);
  const double halfShort = 0.5 * std::min(r.size.width, r.size.height);
  const double a = r.angle * CV_PI / 180.0;
  // Along the long side and across it.
  const cv::Point2d along = wide ? cv::Point2d(std::cos(a), std::sin(a)) : cv::Point2d(-std::sin(a), std::cos(a));
  const cv::Point2d across(-along.y, along.x);
  const cv::Point2d c(r.center.x, r.center.y);
  const int reach = static_cast<int>(std::ceil(halfLong)) + 2;
  const int lines = 2 * reach + 1;
  // Per line and side: the edge's distance from the middle, or -1.
  std::vector<double> edge[2];
  for (int k = 0; k < 2; ++k) {
    const double s = k == 0 ? -1.0 : 1.0;
    edge[k].assign(static_cast<size_t>(lines), -1.0);
    for (int t = -reach; t <= reach; ++t) {
      const cv::Point2d base = c + static_cast<double>(t) * along;
      if (!SetAt(side, base + s * (halfShort - kRingedBodyEdgeInPx) * across)) continue;
      for (double d = halfShort - kRingedBodyEdgeInPx + 0.5; d <= halfShort + kRingedBodyRimReachPx; d += 0.5)
        if (!SetAt(side, base + s * d * across)) {
          edge[k][static_cast<size_t>(t + reach)] = d;
          break;
        }
    }
  }
  // The longest run of lines bordered on both sides, gaps of a few lines in.
  const int gap = static_cast<int>(kRingedBodyRunGapPx);
  int bestFrom = -1, bestTo = -1, from = -1, last = -1;
  for (int i = 0; i < lines; ++i) {
    const bool both = edge[0][static_cast<size_t>(i)] >= 0.0 && edge[1][static_cast<size_t>(i)] >= 0.0;
    if (!both) continue;
    if (from < 0 || i - last > gap + 1) from = i;
    last = i;
    if (last - from > bestTo - bestFrom) bestFrom = from, bestTo = last;
  }
  if (bestFrom < 0) return false;
  const double length = bestTo - bestFrom + 1;
  if (length < kRingedBodyLeastLength * longPx || length > kRingedBodyMostLength * longPx) return false;
  // Each side's straight line through its edges along the run's middle.
  const double mid = 0.5 * (bestFrom + bestTo);
  const double span = 0.5 * kRingedBodySideSpan * length;
  double lineA[2], lineB[2];
  for (int k = 0; k < 2; ++k) {
    double n = 0, st = 0, sd = 0, stt = 0, std_ = 0, all = 0;
    for (int i = static_cast<int>(std::ceil(mid - span)); i <= static_cast<int>(std::floor(mid + span)); ++i) {
      ++all;
      const double d = edge[k][static_cast<size_t>(i)];
      if (d < 0.0) continue;
      const double t = i - mid;
      n += 1, st += t, sd += d, stt += t * t, std_ += t * d;
    }
    if (all == 0 || n < kRingedBodyLeastSideShare * all) return false;
    const double det = n * stt - st * st;
    if (!(det > 0.0)) return false;
    lineB[k] = (n * std_ - st * sd) / det;
    lineA[k] = (sd - lineB[k] * st) / n;
    // Straight: the edges lie within the near reach of their line.
    int off = 0;
    for (int i = static_cast<int>(std::ceil(mid - span)); i <= static_cast<int>(std::floor(mid + span)); ++i) {
      const double d = edge[k][static_cast<size_t>(i)];
      if (d >= 0.0 && std::fabs(d - (lineA[k] + lineB[k] * (i - mid))) > kRingedBodySideNearPx) ++off;
    }
    if (off > (1.0 - kRingedBodyLeastSideShare) * n) return false;
  }
  // The face inside the rim: its sides the edges' lines.
  {
    const double t0 = std::atan(0.5 * (-lineB[0] + lineB[1]));
    const cv::Point2d m = c + (mid - reach) * along + 0.5 * (lineA[1] - lineA[0]) * across;
    face = cv::RotatedRect(cv::Point2f(static_cast<float>(m.x), static_cast<float>(m.y)),
                           cv::Size2f(static_cast<float>(length), static_cast<float>((lineA[0] + lineA[1]) * std::cos(t0))),
                           static_cast<float>(std::atan2(along.y, along.x) * 180.0 / CV_PI + t0 * 180.0 / CV_PI));
  }
  // Each side's rim beyond its edge (RimBeyondEdge), the median over the
  // run's middle.
  const int rimMost = static_cast<int>(std::lround(kRingedBodyRimMostShare * shortPx));
  for (int k = 0; k < 2; ++k) {
    const double s = k == 0 ? -1.0 : 1.0;
    std::vector<double> rims;
    for (int i = static_cast<int>(std::ceil(mid - span)); i <= static_cast<int>(std::floor(mid + span)); ++i) {
      const double d = edge[k][static_cast<size_t>(i)];
      if (d < 0.0) continue;
      const cv::Point2d from = c + static_cast<double>(i - reach) * along + s * d * across;
      rims.push_back(RimBeyondEdge(grey, from, s * across, dark, rimMost));
    }
    if (rims.empty()) return false;
    std::nth_element(rims.begin(), rims.begin() + static_cast<std::ptrdiff_t>(rims.size() / 2), rims.end());
    lineA[k] += rims[rims.size() / 2];
  }
  // Across: the lower side's edge lies at -d. Both sides' slopes, as
  // positions across, agree within the parallel bound.
  const double slopeLow = -lineB[0], slopeHigh = lineB[1];
  if (std::fabs(std::atan(slopeHigh) - std::atan(slopeLow)) * 180.0 / CV_PI > kRingedBodyParallelDeg) return false;
  const double turn = std::atan(0.5 * (slopeLow + slopeHigh));
  const double middleAcross = 0.5 * (lineA[1] - lineA[0]);
  const double width = (lineA[0] + lineA[1]) * std::cos(turn);
  const double alongAt = mid - reach;
  const cv::Point2d centre = c + alongAt * along + middleAcross * across;
  const double deg = std::atan2(along.y, along.x) * 180.0 / CV_PI + turn * 180.0 / CV_PI;
  body = cv::RotatedRect(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                         cv::Size2f(static_cast<float>(length), static_cast<float>(width)), static_cast<float>(deg));
  return true;
}

// The share of the rectangle `r` (less the opening disc's rounded corners,
// `corners` pixels) that the piece `label` of `labels` covers.
double CoveredShare(const BlobRuns& labels, cv::Size size, int label, const cv::RotatedRect& r, double corners) {
  const double a = r.angle * CV_PI / 180.0, ca = std::cos(a), sa = std::sin(a);
  const double hw = 0.5 * r.size.width, hh = 0.5 * r.size.height;
  const cv::Rect box = r.boundingRect() & cv::Rect(0, 0, size.width, size.height);
  double inside = 0, covered = 0;
  for (int y = box.y; y < box.y + box.height; ++y)
    for (int x = box.x; x < box.x + box.width; ++x) {
      const double dx = x - r.center.x, dy = y - r.center.y;
      if (std::fabs(dx * ca + dy * sa) > hw || std::fabs(-dx * sa + dy * ca) > hh) continue;
      ++inside;
      covered += labels.LabelAt(x, y) == label;
    }
  const double room = inside - corners;
  return room > 0.0 ? covered / room : 0.0;
}

// `r` grown by `grow` pixels on every side (shrunk where negative), filled
// with 255 on 0 into `out` of `size`.
void FillRect(const cv::RotatedRect& r, float grow, cv::Size size, cv::Mat& out) {
  if (out.u && out.u->refcount > 1) out.release();
  out.create(size, CV_8UC1);
  out.setTo(0);
  cv::RotatedRect g = r;
  g.size.width = std::max(0.0f, g.size.width + 2.0f * grow);
  g.size.height = std::max(0.0f, g.size.height + 2.0f * grow);
  cv::Point2f p[4];
  g.points(p);
  cv::Point poly[4];
  for (int i = 0; i < 4; ++i) poly[i] = cv::Point(static_cast<int>(std::lround(p[i].x)), static_cast<int>(std::lround(p[i].y)));
  cv::fillConvexPoly(out, poly, 4, cv::Scalar(255), cv::LINE_8);
}

}  // namespace

bool PrepareBodyInsideRingSquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark,
                                 double longPx, double shortPx, PreparedSquare& out, cv::RotatedRect& body) {
  if (grey.empty() || grey.type() != CV_8UC1 || level <= 0 || level >= 255 || !(shortPx > 0.0) ||
      !(longPx >= shortPx))
    return false;
  const int disc = 2 * static_cast<int>(0.5 * kRingedBodyDiscShare * shortPx) + 1;
  if (disc < 5 || disc >= std::min(grey.cols, grey.rows)) return false;
  thread_local cv::Mat side, opened, stats, centroids, drawn;
  thread_local PixelRuns openRuns;
  thread_local BlobRuns labels;
  SplitSquare(grey, level, -1, dark, side);
  // The opening's runs, labelled as they are (the picture painted only
  // where the runs cannot be had).
  int n = 0;
  if (OpenRunsWithEllipseGroundBeyond(side, openRuns, disc)) {
    n = LabelRunRows(openRuns, labels, stats, centroids);
  } else {
    OpenWithEllipseGroundBeyond(side, opened, disc);
    n = LabelBlobRuns(opened, labels, stats, centroids);
  }
  const double radius = 0.5 * disc;
  const double corners = (4.0 - CV_PI) * radius * radius;
  // The package's area at the least sides taken: a smaller piece is none.
  const double leastArea = kRingedBodyLeastFill * (kRingedBodyLeastLength * longPx * kRingedBodyLeastWidth * shortPx -
                                                   corners);
  int bodies = 0;
  cv::RotatedRect found, foundFace;
  for (int i = 1; i < n; ++i) {
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    const int w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    if (x == 0 || y == 0 || x + w == grey.cols || y + h == grey.rows) continue;
    if (area < leastArea) continue;
    const cv::Rect box(x, y, w, h);
    // The piece's smallest rectangle: its hull's, whose points are among
    // each row's first and last pixels of it (their pixel corners).
    thread_local std::vector<cv::Point> ends;
    ends.clear();
    for (int row = box.y; row < box.y + box.height; ++row) {
      int first = -1, last = -1;
      for (int k = labels.rowStart[static_cast<size_t>(row)]; k < labels.rowStart[static_cast<size_t>(row) + 1]; ++k) {
        const LabelledRun& run = labels.runs[static_cast<size_t>(k)];
        if (run.label != i) continue;
        if (first < 0) first = run.x0;
        last = run.x1;
      }
      if (first < 0) continue;
      ends.emplace_back(first, row);
      if (last != first) ends.emplace_back(last, row);
    }
    const cv::RotatedRect r = cv::minAreaRect(ends);
    const double l = std::max(r.size.width, r.size.height), s = std::min(r.size.width, r.size.height);
    if (l < kRingedBodyLeastLength * longPx || l > kRingedBodyMostLength * longPx ||
        s < kRingedBodyLeastWidth * shortPx || s > kRingedBodyMostWidth * shortPx)
      continue;
    cv::RotatedRect f, b;
    if (!BodyByBorderedSides(grey, side, dark, r, longPx, shortPx, f, b) ||
        CoveredShare(labels, grey.size(), i, f, corners) < kRingedBodyLeastFill)
      continue;
    found = b;
    foundFace = f;
    if (++bodies > 1) return false;
  }
  if (bodies != 1) return false;
  // The rectangle drawn. Its contrast: the body's inside (apart from its
  // edges' lit or shaded bands) against the ground's side of the level in a
  // band round it (the rim and the ground; the terminals and the ring are
  // of neither).
  const float band = static_cast<float>(2.0 * kRingedBodyRimReachPx);
  thread_local cv::Mat core, round;
  FillRect(found, 0.0f, grey.size(), drawn);
  FillRect(foundFace, -band, grey.size(), core);
  FillRect(found, band, grey.size(), round);
  const cv::Rect near = cv::boundingRect(round);
  double cnt[2] = {0, 0}, sum[2] = {0, 0}, sq[2] = {0, 0};
  for (int y = near.y; y < near.y + near.height; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = drawn.ptr<uint8_t>(y);
    const uint8_t* k = core.ptr<uint8_t>(y);
    const uint8_t* m = side.ptr<uint8_t>(y);
    const uint8_t* o = round.ptr<uint8_t>(y);
    for (int x = near.x; x < near.x + near.width; ++x) {
      const int at = k[x] ? 0 : (o[x] && !b[x] && !m[x]) ? 1 : -1;  // the body, the ground beside it
      if (at < 0) continue;
      cnt[at] += 1.0, sum[at] += g[x], sq[at] += static_cast<double>(g[x]) * g[x];
    }
  }
  if (cnt[0] <= 0.0 || cnt[1] <= 0.0) return false;
  out = PreparedSquare();
  out.grey = grey;
  out.binary = drawn;
  out.weigh = drawn;
  out.level = level;
  out.histogram = histogram;
  out.evidence.split = SplitOfSums(dark, cnt, sum, sq);
  out.evidence.partBefore = out.evidence.partKept = static_cast<uint64_t>(cv::countNonZero(drawn));
  out.evidence.edgeCover = 0.0;
  body = found;
  return JudgeSquare(out.evidence) == SquareVerdict::Part;
}

}  // namespace smt::vision
