// The automatic threshold's further levels (AutomaticLevels.h).
#include "vision/AutomaticLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vision/PackageFit.h"
#include "vision/PartCheck.h"
#include "vision/RecognizerGeometry.h"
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
// The share of the package's area the parted group's part on the part's
// side holds at least (AutomaticPartedLevel): the face inside a body's rim
// covers four fifths of it or more.
constexpr double kPartedLeastBody = 0.75;
// ... and the part's side of Otsu's level less than this share of it (the
// terminals alone, or the ring's lit parts with them).
constexpr double kPartedMostPartSide = 0.5;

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
                         cv::Size square, std::string& why, bool* outgrownAlone) {
  if (outgrownAlone) *outgrownAlone = false;
  if (!expect.SizeKnown()) return false;
  const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double l = std::max(found.size.width, found.size.height), s = std::min(found.size.width, found.size.height);
  const bool body = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                    type == kRecogDiode;
  auto share = [](double from, double to, double side) { return (to - from - kPartSizeSlackPx) / side; };
  const bool outgrown = body && (share(L, l, L) > kFurtherLevelFit || share(S, s, S) > kFurtherLevelFit);
  const bool wide = found.size.width >= found.size.height;
  const cv::RotatedRect placed(found.center,
                               cv::Size2f(static_cast<float>(std::max<double>(found.size.width, wide ? L : S)),
                                          static_cast<float>(std::max<double>(found.size.height, wide ? S : L))),
                               found.angle);
  cv::Point2f corners[4];
  placed.points(corners);
  bool inside = true;
  for (const cv::Point2f& c : corners)
    if (c.x < -kPartSizeSlackPx || c.y < -kPartSizeSlackPx || c.x > square.width - 1 + kPartSizeSlackPx ||
        c.y > square.height - 1 + kPartSizeSlackPx)
      inside = false;
  if (outgrown) {
    why = PackageSizeRefusal(l, s, L, S, pixelsPerMm);
    if (outgrownAlone) *outgrownAlone = inside;
    return true;
  }
  if (!inside) {
    why = VisionCheckText(kCheckEdgeKey, kCheckEdgeText);
    return true;
  }
  return false;
}

int DeeperLevel(const GreyHistogram& h, int level, bool darkPart) {
  const int otsu = OtsuLevel(h);
  if (otsu <= 0) return 0;
  const GreySplit s = SplitAt(h, otsu);
  if (s.darkCount == 0 || s.brightCount == 0) return 0;
  const double partMean = darkPart ? s.darkMean : s.brightMean;
  const int deeper = static_cast<int>(std::lround(0.5 * (level + partMean)));
  return deeper >= 1 && deeper <= 254 && deeper != level ? deeper : 0;
}

bool DeeperLevelAgrees(const cv::RotatedRect& found, const cv::RotatedRect& deeper, double longPx, double shortPx,
                       double pixelsPerMm) {
  const double off = std::hypot(found.center.x - deeper.center.x, found.center.y - deeper.center.y);
  if (off > std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm)) return false;
  if (QuarterTurnsApart(found.angle, deeper.angle) > kTurnAgreementDeg) return false;
  const double l = std::max(found.size.width, found.size.height), s = std::min(found.size.width, found.size.height);
  const double dl = std::max(deeper.size.width, deeper.size.height);
  const double ds = std::min(deeper.size.width, deeper.size.height);
  return l - dl - kPartSizeSlackPx <= kFurtherLevelFit * longPx && s - ds - kPartSizeSlackPx <= kFurtherLevelFit * shortPx;
}

int AutomaticPartedLevel(const GreyHistogram& h, bool darkPart, double bodyAreaPx) {
  const int otsu = OtsuLevel(h);
  if (otsu <= 0 || !(bodyAreaPx > 0.0)) return 0;
  // The part's side of Otsu's level too small for the body: the body lies
  // on the other side.
  const GreySplit whole = SplitAt(h, otsu);
  if (static_cast<double>(darkPart ? whole.darkCount : whole.brightCount) >= kPartedMostPartSide * bodyAreaPx) return 0;
  // The group on the ground's side of Otsu's level, alone.
  GreyHistogram group = h;
  for (int g = 0; g < 256; ++g)
    if ((g <= otsu) == darkPart) group[static_cast<size_t>(g)] = 0;
  const int within = OtsuLevel(group);
  if (within <= 0) return 0;
  const GreySplit s = SplitAt(group, within);
  if (s.darkCount == 0 || s.brightCount == 0 || s.brightMean - s.darkMean < kLeastRetryGap) return 0;
  const uint64_t partSide = darkPart ? s.darkCount : s.brightCount;
  if (static_cast<double>(partSide) < kPartedLeastBody * bodyAreaPx) return 0;
  const int level = static_cast<int>(std::lround(0.5 * (s.darkMean + s.brightMean)));
  return level >= 1 && level <= 254 && level != otsu ? level : 0;
}

}  // namespace smt::vision
