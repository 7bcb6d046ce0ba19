#pragma once
// A chip's turn from its two long edges in the grey square, each found to a
// fraction of a pixel where the grey crosses halfway from the body's grey to
// the ground's, and only where the body meets the ground there: a nozzle tip
// wider than the chip stands out past its long sides in a grey between the
// two (on the body's side of the level), and so does the tip's shadow on
// the ground. The outline of body and tip is no measure of the body's turn;
// the stretches of its long edges beside the ground are.
#include <functional>

#include <opencv2/core.hpp>

namespace smt::vision {

// An edge point is taken where the grey this many pixels inside it is the
// body's (within this share of the body's and the ground's difference) and
// the grey this many and twice as many outside it is one (within the same
// share), beyond halfway from the body's to the ground's by this share of
// the difference at least.
inline constexpr double kChipEdgeReachPx = 3.0;
inline constexpr double kChipEdgeGreyShare = 0.15;
inline constexpr double kChipEdgeBeyondShare = 0.6;
// An edge point whose step rises over a way longer by this (pixels) than
// the edges' usual one is no edge of the body alone.
inline constexpr double kChipEdgeRiseSlackPx = 0.3;
// An edge point this many reaches along the edge from a place where the
// edge was not taken is left out too.
inline constexpr double kChipEdgeClearReaches = 2.0;
// The body is this many reaches wide at least: on a narrower one a sliver of
// another grey beside it is as wide as what tells it apart from the edge.
inline constexpr double kChipEdgeLeastWidthReaches = 8.0;
// The two greys lie this many grey levels apart at least.
inline constexpr double kChipEdgeLeastContrast = 24.0;
// The edges are looked at over this share of the length, about the middle
// (the body's corners are round).
inline constexpr double kChipEdgeSpan = 0.8;
// Each long edge keeps this many points at least, both together this
// share of one edge's looks, and one of them spreads over this share of
// the length; a point off its edge's line by less than this (pixels) is
// never dropped as standing off it.
inline constexpr int kChipEdgeLeastPoints = 4;
inline constexpr double kChipEdgeKeptShare = 0.5;
inline constexpr double kChipEdgeSpreadShare = 0.5;
inline constexpr double kChipEdgeOffLinePx = 0.25;
inline constexpr int kChipEdgeFitRounds = 8;
// The two edges are parallel within this (degrees), and the line through
// each edge's points runs within this of them (pixels, root mean square).
inline constexpr double kChipEdgeParallelDeg = 1.0;
inline constexpr double kChipEdgeRmsPx = 0.5;
// The edges lie the package's width apart within this share of it and two
// pixels.
inline constexpr double kChipEdgeWidthShare = 0.15;
// Where both edges are measured, a found outline's turn is replaced by
// theirs within this (degrees); where one is, within the turn agreement
// of the checks.
inline constexpr double kChipBothEdgesTurnMostDeg = 2.0;

// A body narrower than the edges' reach allows is measured with the reach
// narrowed to an eighth of its width, not below this (pixels), only while
// it is turned from the pixels' rows or columns by this at most (degrees),
// and its outline's turn stands only within this of the edges' (degrees).
inline constexpr double kNarrowChipEdgeLeastReachPx = 1.5;
inline constexpr double kNarrowChipEdgeMostOffRowsDeg = 10.0;
inline constexpr double kNarrowChipTurnAgreementDeg = 0.5;

struct ChipEdgeMeasure {
  bool found = false;
  double turnDeg = 0;      // the long edges' direction (degrees, as cv::RotatedRect turns)
  double widthPx = 0;      // the edges' distance where both were measured, else 0
  int points[2] = {0, 0};  // the points kept on each edge
};

// `reachPx`: the reach the edge points are taken with.
// `grey`: the square; `rect`: the chip found there (its turn within a
// degree or two and its centre within a few pixels); `shortSidePx`: the
// package's width at the camera's scale. Not found on a body too narrow
// for the measure, where the body or the
// ground is not one grey, where too little of either edge meets the ground,
// or where the edges are not straight, parallel and the package's width
// apart. `givenUp`, where given: asked between the places along the edges;
// once it says so the measure stops there, not found (its result is no
// longer wanted).
ChipEdgeMeasure MeasureChipLongEdges(const cv::Mat& grey, const cv::RotatedRect& rect, double shortSidePx,
                                     double reachPx = kChipEdgeReachPx,
                                     const std::function<bool()>* givenUp = nullptr);

}  // namespace smt::vision
