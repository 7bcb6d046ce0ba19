#pragma once
// Hand-measured answers for the bottom-camera picture sets bottom-tiny-chips,
// bottom-grey-nozzle and bottom-pink-ground of the camera pictures: for each
// picture the part's package (its nominal body), the body's centre, turn and
// sides as measured, and the greys of body and ground an operator's level
// lies between. Pictures of an empty nozzle are answers too: nothing to find.
//
// How each answer was measured, once: the picture's grey (OpenCV's BGR to
// grey) smoothed by a Gaussian of sigma 1 px; a first outline from the
// smallest rectangle round the body's blob (thresholded after a 5x5 blur)
// or, where the blob holds something else, drawn by eye; then each of the
// body's four sides re-measured at its steepest grey step: profiles 0.25 px
// apart across the side, every pixel along its middle 80 %, the largest
// step from body to ground over 2 px (its peak placed by a parabola through
// the three samples round it), reaching 3-6 px either side of the first
// outline; a straight line through each side's points (least squares,
// points more than 1.5 px off dropped, three passes), and the whole done
// three times from its own answer. Centre: the mean of the four lines'
// crossings; turn: the mean direction of the four sides (the short ones
// less 90 degrees), degrees clockwise on the picture, of the body's long
// side; sides: between opposite lines. Where something bright touches a
// side (the nozzle tip's lit bore beside a chip), that side is measured
// only where it is clear, its direction taken from the side opposite; where
// none of it is clear, it is put at the body's width (or length) as
// measured on the clear pictures of the set, and the answer is bounded
// (AnswerBounds: the centre within the given half sides along and across
// the body, the turn within the given degrees). Every outline was drawn
// over its picture (enlarged 5-10 times, the points of each side marked)
// and checked by eye: it lies on the body's edges to about a pixel.
// Greys: the median grey (after the 5x5 blur) inside the middle three
// quarters of the body, and in a band 4-10 px outside it; the operator's
// level is their middle.
#include "tests/vision/LookTally.h"

namespace visiontest {

enum class PictureKind { Chip, Soic, Dpak, Sot23, Sot89, Diode, EmptyNozzle };

struct PictureAnswer {
  const char* file;  // inside the camera pictures' folder
  PictureKind kind;
  double lengthMm, widthMm;  // the package's nominal body
  double cx, cy, turn;       // pixels of the picture; degrees
  double longPx, shortPx;    // the body as measured
  int bodyGrey, groundGrey;
  bool darkPart;
  AnswerBounds bounds = {};
};

// bottom-tiny-chips: crops of about 400x450 px, 0603 chips (1.6 x 0.8 mm,
// white from below) on a green nozzle tip whose dark bore shows a lit
// crescent beside the chip. Scale from the set's upp.txt: 0.03957784 mm a
// pixel across, 0.03916449 down (25.27 and 25.53 px/mm); the looks take
// their mean (a 1 % difference, 0.01 mm at the largest offset here). The
// chips measure 39.7-41.8 x 21.6-22.7 px where all four sides are clear
// (1.56-1.65 x 0.85-0.89 mm: the white blooms a little). Five pictures
// have the crescent joined to one side (077..072 below): there the width
// (22.0 px) or length (40.5 px) of the clear ones is taken for that side,
// and the answer bounded by half a pixel across, or a pixel along, and
// half a degree. Two pictures show the nozzle with no part.
inline constexpr double kTinyChipsPixelsPerMm = 25.40;
inline constexpr PictureAnswer kTinyChipsAnswers[] = {
    {"bottom-tiny-chips/bv_source_1636448969691496900.png", PictureKind::Chip, 1.6, 0.8, 210.3, 227.9, 89.26, 41.7, 22.6, 255, 74, false},
    {"bottom-tiny-chips/bv_source_1636448974675963400.png", PictureKind::Chip, 1.6, 0.8, 210.3, 227.9, 89.37, 41.8, 22.7, 255, 73, false},
    {"bottom-tiny-chips/bv_source_1636449018116116900.png", PictureKind::Chip, 1.6, 0.8, 200.3, 233.4, 47.22, 39.7, 21.7, 255, 75, false},
    {"bottom-tiny-chips/bv_source_1636449046548294400.png", PictureKind::Chip, 1.6, 0.8, 200.2, 233.4, 47.24, 39.8, 21.7, 255, 76, false},
    {"bottom-tiny-chips/bv_source_1636449047556235900.png", PictureKind::Chip, 1.6, 0.8, 187.0, 202.9, 22.11, 39.8, 21.7, 255, 76, false},
    {"bottom-tiny-chips/bv_source_1636449049143010300.png", PictureKind::Chip, 1.6, 0.8, 197.7, 177.8, 41.62, 40.5, 23.0, 255, 102, false, {1.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449050805217500.png", PictureKind::EmptyNozzle, 1.6, 0.8, 0, 0, 0, 0, 0, 0, 0, false},
    {"bottom-tiny-chips/bv_source_1636449051588432300.png", PictureKind::EmptyNozzle, 1.6, 0.8, 0, 0, 0, 0, 0, 0, 0, false},
    {"bottom-tiny-chips/bv_source_1636449068004891600.png", PictureKind::Chip, 1.6, 0.8, 231.1, 191.6, 81.37, 40.4, 22.0, 255, 73, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449070148495400.png", PictureKind::Chip, 1.6, 0.8, 199.2, 237.1, 33.38, 40.2, 22.0, 255, 79, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449070902101200.png", PictureKind::Chip, 1.6, 0.8, 189.9, 178.1, 23.80, 40.3, 22.0, 255, 88, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449072644273800.png", PictureKind::Chip, 1.6, 0.8, 218.3, 185.2, 26.47, 40.5, 24.0, 255, 97, false, {1.0, 0.5, 0.5}},
};

}  // namespace visiontest
