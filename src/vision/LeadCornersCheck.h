#pragma once
// A lead-row type's own result (the rectangle round the sharpest corners of
// the layout of its blobs: leads on one, two or four sides) held to the
// part's body. The corners are only the part's where the blobs they come
// from are its leads: a lead's shadow lit on a few leads of a row, a scrap
// of the body a level cuts into pieces, or the nozzle's rim beside the body
// sets corners of their own, and the rectangle through them lies off the
// body's middle by a lead's reach or more. The body alone (the part opened
// apart from its leads and their shadows) is the second measure: where one
// shows, its middle is the part's within what a lead row's span may lie off
// it (a lead's highlight is not its middle, a row's shadows reach unevenly).
// Where the level leaves no body at all (the part's side holds only the
// leads' glints), a rectangle smaller than the package on both sides whose
// inside is of another grey than the ground round the package (a body the
// level puts on the ground's side) holds glints on that body: of leads bent
// under it (J leads), each lit at one end, whose corners say nothing of the
// body's middle. (Pads on the ground itself, with the ground's grey between
// them, are the part's leads.)
#include <opencv2/core.hpp>

namespace smt::vision {

// The body alone measures the middle where it is at least this share of
// the package's side each way (smaller, it is a scrap, not the body).
inline constexpr double kLeadBodyLeastShare = 0.5;
// The found middle may lie this far from the body alone's (mm).
inline constexpr double kLeadBodyCentreMm = 0.2;
// The grey within the corners (this share of the found rectangle) against
// the ground's between these shares of the package's outline: a body where
// the two lie apart by this share of the way from the ground to the level.
inline constexpr double kLeadInnerShare = 0.6;
inline constexpr double kLeadGroundFrom = 1.15, kLeadGroundTo = 1.35;
inline constexpr double kLeadBodyGreyShare = 0.5;

// The found turn may lie this far (degrees) from the body alone's, and a
// pixel and a half over the found rectangle's length more (its corners
// step by whole pixels).
inline constexpr double kLeadBodyTurnDeg = 0.75;
inline constexpr double kLeadBodyTurnStepPx = 1.5;

enum class LeadCornersVerdict {
  Agrees,      // the body's middle is the found one, or nothing tells
  OffBody,     // a body shows, its middle elsewhere than the found one
  TurnedOffBody,  // a body shows, its edges at another turn than the found one
  InsideBody,  // no body; the corners lie on a body within the package's outline
};

// `found`: the type's result (pixels); `body`: the body alone's smallest
// rectangle, or nullptr where the level leaves none; `longPx`, `shortPx`:
// the package's sides at the camera's scale; `slackPx`: what an outline's
// sides may differ from the package's by a pixel's edge; `grey`: the grey
// square (nullptr: the corners with no body beside them are not judged),
// `level` the look's level; `bodyTurnDeg`: where given, the body's turn
// (from its straight edges where they tell one, else its rectangle's).
//
// The corners of a lead layout are the part's turn only where the rows lie
// square to the body: lead rows whose tips lie on lines turned against the
// body (leads bent unevenly along their rows, a part seen a little askew)
// turn the rectangle round their corners with them, a degree or more off
// the body's edges, its middle still the body's. Where the body is no scrap
// and its turn is given, the found turn is held to it.
LeadCornersVerdict JudgeLeadCorners(const cv::RotatedRect& found, const cv::RotatedRect* body, double longPx,
                                    double shortPx, double pixelsPerMm, double slackPx, const cv::Mat* grey = nullptr,
                                    int level = 0, const double* bodyTurnDeg = nullptr);

}  // namespace smt::vision
