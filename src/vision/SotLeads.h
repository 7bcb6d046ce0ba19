#pragma once
// A SOT (a small body with leads on two sides, SOT-23 or SOT-23-5) seen
// dark on a dark nozzle ring: at a level between the body's and the
// ground's greys the body and its leads are joined to the ring (a lead's
// tip against the ring, or a thin bridge of shade), and taking away what
// reaches the square's border takes the part with it. The body is the
// square opened with a disc wider than the leads: it stands apart from the
// ring. The leads are what stands beside its long sides within a lead's
// reach, opened with a disc a little narrower than the leads (the bridges
// go), each parted from the body by a narrow gap so that the type's
// recogniser sees every lead as a blob of its own.
#include <cstdint>
#include <opencv2/core.hpp>

namespace smt::vision {

// The gap (pixels) left between the body's rectangle and the leads.
inline constexpr int kSotLeadGapPx = 2;
// A lead holds this share of the largest lead's pixels at least; smaller
// pieces beside the body (its rounded corners, a sliver of its edge) are
// no leads.
inline constexpr double kSotLeadLeastShare = 0.25;
// A lead holds less than this share of the body's pixels (the check tells
// the body from the leads by it).
inline constexpr double kSotBodyToLead = 5.0;
// The discs as shares of the package's short side: a SOT's leads are a
// quarter to two fifths of it wide; the body's disc is wider than that, the
// bridges' narrower (the narrower tried first).
inline constexpr double kSotBodyDiscShare = 0.225;
inline constexpr double kSotBridgeDiscShares[] = {0.06, 0.1};

// How far a lead reaches out of the body, as a share of the package's short
// side, at most: a SOT-23-5's leads span 2.6-3.0 mm over a body of
// 1.5-1.75 mm (up to half the body's width out of each side), a SOT-23's
// 2.1-2.64 mm over 1.2-1.4 mm (up to 0.6 of it); the band searched holds
// that and a lead's rounded tip.
inline constexpr double kSotLeadReachShare = 0.65;
// That reach (pixels) for a package's short side of `shortSidePx`.
inline int SotLeadReach(double shortSidePx) { return cvRound(kSotLeadReachShare * shortSidePx); }
// Two pieces beside one side of the body are one lead (its dark root and
// foot, with the lit knee between) where they overlap along the body by
// more than this share of the narrower one's reach along it; leads beside
// each other stand a pitch apart, with a gap as wide as a lead between.
inline constexpr double kSotLeadPiecesOverlap = 0.5;

// `binary` (part non-zero) split into a SOT's body (the largest piece apart
// from the border of `binary` opened with a disc of `bodyDisc` pixels, odd,
// drawn as its smallest rectangle) and its leads (beside its long sides
// within `leadReach` pixels, opened with a disc of `bridgeDisc` pixels, odd;
// none reaching that band's edge or the border; the pieces of one lead
// joined as their hull), into `out`. Returns the pixels kept; 0 (and `out`
// all 0) where no body is left, or not three or five leads far smaller than
// it.
uint64_t KeepSotLeads(const cv::Mat& binary, int bridgeDisc, int bodyDisc, int leadReach, cv::Mat& out);

// The leads of a SOT beside a body found apart (`body`, pixels of
// `partSide`, the square's part side of the level, non-zero): the body and
// leads KeepSotLeads parts from a dark ring they are joined to, with the
// discs and reach taken from the found body's short side, where the body it
// parts agrees with `body` (its centre within kSotBodyAgreementPx, its sides
// within kSotBodyFit of it, and turned alike within kSotBodyTurnDeg). Into
// `leads` (non-zero) the leads alone; false where there are none.
inline constexpr double kSotBodyAgreementPx = 2.0;
inline constexpr double kSotBodyTurnDeg = 2.0;
bool SotLeadsBesideBody(const cv::Mat& partSide, const cv::RotatedRect& body, cv::Mat& leads);

}  // namespace smt::vision
