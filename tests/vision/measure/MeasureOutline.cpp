// Measures a part's body outline on a camera picture by hand's method, for
// the hand answers of the picture-set tests (tests/vision/*Answers.h): it
// never calls the program's recognisers.
//
//   measure_outline PICTURE cx,cy,turn,long,short [options]
//
// The first outline (centre, turn in degrees clockwise on the picture of
// the long side, the sides in px) is refined: each of the body's four sides
// is a straight line fitted through edge points found on the side's normals
// (every `--every` px along the part of the side given), points more than
// `--drop` px off the line dropped, three passes; the whole done three times
// from its own answer. Centre: the mean of the four lines' crossings. Turn:
// the mean direction of the sides used for the turn (the short ones less 90).
//
// Options:
//   --analog          the picture is a 720x480 analogue capture: stretched to
//                     720x532 (linear) first, figures in stretched pixels
//   --level N         edge point: the crossing of grey N nearest the line,
//                     after a 5x5 Gaussian blur (the analogue answers' way)
//   --step            edge point: the steepest grey step from body to ground
//                     over 2 px (Gaussian of sigma 1 px; parabola peak), the
//                     other answers' way (default)
//   --dark / --bright the body is darker (default) / brighter than the ground
//   --anysign         with --step: the largest step of either sign
//   --reach R         how far either side of the line to look (px, default 5)
//   --side S:F0:F1    measure side S (L0 = long side at -short/2 across,
//                     L1 = long side at +short/2, E0 = end at -long/2 along,
//                     E1 = end at +long/2) only from F0 to F1 of its length
//                     (0..1, from the corner at the lower along/across end);
//                     repeatable: several spans of one side add up. Default
//                     the middle 80 %.
//   --ground S:D:LO:HI  keep a point of side S only where the grey D px beyond
//                     the edge (outward) lies within LO..HI (the ground shows)
//   --fixed S:W       side S not measured: put at W px from its opposite side
//   --noturn S        side S's direction does not enter the turn
//   --parallel S      side S's direction taken from its opposite side's line,
//                     only its offset fitted (the mean of its points); it
//                     does not enter the turn
//   --leads S:D0:D1:LEVEL:dark|bright
//                     a lead row beyond side S: in the band D0..D1 px outward
//                     of the measured outline (along the side's whole length
//                     and 10 % beyond each end), the blobs darker (brighter)
//                     than LEVEL (the smoothed grey) of --minlead px or more
//                     (default 20), each one's centroid; a line through the
//                     centroids: its direction, each lead's place along the
//                     body and the row's middle along and across
//   --repeat N        the refinement's rounds (default 3)
//   --overlay FILE    draw the outline (green), kept points (red) and the
//                     first outline (blue), enlarged --zoom times (default 3),
//                     over the picture's part round the body; and the four
//                     corners enlarged 8 times into FILE-corners (mosaic:
//                     corners L0E0, L0E1 above, L1E1, L1E0 below)
//   --zoom Z
//
// It prints each side's direction (degrees, of the long side's frame),
// offset, rms and points kept, the corners, the centre, the turn, the spread
// of the sides' directions, and the sides.
//
// Build: the target measure_outline (cmake --build build --target
// measure_outline); the program is build/tests/vision/measure_outline.
// measure/remeasure.sh runs it as the hand answers were measured with it.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Span {
  double f0, f1;
};
struct GroundCheck {
  double dist, lo, hi;
};

struct Options {
  std::string picture, overlay;
  double cx = 0, cy = 0, turn = 0, lengthPx = 0, widthPx = 0;
  bool analog = false, level = false, dark = true, anySign = false;
  double levelGrey = 0, reach = 5, every = 1, drop = 1.5, zoom = 3;
  int repeat = 3;
  std::map<int, std::vector<Span>> spans;
  std::map<int, GroundCheck> ground;
  std::map<int, double> fixed;
  std::array<bool, 4> noTurn{};
  std::array<bool, 4> parallel{};
  struct LeadRow {
    int side;
    double d0, d1, level;
    bool dark;
  };
  std::vector<LeadRow> leadRows;
  int minLeadArea = 20;
};

int SideIndex(const std::string& s) {
  if (s == "L0") return 0;
  if (s == "L1") return 1;
  if (s == "E0") return 2;
  if (s == "E1") return 3;
  std::fprintf(stderr, "unknown side %s (L0 L1 E0 E1)\n", s.c_str());
  std::exit(2);
}

std::vector<std::string> Split(const std::string& s, char c) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t p = s.find(c, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

double Grey(const cv::Mat& g, double x, double y) {
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  if (x0 < 0 || y0 < 0 || x0 + 1 >= g.cols || y0 + 1 >= g.rows) return -1;
  const double fx = x - x0, fy = y - y0;
  const float* r0 = g.ptr<float>(y0);
  const float* r1 = g.ptr<float>(y0 + 1);
  return (1 - fy) * ((1 - fx) * r0[x0] + fx * r0[x0 + 1]) + fy * ((1 - fx) * r1[x0] + fx * r1[x0 + 1]);
}

// A side in the body's frame: points p = c + u*along + v*across. Its line:
// normal n (unit, outward), offset d: n.p = d.
struct Line {
  double nx = 0, ny = 0, d = 0;
  double rms = 0;
  int kept = 0, found = 0;
  std::vector<cv::Point2d> points;
};

// Fits n.p = d through points (total least squares); the normal kept
// pointing as `nx0, ny0`. With a fixed normal only d is fitted.
bool FitLine(const std::vector<cv::Point2d>& pts, double nx0, double ny0, bool fixedNormal, Line& out) {
  if (pts.size() < 2) return false;
  double mx = 0, my = 0;
  for (const auto& p : pts) mx += p.x, my += p.y;
  mx /= pts.size(), my /= pts.size();
  double nx = nx0, ny = ny0;
  if (!fixedNormal) {
    double sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : pts) {
      sxx += (p.x - mx) * (p.x - mx);
      syy += (p.y - my) * (p.y - my);
      sxy += (p.x - mx) * (p.y - my);
    }
    // The normal is the eigenvector of the smaller eigenvalue.
    const double a = 0.5 * std::atan2(2 * sxy, sxx - syy);  // direction of the line
    nx = -std::sin(a), ny = std::cos(a);
    if (nx * nx0 + ny * ny0 < 0) nx = -nx, ny = -ny;
  }
  out.nx = nx, out.ny = ny, out.d = nx * mx + ny * my;
  double s = 0;
  for (const auto& p : pts) {
    const double e = nx * p.x + ny * p.y - out.d;
    s += e * e;
  }
  out.rms = std::sqrt(s / pts.size());
  return true;
}

struct Frame {
  double cx, cy, turn, len, wid;
};

// The side's outward normal, its along-direction and half extent, and the
// point on it at fraction f.
void SideGeometry(const Frame& f, int side, double& nx, double& ny, double& tx, double& ty, double& ox, double& oy,
                  double& length) {
  const double t = f.turn * kPi / 180.0;
  const double ux = std::cos(t), uy = std::sin(t), vx = -std::sin(t), vy = std::cos(t);
  switch (side) {
    case 0:  // across -w/2
      nx = -vx, ny = -vy, tx = ux, ty = uy, length = f.len;
      ox = f.cx - vx * f.wid / 2 - ux * f.len / 2, oy = f.cy - vy * f.wid / 2 - uy * f.len / 2;
      break;
    case 1:
      nx = vx, ny = vy, tx = ux, ty = uy, length = f.len;
      ox = f.cx + vx * f.wid / 2 - ux * f.len / 2, oy = f.cy + vy * f.wid / 2 - uy * f.len / 2;
      break;
    case 2:  // along -l/2
      nx = -ux, ny = -uy, tx = vx, ty = vy, length = f.wid;
      ox = f.cx - ux * f.len / 2 - vx * f.wid / 2, oy = f.cy - uy * f.len / 2 - vy * f.wid / 2;
      break;
    default:
      nx = ux, ny = uy, tx = vx, ty = vy, length = f.wid;
      ox = f.cx + ux * f.len / 2 - vx * f.wid / 2, oy = f.cy + uy * f.len / 2 - vy * f.wid / 2;
      break;
  }
}

// One edge point on the normal through (px, py) with outward normal (nx, ny):
// the distance outward from (px, py), or NaN.
double EdgeOnNormal(const Options& o, const cv::Mat& g, double px, double py, double nx, double ny) {
  const double stepPx = 0.25;
  const int n = static_cast<int>(std::lround(2 * o.reach / stepPx)) + 1;
  std::vector<double> prof(n + 8);
  const int pad = 4;  // one extra pixel each side for the 2 px step
  for (int i = -pad; i < n + pad; ++i) {
    const double s = -o.reach + i * stepPx;
    const double v = Grey(g, px + nx * s, py + ny * s);
    if (v < 0) return NAN;
    if (i + pad >= 0 && i + pad < static_cast<int>(prof.size())) prof[i + pad] = v;
  }
  auto at = [&](int i) { return prof[i + pad]; };
  if (o.level) {
    // The crossing of the level nearest the line, from body to ground.
    double best = NAN;
    for (int i = 0; i + 1 < n; ++i) {
      const double a = at(i) - o.levelGrey, b = at(i + 1) - o.levelGrey;
      const bool cross = o.dark ? (a < 0 && b >= 0) : (a > 0 && b <= 0);
      if (!cross) continue;
      const double s = -o.reach + (i + a / (a - b)) * stepPx;
      if (std::isnan(best) || std::fabs(s) < std::fabs(best)) best = s;
    }
    return best;
  }
  // The steepest step body -> ground over 2 px (4 samples either side).
  int bi = -1;
  double bv = 0;
  std::vector<double> step(n);
  for (int i = 0; i < n; ++i) {
    step[i] = (at(i + 4) - at(i - 4)) * (o.dark ? 1 : -1);
    if (o.anySign) step[i] = std::fabs(step[i]);
    if (step[i] > bv) bv = step[i], bi = i;
  }
  if (bi <= 0 || bi >= n - 1) return NAN;
  const double a = step[bi - 1], b = step[bi], c = step[bi + 1];
  const double den = a - 2 * b + c;
  const double off = den != 0 ? 0.5 * (a - c) / den : 0;
  return -o.reach + (bi + off) * stepPx;
}

std::array<Line, 4> MeasureSides(const Options& o, const cv::Mat& g, const Frame& f) {
  std::array<Line, 4> lines;
  const int order[] = {0, 1, 2, 3};
  std::vector<int> sides(order, order + 4);
  std::stable_partition(sides.begin(), sides.end(), [&](int s) { return !o.parallel[s]; });
  for (int side : sides) {
    if (o.fixed.count(side)) continue;
    double nx, ny, tx, ty, ox, oy, length;
    SideGeometry(f, side, nx, ny, tx, ty, ox, oy, length);
    const bool fixedNormal = o.parallel[side];
    if (fixedNormal) nx = -lines[side ^ 1].nx, ny = -lines[side ^ 1].ny;
    std::vector<Span> spans = o.spans.count(side) ? o.spans.at(side) : std::vector<Span>{{0.1, 0.9}};
    std::vector<cv::Point2d> pts;
    for (const Span& sp : spans)
      for (double a = sp.f0 * length; a <= sp.f1 * length; a += o.every) {
        const double px = ox + tx * a, py = oy + ty * a;
        const double s = EdgeOnNormal(o, g, px, py, nx, ny);
        if (std::isnan(s)) continue;
        const double ex = px + nx * s, ey = py + ny * s;
        if (o.ground.count(side)) {
          const GroundCheck& gc = o.ground.at(side);
          const double v = Grey(g, ex + nx * gc.dist, ey + ny * gc.dist);
          if (v < gc.lo || v > gc.hi) continue;
        }
        pts.emplace_back(ex, ey);
      }
    Line& line = lines[side];
    line.found = static_cast<int>(pts.size());
    std::vector<cv::Point2d> keep = pts;
    for (int pass = 0; pass < 3; ++pass) {
      if (!FitLine(keep, nx, ny, fixedNormal, line)) break;
      std::vector<cv::Point2d> next;
      for (const auto& p : pts)
        if (std::fabs(line.nx * p.x + line.ny * p.y - line.d) <= o.drop) next.push_back(p);
      if (next.size() < 2) break;
      keep = next;
    }
    FitLine(keep, nx, ny, fixedNormal, line);
    line.kept = static_cast<int>(keep.size());
    line.points = keep;
  }
  return lines;
}

cv::Point2d Cross(const Line& a, const Line& b) {
  const double det = a.nx * b.ny - a.ny * b.nx;
  return {(a.d * b.ny - a.ny * b.d) / det, (a.nx * b.d - a.d * b.nx) / det};
}

// The direction of side's line in the long side's frame (degrees).
double SideTurn(const Line& l, int side, double ref) {
  double a = std::atan2(l.ny, l.nx) * 180.0 / kPi;  // normal's direction
  // Long side L1's normal is turn + 90; L0's turn - 90; E1's turn; E0's turn + 180.
  const double shift = side == 0 ? -90 : side == 1 ? 90 : side == 2 ? 180 : 0;
  a -= shift;
  while (a - ref > 180) a -= 360;
  while (a - ref < -180) a += 360;
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure_outline PICTURE cx,cy,turn,long,short [options] (see the source's head)\n");
    return 2;
  }
  Options o;
  o.picture = argv[1];
  {
    const auto v = Split(argv[2], ',');
    if (v.size() != 5) return std::fprintf(stderr, "the first outline is cx,cy,turn,long,short\n"), 2;
    o.cx = std::atof(v[0].c_str()), o.cy = std::atof(v[1].c_str()), o.turn = std::atof(v[2].c_str());
    o.lengthPx = std::atof(v[3].c_str()), o.widthPx = std::atof(v[4].c_str());
  }
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) std::fprintf(stderr, "%s needs a value\n", a.c_str()), std::exit(2);
      return argv[++i];
    };
    if (a == "--analog") o.analog = true;
    else if (a == "--level") o.level = true, o.levelGrey = std::atof(next().c_str());
    else if (a == "--step") o.level = false;
    else if (a == "--dark") o.dark = true;
    else if (a == "--bright") o.dark = false;
    else if (a == "--anysign") o.anySign = true;
    else if (a == "--reach") o.reach = std::atof(next().c_str());
    else if (a == "--every") o.every = std::atof(next().c_str());
    else if (a == "--drop") o.drop = std::atof(next().c_str());
    else if (a == "--repeat") o.repeat = std::atoi(next().c_str());
    else if (a == "--zoom") o.zoom = std::atof(next().c_str());
    else if (a == "--overlay") o.overlay = next();
    else if (a == "--side") {
      const auto v = Split(next(), ':');
      if (v.size() != 3) return std::fprintf(stderr, "--side S:F0:F1\n"), 2;
      o.spans[SideIndex(v[0])].push_back({std::atof(v[1].c_str()), std::atof(v[2].c_str())});
    } else if (a == "--ground") {
      const auto v = Split(next(), ':');
      if (v.size() != 4) return std::fprintf(stderr, "--ground S:D:LO:HI\n"), 2;
      o.ground[SideIndex(v[0])] = {std::atof(v[1].c_str()), std::atof(v[2].c_str()), std::atof(v[3].c_str())};
    } else if (a == "--fixed") {
      const auto v = Split(next(), ':');
      if (v.size() != 2) return std::fprintf(stderr, "--fixed S:W\n"), 2;
      o.fixed[SideIndex(v[0])] = std::atof(v[1].c_str());
    } else if (a == "--noturn") {
      o.noTurn[SideIndex(next())] = true;
    } else if (a == "--leads") {
      const auto v = Split(next(), ':');
      if (v.size() != 5) return std::fprintf(stderr, "--leads S:D0:D1:LEVEL:dark|bright\n"), 2;
      o.leadRows.push_back({SideIndex(v[0]), std::atof(v[1].c_str()), std::atof(v[2].c_str()),
                            std::atof(v[3].c_str()), v[4] != "bright"});
    } else if (a == "--minlead") {
      o.minLeadArea = std::atoi(next().c_str());
    } else if (a == "--parallel") {
      const int s = SideIndex(next());
      o.parallel[s] = o.noTurn[s] = true;
    } else {
      return std::fprintf(stderr, "unknown option %s\n", a.c_str()), 2;
    }
  }

  cv::Mat colour = cv::imread(o.picture, cv::IMREAD_COLOR);
  if (colour.empty()) return std::fprintf(stderr, "cannot read %s\n", o.picture.c_str()), 1;
  if (o.analog) cv::resize(colour, colour, cv::Size(colour.cols, 532), 0, 0, cv::INTER_LINEAR);
  cv::Mat grey8, grey;
  cv::cvtColor(colour, grey8, cv::COLOR_BGR2GRAY);
  grey8.convertTo(grey, CV_32F);
  if (o.level) cv::GaussianBlur(grey, grey, cv::Size(5, 5), 0);
  else cv::GaussianBlur(grey, grey, cv::Size(0, 0), 1.0);

  Frame f{o.cx, o.cy, o.turn, o.lengthPx, o.widthPx};
  const Frame first = f;
  std::array<Line, 4> lines;
  std::array<cv::Point2d, 4> corners;
  double turn = f.turn;
  bool failed = false;
  // Until measured, the corners are the first outline's.
  {
    const double t = f.turn * kPi / 180.0;
    const double ux = std::cos(t), uy = std::sin(t), vx = -std::sin(t), vy = std::cos(t);
    for (int k = 0; k < 4; ++k) {
      const double sa = (k == 1 || k == 2) ? 1 : -1, sb = k >= 2 ? 1 : -1;
      corners[k] = {f.cx + ux * sa * f.len / 2 + vx * sb * f.wid / 2, f.cy + uy * sa * f.len / 2 + vy * sb * f.wid / 2};
    }
  }
  for (int round = 0; round < o.repeat; ++round) {
    lines = MeasureSides(o, grey, f);
    for (int side = 0; side < 4; ++side)
      if (!o.fixed.count(side) && lines[side].kept < 2) {
        std::fprintf(stderr, "side %d: too few points (%d found)\n", side, lines[side].found);
        failed = true;
      }
    if (failed) break;
    // The turn: the mean of the sides' directions that enter it.
    double sum = 0;
    int n = 0;
    for (int side = 0; side < 4; ++side) {
      if (o.fixed.count(side) || o.noTurn[side]) continue;
      sum += SideTurn(lines[side], side, f.turn);
      ++n;
    }
    turn = n ? sum / n : f.turn;
    // Fixed sides: parallel to their opposite side, at the width given.
    for (const auto& [side, w] : o.fixed) {
      const int opp = side ^ 1;
      const Line& l = lines[opp];
      lines[side].nx = -l.nx, lines[side].ny = -l.ny, lines[side].d = -(l.d - w);
    }
    corners = {Cross(lines[0], lines[2]), Cross(lines[0], lines[3]), Cross(lines[1], lines[3]),
               Cross(lines[1], lines[2])};
    double cx = 0, cy = 0;
    for (const auto& c : corners) cx += c.x, cy += c.y;
    f.cx = cx / 4, f.cy = cy / 4, f.turn = turn;
    f.len = 0.5 * (std::hypot(corners[1].x - corners[0].x, corners[1].y - corners[0].y) +
                   std::hypot(corners[2].x - corners[3].x, corners[2].y - corners[3].y));
    f.wid = 0.5 * (std::hypot(corners[3].x - corners[0].x, corners[3].y - corners[0].y) +
                   std::hypot(corners[2].x - corners[1].x, corners[2].y - corners[1].y));
  }
  const char* names[] = {"L0", "L1", "E0", "E1"};
  if (failed) {
    for (auto& l : lines) l.points.clear();
  }
  double lo = 1e9, hi = -1e9;
  for (int side = 0; side < 4; ++side) {
    if (o.fixed.count(side)) {
      std::printf("%s: put at %.1f px from %s\n", names[side], o.fixed.at(side), names[side ^ 1]);
      continue;
    }
    const double t = SideTurn(lines[side], side, f.turn);
    lo = std::min(lo, t), hi = std::max(hi, t);
    std::printf("%s: turn %8.3f  rms %.2f px  kept %d of %d%s\n", names[side], t, lines[side].rms, lines[side].kept,
                lines[side].found, o.noTurn[side] ? "  (not in the turn)" : "");
  }
  std::printf("corners:");
  for (const auto& c : corners) std::printf(" (%.1f, %.1f)", c.x, c.y);
  std::printf("\ncentre %.2f %.2f  turn %.3f  sides' turns %.2f..%.2f (spread %.2f)  long %.1f  short %.1f\n", f.cx,
              f.cy, f.turn, lo, hi, hi - lo, f.len, f.wid);
  // The move from the first outline, along and across its turn.
  {
    const double t = first.turn * kPi / 180.0;
    const double ex = f.cx - first.cx, ey = f.cy - first.cy;
    std::printf("moved from the first outline: along %.2f px, across %.2f px, turn %.3f deg\n",
                ex * std::cos(t) + ey * std::sin(t), -ex * std::sin(t) + ey * std::cos(t), f.turn - first.turn);
  }

  // Draws the first outline (blue), the kept points (red) and the outline
  // (green) over the picture's part `box`, enlarged `zoom` times.
  // Lead rows, in the body's frame: the picture turned so that the long
  // side runs along x, the centre at (W/2, H/2).
  std::vector<cv::Point2d> leadCentres;
  for (const Options::LeadRow& row : o.leadRows) {
    const int W = static_cast<int>(f.len * 1.4 + 2 * row.d1 + 20), H = static_cast<int>(f.len * 1.4 + 2 * row.d1 + 20);
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(static_cast<float>(f.cx), static_cast<float>(f.cy)), f.turn, 1.0);
    m.at<double>(0, 2) += W / 2.0 - f.cx;
    m.at<double>(1, 2) += H / 2.0 - f.cy;
    cv::Mat framed;
    cv::warpAffine(grey, framed, m, cv::Size(W, H), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::Rect band;
    const double hl = f.len / 2, hw = f.wid / 2;
    switch (row.side) {
      case 0: band = cv::Rect(cv::Point(int(W / 2 - hl * 1.1), int(H / 2 - hw - row.d1)), cv::Point(int(W / 2 + hl * 1.1), int(H / 2 - hw - row.d0))); break;
      case 1: band = cv::Rect(cv::Point(int(W / 2 - hl * 1.1), int(H / 2 + hw + row.d0)), cv::Point(int(W / 2 + hl * 1.1), int(H / 2 + hw + row.d1))); break;
      case 2: band = cv::Rect(cv::Point(int(W / 2 - hl - row.d1), int(H / 2 - hw * 1.1)), cv::Point(int(W / 2 - hl - row.d0), int(H / 2 + hw * 1.1))); break;
      default: band = cv::Rect(cv::Point(int(W / 2 + hl + row.d0), int(H / 2 - hw * 1.1)), cv::Point(int(W / 2 + hl + row.d1), int(H / 2 + hw * 1.1))); break;
    }
    band &= cv::Rect(0, 0, W, H);
    cv::Mat mask = row.dark ? (framed(band) < row.level) : (framed(band) > row.level);
    cv::Mat labels, stats, cents;
    const int n = cv::connectedComponentsWithStats(mask, labels, stats, cents, 8);
    std::vector<cv::Point2d> pts;  // body frame: x along, y across (from the centre)
    for (int i = 1; i < n; ++i) {
      if (stats.at<int>(i, cv::CC_STAT_AREA) < o.minLeadArea) continue;
      pts.emplace_back(cents.at<double>(i, 0) + band.x - W / 2.0, cents.at<double>(i, 1) + band.y - H / 2.0);
    }
    std::sort(pts.begin(), pts.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
      return row.side < 2 ? a.x < b.x : a.y < b.y;
    });
    std::printf("leads beyond %s: %zu blobs:", names[row.side], pts.size());
    for (const auto& p : pts) std::printf(" (%.1f, %.1f)", p.x, p.y);
    std::printf("\n");
    if (pts.size() >= 2) {
      // Least squares of across on along (or along on across for the ends).
      double sa = 0, sb = 0, saa = 0, sab = 0;
      for (const auto& p : pts) {
        const double a = row.side < 2 ? p.x : p.y, b = row.side < 2 ? p.y : p.x;
        sa += a, sb += b, saa += a * a, sab += a * b;
      }
      const double k = pts.size(), slope = (k * sab - sa * sb) / (k * saa - sa * sa);
      const double dirDeg = std::atan(slope) * 180.0 / kPi * (row.side < 2 ? 1 : -1);
      double rms = 0;
      for (const auto& p : pts) {
        const double a = row.side < 2 ? p.x : p.y, b = row.side < 2 ? p.y : p.x;
        const double e = b - (sb / k + slope * (a - sa / k));
        rms += e * e;
      }
      std::printf("  row's turn %.3f (%.3f off the outline's), middle along %.2f across %.2f px, rms %.2f px\n",
                  f.turn + dirDeg, dirDeg, row.side < 2 ? sa / k : sb / k, row.side < 2 ? sb / k : sa / k,
                  std::sqrt(rms / k));
    }
    const double t = f.turn * kPi / 180.0;
    for (const auto& p : pts)
      leadCentres.emplace_back(f.cx + p.x * std::cos(t) - p.y * std::sin(t), f.cy + p.x * std::sin(t) + p.y * std::cos(t));
  }

  auto draw = [&](cv::Rect box, double zoom) {
    box &= cv::Rect(0, 0, colour.cols, colour.rows);
    cv::Mat big;
    cv::resize(colour(box), big, cv::Size(), zoom, zoom, cv::INTER_NEAREST);
    auto P = [&](double x, double y) {
      return cv::Point(static_cast<int>(std::lround((x - box.x + 0.5) * zoom - 0.5)),
                       static_cast<int>(std::lround((y - box.y + 0.5) * zoom - 0.5)));
    };
    {
      const double t = first.turn * kPi / 180.0;
      const double ux = std::cos(t), uy = std::sin(t), vx = -std::sin(t), vy = std::cos(t);
      std::vector<cv::Point> q;
      for (int k = 0; k < 4; ++k) {
        const double sa = (k == 1 || k == 2) ? 1 : -1, sb = k >= 2 ? 1 : -1;
        q.push_back(P(first.cx + ux * sa * first.len / 2 + vx * sb * first.wid / 2,
                      first.cy + uy * sa * first.len / 2 + vy * sb * first.wid / 2));
      }
      cv::polylines(big, q, true, cv::Scalar(255, 0, 0), 1, cv::LINE_AA);
    }
    for (int side = 0; side < 4; ++side)
      for (const auto& p : lines[side].points)
        cv::circle(big, P(p.x, p.y), zoom > 4 ? 2 : 1, cv::Scalar(0, 0, 255), -1);
    std::vector<cv::Point> q;
    for (const auto& c : corners) q.push_back(P(c.x, c.y));
    cv::polylines(big, q, true, cv::Scalar(0, 255, 0), 1, cv::LINE_AA);
    cv::drawMarker(big, P(f.cx, f.cy), cv::Scalar(0, 255, 0), cv::MARKER_CROSS, 12, 1);
    for (const auto& c : leadCentres) cv::drawMarker(big, P(c.x, c.y), cv::Scalar(0, 255, 255), cv::MARKER_CROSS, 8, 1);
    return big;
  };
  if (!o.overlay.empty()) {
    const double r = std::max(f.len, f.wid) * 0.75 + 20;
    const cv::Mat whole = draw(cv::Rect(static_cast<int>(f.cx - r), static_cast<int>(f.cy - r),
                                        static_cast<int>(2 * r), static_cast<int>(2 * r)),
                               o.zoom);
    if (!cv::imwrite(o.overlay, whole)) return std::fprintf(stderr, "cannot write %s\n", o.overlay.c_str()), 1;
    // The four corners enlarged 8 times, in a 2 x 2 mosaic beside it
    // (FILE's name with "-corners" before its extension).
    const int half = 20, zoom = 8, cell = 2 * half * zoom;
    cv::Mat mosaic(2 * cell, 2 * cell, CV_8UC3, cv::Scalar(0, 0, 0));
    for (int k = 0; k < 4; ++k) {
      const cv::Rect box(static_cast<int>(std::lround(corners[k].x)) - half,
                         static_cast<int>(std::lround(corners[k].y)) - half, 2 * half, 2 * half);
      const cv::Mat m = draw(box, zoom);
      m.copyTo(mosaic(cv::Rect((k % 2) * cell, (k / 2) * cell, std::min(cell, m.cols), std::min(cell, m.rows))));
    }
    std::string name = o.overlay;
    const size_t dot = name.rfind('.');
    name.insert(dot == std::string::npos ? name.size() : dot, "-corners");
    if (!cv::imwrite(name, mosaic)) return std::fprintf(stderr, "cannot write %s\n", name.c_str()), 1;
  }
  return failed ? 1 : 0;
}
