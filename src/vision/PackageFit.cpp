/*
 * Compares a found rotated rectangle with the package's long and short sides in pixels. Each
 * function first sorts the rectangle's sides by length, so its angle does not matter.
 * OneGroupOutlineJoined checks the type, then LargerThanPackage, then GrownAlongLengthOnly, and
 * stops at the first false.
 */
#include "vision/PackageFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "vision/PartCheck.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/RecognitionTypes.h"

namespace smt::vision {

double PackageMisfit(const cv::RotatedRect& outline, double longPx, double shortPx) {
  const double l = std::max(outline.size.width, outline.size.height);
  const double s = std::min(outline.size.width, outline.size.height);
  // The larger relative error of the two sides: a 12 x 5 outline against a 10 x 5 package gives
  // max(0.2, 0) = 0.2.
  return std::max(std::fabs(l - longPx) / longPx, std::fabs(s - shortPx) / shortPx);
}

bool LargerThanPackage(const cv::RotatedRect& outline, double longPx, double shortPx, double share, double slackPx) {
  const double l = std::max(outline.size.width, outline.size.height);
  const double s = std::min(outline.size.width, outline.size.height);
  return l > (1.0 + share) * longPx + slackPx || s > (1.0 + share) * shortPx + slackPx;
}

bool OneGroupOutlineJoined(int type, bool bodyOutline, const cv::RotatedRect& found, double longPx, double shortPx) {
  return type == kRecogGeneral && bodyOutline &&
         LargerThanPackage(found, longPx, shortPx, detail::kGroupBestFit, kPartSizeSlackPx) &&
         GrownAlongLengthOnly(found, longPx, shortPx);
}

bool GrownAlongLengthOnly(const cv::RotatedRect& outline, double longPx, double shortPx) {
  const double l = std::max(outline.size.width, outline.size.height);
  const double s = std::min(outline.size.width, outline.size.height);
  // Growth across is floored at 0, so an outline narrower than the package counts as no growth
  // across. For example, 12 x 5.5 against 10 x 5 gives along 2 and across 0.5, which is below 2/3,
  // so the result is true.
  const double along = l - longPx, across = std::max(0.0, s - shortPx);
  return along > 0.0 && across < kAcrossGrowthShare * along;
}

std::string PackageSizeRefusal(double l, double s, double L, double S, double pixelsPerMm) {
  char sizes[96];
  std::snprintf(sizes, sizeof sizes, " (%.2f x %.2f mm, package %.2f x %.2f mm)", l / pixelsPerMm, s / pixelsPerMm,
                L / pixelsPerMm, S / pixelsPerMm);
  return VisionCheckText(kCheckSizeKey, kCheckSizeText) + sizes;
}

}  // namespace smt::vision
