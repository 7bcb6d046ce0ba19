#include "vision/BlobLabels.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vision/ProcessorFeatures.h"
#include "vision/ZeroRunsAvx2.h"

namespace smt::vision {

namespace {

// One row's stretch of foreground pixels, x0..x1 inclusive.
struct Run {
  int x0, x1, y;
  int parent;  // union-find over runs: the earliest run of the blob is the root
};

// Per blob, in the order its first run was met.
struct Blob {
  int root;
  int keyRow, keyX;  // the first 2 x 2 block the blob has (see below)
  int left, right, top, bottom;
  int64_t area, sumX, sumY;
};

int Find(std::vector<Run>& runs, int i) {
  while (runs[static_cast<size_t>(i)].parent != i) {
    Run& r = runs[static_cast<size_t>(i)];
    r.parent = runs[static_cast<size_t>(r.parent)].parent;  // halve the path
    i = r.parent;
  }
  return i;
}

void Join(std::vector<Run>& runs, int a, int b) {
  a = Find(runs, a);
  b = Find(runs, b);
  if (a == b) return;
  if (a < b)
    runs[static_cast<size_t>(b)].parent = a;
  else
    runs[static_cast<size_t>(a)].parent = b;
}

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

inline uint64_t Word(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// True when one of the word's eight bytes is zero.
inline bool HasZeroByte(uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; }

#if defined(__x86_64__) || defined(__i386__)
// The runs of one row, appended, thirty-two pixels looked at a time: where
// a block holds the next pixel sought, its place is read from the block's
// mask.
__attribute__((target("avx2"))) void RowRunsAvx2(const uint8_t* p, int cols, int y, std::vector<Run>& runs) {
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  while (x < cols) {
    x = SkipZerosAvx2(p, x, cols);
    if (x >= cols) break;
    const int start = x;
    for (;;) {
      if (x + 32 > cols) {
        while (x < cols && p[x] != 0) ++x;
        break;
      }
      const uint32_t z = EqualMask(p + x, zero);
      if (z != 0) {
        x += __builtin_ctz(z);
        break;
      }
      x += 32;
    }
    const int index = static_cast<int>(runs.size());
    runs.push_back({start, x - 1, y, index});
  }
}
#endif

// The runs of one row, appended.
void RowRuns(const uint8_t* p, int cols, int y, std::vector<Run>& runs) {
#if defined(__x86_64__) || defined(__i386__)
  if (ProcessorHasAvx2()) {
    RowRunsAvx2(p, cols, y, runs);
    return;
  }
#endif
  int x = 0;
  while (x < cols) {
    while (x + 8 <= cols && Word(p + x) == 0) x += 8;
    while (x < cols && p[x] == 0) ++x;
    if (x >= cols) break;
    const int start = x;
    while (x + 8 <= cols && !HasZeroByte(Word(p + x))) x += 8;
    while (x < cols && p[x] != 0) ++x;
    const int index = static_cast<int>(runs.size());
    runs.push_back({start, x - 1, y, index});
  }
}

}  // namespace

int LabelBlobs(const cv::Mat& binary, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids) {
  thread_local BlobRuns found;
  const int n = LabelBlobRuns(binary, found, stats, centroids);
  // The label picture, every pixel written once.
  const int rows = binary.rows, cols = binary.cols;
  labels.create(rows, cols, CV_32S);
  for (int y = 0; y < rows; ++y) {
    int* l = labels.ptr<int>(y);
    int x = 0;
    const int first = found.rowStart[static_cast<size_t>(y)], end = found.rowStart[static_cast<size_t>(y) + 1];
    for (int i = first; i < end; ++i) {
      const LabelledRun& r = found.runs[static_cast<size_t>(i)];
      std::fill(l + x, l + r.x0, 0);
      std::fill(l + r.x0, l + r.x1 + 1, r.label);
      x = r.x1 + 1;
    }
    std::fill(l + x, l + cols, 0);
  }
  return n;
}

namespace {

// The lists the labelling works in, kept per thread from one picture to
// the next.
struct LabelScratch {
  std::vector<Run> runs;
  std::vector<int> rowStart, blobOf, order, labelOf;
  std::vector<Blob> blobs;
};

// The work of LabelRows (below) in the lists given. Out of line and not
// tailored to its caller: code built to be placed anywhere reaches a
// thread's own variable through a call into the runtime, which the
// compiler repeats at every use in the loops (and saves its registers
// round each); lists handed in by reference are reached directly.
template <class RowRunsOf>
[[gnu::noipa]] int LabelRowsIn(LabelScratch& scratch, int rows, int cols, RowRunsOf rowRuns, BlobRuns& out,
                               cv::Mat& stats, cv::Mat& centroids) {
  std::vector<Run>& runs = scratch.runs;
  std::vector<int>& rowStart = scratch.rowStart;
  std::vector<int>& blobOf = scratch.blobOf;
  std::vector<int>& order = scratch.order;
  std::vector<int>& labelOf = scratch.labelOf;
  std::vector<Blob>& blobs = scratch.blobs;
  runs.clear();
  rowStart.assign(static_cast<size_t>(rows) + 1, 0);
  for (int y = 0; y < rows; ++y) {
    rowStart[static_cast<size_t>(y)] = static_cast<int>(runs.size());
    rowRuns(y, runs);
    if (y == 0) continue;
    // Runs of this row and the one above touch where they overlap or meet
    // corner to corner (8-connected).
    int q = rowStart[static_cast<size_t>(y) - 1];
    const int qEnd = rowStart[static_cast<size_t>(y)];
    for (int r = qEnd; r < static_cast<int>(runs.size()); ++r) {
      const Run& cur = runs[static_cast<size_t>(r)];
      while (q < qEnd && runs[static_cast<size_t>(q)].x1 + 1 < cur.x0) ++q;
      for (int k = q; k < qEnd && runs[static_cast<size_t>(k)].x0 <= cur.x1 + 1; ++k) Join(runs, r, k);
    }
  }
  rowStart[static_cast<size_t>(rows)] = static_cast<int>(runs.size());

  // The blobs with their statistics, in the order of their first runs.
  blobs.clear();
  blobOf.assign(runs.size(), -1);
  int64_t fgArea = 0, fgSumX = 0, fgSumY = 0;
  for (int i = 0; i < static_cast<int>(runs.size()); ++i) {
    const Run& r = runs[static_cast<size_t>(i)];
    const int root = Find(runs, i);
    int& b = blobOf[static_cast<size_t>(root)];
    if (b < 0) {
      b = static_cast<int>(blobs.size());
      blobs.push_back({root, r.y / 2, r.x0, r.x0, r.x1, r.y, r.y, 0, 0, 0});
    }
    blobOf[static_cast<size_t>(i)] = b;
    Blob& k = blobs[static_cast<size_t>(b)];
    const int64_t len = r.x1 - r.x0 + 1;
    const int64_t sx = (static_cast<int64_t>(r.x0) + r.x1) * len / 2;
    k.area += len;
    k.sumX += sx;
    k.sumY += static_cast<int64_t>(r.y) * len;
    k.left = std::min(k.left, r.x0);
    k.right = std::max(k.right, r.x1);
    k.bottom = r.y;
    if (r.y / 2 == k.keyRow) k.keyX = std::min(k.keyX, r.x0);
    fgArea += len;
    fgSumX += sx;
    fgSumY += static_cast<int64_t>(r.y) * len;
  }
  // The library labels the picture in blocks of 2 x 2 pixels, row pair by
  // row pair, and numbers the blobs in the order of their first blocks
  // (one block never holds two blobs: its pixels all touch).
  const int n = static_cast<int>(blobs.size());
  order.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&blobs](int a, int b) {
    const Blob& p = blobs[static_cast<size_t>(a)];
    const Blob& q = blobs[static_cast<size_t>(b)];
    return p.keyRow != q.keyRow ? p.keyRow < q.keyRow : p.keyX < q.keyX;
  });
  labelOf.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) labelOf[static_cast<size_t>(order[static_cast<size_t>(i)])] = i + 1;

  // The runs with their labels, and the ground's extent.
  out.runs.resize(runs.size());
  out.rowStart.assign(rowStart.begin(), rowStart.end());
  for (size_t i = 0; i < runs.size(); ++i)
    out.runs[i] = {runs[i].x0, runs[i].x1, labelOf[static_cast<size_t>(blobOf[i])]};
  int groundLeft = INT_MAX, groundRight = INT_MIN, groundTop = INT_MAX, groundBottom = INT_MIN;
  for (int y = 0; y < rows; ++y) {
    const int first = rowStart[static_cast<size_t>(y)], end = rowStart[static_cast<size_t>(y) + 1];
    if (end - first == 1 && runs[static_cast<size_t>(first)].x0 == 0 && runs[static_cast<size_t>(first)].x1 == cols - 1)
      continue;  // no ground pixel
    const int firstGround = end > first && runs[static_cast<size_t>(first)].x0 == 0 ? runs[static_cast<size_t>(first)].x1 + 1 : 0;
    const int lastGround =
        end > first && runs[static_cast<size_t>(end) - 1].x1 == cols - 1 ? runs[static_cast<size_t>(end) - 1].x0 - 1 : cols - 1;
    groundLeft = std::min(groundLeft, firstGround);
    groundRight = std::max(groundRight, lastGround);
    groundTop = std::min(groundTop, y);
    groundBottom = std::max(groundBottom, y);
  }

  stats.create(n + 1, cv::CC_STAT_MAX, CV_32S);
  centroids.create(n + 1, 2, CV_64F);
  auto put = [&](int label, int left, int right, int top, int bottom, int64_t area, int64_t sumX, int64_t sumY) {
    int* s = stats.ptr<int>(label);
    if (area == 0) {
      // No ground at all: what the library gives for it.
      s[cv::CC_STAT_LEFT] = -1;
      s[cv::CC_STAT_TOP] = INT_MAX;
      s[cv::CC_STAT_WIDTH] = 0;
      s[cv::CC_STAT_HEIGHT] = 0;
    } else {
      s[cv::CC_STAT_LEFT] = left;
      s[cv::CC_STAT_TOP] = top;
      s[cv::CC_STAT_WIDTH] = right - left + 1;
      s[cv::CC_STAT_HEIGHT] = bottom - top + 1;
    }
    s[cv::CC_STAT_AREA] = static_cast<int>(area);
    double* c = centroids.ptr<double>(label);
    c[0] = static_cast<double>(static_cast<uint64_t>(sumX)) / static_cast<double>(area);
    c[1] = static_cast<double>(static_cast<uint64_t>(sumY)) / static_cast<double>(area);
  };
  const int64_t total = static_cast<int64_t>(rows) * cols;
  const int64_t allX = static_cast<int64_t>(rows) * (static_cast<int64_t>(cols) * (cols - 1) / 2);
  const int64_t allY = static_cast<int64_t>(cols) * (static_cast<int64_t>(rows) * (rows - 1) / 2);
  put(0, groundLeft, groundRight, groundTop, groundBottom, total - fgArea, allX - fgSumX, allY - fgSumY);
  for (int i = 0; i < n; ++i) {
    const Blob& k = blobs[static_cast<size_t>(i)];
    put(labelOf[static_cast<size_t>(i)], k.left, k.right, k.top, k.bottom, k.area, k.sumX, k.sumY);
  }
  return n + 1;
}

// The labels of the picture of `rows` x `cols` whose row y's runs
// `rowRuns(y, runs)` appends to `runs`.
template <class RowRunsOf>
int LabelRows(int rows, int cols, RowRunsOf rowRuns, BlobRuns& out, cv::Mat& stats, cv::Mat& centroids) {
  thread_local LabelScratch scratch;
  return LabelRowsIn(scratch, rows, cols, rowRuns, out, stats, centroids);
}

}  // namespace

int LabelBlobRuns(const cv::Mat& binary, BlobRuns& out, cv::Mat& stats, cv::Mat& centroids) {
  CV_Assert(binary.type() == CV_8UC1);
  return LabelRows(
      binary.rows, binary.cols,
      [&](int y, std::vector<Run>& runs) { RowRuns(binary.ptr<uint8_t>(y), binary.cols, y, runs); }, out, stats,
      centroids);
}

int LabelRunRows(const PixelRuns& picture, BlobRuns& out, cv::Mat& stats, cv::Mat& centroids) {
  CV_Assert(picture.starts.size() == static_cast<size_t>(picture.rows) + 1);
  return LabelRows(
      picture.rows, picture.cols,
      [&](int y, std::vector<Run>& runs) {
        for (size_t i = picture.starts[static_cast<size_t>(y)]; i < picture.starts[static_cast<size_t>(y) + 1]; ++i) {
          const int index = static_cast<int>(runs.size());
          runs.push_back({picture.runs[i].first, picture.runs[i].second, y, index});
        }
      },
      out, stats, centroids);
}

}  // namespace smt::vision
