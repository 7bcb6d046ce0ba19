#pragma once
// Judging looks of the part recognisers against known answers: right (within
// 0.1 mm and 1 degree), refused ("not found"), or found and wrong; and a
// table of the counts per kind of picture and type for the test's output.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

#include "vision/AngleNormalizers.h"
#include "vision/RecognitionTypes.h"

namespace visiontest {

inline constexpr double kRightMm = 0.1;
inline constexpr double kRightDeg = 1.0;

// Unjudged: found where an answer known only within bounds can say neither
// (see JudgeBoundedLook).
enum class LookOutcome { Right, Refused, Wrong, Unjudged };

// The turn after which a type's angle correction repeats (its normaliser):
// 90 degrees for the four-fold types, 180 for the two-fold, 360 for the
// one-fold (triode and the two one-fold special packages).
inline double SymmetryPeriod(int type, const std::string& name) {
  using namespace smt::vision;
  switch (type) {
    case kRecogResistance:
    case kRecogCapacitance:
    case kRecogDiode:
      return 180.0;
    case kRecogTriode:
      return 360.0;
    case kRecogSpecial:
      if (name == kSpecialG5nb || name == kSpecialC10x16) return 360.0;
      return 180.0;
    default:
      return 90.0;
  }
}

// Difference of two angles folded into (-period/2, period/2].
inline double FoldedDifference(double a, double b, double period) {
  double d = std::fmod(a - b, period);
  if (d > period / 2) d -= period;
  if (d <= -period / 2) d += period;
  return d;
}

struct LookError {
  double mm = 0, deg = 0;
};

// Where an answer is known only within bounds: its centre lies within a
// box round the given one, `alongPx` either way along the body's long side
// and `acrossPx` across it, and its turn within `turnDeg` either way.
struct AnswerBounds {
  double alongPx = 0, acrossPx = 0, turnDeg = 0;
};

// found: the recogniser said found; dX, dY (mm) and dA (degrees) as it
// wrote them; the truth: the part's centre offset from the camera axis (mm,
// x right, y down) and its turn (degrees, clockwise on the picture) against
// the references 0.
inline LookOutcome JudgeLook(bool found, double dX, double dY, double dA, double trueX, double trueY, double trueTurn,
                             double period, LookError* error = nullptr) {
  if (!found) return LookOutcome::Refused;
  const double mm = std::hypot(dX + trueX, dY + trueY);
  const double deg = std::fabs(FoldedDifference(dA, -trueTurn, period));
  if (error) *error = {mm, deg};
  return mm <= kRightMm && deg <= kRightDeg ? LookOutcome::Right : LookOutcome::Wrong;
}

// A look against an answer known within bounds (pixels at `pixelsPerMm`,
// degrees): right where it lies within 0.1 mm and 1 degree of every point
// the bounds hold, found and wrong where it lies farther than that from
// every one of them, else unjudged. The error given is the distance from
// the nearest point of the bounds. Bounds of 0 judge as JudgeLook.
inline LookOutcome JudgeBoundedLook(bool found, double dX, double dY, double dA, double trueX, double trueY,
                                    double trueTurn, double period, const AnswerBounds& bounds, double pixelsPerMm,
                                    LookError* error = nullptr) {
  if (!found) return LookOutcome::Refused;
  // The look's centre from the answer's, along and across the body.
  const double t = trueTurn * 3.14159265358979323846 / 180.0;
  const double ex = -dX - trueX, ey = -dY - trueY;
  const double along = std::fabs(ex * std::cos(t) + ey * std::sin(t));
  const double across = std::fabs(-ex * std::sin(t) + ey * std::cos(t));
  const double a = bounds.alongPx / pixelsPerMm, b = bounds.acrossPx / pixelsPerMm;
  const double nearMm = std::hypot(std::max(along - a, 0.0), std::max(across - b, 0.0));
  const double farMm = std::hypot(along + a, across + b);
  const double deg = std::fabs(FoldedDifference(dA, -trueTurn, period));
  const double nearDeg = std::max(deg - bounds.turnDeg, 0.0), farDeg = deg + bounds.turnDeg;
  if (error) *error = {nearMm, nearDeg};
  if (farMm <= kRightMm && farDeg <= kRightDeg) return LookOutcome::Right;
  if (nearMm > kRightMm || nearDeg > kRightDeg) return LookOutcome::Wrong;
  return LookOutcome::Unjudged;
}

struct Tally {
  int right = 0, refused = 0, wrong = 0, unjudged = 0;
  void Add(LookOutcome o) {
    (o == LookOutcome::Right     ? right
     : o == LookOutcome::Refused ? refused
     : o == LookOutcome::Wrong   ? wrong
                                 : unjudged)++;
  }
  int Looks() const { return right + refused + wrong + unjudged; }
};

class LookTable {
 public:
  void Add(const std::string& row, LookOutcome o) { rows_[row].Add(o); }
  Tally Total() const {
    Tally t;
    for (const auto& [k, v] : rows_) {
      t.right += v.right;
      t.refused += v.refused;
      t.wrong += v.wrong;
      t.unjudged += v.unjudged;
    }
    return t;
  }
  // Looks against answers known only within bounds add a column of those
  // neither right nor wrong.
  void Print(const char* title) const {
    const Tally t = Total();
    const bool bounded = t.unjudged > 0;
    std::printf("%s\n%-44s %6s %8s %12s%s\n", title, "picture kind / type", "right", "refused", "found wrong",
                bounded ? "   unjudged" : "");
    auto line = [bounded](const char* k, const Tally& v) {
      std::printf("%-44s %6d %8d %12d", k, v.right, v.refused, v.wrong);
      if (bounded) std::printf(" %10d", v.unjudged);
      std::printf("\n");
    };
    for (const auto& [k, v] : rows_) line(k.c_str(), v);
    line("all", t);
  }

 private:
  std::map<std::string, Tally> rows_;
};

}  // namespace visiontest
