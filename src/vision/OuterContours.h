#pragma once
// The outer contours of a binary picture exactly as
// cv::findContours(..., cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE) gives
// them: the same contours, every boundary point, in the same order (the
// last one met in the scan first). The library scans its copy pixel by
// pixel after a pass that turns it to 0 and 1 (spread over its worker
// threads, which wakes them for every search); a part's square is mostly
// long runs of one value, which this skips sixteen pixels at a time, in the
// calling thread, with the copy and that pass made in one.
#include <opencv2/core.hpp>
#include <vector>

namespace smt::vision {

// `framed`: 8-bit, one channel, the picture inside a frame of one pixel;
// any non-zero pixel inside the frame is foreground, the frame itself is
// taken as black. The picture is written over (the search marks the
// borders it has followed). Points are moved by `offset` (the frame's
// corner's place: (-1, -1) for a frame round a picture). `zeroOne`: the
// caller has made the frame 0 and every pixel inside 0 or 1 (as
// FrameForContours does), which saves a pass over the picture.
void TraceOuterContoursFramed(cv::Mat& framed, cv::Point offset, std::vector<std::vector<cv::Point>>& contours,
                              bool zeroOne = false);

// The framed copy of `binary` (8-bit, one channel) the search above takes,
// made in `framed` (kept by the caller from one search to the next), each
// pixel 0 or 1.
void FrameForContours(const cv::Mat& binary, cv::Mat& framed);

// The place for the framed copy of a picture of `size`: the top left of
// `store` (kept by the caller from one search to the next, grown and never
// shrunk), so that pictures of changing sizes (the boxes round parts) take
// no fresh memory, page by page, for each search.
cv::Mat FrameInStore(cv::Mat& store, cv::Size size);

}  // namespace smt::vision
