#include "vision/ChipTerminals.h"

#include "vision/BlobLabels.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareOpening.h"

#include <opencv2/imgproc.hpp>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

uint64_t KeepTwoTerminals(const cv::Mat& binary, int disc, double lengthPx, double widthPx, cv::Mat& out) {
  if (binary.empty() || binary.type() != CV_8UC1 || disc < 1 || !(lengthPx > 0.0) || !(widthPx > 0.0)) {
    out = cv::Mat::zeros(binary.size(), CV_8UC1);
    return 0;
  }
  // The opening's blobs as labelled runs (no label picture: only the two
  // largest blobs are painted), from the opening's runs where it gives them.
  thread_local PixelRuns opened;
  thread_local BlobRuns labels;
  thread_local cv::Mat stats, centroids;
  int n = 0;
  if (OpenRunsWithEllipseGroundBeyond(binary, opened, disc)) {
    n = LabelRunRows(opened, labels, stats, centroids);
  } else {
    OpenWithEllipseGroundBeyond(binary, out, disc);
    n = LabelBlobRuns(out, labels, stats, centroids);
  }
  out.create(binary.size(), CV_8UC1);
  // The two largest blobs (label 0 is the ground).
  int first = 0, second = 0;
  for (int i = 1; i < n; ++i) {
    const int a = stats.at<int>(i, cv::CC_STAT_AREA);
    if (first == 0 || a > stats.at<int>(first, cv::CC_STAT_AREA)) {
      second = first;
      first = i;
    } else if (second == 0 || a > stats.at<int>(second, cv::CC_STAT_AREA)) {
      second = i;
    }
  }
  const double large = first ? stats.at<int>(first, cv::CC_STAT_AREA) : 0.0;
  const double small = second ? stats.at<int>(second, cv::CC_STAT_AREA) : 0.0;
  out.setTo(0);
  if (second == 0 || small < kTerminalsAlikeShare * large) return 0;
  // The two kept alone, each one's pixels row by row from the left.
  std::vector<cv::Point> points[2];
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int i = labels.rowStart[static_cast<size_t>(y)]; i < labels.rowStart[static_cast<size_t>(y) + 1]; ++i) {
      const LabelledRun& run = labels.runs[static_cast<size_t>(i)];
      const bool a = run.label == first, b = run.label == second;
      if (a || b) {
        std::fill(o + run.x0, o + run.x1 + 1, uint8_t{255});
        std::vector<cv::Point>& to = points[a ? 0 : 1];
        for (int x = run.x0; x <= run.x1; ++x) to.emplace_back(x, y);
      }
    }
  }
  // Each terminal's rectangle: its long side across the chip.
  cv::RotatedRect t[2];
  for (int k = 0; k < 2; ++k) t[k] = cv::minAreaRect(points[k]);
  const cv::Point2f joint = t[1].center - t[0].center;
  const double apart = std::hypot(joint.x, joint.y);
  double reach = apart;  // the two's span along the line between them
  for (int k = 0; k < 2; ++k) {
    const double w = t[k].size.width, h = t[k].size.height;
    const double across = std::max(w, h), along = std::min(w, h);
    if (std::fabs(across - widthPx) > kTerminalWidthShare * widthPx || along > kTerminalLengthShare * lengthPx) {
      out.setTo(0);
      return 0;
    }
    // The long side's direction against the line between the middles.
    const double side = (w >= h ? t[k].angle : t[k].angle + 90.0) * CV_PI / 180.0;
    const double cosine = std::fabs(std::cos(side) * joint.x + std::sin(side) * joint.y) / std::max(apart, 1e-9);
    if (cosine > std::sin(kTerminalsSquareDeg * CV_PI / 180.0)) {
      out.setTo(0);
      return 0;
    }
    reach += 0.5 * along;
  }
  if (std::fabs(reach - lengthPx) > kTerminalsSpanShare * lengthPx) {
    out.setTo(0);
    return 0;
  }
  return static_cast<uint64_t>(large + small);
}

namespace {

// The part side's own split: the Otsu level of the grey levels under
// `partSide` (its masked histogram), and into `far` the pixels of
// `partSide` beyond that level from the ground (at or below it where the
// part is dark). False, `far` untouched, where that level parts nothing.
bool FarSideOfPartLevel(const cv::Mat& grey, const cv::Mat& partSide, bool darkPart, cv::Mat& far) {
  // Counted sixteen pixels at a time: none counted where `partSide` holds
  // none of them (most of the square), all where it holds all, each one
  // alone only where it holds some (the part's edges). Four tables side by
  // side: consecutive pixels of equal grey would otherwise wait on each
  // other's increment.
  std::array<uint32_t, 4 * 256> counts{};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(y);
    const uint8_t* p = partSide.ptr<uint8_t>(y);
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= grey.cols; x += 16) {
      const int none = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)), zero));
      if (none == 0xFFFF) continue;
      if (none == 0) {
        for (int k = x; k < x + 16; k += 4) {
          ++counts[g[k]];
          ++counts[256 + g[k + 1]];
          ++counts[512 + g[k + 2]];
          ++counts[768 + g[k + 3]];
        }
        continue;
      }
      for (int k = x; k < x + 16; ++k)
        if (p[k]) ++counts[g[k]];
    }
#endif
    for (; x < grey.cols; ++x)
      if (p[x]) ++counts[g[x]];
  }
  GreyHistogram h{};
  for (int i = 0; i < 256; ++i) h[static_cast<size_t>(i)] = counts[i] + counts[256 + i] + counts[512 + i] + counts[768 + i];
  const int level = OtsuLevel(h);
  if (level <= 0 || level >= 255) return false;
  cv::compare(grey, level, far, darkPart ? cv::CMP_LE : cv::CMP_GT);
  cv::bitwise_and(far, partSide, far);
  return true;
}

}  // namespace

uint64_t KeepChipTerminals(const cv::Mat& grey, const cv::Mat& part, bool darkPart, int disc, double lengthPx,
                           double widthPx, cv::Mat& out) {
  const uint64_t kept = KeepTwoTerminals(part, disc, lengthPx, widthPx, out);
  if (kept > 0 || grey.empty() || grey.type() != CV_8UC1 || grey.size() != part.size()) return kept;
  thread_local cv::Mat far;
  if (!FarSideOfPartLevel(grey, part, darkPart, far)) return 0;
  return KeepTwoTerminals(far, disc, lengthPx, widthPx, out);
}

uint64_t KeepTerminalsApartFromRing(const cv::Mat& grey, const cv::Mat& partSide, bool darkPart, int disc,
                                    double lengthPx, double widthPx, cv::Mat& out) {
  if (grey.empty() || grey.type() != CV_8UC1 || partSide.size() != grey.size() || partSide.type() != CV_8UC1) {
    out = cv::Mat::zeros(grey.size(), CV_8UC1);
    return 0;
  }
  thread_local cv::Mat far, stats, centroids;
  thread_local BlobRuns labels;
  if (!FarSideOfPartLevel(grey, partSide, darkPart, far)) {
    out = cv::Mat::zeros(grey.size(), CV_8UC1);
    return 0;
  }
  // What reaches the square's border (the ring) is no terminal.
  const int n = LabelBlobRuns(far, labels, stats, centroids);
  std::vector<uint8_t> border(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i) {
    const int* st = stats.ptr<int>(i);
    border[static_cast<size_t>(i)] = st[cv::CC_STAT_LEFT] == 0 || st[cv::CC_STAT_TOP] == 0 ||
                                     st[cv::CC_STAT_LEFT] + st[cv::CC_STAT_WIDTH] >= far.cols ||
                                     st[cv::CC_STAT_TOP] + st[cv::CC_STAT_HEIGHT] >= far.rows;
  }
  for (int y = 0; y < far.rows; ++y) {
    uint8_t* f = far.ptr<uint8_t>(y);
    for (int i = labels.rowStart[static_cast<size_t>(y)]; i < labels.rowStart[static_cast<size_t>(y) + 1]; ++i) {
      const LabelledRun& run = labels.runs[static_cast<size_t>(i)];
      if (border[static_cast<size_t>(run.label)]) std::fill(f + run.x0, f + run.x1 + 1, uint8_t{0});
    }
  }
  return KeepTwoTerminals(far, disc, lengthPx, widthPx, out);
}

namespace {

// `a` less `b` folded into (-90, 90] degrees: directions of lines.
double LineTurnDifference(double a, double b) {
  double d = std::fmod(a - b, 180.0);
  if (d > 90.0) d -= 180.0;
  if (d <= -90.0) d += 180.0;
  return d;
}

}  // namespace

double TwoTerminalsTurn(const cv::Mat& terminals, double outlineTurn) {
  if (terminals.empty() || terminals.type() != CV_8UC1) return outlineTurn;
  thread_local cv::Mat labels, stats, centroids;
  if (LabelBlobs(terminals, labels, stats, centroids) != 3) return outlineTurn;
  // Each terminal's own moments and its direction across the chip.
  double sx[2] = {}, sy[2] = {}, sxx[2] = {}, syy[2] = {}, sxy[2] = {};
  double n[2] = {};
  thread_local std::vector<cv::Point> points[2];
  for (auto& p : points) p.clear();
  for (int y = 0; y < labels.rows; ++y) {
    const int* l = labels.ptr<int>(y);
    for (int x = 0; x < labels.cols; ++x) {
      const int k = l[x] - 1;
      if (k < 0) continue;
      n[k] += 1.0;
      sx[k] += x;
      sy[k] += y;
      sxx[k] += static_cast<double>(x) * x;
      syy[k] += static_cast<double>(y) * y;
      sxy[k] += static_cast<double>(x) * y;
      points[k].emplace_back(x, y);
    }
  }
  // The long direction: the line between the terminals' middles.
  const double along = std::atan2(centroids.at<double>(2, 1) - centroids.at<double>(1, 1),
                                  centroids.at<double>(2, 0) - centroids.at<double>(1, 0)) *
                       180.0 / CV_PI;
  const double alongOff = LineTurnDifference(along, outlineTurn);
  if (std::fabs(alongOff) > kTerminalsSquareDeg) return outlineTurn;
  // The ends' direction: the terminals' axes (a quarter turn off), where
  // each is a slender bar whose moments and smallest rectangle agree (a
  // shadow joined to one bends its axis and moves its middle: then the
  // terminals give no finer turn than their outline's).
  double endsOff = 0.0;
  int ends = 0;
  for (int k = 0; k < 2; ++k) {
    if (n[k] < 3.0) continue;
    const double mx = sx[k] / n[k], my = sy[k] / n[k];
    const double mu20 = sxx[k] / n[k] - mx * mx, mu02 = syy[k] / n[k] - my * my, mu11 = sxy[k] / n[k] - mx * my;
    const double axis = 0.5 * std::atan2(2.0 * mu11, mu20 - mu02) * 180.0 / CV_PI;
    const cv::RotatedRect box = cv::minAreaRect(points[k]);
    const double wide = std::max(box.size.width, box.size.height), narrow = std::min(box.size.width, box.size.height);
    const double boxAxis = box.size.width >= box.size.height ? box.angle : box.angle + 90.0;
    if (!(wide > 0.0) || narrow > kTerminalBarShare * wide ||
        std::fabs(LineTurnDifference(axis, boxAxis)) > kTerminalAxisAgreementDeg)
      continue;
    const double off = LineTurnDifference(axis + 90.0, outlineTurn);
    if (std::fabs(off) > kTerminalsSquareDeg) continue;
    endsOff += off;
    ++ends;
  }
  if (ends < 2) return outlineTurn;
  return outlineTurn + 0.5 * (alongOff + 0.5 * endsOff);
}

cv::RotatedRect TwoTerminalsOutline(const cv::Mat& terminals) {
  if (terminals.empty() || terminals.type() != CV_8UC1) return NotFoundRect();
  thread_local std::vector<cv::Point> points;
  points.clear();
  cv::findNonZero(terminals, points);
  if (points.empty()) return NotFoundRect();
  return WithLongSideAngle(NormalizeRotatedRect(cv::minAreaRect(points)));
}

}  // namespace smt::vision
