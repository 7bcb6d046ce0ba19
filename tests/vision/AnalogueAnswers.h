#pragma once
// Hand-measured answers for the analogue bottom-camera captures of parts
// (folder bottom-analog of the camera pictures, 720x480 grey, through a
// capture card).
//
// The capture's pixels are not square: the steel ruler's half-millimetre
// marks lie 12.25 px apart across the picture (24.5 px/mm, captures
// 233136-233201) and 11.05 px apart down it (22.1 px/mm, captures
// 233105-233121). Every capture is therefore first stretched down to
// square pixels (480 rows -> 532, linear), and all figures below are in
// pixels of the stretched capture, at 24.5 px/mm both ways. The QFP's body,
// a square, measures 248 x 247 px there at every turn, which checks the
// stretch.
//
// The nozzle's centre, taken as the centre of the dark nozzle's enclosing
// circle (threshold by Otsu, the largest dark blob in the middle) on the
// four bare-nozzle captures 232056-232113, lies at (417, 277) within a
// pixel and a half; the captures are cut to the square of 510 px around it
// (the largest that fits), so that the camera's axis is the nozzle's.
//
// How each answer was measured, once: the stretched capture blurred (5x5
// Gaussian), thresholded at the level in the table (Otsu's level of the
// middle of the capture, between body and ground, checked by eye), opened
// with a 31 px disc so that the leads and the nozzle's rim fall away, the
// largest blob's smallest rectangle taken as the first outline; then each
// of the body's four sides re-measured as a line fitted through the level's
// crossings on the side's normals every 1.5 px along its middle three
// quarters (crossings more than 1.5 px off the line dropped, three passes);
// the corners are the lines' crossings. Centre: the mean of the corners.
// Turn: the mean direction of the four sides (the short ones less 90),
// degrees, clockwise on the picture, of the long side. Sides: the means of
// opposite sides. The outline was drawn over every capture and checked by
// eye (the whole body on each, enlarged corners and sides on a few of each
// package): it lies on the body's edges to a pixel; the four sides' directions
// agree within 0.85 degrees, the sides within 2.5 px of each other's
// captures. The answers are good to about a pixel (0.04 mm) and a few
// tenths of a degree.
//
// Measured since with the same side lines, the right-hand side not along
// its whole middle:
// - QFP 231901, 231904, 231907 (the pick of 231912, on dark to bright
//   ground): the shadows of the right-hand lead row reach the body's edge,
//   so that side is measured only in the gaps between them, where the
//   ground shows (the crossings on the shadows lie 2-4 px out and are
//   dropped as off the line, about a third of them). Its direction is then
//   within 0.45 degrees of the other three sides', and the three captures
//   agree with 231912 within 0.9 px and 0.25 degrees. Each outline was drawn
//   over its capture and checked by eye (the right-hand side enlarged).
// - SOP-16 (5.3 mm body) 231934-231948 and 231958-232008, two picks: the
//   body's right end lies over the nozzle's dark rim and cannot be told to
//   a pixel. Along the body the centre is the middle of the sixteen leads
//   instead (each lead's bright blobs beyond the long sides, at the grey
//   level in the middle of a run of levels where both rows show eight
//   leads at the 1.27 mm pitch, 31.25 px, within 1.2 px; the leads'
//   centres along the body, both rows together). The rows agree with each
//   other within 0.25 px along the body, and the lead pairs' turn within
//   0.4 degrees of the long sides'. Across the body and for the turn: the
//   two long sides' lines (their means); the left end's line lies 0.4-0.7
//   degrees off them and is used only to carry the leads' middle to the
//   back-lit captures (231948, 232008), whose leads are silhouettes: there
//   the middle lies 125.7 px (first pick) and 126.1 px (second) from the
//   left end along the body, as on the pick's other captures (125.6-126.2).
//   The long side is twice that distance. A check: on those two back-lit
//   captures the right end shows against the lit nozzle, and the body's
//   four sides measured there put the centre 0.6 and 0.2 px from these
//   answers (the body 251.0 and 250.9 px long).
//
// Bounded answers. Where no outline is honest to a pixel, the answer is a
// box round the centre (half sides along and across the body) and a range
// of turns that surely hold the truth; a look is right only if it is within
// 0.1 mm and 1 degree of every point of them, found and wrong if it is
// farther than that from every point, and unjudged otherwise. Lines below
// are fitted as above (crossings of a grey level on normals every pixel,
// those more than 1.5-2 px off the line dropped); where a line's direction
// is given, only its offset is fitted (the mean of the crossings left).
// Every answer was drawn over its captures (outline at both ends of the
// turn range, the box) and checked by eye.
// - TSOP 233000-233056 (0.5 mm pitch, 28 leads a side, 14.2 mm long), three
//   picks of four exposures. Along the body and the turn: its two short
//   ends, which are clean (0.15-0.3 px rms about their lines, at the
//   capture's level), the turn square to their mean direction. Across: the
//   middle between the two rows of lead tips, the same feature on both
//   sides. A row's tips: on each normal, coming in from the ground, the
//   first place where the grey leaves the ground's own grey (the median of
//   the normal's outer 3 px) by 12-20 levels; per pitch of 12.3 px the
//   outermost such point (one a lead); normals whose ground is the nozzle's
//   dark rim are left out (a row over the rim is measured beyond it, 9-16
//   leads). The middle moves by under 1 px with the limit (12-20) and
//   between the dark and middle exposures (and the back-lit one where its
//   tips show): within 0.8 px of their mean (first pick), 0.2 px (second)
//   and 0.6 px (third), and each pick's answer is that mean; the
//   bright exposures (233015, 233034, 233052), where the tips do not show
//   against the ground, take their pick's answer. The tip span is 200.5-
//   204 px on every pick. The bounds: along 1.5 px (the ends move by up to
//   0.65 px with the exposure), across 2 px (the tips' middle need not be
//   the body's: on the SOP-16 below it lies 1.6 px off); the turn 0.4 deg
//   (0.45 on the third pick, whose two ends lie 0.3-0.7 deg apart), which
//   also holds the tip rows' own directions (within 0.4 deg of the ends'
//   where a row shows 15 tips or more). The body's face is 76.1-76.9 px
//   from the tips' middle on the side away from the nozzle on each pick
//   (153 px wide if alike on both sides; the band of lead roots makes the
//   other side 86-91 px at one level).
// - SOIC-16 (wide) 232652-232659: the lead row on the nozzle's side merges
//   with the nozzle's shadow; between the leads body and shadow are one
//   grey. Ends: the lower-left one clean (0.2-0.3 px rms), the other with a
//   bevel (0.65 px rms). Long sides: at the capture's level, the first
//   crossing from the body outward at the given turn, in the gaps between
//   the lead roots (a third of the crossings kept): 187.1-188.9 px apart,
//   as on the pick 232711 (187.7-188.6). Centre: the middle of the ends
//   and of the sides; it moves by under 0.5 px between the exposures, and
//   the lower-left end plus half the length lies 0.8 px from it. Turn: the
//   mean of the ends' and sides' directions (-40.6 to -41.06 deg). Bounds:
//   1.5 px each way and 0.35 deg.
// - SOP-16 232014-232033 (the third pick of the part above): the long side
//   on the nozzle's side lies over its rim for more than half its length;
//   232033 is overexposed. Along: the upper-left end (clean, 0.15 px rms)
//   plus half the body's length on the other picks (125.7-126.2 px); the
//   middle of the left row's eight leads agrees within 0.2 px. Across: the
//   clean stretch of the left long side (62.7 +- 0.8 px from the first
//   guess) less half the body's width on the other picks (128.0 px), and the
//   right long side over its length, whose lead roots can only push it
//   outward (-66.8 to -68.2 px): the centre lies between -2.9 and 0 px
//   across; box 1.5 px along, 2 px across. Turn: the upper-left end gives
//   54.34 deg (on the other picks the end lies 0.4-0.7 deg off the long
//   sides), the clean stretches of the long sides 54.5-55.3 deg, the left
//   row's tips 55.4 and its leads' glints 55.0: 54.95 +- 0.5 deg.
// - SOIC-8 232148-232243: the body lies in the nozzle's mouth on its
//   bright ringed face and touches the dark rim; a shadow lies beyond one
//   end and along parts of the long sides, so the ends are 124-132 px apart
//   at one level, depending on which end takes the shadow. Along: the
//   middle of the four leads of each row (the bright feet on one row, the
//   glints at the other row's knees, 31.1 px pitch), the two rows within
//   2 px of each other on every pick; the end away from the shadow lies
//   60.1-61.4 px from it. Across: the middle of the long sides between the
//   lead roots (first pick: the middle of the two rows' feet, not the same
//   feature, lies 2.4 px from it). Third pick: a dark band 5-8 px wide
//   lies along one long side between the lead knees, its end flush with the
//   body's end; it may be the body's sloping side or a shadow (as beyond an
//   end on the first pick, where taking it would make the body 5.4 mm
//   long), so the centre is taken between the middle of the face's edges
//   (1.8 px from the leads' middle line) and the middle with the band
//   (4.6 px; the back-lit 232243 is found there), at 3 px.
//   Turn: the rows of feet and knees (each row's blobs level to 0.5 px),
//   and the long sides; the ends lie up to 1.4 deg off them where the
//   shadow takes one. Bounds: 2.5 px along, 3 px across, 1.0 deg (1.2 on
//   the second pick, whose ends and rows differ most). The part measures
//   about 121 x 100 px (a few per cent above the package's 4.9 x 3.9 mm at
//   the ruler's scale, as its leads' span does).
// - PLCC-20 232440-232520 (two picks), from the leads: the J-leads lie over the
//   body's edge and the nozzle's rim joins the body on one side, so the body's
//   outline is not known to a pixel, but each of the 20 leads shows a bright
//   spot where its bend faces the camera. The spots: the capture blurred (3x3),
//   the band 2-60 px inside the body's rough outline (the corners left out)
//   thresholded at a level at which every side shows its five leads, closed
//   with a 7 px disc, each spot's middle taken. The centre along each pair of
//   facing rows is the middle of their ten leads along the rows (the combs'
//   middle, the same feature on both sides, which the spots' place across a row
//   does not enter); the turn is the mean of the directions between the facing
//   rows' middles (the two agree within 0.3 degree). At every level from 85 to
//   160 at which all four rows show five leads the centre moves by 0.4 px at
//   most and the turn by 0.1 degree (two levels gave 0.6 px and 0.25 degree,
//   with one spot split: not taken). Drawn over each capture: every spot on its
//   lead. The body's sides are the package's nominal 8.97 mm.
// - D2PAK 232336-232428 (three picks): the body with its bright tab, which
//   reaches the body's end on one side (the leads' side is the other). Each
//   side a line fitted through the largest grey step on its normals every 1 px
//   along its middle (the capture blurred 3x3; steps more than 1.5 px off the
//   line dropped, three passes), either sign of step (the tab is brighter than
//   the ground, the moulding darker); on the leads' end only between the leads;
//   on the side over the nozzle's shadow only beyond the shadow. Centre from
//   the four lines; turn the mean of the sides'. The sides agree within 0.35
//   degree, and the body measures 249.9-250.6 by 245.5-246.4 px on every pick.
//   Bounded: the second pick's side over the nozzle's shadow is not taken, the
//   centre along is that of the opposite side plus half the other picks' 250.2
//   px (0.75 px either way; its sides agree within 0.35 degree); on the back-
//   lit captures (232347, 232407, 232428) the tab's end is white on white, and
//   the centre across comes from the lead end and the other picks' 246.1 px
//   (1.5 px either way; along 1 px, 1.5 on the first pick, whose exposures'
//   answers lie 1.3 px apart along).
// - SOT-223 232750-232918 (four picks), bounded: the body lies on the nozzle's
//   dark rim, and a darker band 3-5 px wide (the moulding's draft, or the
//   leads' roots) runs along its leads' side. Measured on the back-lit capture
//   of each pick, where the lit nozzle lies behind the body: side lines as for
//   the D2PAK (on the third and fourth picks one end lies over the rim and is
//   left out: the length there is the first two picks' 166.9 px from the other
//   end). The box holds the leads' side's band and the spread of one pick's
//   captures (3 px either way; the sides agree within 1 degree); the front-lit
//   captures of a pick take its back-lit answer.
// - The metal-bodied part 232932-232950, bounded: a can of bright and dark
//   metal with no body edge of one grey. Side lines as above on all four
//   captures: the centres lie within 1 px across and 1.3 px down of their mean,
//   and the sides' turns within 1.8 degrees either way of their mean; the box
//   is 3.5 px and the turn range 2 degrees either way of those means.
// Bounds re-measured and kept: each side's steepest grey step on
// profiles across it (Gaussian of sigma 1 px, every pixel along its
// middle 80 %, a line through the steps, points more than 1.5 px off
// dropped). Third SOP-16 pick: its two ends put the middle 0.6-1.4 px
// from the answer along the body, the upper-left end plus half the other
// picks' length within 0.75 px of it (232014-232028; on the overexposed
// 232033 that end lies 2-3 px further in): the 1.5 px along holds both
// and no less would. TSOP, first pick: its ends agree with the answer's
// turn within 0.12 degree, but its long sides' steps are the lead roots'
// at the 12.3 px pitch (on one side 4-7 of some 280 profiles kept), so the
// middle across is no better known than the lead tips give it. A box
// whose far corner lies more than 0.1 mm (2.45 px) from its middle (the
// TSOP's and the third SOP-16 pick's 1.5 x 2 px, the SOIC-8's 2.5 x 3 px)
// judges no look right: a look found there is wrong or unjudged.
// Re-measured once more and kept (measure_outline, tests/vision/measure,
// remeasure.sh there): each SOT-223 capture on its own, each side's
// steepest step of either sign along its middle 80 %. The back-lit
// captures agree with the answers within 0.5 px and 0.25 degree (the
// fourth pick's end over the rim apart) and their sides within 0.3-1.4
// degrees; the front-lit ones of a pick lie 1-1.6 px apart across and up to
// 1.9 degrees in turn (their sides spread 1-5 degrees against the rim, the
// tab and the leads), and measure 86.7-91.8 px wide against the back-lit
// 83.5-88.7: the band along the leads' side, both widths within the
// package's 3.3-3.7 mm. A box that holds the band (2 px either way across)
// leaves under 0.01 mm of the 0.1, so the bounds stay. The metal can's
// sides, so measured, turn 2.4-5.6 degrees apart on each capture.
// SOIC-16 (wide) 232652-232659 re-measured and kept (measure_outline at
// each capture's level, the four sides' level crossings along their middle
// 80 %, the answer as first outline; drawn over each capture: the outline
// on the body's edges, the nozzle's side along its lead roots): the centre
// lies 0.1, 0.2 and 0.05 px along and 0.5, 0.0 and 0.0 px across from the
// answer, the turn 0.05-0.27 degree from it; the sides 259.3-259.6 by
// 184.7-185.1 px (narrower than the answer's, which are taken between the
// lead roots). So the answer holds to half a pixel; its box stays (the
// ends' middle and the clean end plus half the length lie 0.8 px apart).
// The bare nozzle (232056-232113) and the ruler (233105-233201) hold no
// part.
#include "tests/vision/LookTally.h"

namespace visiontest {

inline constexpr double kAnalogueColumnsPerMm = 24.5;
inline constexpr double kAnalogueRowsPerMm = 22.1;
inline constexpr int kAnalogueStretchedRows = 532;  // 480 x 24.5 / 22.1
// The nozzle's centre in the stretched capture and the half side of the
// square cut around it.
inline constexpr int kAnalogueNozzleX = 417, kAnalogueNozzleY = 277, kAnalogueHalfSide = 255;

enum class AnalogueKind { Qfp64, Soic28, Soic16Wide, Sop16, Tsop, Soic8, Plcc20, D2pak, Sot223, MetalCan };

struct AnalogueAnswer {
  const char* time;  // the capture is bottom-analog/2016-02-05-<time>.jpg
  AnalogueKind kind;
  double cx, cy, turn;  // stretched-capture pixels; degrees
  double longPx, shortPx;
  int level;  // the grey level between body and ground (the fixed threshold)
  AnswerBounds bounds = {};  // where known only within bounds (else exact)
};

// Every part here is darker than its ground (also the back-lit ones, where
// the ground is white).
inline constexpr AnalogueAnswer kAnalogueAnswers[] = {
    // QFP-64, 10 x 10 mm body, on grey, bright and back-lit ground.
    {"231743", AnalogueKind::Qfp64, 421.1, 275.3, 3.65, 248.7, 247.3, 104},
    {"231802", AnalogueKind::Qfp64, 421.6, 274.0, 3.50, 247.2, 245.6, 187},
    {"231814", AnalogueKind::Qfp64, 421.4, 270.4, -32.00, 248.6, 247.5, 74},
    {"231817", AnalogueKind::Qfp64, 422.2, 270.3, -32.06, 248.0, 247.4, 103},
    {"231821", AnalogueKind::Qfp64, 422.1, 270.1, -32.02, 248.2, 247.5, 149},
    {"231830", AnalogueKind::Qfp64, 422.5, 269.4, -32.29, 246.4, 245.9, 188},
    {"231839", AnalogueKind::Qfp64, 420.6, 268.6, -46.05, 248.8, 247.8, 74},
    {"231842", AnalogueKind::Qfp64, 421.4, 267.2, -46.10, 248.4, 247.5, 102},
    {"231845", AnalogueKind::Qfp64, 421.3, 267.3, -46.05, 248.8, 247.5, 148},
    {"231848", AnalogueKind::Qfp64, 421.7, 266.5, -46.28, 246.4, 246.2, 188},
    // The three below: the right-hand side only between its leads' shadows.
    {"231901", AnalogueKind::Qfp64, 395.8, 255.8, 13.50, 247.7, 245.9, 73},
    {"231904", AnalogueKind::Qfp64, 396.3, 256.1, 13.50, 247.9, 246.0, 101},
    {"231907", AnalogueKind::Qfp64, 396.6, 256.0, 13.49, 248.0, 246.3, 147},
    {"231912", AnalogueKind::Qfp64, 396.4, 256.5, 13.74, 246.6, 246.4, 189},
    // SOP-16, 10.3 x 5.3 mm body, its right end over the nozzle's rim:
    // along the body the leads' middle.
    {"231934", AnalogueKind::Sop16, 396.3, 247.6, 23.35, 251.4, 128.0, 74},
    {"231938", AnalogueKind::Sop16, 396.8, 247.0, 23.28, 251.2, 128.0, 104},
    {"231944", AnalogueKind::Sop16, 397.0, 247.1, 23.36, 251.6, 128.2, 154},
    {"231948", AnalogueKind::Sop16, 397.6, 247.3, 23.34, 251.4, 128.7, 189},
    {"231958", AnalogueKind::Sop16, 389.2, 253.4, 5.35, 252.4, 127.9, 74},
    {"232001", AnalogueKind::Sop16, 389.9, 253.9, 5.32, 252.0, 127.7, 102},
    {"232003", AnalogueKind::Sop16, 390.1, 254.0, 5.35, 252.0, 127.9, 151},
    {"232008", AnalogueKind::Sop16, 390.9, 254.0, 5.36, 252.2, 127.6, 188},
    // SOIC-28 (wide), 18 x 7.6 mm body, lying over the nozzle.
    {"232555", AnalogueKind::Soic28, 402.6, 240.4, 14.27, 444.2, 189.7, 105},
    {"232558", AnalogueKind::Soic28, 402.5, 239.9, 14.27, 444.2, 189.7, 153},
    {"232602", AnalogueKind::Soic28, 402.4, 240.0, 14.30, 443.1, 188.6, 193},
    {"232611", AnalogueKind::Soic28, 417.6, 253.4, 76.28, 442.2, 191.7, 75},
    {"232616", AnalogueKind::Soic28, 417.8, 253.0, 76.31, 442.1, 191.1, 103},
    {"232623", AnalogueKind::Soic28, 417.6, 252.1, 76.33, 442.2, 191.2, 152},
    {"232627", AnalogueKind::Soic28, 417.8, 252.2, 76.34, 441.8, 189.7, 193},
    // SOIC-16 (wide), 10.5 x 7.7 mm body.
    {"232711", AnalogueKind::Soic16Wide, 423.4, 277.3, 89.44, 257.8, 188.4, 75},
    {"232714", AnalogueKind::Soic16Wide, 423.5, 276.9, 89.36, 257.9, 188.6, 105},
    {"232718", AnalogueKind::Soic16Wide, 423.4, 276.5, 89.39, 258.0, 188.6, 154},
    {"232724", AnalogueKind::Soic16Wide, 422.5, 275.8, 89.46, 256.2, 187.7, 193},
    // Bounded answers (in braces: half sides of the centre's
    // box along and across the body, px, and the turn's half range,
    // degrees); how each was measured is in the notes at the top.
    // TSOP (0.5 mm pitch, 14.2 mm long), three picks of four exposures.
    {"233000", AnalogueKind::Tsop, 398.7, 263.7, -46.0, 347.0, 153.0, 74, {1.5, 2.0, 0.4}},
    {"233004", AnalogueKind::Tsop, 398.7, 263.7, -46.0, 347.0, 153.0, 102, {1.5, 2.0, 0.4}},
    {"233015", AnalogueKind::Tsop, 398.7, 263.7, -46.0, 347.0, 153.0, 151, {1.5, 2.0, 0.4}},
    {"233018", AnalogueKind::Tsop, 398.7, 263.7, -46.0, 347.0, 153.0, 187, {1.5, 2.0, 0.4}},
    {"233027", AnalogueKind::Tsop, 393.1, 271.7, 87.85, 345.5, 153.0, 74, {1.5, 2.0, 0.4}},
    {"233031", AnalogueKind::Tsop, 393.1, 271.7, 87.85, 345.5, 153.0, 103, {1.5, 2.0, 0.4}},
    {"233034", AnalogueKind::Tsop, 393.1, 271.7, 87.85, 345.5, 153.0, 149, {1.5, 2.0, 0.4}},
    {"233037", AnalogueKind::Tsop, 393.1, 271.7, 87.85, 345.5, 153.0, 188, {1.5, 2.0, 0.4}},
    {"233047", AnalogueKind::Tsop, 407.8, 287.4, -7.22, 348.2, 153.0, 75, {1.5, 2.0, 0.45}},
    {"233049", AnalogueKind::Tsop, 407.8, 287.4, -7.22, 348.2, 153.0, 104, {1.5, 2.0, 0.45}},
    {"233052", AnalogueKind::Tsop, 407.8, 287.4, -7.22, 348.2, 153.0, 155, {1.5, 2.0, 0.45}},
    {"233056", AnalogueKind::Tsop, 407.8, 287.4, -7.22, 348.2, 153.0, 187, {1.5, 2.0, 0.45}},
    // SOIC-16 (wide), the pick of 232652.
    {"232652", AnalogueKind::Soic16Wide, 415.4, 287.0, -40.82, 259.4, 187.8, 75, {1.5, 1.5, 0.35}},
    {"232656", AnalogueKind::Soic16Wide, 415.4, 287.0, -40.82, 259.4, 187.8, 106, {1.5, 1.5, 0.35}},
    {"232659", AnalogueKind::Soic16Wide, 415.4, 287.0, -40.82, 259.4, 187.8, 154, {1.5, 1.5, 0.35}},
    // SOP-16, the third pick.
    {"232014", AnalogueKind::Sop16, 411.0, 242.8, 54.95, 251.6, 128.0, 74, {1.5, 2.0, 0.5}},
    {"232021", AnalogueKind::Sop16, 411.0, 242.8, 54.95, 251.6, 128.0, 102, {1.5, 2.0, 0.5}},
    {"232024", AnalogueKind::Sop16, 411.0, 242.8, 54.95, 251.6, 128.0, 148, {1.5, 2.0, 0.5}},
    {"232028", AnalogueKind::Sop16, 411.0, 242.8, 54.95, 251.6, 128.0, 187, {1.5, 2.0, 0.5}},
    {"232033", AnalogueKind::Sop16, 411.0, 242.8, 54.95, 251.6, 128.0, 218, {1.5, 2.0, 0.5}},
    // SOIC-8 (small-outline, 8 leads), lying in the nozzle's mouth; three
    // picks of four exposures.
    {"232148", AnalogueKind::Soic8, 417.7, 261.6, -13.75, 121.0, 100.0, 76, {2.5, 3.0, 1.0}},
    {"232152", AnalogueKind::Soic8, 417.7, 261.6, -13.75, 121.0, 100.0, 105, {2.5, 3.0, 1.0}},
    {"232156", AnalogueKind::Soic8, 417.7, 261.6, -13.75, 121.0, 100.0, 155, {2.5, 3.0, 1.0}},
    {"232159", AnalogueKind::Soic8, 417.7, 261.6, -13.75, 121.0, 100.0, 190, {2.5, 3.0, 1.0}},
    {"232205", AnalogueKind::Soic8, 419.2, 269.2, 39.3, 121.0, 100.0, 76, {2.5, 3.0, 1.2}},
    {"232208", AnalogueKind::Soic8, 419.2, 269.2, 39.3, 121.0, 100.0, 105, {2.5, 3.0, 1.2}},
    {"232213", AnalogueKind::Soic8, 419.2, 269.2, 39.3, 121.0, 100.0, 156, {2.5, 3.0, 1.2}},
    {"232218", AnalogueKind::Soic8, 419.2, 269.2, 39.3, 121.0, 100.0, 190, {2.5, 3.0, 1.2}},
    {"232229", AnalogueKind::Soic8, 414.0, 275.8, 83.1, 121.0, 100.0, 76, {2.5, 3.0, 1.0}},
    {"232235", AnalogueKind::Soic8, 414.0, 275.8, 83.1, 121.0, 100.0, 106, {2.5, 3.0, 1.0}},
    {"232237", AnalogueKind::Soic8, 414.0, 275.8, 83.1, 121.0, 100.0, 153, {2.5, 3.0, 1.0}},
    {"232243", AnalogueKind::Soic8, 414.0, 275.8, 83.1, 121.0, 100.0, 190, {2.5, 3.0, 1.0}},
    // PLCC-20, 8.97 mm square body: from the leads' combs (nominal sides).
    {"232440", AnalogueKind::Plcc20, 398.3, 256.8, 27.32, 220.0, 220.0, 74},
    {"232443", AnalogueKind::Plcc20, 398.3, 256.9, 27.34, 220.0, 220.0, 102},
    {"232448", AnalogueKind::Plcc20, 398.2, 257.1, 27.33, 220.0, 220.0, 148},
    {"232454", AnalogueKind::Plcc20, 398.4, 256.9, 27.34, 220.0, 220.0, 189},
    {"232507", AnalogueKind::Plcc20, 392.5, 263.1, 4.69, 220.0, 220.0, 74},
    {"232510", AnalogueKind::Plcc20, 392.5, 263.3, 4.60, 220.0, 220.0, 103},
    {"232517", AnalogueKind::Plcc20, 392.5, 262.6, 4.54, 220.0, 220.0, 145},
    {"232520", AnalogueKind::Plcc20, 392.8, 262.9, 4.54, 220.0, 220.0, 189},
    // D2PAK, body and tab 10.2 x 10.0 mm.
    {"232336", AnalogueKind::D2pak, 392.9, 261.7, 92.06, 250.2, 246.1, 84},
    {"232338", AnalogueKind::D2pak, 393.2, 263.0, 92.06, 250.2, 246.1, 119},
    {"232341", AnalogueKind::D2pak, 393.1, 262.9, 92.04, 250.2, 246.1, 165},
    {"232347", AnalogueKind::D2pak, 392.4, 262.9, 92.04, 250.2, 246.1, 196, {1.5, 1.5, 0.3}},
    {"232353", AnalogueKind::D2pak, 392.3, 278.8, 36.87, 250.2, 246.1, 84, {0.75, 0.5, 0.35}},
    {"232357", AnalogueKind::D2pak, 392.2, 279.1, 36.87, 250.2, 246.1, 118, {0.75, 0.5, 0.35}},
    {"232403", AnalogueKind::D2pak, 392.3, 279.0, 36.86, 250.2, 246.1, 164, {0.75, 0.5, 0.35}},
    {"232407", AnalogueKind::D2pak, 392.5, 280.2, 36.98, 250.2, 246.1, 194, {1.0, 1.5, 0.4}},
    {"232418", AnalogueKind::D2pak, 417.1, 288.1, 129.78, 250.2, 246.1, 87},
    {"232421", AnalogueKind::D2pak, 417.1, 288.8, 129.78, 250.2, 246.1, 124},
    {"232425", AnalogueKind::D2pak, 417.4, 287.7, 129.81, 250.2, 246.1, 165},
    {"232428", AnalogueKind::D2pak, 417.4, 288.5, 129.76, 250.2, 246.1, 198, {1.0, 1.5, 0.3}},
    // SOT-223, bounded: each pick's back-lit answer.
    {"232750", AnalogueKind::Sot223, 401.5, 253.2, 95.50, 166.9, 85.0, 75, {3.0, 3.0, 1.0}},
    {"232755", AnalogueKind::Sot223, 401.5, 253.2, 95.50, 166.9, 85.0, 104, {3.0, 3.0, 1.0}},
    {"232800", AnalogueKind::Sot223, 401.5, 253.2, 95.50, 166.9, 85.0, 144, {3.0, 3.0, 1.0}},
    {"232807", AnalogueKind::Sot223, 401.5, 253.2, 95.50, 166.9, 85.0, 189, {3.0, 3.0, 1.0}},
    {"232816", AnalogueKind::Sot223, 425.2, 274.3, -5.30, 166.9, 85.0, 74, {3.0, 3.0, 1.0}},
    {"232820", AnalogueKind::Sot223, 425.2, 274.3, -5.30, 166.9, 85.0, 102, {3.0, 3.0, 1.0}},
    {"232825", AnalogueKind::Sot223, 425.2, 274.3, -5.30, 166.9, 85.0, 146, {3.0, 3.0, 1.0}},
    {"232834", AnalogueKind::Sot223, 425.2, 274.3, -5.30, 166.9, 85.0, 189, {3.0, 3.0, 1.0}},
    {"232845", AnalogueKind::Sot223, 415.3, 286.2, 53.66, 166.9, 85.0, 74, {3.0, 3.0, 1.0}},
    {"232851", AnalogueKind::Sot223, 415.3, 286.2, 53.66, 166.9, 85.0, 101, {3.0, 3.0, 1.0}},
    {"232854", AnalogueKind::Sot223, 415.3, 286.2, 53.66, 166.9, 85.0, 144, {3.0, 3.0, 1.0}},
    {"232857", AnalogueKind::Sot223, 415.3, 286.2, 53.66, 166.9, 85.0, 188, {3.0, 3.0, 1.0}},
    {"232908", AnalogueKind::Sot223, 401.3, 285.5, 103.15, 166.9, 85.0, 73, {3.0, 3.0, 1.0}},
    {"232911", AnalogueKind::Sot223, 401.3, 285.5, 103.15, 166.9, 85.0, 101, {3.0, 3.0, 1.0}},
    {"232915", AnalogueKind::Sot223, 401.3, 285.5, 103.15, 166.9, 85.0, 144, {3.0, 3.0, 1.0}},
    {"232918", AnalogueKind::Sot223, 401.3, 285.5, 103.15, 166.9, 85.0, 189, {3.0, 3.0, 1.0}},
    // The metal-bodied part, bounded.
    {"232932", AnalogueKind::MetalCan, 402.8, 266.8, 90.2, 171.5, 166.0, 74, {3.5, 3.5, 2.0}},
    {"232939", AnalogueKind::MetalCan, 402.8, 266.8, 90.2, 171.5, 166.0, 102, {3.5, 3.5, 2.0}},
    {"232947", AnalogueKind::MetalCan, 402.8, 266.8, 90.2, 171.5, 166.0, 143, {3.5, 3.5, 2.0}},
    {"232950", AnalogueKind::MetalCan, 402.8, 266.8, 90.2, 171.5, 166.0, 192, {3.5, 3.5, 2.0}},
};

}  // namespace visiontest
