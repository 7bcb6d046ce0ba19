#pragma once
// The robust line through a body's edge points, exactly as
// cv::fitLine(points, line, cv::DIST_HUBER, 0, reps, aeps) gives it (the
// same direction and point, to the bit): the library restarts its
// reweighted fit twenty times from subsets of ten points drawn by its
// random numbers of a fixed seed, and keeps the line of the smallest sum of
// distances met. The same restarts are drawn here from the same numbers and
// worked in the same order of sums, point by point; where the processor
// has AVX2 four restarts go side by side, each in its own lane (the next
// restart taking a lane as soon as its restart settles), instead of one
// after the other.
#include <opencv2/core.hpp>

#include <vector>

namespace smt::vision {

// `points`: two at least; `line` gets (vx, vy, x0, y0) as the library's.
// A line fitted once in a recognition is kept for its later fits of the
// same points (in the calling thread).
void FitLineHuber(const std::vector<cv::Point2f>& points, cv::Vec4f& line, double reps = 0.01, double aeps = 0.01);

// The lines kept are forgotten at a recognition's start: one frame's edges
// are no other's.
void ForgetFittedLines();

}  // namespace smt::vision
