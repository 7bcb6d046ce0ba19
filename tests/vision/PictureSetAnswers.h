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

enum class PictureKind { Chip, Soic, Dpak, Sot23Five, Diode, EmptyNozzle };

struct PictureAnswer {
  const char* file;  // inside the camera pictures' folder
  PictureKind kind;
  double lengthMm, widthMm;  // the package's nominal body
  double cx, cy, turn;       // pixels of the picture; degrees
  double longPx, shortPx;    // the body as measured
  int bodyGrey, groundGrey;
  bool darkPart;
  AnswerBounds bounds = {};
  // A part picked as it should be: lying flat on the nozzle, one face in
  // view (a part on its side or tilted is not).
  bool flat = true;
};

// bottom-tiny-chips: crops of about 400x450 px, 0603 chips (1.6 x 0.8 mm,
// white from below) on a green nozzle tip whose dark bore shows a lit
// crescent beside the chip. Scale from the set's upp.txt: 0.03957784 mm a
// pixel across, 0.03916449 down (25.27 and 25.53 px/mm); the looks take
// their mean (a 1 % difference, 0.01 mm at the largest offset here). The
// chips measure 39.7-41.8 x 21.6-22.7 px where all four sides are clear
// (1.56-1.65 x 0.85-0.89 mm: the white blooms a little). Five pictures
// have the crescent joined to one side (077..072 below): there the width
// (22.0 px) of the clear ones is taken for the long side it touches and
// the answer bounded by half a pixel across and half a degree; on two of
// them (049143..., 072644...) it covers the chip's end too, whose place is
// taken from the length of the clear ones (40.5 px), bounded by a pixel
// along. Two pictures show the nozzle with no part.
inline constexpr double kTinyChipsPixelsPerMm = 25.40;
inline constexpr PictureAnswer kTinyChipsAnswers[] = {
    {"bottom-tiny-chips/bv_source_1636448969691496900.png", PictureKind::Chip, 1.6, 0.8, 210.3, 227.9, 89.26, 41.7, 22.6, 255, 74, false},
    {"bottom-tiny-chips/bv_source_1636448974675963400.png", PictureKind::Chip, 1.6, 0.8, 210.3, 227.9, 89.37, 41.8, 22.7, 255, 73, false},
    {"bottom-tiny-chips/bv_source_1636449018116116900.png", PictureKind::Chip, 1.6, 0.8, 200.3, 233.4, 47.22, 39.7, 21.7, 255, 75, false},
    {"bottom-tiny-chips/bv_source_1636449046548294400.png", PictureKind::Chip, 1.6, 0.8, 200.2, 233.4, 47.24, 39.8, 21.7, 255, 76, false},
    {"bottom-tiny-chips/bv_source_1636449047556235900.png", PictureKind::Chip, 1.6, 0.8, 187.0, 202.9, 22.11, 39.8, 21.7, 255, 76, false},
    {"bottom-tiny-chips/bv_source_1636449049143010300.png", PictureKind::Chip, 1.6, 0.8, 197.3, 178.2, 41.67, 40.5, 22.0, 255, 103, false, {1.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449050805217500.png", PictureKind::EmptyNozzle, 1.6, 0.8, 0, 0, 0, 0, 0, 0, 0, false},
    {"bottom-tiny-chips/bv_source_1636449051588432300.png", PictureKind::EmptyNozzle, 1.6, 0.8, 0, 0, 0, 0, 0, 0, 0, false},
    {"bottom-tiny-chips/bv_source_1636449068004891600.png", PictureKind::Chip, 1.6, 0.8, 231.1, 191.6, 81.37, 40.4, 22.0, 255, 73, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449070148495400.png", PictureKind::Chip, 1.6, 0.8, 199.2, 237.1, 33.38, 40.2, 22.0, 255, 79, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449070902101200.png", PictureKind::Chip, 1.6, 0.8, 189.9, 178.1, 23.80, 40.3, 22.0, 255, 88, false, {0.0, 0.5, 0.5}},
    {"bottom-tiny-chips/bv_source_1636449072644273800.png", PictureKind::Chip, 1.6, 0.8, 217.9, 186.1, 26.42, 40.5, 22.0, 255, 98, false, {1.0, 0.5, 0.5}},
};

// bottom-grey-nozzle: about 1285x729 px, grey (some tinted), chips on a
// nozzle whose bright rim shows round or beside the part; 57.77 px/mm (the
// set's upp.txt: 0.01731 mm a pixel both ways). No picture shows an empty
// nozzle. Chips white from below (0805 and 0603, one 0402), one SOD-123
// diode (a grey body with a black rim, lighter than the dark ground, and
// bright terminals: the answer is the body's outer edge, 2.42 x 1.64 mm).
// Bounded: 1 (the chip's lower side shows a grey band of its side face and
// the rim's debris: that edge from a few clear points, and the chip's ends
// lean 3 degrees off its long sides: the turn of the long sides, within
// 1.5 degrees); 4 (an 0603 picked on its side, 1.62 x 0.44 mm: the turn of
// its long sides, its ends 3-5 degrees off); 6 (a chip not lying flat: its
// long sides 4 degrees apart, its left end's face in view: centre within
// 2 px, turn within 2 degrees); 8 and 9 (a tall chip seen tilted, two of
// its faces in view: no outline is the body's; the outline round both,
// within 15 px along and 10 across and 4 degrees); 10 (an 0402 whose lower
// end joins a bright blob of the rim: that end put at the length its
// other measures give, 61 px; its ends 5 degrees off its long sides).
// Where the four sides' directions spread (3), the turn is their mean and
// bounded by its distance from the long sides' mean. On 0 they spread 2
// degrees (its ends lean off its long sides): its turn is its long sides',
// measured by points placed along both long edges: on the picture's grey
// (OpenCV's BGR to grey, not smoothed), down every second column where
// the edge is clear, the point where the grey crosses halfway between the
// ground (the lowest grey within 8 px outside the edge) and the edge's
// first crest (the highest within 4 px inside), between the two pixels
// either side of it; the upper edge x 578-672 (48 points), the lower one
// where no debris of the rim touches it, x 576-612 and 664-672 (24
// points); a least-squares line through each edge's points. The upper edge
// turns -1.85 degrees (the slope's standard error 0.11), the lower one
// -2.06 (0.17); drawn over the picture enlarged 7 times, the points and
// both lines lie on the edges. The turn is their mean, -1.96, bounded by
// 0.3 degrees (half their difference and both errors); the centre stays
// the four sides' as measured.
// Re-measured and kept (measure_outline, tests/vision/measure): on 1 the
// ends turn -4.64 and -4.48 degrees, the clear long side -1.33; on 10 the
// ends -50.0 and -50.6, the long sides -44.2 and -42.4. Neither outline is
// a rectangle, so no turn is the body's to better than the bounds given.
inline constexpr double kGreyNozzlePixelsPerMm = 1.0 / 0.01731;
inline constexpr PictureAnswer kGreyNozzleAnswers[] = {
    {"bottom-grey-nozzle/bv_source_4360311608439531857.png", PictureKind::Chip, 2.0, 1.25, 625.4, 347.9, -1.96, 110.6, 70.7, 197, 38, false, {0.0, 0.0, 0.3}},
    {"bottom-grey-nozzle/bv_source_4361413251124942768.png", PictureKind::Chip, 1.6, 0.8, 648.3, 351.2, -1.39, 86.6, 49.1, 255, 36, false, {0.0, 1.0, 1.5}},
    {"bottom-grey-nozzle/bv_source_4363532171995334299.png", PictureKind::Diode, 2.7, 1.6, 640.8, 364.1, -89.86, 140.1, 94.8, 77, 31, false},
    {"bottom-grey-nozzle/bv_source_4368415751889157930.png", PictureKind::Chip, 1.6, 0.8, 619.3, 352.0, -89.16, 84.6, 46.6, 255, 36, false, {0.0, 0.0, 0.55}},
    {"bottom-grey-nozzle/bv_source_4369673053077309393.png", PictureKind::Chip, 1.6, 0.8, 640.2, 377.6, 50.83, 93.5, 25.2, 251, 33, false, {0.0, 0.0, 0.5}, false},
    {"bottom-grey-nozzle/bv_source_4375205515025294538.png", PictureKind::Chip, 1.6, 0.8, 643.5, 361.1, 87.79, 86.1, 46.5, 255, 53, false},
    {"bottom-grey-nozzle/bv_source_4377414785785928329.png", PictureKind::Chip, 1.6, 0.8, 667.5, 376.8, 5.01, 104.2, 52.5, 254, 30, false, {2.0, 2.0, 2.0}, false},
    {"bottom-grey-nozzle/bv_source_4377491708124801286.png", PictureKind::Chip, 2.0, 1.25, 650.5, 366.1, -1.54, 123.7, 79.2, 212, 33, false},
    {"bottom-grey-nozzle/bv_source_4663574052996577357.png", PictureKind::Chip, 2.0, 1.25, 644.1, 336.2, 84.80, 131.3, 97.4, 164, 32, false, {15.0, 10.0, 4.0}, false},
    {"bottom-grey-nozzle/bv_source_5021549899637599118.png", PictureKind::Chip, 2.0, 1.25, 626.4, 360.5, -13.86, 133.2, 94.1, 135, 30, false, {15.0, 10.0, 4.0}, false},
    {"bottom-grey-nozzle/bv_source_5034491501668155601.png", PictureKind::Chip, 1.0, 0.5, 636.0, 360.7, -43.38, 61.2, 34.6, 238, 28, false, {2.0, 1.0, 2.5}},
};

// bottom-pink-ground: 800x600 colour, dark parts on a dark green nozzle
// over a light, busy pink ground: QSOP-20 (8.65 x 3.9 mm body), DPAK
// (TO-252), SOT-23-5 and 0805 chips (a light ceramic middle between dark
// terminals). One QSOP-20 (8289...) shows 12 % larger than the others
// (455.7 x 201.8 px; its lead pitch 34.2 px against 30.5-30.7 on two others,
// the strongest period of the grey along each lead row): nearer the lens or
// at another zoom. The set's scale is kept for it, as a machine's camera
// would keep it: the run is handed the QSOP-20's package and sees a body
// 10 % larger. No picture shows an empty nozzle. The set has no scale file:
// the bodies give 46-50 px/mm (QSOP-20 409 x 180 px; the DPAK's moulding
// 327-329 x 291 px for 6.5 x 6.1 mm; 0805 97 x 61 px), and 48.0 is taken.
// QSOP-20, SOIC, SOT-23-5: the body's blob at grey 60 opened with a disc of
// 41 (25 for the SOT) so that the leads fall away. SOT-23-5 19: its right
// side lies against its lead roots' dark; that side is put at the width of
// the other two (70.2 px) and the answer bounded by 0.7 px across.
// SOT-23-5 turns: the SOT looks alike only after a whole turn, so its turn
// names the side of its leads: the direction of the long side such that a
// quarter turn on (clockwise on the picture) points from the row of two
// leads to the row of three (the side counted by eye on each picture:
// 2236... three below, 7358... three up and left, 7936... three to the
// right); the long side's direction as measured.
// 0805: the outline of the two dark terminals (their blobs at grey 70), the
// long sides measured only along the terminals (the light middle has no
// step to the light ground); a thin lit edge of the chip's side face shows
// beyond one long side (the chip is seen a little from the side) and is
// left out. The terminals' grey is the body's grey; the four sides' turns
// spread by up to 0.7 degree: bounded by half a degree. Chip 8 lies 1.7 mm
// off the camera's middle, its end outside the run's square.
// DPAK: the answer is the black moulding's outline, without the metal tab.
// The grey tab reaches 62-70 px (1.3-1.45 mm) beyond the moulding's edge on
// the tab's side; the package's size as a job gives it, 6.5 x 6.1 mm, is the
// package drawing's moulded body (6.35-6.73 by 5.97-6.22 mm), whose tab
// stands out of it by about a millimetre more: the moulding measures
// 291-295 px across (6.1 mm at the set's scale), the moulding with its tab
// some 355 px (7.4 mm), which no size of the package describes. The turn
// names the side of the tab: the tab lies a quarter turn anticlockwise on
// the picture from the long side's direction. Re-measured by the method
// above (measure_outline, tests/vision/measure: steepest step, reach 5 px,
// the first outline the moulding), all four sides along their middle 80 %:
// on the tab's side the steps kept are the moulding's edge against the
// ground beside the tab and where the tab leaves it (the line of the
// notches). The sides' directions spread by 0.69, 1.08, 1.00, 1.42 and 1.28
// degrees (pictures 1, 2, 10, 12, 17 of the set): each turn is their mean,
// bounded by half the spread. Across: the tab's side measured only at its
// corners (against the ground) or only along its middle (against the tab),
// with its direction the leads' side's, moves the centre by 0.95 px at most
// (bounded by 1 px; 0.5 px on 10, where it moves by under 0.5 px);
// along: the two ends are clean (0.37-0.67 px rms), bounded by 1 px. DPAK
// 12: the leads' side is measured only left of the lead that joins it (0.1
// to 0.6 of its length: over the whole of it, it turns 1 degree off the
// ends), and there the moulding's corners on the tab's side stand 8-11 px
// beyond the line of notches (the notch line 287.3 px from the leads' side,
// the corners' line 295.2-298.5 as measured with a reach of 3 or 4 px): the
// centre midway, 2.25 px toward the tab from the notch line's outline,
// bounded by 3.5 px across (which holds both). Each outline was drawn over
// its picture, whole and its corners enlarged 8 times, and checked by eye.
// The old answers (the centre midway between the moulding and the tab's end,
// bounded by 34 px across) lay 32 px (35.7 on DPAK 12) toward the tab from
// these; their moulding agreed with these within 0.1, 1.3, 0.8, 1.9 and
// 0.9 px across and 0.05-0.31 degree.
// QSOP-20s 0 (1294...) and 4 (2641...), re-measured: the turn is the
// moulding's, which the package's size describes, and its lead rows' roots
// agree with it. The moulding's sides by the method above (measure_outline,
// tests/vision/measure): on 0 the long sides -29.41 and -29.22 degrees, the
// left end -29.30; its right end (-26.92) has a lit bevel whose outer edge
// takes the steepest step, and is left out; on 4 the long sides -10.62 and
// -10.86, the ends -11.15 and -10.19. The lead rows: each lead shows as two
// dark blobs beyond its long side (its root by the body, its foot beyond a
// lit knee), the blobs at grey 70 in the bands 3-24 px and 32-62 px out of
// the moulding, each blob's centroid, a line through each row. The roots'
// rows (ten leads each, 0.2-0.4 px rms about their lines) turn -29.10 and
// -28.88 (0), -10.77 and -10.60 (4): within 0.4 degree of the moulding.
// The feet are bent, each its own way (2.5-4 px rms about their rows'
// lines; one row 1.4 degrees off the other on 0): they are no outline of the
// part, and were what the earlier measure (about -30.6 and -9.2, the two
// blobs of a lead taken as one) saw. Turns: 0 -29.15 +- 0.3 (the long sides,
// the left end and the roots' rows), 4 -10.70 +- 0.5 (the four sides' mean,
// bounded by the ends' spread, which holds the roots' rows); the centres as
// measured before (the four sides move them by under 0.1 px on 4; on 0 by
// 0.8 px along only with the bevelled end in). Both drawn over their
// pictures with the lead blobs' centroids marked, and checked by eye: the
// turn moved 0.75 degree (0) and 0.70 (4) from the old midway answers.
inline constexpr double kPinkGroundPixelsPerMm = 48.0;
inline constexpr PictureAnswer kPinkGroundAnswers[] = {
    {"bottom-pink-ground/Capture_Up_1294756592168871654.png", PictureKind::Soic, 8.65, 3.9, 383.3, 314.3, -29.15, 407.7, 180.0, 35, 156, true, {0.0, 0.0, 0.3}},
    {"bottom-pink-ground/Capture_Up_159502820422660958.png", PictureKind::Dpak, 6.5, 6.1, 402.35, 311.42, 67.19, 329.2, 295.3, 69, 143, true, {1.0, 1.0, 0.35}},
    {"bottom-pink-ground/Capture_Up_1880106093336954043.png", PictureKind::Dpak, 6.5, 6.1, 430.13, 326.05, -22.18, 327.8, 293.7, 57, 145, true, {1.0, 1.0, 0.55}},
    {"bottom-pink-ground/Capture_Up_2236507058145875953.png", PictureKind::Sot23Five, 2.9, 1.6, 441.4, 309.7, 10.97, 135.0, 70.4, 33, 85, true},
    {"bottom-pink-ground/Capture_Up_2641821462368831431.png", PictureKind::Soic, 8.65, 3.9, 421.2, 321.6, -10.70, 407.4, 180.5, 39, 152, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_3024898938612083987.png", PictureKind::Chip, 2.0, 1.25, 384.8, 304.2, -48.64, 97.7, 60.7, 57, 143, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_3304887916985094205.png", PictureKind::Chip, 2.0, 1.25, 391.0, 296.7, 72.65, 97.0, 60.7, 56, 143, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_3582963974999709030.png", PictureKind::Soic, 8.65, 3.9, 377.8, 321.4, -2.69, 406.7, 180.3, 36, 145, true},
    {"bottom-pink-ground/Capture_Up_4061871091946979702.png", PictureKind::Chip, 2.0, 1.25, 481.9, 308.5, -48.31, 97.5, 59.8, 58, 158, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_4356971287049742849.png", PictureKind::Soic, 8.65, 3.9, 399.9, 321.3, -60.17, 410.9, 180.9, 35, 147, true},
    {"bottom-pink-ground/Capture_Up_5585422056779875854.png", PictureKind::Dpak, 6.5, 6.1, 433.10, 322.20, -41.64, 328.3, 292.5, 61, 155, true, {1.0, 0.5, 0.5}},
    {"bottom-pink-ground/Capture_Up_600673690070815535.png", PictureKind::Soic, 8.65, 3.9, 393.1, 317.0, 89.95, 408.4, 181.0, 35, 125, true},
    {"bottom-pink-ground/Capture_Up_6151083447661238644.png", PictureKind::Dpak, 6.5, 6.1, 471.31, 325.70, -22.20, 326.3, 291.5, 58, 139, true, {1.0, 3.5, 0.7}},
    {"bottom-pink-ground/Capture_Up_6303226325970965998.png", PictureKind::Chip, 2.0, 1.25, 393.8, 292.0, -43.37, 97.5, 61.0, 58, 140, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_6325451783807385868.png", PictureKind::Chip, 2.0, 1.25, 342.1, 305.1, -48.65, 97.1, 60.7, 54, 140, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_6524222362423368445.png", PictureKind::Chip, 2.0, 1.25, 396.5, 299.7, 18.92, 97.4, 61.1, 58, 136, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_6566575328182087522.png", PictureKind::Soic, 8.65, 3.9, 391.3, 313.8, -78.04, 408.2, 180.8, 35, 132, true},
    {"bottom-pink-ground/Capture_Up_7170723309926253890.png", PictureKind::Dpak, 6.5, 6.1, 430.94, 274.56, -22.11, 326.2, 292.8, 58, 156, true, {1.0, 1.0, 0.65}},
    {"bottom-pink-ground/Capture_Up_7358522626668258812.png", PictureKind::Sot23Five, 2.9, 1.6, 419.4, 294.8, 115.51, 136.5, 70.0, 34, 137, true},
    {"bottom-pink-ground/Capture_Up_7936560646521340136.png", PictureKind::Sot23Five, 2.9, 1.6, 340.7, 310.6, -108.75, 135.4, 70.2, 32, 122, true, {0.0, 0.7, 0.3}},
    {"bottom-pink-ground/Capture_Up_8289630693522889214.png", PictureKind::Soic, 8.65, 3.9, 398.2, 303.3, 72.67, 455.7, 201.8, 35, 118, true},
    {"bottom-pink-ground/Capture_Up_8624924767666567682.png", PictureKind::Chip, 2.0, 1.25, 392.8, 284.2, -35.98, 97.2, 60.6, 57, 133, true, {0.0, 0.0, 0.5}},
    {"bottom-pink-ground/Capture_Up_8918185100959429545.png", PictureKind::Chip, 2.0, 1.25, 382.0, 300.2, -9.48, 97.3, 61.5, 58, 149, true, {0.0, 0.0, 0.5}},
};

}  // namespace visiontest
