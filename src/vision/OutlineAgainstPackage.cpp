#include "vision/OutlineAgainstPackage.h"

#include <algorithm>
#include <cmath>

#include "vision/LeadTipRows.h"
#include "vision/PackageFit.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/RecognitionTypes.h"

namespace smt::vision {

bool OutlineRefusedByPackage(const cv::RotatedRect& rect, int type, const cv::Mat& binary, const cv::Mat& grey,
                             bool terminals, const PartExpectation& expect, double pixelsPerMm, std::string& reason) {
  const bool body = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                    type == kRecogDiode;
  const bool ballGrid = type >= kRecogBgaTriangleMark && type <= kRecogBgaOther;
  const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double l = std::max(rect.size.width, rect.size.height), s = std::min(rect.size.width, rect.size.height);
  auto share = [](double from, double to, double side) { return (to - from - kPartSizeSlackPx) / side; };
  const double symmetric =
      (body || type == kRecogBgaOther) && !terminals ? detail::PointSymmetricShare(binary, rect) : 1.0;
  // A ball grid's mark leaves its grid lopsided: only an outline a tenth
  // larger than the package is held to the rule there.
  const double margin = body ? 0.0 : kBothSidesShare;
  const bool larger = symmetric < kLeastSymmetricShare && share(L, l, L) > margin && share(S, s, S) > margin;
  // A chip's outline short of the package's length alone by more than
  // the centre may be off at both ends (a lighter band at the body's ends
  // only, the level inside it): the middle alone, its centre off along
  // the body. (A diode's outline is its body without the terminals.)
  const double centrePx = std::max(kCentreAgreementMm * pixelsPerMm, kCentreAgreementPx);
  const bool chip = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance;
  const bool shortLength = chip && share(l, L, L) > kBothSidesShare && L - l - kPartSizeSlackPx > 2.0 * centrePx;
  // Narrower than the package by more than each long side's edge may
  // move and twice the centre's agreement (a level inside an edge band
  // along one side only): the middle across may be off by half of it.
  const bool narrow = chip && S - s - 2.0 * kPartSizeSlackPx > 2.0 * centrePx;
  const bool smaller = shortLength || narrow ||
                       (body && share(l, L, L) > kBothSidesShare && share(s, S, S) > kBothSidesShare);
  const bool beyond = ballGrid && (share(L, l, L) > kPartSizeTolerance || share(S, s, S) > kPartSizeTolerance);
  // A chip type's outline of the package's length and wider than it
  // across by more than each long side's edge may move and twice the
  // centre's agreement, where rows of lead tips lie beside both long
  // sides with one pitch (LeadTipRows.h): the part has leads, and their
  // rows' middle is the part's. An outline whose middle across stands
  // off it has taken in something beyond one side only (a dark nozzle
  // between the body and its leads), not the leads evenly.
  if (chip && s - S - 2.0 * kPartSizeSlackPx > 2.0 * centrePx && std::fabs(l - L) <= 2.0 * kPartSizeSlackPx) {
    if (!OutlineAgreesWithLeadTipRows(grey, rect, L, S, pixelsPerMm, reason)) return true;
  }
  if (larger || smaller || beyond || symmetric < kLeastSymmetricBodyShare) {
    reason = PackageSizeRefusal(l, s, L, S, pixelsPerMm);
    return true;
  }
  return false;
}

}  // namespace smt::vision
