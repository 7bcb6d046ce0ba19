#include "vision/ChipResultMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vision/BodySideSteps.h"
#include "vision/ChipLongEdges.h"
#include "vision/NarrowChipTurn.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"

namespace smt::vision {

ChipMeasures MeasureChipResult(const cv::Mat& grey, const ChipResultFacts& f, const std::function<bool()>& givenUp,
                               cv::RotatedRect& rect, std::string& reason) {
  // A chip's turn from its long edges where they meet the ground (a nozzle
  // tip wider than the chip stands out past its long sides in a grey on the
  // body's side of the level and bends the outline's turn): where the edges
  // are measured so (MeasureChipLongEdges), their turn is the chip's. It
  // lies near the found one (within a degree or two where both edges are
  // measured); where it does not, one of the two is wrong and the part is
  // not found.
  if (givenUp()) return ChipMeasures::GivenUp;
  if (!IsNotFound(rect) && f.chip && !f.joined) {
    const ChipEdgeMeasure edges = MeasureChipLongEdges(grey, rect, f.shortSidePx, kChipEdgeReachPx, &givenUp);
    if (givenUp()) return ChipMeasures::GivenUp;
    if (edges.found) {
      double turn = std::fmod(edges.turnDeg - rect.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      // Both long edges measured, the package's width apart: the outline
      // bent by what is joined to one long side (a nozzle's rim) is
      // turned by up to a degree or two, the edges are not. Its middle is
      // measured by the body's sides below.
      const double most = edges.widthPx > 0.0 ? kChipBothEdgesTurnMostDeg : kTurnAgreementDeg;
      if (std::fabs(turn) > most) {
        rect = NotFoundRect();
        reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
                 VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
      } else {
        rect.angle = static_cast<float>(rect.angle + turn);
      }
    }
  }
  // A second measure of a chip's middle that does not hang on the level: its
  // four sides where the grey steps most steeply from body to ground
  // (BodySideSteps.h). A level inside a body's lighter or darker edge band
  // leaves the outline short of the edges unevenly (the smallest circle or
  // rectangle round it then lies off the middle), and an outline that takes
  // in a lead's root stands out past them on one side. Where the opposite
  // sides are measured and put the middle elsewhere than the result, the
  // part is not found. Not on a body measured from its straight end (the
  // far end joined to something of its grey) nor on a narrow chip (the
  // steps' reach spans its width). An axis the result's sides do not show
  // is looked for about the package's sides round its centre: an outline
  // smaller than the package and off the middle (the smallest circle round
  // a body cut short by the level) leaves one of its sides beyond the
  // steps' reach.
  if (givenUp()) return ChipMeasures::GivenUp;
  if (!IsNotFound(rect) && f.chip && !f.joined && !f.narrowFitted &&
      f.shortSidePx >= kChipEdgeLeastWidthReaches * kChipEdgeReachPx) {
    const cv::Point2d shift = MeasureBodyMiddleShift(grey, rect, f.longSidePx, f.shortSidePx, &givenUp);
    if (givenUp()) return ChipMeasures::GivenUp;
    const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * f.pixelsPerMm);
    if (std::hypot(shift.x, shift.y) > offTol) {
      rect = NotFoundRect();
      reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
               VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
    }
  }
  // A chip narrower than the long edges' measure needs (the demo's 0603 at
  // 20 px/mm): the tip's sliver past a long side is a pixel or two wide and
  // bends the outline's turn by a degree or more, the joined body's too.
  // The edges are measured with a reach narrowed to the body's width: the
  // outline's turn stands where they are measured and agree with it.
  // Turned far from the pixels' rows, the narrowed edges' steps cross the
  // pixels' corners and lean as the outline does (a degree at 45 degrees):
  // no measure there. Where they tell nothing, the body fitted to the grey
  // picture tells the turn where it agrees with the outline's
  // (NarrowChipTurn.h); elsewhere the part is not found.
  if (givenUp()) return ChipMeasures::GivenUp;
  if (!IsNotFound(rect) && f.chip && !f.narrowFitted &&
      f.shortSidePx < kChipEdgeLeastWidthReaches * kChipEdgeReachPx) {
    const double narrowReach =
        std::min(kChipEdgeReachPx, std::min(rect.size.width, rect.size.height) / kChipEdgeLeastWidthReaches);
    const double fromRows = QuarterTurnsApart(rect.angle, 0.0);
    ChipEdgeMeasure narrow;
    if (narrowReach >= kNarrowChipEdgeLeastReachPx && fromRows <= kNarrowChipEdgeMostOffRowsDeg)
      narrow = MeasureChipLongEdges(grey, rect, f.shortSidePx, narrowReach, &givenUp);
    if (givenUp()) return ChipMeasures::GivenUp;
    double turn = std::fmod(narrow.turnDeg - rect.angle, 90.0);
    if (turn > 45.0) turn -= 90.0;
    if (turn < -45.0) turn += 90.0;
    if ((!narrow.found || std::fabs(turn) > kNarrowChipTurnAgreementDeg) &&
        !TakeNarrowChipTurn(grey, rect, f.longSidePx, f.shortSidePx)) {
      rect = NotFoundRect();
      reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
               VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
    }
  }
  return ChipMeasures::Done;
}

bool FitNarrowChipFromStarts(const cv::Mat& grey, const std::vector<NarrowChipStart>& joined,
                             const std::vector<NarrowChipStart>& dropped, double longSidePx, double shortSidePx,
                             cv::RotatedRect& part, const NarrowChipStart*& from) {
  std::vector<const NarrowChipStart*> starts;
  for (const NarrowChipStart& start : joined) starts.push_back(&start);
  for (const NarrowChipStart& start : dropped) starts.push_back(&start);
  for (size_t at = 0; at < starts.size(); ++at) {
    const NarrowChipStart& start = *starts[at];
    // A start at the same outline as one tried before fits and is judged
    // as that one was.
    bool tried = false;
    for (size_t before = 0; before < at && !tried; ++before) {
      const cv::RotatedRect& b = starts[before]->r;
      tried = b.center == start.r.center && b.size == start.r.size && b.angle == start.r.angle;
    }
    if (tried) continue;
    const NarrowChipFit fit = FitNarrowChip(grey, start.r, longSidePx, shortSidePx);
    if (!fit.found || std::fabs(fit.sidesApartDeg) > kNarrowFitSidesApartDeg) continue;
    cv::RotatedRect fitted(cv::Point2f(static_cast<float>(fit.centre.x), static_cast<float>(fit.centre.y)),
                           cv::Size2f(static_cast<float>(fit.lengthPx), static_cast<float>(fit.widthPx)),
                           static_cast<float>(fit.turnDeg));
    const double fromRows = QuarterTurnsApart(fit.turnDeg, 0.0);
    const double narrowReach = std::min(kChipEdgeReachPx, fit.widthPx / kChipEdgeLeastWidthReaches);
    if (narrowReach < kNarrowChipEdgeLeastReachPx) continue;
    ChipEdgeMeasure edges;
    if (fromRows <= kNarrowChipEdgeMostOffRowsDeg)
      edges = MeasureChipLongEdges(grey, fitted, shortSidePx, narrowReach);
    auto apartDeg = [&](double a) {
      double t = std::fmod(a - fit.turnDeg, 90.0);
      if (t > 45.0) t -= 90.0;
      if (t < -45.0) t += 90.0;
      return std::fabs(t);
    };
    const double outlineDeg = std::atan2(kNarrowFitOutlinePx, longSidePx) * 180.0 / CV_PI;
    if (edges.found ? apartDeg(edges.turnDeg) > kNarrowChipTurnAgreementDeg : apartDeg(start.r.angle) > outlineDeg)
      continue;
    part = fitted;
    from = &start;
    return true;
  }
  return false;
}

}  // namespace smt::vision
