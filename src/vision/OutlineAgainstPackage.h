#pragma once
// A found part's outline held to the package's size, for the types whose
// result is the outline itself (chips, diodes, ball grids and the rest of
// one body).
#include <opencv2/core.hpp>
#include <string>

#include "vision/PartCheck.h"

namespace smt::vision {

// The types whose result is the body's own outline: smaller than the
// package on both sides at once, it is the body's middle alone; larger
// on both, it is the body with what lies round it, which is right only
// where that is the part's own (leads all round, which the outline takes
// in evenly): not where it is something of the body's grey joined on one
// side (a nozzle's rim past a corner), which leaves the outline lopsided
// about its centre. A body's outline open on one side (a bright tab in
// it) is no body's. Leads, balls and pads lie within the body where they
// are not seen beyond it: the ball grid's general outline is held to the
// lopsided rule, and the ball grids' results are not larger than the
// package by more than an outline may be.
// True where `rect` (found by `type`'s look on `binary`, a square of
// `grey`; `terminals`: the outline is a chip's two terminals') is refused
// so, with the refusal in `reason`. The package's size must be known.
bool OutlineRefusedByPackage(const cv::RotatedRect& rect, int type, const cv::Mat& binary, const cv::Mat& grey,
                             bool terminals, const PartExpectation& expect, double pixelsPerMm, std::string& reason);

}  // namespace smt::vision
