#pragma once
// A ball grid's balls lie on one lattice: each row's balls a whole number
// of pitches apart, the rows in line with each other (a ball left out, or
// a corner cut, leaves a gap of whole pitches). Along both of the grid's
// axes, then, every ball lies on the pitch through any other; two facing
// rows of leads that these types also take do along the rows, and lie in
// those two rows. Blobs of another layout seen as balls do not: the glints
// of J leads on four sides, each row's leads on its pitch but the rows
// beside it half a pitch or more off it, lie off the pitch along both
// axes, or, where two facing rows happen to lie in step, along one with
// the other sides' glints between those two rows.
#include <opencv2/core.hpp>
#include <vector>

namespace smt::vision {

// A ball's centre may lie this share of the pitch off the lattice ...
inline constexpr double kLatticeOffShare = 0.2;
// ... and this share of the balls, at least, lie on it.
inline constexpr double kLatticeHeldShare = 0.85;
// Balls on the pitch along one axis only are leads in rows along it: where
// two rows of this many show (each within the share above of the pitch
// across), the share above of them lies in those two.
inline constexpr size_t kLatticeLeastRow = 3;
// Fewer balls than this tell no lattice (nor does a pitch of a few pixels).
inline constexpr int kLatticeLeastBalls = 8;
inline constexpr double kLatticeLeastPitchPx = 4.0;

// `centres`: the balls' centres (pixels); `turnDeg`: the grid's turn (its
// outline's). True where they lie on the pitch (the median distance from a
// ball to its nearest neighbour) along both axes, or along one where they
// lie in the two facing rows they show along it (leads), or where too few
// balls or too fine a pitch tell nothing.
bool BallsOnPitch(const std::vector<cv::Point2d>& centres, double turnDeg);

}  // namespace smt::vision
