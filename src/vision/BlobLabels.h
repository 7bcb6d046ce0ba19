#pragma once
// The 8-connected blobs of a binary picture, labelled exactly as
// cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8,
// CV_32S) labels them: the same numbers for the same blobs, the same
// statistics (label 0 the ground) and centres. The library labels pixel by
// pixel; a part's square is mostly long runs of one value, which this
// labels run by run, several times faster. The pictures are the caller's,
// kept from one call to the next.
#include <opencv2/core.hpp>

namespace smt::vision {

// `binary`: 8-bit, one channel; any non-zero pixel is foreground. Returns
// the number of labels, the ground included.
int LabelBlobs(const cv::Mat& binary, cv::Mat& labels, cv::Mat& stats, cv::Mat& centroids);

}  // namespace smt::vision
