#pragma once
// The recognisers that the camera view, the runs and the calibration call on
// a camera frame: round targets (marks, nozzle tips), labels, picked parts by
// recognition type, and templates. They never change the caller's image;
// each leaves a picture of what it found in one of the shared result slots
// (VisionSlots.h). Offsets are positive when the target lies left of, or
// above, the middle of the search square.
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "vision/PartCheck.h"
#include "vision/SquareEvidence.h"
#include "vision/TemplateSearch.h"

namespace smt {
class Machine;
}

namespace smt::vision {

// The centred square searched by the part, label and mark recognisers.
struct SearchSquare {
  enum class Status { Ok, TooSmall, TooBig, BadInput };
  Status status = Status::BadInput;
  int side = 0;   // pixels, a multiple of 4
  cv::Rect rect;  // in the image
};
// side = box x scale truncated; below 5 is too small; larger than the
// image's height or width is too big; otherwise lowered to a multiple of 4
// and centred (integer halves). A scale or box that is not a finite positive
// number is bad input.
SearchSquare ComputeSearchSquare(int cols, int rows, double boxMm, double pixelsPerMm);

struct CircleResult {
  float x = -1.f, y = -1.f, radius = 0.f;  // pixels of the search square
  // True only when the circle was accepted and the offsets were written; a
  // circle as large as the square, or one on a square that shows no target
  // at all (noise, a flat picture: SquareEvidence.h), is returned but not
  // found.
  bool found = false;
};

// The recognisers below leave their result pictures in the slots of the
// machine they are handed (VisionSlots.h), where its camera view shows them.

// Round target: blur, grey, threshold (0 = Otsu), optional inversion, the
// enclosing circle of the largest outer contour. On success writes the X and
// Y offsets in millimetres (and the diameter when asked).
CircleResult RecognizePart(smt::Machine& machine, const cv::Mat& image, int threshold, bool invert, double boxMm,
                           double pixelsPerMm, double& dXmm, double& dYmm, bool binaryView = false,
                           double* diameterMm = nullptr);

// Rectangular labels of the given length and width (mm, either order) within
// `tolerancePercent`; the centres of all that match, as pixel offsets from the
// middle of the search square (x right, y down).
std::vector<cv::Point> RecognizeLabel(smt::Machine& machine, const cv::Mat& image, int threshold, int tolerancePercent,
                                      double boxMm, double pixelsPerMm, double lengthMm, double widthMm);

// Picked part: grey, threshold (0 = Otsu), optional inversion, opening, then
// the recogniser of `recognitionType` (type 13 by package name). A square
// with no part in it (SquareEvidence.h), a result that covers the square and
// one that does not agree with the square or with `expect` (PartCheck.h)
// are not found, the reason in the log; a second look is taken on the
// smoothed, evenly lit square (PrepareSquareSmoothed) before giving up. On success
// writes dX, dY (mm) and the angle correction dA (degrees) and returns the
// recogniser's rectangle in pixels of the search square; not found leaves the
// outputs untouched. `slot` 0..8 is the result picture slot.
cv::RotatedRect RecognizeSpecialPart(smt::Machine& machine, int slot, const cv::Mat& image, int threshold, bool invert,
                                     int recognitionType, const std::string& packageName, double boxMm,
                                     double pixelsPerMm, double fullReference, double foldedReference, double& dXmm,
                                     double& dYmm, double& dAngle, bool binaryView = false,
                                     const PartExpectation& expect = {});

// The recogniser by type (type 13 by name) on a prepared binary square.
// `known` becomes false for type 13 with an unknown name. `within`, where
// given, holds every part pixel of the square (the smallest rectangle round
// them): the types that look for their blobs there alone do so.
cv::RotatedRect DispatchRecognizer(const cv::Mat& binary, int recognitionType, const std::string& packageName,
                                   bool* known = nullptr, const cv::Rect* within = nullptr);
// The correction rule of the type: the angle normaliser applied to the found
// angle and the full or folded reference.
double AngleCorrectionForType(int recognitionType, const std::string& packageName, double foundAngle,
                              double fullReference, double foldedReference);
// Grey, threshold, 3x3 opening, optional inversion of a colour or grey square.
cv::Mat PrepareBinarySquare(const cv::Mat& square, int threshold, bool invert);
// The same, keeping the grey square and what the threshold and the opening
// say about whether a part is there at all (SquareEvidence.h).
struct PreparedSquare {
  cv::Mat grey;    // the square in grey (a view of a grey input)
  cv::Mat binary;  // thresholded, opened, inverted when asked: part white
  SquareEvidence evidence;
  int level = -1;  // the grey level the binary was split at
  // The far end of the part's band of grey levels where the part is the
  // middle one of three groups (the binary holds the levels between `level`
  // and this one); -1: the part is everything beyond `level`.
  int upper = -1;
  // The grey the chips' turn is weighed on where it is not `grey` (each
  // edge pixel's cover against the grey beside it); empty: `grey`.
  cv::Mat weigh;
  // The counts of `grey`'s levels, where the preparation made `grey` (a
  // square made from it otherwise leaves them empty).
  GreyHistogram histogram{};
};
PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert);
// The pictures a preparation works in, kept by a caller from one frame to
// the next: same-sized squares reuse their memory (no fresh pages per
// frame). What a preparation returns are views of them (grey: of the input
// when it is grey already), valid until the next preparation into the same
// buffers.
struct PrepareBuffers {
  cv::Mat grey, binary, work;
};
PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert, PrepareBuffers& buffers);
// As above; `counted`, where given: the counts of the square's grey levels
// (CountGreyLevels of `square`, or of its grey where it is a colour square)
// known already, not counted again.
PreparedSquare PrepareSquare(const cv::Mat& square, const GreyHistogram* counted, int threshold, bool invert,
                             PrepareBuffers& buffers);
// The second look: the grey square cleaned of specks (3x3 median), its
// lighting ramp taken away (the square's middle keeps its grey), smoothed
// (5x5 Gaussian), thresholded at `threshold` or, with 0 (automatic),
// between the two groups' means (from Otsu's level), inverted when asked
// and opened. Without `flattenLighting` the lighting stays (where the
// square's border is not the ground round the part).
PreparedSquare PrepareSquareSmoothed(const cv::Mat& square, bool invert, int threshold = 0);
// What the smoothed looks at one grey square share, whatever their level,
// side and lighting: the square's noise and its cleaned picture (before
// the lighting is taken away), made by the first of them and taken by the
// next (a caller's, for one square: `made` false until the first look);
// and the smoothed square with its grey levels, with the lighting taken
// away ([1]) or left ([0]), made by the first look that smooths it so (a
// later look at another level or side splits it alone).
struct SmoothingStart {
  bool made = false;
  double noise = 0.0;
  cv::Mat cleaned;
  bool smoothedMade[2] = {false, false};
  cv::Mat smoothed[2];
  GreyHistogram smoothedHistogram[2] = {};
  // For another square: nothing made yet.
  void Forget() { made = smoothedMade[0] = smoothedMade[1] = false; }
};
// `start`, where given, holds (or gets) what `square`'s smoothed looks
// share.
PreparedSquare PrepareSquareSmoothed(const cv::Mat& square, bool invert, PrepareBuffers& buffers, int threshold = 0,
                                     bool flattenLighting = true, SmoothingStart* start = nullptr);
// False for type 13 with a name none of the special recognisers has.
bool IsKnownRecognizer(int recognitionType, const std::string& packageName);

// Best normalised-correlation match of the template over the whole image.
// Writes the score (1 = perfect) and the offset of the match from the middle
// of the image in whole pixels; returns the rectangle around the match.
// Not found (nothing written) for an empty or larger template, a template
// without contrast, or when no place scores `acceptScore`.
cv::RotatedRect MatchTemplateFind(smt::Machine& machine, const cv::Mat& image, const cv::Mat& templ, double& score,
                                  int& offsetX, int& offsetY, double acceptScore = kTemplateAcceptScore);

}  // namespace smt::vision
