#pragma once
// The 8-connected blobs of a binary picture, labelled exactly as
// cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8,
// CV_32S) labels them: the same numbers for the same blobs, the same
// statistics (label 0 the ground) and centres. The library labels pixel by
// pixel; a part's square is mostly long runs of one value, which this
// labels run by run, several times faster. The pictures are the caller's,
// kept from one call to the next.
#include <algorithm>
#include <opencv2/core.hpp>
#include <vector>

#include "vision/PixelRuns.h"

namespace smt::vision {

// `binary`: 8-bit, one channel; any non-zero pixel is foreground. Returns
// the number of labels, the ground included.
int LabelBlobs(const cv::Mat& binary, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids);

// The same labels as runs, without the label picture: each row's
// stretches of one blob's pixels (x0..x1 inclusive) with the blob's label,
// row y's from rowStart[y] to rowStart[y + 1], left to right.
struct LabelledRun {
  int x0, x1, label;
};
struct BlobRuns {
  std::vector<LabelledRun> runs;
  std::vector<int> rowStart;
  // The label of the pixel (x, y): 0 for the ground and outside the picture.
  int LabelAt(int x, int y) const;
};

// In line where it is called pixel by pixel: a row's few runs are gone
// over from the left, many are searched by halves.
inline int BlobRuns::LabelAt(int x, int y) const {
  if (y < 0 || x < 0 || static_cast<size_t>(y) + 1 >= rowStart.size()) return 0;
  const LabelledRun* first = runs.data() + rowStart[static_cast<size_t>(y)];
  const LabelledRun* const end = runs.data() + rowStart[static_cast<size_t>(y) + 1];
  // The first run that ends at x or after it.
  if (end - first <= 8) {
    while (first != end && first->x1 < x) ++first;
  } else {
    first = std::lower_bound(first, end, x, [](const LabelledRun& r, int v) { return r.x1 < v; });
  }
  return first != end && first->x0 <= x ? first->label : 0;
}
// As LabelBlobs, the label picture given as runs.
int LabelBlobRuns(const cv::Mat& binary, BlobRuns& runs, cv::Mat& stats, cv::Mat& centroids);
// As LabelBlobRuns, the picture given as its rows' runs of set pixels.
int LabelRunRows(const PixelRuns& picture, BlobRuns& runs, cv::Mat& stats, cv::Mat& centroids);

}  // namespace smt::vision
