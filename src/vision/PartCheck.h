#pragma once
// The check a picked part's result passes before it is reported found: what
// the type's recogniser says must agree with what the search square shows.
// The part's outline is measured a second, independent way (the blobs round
// the found centre, taken together); the found centre and turn must agree
// with it, the part must lie inside the square, and its size must be that
// of the package at the camera's scale when the package's size is known.
// A result that fails is "not found", with the reason for the log: a part
// placed where a wrong result says is worse than a question to the
// operator.
#include <opencv2/core.hpp>
#include <initializer_list>
#include <string>

namespace smt::vision {

// What the recogniser is asked to find: the package's length and width in
// mm (either order; 0: not known, the size is then not compared).
struct PartExpectation {
  double lengthMm = 0.0, widthMm = 0.0;
  // The package's leads (or balls) all together, for the types that count
  // them (leads in rows, ball grids); 0: not known, not compared.
  int leads = 0;
  // A target that is no picked part (a board mark, a calibration target on
  // the nozzle): recognised without a package size. A picked part whose
  // type needs its package's size (NeedsPackageSize) and has none is not
  // found.
  bool noPackage = false;
  static PartExpectation Target() {
    PartExpectation e;
    e.noPackage = true;
    return e;
  }
  bool SizeKnown() const { return lengthMm > 0.0 && widthMm > 0.0; }
};

// Each side of the outline may differ from the package's by this share
// and a pixel or two of edge.
inline constexpr double kPartSizeTolerance = 0.25;
inline constexpr double kPartSizeSlackPx = 2.0;
// A body's outline may not be smaller than the package on both sides at
// once by more than this share (and the pixels of edge above): its edges
// move together by a pixel or two, its middle alone is a tenth or more
// smaller. (A ball grid's general outline: not larger by this share where
// it is lopsided.)
inline constexpr double kBothSidesShare = 0.10;
// Of an outline larger than the package on both sides, at least this share
// of the part's pixels must have their mirror through its centre in the
// part too (leads all round do; a rim joined on one side does not).
inline constexpr double kLeastSymmetricShare = 0.9;
// Of any outline taken as the body's, at least this share (a body with a
// bright tab in it, one side open, is no body's outline).
inline constexpr double kLeastSymmetricBodyShare = 0.7;
// Leads seen beyond the body (types with leads): on each end of a side at
// most this far (mm), or this share of the body's side where that is more.
inline constexpr double kLeadReachMm = 0.6;
inline constexpr double kLeadReachShare = 0.25;
// A SOT-23-5's row of three: its end leads lie across from the row of two
// within this share of the lead pitch along the body.
inline constexpr double kSotRowAgreement = 0.25;
// A SOT's body seen apart from its leads has the package's sides within
// this share (and an outline's slack); its long side lies along the turn
// the leads give within a little more than a turn check's (the leads'
// centres are rounded where the recogniser takes them).
inline constexpr double kSotBodyFit = 0.15;
inline constexpr double kSotTurnSlackDeg = 1.5;
// The found centre may lie this far from the outline's centre (mm; at least
// this many pixels).
inline constexpr double kCentreAgreementMm = 0.08;
inline constexpr double kCentreAgreementPx = 2.0;
// The found turn may differ from the outline's by this much (degrees; more
// on outlines too short to show a turn that fine).
inline constexpr double kTurnAgreementDeg = 0.75;
// ... and from the turn of the part's straight edges, where it has them.
inline constexpr double kEdgeTurnAgreementDeg = 0.5;
// A chip's straight end may lie this far (degrees; more on short ends)
// from square to its long sides for the body to be measured from it.
inline constexpr double kSquareEndDeg = 1.0;
// A two-fold type's outline is longer than wide by this many pixels and
// this share of its length at least, else its long side is chance.
inline constexpr double kLeastLongSidePx = 3.0;
inline constexpr double kLeastLongSideShare = 0.03;
// Edges of this many pixels together (all solid sides) and more give a turn
// a pixel step does not tilt.
inline constexpr double kLongEdgesPx = 400.0;
// Blobs smaller than this (pixels) are specks, not part of a part; a part
// covers at least the second figure.
inline constexpr double kSpeckPx = 12.0;
// ... nor a blob of this share of the largest blob round the found centre
// or more (a lead or ball of the part).
inline constexpr double kSpeckShareOfLargest = 0.3;
// A blob of this many times a lead's area is leads run together.
inline constexpr double kJoinedLeadsShare = 1.5;
// A ball grid's mark covers at least this many times a ball's area.
inline constexpr double kMarkBallShare = 1.6;
inline constexpr double kMarkBallMost = 6.0;
// A ball grid's corners (the centres of its corner balls) lie half a ball
// inside its outline each way: the rectangle round them may differ from
// the outline less a ball by this share of a ball (and the pixels of edge
// above) on each side.
inline constexpr double kGridCornerBallShare = 0.5;
// Types that take the outline as their result: their corners may lie this
// share of the outline's length, and this many degrees, off it.
inline constexpr double kCornerAgreementShare = 0.03;
inline constexpr double kCornerTurnAgreementDeg = 2.0;
// ... where the outline is held to this many leads or balls at least.
inline constexpr int kLeastRowElements = 8;
// The share of its rectangle that a package's outline (its convex hull)
// fills at least; a disc fills 0.785.
inline constexpr double kLeastCornerFill = 0.86;
inline constexpr double kSmallestPartPx = 40.0;
// The G5NB's two corner pads' own centres lie within this many pixels of
// the rounded ones its recogniser takes.
inline constexpr double kG5nbPairPx = 1.5;

struct PartVerdict {
  bool sound = false;
  std::string reason;      // for the log when not sound
  cv::RotatedRect outline; // the second measure (pixels of the square)
  // The finer measure of the part's centre and turn where the check has one
  // of its own (a triode's three leads, a ball grid without its mark): the
  // found result agreed with it; its size is the found one.
  bool measured = false;
  cv::RotatedRect measure;
  // A chip (types 0-2, package size known) whose outline is its body joined
  // at one end to something of its grey (a nozzle's rim behind a part that
  // overhangs it): both long sides and one end are straight edges, the
  // other end is not. The body is then measured from its straight edges:
  // its turn from the long sides, its centre across midway between them
  // and along half the package's length from the straight end. Set where
  // the long sides lie the package's width apart and agree, the straight
  // end is square to them and the found result names the same part (its
  // centre across the body's, along between the body's and the outline's,
  // its turn the long sides' within 2 degrees). The found result itself is
  // refused (its centre is not the body's); `body` is held to the check as
  // any result is.
  bool bodyByEdges = false;
  cv::RotatedRect body;
  // A chip (types 0-2, package size known, no body measured from its
  // straight edges as above) whose outline is larger than the package
  // along one of its axes by more than twice the centres' agreement: the
  // body's middle along that axis, from its own straight edges across it
  // (midway between the two, or half the package's side in from the one
  // that is straight where the other is not), lies off the found centre by
  // more than the agreement, or neither edge is straight. The outline's
  // centre is then not shown to be the body's. The verdict itself stands
  // (an outline of the body with what lies evenly round it is a part's);
  // a caller whose outline must be the body's alone refuses it, and one
  // that looks at the body with what lies round it holds it to the body
  // taken apart.
  bool centreOffEdges = false;
};

struct BlobRuns;

// The blobs of a binary square as LabelBlobRuns labelled them (`count`
// labels, the ground's among them), held by the caller.
struct LabelledSquare {
  const BlobRuns* runs = nullptr;
  const cv::Mat* stats = nullptr;
  const cv::Mat* centroids = nullptr;
  int count = 0;
};

// `binary`: the square as the recogniser got it (part white); `found`: its
// result (pixels of the square); `type` the recognition type. `labelled`,
// where given, holds `binary`'s blobs as labelled before (a caller that
// looks at the square again labels it once).
PartVerdict CheckFoundPart(const cv::Mat& binary, const cv::RotatedRect& found, int type,
                           const std::string& packageName, double pixelsPerMm, const PartExpectation& expect,
                           const LabelledSquare* labelled = nullptr);
// The checks of CheckFoundPart that read no turn of `found` (its blobs
// near the found centre, none reaching the square's edge, enough of them,
// their outline's size against the package's): where one refuses it, its
// verdict (CheckFoundPart refuses it so whatever `found`'s turn), else a
// verdict with no reason. A look may ask before it works out the turn.
PartVerdict CheckFoundPartWhateverItsTurn(const cv::Mat& binary, const cv::RotatedRect& found, int type,
                                          const std::string& packageName, double pixelsPerMm,
                                          const PartExpectation& expect, const LabelledSquare* labelled = nullptr);

// While an object of this class lives, the checks on the thread that made
// it walk along the part's sides plainly: every step one by one from the
// first, outside the outline (no steps passed as outside it, none four at
// a time). The results are the same to the bit; the tests hold the
// shortcuts to this form. Scopes nest; each restores what was before it.
class PlainSideWalks {
 public:
  PlainSideWalks();
  ~PlainSideWalks();
  PlainSideWalks(const PlainSideWalks&) = delete;
  PlainSideWalks& operator=(const PlainSideWalks&) = delete;

 private:
  bool before_;
};

// The types whose found corners are refined by the outline once the two
// agree: the outline of all the leads (or balls) is the finer measure.
bool TakesOutline(int type);
// The types (and special packages) whose recogniser measures the turn
// between two rounded points a few pixels apart: once the turn agrees with
// the outline's, the outline's (over the whole part) is taken.
bool TakesOutlineTurn(int type, const std::string& packageName);

// Keys and default texts of the reasons (vision language section).
inline constexpr const char* kCheckEdgeKey = "VisionCheck.c_TouchesEdge";
inline constexpr const char* kCheckEdgeText = "the part runs across the edge of the search square";
inline constexpr const char* kCheckSizeKey = "VisionCheck.c_WrongSize";
inline constexpr const char* kCheckSizeText = "the outline's size does not match the package";
inline constexpr const char* kCheckCentreKey = "VisionCheck.c_CentreDisagrees";
inline constexpr const char* kCheckCentreText = "the centre does not agree with the outline's centre";
inline constexpr const char* kCheckTurnKey = "VisionCheck.c_TurnDisagrees";
inline constexpr const char* kCheckTurnText = "the angle does not agree with the outline's angle";
inline constexpr const char* kCheckLeadsKey = "VisionCheck.c_LeadCount";
inline constexpr const char* kCheckLeadsText = "the leads seen do not match the package's leads";
inline constexpr const char* kCheckShapeKey = "VisionCheck.c_RoundOutline";
inline constexpr const char* kCheckShapeText = "the outline is round, the package has corners";
inline constexpr const char* kCheckUnsteadyKey = "VisionCheck.c_Unsteady";
inline constexpr const char* kCheckUnsteadyText = "the result moves when the threshold moves a little";
inline constexpr const char* kCheckGroupsKey = "VisionCheck.c_GroupsDisagree";
inline constexpr const char* kCheckGroupsText = "the part's groups of grey show the part at different places";
inline constexpr const char* kCheckGridKey = "VisionCheck.c_NoBallGrid";
inline constexpr const char* kCheckGridText = "no ball grid with its mark, its corner balls the corners found";
inline constexpr const char* kCheckNothingKey = "VisionCheck.c_NoOutline";
inline constexpr const char* kCheckNothingText = "no outline round the found centre";
inline constexpr const char* kCheckNoSizeKey = "VisionCheck.c_NoPackageSize";
inline constexpr const char* kCheckNoSizeText = "the package has no length or width; this type needs both";
inline constexpr const char* kCheckNotFoundKey = "VisionCheck.c_NotFound";
inline constexpr const char* kCheckNotFoundText = "Part not found";

// The measured details written after a reason, in brackets (%1, %2 ... the
// figures).
inline constexpr const char* kDetailNoGroundKey = "VisionCheck.c_DetailNoGround";
inline constexpr const char* kDetailNoGroundText = "no ground";
inline constexpr const char* kDetailRowsKey = "VisionCheck.c_DetailRows";
inline constexpr const char* kDetailRowsText = "rows of %1, %2, %3, %4 beside the body";
inline constexpr const char* kDetailRowsFoundKey = "VisionCheck.c_DetailRowsFound";
inline constexpr const char* kDetailRowsFoundText = "rows of %1, %2, %3, %4 beside the found body";
inline constexpr const char* kDetailRowsGreyKey = "VisionCheck.c_DetailRowsGrey";
inline constexpr const char* kDetailRowsGreyText = "rows of %1, %2, %3, %4 beside the found body, in the grey";
inline constexpr const char* kDetailNoPitchKey = "VisionCheck.c_DetailRowNoPitch";
inline constexpr const char* kDetailNoPitchText = "a row %1 mm off the body's middle, its leads on no pitch";
inline constexpr const char* kDetailFinePitchKey = "VisionCheck.c_DetailRowFinePitch";
inline constexpr const char* kDetailFinePitchText = "a row %1 mm off the body's middle, its pitch too fine to place it";
inline constexpr const char* kDetailFacingRowsKey = "VisionCheck.c_DetailFacingRows";
inline constexpr const char* kDetailFacingRowsText = "facing rows %1 mm apart along the side";
inline constexpr const char* kDetailRowInsideKey = "VisionCheck.c_DetailRowInside";
inline constexpr const char* kDetailRowInsideText = "%1 leads of a row within the found body, its facing row beside it";
inline constexpr const char* kDetailOffPitchKey = "VisionCheck.c_DetailMiddleOffPitch";
inline constexpr const char* kDetailOffPitchText = "the body's middle %1 mm off its leads' pitch";
inline constexpr const char* kDetailBodyAloneKey = "VisionCheck.c_DetailBodyAlone";
inline constexpr const char* kDetailBodyAloneText = "body alone: %1 mm, %2 deg";
inline constexpr const char* kDetailGreyLevelsKey = "VisionCheck.c_DetailGreyLevels";
inline constexpr const char* kDetailGreyLevelsText = "%1 grey levels: %2 mm, %3 deg";
inline constexpr const char* kDetailBodyEdgesKey = "VisionCheck.c_DetailBodyEdges";
inline constexpr const char* kDetailBodyEdgesText = "the body's edges";
inline constexpr const char* kDetailLeadTipRowsKey = "VisionCheck.c_DetailLeadTipRows";
inline constexpr const char* kDetailLeadTipRowsText = "the middle %1 mm off its two rows of lead tips' middle";
inline constexpr const char* kDetailNoLongSideKey = "VisionCheck.c_DetailNoLongSide";
inline constexpr const char* kDetailNoLongSideText = "%1 x %2 px: no long side";
inline constexpr const char* kDetailGridCornersKey = "VisionCheck.c_DetailGridCorners";
inline constexpr const char* kDetailGridCornersText = "corners %1 x %2 px, balls' outline %3 x %4 px, a ball %5 px";
inline constexpr const char* kDetailChamferKey = "VisionCheck.c_DetailChamfer";
inline constexpr const char* kDetailChamferText = "a ball at %1 of the 4 corners found, the cut corner has none";
inline constexpr const char* kDetailLeadCornersOffBodyKey = "VisionCheck.c_DetailLeadCornersOffBody";
inline constexpr const char* kDetailLeadCornersOffBodyText = "the leads' corners %1 mm off the body alone's middle";
inline constexpr const char* kDetailLeadCornersNoBodyKey = "VisionCheck.c_DetailLeadCornersNoBody";
inline constexpr const char* kDetailLeadCornersNoBodyText =
    "the leads' corners within the package's outline, no body beside them";
inline constexpr const char* kCheckTypeFoundNothingKey = "VisionCheck.c_TypeFoundNothing";
inline constexpr const char* kCheckTypeFoundNothingText = "the type's recogniser found no part";

// Where the reasons' texts come from (the language files, set by the
// shell); by default the built-in English.
void SetVisionCheckTexts(std::string (*lookup)(const char* key, const char* def));
std::string VisionCheckText(const char* key, const char* def);
// " (detail)": the detail's text with its figures filled in.
std::string VisionCheckDetail(const char* key, const char* def, std::initializer_list<std::string> figures = {});
// A figure as the details write it: `decimals` places ("%+" with a sign).
std::string DetailFigure(double v, int decimals, bool sign = false);

}  // namespace smt::vision
