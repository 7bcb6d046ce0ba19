#include "vision/ChipResultMeasures.h"

#include <algorithm>
#include <cmath>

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
    const ChipEdgeMeasure edges = MeasureChipLongEdges(grey, rect, f.shortSidePx);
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
    const cv::Point2d shift = MeasureBodyMiddleShift(grey, rect, f.longSidePx, f.shortSidePx);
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
      narrow = MeasureChipLongEdges(grey, rect, f.shortSidePx, narrowReach);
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

}  // namespace smt::vision
