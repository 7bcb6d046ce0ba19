#include "vision/LeadRowRoots.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace smt::vision {

namespace {

// The body's frame: its centre, the unit along its width (u) and the one
// square to it (v), and its half sides along them.
struct BodyFrame {
  double cx = 0, cy = 0, ux = 1, uy = 0, hw = 0, hh = 0;
  explicit BodyFrame(const cv::RotatedRect& r) {
    const double a = r.angle * CV_PI / 180.0;
    cx = r.center.x;
    cy = r.center.y;
    ux = std::cos(a);
    uy = std::sin(a);
    hw = 0.5 * r.size.width;
    hh = 0.5 * r.size.height;
  }
  double U(double x, double y) const { return (x - cx) * ux + (y - cy) * uy; }
  double V(double x, double y) const { return -(x - cx) * uy + (y - cy) * ux; }
  // The picture's point at (u, v).
  cv::Point2d At(double u, double v) const { return {cx + u * ux - v * uy, cy + u * uy + v * ux}; }
};

int MedianOf(const std::array<uint32_t, 256>& h, uint64_t n) {
  uint64_t seen = 0;
  for (int g = 0; g < 256; ++g) {
    seen += h[static_cast<size_t>(g)];
    if (2 * seen >= n) return g;
  }
  return 255;
}

}  // namespace

bool MarkRootlessSpots(const cv::Mat& partSide, const cv::Mat& centroids, int count,
                       const cv::RotatedRect& body, std::vector<uint8_t>& rootless) {
  rootless.assign(static_cast<size_t>(std::max(count, 0)), 0);
  if (partSide.empty() || partSide.type() != CV_8UC1 || count < 2) return false;
  const BodyFrame f(body);
  bool any = false;
  for (int i = 1; i < count; ++i) {
    const double x = centroids.at<double>(i, 0), y = centroids.at<double>(i, 1);
    const double u = f.U(x, y), v = f.V(x, y);
    // The side it lies beside, how far out and where along it.
    const double outU = std::fabs(u) - f.hw, outV = std::fabs(v) - f.hh;
    const bool acrossU = outU >= outV;
    const double out = acrossU ? outU : outV;
    if (out <= 1.0) continue;
    const double along = acrossU ? v : u;
    if (std::fabs(along) > (acrossU ? f.hh : f.hw)) continue;
    const double sign = acrossU ? (u > 0 ? 1.0 : -1.0) : (v > 0 ? 1.0 : -1.0);
    // The line from the body's side out to the spot's middle, pixel by
    // pixel.
    int onPart = 0, looked = 0;
    for (double o = 0.5; o <= out; o += 1.0) {
      const double across = sign * ((acrossU ? f.hw : f.hh) + o);
      const cv::Point2d p = acrossU ? f.At(across, along) : f.At(along, across);
      const int px = cvRound(p.x), py = cvRound(p.y);
      if (px < 0 || py < 0 || px >= partSide.cols || py >= partSide.rows) continue;
      ++looked;
      onPart += partSide.at<uint8_t>(py, px) != 0;
    }
    if (looked > 0 && onPart < kLeadRootShare * looked) {
      rootless[static_cast<size_t>(i)] = 1;
      any = true;
    }
  }
  return any;
}

int LevelBetweenBodyAndGround(const cv::Mat& grey, const cv::RotatedRect& body) {
  if (grey.empty() || grey.type() != CV_8UC1) return -1;
  const BodyFrame f(body);
  // The pixels within the band's outer rectangle.
  cv::RotatedRect outer = body;
  outer.size.width += static_cast<float>(2.0 * kGroundBandToPx + 2.0);
  outer.size.height += static_cast<float>(2.0 * kGroundBandToPx + 2.0);
  const cv::Rect box = outer.boundingRect() & cv::Rect(0, 0, grey.cols, grey.rows);
  if (box.empty()) return -1;
  // Every second pixel of every second row (the medians of some thousands
  // of pixels), the frame's coordinates stepped along each row.
  std::array<uint32_t, 256> inside{}, band{};
  uint64_t nInside = 0, nBand = 0;
  const double insideU = kBodyGreyShare * f.hw, insideV = kBodyGreyShare * f.hh;
  for (int y = box.y; y < box.y + box.height; y += 2) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    double u = f.U(box.x, y), v = f.V(box.x, y);
    const double du = 2.0 * f.ux, dv = -2.0 * f.uy;
    for (int x = box.x; x < box.x + box.width; x += 2, u += du, v += dv) {
      const double au = std::fabs(u), av = std::fabs(v);
      if (au <= insideU && av <= insideV) {
        ++inside[g[x]];
        ++nInside;
        continue;
      }
      const double out = std::max(au - f.hw, av - f.hh);
      if (out >= kGroundBandFromPx && out <= kGroundBandToPx) {
        ++band[g[x]];
        ++nBand;
      }
    }
  }
  if (nInside < 16 || nBand < 16) return -1;
  return (MedianOf(inside, nInside) + MedianOf(band, nBand) + 1) / 2;
}

}  // namespace smt::vision
