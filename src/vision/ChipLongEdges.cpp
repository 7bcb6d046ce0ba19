#include "vision/ChipLongEdges.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

namespace {

// The grey at a point between pixels (bilinear), NaN outside the square.
// The square's size and rows are read once: the walks below sample it tens
// of thousands of times a look.
class GreySampler {
 public:
  explicit GreySampler(const cv::Mat& grey)
      : m_data(grey.data), m_step(grey.step[0]), m_cols(grey.cols), m_rows(grey.rows),
        m_lastX(grey.cols - 1.0), m_lastY(grey.rows - 1.0) {}
  bool Inside(double x, double y) const { return x >= 0.0 && y >= 0.0 && x <= m_lastX && y <= m_lastY; }
  double At(double x, double y) const {
    if (!Inside(x, y)) return std::numeric_limits<double>::quiet_NaN();
    const int x0 = std::min(static_cast<int>(x), m_cols - 2), y0 = std::min(static_cast<int>(y), m_rows - 2);
    const double fx = x - x0, fy = y - y0;
    const uint8_t* a = m_data + static_cast<size_t>(y0) * m_step;
    const uint8_t* b = a + m_step;
    return (1 - fy) * ((1 - fx) * a[x0] + fx * a[x0 + 1]) + fy * ((1 - fx) * b[x0] + fx * b[x0 + 1]);
  }

 private:
  const uint8_t* m_data;
  size_t m_step;
  int m_cols, m_rows;
  double m_lastX, m_lastY;
};

// The median (the (count / 2)-th smallest, from 0) of whole grey levels
// counted per level.
double MedianLevel(const int (&levels)[256], int count) {
  if (count <= 0) return std::numeric_limits<double>::quiet_NaN();
  int below = 0;
  for (int g = 0; g < 256; ++g) {
    below += levels[g];
    if (below > count / 2) return g;
  }
  return 255;
}

// 0^2 + 1^2 + .. + k^2 (0 for k below 1).
inline int64_t SquaresTo(int64_t k) { return k < 1 ? 0 : k * (k + 1) * (2 * k + 1) / 6; }

// The runs of pixels x0..x1 of a row whose levels lie lo..hi, each given to
// `run(first, last)` in order; sixteen pixels looked at a time.
template <class Run>
void LevelRuns(const uint8_t* row, int x0, int x1, int lo, int hi, Run run) {
  int start = -1;  // the open run's first pixel
  auto take = [&](int x, bool in) {
    if (in && start < 0) start = x;
    if (!in && start >= 0) {
      run(start, x - 1);
      start = -1;
    }
  };
  int x = x0;
#if defined(__SSE2__)
  const __m128i low = _mm_set1_epi8(static_cast<char>(lo)), span = _mm_set1_epi8(static_cast<char>(hi - lo));
  for (; x + 16 <= x1 + 1; x += 16) {
    const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), low);
    // Within lo..hi: not above hi - lo once lo is taken off (unsigned).
    const int in = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, span), span));
    if (in == 0xFFFF) {
      if (start < 0) start = x;
      continue;
    }
    if (in == 0) {
      take(x, false);
      continue;
    }
    for (int i = 0; i < 16; ++i) take(x + i, (in >> i) & 1);
  }
#endif
  for (; x <= x1; ++x) take(x, row[x] >= lo && row[x] <= hi);
  if (start >= 0) run(start, x1);
}

// A picture of `size` in a store kept from one look to the next (grown,
// never shrunk): no fresh pages for each look.
cv::Mat StoredPicture(cv::Mat& store, cv::Size size) {
  if (store.rows < size.height || store.cols < size.width)
    store.create(std::max(store.rows, size.height), std::max(store.cols, size.width), CV_8UC1);
  return store(cv::Rect(0, 0, size.width, size.height));
}

// Median of greys 0..255 (as Median): the whole level it lies in found by
// counting, then the median among the greys of that level alone (every
// grey of a lower level lies below it, of a higher one above).
// `counted`: the greys' count per level where already counted.
double GreyMedian(const std::vector<double>& v, const size_t* counted = nullptr) {
  if (v.empty()) return std::numeric_limits<double>::quiet_NaN();
  auto levelOf = [](double g) { return g < 0.0 ? 0 : g >= 255.0 ? 255 : static_cast<int>(g); };
  size_t count[256] = {};
  if (counted)
    std::copy(counted, counted + 256, count);
  else
    for (const double g : v) ++count[levelOf(g)];
  size_t k = v.size() / 2;
  int level = 0;
  while (k >= count[level]) k -= count[level++];
  thread_local std::vector<double> same;
  same.clear();
  for (const double g : v)
    if (levelOf(g) == level) same.push_back(g);
  std::nth_element(same.begin(), same.begin() + static_cast<std::ptrdiff_t>(k), same.end());
  return same[k];
}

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

}  // namespace

ChipEdgeMeasure MeasureChipLongEdges(const cv::Mat& grey, const cv::RotatedRect& rect, double shortSidePx,
                                     double reachPx, const std::function<bool()>* givenUp) {
  ChipEdgeMeasure out;
  if (grey.empty() || grey.type() != CV_8UC1 || grey.cols < 8 || grey.rows < 8) return out;
  const double length = std::max(rect.size.width, rect.size.height);
  const double width = std::min(rect.size.width, rect.size.height);
  if (!(length >= width && reachPx > 0 && width >= kChipEdgeLeastWidthReaches * reachPx &&
        shortSidePx >= kChipEdgeLeastWidthReaches * reachPx))
    return out;
  const cv::Point2d c(rect.center.x, rect.center.y);
  const GreySampler sampler(grey);
  // The body's grey: its middle (a nozzle tip lies behind it, not over
  // it); the ground's: the square's outermost two pixels all round.
  // (Kept from one look to the next: a large body's are more than a
  // fresh block's worth.)
  thread_local std::vector<double> samples;
  samples.clear();
  double body;
  if (c.x - 0.25 * width >= 0.0 && c.y - 0.25 * width >= 0.0 && c.x + 0.25 * width <= grey.cols - 1.0 &&
      c.y + 0.25 * width <= grey.rows - 1.0) {
    // The middle lies inside the square: every place's grey is a number
    // (a mean of whole levels 0..255, counted by its level as it is
    // worked out), each worked out as the sampler does, its row's part
    // once a row and its column's once for all rows (every row steps
    // through the same columns).
    thread_local std::vector<int> columnAt;
    thread_local std::vector<double> columnShare;
    columnAt.clear();
    columnShare.clear();
    for (double x = -0.25 * width; x <= 0.25 * width; x += 1.0) {
      const double px = c.x + x;
      const int x0 = std::min(static_cast<int>(px), grey.cols - 2);
      columnAt.push_back(x0);
      columnShare.push_back(px - x0);
    }
    const size_t columns = columnAt.size();
    size_t levels[256] = {};
    for (double y = -0.25 * width; y <= 0.25 * width; y += 1.0) {
      const double py = c.y + y;
      const int y0 = std::min(static_cast<int>(py), grey.rows - 2);
      const double fy = py - y0;
      const uint8_t* a = grey.ptr<uint8_t>(y0);
      const uint8_t* b = grey.ptr<uint8_t>(y0 + 1);
      const size_t first = samples.size();
      samples.resize(first + columns);
      double* rowSamples = samples.data() + first;
      for (size_t k = 0; k < columns; ++k) {
        const int x0 = columnAt[k];
        const double fx = columnShare[k];
        const double g = (1 - fy) * ((1 - fx) * a[x0] + fx * a[x0 + 1]) + fy * ((1 - fx) * b[x0] + fx * b[x0 + 1]);
        rowSamples[k] = g;
        ++levels[static_cast<int>(g)];
      }
    }
    body = GreyMedian(samples, levels);
  } else {
    for (double y = -0.25 * width; y <= 0.25 * width; y += 1.0)
      for (double x = -0.25 * width; x <= 0.25 * width; x += 1.0) {
        const double g = sampler.At(c.x + x, c.y + y);
        if (std::isfinite(g)) samples.push_back(g);
      }
    body = GreyMedian(samples);
  }
  // Whole grey levels: their median counted, not sorted.
  int levels[256] = {};
  int groundCount = 0;
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    if (y < 2 || y >= grey.rows - 2) {
      for (int x = 0; x < grey.cols; ++x) ++levels[row[x]];
      groundCount += grey.cols;
    } else {
      for (const int x : {0, 1, grey.cols - 2, grey.cols - 1}) ++levels[row[x]];
      groundCount += 4;
    }
  }
  const double ground = MedianLevel(levels, groundCount);
  if (!std::isfinite(body) || std::fabs(ground - body) < kChipEdgeLeastContrast) return out;
  const double half = 0.5 * (body + ground);
  // The long axis: of the rectangle's two axes, the one nearer the body's
  // own (the second moments of what lies on the body's side of halfway
  // round the rectangle; a type's rectangle may give its turn by either
  // side).
  const double reachAll = 0.6 * length;
  // Which grey levels lie on the body's side of halfway, told once.
  bool bodySide[256];
  for (int g = 0; g < 256; ++g) bodySide[g] = !((g - half) * (ground - body) >= 0);
  const int mx0 = std::max(0, static_cast<int>(c.x - reachAll));
  const int mx1 = std::min(grey.cols - 1, static_cast<int>(c.x + reachAll));
  const int my0 = std::max(0, static_cast<int>(c.y - reachAll));
  const int my1 = std::min(grey.rows - 1, static_cast<int>(c.y + reachAll));
  double phi = rect.angle * CV_PI / 180.0;
  // Whether the body's axis lies nearer the rectangle's other axis: from
  // the moments summed pixel by pixel (row by row, each from the centre,
  // rounded at each step), as below.
  auto otherAxis = [&](double along) {
    double gap = std::fmod(std::fabs(phi - along), CV_PI);
    gap = std::min(gap, CV_PI - gap);
    return gap > 0.25 * CV_PI;
  };
  auto otherAxisByPixels = [&]() {
    double m00 = 0, mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
    for (int y = my0; y <= my1; ++y) {
      const uint8_t* row = grey.ptr<uint8_t>(y);
      for (int x = mx0; x <= mx1; ++x) {
        if (!bodySide[row[x]]) continue;
        const double dx = x - c.x, dy = y - c.y;
        m00 += 1;
        mx += dx;
        my += dy;
        mxx += dx * dx;
        myy += dy * dy;
        mxy += dx * dy;
      }
    }
    mx /= m00;
    my /= m00;
    return otherAxis(0.5 * std::atan2(2.0 * (mxy / m00 - mx * my), (mxx / m00 - mx * mx) - (myy / m00 - my * my)));
  };
  // The same moments from whole-number sums of the pixels' places (exact,
  // in any order). The sums pixel by pixel differ from them by their
  // rounding, a few parts in 10^9 of the window's reach squared at most
  // (each of the two terms of the axis' angle); the decision stands where
  // the axis lies farther from halfway between the rectangle's two axes
  // than that moves it, and is taken pixel by pixel where it does not.
  // The body's side of halfway is one stretch of levels: each row's
  // pixels on it are summed run by run.
  int bodyLo = 0;
  while (bodyLo < 256 && !bodySide[bodyLo]) ++bodyLo;
  int bodyHi = bodyLo;
  while (bodyHi + 1 < 256 && bodySide[bodyHi + 1]) ++bodyHi;
  for (int g = bodyHi + 1; g < 256; ++g)
    if (bodySide[g]) bodyLo = 256;  // not one stretch (never so): pixel by pixel
  int64_t onBody = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
  for (int y = my0; y <= my1; ++y) {
    const uint8_t* row = grey.ptr<uint8_t>(y);
    int64_t rn = 0, rx = 0, rxx = 0;
    if (bodyLo < 256) {
      LevelRuns(row, mx0, mx1, bodyLo, bodyHi, [&](int a, int b) {
        const int64_t len = b - a + 1;
        rn += len;
        rx += (static_cast<int64_t>(a) + b) * len / 2;
        rxx += SquaresTo(b) - SquaresTo(a - 1);
      });
    } else {
      for (int x = mx0; x <= mx1; ++x) {
        const int64_t k = bodySide[row[x]] ? 1 : 0;
        rn += k;
        rx += k * x;
        rxx += k * x * x;
      }
    }
    onBody += rn;
    sx += rx;
    sxx += rxx;
    sy += rn * y;
    syy += rn * y * y;
    sxy += rx * y;
  }
  if (onBody == 0) return out;
  bool turned = false, decided = false;
  const double window = reachAll + 2.0;  // any pixel's distance from the centre, each way, at most
  if (onBody <= 4000000) {
    const long double N = static_cast<long double>(onBody), cx = c.x, cy = c.y;
    const long double ex = (sx - N * cx) / N, ey = (sy - N * cy) / N;
    const long double exx = (sxx - 2 * cx * sx + N * cx * cx) / N, eyy = (syy - 2 * cy * sy + N * cy * cy) / N;
    const long double exy = (sxy - cx * sy - cy * sx + N * cx * cy) / N;
    const double A = static_cast<double>((exx - ex * ex) - (eyy - ey * ey));
    const double B = static_cast<double>(2 * (exy - ex * ey));
    // Each term off by 1e-8 of the reach squared at most, either way: the
    // two terms together by this much, and the axis' angle by its share
    // of their length.
    const double off = 2.0 * 2.83 * 1e-8 * window * window;
    const double R = std::hypot(A, B);
    if (R > 4.0 * off) {
      const double alongOff = 0.5 * (0.5 * CV_PI) * off / (R - off) + 1e-9;
      const double along = 0.5 * std::atan2(B, A);
      double gap = std::fmod(std::fabs(phi - along), CV_PI);
      gap = std::min(gap, CV_PI - gap);
      if (std::fabs(gap - 0.25 * CV_PI) > alongOff) {
        decided = true;
        turned = gap > 0.25 * CV_PI;
      }
    }
  }
  if (!decided) turned = otherAxisByPixels();
  if (turned) phi += 0.5 * CV_PI;
  const cv::Point2d d(std::cos(phi), std::sin(phi)), n(-std::sin(phi), std::cos(phi));
  auto at = [&](double t, double v) {
    const cv::Point2d p = c + t * d + v * n;
    return sampler.At(p.x, p.y);
  };
  auto inside = [&](double t, double v) {
    const cv::Point2d p = c + t * d + v * n;
    return sampler.Inside(p.x, p.y);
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
  // out from `from` by quarters; NaN where it does not before `to`.
  // `walk`: the greys of the walk's steps (the first, at `from`, given),
  // worked out as far as this look needs them and kept for the next look
  // over the same stretch (the same places, the same greys).
  auto crossing = [&](double t, double s, double level, double from, double to, std::vector<double>& walk) {
    double before = walk[0];
    size_t k = 1;
    for (double v = from + step; v <= to && std::isfinite(before); v += step, ++k) {
      if (k == walk.size()) walk.push_back(across(t, s * v));
      const double g = walk[k];
      if (!std::isfinite(g)) break;
      if ((g - level) * towardsGround >= 0) {
        const double f = g == before ? 1.0 : (level - before) / (g - before);
        return v - step + step * std::clamp(f, 0.0, 1.0);
      }
      before = g;
    }
    return std::numeric_limits<double>::quiet_NaN();
  };
  std::vector<double> walk;
  // The first crossing of halfway going out from the body's middle line:
  // a pixel at a time to the pixel where it crosses, then a quarter pixel
  // at a time over that last pixel only, at the places and greys a walk by
  // quarters from the middle would take there. A speck inside the body
  // that crosses halfway and back within a pixel is stepped over.
  // The pixel steps need no grey worked out where every pixel the three
  // points are weighed from lies on the body's side of halfway with room
  // to spare (levels sureLo..sureHi): the mean of their greys does too
  // (the weighing's rounding moves it by a few parts in 10^15). Only
  // where a step may cross is its grey worked out, and at the last step
  // before the crossing, whose grey the quarter walk starts from.
  int sureLo = 0, sureHi = -1;
  if (towardsGround > 0) {
    for (int level = 0; level < 256 && level < half - 1e-6; ++level) sureHi = level;
  } else {
    sureLo = 256;
    sureHi = 255;
    for (int level = 255; level >= 0 && level > half + 1e-6; --level) sureLo = level;
  }
  // `clear`: the pixels whose 6 x 6 neighbourhood (two pixels before them,
  // three after, each way) holds such levels only. A step whose middle
  // point lies in such a pixel, two pixels or more inside the square's
  // edges, has its three points (a pixel either way along the edge) and
  // the four pixels each is weighed from inside that neighbourhood.
  // The steps' middle points lie within the box round the walks (the
  // edges' span along, the farthest reach across, each side): `clear` is
  // worked out over that box alone, from the levels of the box widened by
  // the neighbourhood (clipped to the square, whose outside counts as no
  // such level, as it does for the whole square).
  const double span = 0.5 * kChipEdgeSpan * length;
  const double boxX = span * std::fabs(d.x) + farthest * std::fabs(n.x) + 2.0;
  const double boxY = span * std::fabs(d.y) + farthest * std::fabs(n.y) + 2.0;
  const int clearX0 = std::max(0, static_cast<int>(std::floor(c.x - boxX)));
  const int clearY0 = std::max(0, static_cast<int>(std::floor(c.y - boxY)));
  const int clearX1 = std::min(grey.cols - 1, static_cast<int>(std::ceil(c.x + boxX)));
  const int clearY1 = std::min(grey.rows - 1, static_cast<int>(std::ceil(c.y + boxY)));
  const bool boxed = clearX0 <= clearX1 && clearY0 <= clearY1;
  const int levelsX0 = std::max(0, clearX0 - 2), levelsY0 = std::max(0, clearY0 - 2);
  const int levelsX1 = std::min(grey.cols - 1, clearX1 + 3), levelsY1 = std::min(grey.rows - 1, clearY1 + 3);
  thread_local cv::Mat sureStore, clearStore;
  const uint8_t* clearData = nullptr;
  size_t clearStep = 0;
  if (boxed) {
    const cv::Rect levelsBox(levelsX0, levelsY0, levelsX1 - levelsX0 + 1, levelsY1 - levelsY0 + 1);
    cv::Mat sure = StoredPicture(sureStore, levelsBox.size()), clear = StoredPicture(clearStore, levelsBox.size());
    cv::inRange(grey(levelsBox), cv::Scalar(sureLo), cv::Scalar(sureHi), sure);
    cv::erode(sure, clear, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(6, 6), cv::Point(2, 2)), cv::Point(2, 2),
              1, cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
    clearData = clear.data;
    clearStep = clear.step[0];
  }
  const double clearX = grey.cols - 3.0, clearY = grey.rows - 3.0;
  // A pixel's 6 x 6 neighbourhood looked at in the grey itself (a place
  // outside the box, never met where the box holds the walks).
  auto clearAt = [&](int x, int y) {
    for (int yy = y - 2; yy <= y + 3; ++yy)
      for (int xx = x - 2; xx <= x + 3; ++xx) {
        if (xx < 0 || yy < 0 || xx >= grey.cols || yy >= grey.rows) return false;
        const int g = grey.ptr<uint8_t>(yy)[xx];
        if (g < sureLo || g > sureHi) return false;
      }
    return true;
  };
  // The box in blocks of 8 x 8 pixels (whole blocks from its top left):
  // where a block's pixels and those of the eight blocks round it are all
  // clear, its pixels are marked roomy (1 in `clear`, 255 for the other
  // clear ones). From a step whose pixel is roomy, each of the next seven
  // steps (every one less than a pixel further each way than the one
  // before) lies in a clear pixel too.
  constexpr int kBlock = 8, kPassedSteps = kBlock - 1;
  constexpr uint8_t kRoomy = 1;
  const int blocksX = boxed ? (clearX1 - clearX0 + 1) / kBlock : 0;
  const int blocksY = boxed ? (clearY1 - clearY0 + 1) / kBlock : 0;
  thread_local std::vector<uint8_t> blockClear;
  blockClear.assign(static_cast<size_t>(blocksX) * static_cast<size_t>(blocksY), 0);
  auto blockRow = [&](int bx, int by, int k) {
    return const_cast<uint8_t*>(clearData) + static_cast<size_t>(clearY0 + by * kBlock + k - levelsY0) * clearStep +
           static_cast<size_t>(clearX0 + bx * kBlock - levelsX0);
  };
  for (int by = 0; by < blocksY; ++by)
    for (int bx = 0; bx < blocksX; ++bx) {
      bool all = true;
      for (int k = 0; k < kBlock && all; ++k) {
        uint64_t eight;
        std::memcpy(&eight, blockRow(bx, by, k), sizeof eight);
        all = eight == ~uint64_t{0};
      }
      blockClear[static_cast<size_t>(by) * static_cast<size_t>(blocksX) + static_cast<size_t>(bx)] = all;
    }
  for (int by = 1; by + 1 < blocksY; ++by)
    for (int bx = 1; bx + 1 < blocksX; ++bx) {
      bool all = true;
      for (int j = -1; j <= 1 && all; ++j)
        for (int i = -1; i <= 1 && all; ++i)
          all = blockClear[static_cast<size_t>(by + j) * static_cast<size_t>(blocksX) + static_cast<size_t>(bx + i)] != 0;
      if (all)
        for (int k = 0; k < kBlock; ++k) std::memset(blockRow(bx, by, k), kRoomy, kBlock);
    }
  // 0: the step's middle point is not surely on the body; 1: it is; 2: so
  // are the next seven steps'.
  auto surelyBody = [&](double t, double v) -> int {
    const cv::Point2d p = c + t * d + v * n;
    if (!(p.x >= 2.0 && p.y >= 2.0 && p.x < clearX && p.y < clearY)) return 0;
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    if (boxed && x >= clearX0 && x <= clearX1 && y >= clearY0 && y <= clearY1) {
      const uint8_t code = clearData[static_cast<size_t>(y - levelsY0) * clearStep + static_cast<size_t>(x - levelsX0)];
      return code == 0 ? 0 : code == kRoomy ? 2 : 1;
    }
    return clearAt(x, y) ? 1 : 0;
  };
  // `middleInside`: the middle line's three points lie in the square (its
  // grey is a number).
  auto firstCrossing = [&](double t, double s, bool middleInside) {
    double from = 0.0;
    double before = 0.0;
    bool beforeKnown = false;
    if (middleInside)
      for (double v = 1.0; v <= farthest; v += 1.0) {
        if (const int sure = surelyBody(t, s * v)) {
          for (int k = 0; sure == 2 && k < kPassedSteps && v + 1.0 <= farthest; ++k) v += 1.0;
          from = v;
          beforeKnown = false;
          continue;
        }
        const double g = across(t, s * v);
        if (!std::isfinite(g) || (g - half) * towardsGround >= 0) break;
        from = v;
        before = g;
        beforeKnown = true;
      }
    walk.clear();
    walk.push_back(from > 0.0 && beforeKnown ? before : across(t, s * from));
    return crossing(t, s, half, from, farthest, walk);
  };
  std::vector<EdgePoint> taken;
  // The places along each edge where something else than the ground lies
  // beside the body (a nozzle tip's grey, a step to another grey just
  // beyond): their neighbours within a few reaches are left out too, where
  // what lies beside narrows to a sliver the blur mixes into the edge.
  std::vector<double> refused[2];
  int looked = 0;
  for (double t = -span; t <= span; t += 1.0) {
    if (givenUp && *givenUp && (*givenUp)()) return out;
    ++looked;
    const bool middleInside = inside(t + -1.0, 0.0) && inside(t + 0.0, 0.0) && inside(t + 1.0, 0.0);
    for (int side = 0; side < 2; ++side) {
      const double s = side == 0 ? 1.0 : -1.0;
      const double first = firstCrossing(t, s, middleInside);
      if (!std::isfinite(first)) {
        refused[side].push_back(t);
        continue;
      }
      // The walk by quarters over a reach either side of the crossing:
      // the grey a reach inside is its first step.
      const double from = first - reach, to = first + reach;
      walk.clear();
      walk.push_back(across(t, s * from));
      const double in = walk[0];
      const double out = across(t, s * (first + reach)), out2 = across(t, s * (first + 2.0 * reach));
      if (!std::isfinite(in) || !std::isfinite(out) || !std::isfinite(out2)) {
        refused[side].push_back(t);
        continue;
      }
      if (std::fabs(in - body) > tolerance || std::fabs(out2 - out) > tolerance ||
          (out - body) * towardsGround < kChipEdgeBeyondShare * contrast) {
        refused[side].push_back(t);
        continue;
      }
      const double middleGrey = 0.5 * (in + out);
      const double edge = crossing(t, s, middleGrey, from, to, walk);
      if (!std::isfinite(edge)) {
        refused[side].push_back(t);
        continue;
      }
      // One step between two greys: as far below the middle half a reach
      // in as above it half a reach out.
      const double a = across(t, s * (edge - 0.5 * reach)), b = across(t, s * (edge + 0.5 * reach));
      if (std::fabs((b - middleGrey) + (a - middleGrey)) > tolerance) {
        refused[side].push_back(t);
        continue;
      }
      const double q1 = crossing(t, s, in + 0.25 * (out - in), from, to, walk);
      const double q3 = crossing(t, s, in + 0.75 * (out - in), from, to, walk);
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

}  // namespace smt::vision
