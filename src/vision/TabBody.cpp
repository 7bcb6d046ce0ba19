#include "vision/TabBody.h"

#include "vision/BilinearGrey.h"
#include "vision/BlobLabels.h"
#include "vision/SquareOpening.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

namespace smt::vision {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The bytes of `mask` that are 0xff counted in `lanes`, one count a lane
// (a lane holds up to 255 chunks' counts before LaneTotal sums them).
inline __m128i CountInto(__m128i lanes, __m128i mask) { return _mm_sub_epi8(lanes, mask); }
inline uint64_t LaneTotal(__m128i lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  return static_cast<uint64_t>(_mm_cvtsi128_si32(sums)) + static_cast<uint64_t>(_mm_extract_epi16(sums, 4));
}
#endif

// The first non-zero byte of row[from, to) (`to` where none) and the last
// one of row[from, to) (one there at least), sixteen bytes at a time.
int FirstSetFrom(const uint8_t* row, int from, int to) {
  int x = from;
#if defined(__x86_64__) || defined(__i386__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= to; x += 16) {
    const int clear = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), zero));
    if (clear != 0xFFFF) return x + __builtin_ctz(static_cast<unsigned>(~clear) & 0xFFFFu);
  }
#endif
  while (x < to && !row[x]) ++x;
  return x;
}
int LastSetBefore(const uint8_t* row, int from, int to) {
  int x = to;
#if defined(__x86_64__) || defined(__i386__)
  const __m128i zero = _mm_setzero_si128();
  for (; x - 16 >= from; x -= 16) {
    const int clear =
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 16)), zero));
    if (clear != 0xFFFF) return x - 16 + (31 - __builtin_clz(static_cast<unsigned>(~clear) & 0xFFFFu));
  }
#endif
  while (x > from && !row[x - 1]) --x;
  return x - 1;
}

}  // namespace

bool SetLiesIn(const cv::Mat& inner, const cv::Mat& outer) {
  for (int y = 0; y < inner.rows; ++y) {
    const uint8_t* i = inner.ptr<uint8_t>(y);
    const uint8_t* o = outer.ptr<uint8_t>(y);
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128i zero = _mm_setzero_si128();
    __m128i outside = zero;
    for (; x + 16 <= inner.cols; x += 16) {
      const __m128i vi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i + x));
      const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + x));
      outside = _mm_or_si128(outside, _mm_andnot_si128(_mm_cmpeq_epi8(vi, zero), _mm_cmpeq_epi8(vo, zero)));
    }
    if (_mm_movemask_epi8(outside) != 0) return false;
#endif
    for (; x < inner.cols; ++x)
      if (i[x] && !o[x]) return false;
  }
  return true;
}

HullGrowth CountHullGrowth(const cv::Mat& grey, const cv::Mat& body, const cv::Mat& blob, const cv::Mat& closed,
                           int padFrom, int padTo) {
  HullGrowth out;
  // The pad's greys within the byte's range (none where they lie beyond it).
  const bool anyPad = padFrom <= padTo && padTo >= 0 && padFrom <= 255;
  const int lo = std::max(padFrom, 0), hi = std::min(padTo, 255);
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* o = blob.ptr<uint8_t>(y);
    const uint8_t* c = closed.ptr<uint8_t>(y);
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_set1_epi8(static_cast<char>(lo)), high = _mm_set1_epi8(static_cast<char>(hi));
    const __m128i padOn = anyPad ? _mm_set1_epi8(static_cast<char>(-1)) : zero;
    while (x + 16 <= grey.cols) {
      __m128i own = zero, added = zero, pad = zero;
      for (int chunk = 0; chunk < 255 && x + 16 <= grey.cols; ++chunk, x += 16) {
        const __m128i vo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(o + x));
        const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i notOwn = _mm_cmpeq_epi8(vo, zero);
        // Not the blob's, the hull's and not the body's.
        const __m128i grown = _mm_andnot_si128(_mm_cmpeq_epi8(vc, zero), _mm_and_si128(notOwn, _mm_cmpeq_epi8(vb, zero)));
        const __m128i within = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(vg, low), vg),
                                             _mm_cmpeq_epi8(_mm_min_epu8(vg, high), vg));
        own = CountInto(own, _mm_andnot_si128(notOwn, _mm_set1_epi8(static_cast<char>(-1))));
        added = CountInto(added, grown);
        pad = CountInto(pad, _mm_and_si128(_mm_and_si128(grown, within), padOn));
      }
      out.own += LaneTotal(own);
      out.added += LaneTotal(added);
      out.pad += LaneTotal(pad);
    }
#endif
    for (; x < grey.cols; ++x) {
      if (o[x]) {
        ++out.own;
      } else if (c[x] && !b[x]) {
        ++out.added;
        if (anyPad && g[x] >= lo && g[x] <= hi) ++out.pad;
      }
    }
  }
  return out;
}

bool BorderGroundGreys(const cv::Mat& grey, const cv::Mat& part, bool dark, int& middle, int& farEdge) {
  std::vector<uint8_t> ground;
  auto take = [&](int y, int x) {
    if (!part.at<uint8_t>(y, x)) ground.push_back(grey.at<uint8_t>(y, x));
  };
  for (int x = 0; x < grey.cols; ++x) take(0, x), take(grey.rows - 1, x);
  for (int y = 1; y < grey.rows - 1; ++y) take(y, 0), take(y, grey.cols - 1);
  if (ground.size() < static_cast<size_t>(grey.cols)) return false;
  // The greys at their ranks in the greys' order, read from their counts.
  uint64_t counts[256] = {};
  for (const uint8_t g : ground) ++counts[g];
  auto ranked = [&](size_t rank) {
    uint64_t below = 0;
    int g = 0;
    while (g < 255 && below + counts[g] <= rank) below += counts[g++];
    return g;
  };
  middle = ranked(ground.size() / 2);
  farEdge = ranked(dark ? ground.size() * 98 / 100 : ground.size() * 2 / 100);
  return true;
}

double BlobHullPixelsAtMost(const cv::Mat& blob, const cv::Rect& box) {
  // Each row's first and last pixel within the box: the hull's corners are
  // among them.
  thread_local std::vector<cv::Point> ends;
  ends.clear();
  for (int y = box.y; y < box.y + box.height; ++y) {
    const uint8_t* row = blob.ptr<uint8_t>(y);
    const int end = box.x + box.width;
    const int first = FirstSetFrom(row, box.x, end);
    if (first == end) continue;
    const int last = LastSetBefore(row, first, end);
    ends.emplace_back(first, y);
    if (last != first) ends.emplace_back(last, y);
  }
  if (ends.empty()) return 0.0;
  // A lattice polygon of area A holds A + B / 2 + 1 whole points (its B on
  // the boundary, at most its perimeter's length; a segment or a point
  // alike): a pixel to spare for the rounding.
  thread_local std::vector<cv::Point> hull;
  cv::convexHull(ends, hull);
  return std::fabs(cv::contourArea(hull)) + 0.5 * cv::arcLength(hull, true) + 2.0;
}

void FillBlobHoles(cv::Mat& blob, const cv::Rect& box) {
  if (box.empty()) return;
  // Round the box all is ground joined to the picture's border: the ground
  // is followed within the box and a pixel round it.
  thread_local cv::Mat reach, holes;
  cv::copyMakeBorder(blob(box), reach, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(reach, cv::Point(0, 0), cv::Scalar(128));
  cv::compare(reach(cv::Rect(1, 1, box.width, box.height)), 0, holes, cv::CMP_EQ);
  blob(box) |= holes;
}

// Labelled run by run (the library's labels), the runs kept per thread: a
// look takes several squares apart, and a fresh picture of the square's
// size is fresh memory mapped and returned each time under the program's
// memory setting.
int LargestApartFromBorder(const cv::Mat& binary, cv::Mat& out) { return LargestApartFromBorder(binary, out, nullptr); }

int LargestApartFromBorder(const cv::Mat& binary, cv::Mat& out, cv::Rect* box) {
  thread_local BlobRuns runs;
  thread_local cv::Mat stats, centroids;
  const int n = LabelBlobRuns(binary, runs, stats, centroids);
  int best = 0, bestArea = 0;
  for (int i = 1; i < n; ++i) {
    const int* s = stats.ptr<int>(i);
    if (s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
        s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == binary.cols ||
        s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == binary.rows)
      continue;
    if (s[cv::CC_STAT_AREA] > bestArea) bestArea = s[cv::CC_STAT_AREA], best = i;
  }
  if (box) {
    const int* s = best > 0 ? stats.ptr<int>(best) : nullptr;
    *box = s ? cv::Rect(s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP], s[cv::CC_STAT_WIDTH], s[cv::CC_STAT_HEIGHT]) : cv::Rect();
  }
  out.create(binary.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  if (best > 0)
    for (int y = 0; y < binary.rows; ++y) {
      uint8_t* o = out.ptr<uint8_t>(y);
      for (int i = runs.rowStart[static_cast<size_t>(y)]; i < runs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
        const LabelledRun& r = runs.runs[static_cast<size_t>(i)];
        if (r.label == best) std::fill(o + r.x0, o + r.x1 + 1, uint8_t{255});
      }
    }
  return bestArea;
}

namespace {

// The openings below with the library's ellipse are OpenWithEllipse's (the
// same pictures, worked out on the rows' runs).


// One side of the body round `rough` (0, 1: the ends across its width, 2,
// 3: across its height): on normals every pixel along the side's middle,
// the steepest grey step near the rough side (either sign: the moulding
// darker than the ground, the tab brighter); the side at the median of
// those, a line through the ones near it. `offset`: the line's depth inward
// from the rough side at the middle; `tilt`: its turn against the rough's
// (degrees). False where too few normals show a step or too few lie on the
// line.
bool MeasureBodySide(const cv::Mat& smooth, const cv::RotatedRect& rough, int side, double& offset, double& tilt) {
  const double a = rough.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
  const double halves[2] = {0.5 * rough.size.width, 0.5 * rough.size.height};
  const int axis = side / 2;
  const double sign = side % 2 == 0 ? -1.0 : 1.0;
  const cv::Point2d normal = (axis == 0 ? u : w) * sign, along = axis == 0 ? w : u;
  const double half = halves[axis], length = halves[1 - axis];
  std::vector<cv::Point2d> edge;  // (along, depth inward from the rough side)
  for (double t = -kTabSideSpan * length; t <= kTabSideSpan * length; t += 1.0) {
    const cv::Point2d base = cv::Point2d(rough.center) + along * t;
    // The steepest step of either sign, over two pixels.
    double best = 0.0, at = 0.0;
    bool inside = true;
    for (double d = -kTabSideReachPx; d <= kTabSideDepthPx; d += 0.5) {
      const cv::Point2d q0 = base + normal * (half - d + 1.0), q1 = base + normal * (half - d - 1.0);
      const double g0 = GreyAt(smooth, q0.x, q0.y), g1 = GreyAt(smooth, q1.x, q1.y);
      if (std::isnan(g0) || std::isnan(g1)) {
        inside = false;
        break;
      }
      if (std::fabs(g1 - g0) > best) best = std::fabs(g1 - g0), at = d;
    }
    if (inside && best >= kTabSideLeastStep) edge.emplace_back(t, at);
  }
  if (edge.size() < 16) return false;
  std::vector<double> depths;
  for (const cv::Point2d& e : edge) depths.push_back(e.y);
  std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
  const double median = depths[depths.size() / 2];
  double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
  for (const cv::Point2d& e : edge)
    if (std::fabs(e.y - median) <= kTabSideNearPx) n += 1, st += e.x, sd += e.y, stt += e.x * e.x, std_ += e.x * e.y;
  const double det = n * stt - st * st;
  if (n < kTabSideLeastShare * static_cast<double>(edge.size()) || det <= 0.0) return false;
  const double slope = (n * std_ - st * sd) / det;
  offset = (sd - slope * st) / n;
  tilt = std::atan(slope) * 180.0 / CV_PI * sign * (axis == 0 ? 1.0 : -1.0);
  return true;
}

// The rectangle of the four side lines round `rough` drawn into `out`
// (cleared first); false (nothing drawn) where the sides are not turned
// alike.
bool DrawBodySides(const cv::RotatedRect& rough, const double (&offset)[4], const double (&tilt)[4], cv::Mat& out) {
  out.setTo(cv::Scalar(0));
  const double meanTilt = 0.25 * (tilt[0] + tilt[1] + tilt[2] + tilt[3]);
  for (const double t : tilt)
    if (std::fabs(t - meanTilt) > kTabSidesAgreeDeg) return false;
  const double a = rough.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
  const double halves[2] = {0.5 * rough.size.width, 0.5 * rough.size.height};
  const double width = 2.0 * halves[0] - offset[0] - offset[1], height = 2.0 * halves[1] - offset[2] - offset[3];
  const cv::Point2d centre = cv::Point2d(rough.center) + u * (0.5 * (offset[0] - offset[1])) +
                             w * (0.5 * (offset[2] - offset[3]));
  const cv::RotatedRect body(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                             cv::Size2f(static_cast<float>(width), static_cast<float>(height)),
                             static_cast<float>(rough.angle + meanTilt));
  cv::Point2f corners[4];
  body.points(corners);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& c : corners) polygon.emplace_back(cvRound(c.x), cvRound(c.y));
  cv::fillConvexPoly(out, polygon, cv::Scalar(255), cv::LINE_8);
  return true;
}

// The moulding alone (`part`: the part's side of `level`; `middle`: the
// ground's middle grey; `half`: the opening disc): into `moulding`, its
// pixels (0: none).
int FindMoulding(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int middle, int half,
                 cv::Mat& moulding) {
  // The moulding alone: the part's largest blob apart from the border,
  // opened with half the disc first (the ground's darker patches that join
  // it to the border at a level near the ground's grey go).
  thread_local cv::Mat opened;
  OpenWithEllipse(part, opened, half);
  int mouldingArea = LargestApartFromBorder(opened, moulding);
  // A level near the ground's grey takes the ground's darker patches (a
  // shadow under the body) in with the moulding: the moulding at its own
  // level instead, a third of the way from its grey to the ground's, where
  // that lies farther from the ground. Where the patches join it to the
  // square's border (a ground shaded darker towards one side), the
  // moulding's grey is read from the largest blob with them.
  const bool joinedToBorder = mouldingArea == 0;
  if (joinedToBorder) {
    thread_local cv::Mat labels, stats, centroids;
    const int n = LabelBlobs(opened, labels, stats, centroids);
    int best = 0;
    for (int i = 1; i < n; ++i) {
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      if (area > mouldingArea) mouldingArea = area, best = i;
    }
    if (best == 0) return 0;
    cv::compare(labels, best, moulding, cv::CMP_EQ);
  }
  {
    // The moulding's middle grey: the one at half its count in the order
    // of greys (counted, not sorted).
    uint64_t counts[256] = {};
    uint64_t n = 0;
    for (int y = 0; y < grey.rows; ++y) {
      const uint8_t* g = grey.ptr<uint8_t>(y);
      const uint8_t* m = moulding.ptr<uint8_t>(y);
      for (int x = 0; x < grey.cols; ++x)
        if (m[x]) ++counts[g[x]], ++n;
    }
    if (n == 0) return 0;
    int median = 0;
    for (uint64_t below = 0; median < 255 && below + counts[median] <= n / 2; ++median) below += counts[median];
    const int ownLevel = median + (middle - median) / 3;
    if (joinedToBorder && !(dark ? ownLevel < level : ownLevel > level)) return 0;
    if (dark ? ownLevel < level : ownLevel > level) {
      thread_local cv::Mat side;
      cv::threshold(grey, side, ownLevel, 255, dark ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
      OpenWithEllipse(side, side, half);
      mouldingArea = LargestApartFromBorder(side, moulding);
      if (mouldingArea == 0) return 0;
    }
  }
  return mouldingArea;
}

// The body round the moulding's C (KeepBodyWithOpenEnd) from the moulding
// alone (`moulding`: non-zero).
bool OpenEndBody(const cv::Mat& grey, const cv::Mat& moulding, double longPx, double shortPx, cv::Mat& out) {
  std::vector<cv::Point> pts;
  cv::findNonZero(moulding, pts);
  // A C lacks the tab: a moulding of nearly the package's area is none.
  if (pts.size() < 64 || static_cast<double>(pts.size()) > kOpenEndMostArea * longPx * shortPx) return false;
  // The moulding's turn: where its outline's pixels' counts along the two
  // ways of a rectangle are sharpest (the C's straight sides on few lines),
  // within a quarter turn; a shadow beside one side (the nozzle's, round)
  // spreads over many lines at every turn.
  const cv::RotatedRect hullRect = cv::minAreaRect(pts);
  std::vector<std::vector<cv::Point>> outlines;
  cv::findContours(moulding, outlines, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  std::vector<cv::Point> rim;
  for (const std::vector<cv::Point>& o : outlines) rim.insert(rim.end(), o.begin(), o.end());
  const double span = std::hypot(grey.cols, grey.rows);
  const int bins = static_cast<int>(2.0 * span) + 2;
  std::vector<double> pu(static_cast<size_t>(bins)), pw(static_cast<size_t>(bins));
  // Each pixel shared between the two nearest lines (a pixel's nearest
  // line alone would make the counts ripple with the pixels' lattice at
  // some turns, a half turn most, and seem sharp there).
  auto profiles = [&](double degrees, const std::vector<cv::Point>& of) {
    const double t = degrees * CV_PI / 180.0, c = std::cos(t), sn = std::sin(t);
    std::fill(pu.begin(), pu.end(), 0.0);
    std::fill(pw.begin(), pw.end(), 0.0);
    auto share = [](std::vector<double>& p, double at) {
      const double k = std::floor(at), f = at - k;
      p[static_cast<size_t>(k)] += 1.0 - f;
      p[static_cast<size_t>(k) + 1] += f;
    };
    for (const cv::Point& q : of) {
      share(pu, q.x * c + q.y * sn + span);
      share(pw, -q.x * sn + q.y * c + span);
    }
  };
  double bestTurn = hullRect.angle, bestSharp = -1.0;
  for (double d = -kOpenEndTurnSearchDeg; d <= kOpenEndTurnSearchDeg; d += kOpenEndTurnStepDeg) {
    profiles(hullRect.angle + d, rim);
    double sharp = 0.0;
    for (int k = 0; k < bins; ++k) sharp += pu[static_cast<size_t>(k)] * pu[static_cast<size_t>(k)] +
                                            pw[static_cast<size_t>(k)] * pw[static_cast<size_t>(k)];
    if (sharp > bestSharp) bestSharp = sharp, bestTurn = hullRect.angle + d;
  }
  profiles(bestTurn, pts);
  // Along each way, the lines the moulding fills along most of a package's
  // side: across the arms both arms' outer edges, the other way the
  // closed end alone (the arms fill a line there by their widths only).
  auto fullLines = [&](const std::vector<double>& p, double sidePx, int& first, int& last) {
    first = -1, last = -1;
    for (int k = 0; k < bins; ++k)
      if (p[static_cast<size_t>(k)] >= kOpenEndFullLine * sidePx) {
        if (first < 0) first = k;
        last = k;
      }
    return first >= 0;
  };
  // Which way the arms run: the way whose full lines span a package's side
  // (of the package's two sides, the nearer one).
  int acrossWay = -1;
  double acrossPackage = 0.0, alongPackage = 0.0, bestMiss = 0.0;
  int f[2] = {-1, -1}, l[2] = {-1, -1};
  for (int way = 0; way < 2; ++way)
    for (const double side : {shortPx, longPx}) {
      const double other = side == shortPx ? longPx : shortPx;
      int first = -1, last = -1;
      if (!fullLines(way == 0 ? pu : pw, other, first, last)) continue;
      const double miss = std::fabs((last - first + 1) - side);
      if (miss <= kOpenEndSizeShare * side + kTabSideReachPx && (acrossWay < 0 || miss < bestMiss)) {
        acrossWay = way, acrossPackage = side, alongPackage = other, bestMiss = miss;
        f[way] = first, l[way] = last;
      }
    }
  if (acrossWay < 0) return false;
  const int alongWay = 1 - acrossWay;
  const std::vector<double>& pa = alongWay == 0 ? pu : pw;
  // Along: the moulding's whole reach, and its full lines at one end only.
  int reachFirst = -1, reachLast = -1;
  for (int k = 0; k < bins; ++k)
    if (pa[static_cast<size_t>(k)] >= 0.5) {
      if (reachFirst < 0) reachFirst = k;
      reachLast = k;
    }
  int fa = -1, la = -1;
  if (!fullLines(pa, acrossPackage, fa, la)) return false;
  // The closed end: the full lines nearer the reach's end (a lead's root
  // left beyond them may reach a little farther); the arms run from them
  // to the reach's other end.
  const bool closedAtFirst = fa - reachFirst < reachLast - la;
  const int closedEdge = closedAtFirst ? fa : la;
  if (std::abs(closedEdge - (closedAtFirst ? reachFirst : reachLast)) > kOpenEndRootPx) return false;
  const int reach = closedAtFirst ? reachLast - fa + 1 : la - reachFirst + 1;
  if (reach > alongPackage + kTabSideReachPx || reach < (1.0 - kOpenEndLongestShare) * alongPackage) return false;
  // The arms: between the closed end's full lines and the open end, every
  // line holds some moulding but none is full.
  const int armsFrom = closedAtFirst ? la + 1 : reachFirst, armsTo = closedAtFirst ? reachLast : fa - 1;
  if (armsTo - armsFrom < kOpenEndLongestShare * alongPackage) return false;
  for (int k = armsFrom; k <= armsTo; ++k)
    if (pa[static_cast<size_t>(k)] < 0.5) return false;
  // The rough body: across the arms' outer edges, along from the closed end
  // the package's side.
  const double t = bestTurn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(t), std::sin(t)), w(-std::sin(t), std::cos(t));
  const double acrossMid = 0.5 * (f[acrossWay] + l[acrossWay]) - span;
  const double closedAt = (closedAtFirst ? closedEdge - 0.5 : closedEdge + 0.5) - span;
  const double alongMid = closedAtFirst ? closedAt + 0.5 * alongPackage : closedAt - 0.5 * alongPackage;
  const double mu = acrossWay == 0 ? acrossMid : alongMid, mw = acrossWay == 0 ? alongMid : acrossMid;
  const cv::Point2d centre = u * mu + w * mw;
  cv::RotatedRect whole(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                        acrossWay == 0 ? cv::Size2f(static_cast<float>(l[0] - f[0] + 1), static_cast<float>(alongPackage))
                                       : cv::Size2f(static_cast<float>(alongPackage), static_cast<float>(l[1] - f[1] + 1)),
                        static_cast<float>(bestTurn));
  // The open side among the rectangle's four (0, 1: across its width, -u
  // and +u; 2, 3: across its height, -w and +w).
  const int axis = alongWay;
  const int open = 2 * axis + (closedAtFirst ? 1 : 0);
  const double halves[2] = {0.5 * whole.size.width, 0.5 * whole.size.height};
  thread_local cv::Mat smooth;
  cv::blur(grey, smooth, cv::Size(3, 3));
  double offset[4] = {0, 0, 0, 0}, tilt[4] = {0, 0, 0, 0};
  for (int side = 0; side < 4; ++side)
    if (side != open && !MeasureBodySide(smooth, whole, side, offset[side], tilt[side])) return false;
  // The arms' outer edges as measured on the grey: where they lie nearer
  // the package's other side apart (a package of nearly square sides, whose
  // rough outline could not tell the two by a few pixels), that side is the
  // one across the arms, and the open end lies the first from the closed
  // end.
  const double acrossMeasured = 2.0 * halves[1 - axis] - offset[2 * (1 - axis)] - offset[2 * (1 - axis) + 1];
  if (std::fabs(acrossMeasured - alongPackage) < std::fabs(acrossMeasured - acrossPackage))
    std::swap(acrossPackage, alongPackage);
  if (std::fabs(acrossMeasured - acrossPackage) > kOpenEndSizeShare * acrossPackage + kOpenEndAgreePx) return false;
  // The open end: the package's side from the closed end, or its own step
  // where one agrees with that.
  const int closed = open ^ 1;
  const double wholeAlong = axis == 0 ? whole.size.width : whole.size.height;
  const double fromPackage = wholeAlong - offset[closed] - alongPackage;
  double own = 0.0, ownTilt = 0.0;
  if (MeasureBodySide(smooth, whole, open, own, ownTilt) && std::fabs(own - fromPackage) <= kOpenEndOwnStepPx) {
    offset[open] = own, tilt[open] = ownTilt;
  } else {
    offset[open] = fromPackage;
    tilt[open] = (tilt[0] + tilt[1] + tilt[2] + tilt[3] - tilt[open]) / 3.0;
  }
  return DrawBodySides(whole, offset, tilt, out);
}


}  // namespace

bool KeepBodyWithTab(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int disc, double leastGrowth,
                     cv::Mat& out) {
  out.create(part.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  if (grey.empty() || grey.type() != CV_8UC1 || part.size() != grey.size() || part.type() != CV_8UC1 ||
      grey.rows < 8 || grey.cols < 8 || disc < 3)
    return false;
  int middle = 0, farEdge = 0;
  if (!BorderGroundGreys(grey, part, dark, middle, farEdge)) return false;
  if (dark ? level >= middle : level <= middle) return false;
  // The tab's level: as far beyond the ground's middle as the part's level
  // lies on this side, at least past the ground's far grey, and no farther
  // than halfway from there to the end of the scale.
  constexpr int kPastGround = 4;
  int tab = 2 * middle - level;
  if (dark) {
    tab = std::min(tab, (farEdge + 255) / 2);
    tab = std::max(tab, farEdge + kPastGround);
    if (tab >= 254) return false;
  } else {
    tab = std::max(tab, farEdge / 2);
    tab = std::min(tab, farEdge - kPastGround);
    if (tab <= 1) return false;
  }
  // The pictures below are kept per thread (none leaves the routine).
  thread_local cv::Mat beyond, moulding, joined, whole, smooth;
  cv::threshold(grey, beyond, tab, 255, dark ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV);
  const int half = std::max(3, disc / 2) | 1;
  const int mouldingArea = FindMoulding(grey, part, dark, level, middle, half, moulding);
  if (mouldingArea == 0) return false;
  // The moulding with the tab: a thin seam of the ground's grey between
  // the two (the tab's edge) closed over, holes filled.
  cv::bitwise_or(moulding, beyond, joined);
  const int seam = std::max(3, disc / 8) | 1;
  CloseWithEllipse(joined, joined, seam);
  cv::Rect box;
  if (LargestApartFromBorder(joined, whole, &box) == 0) return false;
  // The opening below only takes pixels away: where the body with its tab
  // holds too few to grow the moulding enough, it cannot after it either.
  // Its holes lie within its hull: a body whose hull holds too few pixels
  // is refused before they are filled.
  const double grown = (1.0 + leastGrowth) * mouldingArea;
  if (BlobHullPixelsAtMost(whole, box) < grown) return false;
  // Holes: what the border's ground cannot reach.
  FillBlobHoles(whole, box);
  // The moulding must lie in it (the tab joined to it, not elsewhere).
  if (!SetLiesIn(moulding, whole)) return false;
  if (cv::countNonZero(whole) < grown) return false;
  OpenWithEllipse(whole, whole, disc);
  int area = LargestApartFromBorder(whole, out);
  if (area < (1.0 + leastGrowth) * mouldingArea) {
    out.setTo(cv::Scalar(0));
    return false;
  }
  // The body's four sides, each where most of its edge lies: a shadow
  // under one side or a lead's root beside it stands out along part of a
  // side only, and the tab's end may have a dark rim the levels leave out.
  // The sides must be turned alike; the body is drawn as the rectangle of
  // the four lines.
  thread_local std::vector<cv::Point> pts;
  cv::findNonZero(out, pts);
  const cv::RotatedRect rough = cv::minAreaRect(pts);
  cv::blur(grey, smooth, cv::Size(3, 3));
  double offset[4] = {0, 0, 0, 0}, tilt[4] = {0, 0, 0, 0};
  for (int side = 0; side < 4; ++side)
    if (!MeasureBodySide(smooth, rough, side, offset[side], tilt[side])) {
      out.setTo(cv::Scalar(0));
      return false;
    }
  return DrawBodySides(rough, offset, tilt, out);
}

bool KeepBodyWithOpenEnd(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int disc, double longPx,
                         double shortPx, cv::Mat& out) {
  out.create(part.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  if (grey.empty() || grey.type() != CV_8UC1 || part.size() != grey.size() || part.type() != CV_8UC1 ||
      grey.rows < 8 || grey.cols < 8 || disc < 3 || !(shortPx > 0.0) || !(longPx >= shortPx))
    return false;
  int middle = 0, farEdge = 0;
  if (!BorderGroundGreys(grey, part, dark, middle, farEdge)) return false;
  if (dark ? level >= middle : level <= middle) return false;
  // The moulding: the part's largest blob apart from the border, opened
  // with half the disc (the leads go). No level of its own here: the
  // ground has nothing darker to take in at a level so far from it. Where
  // that leaves no C (arms narrower than the disc, or broken by the
  // moulding's lighter specks at a level near its grey), once more with
  // the specks closed and a quarter of the disc.
  // A part's blob of more than the package's area, before the opening, or
  // of more than kOpenEndMostArea of it after, is a whole body (with its
  // leads), no C: neither opening needs looking at then.
  thread_local cv::Mat opened, moulding;
  const double packageArea = longPx * shortPx;
  if (LargestApartFromBorder(part, moulding) > packageArea) return false;
  const int half = std::max(3, disc / 2) | 1;
  OpenWithEllipse(part, opened, half);
  const int area = LargestApartFromBorder(opened, moulding);
  if (area > kOpenEndMostArea * packageArea) return false;
  if (area > 0 && OpenEndBody(grey, moulding, longPx, shortPx, out)) return true;
  const int quarter = std::max(3, disc / 4) | 1, speck = std::max(3, disc / 8) | 1;
  CloseWithEllipse(part, opened, speck);
  OpenWithEllipse(opened, opened, quarter);
  return LargestApartFromBorder(opened, moulding) > 0 && OpenEndBody(grey, moulding, longPx, shortPx, out);
}

bool CloseMouldingRoundPad(const cv::Mat& grey, cv::Mat& body, int padFrom, int padTo, double leastGrowth) {
  if (grey.empty() || grey.type() != CV_8UC1 || body.size() != grey.size() || body.type() != CV_8UC1) return false;
  const int lo = std::min(padFrom, padTo), hi = std::max(padFrom, padTo);
  thread_local cv::Mat blob, closed;
  if (LargestApartFromBorder(body, blob) == 0) return false;
  thread_local std::vector<std::vector<cv::Point>> contours;
  cv::findContours(blob, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (contours.empty()) return false;
  std::vector<cv::Point> hull;
  cv::convexHull(contours[0], hull);
  closed.create(body.size(), CV_8UC1);
  closed.setTo(cv::Scalar(0));
  cv::fillConvexPoly(closed, hull, cv::Scalar(255));
  const HullGrowth growth = CountHullGrowth(grey, body, blob, closed, lo, hi);
  const uint64_t own = growth.own, added = growth.added, pad = growth.pad;
  if (own == 0 || static_cast<double>(added) < leastGrowth * static_cast<double>(own) ||
      static_cast<double>(pad) < kPadGreyShare * static_cast<double>(added))
    return false;
  cv::bitwise_or(body, closed, body);
  return true;
}

}  // namespace smt::vision
