#pragma once
// A body's turn from its four straight edges fitted together, each weighing
// as much as it tells.
//
// The smallest rectangle round a body found alone takes its turn from the
// outline's outermost points: a lit bevel along one end, a corner rounded
// or chipped, or a lead's root the disc left on a side leans it by most of
// a degree on a body hundreds of pixels long. The body's straight edges
// tell the turn finer, but not alike: an edge's turn is known the finer the
// longer it is (a line through points spread over a length L is turned by
// their scatter over L, and there are L of them: its uncertainty falls as
// L to the power 1.5), so a long side of a body twice as long as wide
// tells its turn some three times as finely as an end. Averaging the four
// turns alike lets a short end (bevelled, or bent by a mark) move the turn
// as much as a long side.
//
// Here the four edges are fitted as one rectangle's: the points of each
// edge, about their own middle, the ends' turned a quarter turn onto the
// long sides' direction, and one direction fitted through all of them
// (total least squares), which weighs each edge by the spread of its points
// along it, as its line's certainty does. Points standing out of an edge's
// line by more than a pixel outwards (the roots of leads, a burr) are
// dropped first, each edge's line fitted again through the rest. An edge
// whose own turn stands off the one fitted through all by more than its
// length lets it be (a bevel's outer edge, a short side bent by a shadow)
// is left out and the rest fitted again. The two long sides must be among those kept,
// each with most of its middle on the rectangle's side, and opposite edges
// kept must be parallel (within kEdgeTurnAgreementDeg): else the edges are
// not straight enough to tell the turn.
#include <opencv2/core.hpp>

namespace smt::vision {

// An edge's turn may stand off the one fitted by this many of its own
// expected deviations (the pixel's quarter over the edge's half-length,
// as an angle) before it is left out, and never by less than
// kJointEdgeLeastOffDeg.
inline constexpr double kJointEdgeOffShare = 2.0;
inline constexpr double kJointEdgeLeastOffDeg = 0.35;
// Only a body clearly longer than wide (kLongBodyShare) and at least this
// long (pixels) is measured so: on a shorter one a pixel's step over its
// length turns its rectangle by over a quarter of a degree, and its edges'
// own steps and the blur along them (a few tenths of a pixel over their
// middle) turn their lines as much: neither measure is the finer. A nearly
// square body has no long sides whose turn outweighs its ends'.
inline constexpr double kJointEdgeLeastLengthPx = 200.0;
// An edge takes part with at least this many points, and where at least
// this share of its middle lies on the rectangle's side (lead roots or a
// bevel along it leave few points there: what is seen is not its edge).
inline constexpr int kJointEdgeLeastPoints = 10;
inline constexpr double kJointEdgeLeastCover = 0.6;

// `r` (the body's smallest rectangle) gets the turn of the body's edges
// fitted together; false (and `r` as it was) where they do not tell it.
// `within`, where given, holds every pixel of `body`.
bool BodyTurnByJointEdges(const cv::Mat& body, cv::RotatedRect& r, const cv::Rect* within = nullptr);

// `from` turned by the quarter-turn-folded difference to `to` (within 45
// degrees either way): a rectangle's turn brought to another measure of it
// while keeping which side is its width.
float TurnedTowards(float from, float to);

}  // namespace smt::vision
