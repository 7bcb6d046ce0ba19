#include "vision/BodyEdgesTurn.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "vision/HuberLineFit.h"
#include "vision/PartCheck.h"
#include "vision/PartRecognizersInternal.h"

namespace smt::vision {

using namespace detail;

float TurnedTowards(float from, float to) {
  double turn = std::fmod(to - from, 90.0);
  if (turn > 45.0) turn -= 90.0;
  if (turn < -45.0) turn += 90.0;
  return static_cast<float>(from + turn);
}

namespace {

// One edge's points about their middle, turned onto the rectangle's width
// direction, and what they tell alone.
struct EdgeScatter {
  double xx = 0.0, xy = 0.0, yy = 0.0;  // scatter about the middle
  double turnDeg = 0.0;                 // the edge's own direction
  double halfSpan = 0.0;                // half its points' spread along it
  double cover = 0.0;                   // its points' share of the side's
  bool kept = false;
};

// The direction (degrees, within 90 of 0) fitted through the scatters kept.
double JointDirection(const std::array<EdgeScatter, 4>& edges) {
  double xx = 0.0, xy = 0.0, yy = 0.0;
  for (const EdgeScatter& e : edges)
    if (e.kept) {
      xx += e.xx;
      xy += e.xy;
      yy += e.yy;
    }
  return 0.5 * std::atan2(2.0 * xy, xx - yy) * 180.0 / CV_PI;
}

double Apart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 180.0);
  return std::min(d, 180.0 - d);
}

}  // namespace

bool BodyTurnByJointEdges(const cv::Mat& body, cv::RotatedRect& r, const cv::Rect* within) {
  const double hw = r.size.width * 0.5, hh = r.size.height * 0.5;
  // Only a long body's (kJointEdgeLeastLengthPx).
  if (std::max(hw, hh) < kLongBodyShare * std::min(hw, hh) || 2.0 * std::max(hw, hh) < kJointEdgeLeastLengthPx)
    return false;
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(body, contours, within);
  if (contours.empty()) return false;
  size_t largest = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[largest].size()) largest = i;
  const double a = r.angle * CV_PI / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  // An edge's points: the outline's within the band of the rectangle's
  // side, along its middle 60 % (the corners round off).
  const double band = std::max(kEdgeBandPx, kEdgeBandShare * 2.0 * std::min(hw, hh));
  thread_local std::array<std::vector<cv::Point2f>, 4> edge;
  for (auto& e : edge) e.clear();
  for (const cv::Point& p : contours[largest]) {
    const double dx = p.x - r.center.x, dy = p.y - r.center.y;
    const double u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
    if (std::fabs(std::fabs(u) - hw) <= band && std::fabs(v) <= 0.6 * hh) edge[u > 0 ? 0 : 1].emplace_back(p);
    if (std::fabs(std::fabs(v) - hh) <= band && std::fabs(u) <= 0.6 * hw) edge[v > 0 ? 2 : 3].emplace_back(p);
  }
  std::array<EdgeScatter, 4> scatter;
  // The long sides (the width's edges where the width is the longer side).
  const int longPair = hw >= hh ? 2 : 0;
  auto enough = [&]() {
    return scatter[static_cast<size_t>(longPair)].kept && scatter[static_cast<size_t>(longPair + 1)].kept;
  };
  // An outline's points along a side: one a pixel step along the picture's
  // rows or columns, whichever the side runs nearer.
  const double step = std::max(std::fabs(ux), std::fabs(uy));
  // The long sides first: without both of them the ends are not needed.
  const int shortPair = 2 - longPair;
  for (const int k : {longPair, longPair + 1, shortPair, shortPair + 1}) {
    if (k == shortPair && !enough()) return false;
    std::vector<cv::Point2f>& pts = edge[static_cast<size_t>(k)];
    const double expected = 2.0 * 0.6 * (k < 2 ? hh : hw) * step;
    scatter[static_cast<size_t>(k)].cover = static_cast<double>(pts.size()) / expected;
    if (pts.size() < static_cast<size_t>(kJointEdgeLeastPoints) || pts.size() < kJointEdgeLeastCover * expected)
      continue;
    cv::Vec4f line;
    FitLineHuber(pts, line);
    // What stands out of the edge's line (a lead's root, a burr) dropped,
    // and the line fitted again through the rest.
    thread_local std::vector<cv::Point2f> inside;
    for (int pass = 0; pass < kInnerEdgePasses; ++pass) {
      double nx = -line[1], ny = line[0];
      if (nx * (line[2] - r.center.x) + ny * (line[3] - r.center.y) < 0.0) nx = -nx, ny = -ny;
      inside.clear();
      for (const cv::Point2f& p : pts)
        if ((p.x - line[2]) * nx + (p.y - line[3]) * ny <= kInnerEdgeOutPx) inside.push_back(p);
      if (inside.size() < static_cast<size_t>(kJointEdgeLeastPoints) || inside.size() == pts.size()) break;
      pts.swap(inside);
      // The last pass's points are the edge's: no line is drawn through
      // them again (the edge's turn is their scatter's).
      if (pass + 1 < kInnerEdgePasses) FitLineHuber(pts, line);
    }
    double mx = 0.0, my = 0.0;
    for (const cv::Point2f& p : pts) mx += p.x, my += p.y;
    mx /= static_cast<double>(pts.size());
    my /= static_cast<double>(pts.size());
    EdgeScatter& s = scatter[static_cast<size_t>(k)];
    double lo = 1e18, hi = -1e18;
    for (const cv::Point2f& p : pts) {
      double x = p.x - mx, y = p.y - my;
      // The ends' points (along the rectangle's height) a quarter turn
      // back onto its width's direction.
      if (k < 2) {
        const double t = x;
        x = y;
        y = -t;
      }
      s.xx += x * x;
      s.xy += x * y;
      s.yy += y * y;
      const double along = x * ux + y * uy;
      lo = std::min(lo, along);
      hi = std::max(hi, along);
    }
    s.turnDeg = 0.5 * std::atan2(2.0 * s.xy, s.xx - s.yy) * 180.0 / CV_PI;
    s.halfSpan = 0.5 * (hi - lo);
    s.kept = s.halfSpan >= 2.0;
  }
  // The edge farthest off the rectangle for its length left out, one at a
  // time, until every edge kept agrees.
  double turn = JointDirection(scatter);
  for (;;) {
    int worst = -1;
    double worstShare = 1.0;
    for (int k = 0; k < 4; ++k) {
      const EdgeScatter& e = scatter[static_cast<size_t>(k)];
      if (!e.kept) continue;
      const double allowed = std::max(kJointEdgeLeastOffDeg,
                                      kJointEdgeOffShare * std::atan2(0.25, e.halfSpan) * 180.0 / CV_PI);
      const double share = Apart(e.turnDeg, turn) / allowed;
      if (share > worstShare) {
        worstShare = share;
        worst = k;
      }
    }
    if (worst < 0) break;
    scatter[static_cast<size_t>(worst)].kept = false;
    if (!enough()) return false;
    turn = JointDirection(scatter);
  }
  // Opposite edges both kept are parallel, as a body's are: where they are
  // not, one of them is no edge of the body (the nozzle's rim along it, a
  // lit band the level cut unevenly).
  for (const int k : {0, 2}) {
    const EdgeScatter& a = scatter[static_cast<size_t>(k)];
    const EdgeScatter& b = scatter[static_cast<size_t>(k + 1)];
    if (a.kept && b.kept && Apart(a.turnDeg, b.turnDeg) > kEdgeTurnAgreementDeg) return false;
  }
  r.angle = TurnedTowards(r.angle, static_cast<float>(turn));
  return true;
}

}  // namespace smt::vision
