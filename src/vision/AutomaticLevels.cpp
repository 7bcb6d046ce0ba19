// The automatic threshold's further levels (AutomaticLevels.h).
#include "vision/AutomaticLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vision/PackageFit.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareSmooth.h"

namespace smt::vision {

namespace {

// The share of the gap between the groups' means a further level lies from
// a group's mean.
constexpr double kRetryShare = 1.0 / 3.0;
// A body's outline found at a further level is larger than the package on
// either side by this share at most (beyond an outline's slack).
constexpr double kFurtherLevelFit = 0.05;
// Groups closer than this (grey levels) have no room for a level apart
// from the automatic one's band.
constexpr double kLeastRetryGap = 30.0;

}  // namespace

std::vector<int> AutomaticRetryLevels(const cv::Mat& grey, bool darkPart) {
  if (grey.empty() || grey.type() != CV_8UC1) return {};
  return AutomaticRetryLevels(CountGreyLevels(grey), darkPart);
}

std::vector<int> AutomaticRetryLevels(const GreyHistogram& h, bool darkPart) {
  std::vector<int> out;
  const int otsu = OtsuLevel(h);
  if (otsu <= 0) return out;
  const GreySplit s = SplitAt(h, otsu);
  if (s.darkCount == 0 || s.brightCount == 0) return out;
  const double gap = s.brightMean - s.darkMean;
  if (gap < kLeastRetryGap) return out;
  const int nearDark = static_cast<int>(std::lround(s.darkMean + kRetryShare * gap));
  const int nearBright = static_cast<int>(std::lround(s.brightMean - kRetryShare * gap));
  for (const int level : darkPart ? std::vector<int>{nearDark, nearBright} : std::vector<int>{nearBright, nearDark}) {
    if (level < 1 || level > 254 || level == otsu) continue;
    if (std::find(out.begin(), out.end(), level) == out.end()) out.push_back(level);
  }
  return out;
}

bool FurtherLevelRefuses(const cv::RotatedRect& found, int type, const PartExpectation& expect, double pixelsPerMm,
                         cv::Size square, std::string& why) {
  if (!expect.SizeKnown()) return false;
  const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double l = std::max(found.size.width, found.size.height), s = std::min(found.size.width, found.size.height);
  const bool body = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                    type == kRecogDiode;
  auto share = [](double from, double to, double side) { return (to - from - kPartSizeSlackPx) / side; };
  if (body && (share(L, l, L) > kFurtherLevelFit || share(S, s, S) > kFurtherLevelFit)) {
    why = PackageSizeRefusal(l, s, L, S, pixelsPerMm);
    return true;
  }
  const bool wide = found.size.width >= found.size.height;
  const cv::RotatedRect placed(found.center,
                               cv::Size2f(static_cast<float>(std::max<double>(found.size.width, wide ? L : S)),
                                          static_cast<float>(std::max<double>(found.size.height, wide ? S : L))),
                               found.angle);
  cv::Point2f corners[4];
  placed.points(corners);
  for (const cv::Point2f& c : corners)
    if (c.x < -kPartSizeSlackPx || c.y < -kPartSizeSlackPx || c.x > square.width - 1 + kPartSizeSlackPx ||
        c.y > square.height - 1 + kPartSizeSlackPx) {
      why = VisionCheckText(kCheckEdgeKey, kCheckEdgeText);
      return true;
    }
  return false;
}

}  // namespace smt::vision
