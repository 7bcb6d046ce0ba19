#pragma once
// A body alone's turn from its straight edges fitted together
// (BodyTurnByJointEdges, the costliest step of a body's look), put off
// until it is read.
//
// The steadiness check holds a look's result against the looks at levels
// a little either way: a result whose centre moves beyond what it may is
// unsteady whatever its turn, which then only fills the figure of the
// reason. A recognition puts those turns off: each is kept as its body's
// pixels within the rectangle round them and the rectangle found, and
// worked out where it is read (TurnOf), as it would have been at once. A
// reason's figure of a turn put off is left in its text as a mark and
// filled in where the text is given out (FillFigures): a look found gives
// out no reason, and never works out the turns it did not need.
#include <opencv2/core.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace smt::vision {

class PutOffBodyTurns {
 public:
  // At most this many turns put off by one recognition (the later ones are
  // worked out at once).
  static constexpr size_t kMost = 8;

  PutOffBodyTurns();
  ~PutOffBodyTurns();
  PutOffBodyTurns(const PutOffBodyTurns&) = delete;
  PutOffBodyTurns& operator=(const PutOffBodyTurns&) = delete;

  bool Room() const { return m_turns.size() < kMost; }
  // The turn of `body` (every pixel of it within `within`, not empty)
  // from `r`, put off: its number.
  int Put(const cv::Mat& body, const cv::RotatedRect& r, const cv::Rect& within);
  // Turn `k`: `r` as BodyTurnByJointEdges leaves it, turned or not
  // (worked out once).
  float TurnOf(int k);
  // A mark in a text for the figure (two decimals) of how far `angle` is
  // turned from `baseAngle` (QuarterTurnsApart), each the turn put off of
  // that number where it is one (-1 where not).
  std::string FigureMark(float angle, int turn, float baseAngle, int baseTurn);
  // The look at a shifted level `o` against the look it is held to,
  // `base`, either turn put off (its number; -1 where not): unsteady where
  // its centre moved farther than `mostPx` (the figure of the turn then a
  // mark), else as `apart(o, base, &moved, &turned)` tells with both turns
  // worked out. `moved` and `figure` (the turn's) are the reason's.
  template <class Apart>
  bool Unsteady(cv::RotatedRect o, int turn, cv::RotatedRect base, int baseTurn, double mostPx, Apart apart,
                double& moved, std::string& figure) {
    double turned = 0.0;
    if (turn >= 0 || baseTurn >= 0) {
      moved = std::hypot(o.center.x - base.center.x, o.center.y - base.center.y);
      if (moved > mostPx) {
        figure = FigureMark(o.angle, turn, base.angle, baseTurn);
        return true;
      }
      if (turn >= 0) o.angle = TurnOf(turn);
      if (baseTurn >= 0) base.angle = TurnOf(baseTurn);
    }
    const bool unsteady = apart(o, base, &moved, &turned);
    figure = TurnedFigure(turned);
    return unsteady;
  }
  // `text` with every mark's figure filled in.
  void FillFigures(std::string& text);

 private:
  static std::string TurnedFigure(double turned);
  struct Turn {
    cv::RotatedRect r;
    cv::Rect within;
    bool done = false;
  };
  struct Figure {
    float angle, baseAngle;
    int turn, baseTurn;
  };
  std::vector<Turn> m_turns;
  std::vector<Figure> m_figures;
  // The bodies' pixels, in memory kept per thread from one recognition to
  // the next (taken over while this lives).
  std::vector<cv::Mat> m_bodies;
};

}  // namespace smt::vision
