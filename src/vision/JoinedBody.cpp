#include "vision/JoinedBody.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <opencv2/imgproc.hpp>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "vision/HalfAwayRounding.h"
#include "vision/RecognizerGeometry.h"

namespace smt::vision {

namespace {

// The part's columns on this thread are made plainly (PlainPartColumns).
thread_local bool t_plainPartColumns = false;
// Every station of an end is walked before its sides are judged on this
// thread (StationsWalkedAtOnce).
thread_local bool t_stationsAtOnce = false;

// The least-squares line y = a + b x through the points; false where their
// x do not spread.
bool FitLineLeastSquares(const std::vector<cv::Point2d>& pts, double& a, double& b) {
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const cv::Point2d& p : pts) {
    n += 1;
    sx += p.x;
    sy += p.y;
    sxx += p.x * p.x;
    sxy += p.x * p.y;
  }
  const double den = n * sxx - sx * sx;
  if (den <= 0.0) return false;
  b = (n * sxy - sx * sy) / den;
  a = (sy - b * sx) / n;
  return true;
}

// Points of the outline this near a straight end's line, root mean square.
constexpr double kStraightRmsPx = 0.8;
// An end's straight stretch is this share of the package's width at least
// (the last look's opening rounds the corners) and this share at most.
constexpr double kEndLeastShare = 0.55;
constexpr double kEndMostShare = 1.1;
// Across the body, the sides are looked for this far beyond its half width
// (shares of the width).
constexpr double kAcrossReachShare = 0.6;
// The stations along the body, this many pixels apart.
constexpr double kStationStepPx = 2.0;
// A side's straight stretch has no gap longer than this (pixels, and a
// share of the length: a lead's shadow at the body's edge); its pieces are
// this many stations at least, one missing station apart at most.
constexpr double kSideGapPx = 3.0 * kStationStepPx;
constexpr double kSideGapShare = 0.15;
constexpr size_t kLeastPiece = 3;
constexpr double kPieceGapPx = 2.0 * kStationStepPx;
// The two sides' own turns agree within this (degrees; more where the
// shorter stretch is too short to tell).
constexpr double kParallelDeg = 0.75;
// A run of this many ground samples (half a pixel apart) ends the part
// (a smaller gap is a hole in it).
constexpr int kGroundRun = 4;
// Beyond the package's length the sides may run on straight over this
// share of the stations of the next tenth of the length at most.
constexpr double kRunOnShare = 0.6;
// The body ends within this of the package's length (pixels, and a share
// of the length): its sides are not both on their lines at two stations
// within the next few pixels.
constexpr double kRunOnSlackPx = 2.0;
constexpr double kRunOnSlackShare = 0.01;
constexpr double kJustPastPx = 8.0;
// The far end is looked for across this share of the width either side of
// the middle (clear of corners the opening rounds), out to this share of
// the length; it shows where the part ends on this share of those lines.
constexpr double kFarEndShare = 0.35;
constexpr double kFarReachShare = 1.6;
constexpr double kFarEndSeenShare = 0.8;
// The far end is clean enough to measure the body by (both ends' middle in
// place of one end and the package's length) where its line holds this
// share of the walks at least (a bevelled or chipped end keeps fewer) and
// it lies the package's length from the near end within the run-on slack.
constexpr double kFarEndCleanShare = 0.5;
// The body's cover is counted on a grid of this step (pixels).
constexpr double kCoverStepPx = 2.0;
// A candidate end is one that gave a body already where their lines lie
// this close (pixels, and the sine of the angle between them).
constexpr double kSameEndPx = 2.0;
constexpr double kSameEndSin = 0.035;
// Two ends that give a body give the same one within these.
constexpr double kSameBodyPx = 2.0;
constexpr double kSameBodyDeg = 0.5;

// The picture's pixels as rows of bits, a bit a pixel (64 to a word),
// sampled millions of times a look: the part's, and those round which the
// square of `kReaches[k]` pixels each way holds only part (the picture's
// pixels beyond its sides ground), or no part at all. From a sample in such
// a pixel, the samples that follow it along a line within that reach (less
// half a pixel's rounding) fall in that square: they are all part, or all
// ground, and need not be looked at.
constexpr int kReaches[] = {4, 12, 32};
constexpr int kReachCount = static_cast<int>(std::size(kReaches));

class PartBits {
 public:
  // The part of `binary` (every pixel not 0) and the squares of part round
  // its pixels; the squares of ground where first asked for.
  void Make(const cv::Mat& binary);

  // Whether a sample falls in a pixel of the part, and the reach round that
  // pixel (its place in kReaches, plus one; 0 where none) over which every
  // pixel is the same (part, or ground). A sample outside the picture is
  // ground, its reach the pixels that lie outside it too (not a number: no
  // reach). Within the picture the ground's reaches are only given where
  // its squares are made (MakeGround).
  // `ix`, `iy`: the sample's pixel, where it lies in the picture (`inside`).
  struct Sample {
    bool part = false;
    int level = 0;
    bool inside = false;
    int ix = 0, iy = 0;
  };
  inline __attribute__((always_inline)) Sample At(double x, double y) const {
    Sample s;
    if (!(std::fabs(x) < 1e9) || !(std::fabs(y) < 1e9)) return s;
    const int ix = RoundHalfAwayFlat(x), iy = RoundHalfAwayFlat(y);
    s.ix = ix;
    s.iy = iy;
    if (ix < 0 || iy < 0 || ix >= cols_ || iy >= rows_) {
      // The pixels within the reach all lie outside the picture.
      const int beyond = std::max(std::max(-ix, ix - (cols_ - 1)), std::max(-iy, iy - (rows_ - 1))) - 1;
      while (s.level < kReachCount && kReaches[s.level] <= beyond) ++s.level;
      return s;
    }
    const size_t w = static_cast<size_t>(iy) * static_cast<size_t>(words_) + static_cast<size_t>(ix >> 6);
    const uint64_t bit = uint64_t{1} << (ix & 63);
    s.inside = true;
    s.part = (bits_[w] & bit) != 0;
    if (!s.part && !groundMade_) return s;
    // Each square lies within the smaller ones.
    const size_t first = s.part ? 1 : 1 + kReachCount;
    while (s.level < kReachCount && (bits_[(first + static_cast<size_t>(s.level)) * plane_ + w] & bit) != 0) ++s.level;
    return s;
  }
  inline __attribute__((always_inline)) bool PartAt(double x, double y) const {
    size_t w = 0;
    uint64_t bit = 0;
    return PixelOf(x, y, w, bit) && (bits_[w] & bit) != 0;
  }
  void MakeGround();
  // The part's pixels as columns of bits (the picture turned over its
  // diagonal).
  void MakeColumns();

  // The last pixel from (x, y) on along its row (or its column: `down`),
  // towards larger x (y) (`ahead`) or smaller, that is part (`part`) or
  // ground as (x, y) is (the row's first or last pixel where all of them
  // are). The columns are made where first asked for (MakeColumns).
  int RunEnd(int x, int y, bool ahead, bool part, bool down) const {
    if (down) std::swap(x, y);
    const int words = down ? columnWords_ : words_, length = down ? rows_ : cols_;
    const uint64_t* row = (down ? columns_.data() : bits_.data()) + static_cast<size_t>(y) * static_cast<size_t>(words);
    // The bits that end the run: those of the other kind.
    auto ends = [&](int w) { return part ? ~row[w] : row[w]; };
    if (ahead) {
      int w = x >> 6;
      uint64_t v = ends(w) & (~uint64_t{0} << (x & 63));
      while (v == 0 && ++w < words) v = ends(w);
      const int end = v == 0 ? length : (w << 6) + __builtin_ctzll(v);
      return std::min(end, length) - 1;
    }
    int w = x >> 6;
    uint64_t v = ends(w) & (~uint64_t{0} >> (63 - (x & 63)));
    while (v == 0 && --w >= 0) v = ends(w);
    return v == 0 ? 0 : (w << 6) + 63 - __builtin_clzll(v) + 1;
  }

 private:
  inline __attribute__((always_inline)) bool PixelOf(double x, double y, size_t& word, uint64_t& bit) const {
    // Far outside (or not a number): no pixel of the picture.
    if (!(std::fabs(x) < 1e9) || !(std::fabs(y) < 1e9)) return false;
    const int ix = RoundHalfAwayFlat(x), iy = RoundHalfAwayFlat(y);
    if (ix < 0 || iy < 0 || ix >= cols_ || iy >= rows_) return false;
    word = static_cast<size_t>(iy) * static_cast<size_t>(words_) + static_cast<size_t>(ix >> 6);
    bit = uint64_t{1} << (ix & 63);
    return true;
  }
  uint64_t* Plane(size_t k) { return bits_.data() + k * plane_; }
  // The squares (one plane each) of `ground` (part or ground) at every reach.
  void MakeSquares(bool ground);

  int rows_ = 0, cols_ = 0, words_ = 0, columnWords_ = 0;
  bool columnsMade_ = false;
  std::vector<uint64_t> columns_;
  size_t plane_ = 0;
  // The rows holding part, top to bottom (top > bottom: none).
  int top_ = 0, bottom_ = -1;
  bool groundMade_ = false;
  // Planes: the part; its squares at each reach; the ground's.
  std::vector<uint64_t> bits_;
  // The rows' runs of part or ground shrunk by the reach, and the windows
  // down the columns.
  std::vector<uint64_t> along_, on_, back_;
};

// How many of the samples that follow one (each `stepPx` on from the one
// before, along a line) lie within `reach` of it: those fall in pixels no
// farther than the reach from the sample's (the rounding takes a sample at
// most half a pixel off its pixel's middle). A thousandth of a pixel is
// kept to spare for the sums that place the samples.
int SamplesWithin(int reach, double stepPx) {
  if (reach <= 0 || !(stepPx > 0.0)) return 0;
  const double most = (static_cast<double>(reach) - 1e-3) / (stepPx * (1.0 + 1e-6));
  return most >= 1.0 ? static_cast<int>(std::ceil(most)) - 1 : 0;
}

// The samples a walk passes over from one at each level (PartBits::Sample).
struct Skips {
  std::array<int, kReachCount + 1> at{};
  explicit Skips(double stepPx) {
    for (int k = 0; k < kReachCount; ++k) at[static_cast<size_t>(k) + 1] = SamplesWithin(kReaches[k], stepPx);
  }
};

// Bits `from` to `to` (from <= to) of a row of words, set or cleared.
void PutBits(uint64_t* row, int from, int to, bool set) {
  const int a = from >> 6, b = to >> 6;
  const uint64_t head = ~uint64_t{0} << (from & 63), tail = ~uint64_t{0} >> (63 - (to & 63));
  auto put = [set](uint64_t& w, uint64_t m) { w = set ? (w | m) : (w & ~m); };
  if (a == b) {
    put(row[a], head & tail);
    return;
  }
  put(row[a], head);
  for (int w = a + 1; w < b; ++w) row[w] = set ? ~uint64_t{0} : 0;
  put(row[b], tail);
}

// Each run of set bits of a row of `words` words (the bits beyond the last
// column clear): f(first, last).
template <typename F>
void ForEachRun(const uint64_t* row, int words, F f) {
  int first = -1;
  for (int w = 0; w < words; ++w) {
    uint64_t v = row[w];
    int at = 0;
    while (at < 64) {
      if (first < 0) {
        const uint64_t ahead = v >> at;
        if (ahead == 0) break;
        at += __builtin_ctzll(ahead);
        first = w * 64 + at;
      }
      const uint64_t clear = ~v >> at;
      if (clear == 0) break;  // the run goes on into the next word
      at += __builtin_ctzll(clear);
      f(first, w * 64 + at - 1);
      first = -1;
    }
  }
  if (first >= 0) f(first, words * 64 - 1);
}

// The windows a reach is covered by: the largest power of two at most
// reach + 1, from a row on (and back from it), twice, `overlap` apart.
struct Windows {
  int span = 1, overlap = 0;
  explicit Windows(int reach) {
    while (2 * span <= reach + 1) span *= 2;
    overlap = reach + 1 - span;
  }
};

void PartBits::Make(const cv::Mat& binary) {
  rows_ = binary.rows;
  cols_ = binary.cols;
  words_ = (binary.cols + 63) / 64;
  plane_ = static_cast<size_t>(rows_) * static_cast<size_t>(words_);
  groundMade_ = false;
  columnsMade_ = false;
  bits_.assign(plane_ * (1 + 2 * kReachCount), 0);
  const size_t n = static_cast<size_t>(words_);
  top_ = rows_;
  bottom_ = -1;
  for (int y = 0; y < rows_; ++y) {
    const uint8_t* p = binary.ptr<uint8_t>(y);
    uint64_t* row = bits_.data() + static_cast<size_t>(y) * n;
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= cols_; x += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      const uint64_t set = static_cast<uint64_t>(~_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF);
      row[x >> 6] |= set << (x & 63);
    }
#endif
    for (; x < cols_; ++x)
      if (p[x] != 0) row[x >> 6] |= uint64_t{1} << (x & 63);
    bool any = false;
    for (size_t w = 0; w < n; ++w) any = any || row[w] != 0;
    if (any) {
      top_ = std::min(top_, y);
      bottom_ = y;
    }
  }
  MakeSquares(false);
}

// A block of 64 rows of 64 bits turned over its diagonal: bit j of row i
// becomes bit i of row j (halves, then quarters, ... of the block swapped
// across the diagonal).
void TurnBlock(uint64_t (&a)[64]) {
  uint64_t mask = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, mask ^= mask << j)
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & mask;
      a[k] ^= t << j;
      a[k | j] ^= t;
    }
}

void PartBits::MakeColumns() {
  if (columnsMade_) return;
  columnsMade_ = true;
  columnWords_ = (rows_ + 63) / 64;
  columns_.assign(static_cast<size_t>(cols_) * static_cast<size_t>(columnWords_), 0);
  const size_t n = static_cast<size_t>(words_), m = static_cast<size_t>(columnWords_);
  if (t_plainPartColumns) {
    for (int y = top_; y <= bottom_; ++y) {
      const uint64_t bit = uint64_t{1} << (y & 63);
      uint64_t* at = columns_.data() + static_cast<size_t>(y >> 6);
      ForEachRun(bits_.data() + static_cast<size_t>(y) * n, words_, [&](int first, int last) {
        for (int x = first; x <= last; ++x) at[static_cast<size_t>(x) * m] |= bit;
      });
    }
    return;
  }
  // The blocks of 64 rows by 64 columns that hold part, each turned over
  // its diagonal into 64 columns' words (the bits beyond the last column
  // are clear, as are the rows without part).
  if (top_ > bottom_) return;
  uint64_t block[64];
  for (int by = top_ >> 6; by <= bottom_ >> 6; ++by)
    for (int bx = 0; bx < words_; ++bx) {
      uint64_t any = 0;
      for (int i = 0; i < 64; ++i) {
        const int y = by * 64 + i;
        block[i] = y >= top_ && y <= bottom_ ? bits_[static_cast<size_t>(y) * n + static_cast<size_t>(bx)] : 0;
        any |= block[i];
      }
      if (any == 0) continue;
      TurnBlock(block);
      const int width = std::min(64, cols_ - bx * 64);
      for (int j = 0; j < width; ++j)
        columns_[static_cast<size_t>(bx * 64 + j) * m + static_cast<size_t>(by)] = block[j];
    }
}

void PartBits::MakeGround() {
  if (groundMade_) return;
  MakeSquares(true);
  groundMade_ = true;
}

void PartBits::MakeSquares(bool ground) {
  const size_t n = static_cast<size_t>(words_);
  // Beyond the picture and on the rows without part: ground.
  const uint64_t fill = ground ? ~uint64_t{0} : 0;
  for (int k = 0; k < kReachCount; ++k) {
    const int reach = kReaches[k];
    uint64_t* out = Plane(static_cast<size_t>(1 + (ground ? kReachCount : 0) + k));
    if (top_ > bottom_) {
      std::fill(out, out + plane_, fill);
      continue;
    }
    // The rows that may hold part's squares (or the ground's next to the
    // part): their windows down the columns meet the rows of part. Below,
    // rows top - reach .. bottom + reach are worked out, those beyond them
    // and beyond the part's rows taken as `fill`.
    const int lo = top_ - reach, hi = bottom_ + reach + 1;
    const size_t count = static_cast<size_t>(hi - lo);
    // Along the rows: each run of part shrunk by the reach, or (the ground)
    // every bit clear of the runs grown by it.
    along_.assign(count * n, fill);
    for (int y = top_; y <= bottom_; ++y) {
      uint64_t* row = along_.data() + static_cast<size_t>(y - lo) * n;
      ForEachRun(bits_.data() + static_cast<size_t>(y) * n, words_, [&](int first, int last) {
        if (!ground && first + reach <= last - reach) PutBits(row, first + reach, last - reach, true);
        if (ground) PutBits(row, std::max(first - reach, 0), std::min(last + reach, words_ * 64 - 1), false);
      });
    }
    // Down the columns: the windows of 1, 2, 4, ... rows from each row on
    // and back from it, doubled; two of each overlapping over the reach.
    const Windows win(reach);
    on_ = along_;
    back_ = along_;
    auto row = [n](std::vector<uint64_t>& v, size_t i) { return v.data() + i * n; };
    for (int have = 1; have < win.span; have *= 2) {
      for (size_t i = 0; i < count; ++i) {
        uint64_t* p = row(on_, i);
        if (i + static_cast<size_t>(have) < count) {
          const uint64_t* q = row(on_, i + static_cast<size_t>(have));
          for (size_t w = 0; w < n; ++w) p[w] &= q[w];
        } else {
          for (size_t w = 0; w < n; ++w) p[w] &= fill;
        }
      }
      for (size_t i = count; i-- > 0;) {
        uint64_t* p = row(back_, i);
        if (i >= static_cast<size_t>(have)) {
          const uint64_t* q = row(back_, i - static_cast<size_t>(have));
          for (size_t w = 0; w < n; ++w) p[w] &= q[w];
        } else {
          for (size_t w = 0; w < n; ++w) p[w] &= fill;
        }
      }
    }
    for (int y = 0; y < rows_; ++y) {
      uint64_t* o = out + static_cast<size_t>(y) * n;
      if (y < lo || y >= hi) {
        std::fill(o, o + n, fill);
        continue;
      }
      const size_t i = static_cast<size_t>(y - lo);
      const uint64_t* a = row(on_, i);
      const uint64_t* b = i + static_cast<size_t>(win.overlap) < count ? row(on_, i + static_cast<size_t>(win.overlap)) : nullptr;
      const uint64_t* c = row(back_, i);
      const uint64_t* d = i >= static_cast<size_t>(win.overlap) ? row(back_, i - static_cast<size_t>(win.overlap)) : nullptr;
      for (size_t w = 0; w < n; ++w) o[w] = a[w] & (b ? b[w] : fill) & c[w] & (d ? d[w] : fill);
    }
  }
}

struct SideFit {
  double a = 0.0, b = 0.0;  // s = a + b t
  std::vector<cv::Point2d> inliers;
  double first = 0.0, last = 0.0;  // the inliers' extent along (t)
};

// A line s = a + b t through the stations' edge points (t, s), grown from
// the end: started on the points near the end, then refitted on every
// point within a band that narrows to the edge band.
bool FitSide(const std::vector<cv::Point2d>& pts, double nearEnd, double gap, SideFit& f) {
  std::vector<double> near;
  for (const cv::Point2d& p : pts)
    if (p.x <= nearEnd) near.push_back(p.y);
  if (near.size() < 5) return false;
  std::nth_element(near.begin(), near.begin() + near.size() / 2, near.end());
  f.a = near[near.size() / 2];
  f.b = 0.0;
  for (const double band : {4.0, 3.0, 2.0, kJoinedEdgeBandPx, kJoinedEdgeBandPx}) {
    double n = 0, st = 0, ss = 0, stt = 0, sts = 0;
    f.inliers.clear();
    for (const cv::Point2d& p : pts)
      if (std::fabs(p.y - (f.a + f.b * p.x)) <= band) {
        f.inliers.push_back(p);
        n += 1;
        st += p.x;
        ss += p.y;
        stt += p.x * p.x;
        sts += p.x * p.y;
      }
    if (n < 5) return false;
    const double den = n * stt - st * st;
    if (den <= 0.0) return false;
    f.b = (n * sts - st * ss) / den;
    f.a = (ss - f.b * st) / n;
  }
  // The side's straight stretch: its points on the line in pieces of a few
  // stations each (a curve crossing the line leaves a point or two), from
  // the end on as far as the pieces follow each other without a longer gap
  // (where a lead's shadow lies on the edge, the pieces lie between the
  // leads); the line refitted on them alone.
  std::sort(f.inliers.begin(), f.inliers.end(), [](const cv::Point2d& p, const cv::Point2d& q) { return p.x < q.x; });
  std::vector<cv::Point2d> kept;
  double lastKept = -1.0;
  for (size_t i = 0; i < f.inliers.size();) {
    size_t j = i + 1;
    while (j < f.inliers.size() && f.inliers[j].x - f.inliers[j - 1].x <= kPieceGapPx) ++j;
    if (j - i >= kLeastPiece) {
      if (kept.empty() ? f.inliers[i].x > nearEnd : f.inliers[i].x - lastKept > gap) break;
      kept.insert(kept.end(), f.inliers.begin() + static_cast<long>(i), f.inliers.begin() + static_cast<long>(j));
      lastKept = f.inliers[j - 1].x;
    }
    i = j;
  }
  f.inliers.swap(kept);
  if (f.inliers.size() < 5) return false;
  if (!FitLineLeastSquares(f.inliers, f.a, f.b)) return false;
  f.first = f.inliers.front().x;
  f.last = f.inliers.back().x;
  return true;
}

// The body measured from one straight end: `p0` a point of the end's line,
// `e` along it, `n` square to it into the blob.
// The samples after the one at `s` (half a pixel apart along `dir` * `e`
// from `q`, its place `r`, what it found `at`, in the picture) that fall in
// its pixel's row (or column: `down`) within the run of its kind from that
// pixel on: the pixels a walk's samples fall in step along the row and
// across it one way only, so the last of them decides for all.
int SamplesInLineRun(const PartBits& bits, const PartBits::Sample& at, const cv::Point2d& r, const cv::Point2d& q,
                     double dir, double s, const cv::Point2d& e, bool down) {
  // Along the line and across it.
  const double along = 0.5 * dir * (down ? e.y : e.x), across = 0.5 * dir * (down ? e.x : e.y);
  if (along == 0.0) return 0;
  const bool ahead = along > 0.0;
  const int end = bits.RunEnd(at.ix, at.iy, ahead, at.part, down);
  const int line = down ? at.ix : at.iy;
  const double from = down ? r.y : r.x, fromAcross = down ? r.x : r.y;
  // The samples within the run's pixels and the line's, by their steps
  // (checked below on the last of them: the steps' sums round to a pixel
  // more or less).
  double count = std::ceil(((ahead ? end + 0.5 : end - 0.5) - from) / along) - 1.0;
  if (across != 0.0)
    count = std::min(count, std::ceil(((across > 0.0 ? line + 0.5 : line - 0.5) - fromAcross) / across) - 1.0);
  int k = static_cast<int>(std::clamp(count, 0.0, 4096.0));
  auto inRun = [&](int j) {
    const cv::Point2d p = q + dir * (s + 0.5 * j) * e;
    const int x = RoundHalfAwayFlat(down ? p.y : p.x), y = RoundHalfAwayFlat(down ? p.x : p.y);
    return y == line && (ahead ? x <= end : x >= end);
  };
  while (k > 0 && !inRun(k)) k = k > 8 ? k / 2 : k - 1;
  return k;
}

// `bits`: the picture's part, sampled (PartBits).
bool FromEnd(PartBits& bits, cv::Point2d p0, cv::Point2d e, cv::Point2d n, double endLength, double L, double W,
             cv::RotatedRect& body) {
  const double reach = 0.5 * W + kAcrossReachShare * W;
  // The samples passed over across the body (each half a pixel on).
  const Skips acrossSkips(0.5 * std::hypot(e.x, e.y));
  // Walks that keep to a pixel row (or column) for eight samples or more:
  // they pass over its runs too.
  const bool down = std::fabs(e.y) > std::fabs(e.x);
  const bool alongLines = 8.0 * std::min(std::fabs(e.x), std::fabs(e.y)) <= std::max(std::fabs(e.x), std::fabs(e.y));
  if (alongLines && down) bits.MakeColumns();
  // Each station's edges: from the middle of the end outwards, the first
  // run of ground on either side.
  std::vector<cv::Point2d> side[2];
  std::vector<double> stations;
  auto walkStation = [&](double t) {
    const cv::Point2d q = p0 + t * n;
    if (!bits.PartAt(q.x, q.y)) return;
    stations.push_back(t);
    for (int k = 0; k < 2; ++k) {
      const double dir = k == 0 ? 1.0 : -1.0;
      int ground = 0;
      double edge = -1.0;
      for (double s = 0.5; s <= reach; s += 0.5) {
        const cv::Point2d r = q + dir * s * e;
        const PartBits::Sample at = bits.At(r.x, r.y);
        if (at.part) {
          ground = 0;
          // The samples within its reach, or along its pixel row (or
          // column) within its run of part, are part too.
          const int within = acrossSkips.at[static_cast<size_t>(at.level)];
          s += 0.5 * (alongLines ? std::max(within, SamplesInLineRun(bits, at, r, q, dir, s, e, down)) : within);
          continue;
        }
        if (ground++ == 0) edge = s - 0.25;
        if (ground >= kGroundRun) break;
        // The next samples in the row's (or column's) run of ground,
        // within the walk.
        if (alongLines && at.inside) {
          int more = std::min(SamplesInLineRun(bits, at, r, q, dir, s, e, down), kGroundRun - ground);
          for (; more > 0 && s + 0.5 <= reach; --more) {
            s += 0.5;
            ++ground;
          }
          if (ground >= kGroundRun) break;
        }
      }
      if (ground >= kGroundRun) side[k].emplace_back(t, dir * edge);
    }
  };
  // The stations within the package's length first: the sides are fitted
  // and judged on them alone. Those beyond it only tell whether the sides
  // run on (below), and are walked only for an end whose sides passed
  // (every station at once where StationsWalkedAtOnce is alive).
  const double lastStation = 1.12 * L + kRunOnSlackPx;
  double station = kStationStepPx;
  for (; station <= lastStation && (t_stationsAtOnce || station <= L); station += kStationStepPx) walkStation(station);
  // The sides within the body's length, grown from the end.
  SideFit fit[2];
  for (int k = 0; k < 2; ++k) {
    std::vector<cv::Point2d> within;
    for (const cv::Point2d& p : side[k])
      if (p.x <= L) within.push_back(p);
    if (!FitSide(within, 0.25 * L, std::max(kSideGapPx, kSideGapShare * L), fit[k])) return false;
  }
  // Each side's straight stretch starts at the end's rounded corner.
  for (const SideFit& f : fit)
    if (f.first > 0.15 * L) return false;
  const double spanLong = std::max(fit[0].last - fit[0].first, fit[1].last - fit[1].first);
  const double spanShort = std::min(fit[0].last - fit[0].first, fit[1].last - fit[1].first);
  if (spanLong < std::max(kJoinedLongerSideShare * L, kJoinedLeverPx) ||
      spanShort < std::max(kJoinedShorterSideShare * L, kJoinedShortLeverPx))
    return false;
  // Parallel within what the shorter stretch can tell.
  const double deg = 180.0 / CV_PI;
  const double parallelTol = std::max(kParallelDeg, std::atan2(1.5, spanShort) * deg);
  if (std::fabs(std::atan(fit[0].b) - std::atan(fit[1].b)) * deg > parallelTol) return false;
  // One slope for both, each side its own offset.
  double num = 0, den = 0, mean[2][2] = {{0, 0}, {0, 0}};
  for (int k = 0; k < 2; ++k) {
    for (const cv::Point2d& p : fit[k].inliers) {
      mean[k][0] += p.x;
      mean[k][1] += p.y;
    }
    mean[k][0] /= static_cast<double>(fit[k].inliers.size());
    mean[k][1] /= static_cast<double>(fit[k].inliers.size());
    for (const cv::Point2d& p : fit[k].inliers) {
      num += (p.x - mean[k][0]) * (p.y - mean[k][1]);
      den += (p.x - mean[k][0]) * (p.x - mean[k][0]);
    }
  }
  if (den <= 0.0) return false;
  const double b = num / den;
  const double a0 = mean[0][1] - b * mean[0][0], a1 = mean[1][1] - b * mean[1][0];
  const double cosb = 1.0 / std::sqrt(1.0 + b * b);
  const double width = (a0 - a1) * cosb;
  if (std::fabs(width - W) > kJoinedWidthShare * W + kJoinedWidthSlackPx) return false;
  // The end square to the sides.
  const double squareTol = std::max(kJoinedSquareEndDeg, std::atan2(2.0, endLength) * deg);
  if (std::fabs(std::atan(b)) * deg > squareTol) return false;
  // Beyond the package's length the sides do not run on straight (a body
  // longer than the package): not both at once just past its length, nor
  // over most of the next tenth of it.
  for (; station <= lastStation; station += kStationStepPx) walkStation(station);
  const double runOnFrom = L + kRunOnSlackPx + kRunOnSlackShare * L;
  int beyond = 0, onLine = 0, justPast = 0;
  for (const double t : stations) {
    if (t < runOnFrom || t > runOnFrom + 0.1 * L) continue;
    ++beyond;
    bool both = true;
    for (int k = 0; k < 2; ++k) {
      const double at = (k == 0 ? a0 : a1) + b * t;
      bool hit = false;
      for (const cv::Point2d& p : side[k])
        if (p.x == t && std::fabs(p.y - at) <= kJoinedEdgeBandPx) hit = true;
      both = both && hit;
    }
    if (!both) continue;
    ++onLine;
    if (t <= runOnFrom + kJustPastPx) ++justPast;
  }
  if (justPast >= 2 || (beyond > 0 && onLine > kRunOnShare * beyond)) return false;
  // Where the part ends across the middle of the body in a straight edge
  // square to the sides, that is the body's far end, and the body is the
  // package's length: else a longer or shorter body is measured from one
  // end. Where what the body is joined to goes on beyond it, the part ends
  // in that one's outline (a disc's arc), not square to the sides.
  // The far end's line where it is clean (kFarEndCleanShare): its distance
  // from the near end's line along the body, else below 0.
  double farAlong = -1.0;
  {
    std::vector<cv::Point2d> far;
    int ends = 0, walks = 0;
    // The samples passed over along a walk (each half a step of t on: half
    // a pixel along the body and half the slope's across, at most).
    bits.MakeGround();
    const Skips farSkips(0.5 * (std::hypot(n.x, n.y) + std::fabs(b) * std::hypot(e.x, e.y)));
    for (double s = -kFarEndShare * W; s <= kFarEndShare * W; s += kStationStepPx) {
      ++walks;
      // Along the middle line's parallel at `s`, from beyond the body
      // inwards: the part's outermost pixel (holes in the body, a mark or a
      // dimple, do not count).
      for (double t = kFarReachShare * L; t >= 0.5 * L; t -= 0.5) {
        const cv::Point2d q = p0 + t * n + (0.5 * (a0 + a1) + s + b * t) * e;
        const PartBits::Sample at = bits.At(q.x, q.y);
        if (!at.part) {
          // The samples within its reach are ground too.
          t -= 0.5 * farSkips.at[static_cast<size_t>(at.level)];
          continue;
        }
        // Part at the walk's start: it reaches beyond where a far end is
        // looked for.
        if (t < kFarReachShare * L) {
          far.emplace_back(s, t + 0.25);
          ++ends;
        }
        break;
      }
    }
    if (walks > 0 && ends >= kFarEndCleanShare * walks) {
      // A line t = c + d s through the far boundary, trimmed.
      double c = 0.0, d = 0.0;
      std::vector<cv::Point2d> kept = far;
      for (const double band : {1e9, 3.0, kJoinedEdgeBandPx}) {
        std::vector<cv::Point2d> in;
        for (const cv::Point2d& p : kept)
          if (std::fabs(p.y - (c + d * p.x)) <= band) in.push_back(p);
        if (in.size() < 5) break;
        if (!FitLineLeastSquares(in, c, d)) break;
        kept = in;
      }
      // Square to the sides: the boundary turns with them (t = c - b s).
      const bool square = std::fabs(std::atan(d) + std::atan(b)) * deg <= squareTol;
      const bool straight = ends >= kFarEndSeenShare * walks && kept.size() >= kFarEndSeenShare * walks && square;
      // The near end's line runs half a pixel inside the part's edge; the
      // level moves both ends as it moves the sides.
      const double seen = c / cosb + 0.5, expected = L + (width - W);
      if (straight && std::fabs(seen - expected) > kRunOnSlackPx + kRunOnSlackShare * L) return false;
      if (square && kept.size() >= kFarEndCleanShare * walks &&
          std::fabs(seen - L) <= kRunOnSlackPx + kRunOnSlackShare * L)
        farAlong = c / cosb;
    }
  }
  // The body: the end where it crosses the middle line, half the length on.
  const double mid0 = 0.5 * (a0 + a1);
  const cv::Point2d u = (n + b * e) * cosb;
  const cv::Point2d across(-u.y, u.x);
  // The end's line runs through the outline's pixel centres, half a pixel
  // inside the part's edge; and the level cuts every edge of the body
  // alike, so the end lies as far inside (or outside) the body's as each
  // side does: half what the width falls short of the package's.
  // Where the far end is clean, the middle between the two ends' edges
  // (the far end's line runs on the part's edge), whatever the level cuts.
  const double endInside = 0.5 + 0.5 * (W - width);
  const double along = farAlong >= 0.0 ? 0.5 * (farAlong - 0.5) : 0.5 * L - endInside;
  const cv::Point2d centre = p0 + mid0 * e + along * u;
  // The body at that place lies within the blob.
  int inside = 0, all = 0;
  const Skips coverSkips(kCoverStepPx * std::hypot(across.x, across.y));
  for (double t = -0.5 * L + 3.0; t <= 0.5 * L - 3.0; t += kCoverStepPx)
    for (double s = -0.5 * width + 3.0; s <= 0.5 * width - 3.0; s += kCoverStepPx) {
      const cv::Point2d p = centre + t * u + s * across;
      ++all;
      const PartBits::Sample at = bits.At(p.x, p.y);
      if (at.part) ++inside;
      // The samples within its reach across the body are alike.
      for (int skip = coverSkips.at[static_cast<size_t>(at.level)]; skip > 0 && s + kCoverStepPx <= 0.5 * width - 3.0;
           --skip) {
        s += kCoverStepPx;
        ++all;
        if (at.part) ++inside;
      }
    }
  if (all == 0 || inside < kJoinedCoverShare * all) return false;
  body.center = cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y));
  body.size = cv::Size2f(static_cast<float>(L), static_cast<float>(width));
  body.angle = static_cast<float>(std::atan2(u.y, u.x) * deg);
  return true;
}

}  // namespace

PlainPartColumns::PlainPartColumns() : before_(t_plainPartColumns) { t_plainPartColumns = true; }

PlainPartColumns::~PlainPartColumns() { t_plainPartColumns = before_; }

StationsWalkedAtOnce::StationsWalkedAtOnce() : before_(t_stationsAtOnce) { t_stationsAtOnce = true; }

StationsWalkedAtOnce::~StationsWalkedAtOnce() { t_stationsAtOnce = before_; }

JoinedBodyMeasure MeasureJoinedBody(const cv::Mat& binary, double L, double W, const cv::Rect* within) {
  JoinedBodyMeasure out;
  if (binary.empty() || binary.type() != CV_8UC1 || !(L > 0.0) || !(W > 0.0)) return out;
  // The library's outer contours, every point (BlobSearch: the same, in
  // the same order, for less work; within the part's rectangle, the same).
  const ContourList contours = BlobSearch(binary, within);
  if (contours.empty()) return out;
  size_t largest = 0;
  double largestArea = -1.0;
  for (size_t i = 0; i < contours.size(); ++i) {
    const double a = cv::contourArea(contours[i]);
    if (a > largestArea) {
      largestArea = a;
      largest = i;
    }
  }
  const std::vector<cv::Point>& c = contours[largest];
  const int count = static_cast<int>(c.size());
  if (count < 20) return out;
  // approxPolyDP gives points; their places on the outline.
  std::vector<cv::Point> poly;
  cv::approxPolyDP(c, poly, 1.5, true);
  std::vector<int> at;
  {
    int j = 0;
    for (const cv::Point& p : poly) {
      int steps = 0;
      while (c[static_cast<size_t>(j)] != p && steps++ < count) j = (j + 1) % count;
      at.push_back(j);
    }
  }
  const int m = static_cast<int>(at.size());
  if (m < 3) return out;
  // The outline's points from `from` to `to` (along it), their ends left.
  auto stretch = [&](int from, int to, std::vector<cv::Point2f>& pts) {
    pts.clear();
    const int len = (to - from + count) % count;
    for (int i = 2; i <= len - 2; ++i) pts.emplace_back(c[static_cast<size_t>((from + i) % count)]);
  };
  // The picture's part as bits, made where an end is first measured (kept
  // per thread from one look to the next).
  thread_local PartBits bits;
  bool bitsMade = false;
  std::vector<cv::RotatedRect> bodies;
  std::vector<cv::Point2f> pts;
  std::vector<std::pair<cv::Point2d, cv::Point2d>> ends;  // each end that gave a body: a point, its direction
  // Each run of the polygon's sides that is one straight stretch of about
  // the package's width is a candidate end.
  for (int k0 = 0; k0 < m; ++k0)
    for (int k1 = k0 + 1; k1 <= k0 + 3 && k1 <= k0 + m - 1; ++k1) {
      const int from = at[static_cast<size_t>(k0)], to = at[static_cast<size_t>(k1 % m)];
      const cv::Point2d a(c[static_cast<size_t>(from)]), z(c[static_cast<size_t>(to)]);
      const double chord = std::hypot(z.x - a.x, z.y - a.y);
      if (chord < kEndLeastShare * W || chord > kEndMostShare * W) continue;
      stretch(from, to, pts);
      if (pts.size() < 10) continue;
      cv::Vec4f line;
      cv::fitLine(pts, line, cv::DIST_L2, 0, 0.01, 0.01);
      double sq = 0.0;
      for (const cv::Point2f& p : pts) {
        const double d = (p.x - line[2]) * line[1] - (p.y - line[3]) * line[0];
        sq += d * d;
      }
      if (std::sqrt(sq / static_cast<double>(pts.size())) > kStraightRmsPx) continue;
      const cv::Point2d e(line[0], line[1]), p0(line[2], line[3]);
      // The same end as one that gave a body already (a run of one more
      // side of the polygon along it).
      bool measured = false;
      for (const auto& [q0, f] : ends)
        if (std::fabs(e.x * f.y - e.y * f.x) <= kSameEndSin && std::fabs((p0 - q0).cross(f)) <= kSameEndPx)
          measured = true;
      if (measured) continue;
      cv::Point2d n(-e.y, e.x);
      if (!bitsMade) bits.Make(binary);
      bitsMade = true;
      const bool ahead = bits.PartAt(p0.x + 4.0 * n.x, p0.y + 4.0 * n.y);
      const bool behind = bits.PartAt(p0.x - 4.0 * n.x, p0.y - 4.0 * n.y);
      if (ahead == behind) continue;
      if (!ahead) n = -n;
      cv::RotatedRect body;
      if (FromEnd(bits, p0, e, n, chord, L, W, body)) {
        bodies.push_back(body);
        ends.emplace_back(p0, e);
      }
    }
  if (bodies.empty()) return out;
  for (const cv::RotatedRect& r : bodies) {
    double turned = std::fmod(std::fabs(static_cast<double>(r.angle) - bodies[0].angle), 180.0);
    turned = std::min(turned, 180.0 - turned);
    if (std::hypot(r.center.x - bodies[0].center.x, r.center.y - bodies[0].center.y) > kSameBodyPx ||
        turned > kSameBodyDeg)
      return out;
  }
  out.found = true;
  out.body = bodies[0];
  return out;
}

}  // namespace smt::vision
