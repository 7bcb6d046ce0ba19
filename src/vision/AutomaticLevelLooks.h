// The automatic level's looks at its own squares, kept for the further
// levels' looks of the same recognition (RecognizeSpecialPart).
//
// A further level's look looks at the automatic level's squares again: where
// its level cuts the part's side into bands (the looks at the level between
// the part's greys and the ground's that follow its own), and where the
// square's border reads the part's side from the ground (the looks at the
// automatic level on that side). A look at such a square reads nothing of
// the further level: the square (made from the same grey at the same level
// and side), how it is looked at (the kind of square, smoothed or not, the
// part taken apart from what and with which discs, the recogniser) and the
// package. Its verdict there is the automatic look's: what the automatic
// look found (or the refusal it added to its reason) is kept, with the
// squares the found look leaves to the steps after it (the square it was
// found on and the body alone it made), and the further look takes it
// instead of looking again. What follows such a look and reads the further
// level (the lead rows' checks at the recognition's first level) is still
// worked out by the further look itself.
//
// The automatic look keeps its looks as it takes them, on its own thread;
// the further looks, on theirs, take a look only once it is kept (one not
// kept yet is looked at again): the answers are the same either way.
#pragma once

#include <opencv2/core.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <string>

namespace smt::vision {

class AutomaticLevelLooks {
 public:
  // How a square of the automatic level is looked at: the square's kind
  // (split, smoothed, smoothed with its lighting left), level (0: the
  // automatic one) and part's side, the side the look takes for the part's,
  // whether the look is held steady against the level, what the part is
  // taken apart from and with which discs, and the recogniser run.
  struct Way {
    int kind = 0;
    int level = 0;
    bool squareDark = false;
    bool dark = false;
    bool steadied = false;
    int inner = 0;
    int lookType = 0;
    int bodyKernel = 0;
    int bridgeKernel = 0;
    bool borderPieceOnly = false;
    bool operator==(const Way&) const = default;
  };
  // What the look gave: found or not; `text`, what it added to the
  // recognition's reason after the "; " that parts it from the earlier
  // ones; where found, the part (`r`), whether it was measured from its
  // straight end (`joined`), the square it was found on (`shown`) and the
  // body alone its look made there (`body`, empty where none), each a copy
  // of its own (read only from here on).
  struct Verdict {
    bool found = false;
    std::string text;
    cv::RotatedRect r;
    bool joined = false;
    cv::Mat shown, body;
  };

  // Keeps the verdict of a look taken `way` (the automatic look's thread
  // only); a way kept before, or one past the room for them, is not kept.
  void Keep(const Way& way, Verdict verdict);
  // The verdict kept for a look taken `way`, null where none is kept (yet);
  // any thread.
  const Verdict* Find(const Way& way) const;

 private:
  struct Kept {
    Way way;
    Verdict verdict;
  };
  static constexpr size_t kMost = 32;
  std::array<Kept, kMost> kept_{};
  std::atomic<size_t> count_{0};
};

}  // namespace smt::vision
