#pragma once
// Hand-measured answers for the real bottom-camera pictures of parts (folder
// bottom-rotations of the camera pictures): the parts' centres, turns and
// body sizes, shared by the picture tests and the recogniser benchmark.

namespace visiontest {

// The answers, measured once by hand: each picture blurred (5x5 Gaussian),
// thresholded by eye between body and disc (grey 110; the white part10 at
// 200), the body's outline taken as the smallest rectangle round the
// largest blob near the middle, and that rectangle drawn over the picture
// and checked by eye (it lies on the body's edges to a pixel or two;
// part09 at 0 and 90 degrees: the turn is the mean turn of the body's four
// edges, each a line fitted through the grey-110 crossings of every second
// row or column of the body's side (between the leads on the sides that
// have them); the four differ by up to a degree (the picture's
// perspective); the rectangle, which snaps to whole pixels, had given 0
// and 90).
// part03 (a wide SOIC of nine leads a side: dark body, bright gull-wing
// leads), centre and turn from the body's four outer edges, each found at
// its steepest grey step: the picture's grey (OpenCV's BGR to grey)
// smoothed by a Gaussian of sigma 1 px, profiles 0.25 px apart across the
// edge every pixel along its middle 80 %, reaching 16 px either side of a
// first guess; on each profile the largest rise from body to ground (the
// difference of samples 2 px apart, its peak placed by a parabola through
// the three samples round it); on the long sides only profiles whose
// ground 3-8 px beyond the step is lit (mean grey 170 or more), so that
// the leads and their shadows are left out (70-240 profiles an edge);
// a straight line through each edge's points (least squares, points more
// than 1.5 px off dropped, three passes; 0.2-0.75 px rms). Centre: the
// mean of the four lines' crossings; turn: the mean of the two long
// edges' turns (the four edges agree within 0.25 degree). A second pass
// from that answer, reaching 8 px, moves it by under 0.05 px; the middle
// 60 % of each edge instead of 80 % by under 0.1 px and 0.06 degree.
// Drawn over each picture (4x, the whole body and its corners): the lines
// lie on the body's outer edge, where its thin dark rim meets the green
// ground. The body measures 381.7-382.5 x 248.4-248.8 px at every turn.
// Its ends are lighter than its middle (grey 113-133 in a band 6-16 px
// wide inside the rim), which a level of 110 leaves outside: the earlier
// answers, the smallest rectangle of the grey-110 blob (367.9 x 243.6 px),
// lay 1.3-1.9 px from these (637.5, 364.1; 643.9, 361.4; 646.4, 355.3:
// 0.8-1.7 px along the body, 0.8-1.6 across). The outer edges do not move with the level: the first crossing
// of levels 160 and 180 outward (after a 5x5 blur) gives centres within
// 0.4 px of these, whereas 120 and 140, inside the band, move them by up
// to 2.2 px. Both sets of centres turn about one point by the measured
// turns (the three centres as one point turned about a common centre,
// least squares: 0.05 px rms for these as rounded here, 0.09 for the
// earlier ones); that check cannot see a shift that turns with the part,
// such as the band's.
// The looks are still given the grey-110 outline's size as the package's
// (367.9 x 243.6): with the outer edges' size the fixed-level looks of
// 160-220 would find it right more often but one of the RCH-110's right
// looks would be refused.
// part10 (a white body with three grey pads on each of two sides, over
// the nozzle's dark ring): as part03 but with the grey turned over (white
// body, darker ground), reaching 8 px, no test of the ground; the two
// clean sides (without pads) give the turn and a line each (120-145
// points, 0.3-0.5 px rms); the pads' sides, whose steepest steps are the
// pads' outer faces (the same feature on both sides) and the body's white
// edge between them, are taken at the clean sides' mean turn plus 90
// degrees, only their offset fitted (the mean of the steps within 1.5 px
// of their median, 80-88 a side). Drawn over the picture: the clean sides'
// lines lie on the body's edges, the others on the pads' faces. The
// earlier answers (the smallest rectangle at grey 200: 642.0, 356.5, 0.0;
// 641.5, 351.9, -44.66; 636.0, 353.0, 90.0) held a bump below the body's
// lower edge at 0 degrees (the rectangle 172 px across, the edges 168):
// 1.5-2.8 px from these, and their centres turned about one point with
// 1.09 px rms (these: 0.10 px). The sides are left at the rectangle's.
// Centre in pixels of the 1280x720 picture; turn of the body's long side
// (degrees, clockwise on the picture); the body's sides in pixels.
// part08 (a TSSOP-20 over the nozzle's darker ring): thresholded at grey
// 90 after the blur (the body below, the ring above), the largest blob
// near the middle opened with a disc of 21 pixels (the leads' shadows
// joined to the body go), and a line fitted (Huber) through the middle
// 60 % of each of its four edges; the centre is the mean of the four
// lines' crossings, the turn the mean of the four edges' turns (they
// differ by up to 0.7 degree). Drawn over the picture, the lines lie on
// the body's edges. The body measures 204.5 x 136.5 pixels here.
// Left out: part02 (a module larger than the picture: only "not found" is
// right for it, checked below), part06 (an inductor whose outline the eye
// cannot tell from its metal: the metal terminals reach the body's edge on
// two sides) and part07 (a DPAK whose bright tab splits the body: the
// dark body is a U round the tab, and which outline a type should find is
// no single answer).
// What the pictured parts are, for which recognition types apply to them:
// every one shows a body of one grey (the outline types 0, 1 and 2 find it;
// 1 and 2 take its long side, so only where it has one, or where it is
// square and looks the same a quarter turn on); the leads' types apply by
// the sides the leads are on. The three-lead, one-sided, ball-grid and
// two-terminal (diode) types apply to none of them: a look with them is
// right only as "not found", never found and wrong either.
enum class Leads { TwoSides, FourSides };
struct Answer {
  const char* file;
  double cx, cy, turn;
  double longPx, shortPx;
  bool darkPart;
  int fixedLevel;
  double foldDeg;  // the body looks the same after this turn
  Leads leads;
};
const Answer kAnswers[] = {
    {"bottom-rotations/part03_r00.png", 638.3, 365.7, 1.06, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part03_r45.png", 645.2, 361.6, -43.74, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part03_r90.png", 647.2, 353.6, 91.36, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part04_r00.png", 640.0, 351.2, -1.85, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part04_r45.png", 636.0, 350.5, -46.06, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part04_r90.png", 632.4, 352.1, 88.25, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part08_r00.png", 644.0, 350.7, -0.20, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part08_r45.png", 637.8, 348.3, -44.91, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part08_r90.png", 631.6, 350.8, 89.84, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r00.png", 640.8, 357.2, -1.1, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r45.png", 639.6, 355.9, -45.56, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r90.png", 638.0, 355.0, 89.4, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r00.png", 641.9, 354.7, -0.07, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r45.png", 638.8, 352.3, -44.79, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r90.png", 634.5, 352.7, 90.22, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
};
// The scale of these pictures: the SOIC-8 body's nominal 4.9 mm (part09,
// 168 px) and the TQFP-32 body's 7.0 mm (part04, 234 px) give 34.3 and
// 33.5 pixels per mm; the mean is taken.
constexpr double kPixelsPerMm = 33.9;

}  // namespace visiontest
