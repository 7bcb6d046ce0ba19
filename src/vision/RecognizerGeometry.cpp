#include "vision/RecognizerGeometry.h"

#include "vision/KeptPicture.h"
#include "vision/OuterContours.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <cmath>
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

cv::RotatedRect NormalizeRotatedRect(const cv::RotatedRect& rect) {
  cv::RotatedRect r = rect;
  if (!std::isfinite(r.angle)) return r;
  while (r.angle >= 0.f) {
    r.angle -= 90.f;
    std::swap(r.size.width, r.size.height);
  }
  while (r.angle < -90.f) {
    r.angle += 90.f;
    std::swap(r.size.width, r.size.height);
  }
  return r;
}

namespace {

// The rows whose ends may be corners of the hull of rows' ends (`left` and
// `right` per row, INT_MAX and INT_MIN where a row has none), rows first
// .. first + count - 1: a row's left end on the convex chain of the left
// ends, or its right end on that of the right ends, points on a straight
// stretch of a chain kept. Bit 1 of `corner[r - first]`: the left end
// may be a corner, bit 2: the right end.
// (Its chain kept per thread, handed in: code built to be placed anywhere
// reaches a thread's own variable through a call into the runtime, which
// the compiler repeats at every use in a loop; a list handed in by
// reference is reached directly. Out of line and not tailored to its
// callers, which keep it so.)
[[gnu::noipa]] void MarkChainCornersIn(std::vector<int>& chain, const std::vector<int>& left,
                                       const std::vector<int>& right, int first, int count,
                                       std::vector<uint8_t>& corner);
void MarkChainCorners(const std::vector<int>& left, const std::vector<int>& right, int first, int count,
                      std::vector<uint8_t>& corner) {
  thread_local std::vector<int> chain;
  MarkChainCornersIn(chain, left, right, first, count, corner);
}
void MarkChainCornersIn(std::vector<int>& chain, const std::vector<int>& left, const std::vector<int>& right,
                        int first, int count, std::vector<uint8_t>& corner) {
  corner.assign(static_cast<size_t>(count), 0);
  for (int side = 0; side < 2; ++side) {
    const std::vector<int>& x = side == 0 ? left : right;
    chain.clear();
    for (int r = first; r < first + count; ++r) {
      if (x[static_cast<size_t>(r)] == INT_MAX || x[static_cast<size_t>(r)] == INT_MIN) continue;
      while (chain.size() >= 2) {
        const int a = chain[chain.size() - 2], b = chain.back();
        const int64_t ax = x[static_cast<size_t>(a)], bx = x[static_cast<size_t>(b)], cx = x[static_cast<size_t>(r)];
        // b against the line from a to r at b's row: inside the chain when
        // it lies strictly towards the middle.
        const int64_t lhs = (bx - ax) * (r - a), rhs = (cx - ax) * static_cast<int64_t>(b - a);
        if (side == 0 ? lhs > rhs : lhs < rhs)
          chain.pop_back();
        else
          break;
      }
      chain.push_back(r);
    }
    for (int r : chain) corner[static_cast<size_t>(r - first)] |= static_cast<uint8_t>(1 << side);
  }
}

}  // namespace

void HullRowEnds(const std::vector<int>& left, const std::vector<int>& right, int top, int bottom,
                 std::vector<cv::Point>& ends) {
  ends.clear();
  if (bottom < top) return;
  thread_local std::vector<int> chainLeft, chainRight;
  thread_local std::vector<uint8_t> corner;
  // Only the ends that may be the hull's corners (or lie on its sides):
  // the others lie inside it and change nothing.
  chainLeft.assign(left.begin() + top, left.begin() + bottom + 1);
  chainRight.assign(right.begin() + top, right.begin() + bottom + 1);
  for (size_t r = 0; r < chainLeft.size(); ++r)
    if (chainLeft[r] > chainRight[r]) chainLeft[r] = INT_MAX, chainRight[r] = INT_MIN;
  MarkChainCorners(chainLeft, chainRight, 0, bottom - top + 1, corner);
  int first = top, last = bottom;
  while (first <= bottom && left[static_cast<size_t>(first)] > right[static_cast<size_t>(first)]) ++first;
  while (last >= first && left[static_cast<size_t>(last)] > right[static_cast<size_t>(last)]) --last;
  for (int y = first; y <= last; ++y) {
    if (left[static_cast<size_t>(y)] > right[static_cast<size_t>(y)]) continue;
    const uint8_t c = corner[static_cast<size_t>(y - top)];
    const bool edgeRow = y == first || y == last;
    if (right[static_cast<size_t>(y)] == left[static_cast<size_t>(y)]) {
      if (edgeRow || c != 0) ends.emplace_back(left[static_cast<size_t>(y)], y);
      continue;
    }
    if (edgeRow || (c & 1)) ends.emplace_back(left[static_cast<size_t>(y)], y);
    if (edgeRow || (c & 2)) ends.emplace_back(right[static_cast<size_t>(y)], y);
  }
}

namespace {
// The lists ContourHull works in, kept per thread from one contour to the
// next.
struct HullScratch {
  std::vector<int> left, right, leftSeen, rightSeen;
  std::vector<uint8_t> corner;
  std::vector<cv::Point> ends;
};
// The work of ContourHull in the lists given (out of line and not
// tailored to its one caller: reached through the reference, not as
// the thread's own at every use in its loops).
[[gnu::noipa]] void ContourHullIn(HullScratch& scratch, const Contour& contour, std::vector<cv::Point>& hull);
}  // namespace

void ContourHull(const Contour& contour, std::vector<cv::Point>& hull) {
  thread_local HullScratch scratch;
  ContourHullIn(scratch, contour, hull);
}

namespace {
void ContourHullIn(HullScratch& scratch, const Contour& contour, std::vector<cv::Point>& hull) {
  const size_t n = contour.size();
  if (n <= kShortContour) {
    cv::convexHull(contour, hull, false, true);
    return;
  }
  int y0 = INT_MAX, y1 = INT_MIN;
  for (const cv::Point& p : contour) {
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const int rows = y1 - y0 + 1;
  std::vector<int>& left = scratch.left;
  std::vector<int>& right = scratch.right;
  std::vector<int>& leftSeen = scratch.leftSeen;
  std::vector<int>& rightSeen = scratch.rightSeen;
  std::vector<uint8_t>& corner = scratch.corner;
  std::vector<cv::Point>& ends = scratch.ends;
  left.assign(static_cast<size_t>(rows), INT_MAX);
  right.assign(static_cast<size_t>(rows), INT_MIN);
  for (const cv::Point& p : contour) {
    const size_t r = static_cast<size_t>(p.y - y0);
    left[r] = std::min(left[r], p.x);
    right[r] = std::max(right[r], p.x);
  }
  // A corner of the hull is its row's leftmost point on the hull's left
  // side or its rightmost on the right side: the rows whose ends lie on the
  // convex chain of the left ends (or of the right ends), points on a
  // straight stretch of the chain kept. Bit 1: the left end may be a
  // corner, bit 2: the right end. A row a contour does not reach has no
  // ends (a contour reaches every row between its top and bottom).
  MarkChainCorners(left, right, 0, rows, corner);
  // The candidates in the contour's order, the top and bottom rows whole (a
  // flat side's inner points are no row's end); each corner counted.
  leftSeen.assign(static_cast<size_t>(rows), 0);
  rightSeen.assign(static_cast<size_t>(rows), 0);
  ends.clear();
  for (const cv::Point& p : contour) {
    const size_t r = static_cast<size_t>(p.y - y0);
    const bool l = p.x == left[r], h = p.x == right[r];
    leftSeen[r] += l;
    rightSeen[r] += h;
    if ((l && (corner[r] & 1)) || (h && (corner[r] & 2)) || p.y == y0 || p.y == y1) ends.push_back(p);
  }
  cv::convexHull(ends, hull, false, true);
  // A corner the contour passes twice (a line a pixel wide) is left to the
  // whole contour.
  for (const cv::Point& v : hull) {
    const size_t r = static_cast<size_t>(v.y - y0);
    const int seen = v.x == left[r] ? leftSeen[r] : (v.x == right[r] ? rightSeen[r] : 2);
    if (seen != 1) {
      cv::convexHull(contour, hull, false, true);
      return;
    }
  }
}
}  // namespace

namespace {
// The rectangles of the long outlines last measured on this thread, with
// their points: a look measures the same blob's outline again and again
// (the square with and without what reaches its border, the body in its
// recogniser's look and in its check), and an outline of the same points,
// in the same order, takes the rectangle measured before.
struct MeasuredOutline {
  std::vector<cv::Point> points;
  cv::RotatedRect rect;
};
constexpr size_t kMeasuredOutlines = 32;
thread_local std::array<MeasuredOutline, kMeasuredOutlines> t_measured;
thread_local size_t t_nextMeasured = 0;
// The outlines are measured, and the blobs within a rectangle searched,
// afresh on this thread (OutlinesMeasuredAfresh).
thread_local bool t_measuredAfresh = false;
}  // namespace

OutlinesMeasuredAfresh::OutlinesMeasuredAfresh() : before_(t_measuredAfresh) { t_measuredAfresh = true; }

OutlinesMeasuredAfresh::~OutlinesMeasuredAfresh() { t_measuredAfresh = before_; }

cv::RotatedRect MinAreaRectOfContour(const Contour& contour) {
  if (contour.size() <= kShortContour) return cv::minAreaRect(contour);
  const size_t bytes = contour.size() * sizeof(cv::Point);
  if (!t_measuredAfresh)
    for (const MeasuredOutline& m : t_measured)
      if (m.points.size() == contour.size() && std::memcmp(m.points.data(), contour.data(), bytes) == 0)
        return m.rect;
  thread_local std::vector<cv::Point> hull;
  ContourHull(contour, hull);
  const cv::RotatedRect rect = cv::minAreaRect(hull);
  if (!t_measuredAfresh) {
    MeasuredOutline& keep = t_measured[t_nextMeasured];
    t_nextMeasured = (t_nextMeasured + 1) % kMeasuredOutlines;
    keep.points.assign(contour.begin(), contour.end());
    keep.rect = rect;
  }
  return rect;
}

cv::RotatedRect MinAreaRectNormalized(const Contour& contour) { return NormalizeRotatedRect(MinAreaRectOfContour(contour)); }


namespace {
// The blobs last searched within a rectangle on this thread: the
// rectangle's pixels and their contours. A look searches the blobs of one
// square within one rectangle more than once (its recogniser; the body
// joined at one end measured; the body's turn by its edges, put off and
// worked out later; the body of the look taken, turned by its edges again),
// and the same pixels within the same rectangle have the same contours.
struct SearchedWithin {
  cv::Rect within;
  cv::Mat pixels;
  ContourList contours;
};
constexpr size_t kSearchesKept = 6;
thread_local std::array<SearchedWithin, kSearchesKept> t_searched;
thread_local size_t t_nextSearched = 0;
}  // namespace

void SearchBlobsWithin(const cv::Mat& binary, const cv::Rect& within, ContourList& contours) {
  if (within.empty()) {
    contours.clear();
    return;
  }
  const cv::Mat part = binary(within);
  const size_t rowBytes = static_cast<size_t>(part.cols);
  if (!t_measuredAfresh)
    for (const SearchedWithin& s : t_searched)
      if (!s.pixels.empty() && s.within == within && [&] {
            for (int y = 0; y < part.rows; ++y)
              if (std::memcmp(s.pixels.ptr(y), part.ptr(y), rowBytes) != 0) return false;
            return true;
          }()) {
        contours = s.contours;
        return;
      }
  // What cv::findContours does (BlobSearch), within the rectangle.
  thread_local cv::Mat store;
  cv::Mat framed = FrameInStore(store, within.size());
  FrameForContours(part, framed);
  contours.clear();
  TraceOuterContoursFramed(framed, within.tl() - cv::Point(1, 1), contours, true);
  if (t_measuredAfresh) return;
  SearchedWithin& keep = t_searched[t_nextSearched];
  t_nextSearched = (t_nextSearched + 1) % kSearchesKept;
  if (keep.pixels.u && keep.pixels.u->refcount > 1) keep.pixels.release();
  part.copyTo(keep.pixels);
  keep.within = within;
  keep.contours = contours;
}

ContourList BlobSearch(const cv::Mat& binary, const cv::Rect* within) {
  ContourList contours;
  if (binary.empty()) return contours;
  if (binary.type() != CV_8UC1) {
    std::vector<cv::Vec4i> hierarchy;
    cv::findContours(binary, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE, cv::Point(0, 0));
    return contours;
  }
  // What cv::findContours does, its framed copy of the picture kept from
  // one search to the next (a fresh one of a square's size would be mapped
  // page by page every frame): the picture framed by one black pixel, the
  // contours traced on it, moved back by that pixel, in the same order.
  thread_local cv::Mat store;
  cv::Mat framed;
  if (within) {
    SearchBlobsWithin(binary, *within, contours);
    return contours;
  }
  framed = FrameInStore(store, binary.size());
  FrameForContours(binary, framed);
  TraceOuterContoursFramed(framed, cv::Point(-1, -1), contours, true);
  return contours;
}

cv::Point RoundPoint(cv::Point2f p) { return {static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y))}; }
cv::Point RoundPoint(cv::Point2d p) { return {static_cast<int>(std::nearbyint(p.x)), static_cast<int>(std::nearbyint(p.y))}; }

cv::Point BlobCentre(const Contour& contour) { return RoundPoint(MinAreaRectOfContour(contour).center); }

cv::Point2f CircleCentre(const Contour& contour, float* radius) {
  cv::Point2f c;
  float r = 0.f;
  // The smallest circle around the points is the one around their convex
  // hull; the library's search slows to tens of milliseconds on long
  // outlines, so it is given the hull.
  if (contour.size() <= 64) {
    cv::minEnclosingCircle(contour, c, r);
  } else {
    thread_local std::vector<cv::Point> hull;
    ContourHull(contour, hull);
    cv::minEnclosingCircle(hull, c, r);
  }
  if (radius) *radius = r;
  return c;
}

cv::Mat ScratchImage(const cv::Mat& like) { return cv::Mat::zeros(like.rows, like.cols, like.type()); }

cv::RotatedRect ReExtract(const cv::Mat& scratch) {
  ContourList contours = BlobSearch(scratch);
  if (contours.empty()) return cv::RotatedRect(cv::Point2f(-1.f, -1.f), cv::Size2f(1.f, 1.f), 0.f);
  return MinAreaRectNormalized(contours[0]);
}

double PointDistance(cv::Point a, cv::Point b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

void DrawClosedHull(cv::Mat& scratch, const std::vector<cv::Point>& points) {
  if (points.empty()) return;
  std::vector<cv::Point> hull;
  cv::convexHull(points, hull, false, true);
  const cv::Scalar white(255, 255, 255, 0);
  const size_t h = hull.size();
  for (size_t i = 0; i < h; ++i) cv::line(scratch, hull[i], hull[(i + 1) % h], white, 1, cv::LINE_8, 0);
}

namespace {

// The pixels the library draws for one 8-connected step of a thick (2)
// outline, caps included, relative to the step's start: a closed outline is
// the union of its steps' pixels, and the library's drawing does not depend
// on where the step lies (whole-pixel points). Index (dy + 1) * 3 + dx + 1.
const std::array<std::vector<cv::Point>, 9>& ThickStepPixels() {
  static const std::array<std::vector<cv::Point>, 9> pixels = [] {
    std::array<std::vector<cv::Point>, 9> out;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        cv::Mat m = cv::Mat::zeros(11, 11, CV_8UC1);
        cv::line(m, cv::Point(5, 5), cv::Point(5 + dx, 5 + dy), cv::Scalar(255), 2, cv::LINE_8, 0);
        std::vector<cv::Point>& v = out[(dy + 1) * 3 + dx + 1];
        for (int y = 0; y < m.rows; ++y)
          for (int x = 0; x < m.cols; ++x)
            if (m.at<uint8_t>(y, x)) v.emplace_back(x - 5, y - 5);
      }
    return out;
  }();
  return pixels;
}

// An outline that can be stamped: two points or more, each step to the
// next at most a pixel either way, every point on the canvas (steps cut by
// the picture's edge are clipped by the library its own way).
bool StampableOutline(const cv::Mat& canvas, const Contour& contour, cv::Point shift) {
  const size_t n = contour.size();
  if (n < 2) return false;
  for (size_t i = 0; i < n; ++i) {
    const cv::Point d = contour[(i + 1) % n] - contour[i];
    if (std::abs(d.x) > 1 || std::abs(d.y) > 1) return false;
    const cv::Point p = contour[i] + shift;
    if (p.x < 0 || p.y < 0 || p.x >= canvas.cols || p.y >= canvas.rows) return false;
  }
  return true;
}

}  // namespace

bool StampThickOutline(cv::Mat& canvas, const Contour& contour, cv::Point shift, uint8_t value) {
  if (!StampableOutline(canvas, contour, shift)) return false;
  const size_t n = contour.size();
  const int cols = canvas.cols, rows = canvas.rows;
  const auto& steps = ThickStepPixels();
  // Points far enough from the canvas's edges take every pixel of their
  // step without a check, by its offset in the canvas's memory.
  int reach = 0;
  for (const auto& v : steps)
    for (const cv::Point& q : v) reach = std::max({reach, std::abs(q.x), std::abs(q.y)});
  const ptrdiff_t stride = static_cast<ptrdiff_t>(canvas.step[0]);
  std::array<std::array<ptrdiff_t, 16>, 9> offsets{};
  std::array<size_t, 9> counts{};
  bool offsetsFit = true;
  for (size_t k = 0; k < 9; ++k) {
    counts[k] = steps[k].size();
    offsetsFit = offsetsFit && counts[k] <= offsets[k].size();
    for (size_t j = 0; j < counts[k] && j < offsets[k].size(); ++j) offsets[k][j] = steps[k][j].y * stride + steps[k][j].x;
  }
  uint8_t* const data = canvas.data;
  for (size_t i = 0; i < n; ++i) {
    const cv::Point p = contour[i] + shift;
    const cv::Point d = contour[(i + 1) % n] - contour[i];
    const size_t k = static_cast<size_t>((d.y + 1) * 3 + d.x + 1);
    if (offsetsFit && p.x >= reach && p.y >= reach && p.x < cols - reach && p.y < rows - reach) {
      uint8_t* const at = data + p.y * stride + p.x;
      for (size_t j = 0; j < counts[k]; ++j) at[offsets[k][j]] = value;
      continue;
    }
    for (const cv::Point& q : steps[k]) {
      const int x = p.x + q.x, y = p.y + q.y;
      if (x >= 0 && y >= 0 && x < cols && y < rows) canvas.ptr<uint8_t>(y)[x] = value;
    }
  }
  return true;
}

bool StampThinOutline(cv::Mat& canvas, const Contour& contour, cv::Point shift, uint8_t value) {
  if (!StampableOutline(canvas, contour, shift)) return false;
  for (const cv::Point& q : contour) canvas.ptr<uint8_t>(q.y + shift.y)[q.x + shift.x] = value;
  return true;
}

void ScratchArea::Line(cv::Point a, cv::Point b) {
  m_lines.emplace_back(a, b);
  m_looseLines = true;
}

void ScratchArea::ClosedHull(const std::vector<cv::Point>& points) {
  if (points.empty()) return;
  std::vector<cv::Point> hull;
  cv::convexHull(points, hull, false, true);
  ClosedPolygon(hull);
}

void ScratchArea::ClosedPolygon(const std::vector<cv::Point>& points) {
  const size_t h = points.size();
  if (h == 0) return;
  for (size_t i = 0; i < h; ++i) m_lines.emplace_back(points[i], points[(i + 1) % h]);
  ++m_polygons;
}

void ScratchArea::Outlines(const ContourList& contours, int thickness) { m_outlines.push_back({&contours, thickness}); }

ContourList ScratchArea::Extract() const {
  ContourList out;
  // The area drawn on, with black round it: lines and outlines reach at
  // most their thickness past their points.
  int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
  auto cover = [&](cv::Point p, int reach) {
    x0 = std::min(x0, p.x - reach);
    y0 = std::min(y0, p.y - reach);
    x1 = std::max(x1, p.x + reach);
    y1 = std::max(y1, p.y + reach);
  };
  constexpr int kMargin = 2;
  for (const auto& [a, b] : m_lines) {
    cover(a, 1 + kMargin);
    cover(b, 1 + kMargin);
  }
  for (const Outline& o : m_outlines)
    for (const Contour& c : *o.contours)
      for (const cv::Point& p : c) cover(p, o.thickness + kMargin);
  if (x0 > x1) return out;
  const cv::Rect area = cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1) & cv::Rect(cv::Point(0, 0), m_square);
  if (area.empty()) return out;
  // Every drawing goes through the library's own clipping at the square's
  // borders; the area shares those borders wherever a drawing reaches them.
  // The canvas is the inside of a picture framed by one black pixel, kept
  // per thread from one search to the next (a fresh one would be mapped
  // page by page every frame): the contours are traced on the framed
  // picture as cv::findContours traces its own framed copy, with nothing
  // copied.
  // The area's size changes from one search to the next: the memory is
  // kept at the largest size met, the picture laid over its start.
  thread_local cv::Mat store;
  const int framedRows = area.height + 2, framedCols = area.width + 2;
  const size_t bytes = static_cast<size_t>(framedRows) * static_cast<size_t>(framedCols);
  if (store.empty() || store.total() < bytes) store.create(1, static_cast<int>(bytes), CV_8UC1);
  cv::Mat framed(framedRows, framedCols, CV_8UC1, store.data);
  framed.setTo(cv::Scalar(0));
  cv::Mat canvas = framed(cv::Rect(1, 1, area.width, area.height));
  const cv::Point shift = -area.tl();
  // Drawn in 1s: the contour search takes the picture as 0 and 1.
  const cv::Scalar white(1, 1, 1, 0);
  for (const Outline& o : m_outlines) {
    for (const Contour& c : *o.contours) {
      if (o.thickness == 2 && StampThickOutline(canvas, c, shift, 1)) continue;
      if (o.thickness == 1 && StampThinOutline(canvas, c, shift, 1)) continue;
      const ContourList one{c};
      cv::drawContours(canvas, one, -1, white, o.thickness, cv::LINE_8, cv::noArray(), INT_MAX, shift);
    }
  }
  for (const auto& [a, b] : m_lines) cv::line(canvas, a + shift, b + shift, white, 1, cv::LINE_8, 0);
  TraceOuterContoursFramed(framed, area.tl() - cv::Point(1, 1), out, true);
  return out;
}

namespace {

// The rectangle of the outer contour of one piece (8-connected) from each
// of its rows' leftmost and rightmost pixels (`left` greater than `right`:
// no pixel in that row) over the rows top..bottom.
cv::RotatedRect RowEndsRectangle(const std::vector<int>& left, const std::vector<int>& right, int top, int bottom) {
  if (bottom < top) return cv::RotatedRect(cv::Point2f(-1.f, -1.f), cv::Size2f(1.f, 1.f), 0.f);
  thread_local std::vector<cv::Point> ends, hull, traced;
  HullRowEnds(left, right, top, bottom, ends);
  // The rectangle depends on where the library's hull of the points
  // starts, and that on the order it is given the corners in: they are
  // given as the contour meets them, from its first pixel (the topmost,
  // leftmost: a corner) down the left side.
  cv::convexHull(ends, hull, false, true);
  const size_t n = hull.size();
  size_t first = 0;
  for (size_t i = 1; i < n; ++i)
    if (hull[i].y < hull[first].y || (hull[i].y == hull[first].y && hull[i].x < hull[first].x)) first = i;
  traced.clear();
  for (size_t i = 0; i < n; ++i) traced.push_back(hull[(first + n - i) % n]);
  return MinAreaRectNormalized(traced);
}

// Whether the whole-pixel point lies inside the closed polygon through the
// contour's points (not on it): the points are 8-neighbours one after the
// other, so no whole-pixel point lies on a side but its ends, and a path
// of 4-neighbour steps from inside to outside passes through one of them.
bool InsideOutline(const Contour& contour, cv::Point p) {
  bool inside = false;
  const size_t n = contour.size();
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const cv::Point a = contour[i], b = contour[j];
    if (a == p) return false;
    if ((a.y > p.y) != (b.y > p.y)) {
      // Where the side crosses the point's row, against the point: the
      // sign of (b - a) x (p - a) over the side's direction.
      const int64_t cross = static_cast<int64_t>(b.x - a.x) * (p.y - a.y) - static_cast<int64_t>(p.x - a.x) * (b.y - a.y);
      if ((b.y > a.y) ? cross > 0 : cross < 0) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

cv::RotatedRect ScratchArea::PieceRectangle(const std::vector<std::vector<cv::Point>>& pixels) const {
  const int rows = m_square.height;
  thread_local std::vector<int> left, right;
  left.assign(static_cast<size_t>(rows), INT_MAX);
  right.assign(static_cast<size_t>(rows), INT_MIN);
  int top = rows, bottom = -1;
  for (const std::vector<cv::Point>& line : pixels)
    for (const cv::Point& p : line) {
      left[p.y] = std::min(left[p.y], p.x);
      right[p.y] = std::max(right[p.y], p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
  return RowEndsRectangle(left, right, top, bottom);
}

bool ScratchArea::OneOutlineRectangle(cv::RotatedRect& out) const {
  // One outline of thickness 2 and, at most, one closed polygon of a
  // single point (the hull of one centre).
  if (m_outlines.size() != 1 || m_outlines[0].thickness != 2 || m_outlines[0].contours->size() != 1 || m_looseLines)
    return false;
  if (!(m_lines.empty() && m_polygons == 0) && !(m_lines.size() == 1 && m_polygons == 1 && m_lines[0].first == m_lines[0].second))
    return false;
  const Contour& c = (*m_outlines[0].contours)[0];
  const size_t n = c.size();
  const int cols = m_square.width, rows = m_square.height;
  if (n < 2) return false;
  const cv::Rect inside(cv::Point(0, 0), m_square);
  for (size_t i = 0; i < n; ++i) {
    const cv::Point d = c[(i + 1) % n] - c[i];
    if (std::abs(d.x) > 1 || std::abs(d.y) > 1 || !inside.contains(c[i])) return false;
  }
  // The outline's pixels (as StampThickOutline sets them, cut by the
  // square's edges) by rows: the piece they make is connected (each step's
  // pixels hold both its ends).
  const auto& steps = ThickStepPixels();
  thread_local std::vector<int> left, right;
  left.assign(static_cast<size_t>(rows), INT_MAX);
  right.assign(static_cast<size_t>(rows), INT_MIN);
  int top = rows, bottom = -1;
  const bool withPoint = !m_lines.empty();
  const cv::Point point = withPoint ? m_lines[0].first : cv::Point(-1, -1);
  // Each step's pixels row by row: the first and last offset along each
  // row offset from -2 to 2 (none: first above last).
  struct StepRows {
    int first[5], last[5];
  };
  // (Only where every step's pixels lie within two of its start.)
  static bool stepsNear = true;
  static const std::array<StepRows, 9> stepRows = [] {
    std::array<StepRows, 9> out{};
    for (size_t k = 0; k < 9; ++k) {
      for (int r = 0; r < 5; ++r) out[k].first[r] = INT_MAX, out[k].last[r] = INT_MIN;
      for (const cv::Point& q : ThickStepPixels()[k]) {
        if (std::abs(q.x) > 2 || std::abs(q.y) > 2) {
          stepsNear = false;
          continue;
        }
        out[k].first[q.y + 2] = std::min(out[k].first[q.y + 2], q.x);
        out[k].last[q.y + 2] = std::max(out[k].last[q.y + 2], q.x);
      }
    }
    return out;
  }();
  bool pointOnOutline = false;
  for (size_t i = 0; i < n; ++i) {
    const cv::Point d = c[(i + 1) % n] - c[i];
    const size_t k = static_cast<size_t>((d.y + 1) * 3 + d.x + 1);
    const cv::Point at = c[i];
    if (stepsNear && at.x >= 2 && at.y >= 2 && at.x < cols - 2 && at.y < rows - 2 &&
        (std::abs(at.x - point.x) > 2 || std::abs(at.y - point.y) > 2)) {
      // Away from the square's edges and the point: a row's pixels count
      // by their ends alone.
      const StepRows& sr = stepRows[k];
      for (int r = 0; r < 5; ++r) {
        if (sr.first[r] > sr.last[r]) continue;
        const size_t y = static_cast<size_t>(at.y + r - 2);
        left[y] = std::min(left[y], at.x + sr.first[r]);
        right[y] = std::max(right[y], at.x + sr.last[r]);
      }
      top = std::min(top, at.y - 2);
      bottom = std::max(bottom, at.y + 2);
      continue;
    }
    for (const cv::Point& q : steps[k]) {
      const int x = at.x + q.x, y = at.y + q.y;
      if (x < 0 || y < 0 || x >= cols || y >= rows) continue;
      if (x < left[y]) left[y] = x;
      if (x > right[y]) right[y] = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
      if (x == point.x && y == point.y) pointOnOutline = true;
    }
  }
  // The rows a step reaches without a pixel in them are left empty: top
  // and bottom are the first and last rows with pixels.
  while (top <= bottom && left[static_cast<size_t>(top)] > right[static_cast<size_t>(top)]) ++top;
  while (bottom >= top && left[static_cast<size_t>(bottom)] > right[static_cast<size_t>(bottom)]) --bottom;
  // The point is part of the piece, or lies inside the outline (in a hole
  // of the piece, or joined to it from inside: either way the outer
  // contour is the piece's). Anywhere else it is a contour of its own,
  // met after the piece: left to the picture.
  if (withPoint && (!inside.contains(point) || (!pointOnOutline && !InsideOutline(c, point)))) return false;
  out = RowEndsRectangle(left, right, top, bottom);
  return true;
}

cv::RotatedRect ScratchArea::ReExtract() const {
  const cv::Rect inside(cv::Point(0, 0), m_square);
  const bool whole = std::all_of(m_lines.begin(), m_lines.end(),
                                 [&](const auto& l) { return inside.contains(l.first) && inside.contains(l.second); });
  // One closed polygon alone is one piece: its sides share their corners.
  // (Lines drawn one by one may touch or not, and where a line is a pixel
  // wide the contour passes its pixels twice: left to the picture.)
  if (m_outlines.empty() && !m_looseLines && m_polygons == 1 && whole) {
    // The pixels the library's line drawing sets.
    thread_local std::vector<std::vector<cv::Point>> pixels;
    pixels.resize(m_lines.size());
    for (size_t k = 0; k < m_lines.size(); ++k) {
      pixels[k].clear();
      cv::LineIterator it(m_square, m_lines[k].first, m_lines[k].second, 8, true);
      for (int i = 0; i < it.count; ++i, ++it) pixels[k].push_back(it.pos());
    }
    return PieceRectangle(pixels);
  }
  // One outline (and the point of one centre): its piece's rectangle from
  // its pixels' rows, without a picture.
  cv::RotatedRect one;
  if (OneOutlineRectangle(one)) return one;
  const ContourList contours = Extract();
  if (contours.empty()) return cv::RotatedRect(cv::Point2f(-1.f, -1.f), cv::Size2f(1.f, 1.f), 0.f);
  return MinAreaRectNormalized(contours[0]);
}

ConvexPolygonDepth::ConvexPolygonDepth(const std::vector<cv::Point>& polygon) : m_polygon(polygon) {
  int64_t area2 = 0;
  const size_t n = polygon.size();
  for (size_t i = 0; i < n; ++i) {
    const cv::Point a = polygon[i], b = polygon[(i + 1) % n];
    area2 += static_cast<int64_t>(a.x) * b.y - static_cast<int64_t>(b.x) * a.y;
  }
  m_turn = n < 3 ? 0 : (area2 > 0 ? 1 : (area2 < 0 ? -1 : 0));
}

bool ConvexPolygonDepth::AtLeast(cv::Point p, int depth) const {
  if (m_turn == 0) return false;
  const size_t n = m_polygon.size();
  const int64_t d2 = static_cast<int64_t>(depth) * depth;
  for (size_t i = 0; i < n; ++i) {
    const cv::Point a = m_polygon[i], b = m_polygon[(i + 1) % n];
    const int64_t ex = b.x - a.x, ey = b.y - a.y;
    // The side's cross product with the point: its distance from the
    // side's line times the side's length, positive on the inside.
    const int64_t cross = m_turn * (ex * (static_cast<int64_t>(p.y) - a.y) - ey * (static_cast<int64_t>(p.x) - a.x));
    if (cross <= 0 || cross * cross < d2 * (ex * ex + ey * ey)) return false;
  }
  return true;
}

std::vector<cv::Point> CentresForHull(const ContourList& contours) {
  const size_t n = contours.size();
  std::vector<cv::Point> out;
  if (n < 8) {
    for (const Contour& c : contours) out.push_back(BlobCentre(c));
    return out;
  }
  // A centre lies inside its blob's bounding box. The blobs whose box middles
  // span the crowd give a hull that lies inside the hull of all centres; a
  // box deep inside that hull holds a centre that is no corner of it.
  std::vector<cv::Rect> boxes(n);
  std::vector<cv::Point> middles(n);
  for (size_t i = 0; i < n; ++i) {
    boxes[i] = cv::boundingRect(contours[i]);
    middles[i] = cv::Point(boxes[i].x + boxes[i].width / 2, boxes[i].y + boxes[i].height / 2);
  }
  std::vector<int> outerIdx;
  cv::convexHull(middles, outerIdx, false, false);
  std::vector<char> known(n, 0);
  std::vector<cv::Point> centre(n);
  std::vector<cv::Point> inner;
  for (int i : outerIdx) {
    known[i] = 1;
    centre[i] = BlobCentre(contours[i]);
    inner.push_back(centre[i]);
  }
  std::vector<cv::Point> polygon;
  cv::convexHull(inner, polygon, false, true);
  const ConvexPolygonDepth inside(polygon);
  std::vector<char> keep(n, 1);
  for (size_t i = 0; i < n; ++i) {
    if (known[i]) continue;
    bool deep = polygon.size() >= 3;
    const cv::Rect& b = boxes[i];
    const cv::Point corners[4] = {{b.x, b.y}, {b.x + b.width - 1, b.y}, {b.x, b.y + b.height - 1},
                                  {b.x + b.width - 1, b.y + b.height - 1}};
    for (int k = 0; deep && k < 4; ++k) deep = inside.AtLeast(corners[k], 1);
    if (deep)
      keep[i] = 0;
    else
      centre[i] = BlobCentre(contours[i]);
  }
  for (size_t i = 0; i < n; ++i)
    if (keep[i]) out.push_back(centre[i]);
  return out;
}

ContourList OutlinesReachingTheHull(const ContourList& contours, const std::vector<cv::Point>& centres, int thickness) {
  std::vector<cv::Point> hull;
  if (!centres.empty()) cv::convexHull(centres, hull, false, true);
  if (hull.size() < 3) return contours;
  const ConvexPolygonDepth inside(hull);
  // An outline's pixels lie within `thickness` of its points; a line's
  // pixels within a pixel of the line. Kept out of the hull's lines' reach
  // with two pixels to spare, they never touch the outside.
  const int reach = thickness + 2;
  const int depth = 3;
  ContourList kept;
  kept.reserve(contours.size());
  for (const Contour& c : contours) {
    const cv::Rect box = cv::boundingRect(c);
    const cv::Point corners[4] = {{box.x - reach, box.y - reach},
                                  {box.x + box.width - 1 + reach, box.y - reach},
                                  {box.x - reach, box.y + box.height - 1 + reach},
                                  {box.x + box.width - 1 + reach, box.y + box.height - 1 + reach}};
    // Inside distance is concave over a convex polygon: the box is deep
    // inside when its four corners are.
    bool deep = true;
    for (const cv::Point& q : corners)
      if (!inside.AtLeast(q, depth)) {
        deep = false;
        break;
      }
    if (!deep) kept.push_back(c);
  }
  return kept;
}

double RectLongSideAngle(const cv::RotatedRect& rect) {
  cv::Point2f p[4];
  rect.points(p);
  const double d01 = PointDistance(RoundPoint(p[0]), RoundPoint(p[1]));
  const double d12 = PointDistance(RoundPoint(p[1]), RoundPoint(p[2]));
  double dx, dy;
  if (d01 >= d12) {
    dx = static_cast<double>(p[0].x) - p[1].x;
    dy = static_cast<double>(p[0].y) - p[1].y;
  } else {
    dx = static_cast<double>(p[1].x) - p[2].x;
    dy = static_cast<double>(p[1].y) - p[2].y;
  }
  return std::atan(dy / (dx + 1e-10)) * 180.0 / CV_PI;
}

double NormalizeRectAngle(double angle, cv::Point2f p, cv::Point2f q) {
  bool keep;
  if (angle >= 0.0 && angle < 90.0)
    keep = p.x > q.x;
  else if (angle == 90.0)
    keep = p.y > q.y;
  else if (angle == -90.0)
    keep = q.y > p.y;
  else
    keep = p.x > q.x;
  return keep ? angle : angle + 180.0;
}

double AngleDifference(cv::Point a, cv::Point b, cv::Point o) {
  const double alpha = std::atan2(static_cast<double>(a.y - o.y), static_cast<double>(a.x - o.x));
  const double beta = std::atan2(static_cast<double>(b.y - o.y), static_cast<double>(b.x - o.x));
  double d = alpha - beta;
  if (d > CV_PI) d -= 2 * CV_PI;
  if (d < -CV_PI) d += 2 * CV_PI;
  return std::fabs(d) * 180.0 / CV_PI;
}

double VertexAngleCosine(cv::Point a, cv::Point b, cv::Point o) {
  const double dx1 = a.x - o.x, dy1 = a.y - o.y;
  const double dx2 = b.x - o.x, dy2 = b.y - o.y;
  return (dx1 * dx2 + dy1 * dy2) / std::sqrt((dx1 * dx1 + dy1 * dy1) * (dx2 * dx2 + dy2 * dy2) + 1e-10);
}

std::vector<cv::Point> OrderQuadCorners(const std::vector<cv::Point>& points) {
  if (points.size() < 4) return points;
  const cv::Point p0 = points[0], p1 = points[1], p2 = points[2], p3 = points[3];
  const double d1 = PointDistance(p0, p1), d2 = PointDistance(p0, p2), d3 = PointDistance(p0, p3);
  if (d1 > d2 && d1 > d3) return {p0, p2, p1, p3};
  if (d2 > d1 && d2 > d3) return {p0, p1, p2, p3};
  return {p0, p1, p3, p2};
}

EnclosingCircle FindLargestEnclosingCircle(const ContourList& contours) {
  EnclosingCircle result;
  double best = 0.0;
  for (const Contour& c : contours) {
    if (c.empty()) continue;
    float r = 0.f;
    const cv::Point2f centre = CircleCentre(c, &r);
    const double area = cv::contourArea(c);
    if (area > best) {
      best = area;
      result.centre = centre;
      result.radius = r;
    }
  }
  return result;
}

std::vector<int> PickRankedIndices(const std::vector<double>& values, int count, bool largest) {
  const int n = static_cast<int>(values.size());
  const int k = std::max(0, std::min(count, n));
  // Only the first k ranks are needed: the values in rank order, as a full
  // sort would give them.
  std::vector<double> ranked = values;
  if (largest)
    std::partial_sort(ranked.begin(), ranked.begin() + k, ranked.end(), std::greater<double>());
  else
    std::partial_sort(ranked.begin(), ranked.begin() + k, ranked.end());
  std::vector<int> picked;
  std::vector<bool> used(values.size(), false);
  for (int pass = 0; pass < k; ++pass) {
    const double v = ranked[pass];
    for (int i = 0; i < n; ++i) {
      if (!used[i] && values[i] == v) {
        used[i] = true;
        picked.push_back(i);
        break;
      }
    }
  }
  return picked;
}

}  // namespace smt::vision

namespace smt::vision {

namespace {

// The library's own sums of the moments up to the second order, in its
// order: tiles of 32 x 32, each summed row by row in its own coordinates,
// then moved to the tile's place. `span(y)` gives the columns [first, last)
// of row y that may weigh anything, `weight(y, x)` the weight of a pixel,
// `zero16(y, x)` true when the 16 pixels from x on all weigh 0. A pixel of
// weight 0 adds exact zeros, so it is skipped; so is a tile of them.
template <class Span, class Weight, class Zero16>
cv::Moments TiledSecondMoments(int rows, int cols, Span span, Weight weight, Zero16 zero16) {
  constexpr int kTile = 32;
  double m00 = 0, m10 = 0, m01 = 0, m20 = 0, m11 = 0, m02 = 0;
  for (int ty = 0; ty < rows; ty += kTile) {
    const int th = std::min(kTile, rows - ty);
    for (int tx = 0; tx < cols; tx += kTile) {
      const int tw = std::min(kTile, cols - tx);
      double mom0 = 0, mom1 = 0, mom2 = 0, mom3 = 0, mom4 = 0, mom5 = 0;
      bool any = false;
      for (int y = 0; y < th; ++y) {
        const std::pair<int, int> run = span(ty + y);
        const int x0 = std::max(run.first, tx) - tx, x1 = std::min(run.second, tx + tw) - tx;
        double s0 = 0, s1 = 0, s2 = 0;
        bool row = false;
        for (int x = x0; x < x1;) {
          if (x + 16 <= x1 && zero16(ty + y, tx + x)) {
            x += 16;
            continue;
          }
          for (const int end = std::min(x + 16, x1); x < end; ++x) {
            const float w = weight(ty + y, tx + x);
            if (w == 0.f) continue;
            const double v = w;
            const double xp = x * v;
            s0 += v;
            s1 += xp;
            s2 += xp * x;
            row = true;
          }
        }
        if (!row) continue;
        any = true;
        const double py = y * s0, sy = y * y;
        mom5 += s0 * sy;
        mom4 += s1 * y;
        mom3 += s2;
        mom2 += py;
        mom1 += s1;
        mom0 += s0;
      }
      if (!any) continue;
      const double xm = tx * mom0, ym = ty * mom0;
      m00 += mom0;
      m10 += mom1 + xm;
      m01 += mom2 + ym;
      m20 += mom3 + tx * (mom1 * 2 + xm);
      m11 += mom4 + tx * (mom2 + ym) + ty * mom1;
      m02 += mom5 + ty * (mom2 * 2 + ym);
    }
  }
  return cv::Moments(m00, m10, m01, m20, m11, m02, 0, 0, 0, 0);
}

// The weights as whole numbers of 2^-kWeightBits: where every weight is
// one (each lies in 0..1), every sum the tiles above take, row by row and
// tile by tile, is one too and stays below 2^53 of them (a tile's largest,
// the sum of weight times the row's square over its 32 x 32 pixels, is
// below 2^18.4): exact in a double, whatever the order. The tiles' sums
// are then taken in whole numbers, in any order, and are the same to the
// last bit.
constexpr int kWeightBits = 34;

bool WholeWeights(const std::array<float, 256>& lut, std::array<int64_t, 256>& units) {
  for (size_t i = 0; i < lut.size(); ++i) {
    const double w = std::ldexp(static_cast<double>(lut[i]), kWeightBits);
    if (!(w >= 0.0 && w <= std::ldexp(1.0, kWeightBits)) || w != std::floor(w)) return false;
    units[i] = static_cast<int64_t>(w);
  }
  return true;
}

// TiledSecondMoments with whole-number weights (`units(y, x)`, of
// 2^-kWeightBits each), summed as whole numbers per tile. `full16(y, x)`:
// the 16 pixels from x on all weigh `full` (their sums in one step).
template <class Span, class Units, class Zero16, class Full16>
cv::Moments TiledSecondMomentsWhole(int rows, int cols, Span span, Units units, Zero16 zero16, Full16 full16,
                                    int64_t full) {
  constexpr int kTile = 32;
  double m00 = 0, m10 = 0, m01 = 0, m20 = 0, m11 = 0, m02 = 0;
  for (int ty = 0; ty < rows; ty += kTile) {
    const int th = std::min(kTile, rows - ty);
    for (int tx = 0; tx < cols; tx += kTile) {
      const int tw = std::min(kTile, cols - tx);
      int64_t t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, t5 = 0;
      for (int y = 0; y < th; ++y) {
        const std::pair<int, int> run = span(ty + y);
        const int x0 = std::max(run.first, tx) - tx, x1 = std::min(run.second, tx + tw) - tx;
        int64_t r0 = 0, r1 = 0, r2 = 0;
        for (int x = x0; x < x1;) {
          if (x + 16 <= x1 && zero16(ty + y, tx + x)) {
            x += 16;
            continue;
          }
          if (x + 16 <= x1 && full16(ty + y, tx + x)) {
            // 0 + .. + 15 = 120, 0 + .. + 15^2 = 1240.
            const int64_t xx = x;
            r0 += 16 * full;
            r1 += full * (16 * xx + 120);
            r2 += full * (16 * xx * xx + 240 * xx + 1240);
            x += 16;
            continue;
          }
          for (const int end = std::min(x + 16, x1); x < end; ++x) {
            const int64_t u = units(ty + y, tx + x);
            r0 += u;
            r1 += u * x;
            r2 += u * x * x;
          }
        }
        t0 += r0;
        t1 += r1;
        t2 += r0 * y;
        t3 += r2;
        t4 += r1 * y;
        t5 += r0 * y * y;
      }
      if (t0 == 0) continue;
      const double mom0 = std::ldexp(static_cast<double>(t0), -kWeightBits);
      const double mom1 = std::ldexp(static_cast<double>(t1), -kWeightBits);
      const double mom2 = std::ldexp(static_cast<double>(t2), -kWeightBits);
      const double mom3 = std::ldexp(static_cast<double>(t3), -kWeightBits);
      const double mom4 = std::ldexp(static_cast<double>(t4), -kWeightBits);
      const double mom5 = std::ldexp(static_cast<double>(t5), -kWeightBits);
      const double xm = tx * mom0, ym = ty * mom0;
      m00 += mom0;
      m10 += mom1 + xm;
      m01 += mom2 + ym;
      m20 += mom3 + tx * (mom1 * 2 + xm);
      m11 += mom4 + tx * (mom2 + ym) + ty * mom1;
      m02 += mom5 + ty * (mom2 * 2 + ym);
    }
  }
  return cv::Moments(m00, m10, m01, m20, m11, m02, 0, 0, 0, 0);
}

}  // namespace

cv::Moments SecondMoments(const cv::Mat& weight) {
  CV_Assert(weight.type() == CV_32FC1);
  return TiledSecondMoments(
      weight.rows, weight.cols, [&](int) { return std::pair<int, int>(0, weight.cols); },
      [&](int y, int x) { return weight.ptr<float>(y)[x]; }, [](int, int) { return false; });
}

std::array<float, 256> LevelWeights(double scale, double shift) {
  // The library's conversion of every grey level (each element goes through
  // the same arithmetic wherever it lies in a row), then clipped to 0..1 as
  // its thresholds clip (above 1: 1; not above 0: 0).
  thread_local cv::Mat levels, converted;
  if (levels.empty()) {
    levels.create(1, 256, CV_8U);
    for (int i = 0; i < 256; ++i) levels.at<uchar>(0, i) = static_cast<uchar>(i);
  }
  levels.convertTo(converted, CV_32F, scale, shift);
  std::array<float, 256> w{};
  for (int i = 0; i < 256; ++i) {
    float v = converted.at<float>(0, i);
    v = v > 1.0f ? 1.0f : v;
    w[static_cast<size_t>(i)] = v > 0.0f ? v : 0.0f;
  }
  return w;
}

namespace {

// The first and last set byte of a row of 0 and 255, [first, last + 1);
// {0, 0} when none.
std::pair<int, int> RowSpan(const uint8_t* row, int width) {
  const size_t w = static_cast<size_t>(width);
  const uint8_t* first = static_cast<const uint8_t*>(std::memchr(row, 0xFF, w));
  if (!first) return {0, 0};
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(first, 0, w - static_cast<size_t>(first - row)));
  if (!end) end = row + width;
  // A row of a filled disc is one run; any other row is read to its end.
  if (std::memchr(end, 0xFF, w - static_cast<size_t>(end - row))) {
    end = row + width;
    while (end[-1] == 0) --end;
  }
  return {static_cast<int>(first - row), static_cast<int>(end - row)};
}

struct GreySums {
  uint64_t partCount = 0, partSum = 0, allSum = 0;
};

// Over columns [x0, x1) of a row: the part's pixels (binary 255) and their
// grey sum, and the grey sum of all. Whole numbers: any order of summing
// gives the same.
GreySums SumPartAndAll(const uint8_t* g, const uint8_t* b, int x0, int x1) {
  GreySums s;
  int x = x0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi8(1);
  __m128i pc = zero, ps = zero, ts = zero;
  for (; x + 16 <= x1; x += 16) {
    const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    pc = _mm_add_epi64(pc, _mm_sad_epu8(_mm_and_si128(bv, one), zero));
    ps = _mm_add_epi64(ps, _mm_sad_epu8(_mm_and_si128(gv, bv), zero));
    ts = _mm_add_epi64(ts, _mm_sad_epu8(gv, zero));
  }
  alignas(16) uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), pc);
  s.partCount = lanes[0] + lanes[1];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ps);
  s.partSum = lanes[0] + lanes[1];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), ts);
  s.allSum = lanes[0] + lanes[1];
#endif
  // The binary square is 0 or 255: g & b is the grey of a part pixel.
  for (; x < x1; ++x) {
    s.partCount += b[x] & 1u;
    s.partSum += g[x] & b[x];
    s.allSum += g[x];
  }
  return s;
}

// The grey levels of weight 0: all up to a level (a part brighter than its
// ground), all from a level on (darker), or neither (no block is skipped).
struct ZeroLevels {
  enum class Kind { None, UpTo, From } kind = Kind::None;
  uint8_t level = 0;
  bool All16(const uint8_t* p) const {
#if defined(__SSE2__)
    if (kind == Kind::None) return false;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i l = _mm_set1_epi8(static_cast<char>(level));
    // Saturating differences: 0 for every byte not above (UpTo) or not
    // below (From) the level.
    const __m128i d = kind == Kind::UpTo ? _mm_subs_epu8(v, l) : _mm_subs_epu8(l, v);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(d, _mm_setzero_si128())) == 0xFFFF;
#else
    (void)p;
    return false;
#endif
  }
};

// The grey levels of weight `value`, as ZeroLevels tells those of 0.
ZeroLevels LevelsWeighing(const std::array<float, 256>& lut, float value) {
  ZeroLevels z;
  int upTo = -1;
  while (upTo < 255 && lut[static_cast<size_t>(upTo + 1)] == value) ++upTo;
  bool restWeighs = true;
  for (int i = upTo + 1; i < 256; ++i) restWeighs = restWeighs && lut[static_cast<size_t>(i)] != value;
  if (upTo >= 0 && restWeighs) {
    z.kind = ZeroLevels::Kind::UpTo;
    z.level = static_cast<uint8_t>(upTo);
    return z;
  }
  int from = 256;
  while (from > 0 && lut[static_cast<size_t>(from - 1)] == value) --from;
  bool belowWeighs = true;
  for (int i = 0; i < from; ++i) belowWeighs = belowWeighs && lut[static_cast<size_t>(i)] != value;
  if (from <= 255 && belowWeighs) {
    z.kind = ZeroLevels::Kind::From;
    z.level = static_cast<uint8_t>(from);
  }
  return z;
}

ZeroLevels ZeroWeightLevels(const std::array<float, 256>& lut) { return LevelsWeighing(lut, 0.f); }

}  // namespace

void RefineTurnByMoments(const cv::Mat& grey, const cv::Mat& binary, cv::RotatedRect& rect, double limitDeg) {
  if (grey.empty() || binary.empty() || grey.size() != binary.size() || grey.type() != CV_8UC1 ||
      binary.type() != CV_8UC1 || rect.size.width <= 0 || rect.size.height <= 0)
    return;
  // A disc round the found part: its angle field may name either side.
  // Only the disc's bounding box is looked at (nothing outside the disc
  // counts), a small part of the searched square.
  const double radius = 0.5 * std::hypot(rect.size.width, rect.size.height) * 1.05 + 3.0;
  const cv::Point centre = RoundPoint(rect.center);
  const int r = static_cast<int>(std::ceil(radius));
  const cv::Rect box = cv::Rect(centre.x - r - 1, centre.y - r - 1, 2 * r + 3, 2 * r + 3) & cv::Rect(0, 0, binary.cols, binary.rows);
  if (box.empty()) return;
  const cv::Mat greyBox = grey(box), binaryBox = binary(box);
  // Each row of the filled disc is one run of pixels: found once, then
  // only the run is looked at. The runs depend on the box's size, the
  // disc's centre in it and its radius alone: kept per thread with them,
  // and the disc drawn again only where one of them differs (the looks at
  // one part give the same disc many times).
  struct DiscRuns {
    cv::Size box{-1, -1};
    cv::Point centre;
    int radius = -1;
    std::vector<std::pair<int, int>> runs;
    KeptPicture disc;
  };
  thread_local DiscRuns kept;
  if (kept.box != box.size() || kept.centre != centre - box.tl() || kept.radius != r) {
    kept.box = cv::Size(-1, -1);
    cv::Mat& disc = kept.disc.Sized(box.size(), CV_8UC1);
    disc.setTo(0);
    cv::circle(disc, centre - box.tl(), r, cv::Scalar(255), cv::FILLED);
    kept.runs.assign(static_cast<size_t>(box.height), {0, 0});
    for (int y = 0; y < box.height; ++y) kept.runs[static_cast<size_t>(y)] = RowSpan(disc.ptr<uint8_t>(y), box.width);
    kept.box = box.size();
    kept.centre = centre - box.tl();
    kept.radius = r;
  }
  const std::vector<std::pair<int, int>>& runs = kept.runs;
  // Part and ground inside the disc: counts and grey sums in one pass.
  uint64_t partCount = 0, discCount = 0, partSum = 0, discSum = 0;
  for (int y = 0; y < box.height; ++y) {
    const GreySums sums = SumPartAndAll(greyBox.ptr<uint8_t>(y), binaryBox.ptr<uint8_t>(y), runs[y].first, runs[y].second);
    partCount += sums.partCount;
    partSum += sums.partSum;
    discCount += static_cast<uint64_t>(runs[y].second - runs[y].first);
    discSum += sums.allSum;
  }
  const uint64_t groundCount = discCount - partCount, groundSum = discSum - partSum;
  if (partCount < 20 || groundCount < 20) return;
  // Each pixel weighs by how much of it the part covers (edges are partly
  // covered), from the grey levels of the part and of the ground round it.
  const double fg = static_cast<double>(partSum) * (1.0 / static_cast<double>(partCount));
  const double bg = static_cast<double>(groundSum) * (1.0 / static_cast<double>(groundCount));
  if (std::fabs(fg - bg) < 10.0) return;
  // The weights of the grey levels, clipped to 0..1; nothing outside the
  // disc. The moments are summed straight from the grey picture.
  const std::array<float, 256> lut = LevelWeights(1.0 / (fg - bg), -bg / (fg - bg));
  // Central moments do not depend on where the box lies in the square.
  const ZeroLevels zero = ZeroWeightLevels(lut);
  std::array<int64_t, 256> units;
  // The levels of the whole weight (the part's own grey and beyond it).
  const ZeroLevels full = LevelsWeighing(lut, 1.f);
  const cv::Moments m =
      WholeWeights(lut, units)
          ? TiledSecondMomentsWhole(
                box.height, box.width, [&](int y) { return runs[static_cast<size_t>(y)]; },
                [&](int y, int x) { return units[greyBox.ptr<uint8_t>(y)[x]]; },
                [&](int y, int x) { return zero.All16(greyBox.ptr<uint8_t>(y) + x); },
                [&](int y, int x) { return full.All16(greyBox.ptr<uint8_t>(y) + x); },
                int64_t{1} << kWeightBits)
          : TiledSecondMoments(
                box.height, box.width, [&](int y) { return runs[static_cast<size_t>(y)]; },
                [&](int y, int x) { return lut[greyBox.ptr<uint8_t>(y)[x]]; },
                [&](int y, int x) { return zero.All16(greyBox.ptr<uint8_t>(y) + x); });
  if (m.m00 < 20.0) return;
  const double a = m.mu20 / m.m00, b = m.mu11 / m.m00, c = m.mu02 / m.m00;
  const double mean = 0.5 * (a + c), spread = std::sqrt(0.25 * (a - c) * (a - c) + b * b);
  const double major = mean + spread, minor = mean - spread;
  if (minor <= 0.0 || major < 1.3 * minor) return;  // too nearly square to tell
  const double axis = 0.5 * std::atan2(2.0 * b, a - c) * 180.0 / CV_PI;
  double d = std::fmod(axis - rect.angle, 90.0);
  if (d > 45.0) d -= 90.0;
  if (d <= -45.0) d += 90.0;
  if (std::fabs(d) < limitDeg) rect.angle = static_cast<float>(rect.angle + d);
}

}  // namespace smt::vision
