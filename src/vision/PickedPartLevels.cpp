// The picked part's look as callers ask for it: at the level given, and at
// the automatic threshold, where that level's look is refused, at the
// further levels between the part's greys and the ground's
// (AutomaticLevels.h).
#include <cmath>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "vision/AutomaticLevels.h"
#include "vision/PartRecognizers.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareSmooth.h"

namespace smt::vision {

cv::RotatedRect RecognizeSpecialPart(smt::Machine& machine, int slot, const cv::Mat& image, int threshold, bool invert,
                                     int type, const std::string& packageName, double boxMm, double pixelsPerMm,
                                     double fullReference, double foldedReference, double& dXmm, double& dYmm,
                                     double& dAngle, bool binaryView, const PartExpectation& expect) {
  using detail::LevelTry;
  // A new frame: no body turn of an earlier one is taken.
  detail::ForgetBodyTurns();
  // Only the automatic threshold, and only where the package's size says
  // what a part found at another level must be; the levels read from the
  // square where it lies within a sound frame (else the look refuses the
  // frame or the square, and says why).
  std::vector<int> levels;
  // The square's grey where the levels were read from a colour square: the
  // looks at every level take it as it is.
  const cv::Mat* squareGrey = nullptr;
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
        levels = AutomaticRetryLevels(grey, invert);
        squareGrey = &grey;
      } else {
        levels = AutomaticRetryLevels(square, invert);
      }
    }
  }
  LevelTry tried;
  tried.quiet = !levels.empty();
  if (!levels.empty()) tried.grey = squareGrey;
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
    next.sameSquare = true;
    next.grey = squareGrey;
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
