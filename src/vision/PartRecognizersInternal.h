#pragma once
// What the part recognisers' files share among themselves; nothing outside
// src/vision includes it. Each routine is described where it is defined.
// The recognisers of PartRecognizers.h are built from RecognizerSupport
// (refusals and result pictures), PartRecognizers (the search square, round
// targets, labels, the type's dispatch, templates), BodyIsolation (the body
// alone, its outline and turn), SquarePreparation (a square's grey levels
// and binary pictures), LeadRowChecks (the body against the leads beside it)
// and PickedPartRecognizer (RecognizeSpecialPart), each calling only those
// before it.
#include <opencv2/core.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "vision/BlobLabels.h"
#include "vision/PartCheck.h"
#include "vision/PixelRuns.h"
#include "vision/SquareEvidence.h"

namespace smt {
class Machine;
}

namespace smt::vision {
struct PrepareBuffers;
struct SearchSquare;

// The search square's refusals and the buffers let go where a caller still
// holds them (PartRecognizers.cpp, beside the types they take).
bool AcceptSquare(const char* who, const SearchSquare& sq, double boxMm, double pixelsPerMm);
void KeepOwn(PrepareBuffers& b);
}  // namespace smt::vision

namespace smt::vision::detail {

// Where the looks at the groups find the part at different places, the
// one whose outline has the package's size is taken: its sides within this
// share of the package's, and nearer by half than any other look's.
constexpr double kGroupBestFit = 0.1;
// The turns of a body's four edges agree within this (degrees), else its
// turn is not known finer than its rectangle's.
constexpr double kBodyEdgeSpreadDeg = 1.5;
// A body's edge: the outline's points this near its rectangle's side
// (pixels, and a share of the short side where that is more).
constexpr double kEdgeBandPx = 3.0;
constexpr double kEdgeBandShare = 0.04;
// A body this many times as long as wide has long edges to take its turn
// from alone.
constexpr double kLongBodyShare = 1.15;
// An edge's inner line (BodyTurnByEdges): points standing this far out of
// the line fitted through them (pixels) are dropped, in this many passes.
constexpr double kInnerEdgeOutPx = 1.0;
constexpr int kInnerEdgePasses = 3;

// A square's blobs as labelled runs (LabelBlobRuns); `count` is -1 until
// they are labelled.
struct SquareLabels {
  BlobRuns blobs;
  cv::Mat stats, centroids;
  int count = -1;
};

// Refusals and result pictures (RecognizerSupport.cpp).
void ReportBadValue(const char* who, const std::string& what);
std::string VisionMessage(const char* key, const char* chineseDefault);
std::string FieldOutOfRange(const char* key, const char* chineseField, double min, double max);
std::string SizeFigure(double v);
bool CheckThreshold(const char* who, int threshold);
bool CheckFrame(const char* who, const cv::Mat& image);
const cv::Mat& AsColour(const cv::Mat& m, cv::Mat& into);
double EnlargeIfNarrow(cv::Mat& picture);
void DrawError(cv::Mat& picture);
// A found part's marks on its result picture: the correction `dX`, `dY`
// (mm) and `dA` (degrees), the found size in mm and the cross through its
// centre.
void DrawFoundPart(cv::Mat& picture, const cv::RotatedRect& found, double dX, double dY, double dA,
                   double pixelsPerMm);
// A picked part's look's end, its picture (`base`: the square, or its
// binary square) shown in `slot`: a refusal with the error mark and its
// reason in the log; a found part with its marks where `marked` (not on a
// binary view). A look taken ahead keeps the picture in `aheadPicture`
// instead, for its caller to show (and a refusal's reason to say).
void ShowRefusedLook(smt::Machine& machine, int slot, const char* who, const cv::Mat& base, const std::string& reason,
                     cv::Mat* aheadPicture);
void ShowFoundLook(smt::Machine& machine, int slot, const cv::Mat& base, bool marked, const cv::RotatedRect& found,
                   double dX, double dY, double dA, double pixelsPerMm, cv::Mat* aheadPicture);
// Two binary squares of the same size hold the same pixels.
bool SamePixels(const cv::Mat& a, const cv::Mat& b);
// The rectangle covers (nearly) the whole searched square.
bool FillsSquare(const cv::RotatedRect& r, int side);
std::string Fixed(const char* prefix, double v, int decimals);

// The body alone, its outline and its turn (BodyIsolation.cpp).
// A body that may be a piece of what reaches the square's border
// (KeepInnerPart): the areas (pixels) a body of the package's size has,
// and whether the body kept is such a piece.
struct BorderPiece {
  double leastArea = 0.0, mostArea = 0.0;
  bool taken = false;
};
// `fromBorder`, where given (with a `bodyKernel`), keeps only a body that is
// a piece of a blob that reaches the border, the disc's opening parting it
// from the rest, where no blob apart from the border has a body's area
// (else nothing).
uint64_t KeepInnerPart(const cv::Mat& binary, int bodyKernel, cv::Mat& out, uint64_t* keptOut = nullptr,
                       cv::Rect* keptBox = nullptr, SquareLabels* labelled = nullptr, PixelRuns* keptRuns = nullptr,
                       BorderPiece* fromBorder = nullptr);
void OuterContoursOf(const cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours,
                     const cv::Rect* within = nullptr);
// `innerEdges`: each edge's line fitted again through its points that do
// not stand out of it (BodyIsolation.cpp).
bool BodyTurnByEdges(const cv::Mat& body, cv::RotatedRect& r, double spreadDeg, const cv::Rect* within = nullptr,
                     bool innerEdges = false);
// The same from the body's outer contours as OuterContoursOf traced them.
bool BodyTurnByEdgesOfContours(const std::vector<std::vector<cv::Point>>& contours, cv::RotatedRect& r,
                               double spreadDeg, bool innerEdges = false);
// BodyTurnByEdges keeps the turns worked out in a recognition for its
// later looks at the same body, as the edges' lines (HuberLineFit.h) and
// the bodies' openings (SquareOpening.h) are kept: all forgotten at a
// recognition's start.
void ForgetBodyTurns();

// A grey square's levels and sides (SquarePreparation.cpp).
void SplitSquare(const cv::Mat& grey, int level, int upper, bool darkPart, cv::Mat& binary);
int SideSplit(const cv::Mat& grey, const GreyHistogram& h, int level, bool darkPart, bool partSide,
              GreySplit& groups);
void CoverOnGround(const cv::Mat& grey, const cv::Mat& part, double partMean, double groundMean, bool darkPart,
                   cv::Mat& out);
int GroundIsBright(const cv::Mat& grey, const GreyHistogram& h);

// The body against the leads beside it (LeadRowChecks.cpp).
struct RowsBySide;
bool BodyBesideLeadsDisagrees(const cv::Mat& binary, const cv::Mat& grey, const cv::RotatedRect& found,
                              double pixelsPerMm, std::string& why);
bool BodyAmongLeadsCentreOff(const cv::Mat& binary, const cv::RotatedRect& found, double pixelsPerMm,
                             std::string& why);
double PointSymmetricShare(const cv::Mat& binary, const cv::RotatedRect& r);
bool LeadRowsBesideBody(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body, bool darkBody,
                        bool fourSides, double pixelsPerMm, int level, std::string& why,
                        RowsBySide* rowsSeen = nullptr, RowsBySide* standingSeen = nullptr);
// The turn (degrees, near `body`'s) of the lead rows LeadRowsBesideBody
// takes as the part's at `body`, by the line through each row's feet (a
// few feet off it left out); false where a row has too few feet, they lie
// off their line, or facing rows are not parallel (LeadRowChecks.cpp).
bool LeadRowsTurn(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body, bool darkBody,
                  bool fourSides, double pixelsPerMm, int level, double& turnDeg);
bool FoundLeadsOnTheTypesSides(const cv::Mat& binary, const cv::Mat& grey, const GreyHistogram& greyCounts,
                               bool darkBody, int level, bool fourSides, const PartExpectation& expect,
                               double pixelsPerMm, int bodyKernel, std::string& why,
                               SquareLabels* labelled = nullptr);

}  // namespace smt::vision::detail
