// The automatic threshold's further levels (AutomaticLevels.h) and the
// picked part's look that takes them.
#include "vision/AutomaticLevels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareSmooth.h"

namespace smt::vision {

namespace detail {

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
  std::vector<int> out;
  if (grey.empty() || grey.type() != CV_8UC1) return out;
  const GreyHistogram h = CountGreyLevels(grey);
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
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, " (%.2f x %.2f mm, package %.2f x %.2f mm)", l / pixelsPerMm, s / pixelsPerMm,
                  L / pixelsPerMm, S / pixelsPerMm);
    why = VisionCheckText(kCheckSizeKey, kCheckSizeText) + sizes;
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

}  // namespace detail

cv::RotatedRect RecognizeSpecialPart(smt::Machine& machine, int slot, const cv::Mat& image, int threshold, bool invert,
                                     int type, const std::string& packageName, double boxMm, double pixelsPerMm,
                                     double fullReference, double foldedReference, double& dXmm, double& dYmm,
                                     double& dAngle, bool binaryView, const PartExpectation& expect) {
  using detail::LevelTry;
  // Only the automatic threshold, and only where the package's size says
  // what a part found at another level must be; the levels read from the
  // square where it lies within a sound frame (else the look refuses the
  // frame or the square, and says why).
  std::vector<int> levels;
  // (Not the diode's: its result is the body told from its band, which a
  // level nearer one group splits elsewhere. Nor the SOT's: its refused
  // look, the ring parted from the leads at several discs, is the costliest
  // of all and would outgrow a look's time.)
  if (threshold == 0 && expect.SizeKnown() && type != kRecogDiode && type != kRecogTriode && !image.empty() && image.depth() == CV_8U &&
      (image.channels() == 1 || image.channels() == 3) && std::isfinite(boxMm) && std::isfinite(pixelsPerMm)) {
    const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
    if (sq.rect.area() > 0 && (sq.rect & cv::Rect(0, 0, image.cols, image.rows)) == sq.rect) {
      thread_local cv::Mat grey;
      const cv::Mat square = image(sq.rect);
      if (square.channels() == 3) {
        GreyOfColourSquare(square, grey);
        levels = detail::AutomaticRetryLevels(grey, invert);
      } else {
        levels = detail::AutomaticRetryLevels(square, invert);
      }
    }
  }
  LevelTry tried;
  tried.quiet = !levels.empty();
  cv::RotatedRect r =
      detail::RecognizePickedPartAtLevel(machine, slot, image, threshold, invert, type, packageName, boxMm, pixelsPerMm,
                                         fullReference, foldedReference, dXmm, dYmm, dAngle, binaryView, expect, &tried);
  if (levels.empty() || !IsNotFound(r) || !tried.reached) return r;
  // The automatic level's look refused: the further levels, each refusal
  // kept for the log line of the last.
  std::string refusals = tried.reason;
  for (size_t i = 0; i < levels.size(); ++i) {
    LevelTry next;
    next.quiet = i + 1 < levels.size();
    next.packageFitOnly = true;
    if (!next.quiet) next.earlier = refusals;
    r = detail::RecognizePickedPartAtLevel(machine, slot, image, levels[i], invert, type, packageName, boxMm,
                                           pixelsPerMm, fullReference, foldedReference, dXmm, dYmm, dAngle,
                                           binaryView, expect, &next);
    if (!IsNotFound(r)) return r;
    refusals += "; " + next.reason;
  }
  return r;
}

}  // namespace smt::vision
