#include "vision/TabBody.h"

#include "vision/BilinearGrey.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace smt::vision {

namespace {

// The largest blob of `binary` apart from its border, into `out`; its
// pixels (0: none).
int LargestApartFromBorder(const cv::Mat& binary, cv::Mat& out) {
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(binary, labels, stats, centroids, 8, CV_32S);
  int best = 0, bestArea = 0;
  for (int i = 1; i < n; ++i) {
    const int* s = stats.ptr<int>(i);
    if (s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
        s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == binary.cols ||
        s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == binary.rows)
      continue;
    if (s[cv::CC_STAT_AREA] > bestArea) bestArea = s[cv::CC_STAT_AREA], best = i;
  }
  out = cv::Mat::zeros(binary.size(), CV_8UC1);
  if (best > 0) out.setTo(cv::Scalar(255), labels == best);
  return bestArea;
}

}  // namespace

bool KeepBodyWithTab(const cv::Mat& grey, const cv::Mat& part, bool dark, int level, int disc, double leastGrowth,
                     cv::Mat& out) {
  out = cv::Mat::zeros(part.size(), CV_8UC1);
  if (grey.empty() || grey.type() != CV_8UC1 || part.size() != grey.size() || part.type() != CV_8UC1 ||
      grey.rows < 8 || grey.cols < 8 || disc < 3)
    return false;
  // The ground: the square's border off the part's side; its middle grey
  // and its grey nearest the far side (a 98th share: specks left out).
  std::vector<uint8_t> ground;
  auto take = [&](int y, int x) {
    if (!part.at<uint8_t>(y, x)) ground.push_back(grey.at<uint8_t>(y, x));
  };
  for (int x = 0; x < grey.cols; ++x) take(0, x), take(grey.rows - 1, x);
  for (int y = 1; y < grey.rows - 1; ++y) take(y, 0), take(y, grey.cols - 1);
  if (ground.size() < static_cast<size_t>(grey.cols)) return false;
  std::sort(ground.begin(), ground.end());
  const int middle = ground[ground.size() / 2];
  const int farEdge = dark ? ground[ground.size() * 98 / 100] : ground[ground.size() * 2 / 100];
  if (dark ? level >= middle : level <= middle) return false;
  // The tab's level: as far beyond the ground's middle as the part's level
  // lies on this side, at least past the ground's far grey, and no farther
  // than halfway from there to the end of the scale.
  constexpr int kPastGround = 4;
  int tab = 2 * middle - level;
  if (dark) {
    tab = std::min(tab, (farEdge + 255) / 2);
    tab = std::max(tab, farEdge + kPastGround);
    if (tab >= 254) return false;
  } else {
    tab = std::max(tab, farEdge / 2);
    tab = std::min(tab, farEdge - kPastGround);
    if (tab <= 1) return false;
  }
  cv::Mat beyond;
  cv::threshold(grey, beyond, tab, 255, dark ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV);
  // The moulding alone: the part's largest blob apart from the border,
  // opened with half the disc first (the ground's darker patches that join
  // it to the border at a level near the ground's grey go).
  cv::Mat opened, moulding;
  const int half = std::max(3, disc / 2) | 1;
  cv::morphologyEx(part, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(half, half)));
  int mouldingArea = LargestApartFromBorder(opened, moulding);
  // A level near the ground's grey takes the ground's darker patches (a
  // shadow under the body) in with the moulding: the moulding at its own
  // level instead, a third of the way from its grey to the ground's, where
  // that lies farther from the ground. Where the patches join it to the
  // square's border (a ground shaded darker towards one side), the
  // moulding's grey is read from the largest blob with them.
  const bool joinedToBorder = mouldingArea == 0;
  if (joinedToBorder) {
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(opened, labels, stats, centroids, 8, CV_32S);
    int best = 0;
    for (int i = 1; i < n; ++i) {
      const int area = stats.at<int>(i, cv::CC_STAT_AREA);
      if (area > mouldingArea) mouldingArea = area, best = i;
    }
    if (best == 0) return false;
    moulding = labels == best;
  }
  {
    std::vector<uint8_t> own;
    own.reserve(static_cast<size_t>(mouldingArea));
    for (int y = 0; y < grey.rows; ++y) {
      const uint8_t* g = grey.ptr<uint8_t>(y);
      const uint8_t* m = moulding.ptr<uint8_t>(y);
      for (int x = 0; x < grey.cols; ++x)
        if (m[x]) own.push_back(g[x]);
    }
    std::nth_element(own.begin(), own.begin() + own.size() / 2, own.end());
    const int ownLevel = own[own.size() / 2] + (middle - own[own.size() / 2]) / 3;
    if (joinedToBorder && !(dark ? ownLevel < level : ownLevel > level)) return false;
    if (dark ? ownLevel < level : ownLevel > level) {
      cv::Mat side;
      cv::threshold(grey, side, ownLevel, 255, dark ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
      cv::morphologyEx(side, side, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(half, half)));
      mouldingArea = LargestApartFromBorder(side, moulding);
      if (mouldingArea == 0) return false;
    }
  }
  // The moulding with the tab: a thin seam of the ground's grey between
  // the two (the tab's edge) closed over, holes filled.
  cv::Mat joined = moulding | beyond;
  const int seam = std::max(3, disc / 8) | 1;
  cv::morphologyEx(joined, joined, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(seam, seam)));
  cv::Mat whole;
  if (LargestApartFromBorder(joined, whole) == 0) return false;
  // Holes: what the border's ground cannot reach.
  cv::Mat reach = whole.clone();
  cv::copyMakeBorder(reach, reach, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
  cv::floodFill(reach, cv::Point(0, 0), cv::Scalar(128));
  const cv::Mat holes = reach(cv::Rect(1, 1, whole.cols, whole.rows)) == 0;
  whole |= holes;
  // The moulding must lie in it (the tab joined to it, not elsewhere).
  if (cv::countNonZero(moulding & ~whole) > 0) return false;
  cv::morphologyEx(whole, whole, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(disc, disc)));
  int area = LargestApartFromBorder(whole, out);
  if (area < (1.0 + leastGrowth) * mouldingArea) {
    out.setTo(cv::Scalar(0));
    return false;
  }
  // The body's four sides, each where most of its edge lies: a shadow
  // under one side or a lead's root beside it stands out along part of a
  // side only, and the tab's end may have a dark rim the levels leave out.
  // On normals every pixel along each side's middle, the steepest grey step
  // near the rough side (either sign); the side at the median of those, a
  // line through the ones near it. The sides must be turned alike; the body
  // is drawn as the rectangle of the four lines.
  std::vector<cv::Point> pts;
  cv::findNonZero(out, pts);
  const cv::RotatedRect rough = cv::minAreaRect(pts);
  cv::Mat smooth;
  cv::blur(grey, smooth, cv::Size(3, 3));
  const double a = rough.angle * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
  const double halves[2] = {0.5 * rough.size.width, 0.5 * rough.size.height};
  double offset[4] = {0, 0, 0, 0}, tilt[4] = {0, 0, 0, 0};
  for (int side = 0; side < 4; ++side) {
    const int axis = side / 2;
    const double sign = side % 2 == 0 ? -1.0 : 1.0;
    const cv::Point2d normal = (axis == 0 ? u : w) * sign, along = axis == 0 ? w : u;
    const double half = halves[axis], length = halves[1 - axis];
    std::vector<cv::Point2d> edge;  // (along, depth inward from the rough side)
    for (double t = -kTabSideSpan * length; t <= kTabSideSpan * length; t += 1.0) {
      const cv::Point2d base = cv::Point2d(rough.center) + along * t;
      // The steepest step of either sign (the moulding darker than the
      // ground, the tab brighter), over two pixels.
      double best = 0.0, at = 0.0;
      bool inside = true;
      for (double d = -kTabSideReachPx; d <= kTabSideDepthPx; d += 0.5) {
        const cv::Point2d q0 = base + normal * (half - d + 1.0), q1 = base + normal * (half - d - 1.0);
        const double g0 = GreyAt(smooth, q0.x, q0.y), g1 = GreyAt(smooth, q1.x, q1.y);
        if (std::isnan(g0) || std::isnan(g1)) {
          inside = false;
          break;
        }
        if (std::fabs(g1 - g0) > best) best = std::fabs(g1 - g0), at = d;
      }
      if (inside && best >= kTabSideLeastStep) edge.emplace_back(t, at);
    }
    if (edge.size() < 16) {
      out.setTo(cv::Scalar(0));
      return false;
    }
    std::vector<double> depths;
    for (const cv::Point2d& e : edge) depths.push_back(e.y);
    std::nth_element(depths.begin(), depths.begin() + depths.size() / 2, depths.end());
    const double median = depths[depths.size() / 2];
    double n = 0, st = 0, sd = 0, stt = 0, std_ = 0;
    for (const cv::Point2d& e : edge)
      if (std::fabs(e.y - median) <= kTabSideNearPx) n += 1, st += e.x, sd += e.y, stt += e.x * e.x, std_ += e.x * e.y;
    const double det = n * stt - st * st;
    if (n < kTabSideLeastShare * static_cast<double>(edge.size()) || det <= 0.0) {
      out.setTo(cv::Scalar(0));
      return false;
    }
    const double slope = (n * std_ - st * sd) / det;
    offset[side] = (sd - slope * st) / n;
    tilt[side] = std::atan(slope) * 180.0 / CV_PI * sign * (axis == 0 ? 1.0 : -1.0);
  }
  // The four sides turned alike.
  const double meanTilt = 0.25 * (tilt[0] + tilt[1] + tilt[2] + tilt[3]);
  for (const double t : tilt)
    if (std::fabs(t - meanTilt) > kTabSidesAgreeDeg) {
      out.setTo(cv::Scalar(0));
      return false;
    }
  const double width = 2.0 * halves[0] - offset[0] - offset[1], height = 2.0 * halves[1] - offset[2] - offset[3];
  const cv::Point2d centre = cv::Point2d(rough.center) + u * (0.5 * (offset[0] - offset[1])) +
                             w * (0.5 * (offset[2] - offset[3]));
  const cv::RotatedRect body(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                             cv::Size2f(static_cast<float>(width), static_cast<float>(height)),
                             static_cast<float>(rough.angle + meanTilt));
  cv::Point2f corners[4];
  body.points(corners);
  std::vector<cv::Point> polygon;
  for (const cv::Point2f& c : corners) polygon.emplace_back(cvRound(c.x), cvRound(c.y));
  out.setTo(cv::Scalar(0));
  cv::fillConvexPoly(out, polygon, cv::Scalar(255), cv::LINE_8);
  return true;
}

bool CloseMouldingRoundPad(const cv::Mat& grey, cv::Mat& body, int padFrom, int padTo, double leastGrowth) {
  if (grey.empty() || grey.type() != CV_8UC1 || body.size() != grey.size() || body.type() != CV_8UC1) return false;
  const int lo = std::min(padFrom, padTo), hi = std::max(padFrom, padTo);
  thread_local cv::Mat blob, closed;
  if (LargestApartFromBorder(body, blob) == 0) return false;
  thread_local std::vector<std::vector<cv::Point>> contours;
  cv::findContours(blob, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (contours.empty()) return false;
  std::vector<cv::Point> hull;
  cv::convexHull(contours[0], hull);
  closed = cv::Mat::zeros(body.size(), CV_8UC1);
  cv::fillConvexPoly(closed, hull, cv::Scalar(255));
  uint64_t own = 0, added = 0, pad = 0;
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* b = body.ptr<uint8_t>(y);
    const uint8_t* o = blob.ptr<uint8_t>(y);
    const uint8_t* c = closed.ptr<uint8_t>(y);
    for (int x = 0; x < grey.cols; ++x) {
      if (o[x]) {
        ++own;
      } else if (c[x] && !b[x]) {
        ++added;
        if (g[x] >= lo && g[x] <= hi) ++pad;
      }
    }
  }
  if (own == 0 || static_cast<double>(added) < leastGrowth * static_cast<double>(own) ||
      static_cast<double>(pad) < kPadGreyShare * static_cast<double>(added))
    return false;
  cv::bitwise_or(body, closed, body);
  return true;
}

}  // namespace smt::vision
