#include "vision/PartCheck.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/RefusalTexts.h"
#include "vision/BallLattice.h"
#include "vision/BlobLabels.h"
#include "vision/HalfAwayRounding.h"
#include "vision/ProcessorFeatures.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"

namespace smt::vision {

namespace {

std::atomic<std::string (*)(const char*, const char*)> g_lookup{nullptr};

// The sides' walks on this thread are plain (PlainSideWalks).
thread_local bool t_plainSideWalks = false;

// Difference of two turns of a rectangle, folded to a quarter turn
// (a rectangle's sides are the same every 90 degrees): 0..45.
double QuarterTurnDifference(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 90.0);
  return std::min(d, 90.0 - d);
}

// The turn of a rectangle's longer side, degrees.
double LongSideAngle(const cv::RotatedRect& r) {
  return r.size.width >= r.size.height ? r.angle : r.angle + 90.0;
}

// Types whose turn correction repeats every half turn (their found angle is
// that of the part's long side).
bool TwoFold(int type, const std::string& name) {
  if (type == kRecogResistance || type == kRecogCapacitance || type == kRecogDiode) return true;
  return type == kRecogSpecial && (name == kSpecialRch110 || name == kSpecialKsd42 || name == kSpecialLe224);
}

// Types whose parts are symmetric about both axes: their outline's moments
// lie along the part.
bool Symmetric(int type, const std::string& name) {
  return type == kRecogGeneral || TwoFold(type, name) || type == kRecogFootEdge1 || type == kRecogFootEdge2 ||
         type == kRecogFootEdge4 || type == kRecogBga4PointAngle || type == kRecogBga4Chamfer || type == kRecogBgaOther;
}

std::string Mm(double px, double ppm) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", px / ppm);
  return buf;
}


// The part's sides measured a third way: along each side of the outline,
// from just outside it inwards, the first pixel of the part. A side that is
// a body's edge gives one depth along most of its length, whatever lead
// roots or shadows stick out of it at a few places: the median depth is
// the body's edge, and a line through the samples at that depth its turn.
// Sides that are not solid (rows of leads or balls, the gap between two
// terminals) are left out.
struct SideEdges {
  bool solid[4] = {false, false, false, false};  // -u, +u, -v, +v
  double depth[4] = {0, 0, 0, 0};                // median, pixels inwards
  double turn[4] = {0, 0, 0, 0};                 // degrees, against the outline
  double length[4] = {0, 0, 0, 0};
};

// The pixels of the blobs kept as the part's, in the box round them (one
// byte a pixel, 1 where kept): the sides' samples look them up there, not
// in the runs. And where no kept pixel lies within a few pixels: a walk
// passes such places a few samples at a time.
class KeptPixels {
 public:
  // The reach (pixels, each way) of the second look: the side of the
  // blocks it is told by.
  static constexpr int kReach = 4;
  // The blobs marked in `near`, whose pixels all lie in the box x0..x1,
  // y0..y1 (inclusive).
  void Mark(const BlobRuns& labels, const std::vector<char>& near, int x0, int y0, int x1, int y1) {
    m_x0 = x0;
    m_y0 = y0;
    m_width = std::max(0, x1 - x0 + 1);
    m_height = std::max(0, y1 - y0 + 1);
    // Every byte of the mask is written below, row by row (the kept runs
    // and the ground between them), once.
    m_mask.resize(static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
    // Blocks of kReach x kReach pixels from the box's corner, with two
    // empty blocks round them: which hold a kept pixel.
    m_blocksWide = (m_width + kReach - 1) / kReach + 4;
    m_blocksHigh = (m_height + kReach - 1) / kReach + 4;
    m_held.assign(static_cast<size_t>(m_blocksWide) * static_cast<size_t>(m_blocksHigh), 0);
    for (int y = y0; y <= y1; ++y) {
      uint8_t* row = m_mask.data() + static_cast<size_t>(y - y0) * static_cast<size_t>(m_width);
      uint8_t* held = m_held.data() + static_cast<size_t>((y - y0) / kReach + 2) * static_cast<size_t>(m_blocksWide);
      const int rowEnd = labels.rowStart[static_cast<size_t>(y) + 1];
      // A row's runs lie left to right, apart: the ground before each kept
      // one starts where the last kept one ended.
      int ground = 0;
      for (int i = labels.rowStart[static_cast<size_t>(y)]; i < rowEnd; ++i) {
        const LabelledRun& r = labels.runs[static_cast<size_t>(i)];
        if (r.label == 0 || !near[static_cast<size_t>(r.label)]) continue;
        std::fill(row + ground, row + (r.x0 - x0), static_cast<uint8_t>(0));
        std::fill(row + (r.x0 - x0), row + (r.x1 - x0) + 1, static_cast<uint8_t>(1));
        ground = r.x1 - x0 + 1;
        std::fill(held + (r.x0 - x0) / kReach + 2, held + (r.x1 - x0) / kReach + 3, static_cast<uint8_t>(1));
      }
      std::fill(row + ground, row + m_width, static_cast<uint8_t>(0));
    }
    // Each block and the eight round it: whether any holds a kept pixel
    // (each block with its neighbours along the row first, then three such
    // rows together).
    const size_t wide = static_cast<size_t>(m_blocksWide);
    m_beside.assign(m_held.size(), 0);
    for (size_t by = 0; by < static_cast<size_t>(m_blocksHigh); ++by) {
      const uint8_t* h = m_held.data() + by * wide;
      uint8_t* b = m_beside.data() + by * wide;
      for (size_t bx = 1; bx + 1 < wide; ++bx) b[bx] = static_cast<uint8_t>(h[bx - 1] | h[bx] | h[bx + 1]);
    }
    m_near.assign(m_held.size(), 0);
    for (size_t by = 1; by + 1 < static_cast<size_t>(m_blocksHigh); ++by) {
      const uint8_t* above = m_beside.data() + (by - 1) * wide;
      const uint8_t* row = above + wide;
      const uint8_t* below = row + wide;
      uint8_t* near = m_near.data() + by * wide;
      for (size_t bx = 1; bx + 1 < wide; ++bx) near[bx] = static_cast<uint8_t>(above[bx] | row[bx] | below[bx]);
    }
  }
  // A kept blob's pixel at (x, y): none outside the box.
  bool At(int x, int y) const {
    const unsigned dx = static_cast<unsigned>(x - m_x0), dy = static_cast<unsigned>(y - m_y0);
    if (dx >= static_cast<unsigned>(m_width) || dy >= static_cast<unsigned>(m_height)) return false;
    return m_mask[static_cast<size_t>(dy) * static_cast<size_t>(m_width) + dx] != 0;
  }
  // No kept pixel within the reach of (x, y), either way: none in its
  // block nor the eight round it (every pixel beyond those lies more than
  // the reach away), or (x, y) more than the reach outside the box.
  bool FarAt(int x, int y) const {
    const int bx = BlockOf(x - m_x0), by = BlockOf(y - m_y0);
    if (bx < -1 || by < -1 || bx + 2 >= m_blocksWide - 1 || by + 2 >= m_blocksHigh - 1) return true;
    return m_near[static_cast<size_t>(by + 2) * static_cast<size_t>(m_blocksWide) + static_cast<size_t>(bx + 2)] == 0;
  }

 private:
  // The block of an offset from the box's corner (rounded down).
  static_assert(kReach == 4, "a block is four pixels: its number is the offset shifted by two");
  static int BlockOf(int offset) { return offset >> 2; }
  int m_x0 = 0, m_y0 = 0, m_width = 0, m_height = 0, m_blocksWide = 0, m_blocksHigh = 0;
  std::vector<uint8_t> m_mask, m_held, m_beside, m_near;
};

#if defined(__x86_64__)
// The pixels of four steps of a walk, `d`, `d` + 0.5, + 1 and + 1.5 from
// `base` against `n` (the points base - n * step), each rounded half away
// from zero as RoundHalfAwayFlat rounds (the same steps side by side, no
// fused ones): points of a picture's size (far below 2^31).
__attribute__((target("avx2"))) inline void RoundFourAvx2(double from, double along, __m256d steps, int* out) {
  const __m256d v = _mm256_sub_pd(_mm256_set1_pd(from), _mm256_mul_pd(_mm256_set1_pd(along), steps));
  const __m128i whole = _mm256_cvttpd_epi32(v);
  const __m256d wholeD = _mm256_cvtepi32_pd(whole);
  const __m256d fraction = _mm256_sub_pd(v, wholeD);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_cvttpd_epi32(_mm256_add_pd(wholeD, _mm256_sub_pd(up, down))));
}
__attribute__((target("avx2"))) void RoundFourStepsAvx2(const cv::Point2d& base, const cv::Point2d& n, double d,
                                                        int* xs, int* ys) {
  const __m256d steps = _mm256_add_pd(_mm256_set1_pd(d), _mm256_setr_pd(0.0, 0.5, 1.0, 1.5));
  RoundFourAvx2(base.x, n.x, steps, xs);
  RoundFourAvx2(base.y, n.y, steps, ys);
}
#endif

// `window`: where given, the stretch (from, to; pixels along the side from
// the outline's centre) the sides along the outline's long axis are
// sampled over, instead of the middle of their length.
SideEdges MeasureSides(const KeptPixels& kept, const cv::RotatedRect& outline, const double* window = nullptr) {
  SideEdges e;
  const double a = outline.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const double hw = outline.size.width / 2.0, hh = outline.size.height / 2.0;
  const cv::Point2d c(outline.center.x, outline.center.y);
  // Where the outline's figures are numbers of a picture's size, every
  // sample lies within a few of its sizes from its centre: no sample is
  // far outside or not a number, and none needs that told.
  const bool sane = std::fabs(c.x) < 1e8 && std::fabs(c.y) < 1e8 && std::fabs(hw) < 1e8 && std::fabs(hh) < 1e8 &&
                    std::isfinite(u.x) && std::isfinite(u.y) &&
                    (!window || (std::fabs(window[0]) < 1e8 && std::fabs(window[1]) < 1e8));
  const bool avx2 = ProcessorHasAvx2();
  // A sample's pixel (false: far outside, or not a number).
  auto pixelOf = [sane](const cv::Point2d& p, int& x, int& y) {
    if (!sane && (!(std::fabs(p.x) < 1e9) || !(std::fabs(p.y) < 1e9))) return false;
    x = RoundHalfAwayFlat(p.x);
    y = RoundHalfAwayFlat(p.y);
    return true;
  };
  // No kept pixel within the reach of a sample's pixel: nor of the next
  // samples' half a pixel apart up to this many (their pixels lie within
  // a reach of it).
  constexpr int kFarSkip = 2 * KeptPixels::kReach - 1;
  for (int side = 0; side < 4; ++side) {
    // The side's outward normal, its direction along, its half length and
    // the part's depth behind it.
    const bool alongV = side < 2;
    const cv::Point2d n = alongV ? (side == 0 ? -u : u) : (side == 2 ? -v : v);
    const cv::Point2d t = alongV ? v : u;
    const double half = alongV ? hh : hw, dist = alongV ? hw : hh;
    const double reach = std::max(4.0, 0.4 * dist);
    // Position along, depth (kept per thread from one side to the next).
    thread_local std::vector<std::pair<double, double>> hits;
    hits.clear();
    int samples = 0;
    // The outline's sides lie on the pixels' edges: the samples keep a
    // quarter pixel off them, so that no sample sits on a tie between two
    // pixels (which float noise would break one way here, the other there).
    const bool longSide = alongV == (outline.size.height > outline.size.width);
    const double from = window && longSide ? window[0] : -0.84 * half;
    const double to = window && longSide ? window[1] : 0.84 * half;
    e.length[side] = (to - from) / 0.84;
    // The walk takes the first step whose pixel is kept (the steps passed
    // where no kept pixel is near are none). The outline holds every kept
    // pixel whole (its corners), so a kept pixel's centre lies inside it,
    // across the side, by as much as a step rounded to that pixel may lie
    // off its centre: the steps outside the outline (those before 1.25
    // pixels, a quarter pixel outside it or more) round to no kept pixel.
    // The walk starts at the first step inside (plainly, at the first).
    const double firstStep = t_plainSideWalks ? 0.0 : 1.5;
    const double last = reach + 1.25;
    for (double s = from + 0.25; s <= to; s += 1.0) {
      ++samples;
      const cv::Point2d base = c + n * (dist + 1.25) + t * s;
#if defined(__x86_64__)
      // Four steps a time (their pixels rounded side by side); past four
      // steps without a kept pixel near the last, the next ones as below.
      if (sane && avx2 && !t_plainSideWalks) {
        for (double d = firstStep; d <= last; d += 2.0) {
          int xs[4], ys[4];
          RoundFourStepsAvx2(base, n, d, xs, ys);
          // The steps of the four within the walk (the first is).
          const int within = d + 1.5 <= last ? 4 : d + 1.0 <= last ? 3 : d + 0.5 <= last ? 2 : 1;
          int hit = -1;
          for (int k = 0; k < within; ++k)
            if (kept.At(xs[k], ys[k])) {
              hit = k;
              break;
            }
          if (hit >= 0) {
            hits.emplace_back(s, d + 0.5 * hit - 1.25);
            break;
          }
          if (within < 4) break;
          if (kept.FarAt(xs[3], ys[3])) d += 0.5 * kFarSkip;
        }
        continue;
      }
#endif
      for (double d = firstStep; d <= last; d += 0.5) {
        int x, y;
        if (!pixelOf(base - n * d, x, y)) continue;
        if (kept.At(x, y)) {
          hits.emplace_back(s, d - 1.25);
          break;
        }
        if (kept.FarAt(x, y)) d += 0.5 * kFarSkip;
      }
    }
    if (samples < 8 || hits.size() < 0.7 * samples) continue;
    thread_local std::vector<double> depths;
    depths.clear();
    for (const auto& h : hits) depths.push_back(h.second);
    std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
    const double median = depths[depths.size() / 2];
    // The samples on the edge itself: at the median depth, or, where the
    // side is turned against the outline (an outline that a shadow or
    // specks at a corner have turned away from the body's), on the line
    // through the two halves' median depths.
    double sn = 0, ss = 0, sd = 0, sss = 0, ssd = 0;
    auto gather = [&](double at, double slope) {
      sn = ss = sd = sss = ssd = 0;
      for (const auto& h : hits)
        if (std::fabs(h.second - (at + slope * h.first)) <= 1.5) {
          sn += 1;
          ss += h.first;
          sd += h.second;
          sss += h.first * h.first;
          ssd += h.first * h.second;
        }
    };
    gather(median, 0.0);
    if (sn < 0.5 * samples) {
      std::vector<double> s0, d0, s1, d1;
      for (const auto& h : hits) {
        (h.first < 0.5 * (from + to) ? s0 : s1).push_back(h.first);
        (h.first < 0.5 * (from + to) ? d0 : d1).push_back(h.second);
      }
      if (s0.size() < 4 || s1.size() < 4) continue;
      auto mid = [](std::vector<double>& x) {
        std::nth_element(x.begin(), x.begin() + x.size() / 2, x.end());
        return x[x.size() / 2];
      };
      const double a0 = mid(s0), a1 = mid(s1), m0 = mid(d0), m1 = mid(d1);
      if (a1 - a0 < 4.0) continue;
      const double slope = (m1 - m0) / (a1 - a0);
      gather(m0 - slope * a0, slope);
    }
    if (sn < 0.5 * samples) continue;
    const double den = sn * sss - ss * ss;
    if (den <= 0) continue;
    e.solid[side] = true;
    e.depth[side] = sd / sn;  // the mean of the edge's samples
    // Depth rising along t: the edge turns towards the inside.
    const double slope = (sn * ssd - ss * sd) / den;
    e.turn[side] = std::atan(slope) * 180.0 / CV_PI;
    // Turn about the outline's centre in the picture's sense.
    const double sign = (side == 0 || side == 3) ? -1.0 : 1.0;
    e.turn[side] *= sign;
  }
  return e;
}

// The part's leads or balls as a second measure of the outline: the mean
// of their centres (the middle of a symmetric layout), and the turn of the
// outermost row along each side (a line through the centres of the leads
// or balls that lie at that side's extreme, where it has three or more).
struct RowMeasure {
  int elements = 0;
  // Most of the blobs are alike (leads or balls): the blobs are the part's
  // leads or balls, not a body with a few specks or shadows beside it.
  bool alike = false;
  cv::Point2d mean;
  bool turnKnown = false;
  double turn = 0;  // degrees, against the outline's turn
  double span = 0;  // pixels, the longest row's length
  int rowCount[4] = {0, 0, 0, 0};  // -u, +u, -v, +v
};

RowMeasure MeasureRows(const cv::Mat& stats, const cv::Mat& centroids, const std::vector<char>& near,
                       const cv::RotatedRect& outline) {
  RowMeasure m;
  const double a = outline.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const cv::Point2d c(outline.center.x, outline.center.y);
  struct Element {
    double s, t, size;  // position against the outline's centre, area
  };
  std::vector<Element> el;
  for (size_t i = 1; i < near.size(); ++i) {
    if (!near[i]) continue;
    const cv::Point2d p(centroids.at<double>(static_cast<int>(i), 0), centroids.at<double>(static_cast<int>(i), 1));
    m.mean += p;
    const cv::Point2d d = p - c;
    const int* st = stats.ptr<int>(static_cast<int>(i));
    el.push_back({d.dot(u), d.dot(v), static_cast<double>(st[cv::CC_STAT_AREA])});
  }
  m.elements = static_cast<int>(el.size());
  if (el.empty()) return m;
  m.mean *= 1.0 / static_cast<double>(el.size());
  std::vector<double> sizes;
  for (const Element& e : el) sizes.push_back(e.size);
  std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
  // A row's leads lie within a pixel or two of its line; a blob much larger
  // than a lead (two leads run together at a corner) is in no row.
  const double median = sizes[sizes.size() / 2];
  const double band = 2.0 + 0.2 * std::sqrt(median);
  // ... most of them, holding most of the part's area (a body is no lead).
  int alike = 0;
  double alikeArea = 0, area = 0;
  for (const Element& e : el) {
    area += e.size;
    if (e.size >= 0.5 * median && e.size <= kJoinedLeadsShare * median) {
      ++alike;
      alikeArea += e.size;
    }
  }
  m.alike = m.elements >= kLeastRowElements && alike >= 0.75 * m.elements && alikeArea >= 0.75 * area;
  double turnSum = 0, weight = 0;
  for (int side = 0; side < 4; ++side) {
    // Sides 0, 1 are rows along v at the u extremes; 2, 3 rows along u.
    const bool alongV = side < 2;
    const double sign = (side == 0 || side == 2) ? -1.0 : 1.0;
    double extreme = -1e18;
    for (const Element& e : el)
      if (e.size <= kJoinedLeadsShare * median) extreme = std::max(extreme, sign * (alongV ? e.s : e.t));
    double n = 0, sa = 0, sp = 0, saa = 0, sap = 0, lo = 1e18, hi = -1e18;
    int count = 0;
    for (const Element& e : el) {
      const double perp = alongV ? e.s : e.t, along = alongV ? e.t : e.s;
      // Two leads run together at a corner count in both their rows (not
      // in the rows' lines).
      const bool wide = e.size > kJoinedLeadsShare * median;
      if (sign * perp >= extreme - band - (wide ? 0.5 * std::sqrt(e.size) : 0.0)) ++count;
      if (sign * perp < extreme - band || wide) continue;
      n += 1;
      sa += along;
      sp += perp;
      saa += along * along;
      sap += along * perp;
      lo = std::min(lo, along);
      hi = std::max(hi, along);
    }
    m.rowCount[side] = count;
    const double den = n * saa - sa * sa;
    if (n < 3 || den <= 0) continue;
    const double slope = (n * sap - sa * sp) / den;
    // A row along u turned by d towards v rises by tan d; a row along v
    // turned the same way falls in u.
    const double d = std::atan(alongV ? -slope : slope) * 180.0 / CV_PI;
    turnSum += d * n;
    weight += n;
    m.span = std::max(m.span, hi - lo);
  }
  if (weight > 0) {
    m.turnKnown = true;
    m.turn = turnSum / weight;
  }
  return m;
}

}  // namespace

PlainSideWalks::PlainSideWalks() : before_(t_plainSideWalks) { t_plainSideWalks = true; }
PlainSideWalks::~PlainSideWalks() { t_plainSideWalks = before_; }

bool TakesOutline(int type) {
  return type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4 || type == kRecogBga4PointAngle ||
         type == kRecogBga4Chamfer;
}

bool TakesOutlineTurn(int type, const std::string& name) { return type == kRecogSpecial && name == kSpecialC10x16; }

void SetVisionCheckTexts(std::string (*lookup)(const char*, const char*)) { g_lookup.store(lookup); }

std::string VisionCheckText(const char* key, const char* def) {
  if (auto* f = g_lookup.load()) {
    std::string t = f(key, def);
    if (!t.empty()) return t;
  }
  return def;
}

std::string VisionCheckDetail(const char* key, const char* def, std::initializer_list<std::string> figures) {
  return " (" + smt::platform::FillText(VisionCheckText(key, def), figures) + ")";
}

std::string DetailFigure(double v, int decimals, bool sign) {
  char buf[48];
  std::snprintf(buf, sizeof buf, sign ? "%+.*f" : "%.*f", decimals, v);
  return buf;
}

namespace {
// An angle difference folded into [-90, 90).
double FoldTo90(double d) {
  d = std::fmod(d, 180.0);
  if (d >= 90.0) d -= 180.0;
  if (d < -90.0) d += 180.0;
  return d;
}
}  // namespace

namespace {

// The blobs of `binary` that may belong to the part `found`: those with a
// pixel in a disc round its centre (the found rectangle's, or the
// package's when known), marked in `near` (the ground never). The blobs as
// `labelled` holds them, else labelled here (`blobs` gets them either way).
// Returns the least area of a blob of the part (smaller ones are specks).
int MarkNearBlobs(const cv::Mat& binary, const cv::RotatedRect& found, double ppm, const PartExpectation& expect,
                  const LabelledSquare* labelled, LabelledSquare& blobs, std::vector<char>& near) {
  const int cols = binary.cols, rows = binary.rows;
  const double longPx = std::max(expect.lengthMm, expect.widthMm) * ppm;
  const double shortPx = std::min(expect.lengthMm, expect.widthMm) * ppm;
  // Everything that may belong to the part lies in a disc round the found
  // centre: the found rectangle's, or the package's when known.
  double radius = 0.5 * std::hypot(found.size.width, found.size.height) + 3.0;
  if (expect.SizeKnown()) radius = std::max(radius, 0.5 * std::hypot(longPx, shortPx) * 1.15 + 3.0);
  const cv::Point2f c = found.center;

  // The blobs' labels as runs (no label picture: a square's labels are a
  // few MiB to write and read), kept per thread from one look to the next.
  // Where the caller holds them, they are taken as labelled.
  thread_local BlobRuns ownLabels;
  thread_local cv::Mat ownStats, ownCentroids;
  if (labelled) {
    blobs = *labelled;
  } else {
    blobs.count = LabelBlobRuns(binary, ownLabels, ownStats, ownCentroids);
    blobs.runs = &ownLabels;
    blobs.stats = &ownStats;
    blobs.centroids = &ownCentroids;
  }
  const int n = blobs.count;
  const BlobRuns& labels = *blobs.runs;
  const cv::Mat& stats = *blobs.stats;
  near.assign(static_cast<size_t>(n), 0);
  const int x0 = std::max(0, static_cast<int>(std::floor(c.x - radius)));
  const int x1 = std::min(cols - 1, static_cast<int>(std::ceil(c.x + radius)));
  const int y0 = std::max(0, static_cast<int>(std::floor(c.y - radius)));
  const int y1 = std::min(rows - 1, static_cast<int>(std::ceil(c.y + radius)));
  const double r2 = radius * radius;
  // Each row's pixels inside the disc are one stretch (the disc is convex):
  // its ends from the square root, then moved pixel by pixel to where the
  // exact test puts them; every label in the stretch is marked (the
  // ground's mark is taken back below).
  auto inside = [&](int x, double dy) {
    const double dx = x - c.x;
    return dx * dx + dy * dy <= r2;
  };
  for (int y = y0; y <= y1; ++y) {
    const double dy = y - c.y;
    const double half = std::sqrt(std::max(0.0, r2 - dy * dy));
    int a = std::max(x0, static_cast<int>(std::floor(c.x - half)));
    int b = std::min(x1, static_cast<int>(std::ceil(c.x + half)));
    while (a <= b && !inside(a, dy)) ++a;
    while (b >= a && !inside(b, dy)) --b;
    while (a > x0 && inside(a - 1, dy)) --a;
    while (b < x1 && inside(b + 1, dy)) ++b;
    // The blobs with a pixel in the stretch (the ground needs no mark).
    if (a > b) continue;
    const int rowEnd = labels.rowStart[static_cast<size_t>(y) + 1];
    for (int i = labels.rowStart[static_cast<size_t>(y)]; i < rowEnd; ++i) {
      const LabelledRun& r = labels.runs[static_cast<size_t>(i)];
      if (r.x0 > b) break;
      if (r.x1 >= a) near[static_cast<size_t>(r.label)] = 1;
    }
  }
  if (n > 0) near[0] = 0;
  // Specks too small to be any part of a part are left out: a small share
  // of the package's area, but never as much as a lead or ball of the part
  // (the largest blob near the centre is at least one of them; a part of
  // many small leads or balls has no blob near a share of its area).
  const double partArea = expect.SizeKnown() ? longPx * shortPx : 0.0;
  int largest = 0;
  for (int i = 1; i < n; ++i)
    if (near[static_cast<size_t>(i)]) largest = std::max(largest, stats.at<int>(i, cv::CC_STAT_AREA));
  return static_cast<int>(std::max(kSpeckPx, std::min(0.002 * partArea, kSpeckShareOfLargest * largest)));
}

}  // namespace

namespace {

// CheckFoundPart; with `turnFreeOnly`, only its checks that read no turn of
// `found` (they come first): the verdict of the first of them that refuses
// it, else one with no reason.
PartVerdict CheckFoundPartIn(const cv::Mat& binary, const cv::RotatedRect& found, int type, const std::string& name,
                             double ppm, const PartExpectation& expect, const LabelledSquare* labelled,
                             bool turnFreeOnly) {
  PartVerdict v;
  if (binary.empty() || binary.type() != CV_8UC1 || !(ppm > 0.0)) {
    v.reason = VisionCheckText(kCheckNothingKey, kCheckNothingText);
    return v;
  }
  const int cols = binary.cols, rows = binary.rows;
  const double longPx = std::max(expect.lengthMm, expect.widthMm) * ppm;
  const double shortPx = std::min(expect.lengthMm, expect.widthMm) * ppm;
  const cv::Point2f c = found.center;
  LabelledSquare blobs;
  std::vector<char> near;
  const int speck = MarkNearBlobs(binary, found, ppm, expect, labelled, blobs, near);
  const int n = blobs.count;
  const BlobRuns& labels = *blobs.runs;
  const cv::Mat& stats = *blobs.stats;
  const cv::Mat& centroids = *blobs.centroids;
  bool any = false;
  double area = 0;
  // The box round the blobs kept: the outline below is looked for in it.
  int bx0 = cols, bx1 = -1, by0 = rows, by1 = -1;
  for (int i = 1; i < n; ++i) {
    if (!near[static_cast<size_t>(i)]) continue;
    const int* s = stats.ptr<int>(i);
    if (s[cv::CC_STAT_AREA] < speck) {
      near[static_cast<size_t>(i)] = 0;
      continue;
    }
    any = true;
    area += s[cv::CC_STAT_AREA];
    bx0 = std::min(bx0, s[cv::CC_STAT_LEFT]);
    by0 = std::min(by0, s[cv::CC_STAT_TOP]);
    bx1 = std::max(bx1, s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] - 1);
    by1 = std::max(by1, s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] - 1);
    // A blob of the part that reaches the square's edge: the part is cut
    // by the edge, or what was found is the ground or an edge let through.
    if (s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 || s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] >= cols ||
        s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] >= rows) {
      v.reason = VisionCheckText(kCheckEdgeKey, kCheckEdgeText);
      return v;
    }
  }
  // A ball grid with a mark: the mark (the one ball clearly larger than
  // the others) lies off the grid, whose middle is the part's centre; the
  // outline is that of the balls alone.
  if (type == kRecogBgaTriangleMark) {
    std::vector<int> areas;
    int mark = -1, markArea = 0;
    for (int i = 1; i < n; ++i)
      if (near[static_cast<size_t>(i)]) {
        const int a = stats.at<int>(i, cv::CC_STAT_AREA);
        areas.push_back(a);
        if (a > markArea) {
          markArea = a;
          mark = i;
        }
      }
    if (areas.size() > static_cast<size_t>(kLeastRowElements)) {
      std::nth_element(areas.begin(), areas.begin() + areas.size() / 2, areas.end());
      const double ball = areas[areas.size() / 2];
      // A blob many times a ball is a body, not a mark beside the balls.
      if (markArea >= kMarkBallShare * ball && markArea <= kMarkBallMost * ball) {
        near[static_cast<size_t>(mark)] = 0;
        area -= markArea;
      }
    }
  }
  if (!any || area < kSmallestPartPx) {
    v.reason = VisionCheckText(kCheckNothingKey, kCheckNothingText);
    return v;
  }
  // A ball grid is balls: a part of a few blobs (a chip's body, its
  // terminals, a lit rim beside it) is no ball grid, whatever the rectangle
  // round it (a chip's body taken for a grid's outline lay 0.13 mm and up
  // to 1.7 degrees off its body, its turn from its blobs' corners 29).
  if (type >= kRecogBga4PointAngle && type <= kRecogBgaOther) {
    int blobs = 0;
    for (int i = 1; i < n; ++i) blobs += near[static_cast<size_t>(i)] ? 1 : 0;
    if (blobs < kLeastRowElements) {
      v.reason = VisionCheckText(kCheckGridKey, kCheckGridText);
      return v;
    }
  }
  // The kept blobs' pixels, marked once where the sides are first measured.
  thread_local KeptPixels kept;
  bool keptMarked = false;
  auto keptPixels = [&]() -> const KeptPixels& {
    if (!keptMarked) kept.Mark(labels, near, bx0, by0, bx1, by1);
    keptMarked = true;
    return kept;
  };
  // The outline of those blobs together: each row's outermost pixels.
  // Their second moments give the turn of an elongated part to a fraction
  // of a pixel over its length, where the smallest rectangle steps by
  // whole pixels.
  // The sums are of whole numbers, exact in 64 bits (and in a double: far
  // below 2^53 for any camera frame), taken run by run.
  // Each row's outermost pixels (left above right: none).
  thread_local std::vector<int> rowLeft, rowRight;
  rowLeft.assign(static_cast<size_t>(rows), INT_MAX);
  rowRight.assign(static_cast<size_t>(rows), INT_MIN);
  int64_t s0 = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  auto sumTo = [](int64_t k) { return k * (k + 1) / 2; };                // 0 + 1 + .. + k
  auto squaresTo = [](int64_t k) { return k * (k + 1) * (2 * k + 1) / 6; };  // 0 + 1 + .. + k^2
  for (int y = by0; y <= by1; ++y) {
    int first = -1, last = -1;
    const int rowEnd = labels.rowStart[static_cast<size_t>(y) + 1];
    for (int i = labels.rowStart[static_cast<size_t>(y)]; i < rowEnd; ++i) {
      const LabelledRun& r = labels.runs[static_cast<size_t>(i)];
      if (!near[static_cast<size_t>(r.label)]) continue;
      // Every blob kept lies inside the box.
      if (first < 0) first = r.x0;
      last = r.x1;
      const int64_t len = r.x1 - r.x0 + 1, yy = y;
      const int64_t rowX = sumTo(r.x1) - sumTo(r.x0 - 1);
      s0 += len;
      sx += rowX;
      sy += yy * len;
      sxx += squaresTo(r.x1) - squaresTo(r.x0 - 1);
      syy += yy * yy * len;
      sxy += rowX * yy;
    }
    if (first >= 0) {
      rowLeft[static_cast<size_t>(y)] = first;
      rowRight[static_cast<size_t>(y)] = last;
    }
  }
  // The ends that may lie on the outline's hull (the others lie inside it).
  thread_local std::vector<cv::Point> ends;
  HullRowEnds(rowLeft, rowRight, by0, by1, ends);
  const double m0 = static_cast<double>(s0), mx = static_cast<double>(sx), my = static_cast<double>(sy);
  const double mxx = static_cast<double>(sxx), myy = static_cast<double>(syy), mxy = static_cast<double>(sxy);
  // Pixel centres: the outline runs half a pixel outside them.
  std::vector<cv::Point2f> corners;
  for (const cv::Point& p : ends) {
    corners.emplace_back(p.x - 0.5f, p.y - 0.5f);
    corners.emplace_back(p.x + 0.5f, p.y - 0.5f);
    corners.emplace_back(p.x - 0.5f, p.y + 0.5f);
    corners.emplace_back(p.x + 0.5f, p.y + 0.5f);
  }
  std::vector<cv::Point2f> hull;
  cv::convexHull(corners, hull);
  v.outline = cv::minAreaRect(hull);
  const double ol = std::max(v.outline.size.width, v.outline.size.height);
  const double os = std::min(v.outline.size.width, v.outline.size.height);

  // The outline's sides match the body's only the other way round (leads
  // across the short side reach beyond its length): its short side is then
  // the body's long one.
  bool crossedOnly = false;
  if (expect.SizeKnown()) {
    // The package's length and width are its body's. Leads stand out of
    // the body: where they are seen, the outline is larger than the body by
    // their reach at both ends of a side.
    const bool leadsOut = type == kRecogTriode || type == kRecogFootEdge1 || type == kRecogFootEdge2 ||
                          type == kRecogFootEdge4 || (type == kRecogSpecial && name == kSpecialKsd42);
    auto reach = [&](double sidePx) {
      return leadsOut ? 2.0 * std::max(kLeadReachMm * ppm, kLeadReachShare * sidePx) : 0.0;
    };
    auto fits = [&](double seen, double sidePx) {
      return seen >= sidePx - kPartSizeTolerance * sidePx - kPartSizeSlackPx &&
             seen <= sidePx + kPartSizeTolerance * sidePx + kPartSizeSlackPx + reach(sidePx);
    };
    // Leads across the short side can make that side the longer one: the
    // outline's sides then match the body's the other way round.
    const bool fitsCrossed = leadsOut && fits(ol, shortPx) && fits(os, longPx);
    crossedOnly = fitsCrossed && !(fits(ol, longPx) && fits(os, shortPx));
    if (!((fits(ol, longPx) && fits(os, shortPx)) || fitsCrossed)) {
      v.reason = VisionCheckText(kCheckSizeKey, kCheckSizeText) + " (" + Mm(ol, ppm) + " x " + Mm(os, ppm) +
                 " mm, package " + Mm(longPx, ppm) + " x " + Mm(shortPx, ppm) + " mm)";
      return v;
    }
  }
  if (turnFreeOnly) return v;
  // Types whose centre is not the middle of what they see (the triode's
  // three leads, the ball grid's mark, the one-sided
  // special packages) are held to the outline more loosely.
  const bool oneSided = type == kRecogTriode || type == kRecogBgaTriangleMark ||
                        (type == kRecogSpecial && (name == kSpecialG5nb || name == kSpecialC10x16));
  const double plainCentreTol = std::max(kCentreAgreementPx, kCentreAgreementMm * ppm);
  double centreTol = plainCentreTol;
  // The G5NB's centre, the middle of its two corner pads across the right
  // angle, is the middle of its pads' outline.
  if (oneSided && !(type == kRecogSpecial && name == kSpecialG5nb)) centreTol += 0.06 * os;
  // The types that take the outline as their result, on a part of many
  // leads or balls in rows: the corners they pick (centres of leads or
  // balls, rounded) only have to name the same part; the outline is held to
  // the leads' or balls' own centres and rows below.
  const bool counted = TakesOutline(type) || type == kRecogBgaTriangleMark || type == kRecogBga1Chamfer;
  const RowMeasure lay = counted ? MeasureRows(stats, centroids, near, v.outline) : RowMeasure{};
  // A ball grid taken by the outline of its balls: the blobs of about the
  // median's size (the balls) lie on their pitch along one of the grid's
  // axes at least (BallLattice.h); the glints of J leads on four sides lie
  // off it both ways.
  if ((type == kRecogBga4PointAngle || type == kRecogBga4Chamfer) && lay.elements > 0) {
    std::vector<int> areas;
    for (int i = 1; i < n; ++i)
      if (near[static_cast<size_t>(i)]) areas.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    std::nth_element(areas.begin(), areas.begin() + areas.size() / 2, areas.end());
    const double median = areas[areas.size() / 2];
    std::vector<cv::Point2d> balls;
    for (int i = 1; i < n; ++i) {
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      if (near[static_cast<size_t>(i)] && area >= 0.5 * median && area <= kJoinedLeadsShare * median)
        balls.emplace_back(centroids.at<double>(i, 0), centroids.at<double>(i, 1));
    }
    if (!BallsOnPitch(balls, v.outline.angle)) {
      v.reason = VisionCheckText(kCheckGridKey, kCheckGridText);
      return v;
    }
  }
  // A ball grid with a mark: its recogniser takes the two longest
  // distances between ball centres (the mark left out) as the grid's
  // diagonals, their crossing as its centre and their turn as its turn.
  // That holds where the four ends are the grid's corner balls: the
  // rectangle round the diagonals is then the balls' outline less one ball
  // across on each side (a corner ball's centre lies half a ball inside
  // the outline, both ways). Other blobs taken for corners (the leads or
  // the body of another package, specks beside it) give another
  // rectangle, whose crossing and turn nothing else measures. The grid is
  // seen where most blobs round the found centre are alike balls (its
  // mark, larger, taken apart above where it lies among them; one left in
  // the outline makes it larger than the corners by more than a ball).
  // A ball grid with one corner cut: its recogniser takes the sharpest
  // corners of the balls' centres, the three full corners and the two ends
  // of the cut one, whose rectangle is the corner balls' too. A chip's
  // body, terminals or a lit rim beside it, or two rows of leads, give
  // corners anywhere on their outline (a chip taken so lay 29 degrees off
  // its body, a lead row's rectangle two pixels off its middle): held to
  // the same rule.
  if (type == kRecogBgaTriangleMark || type == kRecogBga1Chamfer) {
    if (!lay.alike) {
      v.reason = VisionCheckText(kCheckGridKey, kCheckGridText);
      return v;
    }
    // A ball across: the width of a disc of the balls' median area.
    std::vector<int> balls;
    for (int i = 1; i < n; ++i)
      if (near[static_cast<size_t>(i)]) balls.push_back(stats.at<int>(i, cv::CC_STAT_AREA));
    std::nth_element(balls.begin(), balls.begin() + balls.size() / 2, balls.end());
    const double ballPx = 2.0 * std::sqrt(balls[balls.size() / 2] / CV_PI);
    // The found rectangle's sides matched to the outline's by their turn.
    const double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - v.outline.angle), 180.0);
    const bool across = turned > 45.0 && turned < 135.0;
    const double fw = across ? found.size.height : found.size.width;
    const double fh = across ? found.size.width : found.size.height;
    const double offW = v.outline.size.width - fw - ballPx, offH = v.outline.size.height - fh - ballPx;
    // The corners are rounded ball centres, the outline runs round whole
    // pixels, and a ball's width is taken from its area: a pixel or two.
    // A ball next to a corner one lies a pitch (more than a ball) further
    // in.
    const double tol = kPartSizeSlackPx + kGridCornerBallShare * ballPx;
    if (std::fabs(offW) > tol || std::fabs(offH) > tol) {
      v.reason = VisionCheckText(kCheckGridKey, kCheckGridText) +
                 VisionCheckDetail(kDetailGridCornersKey, kDetailGridCornersText,
                                   {DetailFigure(fw, 1), DetailFigure(fh, 1), DetailFigure(v.outline.size.width, 1),
                                    DetailFigure(v.outline.size.height, 1), DetailFigure(ballPx, 1)});
      return v;
    }
    // The cut corner: a ball stands at three of the corners found and none
    // at the fourth. Two rows of leads, or a grid whole at every corner,
    // hold a ball at all four, and their sharpest corners are no chamfer's.
    if (type == kRecogBga1Chamfer) {
      cv::Point2f at[4];
      found.points(at);
      int held = 0;
      for (const cv::Point2f& corner : at) {
        bool ball = false;
        for (int i = 1; i < n && !ball; ++i)
          ball = near[static_cast<size_t>(i)] &&
                 std::hypot(centroids.at<double>(i, 0) - corner.x, centroids.at<double>(i, 1) - corner.y) <=
                     kGridCornerBallShare * ballPx + kPartSizeSlackPx;
        held += ball ? 1 : 0;
      }
      if (held != 3) {
        v.reason = VisionCheckText(kCheckGridKey, kCheckGridText) +
                   VisionCheckDetail(kDetailChamferKey, kDetailChamferText, {DetailFigure(held, 0)});
        return v;
      }
    }
  }
  const bool inRows = TakesOutline(type) && lay.alike && lay.turnKnown;
  double foundTol = inRows ? std::max(centreTol, kCornerAgreementShare * ol) : centreTol;
  // A ball grid's result passed above is the crossing of its corner balls'
  // diagonals, and its mark is not in the outline (taken apart, or the
  // corners refused): it lies at the outline's middle, as a body's does.
  // (The balls' mean below moves where some are not seen: it keeps the
  // slack.)
  if (type == kRecogBgaTriangleMark) foundTol = plainCentreTol;
  // A chip's body joined at one end to something of its grey: the body
  // measured from its straight edges (PartVerdict::body) is the centre and
  // turn the found result is held to.
  const bool oneBody = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance;
  SideEdges edges;
  bool edgesMeasured = false;
  bool rim = false;
  cv::Point2f reference = v.outline.center;
  float rimTurn = 0.f;
  if (oneBody && expect.SizeKnown() && !oneSided) {
    edges = MeasureSides(keptPixels(), v.outline);
    edgesMeasured = true;
    const bool uLong = v.outline.size.width >= v.outline.size.height;
    // The ends (normals along the long axis) and the long sides; each pair
    // as (minus side, plus side).
    const int end0 = uLong ? 0 : 2, end1 = end0 + 1, side0 = uLong ? 2 : 0, side1 = side0 + 1;
    const double halfAlong = 0.5 * (uLong ? v.outline.size.width : v.outline.size.height);
    const double halfAcross = 0.5 * (uLong ? v.outline.size.height : v.outline.size.width);
    if (edges.solid[side0] && edges.solid[side1] && edges.solid[end0] != edges.solid[end1]) {
      const int straight = edges.solid[end0] ? end0 : end1;
      // From the straight end to the outline's far end, beyond the body.
      const double overhang = 2.0 * halfAlong - edges.depth[straight] - longPx;
      // The body's middle along, from the outline's centre.
      const double at = straight == end0 ? -halfAlong + edges.depth[end0] + 0.5 * longPx
                                         : halfAlong - edges.depth[end1] - 0.5 * longPx;
      // The long sides again, along the body only (what is joined beyond
      // its end bends them there).
      const double window[2] = {at - 0.84 * 0.5 * longPx, at + 0.84 * 0.5 * longPx};
      const SideEdges bodySides = MeasureSides(keptPixels(), v.outline, window);
      SideEdges e = edges;
      for (const int k : {side0, side1}) {
        e.solid[k] = bodySides.solid[k];
        e.depth[k] = bodySides.depth[k];
        e.turn[k] = bodySides.turn[k];
        e.length[k] = bodySides.length[k];
      }
      const double width = 2.0 * halfAcross - e.depth[side0] - e.depth[side1];
      const double sidesTurn = 0.5 * (e.turn[side0] + e.turn[side1]);
      const double sidesTol = std::max(kSquareEndDeg, std::atan2(2.0, 0.84 * e.length[side0]) * 180.0 / CV_PI);
      const double endTol = std::max(kSquareEndDeg, std::atan2(2.0, 0.84 * e.length[straight]) * 180.0 / CV_PI);
      if (e.solid[side0] && e.solid[side1] &&
          std::fabs(width - shortPx) <= kPartSizeTolerance * shortPx + kPartSizeSlackPx &&
          std::fabs(e.turn[side0] - e.turn[side1]) <= sidesTol &&
          std::fabs(e.turn[straight] - sidesTurn) <= endTol && overhang > centreTol &&
          overhang <= kPartSizeTolerance * longPx + kPartSizeSlackPx) {
        edges = e;
        const double a = v.outline.angle * CV_PI / 180.0;
        const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
        const cv::Point2d alongAxis = uLong ? u : w, acrossAxis = uLong ? w : u;
        const double across = 0.5 * (e.depth[side0] - e.depth[side1]);
        const cv::Point2d centre = cv::Point2d(v.outline.center.x, v.outline.center.y) + alongAxis * at +
                                   acrossAxis * across;
        cv::RotatedRect body;
        body.center = cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y));
        body.size = uLong ? cv::Size2f(static_cast<float>(longPx), static_cast<float>(width))
                          : cv::Size2f(static_cast<float>(width), static_cast<float>(longPx));
        body.angle = static_cast<float>(v.outline.angle + sidesTurn);
        rim = true;
        // The found result is the outline's (the type's algorithm measured
        // body and rim together): its centre the outline's, its turn that
        // of the long sides within what the joined end leans the outline's
        // rectangle by.
        const double turnTol = kCornerTurnAgreementDeg;
        double turned = QuarterTurnDifference(found.angle, body.angle);
        if (TwoFold(type, name)) {
          const double h = std::fmod(std::fabs(found.angle - LongSideAngle(body)), 180.0);
          turned = std::min(h, 180.0 - h);
        }
        // Its centre lies across where the body's does, and along between
        // the body's and the outline's (beyond the body by half the part
        // joined to it at most).
        const cv::Point2d toFound(c.x - centre.x, c.y - centre.y);
        const double beyond = toFound.dot(alongAxis) * (straight == end0 ? 1.0 : -1.0);
        if (std::fabs(toFound.dot(acrossAxis)) <= centreTol && beyond >= -centreTol &&
            beyond <= 0.5 * overhang + centreTol && turned <= turnTol) {
          v.bodyByEdges = true;
          v.body = body;
        }
        // Whatever is found is held to the body.
        reference = body.center;
        rimTurn = body.angle;
      }
    }
  }
  // The outline against the body's own straight edges, along each of its
  // axes where it is larger than the package by more than the centres'
  // agreement each way (PartVerdict::centreOffEdges).
  if (edgesMeasured && !rim) {
    const double a = v.outline.angle * CV_PI / 180.0;
    const bool uLong = v.outline.size.width >= v.outline.size.height;
    for (int pair = 0; pair < 2; ++pair) {
      // The sides across the axis (minus, plus), the axis, the outline's
      // half extent along it and the package's side there.
      const int minus = 2 * pair, plus = minus + 1;
      const cv::Point2d axis = pair == 0 ? cv::Point2d(std::cos(a), std::sin(a)) : cv::Point2d(-std::sin(a), std::cos(a));
      const double half = 0.5 * (pair == 0 ? v.outline.size.width : v.outline.size.height);
      const double side = (pair == 0) == uLong ? longPx : shortPx;
      if (half - 0.5 * side <= centreTol) continue;
      // The body's middle along the axis, from the outline's centre.
      double middle = 0.0;
      if (edges.solid[minus] && edges.solid[plus])
        middle = 0.5 * (edges.depth[minus] - edges.depth[plus]);
      else if (edges.solid[plus])
        middle = half - edges.depth[plus] - 0.5 * side;
      else if (edges.solid[minus])
        middle = -(half - edges.depth[minus] - 0.5 * side);
      else {
        v.centreOffEdges = true;
        break;
      }
      const double foundAt = (c.x - v.outline.center.x) * axis.x + (c.y - v.outline.center.y) * axis.y;
      if (std::fabs(foundAt - middle) > centreTol) {
        v.centreOffEdges = true;
        break;
      }
    }
  }
  const double off = std::hypot(reference.x - c.x, reference.y - c.y);
  if (off > foundTol) {
    v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) + " (" + Mm(off, ppm) + " mm)";
    return v;
  }
  // The turn: not on an outline too round or too small to show one.
  const double hullArea = cv::contourArea(hull);
  const double rectArea = static_cast<double>(v.outline.size.width) * v.outline.size.height;
  // (A ball grid's outline, its corner balls in it, is not round: its
  // turn is always checked.)
  const bool round =
      type != kRecogBgaTriangleMark && (rectArea <= 0.0 || (hullArea / rectArea < 0.86 && ol < 1.25 * os));
  // A package of corners (a body, pads, rows of leads or balls: all fill
  // the rectangle round them) is not a disc: the nozzle's dark ring or a
  // round mark of the size of the package is no part.
  const bool cornered = !oneSided && type != kRecogBga1Chamfer && !(type == kRecogSpecial && name == kSpecialLe224);
  if (expect.SizeKnown() && cornered && rectArea > 0.0 && hullArea / rectArea < kLeastCornerFill && os >= 8.0) {
    v.reason = VisionCheckText(kCheckShapeKey, kCheckShapeText);
    return v;
  }
  // A triode's turn is judged by its three leads below.
  if (!round && os >= 8.0 && type != kRecogTriode) {
    // The rectangle's turn moves in steps of about a pixel over the length.
    double turnTol = std::max(kTurnAgreementDeg, std::atan2(1.5, ol) * 180.0 / CV_PI);
    // A recogniser that takes the turn between two rounded points a short
    // way apart is a pixel off over that way; the outline's turn is taken.
    if (TakesOutlineTurn(type, name)) turnTol = std::max(turnTol, std::atan2(2.0, 0.3 * ol) * 180.0 / CV_PI);
    double outlineTurn = v.outline.angle;
    // Where the turn to agree with is the mean of two long sides, how far
    // apart their own turns lie: each side is a measure of the body's turn,
    // and the found one must agree with both (a level inside the body's
    // grey leaves one side along its lead shadows' bumps, a degree off the
    // other, and their mean half that off the body's).
    double sidesApart = 0.0;
    const double cxx = mxx / m0 - (mx / m0) * (mx / m0), cyy = myy / m0 - (my / m0) * (my / m0);
    const double cxy = mxy / m0 - (mx / m0) * (my / m0);
    const double spread = std::hypot(cxx - cyy, 2.0 * cxy);
    // The moments' axis where the part is clearly longer one way.
    if (Symmetric(type, name) && ol >= 1.3 * os && spread > 0.2 * (cxx + cyy)) {
      outlineTurn = 0.5 * std::atan2(2.0 * cxy, cxx - cyy) * 180.0 / CV_PI;
      turnTol = std::max(kTurnAgreementDeg, std::atan2(1.0, ol) * 180.0 / CV_PI);
      // The corners weigh most in the moments: where they are rounded
      // unevenly (a chip's body taken apart from its lead shadows, the
      // part's own bevel split by the level) the axis leans with them. Two
      // long sides that are straight edges, long enough together that a
      // pixel step does not tilt them, and parallel, tell the long side's
      // turn without the corners (a body's sides, measured above).
      const bool uLong = v.outline.size.width >= v.outline.size.height;
      const int s0 = uLong ? 2 : 0, s1 = s0 + 1;
      if (edgesMeasured && !rim && 2.0 * (uLong ? v.outline.size.width : v.outline.size.height) >= kLongEdgesPx &&
          edges.solid[s0] && edges.solid[s1] && std::fabs(edges.turn[s0] - edges.turn[s1]) <= kSquareEndDeg) {
        outlineTurn = LongSideAngle(v.outline) + 0.5 * (edges.turn[s0] + edges.turn[s1]);
        sidesApart = std::fabs(edges.turn[s0] - edges.turn[s1]);
      } else if (edgesMeasured && !rim && (uLong ? v.outline.size.width : v.outline.size.height) >= 0.5 * kLongEdgesPx &&
                 edges.solid[s0] != edges.solid[s1]) {
        // One long side a straight edge, the other ragged (a level near
        // the body's grey at its ends and along one side): the corners'
        // unevenness leans the moments by degrees, the straight side,
        // long enough by itself, tells the turn.
        outlineTurn = LongSideAngle(v.outline) + edges.turn[edges.solid[s0] ? s0 : s1];
      }
    }
    if (inRows) turnTol = std::max(turnTol, kCornerTurnAgreementDeg);
    double d = QuarterTurnDifference(found.angle, outlineTurn);
    // Two-fold types give the turn of the long side: on an outline clearly
    // longer than wide the long sides must agree, not just any sides.
    // An outline about as long as wide has no long side to speak of: which
    // of its sides a recogniser takes as the long one is chance, a quarter
    // turn apart. That matters where the package has a long side (a square
    // one looks the same a quarter turn on).
    auto noLongSide = [](double l, double s) { return l - s < std::max(kLeastLongSidePx, kLeastLongSideShare * l); };
    // The chips' recognisers take the long side of their own rectangle.
    const double fl = std::max(found.size.width, found.size.height);
    const double fs = std::min(found.size.width, found.size.height);
    const bool foundSquare = (type == kRecogResistance || type == kRecogCapacitance) && noLongSide(fl, fs);
    // The found turn is that of the part's long side: the two-fold types',
    // and the one-sided special packages' (from the corner of their layout
    // along its long side).
    const bool alongLongSide =
        TwoFold(type, name) || (type == kRecogSpecial && (name == kSpecialG5nb || name == kSpecialC10x16));
    // Without the package's size a chip's type still says it has a long
    // side: a chip is no square.
    const bool packageLong = expect.SizeKnown() ? !noLongSide(longPx, shortPx)
                                                : (type == kRecogResistance || type == kRecogCapacitance);
    if (alongLongSide && packageLong && (noLongSide(ol, os) || foundSquare)) {
      v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
                 VisionCheckDetail(kDetailNoLongSideKey, kDetailNoLongSideText,
                                   {DetailFigure(foundSquare ? fl : ol, 1), DetailFigure(foundSquare ? fs : os, 1)});
      return v;
    }
    // Where the package is longer than wide, the outline's long side (past
    // the check above) is the one to agree with, however little longer.
    if (alongLongSide && (ol >= 1.15 * os || packageLong)) {
      double longTurn = ol >= 1.3 * os && outlineTurn != v.outline.angle ? outlineTurn : LongSideAngle(v.outline);
      if (crossedOnly) longTurn += 90.0;
      double h = std::fmod(std::fabs(found.angle - longTurn), 180.0);
      d = std::min(h, 180.0 - h);
    }
    // A body joined at one end: the outline and its moments lean towards
    // what is joined; the body's long sides give its turn.
    if (rim) {
      turnTol = std::max(kTurnAgreementDeg, std::atan2(1.5, ol) * 180.0 / CV_PI);
      d = QuarterTurnDifference(found.angle, rimTurn);
      if (TwoFold(type, name)) {
        const double longTurn = v.outline.size.width >= v.outline.size.height ? rimTurn : rimTurn + 90.0;
        const double h = std::fmod(std::fabs(found.angle - longTurn), 180.0);
        d = std::min(h, 180.0 - h);
      }
      const int s0 = v.outline.size.width >= v.outline.size.height ? 2 : 0;
      sidesApart = std::fabs(edges.turn[s0] - edges.turn[s0 + 1]);
    }
    // Off the farther of the two long sides: off their mean by half the
    // turn between them more.
    d += 0.5 * sidesApart;
    if (d > turnTol) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " (%.2f deg)", d);
      v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) + buf;
      return v;
    }
  }
  // Leads or balls all round (or in rows): the outline, which is the
  // result, must lie where they do. Their centres' mean is the middle of
  // the symmetric layout these types have; their outermost rows run along
  // the outline's sides. Rows on opposite sides hold as many leads, and all
  // of them together as many as the package has, where it says.
  if (counted && lay.alike) {
    if (expect.leads > 0 && lay.elements != expect.leads) {
      v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(lay.elements) + ", " +
                 std::to_string(expect.leads) + ")";
      return v;
    }
    // Leads on two or four sides: the rows facing each other.
    const bool pairedRows = type == kRecogFootEdge2 || type == kRecogFootEdge4;
    if (pairedRows && lay.elements >= 6) {
      const int pairs[2][2] = {{2, 3}, {0, 1}};
      // A two-sided part's rows: the pair of sides with the more leads.
      const int most = lay.rowCount[2] + lay.rowCount[3] >= lay.rowCount[0] + lay.rowCount[1] ? 0 : 1;
      for (int k = 0; k < (type == kRecogFootEdge4 ? 2 : 1); ++k) {
        const int* p = type == kRecogFootEdge4 ? pairs[k] : pairs[most];
        const int a = lay.rowCount[p[0]], b = lay.rowCount[p[1]];
        if (a != b) {
          v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(a) + ", " +
                     std::to_string(b) + ")";
          return v;
        }
      }
    }
    // (A grid with a corner cut has its balls' mean off its middle.)
    const double meanOff = std::hypot(lay.mean.x - v.outline.center.x, lay.mean.y - v.outline.center.y);
    if (lay.elements >= 4 && meanOff > centreTol && type != kRecogBga1Chamfer) {
      v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) + " (" + Mm(meanOff, ppm) + " mm)";
      return v;
    }
    if (lay.turnKnown && lay.span >= 16.0) {
      const double tol = std::max(kEdgeTurnAgreementDeg, std::atan2(1.5, lay.span) * 180.0 / CV_PI);
      if (std::fabs(lay.turn) > tol) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " (%.2f deg)", std::fabs(lay.turn));
        v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) + buf;
        return v;
      }
    }
  }
  // A triode shows its three leads and nothing else of that size: one lead
  // on one side, two on the other. The found centre lies half way between
  // the single lead and the middle of the two, and the found turn points
  // from the two to the one.
  // The G5NB's centre is the middle of its two corner pads across the
  // right angle, which its recogniser takes from the pads' rounded centres
  // and their whole-pixel middle: the two pads' own centres (their pixels'
  // mean) are the finer measure, the pair whose middle lies on the found
  // centre and whose distance is the found triangle's long side.
  if (type == kRecogSpecial && name == kSpecialG5nb) {
    const double across = std::hypot(found.size.width, found.size.height);
    double bestOff = kG5nbPairPx;
    cv::Point2d middle;
    bool paired = false;
    for (int i = 1; i < n; ++i) {
      if (!near[static_cast<size_t>(i)]) continue;
      const cv::Point2d a(centroids.at<double>(i, 0), centroids.at<double>(i, 1));
      for (int j = i + 1; j < n; ++j) {
        if (!near[static_cast<size_t>(j)]) continue;
        const cv::Point2d b(centroids.at<double>(j, 0), centroids.at<double>(j, 1));
        if (std::fabs(std::hypot(a.x - b.x, a.y - b.y) - across) > 2.0 * kG5nbPairPx) continue;
        const cv::Point2d m = 0.5 * (a + b);
        const double off = std::hypot(m.x - c.x, m.y - c.y);
        if (off <= bestOff) {
          bestOff = off;
          middle = m;
          paired = true;
        }
      }
    }
    if (paired) {
      v.measured = true;
      v.measure = found;
      v.measure.center = cv::Point2f(static_cast<float>(middle.x), static_cast<float>(middle.y));
    }
  }
  if (type == kRecogTriode) {
    std::vector<int> leads;
    for (int i = 1; i < n; ++i)
      if (near[static_cast<size_t>(i)]) leads.push_back(i);
    auto area = [&](int i) { return static_cast<double>(stats.at<int>(i, cv::CC_STAT_AREA)); };
    auto at = [&](int i) { return cv::Point2d(centroids.at<double>(i, 0), centroids.at<double>(i, 1)); };
    // The body seen apart from its leads: the one blob far larger than
    // every other.
    int body = -1;
    if (leads.size() >= 4) {
      std::vector<int> byArea = leads;
      std::sort(byArea.begin(), byArea.end(), [&](int a, int b) { return area(a) > area(b); });
      if (area(byArea[0]) > 4.0 * area(byArea[1])) {
        body = byArea[0];
        leads.erase(std::find(leads.begin(), leads.end(), body));
      }
    }
    // Three leads (SOT-23), or five beside the body (SOT-23-5).
    if (leads.size() != 3 && !(leads.size() == 5 && body >= 0)) {
      v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(leads.size()) + ", 3)";
      return v;
    }
    double amin = 1e18, amax = 0;
    for (int i : leads) {
      amin = std::min(amin, area(i));
      amax = std::max(amax, area(i));
    }
    if (amax > 4.0 * amin) {
      v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(leads.size()) + ", 3)";
      return v;
    }
    // The body apart from its leads: its smallest rectangle has the
    // package's sides and the found turn along its long side, and every
    // lead stands beyond a long side, within the body's length.
    cv::RotatedRect bodyRect;
    double bodyTurn = 0.0;
    if (body >= 0) {
      std::vector<cv::Point2f> ends;
      for (size_t y = 0; y + 1 < labels.rowStart.size(); ++y)
        for (int i = labels.rowStart[y]; i < labels.rowStart[y + 1]; ++i) {
          const LabelledRun& r = labels.runs[static_cast<size_t>(i)];
          if (r.label != body) continue;
          ends.emplace_back(static_cast<float>(r.x0) - 0.5f, static_cast<float>(y));
          ends.emplace_back(static_cast<float>(r.x1) + 0.5f, static_cast<float>(y));
        }
      bodyRect = cv::minAreaRect(ends);
      const double bl = std::max(bodyRect.size.width, bodyRect.size.height) + 1.0;
      const double bs = std::min(bodyRect.size.width, bodyRect.size.height) + 1.0;
      auto fitsBody = [](double seen, double want) {
        return std::fabs(seen - want) <= kSotBodyFit * want + kPartSizeSlackPx;
      };
      if (!fitsBody(bl, longPx) || !fitsBody(bs, shortPx)) {
        v.reason = VisionCheckText(kCheckSizeKey, kCheckSizeText) + " (" + Mm(bl, ppm) + " x " + Mm(bs, ppm) +
                   " mm, package " + Mm(longPx, ppm) + " x " + Mm(shortPx, ppm) + " mm)";
        return v;
      }
      // The rectangle's long side's direction.
      bodyTurn = bodyRect.size.width >= bodyRect.size.height ? bodyRect.angle : bodyRect.angle + 90.0;
      double d = std::fmod(std::fabs(bodyTurn - found.angle), 180.0);
      d = std::min(d, 180.0 - d);
      if (d > std::max(kTurnAgreementDeg, std::atan2(3.0, bl) * 180.0 / CV_PI) + kSotTurnSlackDeg) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " (%.2f deg)", d);
        v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) + buf;
        return v;
      }
      const double t = bodyTurn * CV_PI / 180.0;
      const cv::Point2d along(std::cos(t), std::sin(t)), across(-std::sin(t), std::cos(t));
      const cv::Point2d b(bodyRect.center.x, bodyRect.center.y);
      for (int i : leads) {
        const double x = std::fabs((at(i) - b).dot(along)), y = std::fabs((at(i) - b).dot(across));
        if (x > 0.5 * bl || y < 0.5 * bs || y > 0.5 * bs + std::max(kLeadReachMm * ppm, kLeadReachShare * bs)) {
          v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(leads.size()) + ", 3)";
          return v;
        }
      }
    }
    // The three the direction is taken from: the single lead and the two
    // across from it; of five, the middle one of the row of three and the
    // row of two across (the rows told apart by the found turn, each lead
    // of the row of three's ends across from one of the row of two).
    std::vector<int> three = leads;
    if (leads.size() == 5) {
      const double a = found.angle * CV_PI / 180.0;
      const cv::Point2d along(std::cos(a), std::sin(a)), across(-std::sin(a), std::cos(a));
      const cv::Point2d b = at(body);
      std::vector<int> rowA, rowB;
      for (int i : leads) ((at(i) - b).dot(across) > 0 ? rowA : rowB).push_back(i);
      if (rowA.size() != 3 || rowB.size() != 2) {
        v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (" + std::to_string(rowA.size()) + " + " +
                   std::to_string(rowB.size()) + ", 3 + 2)";
        return v;
      }
      auto byAlong = [&](int p, int q) { return (at(p) - b).dot(along) < (at(q) - b).dot(along); };
      std::sort(rowA.begin(), rowA.end(), byAlong);
      std::sort(rowB.begin(), rowB.end(), byAlong);
      const double pitch = 0.5 * std::fabs((at(rowA[2]) - at(rowA[0])).dot(along));
      for (int k = 0; k < 2; ++k) {
        const double apart = std::fabs((at(rowA[2 * static_cast<size_t>(k)]) - at(rowB[static_cast<size_t>(k)])).dot(along));
        const double middle = std::fabs((at(rowA[1]) - 0.5 * (at(rowA[0]) + at(rowA[2]))).dot(along));
        if (apart > kSotRowAgreement * pitch || middle > kSotRowAgreement * pitch) {
          v.reason = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + " (5, 3 + 2)";
          return v;
        }
      }
      three = {rowA[1], rowB[0], rowB[1]};
    }
    cv::Point2d p[3];
    for (int k = 0; k < 3; ++k) p[k] = at(three[static_cast<size_t>(k)]);
    int apex = 0;
    if (body >= 0) {
      // The single lead: the corner whose two sides are most nearly alike.
      double unlike = 1e18;
      for (int k = 0; k < 3; ++k) {
        const double s1 = std::hypot(p[k].x - p[(k + 1) % 3].x, p[k].y - p[(k + 1) % 3].y);
        const double s2 = std::hypot(p[k].x - p[(k + 2) % 3].x, p[k].y - p[(k + 2) % 3].y);
        if (std::fabs(s1 - s2) < unlike) {
          unlike = std::fabs(s1 - s2);
          apex = k;
        }
      }
    } else {
      // The single lead faces the longest side of the three.
      double longest = -1;
      for (int k = 0; k < 3; ++k) {
        const cv::Point2d d = p[(k + 1) % 3] - p[(k + 2) % 3];
        if (std::hypot(d.x, d.y) > longest) {
          longest = std::hypot(d.x, d.y);
          apex = k;
        }
      }
    }
    const cv::Point2d mid = 0.5 * (p[(apex + 1) % 3] + p[(apex + 2) % 3]);
    const cv::Point2d centre = 0.5 * (mid + p[apex]);
    const double off3 = std::hypot(centre.x - c.x, centre.y - c.y);
    if (off3 > std::max(kCentreAgreementPx, kCentreAgreementMm * ppm)) {
      v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) + " (" + Mm(off3, ppm) + " mm)";
      return v;
    }
    // The body, where it is seen apart, lies between the leads.
    if (body >= 0) {
      const double offBody = std::hypot(bodyRect.center.x - centre.x, bodyRect.center.y - centre.y);
      if (offBody > std::max(kCentreAgreementPx, kCentreAgreementMm * ppm)) {
        v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) + " (" + Mm(offBody, ppm) + " mm)";
        return v;
      }
    }
    const double arm = std::hypot(p[apex].x - mid.x, p[apex].y - mid.y);
    const double pointing = std::atan2(p[apex].y - mid.y, p[apex].x - mid.x) * 180.0 / CV_PI;
    double d = std::fmod(std::fabs(found.angle + 90.0 - pointing), 360.0);
    d = std::min(d, 360.0 - d);
    // The recogniser works on rounded lead centres and their integer
    // middle: up to a pixel or two over the arm.
    if (d > std::max(kTurnAgreementDeg, std::atan2(2.0, arm) * 180.0 / CV_PI)) {
      char buf[48];
      std::snprintf(buf, sizeof buf, " (%.2f deg)", d);
      v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) + buf;
      return v;
    }
    // The leads' own centres (their pixels' mean) are the finer measure.
    v.measured = true;
    v.measure = found;
    v.measure.center = cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y));
    double turn = pointing - 90.0;
    // The body's long side, seen apart, is a second measure of the turn
    // (the way the leads point): each snaps by a pixel over its length, the
    // two are taken together.
    if (body >= 0) turn += 0.5 * FoldTo90(bodyTurn - turn);
    // The same turn as the recogniser's, within a whole turn.
    turn += 360.0 * std::round((found.angle - turn) / 360.0);
    v.measure.angle = static_cast<float>(turn);
  }
  // The sides' edges: where a side is a solid edge, the part's centre and
  // turn from the edges must agree with what was found. A body with lead
  // roots or a shadow joined to one side has an outline larger on that
  // side; its edges still lie where the body's are.
  // The ball grids of their own recognisers have no solid sides: rows of
  // balls, which the outline measures.
  const bool ballGrid = type == kRecogBgaTriangleMark || type == kRecogBga1Chamfer;
  if (!oneSided && !ballGrid) {
    // The types that take the outline as their result are judged as it.
    const cv::RotatedRect& judged = TakesOutline(type) ? v.outline : found;
    const SideEdges e = edgesMeasured ? edges : MeasureSides(keptPixels(), v.outline);
    // A part of one body with corners is found by its body's straight
    // edges: where no side of its outline is one (a level inside the body's
    // grey leaves the outline ragged all round, or scraps of its leads stand
    // round it), the outline is no body's and tells neither its centre nor
    // its turn. A round one (a calibration piece) has no straight side.
    if ((type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance) && !round && os >= 8.0 &&
        !e.solid[0] && !e.solid[1] && !e.solid[2] && !e.solid[3]) {
      v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
                 VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
      return v;
    }
    const double a = v.outline.angle * CV_PI / 180.0;
    const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
    const cv::Point2d rel(judged.center.x - v.outline.center.x, judged.center.y - v.outline.center.y);
    double worst = 0.0;
    if (e.solid[0] && e.solid[1])
      worst = std::max(worst, std::fabs(rel.dot(u) - 0.5 * (e.depth[0] - e.depth[1])));
    if (e.solid[2] && e.solid[3])
      worst = std::max(worst, std::fabs(rel.dot(w) - 0.5 * (e.depth[2] - e.depth[3])));
    // A part of one body whose edge shows on one side of a pair only (the
    // other side joined to a nozzle's rim or a shadow that lengthens the
    // outline there): the package's side, laid from the edge that shows,
    // puts the centre, and the found one must lie there too.
    const bool oneBody = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance;
    if (oneBody && expect.SizeKnown()) {
      const bool uLong = v.outline.size.width >= v.outline.size.height;
      const double hw = v.outline.size.width / 2.0, hh = v.outline.size.height / 2.0;
      const double halfU = 0.5 * (uLong ? longPx : shortPx), halfW = 0.5 * (uLong ? shortPx : longPx);
      if (e.solid[0] != e.solid[1]) {
        const double at = e.solid[0] ? -hw + e.depth[0] + halfU : hw - e.depth[1] - halfU;
        worst = std::max(worst, std::fabs(rel.dot(u) - at));
      }
      if (e.solid[2] != e.solid[3]) {
        const double at = e.solid[2] ? -hh + e.depth[2] + halfW : hh - e.depth[3] - halfW;
        worst = std::max(worst, std::fabs(rel.dot(w) - at));
      }
    }
    if (worst > centreTol) {
      v.reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) + " (" + Mm(worst, ppm) + " mm)";
      return v;
    }
    double turnSum = 0.0, lenSum = 0.0, most = -90.0, least = 90.0;
    for (int side = 0; side < 4; ++side)
      if (e.solid[side]) {
        turnSum += e.turn[side] * e.length[side];
        lenSum += e.length[side];
        most = std::max(most, e.turn[side]);
        least = std::min(least, e.turn[side]);
      }
    // Short edges tell the turn only where they agree among themselves (a
    // terminal a pixel wider than the body steps one side's edge, which
    // tilts a short side's line by a degree or more).
    const double tol = std::max(kEdgeTurnAgreementDeg, std::atan2(2.5, lenSum / 2.0) * 180.0 / CV_PI);
    const bool shortEdges = lenSum < kLongEdgesPx;
    if (lenSum >= 24.0 && (!shortEdges || most - least <= 0.5 * tol + 0.25)) {
      const double edgeTurn = v.outline.angle + turnSum / lenSum;
      const double d = QuarterTurnDifference(judged.angle, edgeTurn);
      // Long straight edges give the turn finer than the outline does.
      if (d > tol) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " (%.2f deg)", d);
        v.reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) + buf;
        return v;
      }
    }
  }
  v.sound = true;
  return v;
}

}  // namespace

PartVerdict CheckFoundPart(const cv::Mat& binary, const cv::RotatedRect& found, int type, const std::string& name,
                           double ppm, const PartExpectation& expect, const LabelledSquare* labelled) {
  return CheckFoundPartIn(binary, found, type, name, ppm, expect, labelled, false);
}

PartVerdict CheckFoundPartWhateverItsTurn(const cv::Mat& binary, const cv::RotatedRect& found, int type,
                                          const std::string& packageName, double pixelsPerMm,
                                          const PartExpectation& expect, const LabelledSquare* labelled) {
  return CheckFoundPartIn(binary, found, type, packageName, pixelsPerMm, expect, labelled, true);
}

}  // namespace smt::vision
