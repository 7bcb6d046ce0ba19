#pragma once
// A chip's result measured again on the grey picture, where the level it
// was split at does not decide: its turn from its long edges where they meet
// the ground, its middle from its four sides' steepest steps, and a narrow
// chip's turn from edges measured with a reach narrowed to its width (or
// the body fitted to the grey). Where a measure disagrees with the result,
// the part is not found and the reason says which.
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace smt::vision {

// What the measures take of the look: whether the result is a chip's whose
// turn the grey may correct (the package's size known), whether it is a
// body measured from its straight end (the far end joined to something of
// its grey), whether its turn was fitted as a narrow chip's already, and
// the package's sides in pixels.
struct ChipResultFacts {
  bool chip = false;
  bool joined = false;
  bool narrowFitted = false;
  double longSidePx = 0;
  double shortSidePx = 0;
  double pixelsPerMm = 0;
};

enum class ChipMeasures { Done, GivenUp };

// Measures `rect` on `grey` as the facts say, turning it where the long
// edges tell its turn, or making it not found with `reason`. GivenUp where
// `givenUp` says the look is no longer wanted (asked before each measure).
ChipMeasures MeasureChipResult(const cv::Mat& grey, const ChipResultFacts& f, const std::function<bool()>& givenUp,
                               cv::RotatedRect& rect, std::string& reason);

// A narrow chip's look refused with the nozzle tip's sliver joined to a
// long side: the type's result and its square.
struct NarrowChipStart {
  cv::RotatedRect r;
  cv::Mat binary;
};

// A narrow chip every look refused: the body fitted to the grey picture
// apart from the tip (NarrowChipTurn.h), from each refused look in turn
// (`joined`, then `dropped`; an outline tried before is not fitted again),
// is `part` where the fit finds a body of the package's size with its long
// sides turned alike and a second measure agrees with the fit's turn: its
// long edges measured with the narrowed reach, or where they tell nothing
// (turned far from the pixels' rows) the refused look's own turn within
// that of one pixel over the package's length. `from` gets the look it
// was fitted from. False where no look gives such a body.
bool FitNarrowChipFromStarts(const cv::Mat& grey, const std::vector<NarrowChipStart>& joined,
                             const std::vector<NarrowChipStart>& dropped, double longSidePx, double shortSidePx,
                             cv::RotatedRect& part, const NarrowChipStart*& from);

}  // namespace smt::vision
