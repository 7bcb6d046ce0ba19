// RecognizeSpecialPart: a picked part on its nozzle recognised by its
// recognition type, its looks at the square's levels and groups weighed
// against the package's size and checked before a result is taken.
#include "vision/PartRecognizersInternal.h"
#include "vision/PartRecognizers.h"

#include "vision/ChipInnerContrast.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "core/LogFile.h"
#include "platform/MessageService.h"
#include "vision/BentLeadRows.h"
#include "vision/BodyInsideRing.h"
#include "vision/BlobLabels.h"
#include "vision/BodyEdgesTurn.h"
#include "vision/BodySideSteps.h"
#include "vision/ChipLongEdges.h"
#include "vision/ChipResultMeasures.h"
#include "vision/ChipTerminals.h"
#include "vision/GreyNoise.h"
#include "vision/LeadTipRows.h"
#include "vision/JoinedBody.h"
#include "vision/KeptPartContrast.h"
#include "vision/LeadCornersCheck.h"
#include "vision/OutlineAgainstPackage.h"
#include "vision/PackageFit.h"
#include "vision/PartCheck.h"
#include "vision/PixelRuns.h"
#include "vision/PowerBodySquares.h"
#include "vision/PutOffBodyTurns.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SotLeads.h"
#include "vision/TabBody.h"
#include "vision/AutomaticLevelLooks.h"
#include "vision/AutomaticLevels.h"
#include "vision/SquareEvidence.h"
#include "vision/VisionSlots.h"
#include "platform/RefusalTexts.h"

namespace smt::vision {

using namespace detail;

namespace {

// The smoothed look's result is held steady against the level moved by
// this share of the two groups' gap: it may move this far (pixels, or mm
// where more) and turn this much.
constexpr double kLevelShiftShare = 0.15;
constexpr double kSteadyPx = 0.7;
constexpr double kSteadyMm = 0.05;
constexpr double kSteadyDeg = 0.75;
// A narrow chip's refused looks the body fitted to the grey picture starts
// from, at most.
constexpr size_t kMostJoinedStarts = 4;
// A look whose outline has the package's size within this share is taken
// without looking at the groups.
constexpr double kPackageFit = 0.05;
// The square's border is the ground: where the operator's level and side
// put this share of it on the part's side (or no part at all inside), the
// settings do not fit the picture, and the side is read from the border
// where it holds this share of one group.
constexpr double kGroundOnPartSide = 0.9;
// The discs that open a body alone (KeepInnerPart), as shares of the
// package's short side, tried in this order; the largest is wider than a
// small part's leads (a SOT's), whose roots join the body to a dark ring
// round it that reaches the square's border.
constexpr double kBodyDiscShares[] = {0.06, 0.1, 0.225};
// The discs from this one on open only a body joined to what reaches the
// square's border (a body apart from the border is measured with the
// smaller ones).
constexpr size_t kBorderPieceDiscsFrom = 2;
// A piece parted by the opening from what reaches the square's border is a
// body where its area is the package's within this share.
constexpr double kBorderPieceAreaShare = 0.3;

}  // namespace

namespace detail {

cv::RotatedRect RecognizePickedPartAtLevel(smt::Machine& machine, int slot, const cv::Mat& image, int threshold,
                                           bool invert, int type, const std::string& packageName, double boxMm,
                                           double pixelsPerMm, double fullReference, double foldedReference,
                                           double& dXmm, double& dYmm, double& dAngle, bool binaryView,
                                           const PartExpectation& expect, LevelTry* tried) {
  constexpr const char* who = "RecognizeSpecialPart";
  if (slot < 0 || slot >= kVisionSlotCount) {
    ReportBadValue(who, FieldOutOfRange("VisionMessages.c_ResultPictureField", "结果图片", 0, kVisionSlotCount - 1) +
                            " (" + std::to_string(slot) + ")");
    return NotFoundRect();
  }
  if (!CheckFrame(who, image) || !CheckThreshold(who, threshold)) return NotFoundRect();
  if (!std::isfinite(fullReference) || !std::isfinite(foldedReference)) {
    ReportBadValue(who, smt::platform::NumberRefusalText(VisionMessage("VisionMessages.c_ReferenceAngleField", "参考角度")));
    return NotFoundRect();
  }
  const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
  if (!AcceptSquare(who, sq, boxMm, pixelsPerMm)) return NotFoundRect();
  const cv::Mat square = image(sq.rect);
  if (!IsKnownRecognizer(type, packageName)) {
    smt::platform::ShowMessage(smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_NoSpecialFound", "没有找到特殊器件 !"), smt::platform::MsgButtons::Ok, smt::platform::MsgIcon::Warning);
    return NotFoundRect();
  }
  if (!expect.noPackage && !expect.SizeKnown() && NeedsPackageSize(type)) {
    // A part's terminal, half its body or an empty nozzle can pass for a
    // part of any size: without the package's size the look is refused.
    CLogFile::Instance().Write(true, "%s: %s: %s", who, VisionCheckText(kCheckNotFoundKey, kCheckNotFoundText).c_str(),
                               VisionCheckText(kCheckNoSizeKey, kCheckNoSizeText).c_str());
    thread_local cv::Mat noSizeColour;
    PublishVisionResult(machine, slot, AsColour(square, noSizeColour), [](cv::Mat& picture) { DrawError(picture); });
    return NotFoundRect();
  }
  // A look given up (LevelTry::stop): whatever it goes on to find is not
  // wanted, the looks left are not taken.
  auto givenUp = [tried] { return tried && tried->Stopped(); };
  // The type's recogniser on the square as thresholded; when that gives no
  // sound result, once more on the square smoothed and evenly lit (noise, a
  // lighting ramp that carries a fixed level across the part, a low
  // contrast). A
  // result is only taken when it agrees with the square (PartCheck.h).
  cv::RotatedRect rect = NotFoundRect();
  std::string reason;
  PreparedSquare shown;
  // The two looks' pictures, kept per thread from one frame to the next.
  thread_local PrepareBuffers firstBuffers, secondBuffers;
  thread_local cv::Mat colour;
  const bool chipTurn = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance;
  // The type's result on a prepared square and its check; the found part
  // (centre and turn the finer measure's) or not found with the reason.
  // The last look takes the part apart from what reaches the square's
  // border (and, for a part of one body, from its lead shadows):
  // KeepInnerPart, applied to every square that look judges.
  // Terminals: apart from the border, every blob opened with the body's
  // disc (a chip's two terminals, apart from the thin edges and shadows
  // joined to them).
  // Leads: a SOT's body apart from the ring round it and the border, and
  // its leads beside it, the thin bridges to the ring opened away, each
  // lead a blob of its own (SotLeads.h).
  enum class Inner { All, Border, Body, Terminals, Leads };
  Inner inner = Inner::All;
  // The disc that opens the body: an eighth of the package's short side,
  // and a fifth where that leaves the body's outline uneven (leads, and
  // their shadows, are narrower than a fifth). The body alone that a chip's
  // result is held to is opened with the smaller one.
  const double shortSidePx = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const int checkKernel = 2 * static_cast<int>(kBodyDiscShares[0] * shortSidePx) + 1;
  int bodyKernel = checkKernel;
  // The disc that parts a SOT from the ring round it (Inner::Leads).
  int bridgeKernel = 1;
  const bool bodyAgainstGround = chipTurn && expect.SizeKnown() &&
                                 std::max(expect.lengthMm, expect.widthMm) >= 1.6 * std::min(expect.lengthMm, expect.widthMm);
  // The part taken apart (KeepInnerPart) of a look's square, in memory
  // kept per thread: a look found holds its own (its body alone is looked
  // at again below, as it was made), the next look takes memory no look
  // holds.
  thread_local std::array<cv::Mat, 4> innerBinaries;
  auto unheldInner = [&]() -> cv::Mat& {
    for (cv::Mat& m : innerBinaries)
      if (!m.u || m.u->refcount <= 1) return m;
    innerBinaries[0].release();
    return innerBinaries[0];
  };
  // The recogniser and check a look runs: the type's own, or a body's
  // where a part with leads is measured by its body alone (below).
  int lookType = type;
  // The package's long side at the camera's scale.
  const double longSidePx = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  // An outline clearly larger than the package: something of the part's
  // grey is joined to it.
  auto largerThanPackage = [&](const cv::RotatedRect& o) {
    return LargerThanPackage(o, longSidePx, shortSidePx, kGroupBestFit, kPartSizeSlackPx);
  };
  // ... or wider than the package across by more than an outline's slack
  // (a sliver of the tip a few pixels wide joined to a long side).
  auto widerThanPackage = [&](const cv::RotatedRect& o) {
    return std::min(o.size.width, o.size.height) > shortSidePx + kPartSizeSlackPx;
  };
  // The last result `evaluate` gave was a body measured from its straight
  // end (its turn is its long sides' already).
  bool joinedLook = false;
  // A body alone is looked at only where it is a piece of what reaches the
  // square's border (the larger discs, kBorderPieceDiscsFrom).
  bool borderPieceOnly = false;
  // A narrow chip (the long edges' measure needs a narrowed reach) whose
  // looks are refused with an outline larger than the package: the nozzle
  // tip's sliver joined to a long side. The type's results there, each with
  // its square, are where the body fitted to the grey picture starts from
  // (below).
  const bool narrowChip = chipTurn && expect.SizeKnown() && shortSidePx < kChipEdgeLeastWidthReaches * kChipEdgeReachPx;
  using JoinedStart = NarrowChipStart;
  std::vector<JoinedStart> joinedStarts;
  // ... and the type's looks the checks pass but whose outline, larger than
  // the package by the tip's sliver joined to a long side, the looks at
  // the groups of grey drop, or that the checks refuse with an outline
  // wider than the package by a narrower sliver: tried after those.
  std::vector<JoinedStart> droppedStarts;
  // A body alone's turn from its joint edges, put off (PutOffBodyTurns.h)
  // where the steadiness check that follows reads it first (the looks
  // `putOffTurns` is set round); `lastPutOff`: the turn put off by the last
  // look `judge` found, -1 where none.
  PutOffBodyTurns putOff;
  bool putOffTurns = false;
  int lastPutOff = -1;
  // A chip's weights on the grey of its edge (CoverOnGround) for a look at
  // the whole square, made where they are first read (RefineTurnByMoments
  // below), not before: a look the checks refuse first never reads them.
  // Each is its picture (made at its size, not yet filled) and what fills it.
  struct PendingWeigh {
    cv::Mat grey, binary, weigh;
    double partMean = 0.0, groundMean = 0.0;
    bool dark = false;
  };
  std::vector<PendingWeigh> pendingWeighs;
  auto fillWeigh = [&](const cv::Mat& weigh) {
    for (PendingWeigh& w : pendingWeighs)
      if (!w.weigh.empty() && w.weigh.data == weigh.data) {
        CoverOnGround(w.grey, w.binary, w.partMean, w.groundMean, w.dark, w.weigh);
        w = PendingWeigh{};
      }
  };
  // The type's recogniser and its check on a square judged to hold a part
  // (as `evaluate` takes it apart): the found part or not found with the
  // reason; `outline` gets the found part's outline.
  // `labels`: the blobs of `prepared`'s binary as labelled before (or to
  // be kept), where given. `within`: where given, the smallest rectangle
  // round every part pixel of `prepared`'s binary.
  auto judge = [&](const PreparedSquare& prepared, std::string& why, cv::RotatedRect& outline,
                   SquareLabels* labels, const cv::Rect* within) -> cv::RotatedRect {
    if (givenUp()) return NotFoundRect();
    cv::RotatedRect r = DispatchRecognizer(prepared.binary, lookType, packageName, nullptr, within);
    // A chip's two terminals: the rectangle round them (the recogniser's
    // drawing widens it by its lines).
    if (inner == Inner::Terminals && !IsNotFound(r)) r = TwoTerminalsOutline(prepared.binary);
    if (IsNotFound(r)) {
      why = VisionCheckText(kCheckTypeFoundNothingKey, kCheckTypeFoundNothingText);
      return NotFoundRect();
    }
    // A result as large as the searched square is the square itself (the
    // threshold let the background through): nothing was found.
    if (FillsSquare(r, sq.side)) {
      why = SquareVerdictText(SquareVerdict::Ground);
      return NotFoundRect();
    }
    // Chips: the turn to a fraction of a pixel step (the size stays, so the
    // square's own size is judged first), weighing each pixel by its grey
    // between part and ground: not where the part is a band between two
    // other groups of grey, nor on a body taken apart from its lead shadows
    // (their grey lies along its edges).
    // The square's blobs, labelled once for the checks below (kept in
    // `labels` where given, for later looks at the square).
    thread_local SquareLabels judgedLabels;
    SquareLabels& blobs = labels ? *labels : judgedLabels;
    if (!labels) judgedLabels.count = -1;
    if (blobs.count < 0) blobs.count = LabelBlobRuns(prepared.binary, blobs.blobs, blobs.stats, blobs.centroids);
    const LabelledSquare labelled{&blobs.blobs, &blobs.stats, &blobs.centroids, blobs.count};
    if (chipTurn && prepared.upper < 0 && inner == Inner::All) {
      // The check's first refusals (a blob of the part reaching the
      // square's edge, an outline of another size than the package's) read
      // no turn: told before the turn is worked out. (Not where a narrow
      // chip's refused look is kept with its turn, below.)
      const PartVerdict early =
          CheckFoundPartWhateverItsTurn(prepared.binary, r, lookType, packageName, pixelsPerMm, expect, &labelled);
      if (!early.reason.empty() &&
          !(narrowChip && lookType == type && (largerThanPackage(early.outline) || widerThanPackage(early.outline)))) {
        if (givenUp()) return NotFoundRect();
        why = early.reason;
        return NotFoundRect();
      }
      if (!prepared.weigh.empty()) fillWeigh(prepared.weigh);
      RefineTurnByMoments(prepared.weigh.empty() ? prepared.grey : prepared.weigh, prepared.binary, r);
    }
    PartVerdict check = CheckFoundPart(prepared.binary, r, lookType, packageName, pixelsPerMm, expect, &labelled);
    if (givenUp()) return NotFoundRect();
    // A chip's body joined at one end to something of its grey (a nozzle's
    // rim): the type's result is the outline of both; the body measured
    // from its straight edges and the package's length is the result where
    // it passes the check itself.
    // A body measured from its straight edges alone has its long sides the
    // package's width apart within twice the centres' agreement: farther
    // off it, one of them may lie off the body's edge (a lighter band along
    // it left on the ground's side, a lead row's roots joined to it) and
    // the middle between them off the body's by more than the agreement.
    const double edgesWidthTol = 2.0 * std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
    auto bodyWidthFits = [&](const cv::RotatedRect& b) {
      return std::fabs(std::min(b.size.width, b.size.height) - shortSidePx) <= edgesWidthTol;
    };
    if (!check.sound && chipTurn && lookType == type && check.bodyByEdges && bodyWidthFits(check.body)) {
      cv::RotatedRect body = r;
      double turn = std::fmod(check.body.angle - r.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      body.angle = static_cast<float>(r.angle + turn);
      body.center = check.body.center;
      const float bl = std::max(check.body.size.width, check.body.size.height);
      const float bs = std::min(check.body.size.width, check.body.size.height);
      body.size = r.size.width >= r.size.height ? cv::Size2f(bl, bs) : cv::Size2f(bs, bl);
      PartVerdict again =
          CheckFoundPart(prepared.binary, body, lookType, packageName, pixelsPerMm, expect, &labelled);
      if (again.sound) {
        r = body;
        check = std::move(again);
      }
    }
    // A body whose far end, and its long sides next to it, are joined to
    // something of its grey (the nozzle's rim or disc behind a part that
    // overhangs it): the outline of the two is larger than the package.
    // The last look measures the body from its straight end and the long
    // sides that run on from it (JoinedBody.h); that measure is held steady
    // against the level as any result is.
    const bool lookChip =
        lookType == kRecogGeneral || lookType == kRecogResistance || lookType == kRecogCapacitance;
    if (!check.sound && inner == Inner::Body && lookChip && expect.SizeKnown() && largerThanPackage(check.outline)) {
      if (givenUp()) return NotFoundRect();
      const JoinedBodyMeasure joined = MeasureJoinedBody(prepared.binary, longSidePx, shortSidePx, within);
      if (joined.found && bodyWidthFits(joined.body)) {
        r = joined.body;
        check.outline = joined.body;
        check.sound = true;
        joinedLook = true;
      }
    }
    if (!check.sound && narrowChip && lookType == type && largerThanPackage(check.outline) &&
        joinedStarts.size() < kMostJoinedStarts)
      joinedStarts.push_back({r, prepared.binary.clone()});
    else if (!check.sound && narrowChip && lookType == type && widerThanPackage(check.outline) &&
             droppedStarts.size() < kMostJoinedStarts)
      droppedStarts.push_back({r, prepared.binary.clone()});
    if (!check.sound) {
      why = check.reason;
      return NotFoundRect();
    }
    // A chip's body taken apart from its lead shadows: its outline is the
    // body's alone. Where it is larger than the package (shadows the disc
    // did not open away on a side) and the body's own straight edges put
    // its middle elsewhere, or none is straight there, it is not. So too
    // the body of a part with leads measured by its body alone: a lead
    // row's roots joined along one long side are no edge of the body.
    if ((chipTurn || lookChip) && inner == Inner::Body && !joinedLook && check.centreOffEdges) {
      why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
            VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
      return NotFoundRect();
    }
    // A chip's body alone (KeepInnerPart), where it has the package's
    // size, is a second measure of the centre and turn that lead shadows
    // or a ring of another grey beside the body do not move: the result
    // found with them must agree with it.
    // Where the outline found is larger than the package and its own
    // straight edges do not show its middle (PartVerdict::centreOffEdges:
    // lead shadows along its sides), the body alone is the only measure of
    // the centre, whatever lies beside the part: without one that shows
    // it, the look is not found.
    const bool bodyMeasures = prepared.weigh.empty() && prepared.upper < 0;
    if (chipTurn && inner == Inner::All && expect.SizeKnown() && (bodyMeasures || check.centreOffEdges)) {
      thread_local cv::Mat bodyBinary;
      if (bodyBinary.u && bodyBinary.u->refcount > 1) bodyBinary.release();
      cv::Rect box;
      KeepInnerPart(prepared.binary, checkKernel, bodyBinary, nullptr, &box, &blobs);
      thread_local std::vector<std::vector<cv::Point>> contours;
      OuterContoursOf(bodyBinary, contours, &box);
      bool centreShown = !check.centreOffEdges;
      if (!contours.empty()) {
        const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);
        const double bl = std::max(body.size.width, body.size.height);
        const double bs = std::min(body.size.width, body.size.height);
        const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
        const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
        // Only a body of the package's size is a measure (not one joined
        // to a nozzle tip or anything else of its grey).
        auto near = [](double seen, double want) {
          return std::fabs(seen - want) <= kGroupBestFit * want + kPartSizeSlackPx;
        };
        if (near(bl, L) && near(bs, S)) {
          const double off = std::hypot(body.center.x - r.center.x, body.center.y - r.center.y);
          const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
          const double turned = QuarterTurnsApart(body.angle, r.angle);
          // The smallest rectangle round whole pixels snaps its turn by up
          // to a pixel or two over the length.
          const double turnTol = std::max(kTurnAgreementDeg, std::atan2(3.0, bl) * 180.0 / CV_PI);
          if (bodyMeasures && (off > offTol || (bs >= 8.0 && turned > turnTol))) {
            why = VisionCheckText(off > offTol ? kCheckCentreKey : kCheckTurnKey,
                                  off > offTol ? kCheckCentreText : kCheckTurnText) +
                  VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                                    {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
            return NotFoundRect();
          }
          // The body alone shows the middle where its centre is the found
          // one and, larger than the package (shadows the disc left on it),
          // where its own straight edges put its middle there too.
          if (check.centreOffEdges)
            centreShown = off <= offTol &&
                          !CheckFoundPart(bodyBinary, r, lookType, packageName, pixelsPerMm, expect).centreOffEdges;
        }
      }
      if (!centreShown) {
        why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
              VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
        return NotFoundRect();
      }
    }
    outline = check.outline;
    // The terminals' outline passed the checks: the chip's turn is the
    // mean of its long direction and its ends' (TwoTerminalsTurn).
    if (inner == Inner::Terminals) r.angle = static_cast<float>(TwoTerminalsTurn(prepared.binary, r.angle));
    // Leads and balls on all sides: the sharpest corners agree with the
    // outline of them all, which is the finer of the two.
    if (TakesOutline(lookType)) r.center = check.outline.center;
    if (TakesOutline(lookType)) r.angle = TurnedTowards(r.angle, check.outline.angle);
    if (TakesOutlineTurn(lookType, packageName)) r.angle = TurnedTowards(r.angle, check.outline.angle);
    if (check.measured) {
      r.center = check.measure.center;
      r.angle = check.measure.angle;
    }
    // A body found alone: its turn from its straight edges fitted together
    // (BodyEdgesTurn.h), where they tell one, not its rectangle's.
    if (givenUp()) return NotFoundRect();
    if (inner == Inner::Body && lookChip && !joinedLook && expect.SizeKnown()) {
      if (putOffTurns && within && !within->empty() && putOff.Room()) {
        lastPutOff = putOff.Put(prepared.binary, r, *within);
      } else {
        BodyTurnByJointEdges(prepared.binary, r, within);
      }
    }
    return r;
  };
  // A part that is no chip is judged on its binary square alone, whether
  // the square is the whole one or the part apart from the border: the
  // recogniser and its check read nothing else. Where the last looks take
  // the part apart from the border (lead rows, below), the whole square's
  // results are kept with their squares for this recognition: a look apart
  // from the border at the same pixels (nothing reached the border) takes
  // the result made before, the same to the bit, where its square's own
  // verdict lets it be judged at all.
  const bool bordersLooked = expect.SizeKnown() && (type == kRecogFootEdge1 || type == kRecogFootEdge2 ||
                                                    type == kRecogFootEdge4);
  struct Judged {
    int lookType;
    cv::RotatedRect r, outline;
    bool outlineSet;
    std::string why;
  };
  constexpr size_t kJudgedMost = 8;
  thread_local std::array<cv::Mat, kJudgedMost> judgedBinaries;
  std::vector<Judged> judged;
  // The part's side: the operator's, or read from the square's border where
  // the operator's settings do not fit the picture (below).
  bool dark = invert;
  // The square's grey as taken, and its noise (worked out once, where a
  // look needs it).
  cv::Mat noiseGrey;
  double squareNoise = -1.0;
  // `bodyOut`: where given, gets the square's body alone where the look
  // takes it apart from its lead shadows (Inner::Body, at `bodyKernel`).
  // `labels`: where given, the blobs of `given`'s binary as labelled by an
  // earlier look at the same square, or kept for a later one.
  auto evaluate = [&](const PreparedSquare& given, std::string& why, cv::RotatedRect* outline = nullptr,
                      cv::Mat* bodyOut = nullptr, SquareLabels* labels = nullptr) -> cv::RotatedRect {
    joinedLook = false;
    if (givenUp()) return NotFoundRect();
    // The body alone is a piece of what reaches the square's border, parted
    // from it by the disc's opening (KeepInnerPart).
    BorderPiece innerFromBorder;
    innerFromBorder.leastArea = (1.0 - kBorderPieceAreaShare) * longSidePx * shortSidePx;
    innerFromBorder.mostArea = (1.0 + kBorderPieceAreaShare) * longSidePx * shortSidePx;
    PreparedSquare innerSquare;
    // The part taken apart as its rows' runs, and its blobs labelled from
    // them for the judging below; the smallest rectangle round it.
    thread_local PixelRuns innerRuns;
    thread_local SquareLabels innerLabels;
    cv::Rect innerBox;
    // A body alone not weighed again (below) keeps its square's groups: where they
    // stand too little apart, it is refused as its square is, not taken apart.
    if (inner == Inner::Body && !borderPieceOnly && !(bodyAgainstGround && given.evidence.edgeCover > 0.0) &&
        JudgeSquare(given.evidence) == SquareVerdict::NoContrast) {
      why = SquareVerdictText(SquareVerdict::NoContrast);
      return NotFoundRect();
    }
    if (inner != Inner::All) {
      innerSquare = given;
      cv::Mat& innerBinary = unheldInner();
      uint64_t kept = 0;
      const uint64_t removed = KeepInnerPart(given.binary, inner == Inner::Body ? bodyKernel : 0, innerBinary, &kept,
                                             &innerBox, labels, &innerRuns,
                                             inner == Inner::Body && borderPieceOnly ? &innerFromBorder : nullptr);
      if (inner == Inner::Leads) {
        kept = KeepSotLeads(given.binary, bridgeKernel, bodyKernel, SotLeadReach(shortSidePx), innerBinary);
        innerBox = kept ? cv::boundingRect(innerBinary) : cv::Rect();
      }
      if (inner == Inner::Terminals) {
        thread_local cv::Mat terminals;
        kept = KeepChipTerminals(given.grey, innerBinary, dark, bodyKernel, longSidePx, shortSidePx, terminals);
        // Apart from a ring that reaches the border: where nothing did
        // (none of the part's pixels taken away), the part's side is the
        // part apart from the border, and that look is the one just taken
        // (it found no terminals, and left none).
        if (kept == 0 && removed > 0)
          kept = KeepTerminalsApartFromRing(given.grey, given.binary, dark, bodyKernel, longSidePx, shortSidePx,
                                            terminals);
        terminals.copyTo(innerBinary);
        innerBox = kept ? cv::boundingRect(innerBinary) : cv::Rect();
      }
      if (inner == Inner::Body && borderPieceOnly && !innerFromBorder.taken) {
        kept = 0;
        innerBinary.setTo(cv::Scalar(0));
        innerBox = cv::Rect();
        innerRuns.runs.clear();
        std::fill(innerRuns.starts.begin(), innerRuns.starts.end(), 0);
      }
      innerSquare.binary = innerBinary;
      if (bodyOut && inner == Inner::Body) *bodyOut = innerBinary;
      SquareEvidence& e = innerSquare.evidence;
      e.partKept = kept;
      e.partBefore = e.partBefore > removed ? e.partBefore - removed : 0;
      // Two terminals alike in size and turn, spanning the chip, are no
      // noise: the shadows and edges opened away beside them are not the
      // part's pixels lost.
      if ((inner == Inner::Terminals || inner == Inner::Leads) && kept > 0) e.partBefore = kept;
      e.edgeCover = 0.0;
      // A long chip's body alone against the ground round it, where the
      // square's part side reached its border (a bright tip beyond the
      // ground at the corners, neither body nor ground): taken only where
      // the two stand far apart.
      if (bodyAgainstGround && inner == Inner::Body && given.evidence.edgeCover > 0.0) {
        const GreySplit alone = BodyAgainstGround(given.grey, innerBinary, given.binary);
        if (alone.Separation() >= kBodyAloneLeastSeparation) e.split = alone;
      }
      // A long chip's body alone, the part side at the border: ChipInnerContrast.h.
      const bool longBody = bodyAgainstGround && inner == Inner::Body && given.evidence.edgeCover > 0.0;
      if ((inner == Inner::Terminals || inner == Inner::Leads || innerFromBorder.taken || longBody) &&
          JudgeSquare(e) == SquareVerdict::NoContrast && kept > 0) {
        if (squareNoise < 0.0) squareNoise = GreyNoiseLevel(noiseGrey);
        e.standsApart = !innerFromBorder.taken && longBody
                            ? BodyStandsApartOfGround(given.grey, innerBinary, given.binary, squareNoise, kSmallestPartPx)
                            : KeptPartStandsApart(KeptPartAgainstRing(given.grey, innerBinary, given.binary),
                                                  squareNoise, kSmallestPartPx);
      }
    }
    const PreparedSquare& prepared = inner != Inner::All ? innerSquare : given;
    const SquareVerdict verdict = JudgeSquare(prepared.evidence);
    if (verdict != SquareVerdict::Part) {
      why = SquareVerdictText(verdict);
      return NotFoundRect();
    }
    const bool squareAlone = !chipTurn && inner != Inner::Body;
    if (squareAlone && inner == Inner::Border)
      for (size_t i = 0; i < judged.size(); ++i)
        if (judged[i].lookType == lookType && SamePixels(judgedBinaries[i], prepared.binary)) {
          if (IsNotFound(judged[i].r)) why = judged[i].why;
          if (outline && judged[i].outlineSet) *outline = judged[i].outline;
          return judged[i].r;
        }
    // The look's result as `judge` gives it, kept where its square is.
    auto keep = [&](const cv::RotatedRect& result, const std::string& text, const cv::RotatedRect* found) {
      if (!squareAlone || inner != Inner::All || !bordersLooked || judged.size() >= kJudgedMost) return;
      prepared.binary.copyTo(judgedBinaries[judged.size()]);
      judged.push_back({lookType, result, found ? *found : cv::RotatedRect(), found != nullptr, text});
    };
    std::string judgedWhy;
    cv::RotatedRect judgedOutline;
    if (inner == Inner::Terminals || inner == Inner::Leads)
      innerLabels.count = LabelBlobRuns(prepared.binary, innerLabels.blobs, innerLabels.stats, innerLabels.centroids);
    else if (inner != Inner::All)
      innerLabels.count = LabelRunRows(innerRuns, innerLabels.blobs, innerLabels.stats, innerLabels.centroids);
    lastPutOff = -1;
    cv::RotatedRect result = judge(prepared, judgedWhy, judgedOutline, inner == Inner::All ? labels : &innerLabels,
                                   inner == Inner::All ? nullptr : &innerBox);
    const bool found = !IsNotFound(result);
    if (found && innerFromBorder.taken && expect.SizeKnown() && lastPutOff >= 0) {
      result.angle = putOff.TurnOf(lastPutOff);
      lastPutOff = -1;
    }
    // Only the package's size tells that a piece the opening parted from
    // what reaches the border is the body (and not the body with something
    // wider than its joins beside it: a power package's tab).
    if (found && innerFromBorder.taken && expect.SizeKnown()) {
      const double l = std::max(judgedOutline.size.width, judgedOutline.size.height);
      const double s = std::min(judgedOutline.size.width, judgedOutline.size.height);
      if (std::max(std::fabs(l - longSidePx) / longSidePx, std::fabs(s - shortSidePx) / shortSidePx) > kGroupBestFit) {
        why = VisionCheckText(kCheckSizeKey, kCheckSizeText);
        return NotFoundRect();
      }
      // Its corners rounded by the wide disc, its turn is its straight
      // edges': the result's must agree with them.
      cv::RotatedRect byEdges = result;
      double turned = 90.0;
      if (BodyTurnByEdges(prepared.binary, byEdges, kBodyEdgeSpreadDeg, &innerBox)) {
        turned = QuarterTurnsApart(byEdges.angle, result.angle);
      }
      if (turned > kTurnAgreementDeg) {
        why = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
              VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
        return NotFoundRect();
      }
    }
    keep(result, judgedWhy, found ? &judgedOutline : nullptr);
    if (!found) why = judgedWhy;
    if (found && outline) *outline = judgedOutline;
    return result;
  };
  // `evaluate` with the body's turn put off where `putting` (`turn` gets
  // its number, -1 where none was).
  auto evaluatePuttingOff = [&](bool putting, int& turn, const PreparedSquare& given, std::string& why,
                                cv::RotatedRect* outline, cv::Mat* bodyOut, SquareLabels* labels) {
    lastPutOff = -1;
    putOffTurns = putting;
    const cv::RotatedRect r = evaluate(given, why, outline, bodyOut, labels);
    putOffTurns = false;
    turn = putting ? lastPutOff : -1;
    lastPutOff = -1;
    return r;
  };
  // The smoothed look reaches parts of little contrast against noise: what
  // it finds must stay where it is when the level moves a little towards
  // either group (where the checks take the part at that level too). Noise
  // at the part's edge that the level happens to split one way moves the
  // result when it splits the other way.
  thread_local PrepareBuffers shiftedBuffers;
  // The squares split at the shifted levels of a square kept in this
  // recognition (`made` below), with their blobs once labelled: the next
  // look at the same square (the last looks, once per inner look and disc)
  // holds its result against the same shifted squares, which are taken as
  // made the first time (a few squares' worth of memory per thread: a
  // recognition's looks shift the levels of three squares or so, two
  // levels each; beyond the kept ones, shifted squares are made as
  // before). `steadyAt`: the kept square `steady` is asked about (its
  // place in `made`), -1 where it is none.
  struct ShiftedSquare {
    int at = -1, level = -1, upper = -1;
    bool dark = false;
    cv::Mat binary;
    SquareLabels labels;
  };
  constexpr size_t kShiftedMost = 8;
  thread_local std::array<ShiftedSquare, kShiftedMost> shiftedMade;
  size_t shiftedCount = 0;
  int steadyAt = -1;
  // The turn put off of the look `steady` is asked about, -1 where none.
  int steadyBaseTurn = -1;
  // The result is compared where it is finer than a pixel (chips' turns
  // from their moments, the types that take the outline), else the outline
  // (the other types' own results step by whole pixels).
  const bool fineResult = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                          TakesOutline(type);
  const double steadyPx = std::max(kSteadyPx, kSteadyMm * pixelsPerMm);
  // The types whose part is one body the package's size is of (chips, a
  // diode): a nozzle tip of another grey beside it is looked at apart. The
  // other types' outlines hold leads, balls or marks beyond a body, whose
  // size the package does not give.
  const bool oneBody = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                       type == kRecogDiode;
  // The types of leads or balls round a body (not a ball grid's mark, whose
  // result lies off the body's middle): a look whose body beside its leads
  // tells another turn or middle is not taken (BodyBesideLeadsDisagrees).
  // The types whose own result is the rectangle round the sharpest corners
  // of the layout of leads on one, two or four sides (not a ball grid's:
  // its balls lie on its body).
  const bool leadCorners = type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4;
  const bool bodyBeside = type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4 ||
                          type == kRecogBga4PointAngle || type == kRecogBga4Chamfer || type == kRecogBga1Chamfer ||
                          type == kRecogBgaOther;
  auto apart = [&](const cv::RotatedRect& a, const cv::RotatedRect& b, double* movedOut = nullptr,
                   double* turnedOut = nullptr) {
    const double moved = std::hypot(a.center.x - b.center.x, a.center.y - b.center.y);
    const double turned = QuarterTurnsApart(a.angle, b.angle);
    if (movedOut) *movedOut = moved;
    if (turnedOut) *turnedOut = turned;
    return moved > steadyPx || turned > kSteadyDeg;
  };
  // `upperGap`: the gap between the groups either side of the band's far
  // end, where the part is a band of grey levels (moved too).
  // `result`: the look's result, `r`: what is compared (the result or the
  // outline, above).
  // `finer`: where given, for the types whose result is the outline's
  // smallest rectangle, gets the result turned by its moments where only
  // that measure holds the look steady (below).
  auto steady = [&](const PreparedSquare& prepared, const cv::RotatedRect& result, const cv::RotatedRect& r,
                    std::string& why, double upperGap = 0.0, cv::RotatedRect* finer = nullptr) -> bool {
    const double gap = prepared.evidence.split.brightMean - prepared.evidence.split.darkMean;
    // The result's turn from the moments of the part's picture, weighed
    // by the grey (RefineTurnByMoments): it follows the edges to a fraction
    // of a pixel where the smallest rectangle snaps by whole pixels at its
    // corners (a nearly square outline turned near 45 degrees).
    // (Worked out only where the rectangles' turns do not hold the look.)
    const bool rectangleTurn = finer != nullptr && TakesOutline(lookType);
    cv::RotatedRect byMoments = result;
    // Each shifted level's result against this one's: by the rectangles'
    // turns, or by the moments' at both levels. `turnAlone`: a look that
    // is not steady moved no farther than it may, it only turned.
    auto shiftedAlike = [&](bool moments, bool& turnAlone) -> bool {
      const cv::RotatedRect& base = moments ? byMoments : r;
      for (const bool far : {false, true}) {
        if (far && prepared.upper < 0) break;
        const int step = std::max(1, static_cast<int>(std::lround(kLevelShiftShare * (far ? upperGap : gap))));
        for (const int shift : {-step, step}) {
          const int level = prepared.level + (far ? 0 : shift);
          const int upper = prepared.upper < 0 ? -1 : prepared.upper + (far ? shift : 0);
          if (level < 0 || level > 254 || (prepared.upper >= 0 && (upper < 0 || upper > 254 || upper == level)))
            continue;
          PreparedSquare shifted;
          shifted.grey = prepared.grey;
          ShiftedSquare* kept = nullptr;
          if (steadyAt >= 0) {
            for (size_t i = 0; i < shiftedCount && !kept; ++i) {
              ShiftedSquare& m = shiftedMade[i];
              if (m.at == steadyAt && m.level == level && m.upper == upper && m.dark == dark) kept = &m;
            }
            if (!kept && shiftedCount < kShiftedMost) {
              kept = &shiftedMade[shiftedCount++];
              if (kept->binary.u && kept->binary.u->refcount > 1) kept->binary.release();
              SplitSquare(prepared.grey, level, upper, dark, kept->binary);
              kept->at = steadyAt;
              kept->level = level;
              kept->upper = upper;
              kept->dark = dark;
              kept->labels.count = -1;
            }
          }
          if (kept) {
            shifted.binary = kept->binary;
          } else {
            SplitSquare(prepared.grey, level, upper, dark, shiftedBuffers.binary);
            shifted.binary = shiftedBuffers.binary;
          }
          shifted.evidence = prepared.evidence;
          shifted.level = level;
          shifted.upper = upper;
          shifted.weigh = prepared.weigh;
          std::string ignored;
          cv::RotatedRect o = NotFoundRect();
          // The shifted look's turn put off (it is compared as the result).
          int foundTurn = -1;
          const cv::RotatedRect found = evaluatePuttingOff(!moments && fineResult && !TakesOutline(lookType), foundTurn,
                                                           shifted, ignored, &o, nullptr, kept ? &kept->labels : nullptr);
          // A look given up meanwhile found nothing here: it is not held
          // steady (nor are the levels left split and looked at).
          if (givenUp()) return false;
          if (IsNotFound(found) || fineResult) o = found;
          // A shifted level the checks refuse gives no measure to compare.
          if (IsNotFound(o)) continue;
          if (moments) RefineTurnByMoments(prepared.grey, shifted.binary, o);
          // The turns put off that the comparison reads (where the centre
          // stayed), worked out one at a time first: a look given up
          // meanwhile stops between them (each takes a good share of a look).
          const int baseTurn = moments ? -1 : steadyBaseTurn;
          if ((foundTurn >= 0 || baseTurn >= 0) &&
              !(std::hypot(o.center.x - base.center.x, o.center.y - base.center.y) > steadyPx)) {
            if (foundTurn >= 0) putOff.TurnOf(foundTurn);
            if (givenUp()) return false;
            if (baseTurn >= 0) putOff.TurnOf(baseTurn);
            if (givenUp()) return false;
          }
          double moved = 0;
          std::string turnedFigure;
          if (putOff.Unsteady(o, foundTurn, base, baseTurn, steadyPx, apart, moved,
                              turnedFigure)) {
            // The outline stands in for a result that steps by whole pixels:
            // its smallest rectangle snaps at the corners, a lead's tip comes
            // and goes with the level. Where the result found at the shifted
            // level stays with this one all the same, what the look gives
            // does not hang on the level.
            if (!fineResult && !apart(found, result)) continue;
            why = VisionCheckText(kCheckUnsteadyKey, kCheckUnsteadyText) +
                  VisionCheckDetail(kDetailGreyLevelsKey, kDetailGreyLevelsText,
                                    {DetailFigure(shift, 0, true), DetailFigure(moved / pixelsPerMm, 2),
                                     turnedFigure});
            turnAlone = moved <= steadyPx;
            return false;
          }
        }
      }
      return true;
    };
    bool turnAlone = false;
    if (shiftedAlike(false, turnAlone)) return true;
    // A look refused for its rectangle's turn alone, where the moments
    // measure the turn (a part not too nearly square for them): that
    // measure at every shifted level as at this one. Where it holds the
    // look steady, the look's turn is the moments'.
    if (!rectangleTurn || !turnAlone) return false;
    RefineTurnByMoments(prepared.grey, prepared.binary, byMoments);
    if (byMoments.angle == result.angle) return false;
    std::string rectangleWhy = why;
    bool ignored = false;
    if (!shiftedAlike(true, ignored)) {
      why = rectangleWhy;
      return false;
    }
    *finer = byMoments;
    return true;
  };
  // How far a found outline's sides are from the package's (the larger
  // share of the two); 0 where the package's size is not known.
  auto misfit = [&](const cv::RotatedRect& o) {
    return expect.SizeKnown() ? PackageMisfit(o, longSidePx, shortSidePx) : 0.0;
  };
  // The two looks at a square of three groups of grey, kept per thread.
  thread_local cv::Mat groupBinary[2];
  struct Look {
    cv::RotatedRect r;
    double misfit;
    PreparedSquare prepared;
    bool joined = false;
    bool larger = false;  // its outline is larger than the package
    cv::Mat body;         // the square's body alone, where the look made it
    int at = -1;          // its square's place in `made` (below), -1: none
  };
  // The result taken was a body measured from its straight end.
  bool rectJoined = false;
  // ... or a chip round its two terminals (their likeness is their
  // symmetry: KeepTwoTerminals).
  bool rectTerminals = false;
  // The body alone of the square taken (empty where its look did not make
  // it) and the disc it was opened with.
  cv::Mat shownBody;
  int shownBodyKernel = 0;
  // The place in `made` (below) of the square taken, -1 where it is none.
  int shownAt = -1;
  // What a look works out from its square alone, whatever the part's inner
  // look and disc: the groups of grey on either side of its level, and the
  // chip's grey on the ground. Per square kept in this recognition (`made`
  // below, by its place there): a later look at the same square (the last
  // looks, once per disc) takes them as made the first time.
  constexpr size_t kMadeMost = 6;
  struct SquareGroups {
    bool groundDone = false, weighed = false;
    bool partDone = false;
    int between = -1;
    GreySplit groups;
  };
  std::array<SquareGroups, kMadeMost + 1> madeGroups{};
  thread_local std::array<cv::Mat, kMadeMost + 1> madeWeigh;
  // ... and its blobs, labelled once (its binary is not written over while
  // it is kept).
  thread_local std::array<SquareLabels, kMadeMost + 1> madeLabels;
  for (SquareLabels& l : madeLabels) l.count = -1;
  // `madeAt`: the square's place in `made`, -1 where it is not kept.
  auto attempt = [&](PreparedSquare prepared, bool smoothed, int madeAt) -> bool {
    if (givenUp()) return false;
    if (shown.binary.empty()) shown = prepared;
    if (!reason.empty()) reason += "; ";
    std::string why;
    std::vector<Look> found;
    const bool evident = JudgeSquare(prepared.evidence) == SquareVerdict::Part && oneBody;
    const double groundMean = dark ? prepared.evidence.split.brightMean : prepared.evidence.split.darkMean;
    // A chip's turn is weighed on the grey of its edge against the ground:
    // where the ground's side holds a second group (a nozzle tip beside the
    // chip, of a grey between the two), against the grey beside each edge.
    // Only a look at the whole square weighs it (a body taken apart from
    // its lead shadows has their grey along its edges): the last looks do
    // not work the weights out.
    thread_local cv::Mat unionWeigh;
    SquareGroups own;
    SquareGroups& groupsOf = madeAt >= 0 ? madeGroups[static_cast<size_t>(madeAt)] : own;
    cv::Mat& weigh = madeAt >= 0 ? madeWeigh[static_cast<size_t>(madeAt)] : unionWeigh;
    if (evident && chipTurn && expect.SizeKnown() && inner == Inner::All && prepared.weigh.empty()) {
      GreySplit groundGroups;
      if (!groupsOf.groundDone && SideSplit(prepared.grey, prepared.histogram, prepared.level, dark, false, groundGroups) >= 0) {
        if (weigh.u && weigh.u->refcount > 1) weigh.release();
        const double partMean = dark ? prepared.evidence.split.darkMean : prepared.evidence.split.brightMean;
        // The ground proper: the ground side's group farther from the part.
        const double ground = dark ? groundGroups.brightMean : groundGroups.darkMean;
        // Filled where first read (fillWeigh).
        weigh.create(prepared.grey.size(), CV_8UC1);
        for (PendingWeigh& w : pendingWeighs)
          if (w.weigh.data == weigh.data) w = PendingWeigh{};
        pendingWeighs.push_back({prepared.grey, prepared.binary, weigh, partMean, ground, dark});
        groupsOf.weighed = true;
      }
      groupsOf.groundDone = true;
      if (groupsOf.weighed) prepared.weigh = weigh;
    }
    {
      cv::RotatedRect outline;
      cv::Mat body;
      // The look's turn put off where the steadiness check reads it first
      // (the result compared, not its outline's or moments' turn).
      int rTurn = -1;
      const cv::RotatedRect r =
          evaluatePuttingOff(smoothed && fineResult && !TakesOutline(lookType), rTurn, prepared, why, &outline, &body,
                             madeAt >= 0 ? &madeLabels[static_cast<size_t>(madeAt)] : nullptr);
      const bool joined = joinedLook;
      cv::RotatedRect taken = r;
      steadyAt = madeAt;
      steadyBaseTurn = rTurn;
      if (!IsNotFound(r) && (!smoothed || steady(prepared, r, fineResult ? r : outline, why, 0.0, &taken)) &&
          !givenUp()) {
        if (rTurn >= 0) taken.angle = putOff.TurnOf(rTurn);
        found.push_back({taken, misfit(outline), prepared, joined, largerThanPackage(outline), body, madeAt});
      }
      steadyBaseTurn = -1;
      steadyAt = -1;
    }
    // Three groups of grey (the ground and two on the part's side): the
    // part may be either of the two, or both together. Each is looked at;
    // they must find the part at one place, or one of them must have the
    // package's size where the others do not (the part without the nozzle
    // tip beside it).
    // Where the look found the part at the package's size, nothing of
    // another grey lies beside it to speak of; the groups are looked at
    // where it did not, or found it larger or smaller.
    // (A look given up looks at no groups: it finds nothing more.)
    if (givenUp()) return false;
    const bool fits = !found.empty() && found[0].misfit <= kPackageFit;
    // Only the package's size tells which of the looks is the part.
    if (evident && !fits && expect.SizeKnown() && !groupsOf.partDone) {
      groupsOf.between = SideSplit(prepared.grey, prepared.histogram, prepared.level, dark, true, groupsOf.groups);
      groupsOf.partDone = true;
    }
    const int between = evident && !fits && expect.SizeKnown() ? groupsOf.between : -1;
    const GreySplit groups = groupsOf.groups;
    if (between >= 0) {
      // The group nearer the ground's grey and the one farther from it.
      const uint64_t nearCount = dark ? groups.brightCount : groups.darkCount;
      const uint64_t farCount = dark ? groups.darkCount : groups.brightCount;
      const double groupGap = groups.brightMean - groups.darkMean;
      // The far group's look weighs each pixel at the part's edge by how
      // much of it the part covers, against what lies beside it there: the
      // ground, or the near group (a nozzle tip's grey beside the part
      // would weigh as part of it against the ground).
      thread_local cv::Mat mapped, partMask;
      if (mapped.u && mapped.u->refcount > 1) mapped.release();
      const double farMean = dark ? groups.darkMean : groups.brightMean;
      SplitSquare(prepared.grey, between, -1, dark, partMask);
      CoverOnGround(prepared.grey, partMask, farMean, groundMean, dark, mapped);
      for (const bool band : {false, true}) {
        PreparedSquare c;
        c.grey = band ? prepared.grey : mapped;
        c.level = band ? prepared.level : between;
        c.upper = band ? between : -1;
        cv::Mat& bin = groupBinary[band ? 1 : 0];
        if (bin.u && bin.u->refcount > 1) bin.release();
        SplitSquare(c.grey, c.level, c.upper, dark, bin);
        // The far group a C round a pad of the near group's grey (a
        // moulding round its tab's pad, seen from below): the general
        // outline is the moulding's, the C closed round the pad.
        if (!band && type == kRecogGeneral)
          CloseMouldingRoundPad(prepared.grey, bin, dark ? between + 1 : prepared.level + 1,
                                dark ? prepared.level : between, kTabLeastGrowth);
        c.binary = bin;
        c.evidence.split = band ? prepared.evidence.split : groups;
        c.evidence.partBefore = band ? nearCount : farCount;
        c.evidence.partKept = static_cast<uint64_t>(cv::countNonZero(bin));
        c.evidence.edgeCover = EdgeCover(bin);
        std::string groupWhy;
        cv::RotatedRect outline;
        cv::Mat body;
        const cv::RotatedRect r = evaluate(c, groupWhy, &outline, &body);
        const bool joined = joinedLook;
        // A look whose outline is not the package's size is dropped below
        // whether it is steady or not: it is not held to the level.
        if (!IsNotFound(r) && misfit(outline) <= kGroupBestFit && steady(c, r, fineResult ? r : outline, groupWhy, groupGap))
          found.push_back({r, misfit(outline), c, joined, false, body});
      }
    }
    // Of three groups, a look whose outline is larger or smaller than the
    // package holds a group that is not the part's (a nozzle tip's edge
    // beside it) or misses one of the part's.
    // Of one group, the general outline joined at an end: PackageFit.h.
    auto dropped = [&](const Look& l) {
      return l.misfit > kGroupBestFit &&
             (between >= 0 || OneGroupOutlineJoined(type, inner != Inner::Terminals, l.r, longSidePx, shortSidePx));
    };
    if (expect.SizeKnown() && narrowChip && lookType == type)
      for (const Look& l : found)
        if (dropped(l) && l.larger && droppedStarts.size() < kMostJoinedStarts)
          droppedStarts.push_back({l.r, l.prepared.binary.clone()});
    if (expect.SizeKnown()) found.erase(std::remove_if(found.begin(), found.end(), dropped), found.end());
    if (found.empty()) {
      reason += why.empty() ? VisionCheckText(kCheckSizeKey, kCheckSizeText) : why;
      return false;
    }
    // Looks that agree: the one whose outline is nearest the package's size
    // (the part without a nozzle tip's edge beside it).
    const Look* pick = &found[0];
    for (const Look& l : found)
      if (l.misfit < pick->misfit) pick = &l;
    bool agree = true;
    for (const Look& l : found)
      if (apart(l.r, pick->r)) agree = false;
    if (!agree) pick = nullptr;
    if (!pick && expect.SizeKnown()) {
      // The look whose outline has the package's size, clearly nearer it
      // than any other.
      const Look* best = nullptr;
      for (const Look& l : found)
        if (!best || l.misfit < best->misfit) best = &l;
      bool clear = best->misfit <= kGroupBestFit;
      for (const Look& l : found)
        if (&l != best && apart(l.r, best->r) && l.misfit < 2.0 * best->misfit) clear = false;
      if (clear) pick = best;
    }
    if (!pick) {
      reason += VisionCheckText(kCheckGroupsKey, kCheckGroupsText);
      return false;
    }
    // Without the package's size nothing holds the outline of what the
    // level leaves to the part's own (with it, the outline's sides are held
    // to the package's and the leads' rows to the body's sides): the type's
    // own look taken must have its body at its turn and middle where a body
    // with leads beside it tells them (BodyBesideLeadsDisagrees), and its
    // centre at the middle of a body as wide as long opened apart from the
    // scraps of its leads (BodyAmongLeadsCentreOff).
    if (bodyBeside && !expect.SizeKnown()) {
      std::string bodyWhy;
      if (BodyBesideLeadsDisagrees(pick->prepared.binary, pick->prepared.grey, pick->r, pixelsPerMm, bodyWhy) ||
          BodyAmongLeadsCentreOff(pick->prepared.binary, pick->r, pixelsPerMm, bodyWhy)) {
        reason += bodyWhy;
        return false;
      }
    }
    // A lead-row type's own result (the rectangle round the sharpest
    // corners of its blobs' layout) held to the body alone, opened apart
    // from its leads and their shadows as the check's body is
    // (LeadCornersCheck.h). The square itself stays as its looks labelled
    // it (the body is painted into a picture of its own).
    if (leadCorners && inner != Inner::Body && lookType == type && expect.SizeKnown()) {
      thread_local cv::Mat cornersBody;
      if (cornersBody.u && cornersBody.u->refcount > 1) cornersBody.release();
      cv::Rect box;
      // (The square's blobs as its looks labelled them, where it is kept.)
      KeepInnerPart(pick->prepared.binary, checkKernel, cornersBody, nullptr, &box,
                    pick->at >= 0 ? &madeLabels[static_cast<size_t>(pick->at)] : nullptr);
      thread_local std::vector<std::vector<cv::Point>> bodyContours;
      OuterContoursOf(cornersBody, bodyContours, &box);
      cv::RotatedRect body;
      if (!bodyContours.empty()) body = MinAreaRectOfContour(bodyContours[0]);
      // The body's turn from its straight edges, where they tell one, else
      // its rectangle's.
      double bodyTurn = body.angle;
      if (!bodyContours.empty()) {
        cv::RotatedRect byEdges = body;
        if (BodyTurnByEdgesOfContours(bodyContours, byEdges, kBodyEdgeSpreadDeg)) bodyTurn = byEdges.angle;
      }
      const LeadCornersVerdict corners = JudgeLeadCorners(pick->r, bodyContours.empty() ? nullptr : &body, longSidePx,
                                                          shortSidePx, pixelsPerMm, kPartSizeSlackPx, &pick->prepared.grey,
                                                          pick->prepared.level, &bodyTurn);
      if (corners == LeadCornersVerdict::TurnedOffBody) {
        const double off = std::hypot(body.center.x - pick->r.center.x, body.center.y - pick->r.center.y);
        const double turned = QuarterTurnsApart(pick->r.angle, bodyTurn);
        reason += VisionCheckText(kCheckTurnKey, kCheckTurnText) +
                  VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                                    {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
        return false;
      }
      if (corners != LeadCornersVerdict::Agrees) {
        const double off = std::hypot(body.center.x - pick->r.center.x, body.center.y - pick->r.center.y);
        reason += VisionCheckText(kCheckCentreKey, kCheckCentreText) +
                  (corners == LeadCornersVerdict::OffBody
                       ? VisionCheckDetail(kDetailLeadCornersOffBodyKey, kDetailLeadCornersOffBodyText,
                                           {DetailFigure(off / pixelsPerMm, 2)})
                       : VisionCheckDetail(kDetailLeadCornersNoBodyKey, kDetailLeadCornersNoBodyText));
        return false;
      }
    }
    rect = pick->r;
    rectTerminals = inner == Inner::Terminals;
    rectJoined = pick->joined;
    shown = pick->prepared;
    shownAt = pick->at;
    shownBody = pick->body;
    shownBodyKernel = bodyKernel;
    return true;
  };
  PreparedSquare first = PrepareSquare(tried && tried->grey ? *tried->grey : square, tried ? tried->histogram : nullptr,
                                       threshold, dark, firstBuffers);
  const SquareEvidence told = first.evidence;
  const int firstLevel = first.level;
  // The second look starts from the first one's grey square (the same
  // conversion of the same square, not done twice).
  const cv::Mat firstGrey = first.grey;
  noiseGrey = firstGrey;
  const GreyHistogram firstHistogram = first.histogram;
  // The preparations of the grey square made in this recognition, each in
  // memory of its own (kept per thread from one recognition to the next):
  // a later look at the same level and side (the last looks, once per
  // disc) takes the one made before, the same to the bit, instead of
  // making it again. Kinds: split, smoothed, smoothed with the lighting
  // left.
  enum Kind { kSplit, kSmoothed, kSmoothedAsLit };
  struct Made {
    Kind kind;
    int threshold;
    bool dark;
    PreparedSquare prepared;
  };
  thread_local std::array<PrepareBuffers, kMadeMost> madeBuffers;
  // What the smoothed looks at the grey square share (their noise, cleaned
  // and smoothed squares), made by the first of them, where the package's
  // size is known (the looks at other levels and sides, the further levels'
  // looks at the same square, given by `tried`, and the last looks).
  thread_local SmoothingStart smoothingStart;
  if (!tried || !tried->sameSquare) smoothingStart.Forget();
  const bool smoothedShared = expect.SizeKnown();
  // The automatic look's start handed to the further looks on other
  // threads (LevelTry::smoothingMade) once; a further look asks for it once,
  // before it makes its own.
  bool smoothingGiven = !(tried && tried->smoothingMade);
  bool smoothingAsked = !(tried && tried->smoothingTaken);
  auto giveSmoothing = [&] {
    if (smoothingGiven) return;
    smoothingGiven = true;
    tried->smoothingMade(smoothedShared && smoothingStart.made ? &smoothingStart : nullptr);
  };
  std::vector<Made> made;
  made.push_back({kSplit, threshold, dark, first});
  // The square and its place in `made` (-1 where it is not kept).
  auto prepare = [&](Kind kind, int level, bool side, int& at) -> PreparedSquare {
    for (size_t i = 0; i < made.size(); ++i)
      if (made[i].kind == kind && made[i].threshold == level && made[i].dark == side) {
        at = static_cast<int>(i);
        return made[i].prepared;
      }
    const bool keep = made.size() - 1 < kMadeMost;
    PrepareBuffers& buffers = keep ? madeBuffers[made.size() - 1] : (kind == kSplit ? firstBuffers : secondBuffers);
    if (kind != kSplit && smoothedShared && !smoothingAsked && !smoothingStart.made) {
      smoothingAsked = true;
      if (!tried->smoothingTaken(smoothingStart)) smoothingStart.Forget();
    }
    PreparedSquare p = kind == kSplit ? PrepareSquare(firstGrey, &firstHistogram, level, side, buffers)
                                      : PrepareSquareSmoothed(firstGrey, side, buffers, level, kind == kSmoothed,
                                                              smoothedShared ? &smoothingStart : nullptr);
    if (kind != kSplit && smoothingStart.made) giveSmoothing();
    at = keep ? static_cast<int>(made.size()) : -1;
    if (keep) made.push_back({kind, level, side, p});
    return p;
  };
  // The looks at the automatic level's squares (level 0): the automatic
  // look keeps them, a further level's look takes them as kept
  // (AutomaticLevelLooks.h). Not a narrow chip's: its refused looks are
  // where the body fitted to the grey picture starts from.
  using LookWay = AutomaticLevelLooks::Way;
  auto wayOf = [&](Kind kind, int level, bool side, bool smoothed) {
    return LookWay{kind, level, side, dark, smoothed, static_cast<int>(inner), lookType, bodyKernel, bridgeKernel,
                   borderPieceOnly};
  };
  // What a look at the automatic level gave, kept (`before`: the reason's
  // length before the look).
  auto keepLook = [&](const LookWay& way, bool found, size_t before) {
    if (!tried || !tried->keepLooks || threshold != 0 || way.level != 0 || narrowChip || givenUp()) return;
    AutomaticLevelLooks::Verdict v;
    v.found = found;
    v.text = reason.substr(std::min(reason.size(), before + (before > 0 ? 2 : 0)));
    if (found) {
      v.r = rect;
      v.joined = rectJoined;
      // The copies in memory kept per thread from one recognition to the
      // next (the kept looks of the last one are let go of with it): no
      // fresh pages for each look (letting a fresh copy go gave the heap's
      // top back to the system, and every look's pictures after it were
      // fresh pages again). Memory still held elsewhere is not written over.
      thread_local cv::Mat keptShown, keptBody;
      auto copyKept = [](const cv::Mat& from, cv::Mat& store) {
        if (store.u && store.u->refcount > 1) store.release();
        from.copyTo(store);
        return store;
      };
      v.shown = copyKept(shown.binary, keptShown);
      if (!shownBody.empty()) v.body = copyKept(shownBody, keptBody);
    }
    tried->keepLooks->Keep(way, std::move(v));
  };
  // The automatic look's verdict on a look taken `way`, where it is kept
  // and this (further) look may take it.
  auto keptLook = [&](const LookWay& way) -> const AutomaticLevelLooks::Verdict* {
    if (!tried || !tried->keptLooks || threshold == 0 || way.level != 0 || narrowChip || shown.binary.empty())
      return nullptr;
    return tried->keptLooks->Find(way);
  };
  // A kept verdict taken as `attempt` would leave it.
  auto takeKept = [&](const AutomaticLevelLooks::Verdict& v) {
    if (!reason.empty()) reason += "; ";
    reason += v.text;
    if (!v.found) return false;
    rect = v.r;
    rectTerminals = inner == Inner::Terminals;
    rectJoined = v.joined;
    shown = PreparedSquare{};
    shown.binary = v.shown;
    shownAt = -1;
    shownBody = v.body;
    shownBodyKernel = bodyKernel;
    return true;
  };
  // The look at a square as `attempt`, prepared (or taken as made before).
  auto lookAt = [&](Kind kind, int level, bool side, bool smoothed) {
    if (givenUp()) return false;
    const LookWay way = wayOf(kind, level, side, smoothed);
    if (const AutomaticLevelLooks::Verdict* kept = keptLook(way)) return takeKept(*kept);
    int at = -1;
    PreparedSquare p = prepare(kind, level, side, at);
    const size_t before = reason.size();
    const bool found = attempt(std::move(p), smoothed, at);
    keepLook(way, found, before);
    return found;
  };
  // The operator's fixed level is set by eye: where it lies in a body's
  // edge band or its leads' grey, what it finds moves with the level. Such
  // a look is held steady as the smoothed one is; the automatic level lies
  // between the groups by its making. `secondLevel`: the level the last
  // looks take after the operator's, -1 where none.
  int secondLevel = -1;
  const LookWay firstWay = wayOf(kSplit, threshold, dark, threshold != 0);
  const bool firstFound = attempt(std::move(first), threshold != 0, 0);
  keepLook(firstWay, firstFound, 0);
  if (!firstFound && tried && tried->firstLooksRefused) tried->firstLooksRefused();
  const bool smoothedFound = !firstFound && lookAt(kSmoothed, threshold, dark, true);
  giveSmoothing();
  if (!firstFound && !smoothedFound) {
    // The square's border is the ground. Where the operator's level and
    // side put it on the part's side (a dark part on a bright ground with
    // the colour reversal off), or leave nothing inside on the part's side
    // (a level beyond both groups), the settings do not fit this picture:
    // the side is read from the border and the level from the square.
    // Only where the package's size is known: what is found there must have
    // it (a mark or a calibration look keeps the operator's settings).
    if (expect.SizeKnown() &&
        (told.edgeCover >= kGroundOnPartSide || static_cast<double>(told.partBefore) < kSmallestPartPx)) {
      const int brightGround = GroundIsBright(firstGrey, firstHistogram);
      if (brightGround >= 0 && (threshold != 0 || (brightGround == 1) != dark)) {
        dark = brightGround == 1;
        if (!lookAt(kSplit, 0, dark, false)) lookAt(kSmoothed, 0, dark, true);
      }
    }
    // A body of two greys (a lighter band along its ends or its rim) whose
    // lighter one the operator's level leaves on the ground's side: the
    // level cuts the body into bands and what it finds moves with it. The
    // body is measured from its outer edge, at the level between the part's
    // greys and the ground's (the automatic one), its looks held as that
    // level's are. Only where the package's size is known and the side is
    // the operator's, the square's border not on the part's side (the
    // colour reversal set the wrong way puts the ground there).
    if (IsNotFound(rect) && threshold != 0 && expect.SizeKnown() && dark == invert &&
        GroundIsBright(firstGrey, firstHistogram) != (dark ? 0 : 1) &&
        LevelCutsPartSide(firstHistogram, threshold, dark)) {
      secondLevel = 0;
      if (!lookAt(kSplit, 0, dark, false)) lookAt(kSmoothed, 0, dark, true);
    }
  }
  // The last look: the part apart from the machine's surroundings beyond
  // the lit ground (they reach the square's border) and, for the types of
  // one body, apart from the shadows of its leads; held steady against the
  // level, and only where the package's size says what the part is, for
  // the types of one body or of leads in rows.
  // Ball grids and the special packages are not looked at so: their
  // recognisers' results lie off a body's middle by their marks.
  const bool leadRows = type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4;
  // The part was measured by its body alone, its lead rows checked there.
  bool byBody = false;
  // The part is the body fitted to the grey picture (below).
  bool narrowFitted = false;
  // At the operator's level, then, where it cuts the body into bands
  // (above), at the automatic one.
  const bool sideAsSet = dark;
  for (const int ownLevel : {threshold, secondLevel}) {
    if (ownLevel != threshold && !(ownLevel >= 0 && IsNotFound(rect))) break;
    dark = sideAsSet;
    if (IsNotFound(rect) && expect.SizeKnown() && (chipTurn || leadRows)) {
      inner = chipTurn ? Inner::Body : Inner::Border;
      const int level = dark == invert ? ownLevel : 0;
      // Smoothed, with the lighting taken from the square's border and, where
      // that border is not the ground round the part, without.
      for (size_t d = 0; d < std::size(kBodyDiscShares); ++d) {
        // (A chip's own types say it has no leads to join it to a ring.)
        if (d >= kBorderPieceDiscsFrom && type != kRecogGeneral) break;
        bodyKernel = 2 * static_cast<int>(kBodyDiscShares[d] * shortSidePx) + 1;
        borderPieceOnly = d >= kBorderPieceDiscsFrom;
        if (lookAt(kSplit, level, dark, true) || lookAt(kSmoothed, level, dark, true) ||
            lookAt(kSmoothedAsLit, level, dark, true) || !chipTurn)
          break;
      }
      borderPieceOnly = false;
      // A chip whose terminals the level splits apart from its middle (a light
      // ceramic middle between dark terminals): the body alone is one
      // terminal; the part is both, apart from what reaches the border.
      if (IsNotFound(rect) && chipTurn) {
        inner = Inner::Terminals;
        bodyKernel = checkKernel;
        lookType = kRecogCapacitance;
        if (!lookAt(kSplit, level, dark, true)) lookAt(kSmoothed, level, dark, true);
        lookType = type;
      }
      // A dark body whose bright leads join a bright ground at the level
      // between body and ground: the body alone (apart from its leads and
      // their shadows) is measured as a body is, and its lead rows, taken on
      // the ground's side (brighter than the ground, each lead ringed apart
      // from it by its shadow), are the second measure: rows beside the
      // body's sides as the type has them, each centred on the body.
      if (IsNotFound(rect) && leadRows) {
        const bool partSide = dark;
        const std::string leadsWhy = reason;
        lookType = kRecogGeneral;
        inner = Inner::Body;
        const int level = dark == invert ? ownLevel : 0;
        // The body's turn from its straight edges (its rectangle's snaps).
        // Where they are not straight enough to tell it (the smaller disc
        // left the roots of the leads on them), the larger disc's body.
        auto turnByEdges = [&]() {
          if (rectJoined) return true;
          // As its look made it, where it did.
          thread_local cv::Mat bodyMade;
          if (bodyMade.u && bodyMade.u->refcount > 1) bodyMade.release();
          const bool made = !shownBody.empty() && shownBodyKernel == bodyKernel;
          if (!made) KeepInnerPart(shown.binary, bodyKernel, bodyMade);
          const cv::Mat& bodyAlone = made ? shownBody : bodyMade;
          // Where the leads' roots the disc left on its sides bend them, the
          // edges' inner lines.
          if (BodyTurnByEdges(bodyAlone, rect, kBodyEdgeSpreadDeg) ||
              BodyTurnByEdges(bodyAlone, rect, kBodyEdgeSpreadDeg, nullptr, true) ||
              BodyTurnByJointEdges(bodyAlone, rect))
            return true;
          // The body's edges disagree (a row of leads over a dark ring bends
          // the edge it stands on, a shade across an end turns that end):
          // the lead rows' feet, judged the part's rows at the rectangle's
          // turn, tell the turn where it lies within the spread a body's
          // edges may have of the rectangle's.
          double rowsTurn = 0.0;
          if (LeadRowsTurn(firstGrey, firstHistogram, rect, partSide, type == kRecogFootEdge4, pixelsPerMm,
                           firstLevel, rowsTurn) &&
              std::fabs(rowsTurn - rect.angle) <= kBodyEdgeSpreadDeg) {
            rect.angle = static_cast<float>(rowsTurn);
            return true;
          }
          rect = NotFoundRect();
          reason += "; " + VisionCheckText(kCheckTurnKey, kCheckTurnText) + VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
          return false;
        };
        for (size_t d = 0; d < std::size(kBodyDiscShares); ++d) {
          bodyKernel = 2 * static_cast<int>(kBodyDiscShares[d] * shortSidePx) + 1;
          borderPieceOnly = d >= kBorderPieceDiscsFrom;
          // Smoothed with its lighting left too, as a body's look is.
          if ((lookAt(kSplit, level, dark, true) || lookAt(kSmoothed, level, dark, true) ||
               lookAt(kSmoothedAsLit, level, dark, true)) && turnByEdges())
            break;
        }
        borderPieceOnly = false;
        lookType = type;
        std::string rowsWhy;
        byBody = !IsNotFound(rect);
        if (!IsNotFound(rect) && !LeadRowsBesideBody(firstGrey, firstHistogram, rect, partSide,
                                                      type == kRecogFootEdge4, pixelsPerMm, firstLevel, rowsWhy)) {
          rect = NotFoundRect();
          reason = leadsWhy + "; " + rowsWhy;
        }
        dark = partSide;
      }
      inner = Inner::All;
    }
    // A SOT whose body and leads the level joins to the dark nozzle ring
    // round them (a lead against the ring, a thin bridge of shade): the body
    // opened apart with a disc wider than the leads, the leads beside it with
    // the bridges opened away by a disc narrower than them (both shares of
    // the body's short side), each lead apart from the body.
    if (IsNotFound(rect) && expect.SizeKnown() && type == kRecogTriode) {
      // The ring fills the square's border on the part's side: the side read
      // from the border may be the ring's. The operator's side and level
      // first, then the side read from the border.
      inner = Inner::Leads;
      bodyKernel = 2 * static_cast<int>(kSotBodyDiscShare * shortSidePx) + 1;
      const bool readSide = dark;
      for (const bool side : {invert, !invert}) {
        if (side != invert && side != readSide) break;
        const int level = side == invert ? ownLevel : 0;
        bool found = false;
        for (const double share : kSotBridgeDiscShares) {
          bridgeKernel = 2 * static_cast<int>(share * shortSidePx) + 1;
          found = lookAt(kSplit, level, side, true) || lookAt(kSmoothed, level, side, true);
          if (found) break;
        }
        if (found) {
          dark = side;
          break;
        }
      }
      inner = Inner::All;
    }
  }
  // A body whose outline holds a metal tab brighter than the ground
  // (TabBody.h): for the general outline, the package's size known, where
  // every look refused the part. The moulding is the part's side of the
  // level; the contrast weighed is the moulding's within the body against
  // the ground beyond it (the tab, of neither grey, left out).
  if (IsNotFound(rect) && !givenUp() && type == kRecogGeneral && expect.SizeKnown()) {
    PreparedSquare p;
    if (PrepareTabBodySquare(firstGrey, firstLevel, firstHistogram, dark, longSidePx, shortSidePx, p))
      attempt(std::move(p), false, -1);
  }
  // A moulding round a pad and tab of a grey between its own and the
  // ground's, the three on the part's side of the level (too little apart
  // there for the looks at its groups): the moulding closed round the pad;
  // where that gives no body, with its lead roots opened away first.
  for (const double open : {0.0, kMouldingOpenShare})
    if (IsNotFound(rect) && !givenUp() && type == kRecogGeneral && expect.SizeKnown()) {
      PreparedSquare p;
      if (PrepareMouldingRoundPadSquare(firstGrey, firstLevel, firstHistogram, dark, shortSidePx, open, p))
        attempt(std::move(p), false, -1);
    }
  // Leads on four sides bent under the body (J leads) or pads under its
  // edge, for the types of leads on four sides and the general outline,
  // where every look refused the part (the body's outline notched by the
  // leads, the nozzle's rim joined to one side; too few blobs for the type's
  // own corners): the leads' metal within the hull of the part's
  // side of the level, apart from what reaches the square's border, in
  // facing rows whose combs give the middle and the turn (BentLeadRows.h).
  // Only where the square's border is the ground on the other side of the
  // level: the part's side is the operator's.
  bool bentLeads = false;
  if (IsNotFound(rect) && !givenUp() && (type == kRecogFootEdge4 || type == kRecogGeneral) && expect.SizeKnown() &&
      GroundIsBright(firstGrey, firstHistogram) == (dark ? 1 : 0)) {
    thread_local cv::Mat sideBinary, partAlone;
    SplitSquare(firstGrey, firstLevel, -1, dark, sideBinary);
    KeepInnerPart(sideBinary, 0, partAlone);
    cv::RotatedRect rough;
    const std::vector<cv::Point2f> spots =
        BentLeadSpots(firstGrey, firstLevel, dark, partAlone, longSidePx, shortSidePx, rough);
    const BentLeadMeasure bent = MeasureBentLeadRows(spots, rough, longSidePx, shortSidePx, pixelsPerMm);
    if (bent.found) {
      rect = bent.part;
      bentLeads = true;
      shown.binary = partAlone;
      shownAt = -1;
    }
  }
  // A narrow chip every look refused with the nozzle tip joined to its
  // outline (the checks refused it, or the looks at the groups of grey
  // dropped it as larger than the package, or the checks refused it wider
  // than the package across): the body fitted to the grey picture apart
  // from the tip, where a second measure agrees with the fit's turn
  // (ChipResultMeasures.h). The result is then held to the checks below as
  // any other (the long edges' measure, its size against the package's and
  // its symmetry on the refused look's square).
  if (IsNotFound(rect) && narrowChip && !givenUp()) {
    const NarrowChipStart* from = nullptr;
    if (FitNarrowChipFromStarts(firstGrey, joinedStarts, droppedStarts, longSidePx, shortSidePx, rect, from)) {
      shown.binary = from->binary;
      shownAt = -1;
      narrowFitted = true;
    }
  }
  // A body over a nozzle ring of nearly its grey, its terminals joining the
  // two at every level (BodyInsideRing.h): for the general type and the
  // diode's, where every look refused it. The body is measured and checked
  // there (its long sides straight, bordered by its rim, its length the
  // package's); the checks below hold it as any result. Not at the
  // automatic threshold's further levels (AutomaticLevels.h): the automatic
  // level's own look has tried it, and each further one would add its time;
  // only at the level parting the ground's side group (LevelTry::ringedBody).
  if (IsNotFound(rect) && !givenUp() && (type == kRecogGeneral || type == kRecogDiode) && expect.SizeKnown() &&
      !(tried && tried->packageFitOnly && !tried->ringedBody)) {
    PreparedSquare p;
    cv::RotatedRect body;
    if (PrepareBodyInsideRingSquare(firstGrey, firstLevel, firstHistogram, dark, longSidePx, shortSidePx, p, body)) {
      rect = body;
      shown = std::move(p);
      shownAt = -1;
    }
  }
  // A look given up stops before each of the measures of the result found
  // (each takes a good share of a look): a shifted level's look given up
  // finds nothing, which holds the look steady.
  if (givenUp()) return NotFoundRect();
  if (!IsNotFound(rect) && tried && tried->measuring) tried->measuring();
  // The type's own recogniser's result (the body-alone look has checked
  // its rows already, the bent leads' combs are rows themselves): the leads
  // it took with the body on the type's sides.
  if (!IsNotFound(rect) && leadRows && expect.SizeKnown() && !byBody && !bentLeads) {
    std::string rowsWhy;
    // The taken square's blobs as its looks labelled them.
    SquareLabels* shownLabels = shownAt >= 0 ? &madeLabels[static_cast<size_t>(shownAt)] : nullptr;
    if (!FoundLeadsOnTheTypesSides(shown.binary, firstGrey, firstHistogram, dark, firstLevel, type == kRecogFootEdge4, expect,
                                   pixelsPerMm, checkKernel, rowsWhy, shownLabels)) {
      rect = NotFoundRect();
      reason = rowsWhy;
    }
  }
  // A chip's result measured again on the grey picture, where the level
  // does not decide (ChipResultMeasures.h).
  const ChipResultFacts chipFacts{chipTurn && expect.SizeKnown(), rectJoined, narrowFitted, longSidePx, shortSidePx,
                                  pixelsPerMm};
  if (MeasureChipResult(firstGrey, chipFacts, givenUp, rect, reason) == ChipMeasures::GivenUp) return NotFoundRect();
  // The result's outline against the package's size (OutlineAgainstPackage.h).
  if (!IsNotFound(rect) && expect.SizeKnown() &&
      OutlineRefusedByPackage(rect, type, shown.binary, firstGrey, rectTerminals, expect, pixelsPerMm, reason))
    rect = NotFoundRect();
  if (givenUp()) return NotFoundRect();
  // A further level's look of the automatic threshold's, held to the
  // package more closely (AutomaticLevels.h).
  // One refused for its body's size alone is given all the same where the
  // caller holds it against a deeper level (LevelTry::keepOutgrown).
  if (!IsNotFound(rect) && tried && tried->packageFitOnly) {
    bool outgrownAlone = false;
    if (FurtherLevelRefuses(rect, type, expect, pixelsPerMm, square.size(), reason, &outgrownAlone)) {
      if (tried->keepOutgrown && outgrownAlone) {
        tried->outgrown = true;
        tried->reason = reason;
      } else {
        rect = NotFoundRect();
      }
    }
  }
  // The reason given out: the figures of turns put off filled in.
  if (IsNotFound(rect)) putOff.FillFigures(reason);
  if (IsNotFound(rect) && tried) {
    tried->reached = true;
    if (tried->quiet) {
      tried->reason = reason;
      return NotFoundRect();
    }
    if (!tried->earlier.empty()) reason = tried->earlier + "; " + reason;
  }
  const cv::Mat& binary = shown.binary;
  // The result picture is drawn in the slot itself: the square (or the
  // binary square) is copied there once (not for a quiet refusal, which
  // shows none).
  const cv::Mat& base = AsColour(binaryView ? binary : square, colour);
  // A look taken ahead (LevelTry::ahead) keeps what it would show.
  cv::Mat* aheadPicture = tried && tried->ahead ? &tried->picture : nullptr;
  if (IsNotFound(rect)) {
    if (aheadPicture) tried->reason = reason;
    ShowRefusedLook(machine, slot, who, base, reason, aheadPicture);
    return NotFoundRect();
  }
  dAngle = AngleCorrectionForType(type, packageName, rect.angle, fullReference, foldedReference);
  dXmm = (sq.side * 0.5 - rect.center.x) / pixelsPerMm;
  dYmm = (sq.side * 0.5 - rect.center.y) / pixelsPerMm;
  ShowFoundLook(machine, slot, base, !binaryView, rect, dXmm, dYmm, dAngle, pixelsPerMm, aheadPicture);
  return rect;
}

}  // namespace detail

}  // namespace smt::vision
