#pragma once
// A chip seen as its two terminals: where the level splits a chip's
// terminals apart from its middle (dark terminals either side of a light
// ceramic middle, with the middle on the ground's side), the part's side
// holds the two terminals, and beside them the thin dark edges of the
// chip's side faces and the shadows it casts on the tip. The terminals are
// the two largest blobs once every blob is opened with a disc wider than
// those edges; they are alike in size.
#include <cstdint>
#include <opencv2/core.hpp>

namespace smt::vision {

// The smaller of the two terminals holds this share of the larger's pixels
// at least.
inline constexpr double kTerminalsAlikeShare = 0.5;
// Each terminal spans the package's width within this share, and is no
// longer along the chip than this share of its length.
inline constexpr double kTerminalWidthShare = 0.15;
inline constexpr double kTerminalLengthShare = 0.45;
// The two span the package's length within this share, side by side:
// each across the line between their middles within this many degrees.
inline constexpr double kTerminalsSpanShare = 0.1;
inline constexpr double kTerminalsSquareDeg = 6.0;

// `binary` (the part apart from what reaches the square's border, part
// non-zero) opened with a disc of `disc` pixels (odd) into `out`, and only
// its two largest blobs kept there, where they are a chip's terminals by
// the package's sides `lengthPx` and `widthPx`: each as wide as the chip,
// shorter than half of it, the two side by side across the line between
// them, spanning its length. Returns the pixels kept; 0 (and `out` all 0)
// where they are not.
uint64_t KeepTwoTerminals(const cv::Mat& binary, int disc, double lengthPx, double widthPx, cv::Mat& out);

// The same where the level leaves the terminals joined to shadows of a grey
// between theirs and the ground's (the tip darkening beside the chip): the
// part's side of `grey` (`part` non-zero; the part the darker group where
// `darkPart`) is split again at its own Otsu level and the terminals are
// looked for in its group farther from the ground.
uint64_t KeepChipTerminals(const cv::Mat& grey, const cv::Mat& part, bool darkPart, int disc, double lengthPx,
                           double widthPx, cv::Mat& out);

// The same where the terminals are joined, through the darker parts of the
// tip round them, to a ring of their grey that reaches the square's border
// (nothing of the part is left apart from the border): `partSide`, the
// square's whole part side at the level, is split again at its own Otsu
// level and the terminals looked for in its group farther from the
// ground, apart from what reaches the border.
uint64_t KeepTerminalsApartFromRing(const cv::Mat& grey, const cv::Mat& partSide, bool darkPart, int disc,
                                    double lengthPx, double widthPx, cv::Mat& out);

// A terminal's axis enters the chip's turn where the terminal is a bar no
// wider along the chip than this share of its length across, and its
// moments' axis and its smallest rectangle's agree within these degrees.
inline constexpr double kTerminalBarShare = 0.4;
inline constexpr double kTerminalAxisAgreementDeg = 2.0;

// The chip's turn by its two terminals (`terminals` as KeepTwoTerminals
// kept them, `outlineTurn` the direction of their outline's long side,
// degrees): a chip seen a little from the side shows its ends leaning off
// a quarter turn from its long sides, and the smallest rectangle round the
// terminals takes one or the other. The turn is the mean of the long
// direction (the line between the terminals' middles) and the ends' (the
// terminals' axes less a quarter turn), as the mean of a body's four sides
// is; `outlineTurn` where the terminals give no such measure (either of
// them no slender bar, a shadow joined to it).
double TwoTerminalsTurn(const cv::Mat& terminals, double outlineTurn);

// The chip round its two terminals (`terminals` as KeepTwoTerminals kept
// them): the smallest rectangle round their pixels, with the angle of its
// long side; the not-found rectangle where there are none.
cv::RotatedRect TwoTerminalsOutline(const cv::Mat& terminals);

}  // namespace smt::vision
