#pragma once
// std::lround of a value well within int's range, worked out in line: the
// same whole number (halves away from zero) without the library's call,
// which costs more than the rest of a pixel's work in the loops that round
// a place to its pixel. The fraction the truncation leaves is exact, so
// the halves are told exactly.
#include <cmath>

namespace smt::vision {

// `v`: |v| < 2^31 (callers refuse others first).
inline int RoundHalfAway(double v) {
  const int whole = static_cast<int>(v);
  const double fraction = v - whole;
  return fraction >= 0.5 ? whole + 1 : fraction <= -0.5 ? whole - 1 : whole;
}

// The same without a branch on the fraction, for loops whose samples'
// fractions follow no pattern a branch could guess.
inline __attribute__((always_inline)) int RoundHalfAwayFlat(double v) {
  const int whole = static_cast<int>(v);
  const double fraction = v - whole;
  return whole + static_cast<int>(fraction >= 0.5) - static_cast<int>(fraction <= -0.5);
}

}  // namespace smt::vision
