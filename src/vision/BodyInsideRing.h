#pragma once
// A body of one grey (a diode's moulding seen from below) over a nozzle
// ring of nearly the same grey: every level that parts the body from the
// ground also takes the ring, and the body's bright terminals, on the
// part's side of the level too, join the two at its ends. Only a thin dark
// rim along the body's long sides (or the ground) lies between body and
// ring. The body is then what an opening with a disc wider than the
// terminals and narrower than the body leaves of the part's side, apart
// from the square's border: the terminals and the bridges to the ring fall
// away, the ring stays a piece of its own (an arc, no rectangle).
//
// Taken only where exactly one such piece is a body: its smallest
// rectangle has the package's sides within the shares below; along its
// long sides, the lines across them where the part's side ends near each
// side and the ground's side (the rim, or the ground) lies just beyond it
// make a run of the package's length within the shares (the ends of that
// run are the body's: past them the terminals are narrower, the ring
// wider); each side's edges along the run's middle are bordered so on
// nearly every line and lie on a straight line, the two parallel; the
// piece covers the face between them (less the disc's rounded corners);
// and the face's inside stands apart from the ground round it as a part
// does. A terminal, half a body, the ring's arc or an empty nozzle is none
// of these. The body's long sides are then put at its rim's outer edge,
// where a rim shows beyond them, and the body drawn as that rectangle.
#include <opencv2/core.hpp>

#include "vision/PartRecognizers.h"
#include "vision/SquareEvidence.h"

namespace smt::vision {

// The opening disc's width as a share of the package's short side: a
// diode's terminals are under two fifths of it, its face inside the rim
// over four fifths.
inline constexpr double kRingedBodyDiscShare = 0.6;
// The piece's smallest rectangle against the package's sides.
inline constexpr double kRingedBodyLeastLength = 0.85;
inline constexpr double kRingedBodyMostLength = 1.05;
inline constexpr double kRingedBodyLeastWidth = 0.8;
inline constexpr double kRingedBodyMostWidth = 1.05;
// The piece's pixels against its rectangle's less the disc's corners.
inline constexpr double kRingedBodyLeastFill = 0.96;
// Along each long side's middle share, every pixel's line across: the
// part's side of the level ends no farther in than `kRingedBodyEdgeInPx`
// from the rectangle's side (a body's corners are a little round) and the
// ground's side lies within `kRingedBodyRimReachPx` beyond it, on this
// share of the lines at least; the edges lie within
// `kRingedBodySideNearPx` of their straight line.
inline constexpr double kRingedBodySideSpan = 0.8;
inline constexpr double kRingedBodySideNearPx = 2.5;
inline constexpr double kRingedBodyEdgeInPx = 5.0;
inline constexpr double kRingedBodyRimReachPx = 4.0;
inline constexpr double kRingedBodyLeastSideShare = 0.9;
// Lines not bordered so that a run of bordered ones takes in (pixels), and
// the long sides' lines parallel within this (degrees).
inline constexpr double kRingedBodyRunGapPx = 3.0;
inline constexpr double kRingedBodyParallelDeg = 1.0;
// A rim beyond a long side's edge: a band of the ground's side as wide as
// this share of the package's short side at most, whose outer edge steps
// towards the ground's grey by this much at least over two pixels (the
// body is measured to its outer edge; a body without one to its own).
inline constexpr double kRingedBodyRimMostShare = 0.12;
inline constexpr double kRingedBodyRimLeastStep = 8.0;

// `grey`: the square; `level`, `histogram`: its level and the counts of
// its greys; `dark`: the part darker than the ground; `longPx`, `shortPx`:
// the package's sides at the camera's scale. Gets the body (its long sides
// at the rim's outer edge where a rim shows beyond them, RimBeyondEdge) into
// `body` and its square (the rectangle filled, each pixel weighed alike,
// its contrast the face's inside against the ground's side round it) into
// `out`; false where no piece, or more than one, is such a body, or the
// contrast is not a part's (JudgeSquare).
bool PrepareBodyInsideRingSquare(const cv::Mat& grey, int level, const GreyHistogram& histogram, bool dark,
                                 double longPx, double shortPx, PreparedSquare& out, cv::RotatedRect& body);

}  // namespace smt::vision
