// The picked part's look as callers ask for it: at the level given, and at
// the automatic threshold, where that level's look is refused, at the
// further levels between the part's greys and the ground's
// (AutomaticLevels.h).
//
// The further levels' looks are taken ahead, beside the automatic one's
// looks that follow its first (where that refused the part), on helper
// threads where cores are idle beside the caller's: each is a look
// of its own on its own thread (every memory a look keeps per thread is its
// thread's, and what it keeps from an earlier look is only taken for the
// same pixels), kept from the log and the result slot; the automatic
// look's verdict and theirs are
// then taken in their order, as one after the other would give them: the
// first found, else every refusal in one log line and the last one's
// picture. A look no longer wanted (the automatic level or an earlier
// further one found the part) is given up where it stands; while the
// automatic look measures a part it found (mostly the part taken), the
// looks under way wait at their checks (FurtherLooksHold.h), so that given
// up they end at once, and go on as they were where it is refused. The
// caller takes every further look no helper has started and waits only for
// those a helper is working on, which end with their look (or sooner,
// given up); none outlives this call, whose inputs they read. Where every one of them
// refused, the caller takes the last looks itself, one after the other:
// the deeper level of the first further level whose body outgrew the
// package, then the level parting the ground's side group. What the
// automatic look's smoothed looks made of the square (the noise, the
// cleaned and smoothed squares) is handed to the further looks on helper
// threads that ask for it once it is made; one that asks before makes its
// own (the same).

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "core/LogFile.h"
#include "platform/GuiDispatcher.h"
#include "platform/IdleCores.h"
#include "platform/LoopThreads.h"
#include "platform/SharedWork.h"
#include "vision/AutomaticLevels.h"
#include "vision/PartCheck.h"
#include "vision/PartRecognizers.h"
#include "vision/PartRecognizersInternal.h"
#include "vision/RecognitionTypes.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareSmooth.h"
#include "vision/VisionSlots.h"

namespace smt::vision {

namespace {

// What the automatic look's smoothed looks made of the square, handed to
// the further looks on helper threads: written once by the caller before
// `given` shows it, read only after.
struct SmoothingHandOver {
  SmoothingStart start;
  std::atomic<bool> given{false};
  void Give(const SmoothingStart* made) {
    if (!made) return;
    start = *made;
    given.store(true, std::memory_order_release);
  }
  bool Take(SmoothingStart& into) const {
    if (!given.load(std::memory_order_acquire)) return false;
    into = start;
    return true;
  }
};

// A further level's look taken ahead, and what it gave.
struct FurtherLook {
  cv::RotatedRect r = NotFoundRect();
  double dXmm = 0.0, dYmm = 0.0, dAngle = 0.0;
  detail::LevelTry tried;
  std::atomic<bool> stop{false};
  std::exception_ptr failed;
};

// Where the further looks are taken ahead (SetFurtherLooksAhead).
std::atomic<FurtherLooksAhead> g_ahead{FurtherLooksAhead::WhereCoresIdle};
// The further looks take the automatic level's looks as it kept them
// (SetAutomaticLevelLooksKept).
std::atomic<bool> g_looksKept{true};

// The helpers the further looks take: one for each core this process may
// run on (its affinity's) that nothing else runs on right now, beside the
// caller's, at most `looks`. On busy cores a look taken ahead would only
// slow the automatic one down (and a look the caller finds its part in
// would wait for a helper to give up).
unsigned FurtherLookHelpers(size_t looks) {
  const FurtherLooksAhead where = g_ahead.load(std::memory_order_relaxed);
  if (where == FurtherLooksAhead::Never) return 0;
  const int cores = static_cast<int>(platform::ProcessCores());
  if (cores <= 1) return 0;
  if (where == FurtherLooksAhead::Always) return static_cast<unsigned>(std::min<size_t>(looks, cores - 1));
  const int others = platform::OthersRunningNow();
  if (others < 0) return 0;
  const int idle = cores - 1 - others;
  return idle > 0 ? static_cast<unsigned>(std::min<size_t>(looks, static_cast<size_t>(idle))) : 0u;
}

// This thread is the window's (a window's dispatcher is installed and this
// is its thread; without a window every thread is a worker's).
bool OnWindowThread() {
  const platform::GuiDispatcher& gui = platform::GuiDispatcher::Get();
  return dynamic_cast<const platform::InlineDispatcher*>(&gui) == nullptr && gui.IsGuiThread();
}

}  // namespace

void SetFurtherLooksAhead(FurtherLooksAhead where) { g_ahead.store(where, std::memory_order_relaxed); }

void SetAutomaticLevelLooksKept(bool kept) { g_looksKept.store(kept, std::memory_order_relaxed); }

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
  // The level that parts the ground's side group in two, looked at after
  // every other (AutomaticPartedLevel); 0 where none.
  int parted = 0;
  // The square's grey where the levels were read from a colour square: the
  // looks at every level take it as it is.
  const cv::Mat* squareGrey = nullptr;
  // The counts of the square's grey levels where the levels were read from
  // them: every look at the square takes them as they are.
  GreyHistogram squareCounts{};
  const GreyHistogram* counted = nullptr;
  // (The further levels not for the diode's: its result is the body told
  // from its band, which a level nearer one group splits elsewhere; the
  // parted level, within the ground's side group, leaves the band on the
  // part's side. Neither for the SOT's: its refused look, the ring parted
  // from the leads at several discs, is the costliest of all and would
  // outgrow a look's time.)
  if (threshold == 0 && expect.SizeKnown() && type != kRecogTriode && !image.empty() && image.depth() == CV_8U &&
      (image.channels() == 1 || image.channels() == 3) && std::isfinite(boxMm) && std::isfinite(pixelsPerMm)) {
    const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
    if (sq.rect.area() > 0 && (sq.rect & cv::Rect(0, 0, image.cols, image.rows)) == sq.rect) {
      thread_local cv::Mat grey;
      const cv::Mat square = image(sq.rect);
      if (square.channels() == 3) {
        GreyOfColourSquare(square, grey);
        squareGrey = &grey;
      }
      squareCounts = CountGreyLevels(squareGrey ? grey : square);
      counted = &squareCounts;
      if (type != kRecogDiode) levels = AutomaticRetryLevels(squareCounts, invert);
      parted = AutomaticPartedLevel(squareCounts, invert, expect.lengthMm * expect.widthMm * pixelsPerMm * pixelsPerMm);
      if (std::find(levels.begin(), levels.end(), parted) != levels.end()) parted = 0;
    }
  }
  // The further levels' looks, taken by helpers beside the automatic one
  // (FurtherLookHelpers) or by the caller after it; each gives up where an
  // earlier one found the part.
  const size_t count = levels.size();
  std::unique_ptr<FurtherLook[]> further(count > 0 ? new FurtherLook[count] : nullptr);
  // The automatic level's looks at its own squares, kept by it for the
  // further looks (which read them only while this call lasts).
  std::unique_ptr<AutomaticLevelLooks> automaticLooks(
      count > 0 && g_looksKept.load(std::memory_order_relaxed) ? new AutomaticLevelLooks : nullptr);
  // What the automatic look's smoothed looks at the square made: a further
  // look on a helper thread takes it (the same square), read only while
  // this call lasts.
  SmoothingHandOver automaticSmoothing;
  // The further looks taken ahead, held while the automatic look measures
  // the part it found (FurtherLooksHold.h); let go on every way out of the
  // automatic look.
  FurtherLooksHold hold;
  const std::thread::id caller = std::this_thread::get_id();
  auto lookFurther = [&](uint32_t k) {
    FurtherLook& f = further[k];
    if (f.stop.load(std::memory_order_relaxed)) return;
    // On the caller's own thread the smoothed squares its automatic look
    // made are this square's; a helper's are another look's.
    const bool own = std::this_thread::get_id() == caller;
    if (!own) detail::ForgetBodyTurns();
    // A helper's look runs the library's loops itself: the cores beside it
    // are the other looks'.
    std::optional<platform::LoopsInlineHere> ownLoops;
    if (!own) ownLoops.emplace();
    LevelTry& next = f.tried;
    next.quiet = k + 1 < count;
    next.packageFitOnly = true;
    next.sameSquare = own;
    if (!own) next.smoothingTaken = [&](SmoothingStart& into) { return automaticSmoothing.Take(into); };
    next.grey = squareGrey;
    next.histogram = counted;
    next.ahead = true;
    next.stop = &f.stop;
    next.keptLooks = automaticLooks.get();
    next.keepOutgrown = true;
    next.hold = &hold;
    try {
      f.r = detail::RecognizePickedPartAtLevel(machine, slot, image, levels[k], invert, type, packageName, boxMm,
                                               pixelsPerMm, fullReference, foldedReference, f.dXmm, f.dYmm, f.dAngle,
                                               binaryView, expect, &next);
    } catch (...) {
      f.failed = std::current_exception();
      f.r = NotFoundRect();
    }
    if (!IsNotFound(f.r) && !f.tried.outgrown)
      for (size_t j = k + 1; j < count; ++j) further[j].stop.store(true, std::memory_order_relaxed);
  };
  std::optional<smt::platform::SharedWork> work;
  auto startFurther = [&](unsigned helpers) {
    if (work) return;
    work.emplace(lookFurther, helpers);
    work->Ready(static_cast<uint32_t>(count));
  };
  // Every further look given up, and those under way waited for (they end
  // at their next step).
  auto giveUpFurther = [&] {
    if (!work) return;
    for (size_t k = 0; k < count; ++k) further[k].stop.store(true, std::memory_order_relaxed);
    hold.LetGo();
    work->Finish();
  };
  LevelTry tried;
  tried.quiet = !levels.empty() || parted > 0;
  tried.grey = squareGrey;
  tried.keepLooks = automaticLooks.get();
  if (count > 0) tried.smoothingMade = [&](const SmoothingStart* made) { automaticSmoothing.Give(made); };
  tried.histogram = counted;
  // Helpers are asked for once the automatic level's first look refused
  // the part (the frame and the settings sound, a refused frame said once,
  // by this look): the looks found at once start none.
  if (count > 0) {
    tried.firstLooksRefused = [&] {
      if (const unsigned helpers = FurtherLookHelpers(count); helpers > 0) startFurther(helpers);
    };
    // The part found: the further looks under way wait while it is measured
    // (most often it is taken, and they are given up). Not where this is
    // the window thread's look: workers never wait for the window thread.
    tried.measuring = [&] {
      if (work && !OnWindowThread()) hold.Hold();
    };
  }
  cv::RotatedRect r;
  try {
    r = detail::RecognizePickedPartAtLevel(machine, slot, image, threshold, invert, type, packageName, boxMm,
                                           pixelsPerMm, fullReference, foldedReference, dXmm, dYmm, dAngle, binaryView,
                                           expect, &tried);
  } catch (...) {
    giveUpFurther();
    throw;
  }
  if ((levels.empty() && parted == 0) || !IsNotFound(r) || !tried.reached) {
    giveUpFurther();
    return r;
  }
  hold.LetGo();
  std::string refusals = tried.reason;
  // The picture the last refused look shows.
  cv::Mat refusedPicture;
  // The further level whose body outgrew the package, the first in their
  // order (-1: none).
  int outgrown = -1;
  if (count > 0) {
    // The automatic level's look refused: the further levels in their order
    // (those no helper took are looked at here, one after the other).
    startFurther(0);
    work->Finish();
    for (size_t k = 0; k < count; ++k) {
      FurtherLook& f = further[k];
      if (f.failed) std::rethrow_exception(f.failed);
      if (!IsNotFound(f.r) && !f.tried.outgrown) {
        dXmm = f.dXmm;
        dYmm = f.dYmm;
        dAngle = f.dAngle;
        PublishVisionResult(machine, slot, f.tried.picture);
        return f.r;
      }
      if (!IsNotFound(f.r) && outgrown < 0) outgrown = static_cast<int>(k);
      refusals += "; " + f.tried.reason;
    }
    refusedPicture = further[count - 1].tried.picture;
    if (!IsNotFound(further[count - 1].r)) {
      refusedPicture = refusedPicture.clone();
      detail::DrawError(refusedPicture);
    }
  }
  // Every level refused: a look of its own at `level`, taken as a further
  // level's, on this thread.
  auto lookAt = [&](int level, LevelTry& at, double& x, double& y, double& a) {
    at.packageFitOnly = true;
    at.sameSquare = true;
    at.grey = squareGrey;
    at.histogram = counted;
    at.ahead = true;
    at.keptLooks = automaticLooks.get();
    at.keepOutgrown = true;
    return detail::RecognizePickedPartAtLevel(machine, slot, image, level, invert, type, packageName, boxMm,
                                              pixelsPerMm, fullReference, foldedReference, x, y, a, binaryView,
                                              expect, &at);
  };
  // A body that outgrew the package at a further level is the part where
  // the deeper level finds it as large (DeeperLevelAgrees).
  if (outgrown >= 0 && counted) {
    const FurtherLook& f = further[static_cast<size_t>(outgrown)];
    if (const int deeper = DeeperLevel(*counted, levels[static_cast<size_t>(outgrown)], invert); deeper > 0) {
      LevelTry at;
      at.quiet = true;
      double x = 0.0, y = 0.0, a = 0.0;
      const cv::RotatedRect d = lookAt(deeper, at, x, y, a);
      const double longPx = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
      const double shortPx = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
      if (!IsNotFound(d) && DeeperLevelAgrees(f.r, d, longPx, shortPx, pixelsPerMm)) {
        dXmm = f.dXmm;
        dYmm = f.dYmm;
        dAngle = f.dAngle;
        PublishVisionResult(machine, slot, f.tried.picture);
        return f.r;
      }
    }
  }
  // The face of a grey nearer the ground's than its terminals': the level
  // parting the ground's side group, last.
  if (parted > 0) {
    LevelTry at;
    at.ringedBody = true;
    double x = 0.0, y = 0.0, a = 0.0;
    const cv::RotatedRect p = lookAt(parted, at, x, y, a);
    if (!IsNotFound(p) && !at.outgrown) {
      dXmm = x;
      dYmm = y;
      dAngle = a;
      PublishVisionResult(machine, slot, at.picture);
      return p;
    }
    refusals += "; " + at.reason;
    refusedPicture = at.picture;
    if (!IsNotFound(p)) {
      refusedPicture = refusedPicture.clone();
      detail::DrawError(refusedPicture);
    }
  }
  // Every level's refusal in the log line, the last one's picture shown.
  CLogFile::Instance().Write(true, "%s: %s: %s", "RecognizeSpecialPart",
                             VisionCheckText(kCheckNotFoundKey, kCheckNotFoundText).c_str(), refusals.c_str());
  PublishVisionResult(machine, slot, refusedPicture);
  return NotFoundRect();
}

}  // namespace smt::vision
