#pragma once
// The two rows of lead tips beside a body's long sides, found by their
// comb: a line along the body beside a side, through a row of leads, shows
// the leads' pitch as the strongest period of its greys, whatever the
// lighting (bright leads on a dark ground, dark on a white one, a dark
// nozzle under part of the row). Each row's tips lie where the comb ends,
// going outward from the body. The rows' middle across is a measure of the
// part's middle that does not hang on the level the part was split at:
// where an outline has taken in something of the body's grey between a
// side and its leads (a dark nozzle), it stands off the rows' middle.
#include <opencv2/core.hpp>

#include <string>

namespace smt::vision {

// The lines along the body: this share of the package's length round the
// found centre, a grey every pixel.
inline constexpr double kTipRowSpan = 0.8;
// A lead's pitch: at least this many pixels, and this many leads at least
// along the line.
inline constexpr double kTipRowLeastPitchPx = 4.0;
inline constexpr int kTipRowLeastLeads = 6;
// A line shows a comb where its strongest period holds at least this share
// of its greys' spread about their trend, with an amplitude of at least
// this many grey levels.
inline constexpr double kTipRowLeastPeriodShare = 0.3;
inline constexpr double kTipRowLeastAmplitude = 6.0;
// A row: its pitch from the line with the strongest comb, and at least
// this many lines (a pixel apart) whose amplitude at that pitch reaches
// this share of the strongest's and this many grey levels (beyond the
// tips a line's greys show a level or two at any period); its tips where
// the outermost of them falls below it. The share is low: shadows between
// the leads, reaching out unevenly, make a strong comb that ends short of
// the tips, and bright leads on a light ground a faint one beyond it.
inline constexpr int kTipRowLeastLines = 3;
// A line's amplitude at the row's pitch is taken above the mean power of
// the steps this near to this far from the pitch's either side.
inline constexpr int kTipRowFloorNear = 3, kTipRowFloorFar = 6;
inline constexpr double kTipRowEdgeShare = 0.05;
inline constexpr double kTipRowLeastEdgeAmplitude = 4.0;
// An outline's middle across may stand this far off the rows' middle
// (pixels): a row's tips are found to a pixel or so, and the rows' middle
// need not be the body's by as much.
inline constexpr double kLeadTipRowsAgreementPx = 4.0;

struct LeadTipRows {
  // Both rows found with one pitch.
  bool found = false;
  // The rows' middle across, from the found centre (pixels, along the
  // found rectangle's shorter side's direction, signed as the first tip).
  double middlePx = 0.0;
  // Each row's tips from the found centre (pixels, outward), and the pitch.
  double tipPx[2] = {0.0, 0.0};
  double pitchPx = 0.0;
};

// `grey`: the square; `rect`: the body found there; `longPx`, `shortPx`:
// the package's sides at the camera's scale. The rows are looked for from
// a quarter of the package's width from the centre out to the package's
// width beyond it.
LeadTipRows MeasureLeadTipRows(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx);

// False, with `why` (the refusal's text), where both rows are found and
// the outline's middle across stands off theirs by more than
// kLeadTipRowsAgreementPx; true where it agrees or no rows are found.
bool OutlineAgreesWithLeadTipRows(const cv::Mat& grey, const cv::RotatedRect& rect, double longPx, double shortPx,
                                  double pixelsPerMm, std::string& why);

}  // namespace smt::vision
