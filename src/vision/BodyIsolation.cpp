// A part's body alone (KeepInnerPart: apart from the square's border and
// the shadows of its leads), the outer contours of a binary square, and a
// body's turn from its edges.
#include "vision/PartRecognizersInternal.h"


#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vision/BlobLabels.h"
#include "vision/HuberLineFit.h"
#include "vision/OuterContours.h"
#include "vision/PartCheck.h"
#include "vision/PixelRuns.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SquareOpening.h"
#include "vision/VisionSlots.h"

namespace smt::vision::detail {

namespace {

// The lists KeepInnerPart works in, kept per thread from one call to the
// next: the blobs as labelled runs (the library's labels, no label
// picture), and the body's runs before and after its opening.
struct InnerPartScratch {
  BlobRuns blobs;
  cv::Mat stats, centroids;
  PixelRuns body, openedBody;
  // A blob that reaches the border, opened, and its pieces labelled; the
  // piece clear of the border taken as the body (in its window).
  PixelRuns joined, joinedOpened, piece;
  BlobRuns pieces;
  cv::Mat pieceStats, pieceCentroids;
};

// The runs of blob `label` of `blobs` in the window of rows y0..y1-1 and
// columns from x0 (the window's own coordinates, `cols` wide).
void BlobRunsInWindow(const BlobRuns& blobs, int label, int x0, int y0, int y1, int cols, PixelRuns& out) {
  out.rows = y1 - y0;
  out.cols = cols;
  out.runs.clear();
  out.starts.assign(static_cast<size_t>(out.rows) + 1, 0);
  for (int y = y0; y < y1; ++y) {
    out.starts[static_cast<size_t>(y - y0)] = out.runs.size();
    for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
      const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
      if (r.label == label) out.runs.emplace_back(r.x0 - x0, r.x1 - x0);
    }
  }
  out.starts[static_cast<size_t>(out.rows)] = out.runs.size();
}
// The work of KeepInnerPart (below) in the lists given. Out of line and
// not tailored to its one caller: code built to be placed anywhere
// reaches a thread's own variable through a call into the runtime, which
// the compiler repeats at every use in the loops; lists handed in by
// reference are reached directly.
[[gnu::noipa]] uint64_t KeepInnerPartIn(InnerPartScratch& scratch, const cv::Mat& binary, int bodyKernel,
                                        cv::Mat& out, uint64_t* keptOut, cv::Rect* keptBox, SquareLabels* labelled,
                                        PixelRuns* keptRuns, BorderPiece* fromBorder);

}  // namespace

// The part apart from what reaches the square's border (the machine's
// dark surroundings beyond a lit disc the part lies on) and, for a part of
// one body, apart from the shadows of its leads beside it: the blobs that
// touch the border are taken away and, with a `bodyKernel` (pixels, odd),
// every blob but the largest, which is then opened with a disc of that
// size (a lead's shadow joined to the body's side is narrower than the
// disc and goes; the body's straight sides stay where they are). Returns
// how many of the part's pixels were taken away; `keptOut`, where given,
// gets how many are left in `out`, and `keptBox` the smallest rectangle
// round them (empty where none are). `labelled`, where given, holds the
// blobs of `binary` as labelled before, or gets them where it holds none
// yet (a square looked at again with another disc is not labelled twice).
// `keptRuns`, where given, gets the runs of `out`'s rows (as the square's
// size): its blobs are labelled from them without scanning `out`.
// `fromBorder`, where given with a `bodyKernel`, and no blob apart from the
// border has a body's area (within its least and most): a blob that
// reaches the border is opened with the disc too, and the largest piece of
// it clear of the border with a body's area is the body (a body joined to
// the border by its leads, or by the dark surroundings touching them);
// `fromBorder->taken` says whether it is. Only such a piece is kept: where
// there is none (or a blob apart from the border has a body's area),
// nothing is (`out` holds no pixel, every part pixel is counted taken
// away).
uint64_t KeepInnerPart(const cv::Mat& binary, int bodyKernel, cv::Mat& out, uint64_t* keptOut, cv::Rect* keptBox,
                       SquareLabels* labelled, PixelRuns* keptRuns, BorderPiece* fromBorder) {
  thread_local InnerPartScratch scratch;
  return KeepInnerPartIn(scratch, binary, bodyKernel, out, keptOut, keptBox, labelled, keptRuns, fromBorder);
}

namespace {

uint64_t KeepInnerPartIn(InnerPartScratch& scratch, const cv::Mat& binary, int bodyKernel, cv::Mat& out,
                         uint64_t* keptOut, cv::Rect* keptBox, SquareLabels* labelled, PixelRuns* keptRuns,
                         BorderPiece* fromBorder) {
  const bool bodyOnly = bodyKernel > 0;
  BlobRuns& blobs = scratch.blobs;
  cv::Mat& stats = scratch.stats;
  cv::Mat& centroids = scratch.centroids;
  int n = 0;
  if (labelled && labelled->count >= 0) {
    n = labelled->count;
  } else if (labelled) {
    n = LabelBlobRuns(binary, labelled->blobs, labelled->stats, labelled->centroids);
    labelled->count = n;
  } else {
    n = LabelBlobRuns(binary, blobs, stats, centroids);
  }
  // The square's blobs (the opened body's are labelled apart, below).
  const BlobRuns& squareBlobs = labelled ? labelled->blobs : blobs;
  const cv::Mat& squareStats = labelled ? labelled->stats : stats;
  std::vector<uint8_t> keep(static_cast<size_t>(std::max(n, 1)), 0);
  int largest = 0, largestArea = 0;
  for (int i = 1; i < n; ++i) {
    const int* s = squareStats.ptr<int>(i);
    const bool border = s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
                        s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == binary.cols ||
                        s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == binary.rows;
    if (border) continue;
    keep[static_cast<size_t>(i)] = 255;
    if (s[cv::CC_STAT_AREA] > largestArea) {
      largestArea = s[cv::CC_STAT_AREA];
      largest = i;
    }
  }
  // A body joined to something that reaches the border (its leads running
  // out of the square over a dark ground, a dark ring round it that its
  // leads touch): where no blob apart from the border has a body's area,
  // the disc opens the joins away, and the largest piece of the opening
  // clear of the border with a body's area is the body.
  // `joinedWindow`: that piece's blob's window (x0, y0, x1, y1).
  int joinedBlob = 0;
  std::array<int, 4> joinedWindow{};
  if (fromBorder) fromBorder->taken = false;
  auto bodysArea = [&](double area) { return area >= fromBorder->leastArea && area <= fromBorder->mostArea; };
  if (bodyOnly && fromBorder && !bodysArea(largestArea)) {
    int pieceArea = 0;
    for (int i = 1; i < n; ++i) {
      const int* s = squareStats.ptr<int>(i);
      if (keep[static_cast<size_t>(i)] != 0 || s[cv::CC_STAT_AREA] <= pieceArea) continue;
      const int reach = bodyKernel / 2 + 1;
      const int x0 = std::max(0, s[cv::CC_STAT_LEFT] - reach) & ~1, y0 = std::max(0, s[cv::CC_STAT_TOP] - reach) & ~1;
      const int x1 = std::min(binary.cols, s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] + reach);
      const int y1 = std::min(binary.rows, s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] + reach);
      BlobRunsInWindow(squareBlobs, i, x0, y0, y1, x1 - x0, scratch.joined);
      OpenRunsWithEllipse(scratch.joined, scratch.joinedOpened, bodyKernel);
      const int m = LabelRunRows(scratch.joinedOpened, scratch.pieces, scratch.pieceStats, scratch.pieceCentroids);
      int best = 0;
      for (int k = 1; k < m; ++k) {
        const int* p = scratch.pieceStats.ptr<int>(k);
        const bool border = x0 + p[cv::CC_STAT_LEFT] == 0 || y0 + p[cv::CC_STAT_TOP] == 0 ||
                            x0 + p[cv::CC_STAT_LEFT] + p[cv::CC_STAT_WIDTH] == binary.cols ||
                            y0 + p[cv::CC_STAT_TOP] + p[cv::CC_STAT_HEIGHT] == binary.rows;
        if (border || p[cv::CC_STAT_AREA] <= pieceArea || !bodysArea(p[cv::CC_STAT_AREA])) continue;
        pieceArea = p[cv::CC_STAT_AREA];
        best = k;
      }
      if (best == 0) continue;
      joinedBlob = i;
      joinedWindow = {x0, y0, x1, y1};
      BlobRunsInWindow(scratch.pieces, best, 0, 0, y1 - y0, x1 - x0, scratch.piece);
    }
    if (joinedBlob != 0) largest = joinedBlob;
    fromBorder->taken = joinedBlob != 0;
  }
  // No such piece: nothing is kept (the largest blob apart from the
  // border, which has a body's area or is no piece of the border, is not
  // opened).
  if (bodyOnly && fromBorder && !fromBorder->taken) {
    uint64_t all = 0;
    for (int i = 1; i < n; ++i) all += static_cast<uint64_t>(squareStats.ptr<int>(i)[cv::CC_STAT_AREA]);
    out.create(binary.size(), CV_8UC1);
    out.setTo(cv::Scalar(0));
    if (keptRuns) {
      keptRuns->rows = out.rows;
      keptRuns->cols = out.cols;
      keptRuns->runs.clear();
      keptRuns->starts.assign(static_cast<size_t>(out.rows) + 1, 0);
    }
    if (keptOut) *keptOut = 0;
    if (keptBox) *keptBox = cv::Rect();
    return all;
  }
  if (bodyOnly)
    for (int i = 1; i < n; ++i) keep[static_cast<size_t>(i)] = i == largest ? 255 : 0;
  // The body alone is opened before it is painted (below).
  const bool opened = bodyOnly && largest > 0;
  // The blobs kept, run by run; the part's pixels of the others counted.
  out.create(binary.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  uint64_t removed = 0, kept = 0;
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  if (keptRuns) {
    keptRuns->rows = out.rows;
    keptRuns->cols = out.cols;
    keptRuns->runs.clear();
    keptRuns->starts.assign(static_cast<size_t>(out.rows) + 1, 0);
  }
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    if (keptRuns && !opened) keptRuns->starts[static_cast<size_t>(y)] = keptRuns->runs.size();
    for (int i = squareBlobs.rowStart[static_cast<size_t>(y)]; i < squareBlobs.rowStart[static_cast<size_t>(y) + 1];
         ++i) {
      const LabelledRun& r = squareBlobs.runs[static_cast<size_t>(i)];
      const uint64_t length = static_cast<uint64_t>(r.x1 - r.x0 + 1);
      if (keep[static_cast<size_t>(r.label)] == 0) {
        removed += length;
        continue;
      }
      kept += length;
      if (opened) continue;
      std::memset(o + r.x0, 255, static_cast<size_t>(length));
      if (keptRuns) keptRuns->runs.emplace_back(r.x0, r.x1);
      left = std::min(left, r.x0);
      right = std::max(right, r.x1);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (opened) {
    const uint64_t before = kept;
    // The body's opening lies within its box, and what the disc sees from
    // the box's pixels within half the disc beyond it: the opening and the
    // pieces it leaves are worked out over that window alone (all else is
    // ground before and after), which starts on an even row and column so
    // that the pieces are numbered as over the whole square. The body goes
    // into the opening as its runs, the opening's pieces are labelled from
    // theirs: no picture of either is painted and scanned again.
    const int* s = squareStats.ptr<int>(largest);
    const int reach = bodyKernel / 2 + 1;
    const bool joined = largest == joinedBlob;
    const int x0 = joined ? joinedWindow[0] : std::max(0, s[cv::CC_STAT_LEFT] - reach) & ~1;
    const int y0 = joined ? joinedWindow[1] : std::max(0, s[cv::CC_STAT_TOP] - reach) & ~1;
    const int x1 = joined ? joinedWindow[2] : std::min(out.cols, s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] + reach);
    const int y1 = joined ? joinedWindow[3] : std::min(out.rows, s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] + reach);
    PixelRuns& body = scratch.body;
    PixelRuns& openedBody = scratch.openedBody;
    // The piece clear of the border is an opening already: opened again by
    // the same disc it stays as it is.
    if (joined)
      body = scratch.piece;
    else
      BlobRunsInWindow(squareBlobs, largest, x0, y0, y1, x1 - x0, body);
    OpenRunsWithEllipseRemembered(body, openedBody, bodyKernel);
    // The opening may part a piece from the body: the largest stays.
    n = LabelRunRows(openedBody, blobs, stats, centroids);
    int keepLabel = 0, keepArea = 0;
    for (int i = 1; i < n; ++i)
      if (stats.ptr<int>(i)[cv::CC_STAT_AREA] > keepArea) {
        keepArea = stats.ptr<int>(i)[cv::CC_STAT_AREA];
        keepLabel = i;
      }
    uint64_t after = 0;
    if (keptRuns)
      for (int y = 0; y <= y0 && y < out.rows; ++y) keptRuns->starts[static_cast<size_t>(y)] = 0;
    if (keepLabel != 0)
      for (int y = 0; y < body.rows; ++y) {
        uint8_t* o = out.ptr<uint8_t>(y0 + y) + x0;
        if (keptRuns) keptRuns->starts[static_cast<size_t>(y0 + y)] = keptRuns->runs.size();
        for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
          const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
          if (r.label != keepLabel) continue;
          const uint64_t length = static_cast<uint64_t>(r.x1 - r.x0 + 1);
          std::memset(o + r.x0, 255, static_cast<size_t>(length));
          if (keptRuns) keptRuns->runs.emplace_back(x0 + r.x0, x0 + r.x1);
          after += length;
          left = std::min(left, x0 + r.x0);
          right = std::max(right, x0 + r.x1);
          top = std::min(top, y0 + y);
          bottom = y0 + y;
        }
      }
    removed += before > after ? before - after : 0;
    kept = after;
    if (keptRuns)
      for (int y = keepLabel != 0 ? y1 : 0; y <= out.rows; ++y) keptRuns->starts[static_cast<size_t>(y)] = keptRuns->runs.size();
  }
  if (keptRuns && !opened) keptRuns->starts[static_cast<size_t>(out.rows)] = keptRuns->runs.size();
  if (keptOut) *keptOut = kept;
  if (keptBox) *keptBox = left <= right ? cv::Rect(left, top, right - left + 1, bottom - top + 1) : cv::Rect();
  return removed;
}

}  // namespace

// The outer contours of a part's binary square, as cv::findContours(binary,
// contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE) gives them, traced in
// the calling thread on a framed copy kept per thread (OuterContours.h):
// the library's search hands its first pass to its worker threads.
// `within`, where given, holds every part pixel of the square (the
// smallest rectangle round them, empty where there is none): the search
// over it alone meets the same borders in the same order.
void OuterContoursOf(const cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours,
                     const cv::Rect* within) {
  if (binary.type() != CV_8UC1) {
    contours.clear();
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    return;
  }
  thread_local cv::Mat store;
  cv::Mat framed;
  if (within) {
    SearchBlobsWithin(binary, *within, contours);
    return;
  }
  framed = FrameInStore(store, binary.size());
  FrameForContours(binary, framed);
  TraceOuterContoursFramed(framed, cv::Point(-1, -1), contours, true);
}

namespace {

// The body turns the recognition under way has worked out: a body looked at
// again (the same outline and rectangle, by another look or level) takes
// the turn found before, not fitted again (the edges' robust fit is the
// costliest step of a body's look). Forgotten at each recognition's start
// (ForgetBodyTurns): the turn of one frame's body is no other's.
struct BodyTurnMemo {
  std::vector<cv::Point> outline;
  cv::RotatedRect r;
  double spreadDeg = 0.0;
  bool innerEdges = false;
  bool found = false;
  float angle = 0.0f;
};
constexpr size_t kBodyTurnsKept = 8;
thread_local std::vector<BodyTurnMemo> bodyTurns;
thread_local size_t nextBodyTurn = 0;

bool SameRect(const cv::RotatedRect& a, const cv::RotatedRect& b) {
  return a.center == b.center && a.size == b.size && a.angle == b.angle;
}

bool BodyTurnOfOutline(const std::vector<cv::Point>& outline, cv::RotatedRect& r, double spreadDeg,
                       bool innerEdges);

}  // namespace

void ForgetBodyTurns() {
  bodyTurns.clear();
  nextBodyTurn = 0;
  // The edges' lines and the bodies' openings kept for the recognition's
  // later looks too.
  ForgetFittedLines();
  ForgetRememberedOpenings();
}

// The turn of a body found alone, finer than its smallest rectangle's
// (which snaps to whole pixels): a line fitted through the middle 60 % of
// each of its four edges (the outline's points within two pixels of the
// rectangle's side), their turns brought to one quarter and averaged. The
// four must agree within `spreadDeg`; where they do not, the two long
// edges of a body clearly longer than wide, or three of the four, that
// agree closely (the other bent by a mark or a shadow) give the turn; else
// the body's edges are not straight enough to say (false). `within`,
// where given, holds every pixel of `body` (OuterContoursOf).
bool BodyTurnByEdges(const cv::Mat& body, cv::RotatedRect& r, double spreadDeg, const cv::Rect* within, bool innerEdges) {
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(body, contours, within);
  return BodyTurnByEdgesOfContours(contours, r, spreadDeg, innerEdges);
}

bool BodyTurnByEdgesOfContours(const std::vector<std::vector<cv::Point>>& contours, cv::RotatedRect& r,
                               double spreadDeg, bool innerEdges) {
  if (contours.empty()) return false;
  size_t largest = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[largest].size()) largest = i;
  const std::vector<cv::Point>& outline = contours[largest];
  for (const BodyTurnMemo& m : bodyTurns)
    if (m.spreadDeg == spreadDeg && m.innerEdges == innerEdges && SameRect(m.r, r) && m.outline == outline) {
      if (m.found) r.angle = m.angle;
      return m.found;
    }
  BodyTurnMemo memo;
  memo.r = r;
  memo.spreadDeg = spreadDeg;
  memo.innerEdges = innerEdges;
  const bool found = BodyTurnOfOutline(outline, r, spreadDeg, innerEdges);
  memo.found = found;
  memo.angle = r.angle;
  memo.outline = outline;
  if (bodyTurns.size() < kBodyTurnsKept) {
    bodyTurns.push_back(std::move(memo));
  } else {
    bodyTurns[nextBodyTurn] = std::move(memo);
    nextBodyTurn = (nextBodyTurn + 1) % kBodyTurnsKept;
  }
  return found;
}

namespace {

bool BodyTurnOfOutline(const std::vector<cv::Point>& outline, cv::RotatedRect& r, double spreadDeg,
                       bool innerEdges) {
  const double a = r.angle * CV_PI / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const double hw = r.size.width * 0.5, hh = r.size.height * 0.5;
  // An edge's points lie within this of the rectangle's side (which runs
  // round the edge's outermost bumps).
  const double band = std::max(kEdgeBandPx, kEdgeBandShare * 2.0 * std::min(hw, hh));
  std::vector<cv::Point2f> edge[4];
  for (const cv::Point& p : outline) {
    const double dx = p.x - r.center.x, dy = p.y - r.center.y;
    const double u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
    if (std::fabs(std::fabs(u) - hw) <= band && std::fabs(v) <= 0.6 * hh) edge[u > 0 ? 0 : 1].emplace_back(p);
    if (std::fabs(std::fabs(v) - hh) <= band && std::fabs(u) <= 0.6 * hw) edge[v > 0 ? 2 : 3].emplace_back(p);
  }
  // An edge too short to fit says nothing: no line is fitted to the others.
  for (int k = 0; k < 4; ++k)
    if (edge[k].size() < 10) return false;
  double turns[4];
  for (int k = 0; k < 4; ++k) {
    cv::Vec4f line;
    FitLineHuber(edge[k], line);
    // With `innerEdges`: what stands out of the edge's line (the roots of
    // leads the disc left on a body's side, between which its own edge
    // runs) dropped, and the line fitted again through the rest.
    for (int pass = 0; innerEdges && pass < kInnerEdgePasses; ++pass) {
      // The line's normal pointing away from the body's middle.
      double nx = -line[1], ny = line[0];
      if (nx * (line[2] - r.center.x) + ny * (line[3] - r.center.y) < 0.0) nx = -nx, ny = -ny;
      std::vector<cv::Point2f> inside;
      for (const cv::Point2f& p : edge[k])
        if ((p.x - line[2]) * nx + (p.y - line[3]) * ny <= kInnerEdgeOutPx) inside.push_back(p);
      if (inside.size() < 10 || inside.size() == edge[k].size()) break;
      edge[k].swap(inside);
      FitLineHuber(edge[k], line);
    }
    // Each edge's turn as the turn of the rectangle's width side.
    double t = std::atan2(line[1], line[0]) * 180.0 / CV_PI - (k < 2 ? 90.0 : 0.0);
    t -= r.angle;
    t = std::fmod(t, 90.0);
    if (t > 45.0) t -= 90.0;
    if (t < -45.0) t += 90.0;
    turns[k] = t;
  }
  const double lo = *std::min_element(turns, turns + 4), hi = *std::max_element(turns, turns + 4);
  if (hi - lo <= spreadDeg) {
    r.angle = static_cast<float>(r.angle + 0.25 * (turns[0] + turns[1] + turns[2] + turns[3]));
    return true;
  }
  // A body clearly longer than wide: its two long edges, where they agree
  // closely (a short edge is bent by a mark or a shadow at its end).
  const double l = std::max(r.size.width, r.size.height), w = std::min(r.size.width, r.size.height);
  const int a0 = r.size.width >= r.size.height ? 2 : 0;
  if (l >= kLongBodyShare * w && std::fabs(turns[a0] - turns[a0 + 1]) <= kEdgeTurnAgreementDeg) {
    r.angle = static_cast<float>(r.angle + 0.5 * (turns[a0] + turns[a0 + 1]));
    return true;
  }
  // Three edges that agree closely, the fourth standing off them all (a
  // shadow or a mark along it bends its line): the three.
  for (int odd = 0; odd < 4; ++odd) {
    double tlo = 90.0, thi = -90.0, sum = 0.0;
    for (int k = 0; k < 4; ++k)
      if (k != odd) {
        tlo = std::min(tlo, turns[k]);
        thi = std::max(thi, turns[k]);
        sum += turns[k];
      }
    if (thi - tlo <= kEdgeTurnAgreementDeg) {
      r.angle = static_cast<float>(r.angle + sum / 3.0);
      return true;
    }
  }
  return false;
}

}  // namespace

}  // namespace smt::vision::detail
