// The picked part's look at the automatic threshold, taken again at other
// levels between the part's greys and the ground's where the automatic
// level's look is refused.
//
// Otsu's level lies where the square's two groups part best as wholes; a
// body with a lighter rim band or lead roots of a grey between the body's
// and the ground's puts it inside that band, where what is found moves
// with the level and is refused as unsteady (or takes in the roots along
// one side and is refused on size). An operator sets the level by eye
// nearer one group; the automatic threshold does the same where its own
// look is refused: it looks at the levels a third of the way from each
// group's mean towards the other's (the part's side first), each look held
// to every check a fixed level's look is held to (not for the diode's type,
// whose body is told from its band, nor the SOT's, whose refused look is
// the costliest). Where those refuse too, a body found there larger than
// the package is taken where the deeper level finds it as large
// (DeeperLevelAgrees), and last, where the part's side of Otsu's level is
// too small for the body, the level that parts the ground's side group in
// two is looked at (AutomaticPartedLevel, the diode's type too).
#pragma once

#include <opencv2/core.hpp>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "vision/AutomaticLevelLooks.h"
#include "vision/FurtherLooksHold.h"
#include "vision/PartCheck.h"
#include "vision/SquareEvidence.h"

namespace smt {
class Machine;
}

namespace smt::vision {
struct SmoothingStart;
}

namespace smt::vision::detail {

// What a look at one level left where it was refused: `quiet` keeps the
// refusal out of the log and the result slot (a later level is looked at),
// `reason` gets it; `earlier` (the refusals of levels looked at before)
// leads the reason that is logged. `reached`: the look got as far as its
// verdict (the frame and settings were sound). `packageFitOnly`: a body's
// outline larger than the package on either side by more than a look's fit
// is refused (a further level's look). `sameSquare`: the square is the one
// the look before looked at (what its smoothed looks made is taken again).
// `grey`, where given: the square's grey as GreyOfColourSquare made it from
// the colour square (not made again). `histogram`, where given: the
// counts of the square's grey levels (not counted again).
// A further level looked at beside the automatic one (on another thread,
// before the automatic look's verdict): `ahead` keeps the look from the log
// and the result slot whatever it finds; `picture` gets the result picture
// it would have shown (found, or refused where not `quiet`) and `reason`
// the level's own refusal (`earlier` not led). `stop`, where given and set,
// gives the look up where it stands (its result is no longer wanted: an
// earlier level's look found the part); its result is then not found and
// means nothing. `firstLooksRefused`, where given, is called where the
// look's first look at its level (the split square, which finds most parts)
// refused the part, before the looks that follow.
// `keepLooks`, where given, gets the automatic level's looks at its own
// squares as the look takes them; `keptLooks`, where given, holds those of
// the recognition's automatic look, which a further level's look takes
// instead of looking at the same squares again (AutomaticLevelLooks.h).
// `keepOutgrown` (a further level's look taken ahead): a result refused
// only for a body's outline larger than the package by more than a look's
// fit (FurtherLevelRefuses) is given all the same, with what it would have
// shown found; `outgrown` is then set and `reason` holds the refusal.
// `ringedBody`: a further level's look takes the body over a nozzle ring
// of its grey too (BodyInsideRing.h), as a look at the level given does.
// `smoothingMade`, where given, is called once, as soon as the look's
// smoothed looks at the square have made what they share (PrepareSquare-
// Smoothed's start), with it, or with null where the look makes none
// before its smoothed look at its level is over. `smoothingTaken`, where
// given, fills a further level's look's start on another thread with the
// automatic look's (the same square: the noise, the cleaned and smoothed
// squares are not made again) where that look has made one by then; false
// where it gives none (the look makes its own; it never waits for it).
// `hold`, where given: a look taken ahead waits at its given-up checks
// while it is held (FurtherLooksHold.h). `measuring`, where given, is called
// where the look found a part, before it measures the part again on the
// grey square and holds it to the package (its last steps).
struct LevelTry {
  bool quiet = false;
  bool packageFitOnly = false;
  bool sameSquare = false;
  const cv::Mat* grey = nullptr;
  const GreyHistogram* histogram = nullptr;
  bool reached = false;
  std::string earlier;
  std::string reason;
  bool ahead = false;
  cv::Mat picture;
  const std::atomic<bool>* stop = nullptr;
  std::function<void()> firstLooksRefused;
  AutomaticLevelLooks* keepLooks = nullptr;
  const AutomaticLevelLooks* keptLooks = nullptr;
  bool keepOutgrown = false;
  bool outgrown = false;
  bool ringedBody = false;
  std::function<void(const SmoothingStart*)> smoothingMade;
  std::function<bool(SmoothingStart&)> smoothingTaken;
  const FurtherLooksHold* hold = nullptr;
  std::function<void()> measuring;
  bool Stopped() const {
    if (hold) hold->WaitWhileHeld(stop);
    return stop && stop->load(std::memory_order_relaxed);
  }
};

// The picked part's look at one level (RecognizeSpecialPart's, 0 =
// automatic); `tried` as above, or null.
cv::RotatedRect RecognizePickedPartAtLevel(smt::Machine& machine, int slot, const cv::Mat& image, int threshold,
                                           bool invert, int type, const std::string& packageName, double boxMm,
                                           double pixelsPerMm, double fullReference, double foldedReference,
                                           double& dXmm, double& dYmm, double& dAngle, bool binaryView,
                                           const PartExpectation& expect, LevelTry* tried);

}  // namespace smt::vision::detail

namespace smt::vision {

// The levels looked at after the automatic one on a grey square: a third
// of the way from each of Otsu's two groups' means towards the other's,
// the part's group (dark where `darkPart`) first; none where the groups
// lie closer than `kLeastRetryGap` grey levels, and none that repeats
// Otsu's level.
std::vector<int> AutomaticRetryLevels(const cv::Mat& grey, bool darkPart);
// The same from the counts of the square's grey levels (CountGreyLevels).
std::vector<int> AutomaticRetryLevels(const GreyHistogram& counts, bool darkPart);

// Where the further levels' looks are taken ahead, beside the automatic
// level's look (RecognizeSpecialPart): on the cores idle now beside the
// caller's (the default: on busy cores a look taken ahead only slows the
// automatic one down), beside every look whatever the cores' load, or
// never (one look after the other). What a look gives is the same either
// way; tests and measurements compare them.
enum class FurtherLooksAhead { WhereCoresIdle, Always, Never };
void SetFurtherLooksAhead(FurtherLooksAhead where);

// Whether the further levels' looks take the automatic level's looks at
// its own squares as it kept them (the default) or look at those squares
// again (AutomaticLevelLooks.h). What a look gives is the same either way;
// tests compare them.
void SetAutomaticLevelLooksKept(bool kept);

// A part found at a further level (`found`, in pixels of a square of
// `square`'s size, by recogniser `type`) is refused, the reason in `why`,
// where the package placed where it was found does not lie wholly inside
// the square (a part cut by the border shows a piece of itself there), or
// where a body's outline is larger than the package on either side by more
// than a look's fit (a lighter moulding or tab joined at that level).
// `outgrownAlone`, where given, is set where the refusal is for the
// body's size alone (the package placed there lies inside the square).
bool FurtherLevelRefuses(const cv::RotatedRect& found, int type, const PartExpectation& expect, double pixelsPerMm,
                         cv::Size square, std::string& why, bool* outgrownAlone = nullptr);

// A body larger than its package (a part whose body is larger than the
// package's nominal one says) outgrows it at every level that parts it
// from the ground; a lighter moulding or tab joined to a body at a further
// level parts from it at a level nearer the part's own grey. The level
// that tells the two apart: halfway from `level` towards the mean of the
// part's group (dark where `darkPart`) at Otsu's level; 0 where there is
// none apart from `level`.
int DeeperLevel(const GreyHistogram& counts, int level, bool darkPart);
// A body found at a further level larger than the package (`found`) is the
// part where the look at the deeper level finds it too (`deeper`): the
// centres within the centres' agreement, the turns within theirs, and
// neither of `found`'s sides longer than `deeper`'s by more than a look's
// fit of the package's side (`longPx`, `shortPx`): what outgrew the
// package at the further level outgrows it at the deeper one.
bool DeeperLevelAgrees(const cv::RotatedRect& found, const cv::RotatedRect& deeper, double longPx, double shortPx,
                       double pixelsPerMm);

// A part whose face is of a grey nearer the ground's than its terminals'
// (a diode's moulding over a nozzle ring of nearly its grey on a dark
// ground): Otsu's level parts the terminals from the face, the ring and
// the ground together, and the levels between the two groups' means lie
// beyond the face's grey. Only where the part's side of Otsu's level holds
// less than half the package's area (`bodyAreaPx`), too little for the
// body: the level that parts the face from the ground is Otsu's on the
// group on the ground's side, where that group parts into two whose means
// lie `kLeastRetryGap` levels apart at least and whose part on the part's
// side holds three quarters of the package's area at least; it is the
// middle between those two means. 0 where the group parts so nowhere.
// `darkPart`: the part is darker than the ground.
int AutomaticPartedLevel(const GreyHistogram& counts, bool darkPart, double bodyAreaPx);

}  // namespace smt::vision
