// The checks of a found part against what lies beside its body: the body
// alone against the outline with its leads, and the lead rows (lit, standing
// or in the grey picture) against the rows the recognition type has.
#include "vision/PartRecognizersInternal.h"


#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "vision/BlobLabels.h"
#include "vision/BodyEndsMiddle.h"
#include "vision/HalfAwayRounding.h"
#include "vision/LeadRowRoots.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SotLeads.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareRectMorphology.h"
#include "vision/VisionSlots.h"

namespace smt::vision::detail {

namespace {

// A lead row's span may lie off the body's middle along its side by this
// many times the centres' agreement (a lead's highlight is not its middle).
constexpr double kLeadRowCentreShare = 2.0;
// Partly lit lead rows: the lit leads of two facing rows lie on one comb of
// the lead pitch (mm, this range), each lit spot within this share of the
// pitch of its tooth; the spots of one lead (a highlight at its root and
// one at its tip) are one where they lie this share of the least pitch
// apart along the row. A comb holds this many lit leads at least and this
// share of the rows' spots.
constexpr double kLeastPitchMm = 0.3;
constexpr double kLargestPitchMm = 2.6;
constexpr double kCombToothShare = 0.15;
constexpr double kOneLeadShare = 0.5;
constexpr int kLeastCombLeads = 4;
constexpr double kCombSpotShare = 0.75;
// The body's middle is told on a comb whose half pitch is this many times
// the centres' agreement at least (a finer comb holds any middle).
constexpr double kCombHalfPitchShare = 3.0;
// A type's own result is refused where the leads beside its body lie in
// rows of the other kind of part, each of this many leads at least.
constexpr int kLeastOtherRowLeads = 3;
// Leads stand this many grey levels beyond the ground at least.
constexpr double kLeastLeadGap = 16.0;
// Leads of the body's own grey: this share of each row's blobs at least
// stands clear of the body's edge.
constexpr double kOwnLeadsClearShare = 0.75;
// A lead is narrower than this (mm): what stands brighter than its
// surroundings over a square this wide may be one.
constexpr double kRaisedLeadMm = 0.8;
// A blob of this share of the part's pixels is its body: what lies beside
// it is its leads (or scraps and specks of them).
constexpr double kBodyShareOfPart = 0.5;
// A body with leads round it is opened apart from their scraps with a disc
// of this share of its short side; opened, it is as wide as long where its
// long side is longer by this share at most.
constexpr double kOpenedBodyDiscShare = 0.1;
constexpr double kSquareBodyShare = 0.1;
// The lead rows tell a part's turn by their feet: each row of this many
// feet at least, lying about their line within this (pixels, or mm where
// more).
constexpr int kLeastTurnRowFeet = 5;
constexpr double kTurnRowFeetRmsPx = 1.0;
constexpr double kTurnRowFeetRmsMm = 0.03;
// A foot off its row's line by more than this (pixels, or mm where more)
// is left out, up to this share of the row's feet.
constexpr double kTurnRowFootOffPx = 2.0;
constexpr double kTurnRowFootOffMm = 0.05;
constexpr double kTurnRowLeftOutShare = 0.25;

// The largest of a square's `count` labelled blobs (label 0 the ground)
// clear of its border (the surroundings beyond the lit ground reach it),
// its area, and the area of all those blobs together; label 0 where none
// is clear of the border.
struct ClearBlobs {
  int largest = 0;
  uint64_t largestArea = 0, allKept = 0;
};

ClearBlobs LargestBlobClearOfBorder(const cv::Mat& stats, int count, cv::Size square) {
  ClearBlobs b;
  for (int i = 1; i < count; ++i) {
    const int* st = stats.ptr<int>(i);
    if (st[cv::CC_STAT_LEFT] == 0 || st[cv::CC_STAT_TOP] == 0 ||
        st[cv::CC_STAT_LEFT] + st[cv::CC_STAT_WIDTH] == square.width ||
        st[cv::CC_STAT_TOP] + st[cv::CC_STAT_HEIGHT] == square.height)
      continue;
    const uint64_t area = static_cast<uint64_t>(st[cv::CC_STAT_AREA]);
    b.allKept += area;
    if (area > b.largestArea) {
      b.largestArea = area;
      b.largest = i;
    }
  }
  return b;
}

}  // namespace


// A body with leads (or balls) beside it as a level may leave it: the
// body's inside with scraps or specks of its leads round it, apart from it.
// The outline of them all has the part's turn where they lie evenly along
// the body's sides; where a few specks at a corner or an end set the
// outline's sides, its turn is theirs. The body alone (the largest blob,
// most of the part's pixels) is a second measure of the turn where its
// straight edges tell one (BodyTurnByEdges; not where leads joined to it
// on a side bend them): true, with the reason in `why`, where the found
// turn lies off it by more than the turns' agreement and what the found
// rectangle, round whole pixels, steps by over its length; or, the turns
// agreeing, where the body's ends in the grey square `grey` put its middle
// along its length elsewhere than the found centre. False where nothing
// lies beside the body or its edges tell no turn.
bool BodyBesideLeadsDisagrees(const cv::Mat& binary, const cv::Mat& grey, const cv::RotatedRect& found,
                              double pixelsPerMm, std::string& why) {
  // The square's blobs clear of its border (the surroundings beyond the
  // lit ground reach it), all together and the largest.
  thread_local BlobRuns blobs;
  thread_local cv::Mat stats, centroids, body;
  const int n = LabelBlobRuns(binary, blobs, stats, centroids);
  const auto [largest, largestArea, allKept] = LargestBlobClearOfBorder(stats, n, binary.size());
  if (largest == 0 || largestArea >= allKept || static_cast<double>(largestArea) < kBodyShareOfPart * allKept)
    return false;
  // The body alone, painted run by run.
  const int* st = stats.ptr<int>(largest);
  const cv::Rect box(st[cv::CC_STAT_LEFT], st[cv::CC_STAT_TOP], st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
  body.create(binary.size(), CV_8UC1);
  body.setTo(cv::Scalar(0));
  for (int y = box.y; y < box.y + box.height; ++y) {
    uint8_t* row = body.ptr<uint8_t>(y);
    for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
      const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
      if (r.label == largest) std::memset(row + r.x0, 255, static_cast<size_t>(r.x1 - r.x0 + 1));
    }
  }
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(body, contours, &box);
  if (contours.empty()) return false;
  cv::RotatedRect own = MinAreaRectOfContour(contours[0]);  // the library's, from the hull
  if (std::min(own.size.width, own.size.height) < 8.0 || !BodyTurnByEdges(body, own, kBodyEdgeSpreadDeg, &box))
    return false;
  double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - own.angle), 90.0);
  turned = std::min(turned, 90.0 - turned);
  const double length = std::max(found.size.width, found.size.height);
  if (turned > kTurnAgreementDeg + std::atan2(1.5, length) * 180.0 / CV_PI) {
    const double off = std::hypot(found.center.x - own.center.x, found.center.y - own.center.y);
    why = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
          VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                            {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
    return true;
  }
  // Along its length: a level that leaves the body's dark inside leaves a
  // few specks of the end leads' tips beyond its ends, unevenly, and the
  // outline of them all lies off the body's middle along it. On a body
  // clearly longer than wide (its leads along its long sides, its ends
  // bare; a nearly square body's length is no axis of its own), the body's
  // two ends mirrored onto each other in the grey (BodyEndsMiddle.h) put
  // that middle where the level does not; where they match and the found
  // centre lies off it by more than a centre may, the look is not taken.
  if (std::max(own.size.width, own.size.height) < kLongBodyShare * std::min(own.size.width, own.size.height))
    return false;
  const BodyEndsMiddle ends = MeasureBodyEndsMiddle(grey, own);
  if (!ends.measured) return false;
  const cv::Point2d middle = cv::Point2d(own.center.x, own.center.y) + ends.axis * ends.along;
  const double along = (found.center.x - middle.x) * ends.axis.x + (found.center.y - middle.y) * ends.axis.y;
  if (std::fabs(along) <= std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm)) return false;
  why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
        VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
  return true;
}

// A body as wide as long with leads round it as a level may leave it: the
// scraps of its leads (and of their shadows) joined to its sides unevenly
// carry the outline of it all, and the rectangles round the leads, off the
// body's middle by their width, while its sides are too ragged to tell a
// turn. The body opened apart from them with a disc of a share of its own
// short side (a lead's scrap is narrower and goes, the body's sides stay)
// is a second measure of the middle, where it is a body: most of the
// part's pixels, about as wide as long (a body longer than wide keeps the
// shadows along its long sides beside its lead rows, and its middle across
// with them). True, with the reason in `why`, where the found centre lies
// off the opened body's by more than the centres' agreement; false where
// no such body is seen (a piece of a body the level splits at its marks
// neither fills its rectangle nor lies evenly about its middle).
bool BodyAmongLeadsCentreOff(const cv::Mat& binary, const cv::RotatedRect& found, double pixelsPerMm,
                             std::string& why) {
  thread_local SquareLabels labels;
  labels.count = LabelBlobRuns(binary, labels.blobs, labels.stats, labels.centroids);
  const auto [largest, largestArea, allKept] = LargestBlobClearOfBorder(labels.stats, labels.count, binary.size());
  if (largest == 0 || static_cast<double>(largestArea) < kBodyShareOfPart * allKept) return false;
  const int* st = labels.stats.ptr<int>(largest);
  const int shortSide = std::min(st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
  if (shortSide < kSmallestPartPx) return false;
  thread_local cv::Mat opened;
  if (opened.u && opened.u->refcount > 1) opened.release();
  cv::Rect box;
  const int kernel = 2 * static_cast<int>(kOpenedBodyDiscShare * shortSide) + 1;
  KeepInnerPart(binary, kernel, opened, nullptr, &box, &labels);
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(opened, contours, &box);
  if (contours.empty()) return false;
  const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);
  const double l = std::max(body.size.width, body.size.height), w = std::min(body.size.width, body.size.height);
  if (w < kSmallestPartPx || l > (1.0 + kSquareBodyShare) * w) return false;
  if (cv::contourArea(contours[0]) < kLeastCornerFill * l * w ||
      PointSymmetricShare(opened, body) < kLeastSymmetricShare)
    return false;
  const double off = std::hypot(found.center.x - body.center.x, found.center.y - body.center.y);
  const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
  if (off <= offTol) return false;
  double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - body.angle), 90.0);
  turned = std::min(turned, 90.0 - turned);
  why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
        VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                          {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
  return true;
}

// The lit leads of two facing rows, by their spots' places along the rows
// (pixels from the body's middle): the comb of one pitch they lie on. Only
// some leads of a row may be lit, so the rows' spans say nothing of the
// body's middle; the comb does, to half a pitch (a row of an odd or an even
// count of leads has a tooth or a gap at its middle), and the two rows face
// each other lead for lead, so a body turned against them sets their spots
// apart along the rows.
struct LeadComb {
  double pitch = 0.0;
  // The body's middle from the nearest tooth (-pitch/2 .. pitch/2).
  double offset = 0.0;
  // Each row's spots from their teeth, on average.
  double rowShift[2] = {0.0, 0.0};
  int leads = 0;
};

double WrapToPitch(double x, double pitch) { return x - pitch * std::round(x / pitch); }

bool FitLeadComb(const std::vector<double> (&rows)[2], double leastPitch, double largestPitch, LeadComb& comb) {
  // The spots of a row in order, those of one lead (a highlight at its
  // root and one at its tip) made one.
  auto merge = [&](std::vector<double> spots) {
    std::sort(spots.begin(), spots.end());
    std::vector<double> merged;
    for (size_t i = 0; i < spots.size();) {
      size_t j = i;
      double sum = 0.0;
      while (j < spots.size() && spots[j] - spots[i] <= kOneLeadShare * leastPitch) sum += spots[j++];
      merged.push_back(sum / static_cast<double>(j - i));
      i = j;
    }
    return merged;
  };
  const std::vector<double> rowLeads[2] = {merge(rows[0]), merge(rows[1])};
  // Both rows' leads (the same lead of the facing row made one, where the
  // rows face each other).
  std::vector<double> both = rowLeads[0];
  both.insert(both.end(), rowLeads[1].begin(), rowLeads[1].end());
  const std::vector<double> leads = merge(both);
  if (static_cast<int>(leads.size()) < kLeastCombLeads) return false;
  // The comb on each gap between neighbouring leads of one row that may be
  // a pitch (across the rows, leads that do not face each other would make
  // a finer comb that holds both), its teeth placed by the leads' circular
  // mean; the one that holds most leads is taken (of equals the widest: a
  // comb of half the pitch holds every lead too).
  auto place = [&](double p) {
    double sx = 0.0, sy = 0.0;
    for (const double x : leads) {
      sx += std::cos(2.0 * CV_PI * x / p);
      sy += std::sin(2.0 * CV_PI * x / p);
    }
    return std::atan2(sy, sx) * p / (2.0 * CV_PI);
  };
  auto held = [&](double p, double c) {
    int n = 0;
    for (const double x : leads) n += std::fabs(WrapToPitch(x - c, p)) <= kCombToothShare * p;
    return n;
  };
  double bestPitch = 0.0, bestPlace = 0.0;
  int bestHeld = 0;
  for (const std::vector<double>& row : rowLeads)
    for (size_t i = 1; i < row.size(); ++i) {
      const double p = row[i] - row[i - 1];
      if (p < leastPitch || p > largestPitch) continue;
      const double c = place(p);
      const int n = held(p, c);
      if (n > bestHeld || (n == bestHeld && p > bestPitch)) {
        bestHeld = n;
        bestPitch = p;
        bestPlace = c;
      }
    }
  if (bestHeld < kLeastCombLeads) return false;
  // The pitch and the teeth's place fitted to the leads the comb holds: a
  // line through their places against their teeth's numbers.
  double sn = 0.0, sx = 0.0, snn = 0.0, snx = 0.0;
  int m = 0;
  for (const double x : leads) {
    if (std::fabs(WrapToPitch(x - bestPlace, bestPitch)) > kCombToothShare * bestPitch) continue;
    const double n = std::round((x - bestPlace) / bestPitch);
    sn += n;
    sx += x;
    snn += n * n;
    snx += n * x;
    ++m;
  }
  const double var = snn - sn * sn / m;
  if (var <= 0.0) return false;
  const double pitch = (snx - sn * sx / m) / var;
  if (pitch < leastPitch || pitch > largestPitch) return false;
  const double c = (sx - pitch * sn) / m;
  const int n = held(pitch, c);
  if (n < kLeastCombLeads || n < kCombSpotShare * static_cast<double>(leads.size())) return false;
  comb.pitch = pitch;
  comb.offset = WrapToPitch(-c, pitch);
  comb.leads = n;
  for (int k = 0; k < 2; ++k) {
    double sum = 0.0;
    int count = 0;
    for (const double x : rows[k]) {
      const double r = WrapToPitch(x - c, pitch);
      if (std::fabs(r) > kCombToothShare * pitch) continue;
      sum += r;
      ++count;
    }
    // Each row has two lit leads on the comb at least.
    if (count < 2) return false;
    comb.rowShift[k] = sum / count;
  }
  return true;
}

// The blobs of a square beside a body's sides (pixels of the square), each
// taken by its centre in the body's frame: per side (+u, -u, +v, -v) how
// many, how many clear of the body's edge (a glint on the edge itself is
// no lead), their places along the side and out from it, and their span.
struct RowsBySide {
  int count[4] = {0, 0, 0, 0};
  int clear[4] = {0, 0, 0, 0};
  double lo[4] = {1e9, 1e9, 1e9, 1e9}, hi[4] = {-1e9, -1e9, -1e9, -1e9};
  std::vector<double> places[4];
  std::vector<double> outs[4];
  int Total() const { return count[0] + count[1] + count[2] + count[3]; }
};

double RowsEdgeBand(const cv::RotatedRect& body) {
  return std::max(kEdgeBandPx, kEdgeBandShare * std::min(body.size.width, body.size.height));
}

// Adds the blobs of `mask` that do not reach its border and are more than
// specks: beside a side within the leads' reach and along it within the
// side or, with `under`, within the body's outline along its sides (pads
// under its edge, each taken by the side it is nearest).
// `labelled`, where given, holds the blobs of `mask` as labelled before
// (or gets them where it holds none yet); `leftOut`, where given, marks
// the labels of blobs passed over (as if cleared from `mask`).
void GatherRowsBySide(const cv::Mat& mask, bool under, const cv::RotatedRect& body, double pixelsPerMm,
                      RowsBySide& rows, SquareLabels* labelled = nullptr,
                      const std::vector<uint8_t>* leftOut = nullptr) {
  // The blobs' statistics and centres (the library's labels, as runs).
  thread_local BlobRuns ownBlobs;
  thread_local cv::Mat ownStats, ownCentroids;
  const double a = body.angle * CV_PI / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const double hw = body.size.width * 0.5, hh = body.size.height * 0.5;
  const double edgeBand = RowsEdgeBand(body);
  if (labelled && labelled->count < 0)
    labelled->count = LabelBlobRuns(mask, labelled->blobs, labelled->stats, labelled->centroids);
  const int n = labelled ? labelled->count : LabelBlobRuns(mask, ownBlobs, ownStats, ownCentroids);
  const cv::Mat& stats = labelled ? labelled->stats : ownStats;
  const cv::Mat& centroids = labelled ? labelled->centroids : ownCentroids;
  for (int i = 1; i < n; ++i) {
    if (leftOut && (*leftOut)[static_cast<size_t>(i)]) continue;
    const int* st = stats.ptr<int>(i);
    const bool border = st[cv::CC_STAT_LEFT] == 0 || st[cv::CC_STAT_TOP] == 0 ||
                        st[cv::CC_STAT_LEFT] + st[cv::CC_STAT_WIDTH] == mask.cols ||
                        st[cv::CC_STAT_TOP] + st[cv::CC_STAT_HEIGHT] == mask.rows;
    if (border || st[cv::CC_STAT_AREA] < kSpeckPx) continue;
    const double dx = centroids.at<double>(i, 0) - body.center.x, dy = centroids.at<double>(i, 1) - body.center.y;
    const double u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
    // A pad under the edge belongs to the side it is nearest.
    int nearest = 0;
    for (int k = 1; k < 4; ++k) {
      const double o = k == 1 ? -u - hw : k == 2 ? v - hh : -v - hh;
      const double best = nearest == 0 ? u - hw : nearest == 1 ? -u - hw : nearest == 2 ? v - hh : -v - hh;
      if (o > best) nearest = k;
    }
    for (int k = 0; k < 4; ++k) {
      if (under && k != nearest) continue;
      const double out = k == 0 ? u - hw : k == 1 ? -u - hw : k == 2 ? v - hh : -v - hh;
      const double along = k < 2 ? v : u;
      const double half = k < 2 ? hh : hw;
      const double reach = std::max(kLeadReachMm * pixelsPerMm, kLeadReachShare * 2.0 * half);
      const double inside = kLeadReachShare * 2.0 * std::min(hw, hh);
      const bool beside = under ? out >= -inside && out < 0.0 : out > -kPartSizeSlackPx && out <= reach;
      if (beside && std::fabs(along) <= half) {
        ++rows.count[k];
        rows.places[k].push_back(along);
        rows.outs[k].push_back(out);
        if (under || out > edgeBand) ++rows.clear[k];
        rows.lo[k] = std::min(rows.lo[k], along);
        rows.hi[k] = std::max(rows.hi[k], along);
      }
    }
  }
}

// A side has a row where two blobs or more lie beside it; the rows lie on
// four sides (`fourSides`) or on two opposite ones and none clear of the
// body's edge on the others. `laidU`, `laidV`: the pairs of facing rows
// (across u, across v) that are the part's.
bool RowsLaidAsTheType(const RowsBySide& r, bool fourSides, bool& laidU, bool& laidV) {
  const bool rows[4] = {r.count[0] >= 2, r.count[1] >= 2, r.count[2] >= 2, r.count[3] >= 2};
  const bool pairU = rows[0] && rows[1], pairV = rows[2] && rows[3];
  // Where two rows face each other, the others hold no row clear of the
  // body's edge.
  auto someRow = [&](int k) { return r.clear[k] >= 2 || r.count[k] >= 3; };
  const bool anyU = someRow(0) || someRow(1), anyV = someRow(2) || someRow(3);
  laidU = pairU && (fourSides ? pairV : !anyV);
  laidV = pairV && (fourSides ? pairU : !anyU);
  // (Two sides: one pair, not both.)
  return fourSides ? laidU && laidV : laidU != laidV;
}

// " (rows of ...)": the leads counted on each side; `key` and `def` say
// where they were counted.
std::string RowsText(const RowsBySide& r, const char* key, const char* def) {
  return VisionCheckDetail(key, def, {std::to_string(r.count[0]), std::to_string(r.count[1]),
                                      std::to_string(r.count[2]), std::to_string(r.count[3])});
}

// The body's rectangle grown by its edge band on every side, its corners
// in whole pixels (what lies inside it is the body's, not a lead's).
static void GrownBodyCorners(const cv::RotatedRect& body, cv::Point (&poly)[4]) {
  const double band = RowsEdgeBand(body);
  const cv::RotatedRect grown(body.center,
                              cv::Size2f(static_cast<float>(body.size.width + 2.0 * band),
                                         static_cast<float>(body.size.height + 2.0 * band)),
                              body.angle);
  cv::Point2f corners[4];
  grown.points(corners);
  for (int k = 0; k < 4; ++k) poly[k] = cv::Point(cvRound(corners[k].x), cvRound(corners[k].y));
}

// The leads of a dark body where no one level parts them from the ground
// (pixels of the square). On a grey ground, a row lying partly over
// something darker than it (a nozzle's rim): the leads stand brighter than
// what lies round them, and the square less its opening by a square a
// little wider than a lead keeps what is narrower than that and brighter
// than beside it, split where it stands clear of the ground's own ripple.
// On a white ground (`whiteLevel` >= 0), where the leads' dark edges join
// the body: over the nozzle's grey a lead is a bright face ringed by its
// edge (brighter than that level, apart from the white ground), over the
// white a dark silhouette (darker than it), apart from the body beyond its
// edge. Of either, what lies beyond the body's edge (a glint on the edge is
// no lead) and is no larger than a lead (not the ground, the nozzle or a
// glint along its ring) is gathered as GatherRowsBySide does. False where
// nothing is.
bool StandingLeadRows(const cv::Mat& grey, const cv::RotatedRect& body, double pixelsPerMm, int whiteLevel,
                      RowsBySide& rows) {
  thread_local cv::Mat opened, raised, mask, marks;
  // The blobs of the last picture `keepLeadSized` looked at.
  thread_local SquareLabels leadLabels;
  BlobRuns& blobs = leadLabels.blobs;
  cv::Mat& stats = leadLabels.stats;
  thread_local std::vector<uint8_t> tooLarge;
  const int side = 2 * static_cast<int>(0.5 * kRaisedLeadMm * pixelsPerMm) + 1;
  if (side < 5) return false;
  cv::Point poly[4];
  GrownBodyCorners(body, poly);
  // Beyond the body's edge, the blobs no larger than a lead (within a
  // square twice that side, its area half of it). `clear`: the larger
  // blobs' pixels are cleared from `m` (else only marked in `tooLarge`).
  auto keepLeadSized = [&](cv::Mat& m, bool clear) {
    cv::fillConvexPoly(m, poly, 4, cv::Scalar(0));
    const int n = LabelBlobRuns(m, blobs, stats, leadLabels.centroids);
    leadLabels.count = n;
    tooLarge.assign(static_cast<size_t>(std::max(n, 1)), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
      const int* st = stats.ptr<int>(i);
      if (st[cv::CC_STAT_AREA] <= 2 * side * side && st[cv::CC_STAT_WIDTH] <= 2 * side &&
          st[cv::CC_STAT_HEIGHT] <= 2 * side)
        continue;
      tooLarge[static_cast<size_t>(i)] = 1;
      any = true;
    }
    // The larger blobs' pixels cleared, run by run.
    if (any && clear)
      for (int y = 0; y < m.rows; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
          const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
          if (tooLarge[static_cast<size_t>(r.label)])
            std::memset(row + r.x0, 0, static_cast<size_t>(r.x1 - r.x0 + 1));
        }
      }
  };
  if (whiteLevel >= 0) {
    cv::compare(grey, whiteLevel, mask, cv::CMP_GT);
    keepLeadSized(mask, true);
    cv::compare(grey, whiteLevel, marks, cv::CMP_LE);
    keepLeadSized(marks, true);
    cv::bitwise_or(mask, marks, mask);
    GatherRowsBySide(mask, false, body, pixelsPerMm, rows);
  } else {
    // What stands raised depends on the grey square alone, not on the body
    // or the level: a recognition asks about one square at several levels
    // and bodies, and the split made for the same grey (to the bit) and
    // square's side is taken again (not for a window of a larger picture,
    // whose opening reads the pixels beyond it).
    thread_local cv::Mat raisedGrey, raisedSplit;
    thread_local int raisedSide = -1;
    const bool same = !grey.isSubmatrix() && raisedSide == side && raisedGrey.size() == grey.size() &&
                      raisedGrey.type() == grey.type() && [&] {
                        const size_t rowBytes = static_cast<size_t>(grey.cols) * grey.elemSize();
                        for (int y = 0; y < grey.rows; ++y)
                          if (std::memcmp(raisedGrey.ptr(y), grey.ptr(y), rowBytes) != 0) return false;
                        return true;
                      }();
    if (!same) {
      // The opening with the square, its sides' pixels repeated beyond
      // them (the same as leaving out what lies beyond). A window of a
      // larger picture is the library's: it reads the pixels beyond the
      // window.
      if (grey.isSubmatrix()) {
        const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
        cv::morphologyEx(grey, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
      } else {
        ErodeWithSquare(grey, opened, side);
        DilateWithSquare(opened, opened, side);
      }
      cv::subtract(grey, opened, raised);
      const int t = std::max(OtsuLevel(CountGreyLevels(raised)), static_cast<int>(kLeastLeadGap));
      cv::compare(raised, t, raisedSplit, cv::CMP_GT);
      grey.copyTo(raisedGrey);
      raisedSide = grey.isSubmatrix() ? -1 : side;
    }
    raisedSplit.copyTo(mask);
    // The blobs left once the larger ones are cleared are the same blobs,
    // in the same order, with the same measures: they are gathered from
    // these labels, the larger ones passed over.
    keepLeadSized(mask, false);
    GatherRowsBySide(mask, false, body, pixelsPerMm, rows, &leadLabels, &tooLarge);
  }
  return rows.Total() > 0;
}

// The feet of leads of the body's own grey (`partSide`, the body's side of
// the level, non-zero) joined to the body by their roots: the knee of a
// gull-wing lead catches the light between its root and its foot, and the
// roots join the leads to the body (or, over a dark ring, cut them in two).
// With the body's rectangle grown by its edge band cleared, what lies
// beyond it comes apart: of it, the pieces no larger than a lead that have
// their root between them and the body's side (MarkRootlessSpots: a spot
// of a dark ring between the feet has none), each lead by its piece
// farthest out along its place (its foot; pieces of one lead lie this
// share of the least pitch apart along the side at most), gathered as
// GatherRowsBySide does. False where none is.
bool FeetBeyondBodyEdge(const cv::Mat& partSide, const cv::RotatedRect& body, double pixelsPerMm,
                        RowsBySide& feet) {
  const int side = 2 * static_cast<int>(0.5 * kRaisedLeadMm * pixelsPerMm) + 1;
  if (side < 5) return false;
  thread_local cv::Mat cut;
  thread_local SquareLabels labels;
  thread_local std::vector<uint8_t> leftOut;
  partSide.copyTo(cut);
  cv::Point poly[4];
  GrownBodyCorners(body, poly);
  cv::fillConvexPoly(cut, poly, 4, cv::Scalar(0));
  labels.count = LabelBlobRuns(cut, labels.blobs, labels.stats, labels.centroids);
  if (labels.count < 2) return false;
  MarkRootlessSpots(partSide, labels.centroids, labels.count, body, leftOut);
  for (int i = 1; i < labels.count; ++i) {
    const int* st = labels.stats.ptr<int>(i);
    if (st[cv::CC_STAT_AREA] > 2 * side * side || st[cv::CC_STAT_WIDTH] > 2 * side ||
        st[cv::CC_STAT_HEIGHT] > 2 * side)
      leftOut[static_cast<size_t>(i)] = 1;
  }
  RowsBySide pieces;
  GatherRowsBySide(cut, false, body, pixelsPerMm, pieces, &labels, &leftOut);
  const double oneLead = kOneLeadShare * std::max(4.0, kLeastPitchMm * pixelsPerMm);
  const double edgeBand = RowsEdgeBand(body);
  feet = RowsBySide{};
  for (int k = 0; k < 4; ++k) {
    // (along, out) of each piece, in order along the side.
    std::vector<std::pair<double, double>> row;
    for (size_t i = 0; i < pieces.places[k].size(); ++i) row.emplace_back(pieces.places[k][i], pieces.outs[k][i]);
    std::sort(row.begin(), row.end());
    for (size_t i = 0; i < row.size();) {
      size_t j = i, farthest = i;
      for (; j < row.size() && row[j].first - row[i].first <= oneLead; ++j)
        if (row[j].second > row[farthest].second) farthest = j;
      const auto [along, out] = row[farthest];
      ++feet.count[k];
      if (out > edgeBand) ++feet.clear[k];
      feet.places[k].push_back(along);
      feet.outs[k].push_back(out);
      feet.lo[k] = std::min(feet.lo[k], along);
      feet.hi[k] = std::max(feet.hi[k], along);
      i = j;
    }
  }
  return feet.Total() > 0;
}

// Rows of the other kind of part than the type's, each of a few leads at
// least (two leads on a side may be scraps of a row a level has mostly
// lost): on four sides for a type of two, on two opposite sides and none
// on the others for a type of four.
bool RowsOfTheOtherKind(const RowsBySide& r, bool fourSides) {
  bool laidU = false, laidV = false;
  if (!RowsLaidAsTheType(r, !fourSides, laidU, laidV)) return false;
  const bool used[4] = {laidU, laidU, laidV, laidV};
  for (int k = 0; k < 4; ++k)
    if (used[k] && r.count[k] < kLeastOtherRowLeads) return false;
  return true;
}

namespace {

// The squares a grey square split at a level gives (the side darker than
// the level where `dark`), labelled, as the lead rows' checks take them:
// kept per thread for the grey square they were split from. A recognition
// checks the rows beside several bodies at several levels of one square
// (each further level's look, and the automatic level's body looked at
// again at a further level's first level), and a split made before at the
// same level and side is taken again with its blobs, the same to the bit;
// another grey square (told pixel by pixel) starts afresh. A split handed
// out stays as it is while fewer than `kMost` others are asked for.
class LabelledSplits {
 public:
  struct Split {
    int level = -1;
    bool dark = false;
    cv::Mat binary;
    SquareLabels labels;
  };
  Split& Of(const cv::Mat& grey, int level, bool dark) {
    if (!SameGrey(grey)) {
      grey.copyTo(grey_);
      count_ = next_ = 0;
    }
    for (size_t i = 0; i < count_; ++i)
      if (splits_[i].level == level && splits_[i].dark == dark) return splits_[i];
    Split& s = splits_[next_];
    next_ = (next_ + 1) % kMost;
    count_ = std::min(count_ + 1, kMost);
    s.level = level;
    s.dark = dark;
    if (s.binary.u && s.binary.u->refcount > 1) s.binary.release();
    SplitSquare(grey, level, -1, dark, s.binary);
    s.labels.count = -1;
    return s;
  }

 private:
  static constexpr size_t kMost = 8;
  bool SameGrey(const cv::Mat& grey) const {
    if (grey_.size() != grey.size() || grey_.type() != grey.type()) return false;
    const size_t rowBytes = static_cast<size_t>(grey.cols) * grey.elemSize();
    for (int y = 0; y < grey.rows; ++y)
      if (std::memcmp(grey_.ptr(y), grey.ptr(y), rowBytes) != 0) return false;
    return true;
  }
  cv::Mat grey_;
  std::array<Split, kMost> splits_;
  size_t count_ = 0, next_ = 0;
};

}  // namespace

// The lead rows beside a body found alone (pixels of the square): on the
// ground's side of `level`, the greys beyond the ground's (farther from the
// body's), split where the leads part from the ground's spread, or on a
// white ground the marks darker than it; the blobs that do not reach the
// square's border and are more than specks, each taken by its centre in
// the body's frame. Where none lie beside the body, its pads under its edge
// (the ground's greys within its outline, each taken by the side it is
// nearest). A side has a row where two blobs or more lie beyond it (or
// under its edge) within the leads' reach and along it within the side;
// the rows must be on four sides (`fourSides`) or on two opposite ones and
// none clear of the body's edge on the others. Each row's span is centred
// on the body's side
// or, where the rows are lit only in part, each pair of facing rows lies on
// one comb of the lead pitch (FitLeadComb): the rows' leads facing each
// other and the body's middle on the comb. Where the rows so found are not
// the part's, a dark body's leads that stand brighter than what lies round
// them (StandingLeadRows) are judged alike; where they are, those leads
// must not lie in rows of the other kind. `rowsSeen`, where given, gets the
// rows beside each side as found before they are judged; `standingSeen`,
// where given, a dark body's standing leads (and the rows found are then
// judged alone). Leads of the body's own grey are judged without the spots
// that have no root between them and the body (a dark ring seen between
// the feet) too, and at the level half-way between the body's grey and the
// ground's round it where `level` lies far from it (LeadRowRoots.h), and
// by the feet of leads joined to the body by their roots
// (FeetBeyondBodyEdge). `h`: the counts of `grey`'s levels.
namespace {

// `taken`, where given, gets the rows judged the part's where they are.

bool JudgeLeadRowsBesideBody(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body,
                             bool darkBody, bool fourSides, double pixelsPerMm, int level, std::string& why,
                             RowsBySide* rowsSeen, RowsBySide* standingSeen, RowsBySide* taken) {
  // `detail`: " (...)", as VisionCheckDetail writes it.
  auto refuse = [&](const std::string& detail) {
    why = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + detail;
    return false;
  };
  if (level < 0) return refuse(VisionCheckDetail(kDetailNoGroundKey, kDetailNoGroundText));
  GreyHistogram side{};
  for (int i = 0; i < 256; ++i)
    if (darkBody ? i > level : i <= level) side[static_cast<size_t>(i)] = h[static_cast<size_t>(i)];
  // The ground is the side's commonest grey; the leads lie beyond it,
  // split from the ground's own spread there.
  int ground = -1;
  for (int i = 0; i < 256; ++i)
    if (side[static_cast<size_t>(i)] > 0 && (ground < 0 || side[static_cast<size_t>(i)] > side[static_cast<size_t>(ground)]))
      ground = i;
  if (ground < 0) return refuse(VisionCheckDetail(kDetailNoGroundKey, kDetailNoGroundText));
  // The greys beyond the ground's (a lead brighter than a grey ground), or
  // where there are none (a white ground), those between the body's and
  // the ground's: a lead's dark mark on the white, apart from the body by
  // the lead's bright root. The body itself, and what is joined to its
  // edge, is one blob round the body's middle and is no lead.
  thread_local LabelledSplits splits;
  LabelledSplits::Split* leads = nullptr;
  bool found = false;
  // The leads lie beyond the ground's grey (not on a white ground).
  bool beyondGround = false;
  for (const bool beyond : {true, false}) {
    GreyHistogram part = side;
    for (int i = 0; i < 256; ++i)
      if ((darkBody ? i <= ground : i >= ground) == beyond) part[static_cast<size_t>(i)] = 0;
    const int t = OtsuLevel(part);
    const GreySplit groups = SplitAt(part, t);
    // The group farther from the ground: the leads.
    const bool brightLeads = darkBody == beyond;
    const uint64_t leadCount = brightLeads ? groups.brightCount : groups.darkCount;
    if (t <= 0 || t >= 255 || static_cast<double>(leadCount) < kSmallestPartPx ||
        std::fabs((brightLeads ? groups.brightMean : groups.darkMean) - ground) < kLeastLeadGap)
      continue;
    leads = &splits.Of(grey, t, !brightLeads);
    found = true;
    beyondGround = beyond;
    break;
  }
  const double edgeBand = RowsEdgeBand(body);
  RowsBySide seen;
  if (found) GatherRowsBySide(leads->binary, false, body, pixelsPerMm, seen, &leads->labels);
  // A part's facing rows lie alike beyond its two sides. Where one side's
  // leads lie within the found body (under its edge) and not beside it,
  // while the facing side's lie beside it, that side is no edge of the
  // body: something of the body's grey between the body and its leads (a
  // dark nozzle) was taken in, up to or into the leads.
  if (found && seen.Total() > 0) {
    RowsBySide under;
    GatherRowsBySide(leads->binary, true, body, pixelsPerMm, under, &leads->labels);
    for (int k = 0; k < 4; ++k) {
      const int facing = k ^ 1;
      if (under.count[k] >= kLeastOtherRowLeads && under.count[k] > seen.count[k] &&
          seen.count[facing] >= kLeastOtherRowLeads && seen.count[facing] > under.count[facing])
        return refuse(VisionCheckDetail(kDetailRowInsideKey, kDetailRowInsideText, {std::to_string(under.count[k])}));
    }
  }
  // No leads beside the body: pads under its edge (a white body whose
  // metal pads reach its sides from within), the ground's greys within the
  // body's outline, apart from the outline's own edge.
  if (seen.Total() == 0) {
    thread_local cv::Mat pads, inner;
    SplitSquare(grey, level, -1, !darkBody, pads);
    inner = cv::Mat::zeros(grey.size(), CV_8UC1);
    const cv::RotatedRect shrunk(body.center,
                                 cv::Size2f(static_cast<float>(std::max(0.0, body.size.width - 2.0 * edgeBand)),
                                            static_cast<float>(std::max(0.0, body.size.height - 2.0 * edgeBand))),
                                 body.angle);
    cv::Point2f corners[4];
    shrunk.points(corners);
    cv::Point poly[4];
    for (int k = 0; k < 4; ++k) poly[k] = cv::Point(cvRound(corners[k].x), cvRound(corners[k].y));
    cv::fillConvexPoly(inner, poly, 4, cv::Scalar(255));
    cv::bitwise_and(pads, inner, pads);
    GatherRowsBySide(pads, true, body, pixelsPerMm, seen);
  }
  if (rowsSeen) *rowsSeen = seen;

  // `detail`: why the rows are not the part's, where they are not.
  auto judgeRows = [&](const RowsBySide& rows, std::string& detail) -> bool {
    bool laidU = false, laidV = false;
    if (!RowsLaidAsTheType(rows, fourSides, laidU, laidV)) {
      detail = RowsText(rows, kDetailRowsKey, kDetailRowsText);
      return false;
    }
    // Whole rows: each row's span centred on the body's side.
    const double tol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm) * kLeadRowCentreShare;
    double offMiddle = 0.0;
    const bool used[4] = {laidU, laidU, laidV, laidV};
    for (int k = 0; k < 4; ++k)
      if (used[k]) offMiddle = std::max(offMiddle, std::fabs(0.5 * (rows.lo[k] + rows.hi[k])));
    if (offMiddle <= tol) return true;
    // Rows lit in part: each pair of facing rows on one comb of the lead
    // pitch, the two rows' leads facing each other and the body's middle on
    // a tooth or half-way between two.
    const double agree = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
    const double leastPitch = std::max(4.0, kLeastPitchMm * pixelsPerMm);
    for (const int k : {0, 2}) {
      if (!used[k]) continue;
      const std::vector<double> pair[2] = {rows.places[k], rows.places[k + 1]};
      LeadComb comb;
      if (!FitLeadComb(pair, leastPitch, kLargestPitchMm * pixelsPerMm, comb)) {
        detail = VisionCheckDetail(kDetailNoPitchKey, kDetailNoPitchText, {DetailFigure(offMiddle / pixelsPerMm, 2)});
        return false;
      }
      if (0.5 * comb.pitch < kCombHalfPitchShare * agree) {
        detail =
            VisionCheckDetail(kDetailFinePitchKey, kDetailFinePitchText, {DetailFigure(offMiddle / pixelsPerMm, 2)});
        return false;
      }
      const double apartRows = std::fabs(comb.rowShift[0] - comb.rowShift[1]);
      if (apartRows > agree) {
        detail =
            VisionCheckDetail(kDetailFacingRowsKey, kDetailFacingRowsText, {DetailFigure(apartRows / pixelsPerMm, 2)});
        return false;
      }
      const double offTooth = std::min(std::fabs(comb.offset), 0.5 * comb.pitch - std::fabs(comb.offset));
      if (offTooth > agree) {
        detail = VisionCheckDetail(kDetailOffPitchKey, kDetailOffPitchText, {DetailFigure(offTooth / pixelsPerMm, 2)});
        return false;
      }
    }
    return true;
  };
  // The rows last judged the part's are those taken.
  auto judge = [&](const RowsBySide& rows, std::string& detail) -> bool {
    if (!judgeRows(rows, detail)) return false;
    if (taken) *taken = rows;
    return true;
  };
  // A dark body's leads that stand brighter than what lies round them (on
  // a white ground, those brighter than half-way from the body's level to
  // the ground's grey, and the leads' silhouettes), judged alike where the
  // rows first seen are not the part's.
  const int whiteLevel = found && !beyondGround ? (level + ground) / 2 : -1;
  RowsBySide standing;
  bool standingMade = false;
  if (standingSeen && darkBody) {
    StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing);
    standingMade = true;
    *standingSeen = standing;
  }
  std::string detail;
  if (judge(seen, detail)) {
    // Where the rows first seen are the type's, the standing leads must not
    // be rows of the other kind (the rows the level lost joined to the
    // body).
    if (!darkBody || standingSeen) return true;
    StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing);
    if (!RowsOfTheOtherKind(standing, fourSides)) return true;
    return refuse(RowsText(standing, kDetailRowsKey, kDetailRowsText));
  }
  std::string ignored;
  if (darkBody && (standingMade || StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing)) &&
      judge(standing, ignored))
    return true;
  // Leads of the body's own grey (dark leads on a light ground, the level
  // leaving them on the body's side): the blobs of the body's side of the
  // level beside it, apart from the body and what is joined to it (the
  // leads' roots), which is one blob round its middle. Such a lead's foot
  // stands clear of the body's edge: the rows are the part's where nearly
  // all their blobs do (pieces of a band of the body's grey along its edge,
  // which the level cuts up, lie on the edge).
  if (!standingSeen) {
    // The split last looked at.
    LabelledSplits::Split* bodySplit = nullptr;
    thread_local std::vector<uint8_t> rootless;
    // The rows of the body's side of `at`; where they are not the part's,
    // those of a row over a ring as dark as its leads: the ring between the
    // feet left out, the spots with no root between them and the body
    // (LeadRowRoots.h).
    auto ownRowsAt = [&](int at) {
      bodySplit = &splits.Of(grey, at, darkBody);
      const cv::Mat& bodySide = bodySplit->binary;
      SquareLabels& ownLabels = bodySplit->labels;
      RowsBySide own;
      GatherRowsBySide(bodySide, false, body, pixelsPerMm, own, &ownLabels);
      auto ownRows = [&](const RowsBySide& rows) {
        bool laidU = false, laidV = false;
        if (!RowsLaidAsTheType(rows, fourSides, laidU, laidV)) return false;
        const bool used[4] = {laidU, laidU, laidV, laidV};
        for (int k = 0; k < 4; ++k)
          if (used[k] && static_cast<double>(rows.clear[k]) < kOwnLeadsClearShare * rows.count[k]) return false;
        return judge(rows, ignored);
      };
      if (ownRows(own)) return true;
      if (!MarkRootlessSpots(bodySide, ownLabels.centroids, ownLabels.count, body, rootless)) return false;
      RowsBySide rooted;
      GatherRowsBySide(bodySide, false, body, pixelsPerMm, rooted, &ownLabels, &rootless);
      if (ownRows(rooted)) return true;
      // Leads joined to the body by their roots, the knee's light between
      // root and foot: their feet beyond the body's edge.
      RowsBySide feet;
      return FeetBeyondBodyEdge(bodySide, body, pixelsPerMm, feet) && ownRows(feet);
    };
    if (ownRowsAt(level)) return true;
    // A SOT's leads of the body's grey joined to a dark ring round the
    // part (a lead against the ring, a thin bridge of shade): the leads
    // the ring parts from (SotLeads.h), beside the body found.
    thread_local cv::Mat sotLeads;
    if (!fourSides && darkBody && SotLeadsBesideBody(bodySplit->binary, body, sotLeads)) {
      RowsBySide sot;
      GatherRowsBySide(sotLeads, false, body, pixelsPerMm, sot);
      if (judge(sot, ignored)) return true;
    }
    // The level far from half-way between the body's grey and the ground's
    // round it (the automatic one, near a bright ground, joins a dark ring
    // to the leads): the rows of the body's side of that level.
    const int between = LevelBetweenBodyAndGround(grey, body);
    if (between >= 0 && std::abs(between - level) >= kRowLevelApart && ownRowsAt(between)) return true;
  }
  return refuse(detail);
}

}  // namespace

bool LeadRowsBesideBody(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body, bool darkBody,
                        bool fourSides, double pixelsPerMm, int level, std::string& why,
                        RowsBySide* rowsSeen, RowsBySide* standingSeen) {
  return JudgeLeadRowsBesideBody(grey, h, body, darkBody, fourSides, pixelsPerMm, level, why, rowsSeen,
                                 standingSeen, nullptr);
}

bool LeadRowsTurn(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body, bool darkBody,
                  bool fourSides, double pixelsPerMm, int level, double& turnDeg) {
  RowsBySide rows;
  std::string ignored;
  if (!JudgeLeadRowsBesideBody(grey, h, body, darkBody, fourSides, pixelsPerMm, level, ignored, nullptr, nullptr,
                               &rows))
    return false;
  bool laidU = false, laidV = false;
  if (!RowsLaidAsTheType(rows, fourSides, laidU, laidV)) return false;
  const bool used[4] = {laidU, laidU, laidV, laidV};
  // Out from a side, its feet turned with the part: the +u and -v sides'
  // step inwards along the side as the part turns clockwise, the others'
  // outwards.
  constexpr double kTurnSign[4] = {-1.0, 1.0, 1.0, -1.0};
  const double offMost = std::max(kTurnRowFootOffPx, kTurnRowFootOffMm * pixelsPerMm);
  const double rmsMost = std::max(kTurnRowFeetRmsPx, kTurnRowFeetRmsMm * pixelsPerMm);
  double pooledXx = 0.0, pooledXy = 0.0;
  double rowTurn[4] = {0.0, 0.0, 0.0, 0.0};
  for (int k = 0; k < 4; ++k) {
    if (!used[k]) continue;
    const size_t all = rows.places[static_cast<size_t>(k)].size();
    std::vector<cv::Point2d> feet;
    for (size_t i = 0; i < all; ++i)
      feet.emplace_back(rows.places[static_cast<size_t>(k)][i], kTurnSign[k] * rows.outs[static_cast<size_t>(k)][i]);
    // The row's line through its feet, the foot farthest off it left out
    // (a scrap beside the row, a foot the level cut short) while it stands
    // off by more than a foot may, a quarter of the feet at most.
    double xx = 0.0, xy = 0.0, res = 0.0;
    for (;;) {
      if (feet.size() < static_cast<size_t>(kLeastTurnRowFeet)) return false;
      cv::Point2d m(0.0, 0.0);
      for (const cv::Point2d& f : feet) m += f;
      m *= 1.0 / static_cast<double>(feet.size());
      double yy = 0.0;
      xx = xy = 0.0;
      for (const cv::Point2d& f : feet) {
        xx += (f.x - m.x) * (f.x - m.x);
        xy += (f.x - m.x) * (f.y - m.y);
        yy += (f.y - m.y) * (f.y - m.y);
      }
      if (xx <= 0.0) return false;
      res = std::max(0.0, yy - xy * xy / xx);
      const double slope = xy / xx;
      size_t worst = 0;
      double worstOff = -1.0;
      for (size_t i = 0; i < feet.size(); ++i) {
        const double off = std::fabs(feet[i].y - m.y - slope * (feet[i].x - m.x));
        if (off > worstOff) worstOff = off, worst = i;
      }
      if (worstOff <= offMost) break;
      if (static_cast<double>(all - feet.size() + 1) > kTurnRowLeftOutShare * static_cast<double>(all)) return false;
      feet.erase(feet.begin() + static_cast<std::ptrdiff_t>(worst));
    }
    const double rms = std::sqrt(res / static_cast<double>(feet.size() - 2));
    rowTurn[k] = std::atan(xy / xx) * 180.0 / CV_PI;
    if (rms > rmsMost) return false;
    pooledXx += xx;
    pooledXy += xy;
  }
  // Facing rows parallel, as a part's are.
  for (const int k : {0, 2})
    if (used[k] && std::fabs(rowTurn[k] - rowTurn[k + 1]) > kEdgeTurnAgreementDeg) return false;
  turnDeg = body.angle + std::atan(pooledXy / pooledXx) * 180.0 / CV_PI;
  return true;
}

// The leads a type's own recogniser took together with the part's body:
// where the largest blob of what it found is a body of the package's size
// (the found-part check counts rows only where the blobs are alike leads,
// and a body is no lead), the other blobs beside its sides are the leads
// it saw. Where they lie in rows on the sides of the other kind of part
// (two opposite sides and none on the others for a type of four, four
// sides for a type of two), the part is not the type's. Where they are not
// rows as the type has them either (a few scraps, or none: the leads lie
// beyond the level, or are too fine for it), the lead rows beside the body
// in the grey square (LeadRowsBesideBody, on the ground's side of `level`)
// are asked the same, and so are a dark body's leads that stand brighter
// than what lies round them (StandingLeadRows). `greyCounts`: the counts
// of `grey`'s levels.
// `labelled`, where given, holds the blobs of `binary` as labelled before
// (or gets them where it holds none yet).
bool FoundLeadsOnTheTypesSides(const cv::Mat& binary, const cv::Mat& grey, const GreyHistogram& greyCounts,
                               bool darkBody, int level, bool fourSides,
                               const PartExpectation& expect, double pixelsPerMm, int bodyKernel, std::string& why,
                               SquareLabels* labelled) {
  thread_local cv::Mat bodyAlone;
  thread_local std::vector<std::vector<cv::Point>> contours;
  if (bodyAlone.u && bodyAlone.u->refcount > 1) bodyAlone.release();
  cv::Rect box;
  KeepInnerPart(binary, bodyKernel, bodyAlone, nullptr, &box, labelled);
  OuterContoursOf(bodyAlone, contours, &box);
  if (contours.empty()) return true;
  const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);  // the library's, from the hull
  const double bl = std::max(body.size.width, body.size.height), bs = std::min(body.size.width, body.size.height);
  const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  auto near = [](double seen, double want) {
    return std::fabs(seen - want) <= kGroupBestFit * want + kPartSizeSlackPx;
  };
  if (!near(bl, L) || !near(bs, S)) return true;
  auto otherKind = [&](const RowsBySide& r) { return RowsOfTheOtherKind(r, fourSides); };
  RowsBySide seen;
  GatherRowsBySide(binary, false, body, pixelsPerMm, seen, labelled);
  const char* whereKey = kDetailRowsFoundKey;
  const char* whereText = kDetailRowsFoundText;
  if (!otherKind(seen)) {
    std::string ignored;
    seen = RowsBySide{};
    // Also the leads that stand brighter than what lies round them.
    RowsBySide standing;
    LeadRowsBesideBody(grey, greyCounts, body, darkBody, fourSides, pixelsPerMm, level, ignored, &seen, &standing);
    if (!otherKind(seen)) {
      if (!otherKind(standing)) return true;
      seen = standing;
    }
    whereKey = kDetailRowsGreyKey;
    whereText = kDetailRowsGreyText;
  }
  why = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + RowsText(seen, whereKey, whereText);
  return false;
}

// The share of the part's pixels within `r` (a little enlarged) whose
// mirror through r's centre is part too: about 1 for a body alone or with
// leads all round, less where something is joined on one side.
double PointSymmetricShare(const cv::Mat& binary, const cv::RotatedRect& r) {
  if (binary.empty()) return 1.0;
  const double a = r.angle * CV_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
  const double hw = 0.55 * r.size.width, hh = 0.55 * r.size.height;
  const double cx = r.center.x, cy = r.center.y;
  const int x0 = std::max(0, static_cast<int>(cx - hw - hh)), x1 = std::min(binary.cols - 1, static_cast<int>(cx + hw + hh));
  const int y0 = std::max(0, static_cast<int>(cy - hw - hh)), y1 = std::min(binary.rows - 1, static_cast<int>(cy + hw + hh));
  long inside = 0, mirrored = 0;
  if (x1 < x0 || y1 < y0) return 1.0;
  // Each column's mirror (-1 beyond the picture), worked out once.
  thread_local std::vector<int> mirrorX;
  mirrorX.resize(static_cast<size_t>(x1 - x0 + 1));
  for (int x = x0; x <= x1; ++x) {
    const int mx = RoundHalfAway(2.0 * cx - x);
    mirrorX[static_cast<size_t>(x - x0)] = mx >= 0 && mx < binary.cols ? mx : -1;
  }
  // The columns whose mirror is `mirrorSum` less the column, one stretch
  // (xa..xb; none where xb < xa): there, sixteen pixels of a row and their
  // mirrors (sixteen of the mirror row taken backwards) are counted at a
  // time.
  int mirrorSum = -1;
  for (int x = x0; x <= x1 && mirrorSum < 0; ++x)
    if (mirrorX[static_cast<size_t>(x - x0)] >= 0) mirrorSum = mirrorX[static_cast<size_t>(x - x0)] + x;
  int xa = x0;
  while (xa <= x1 && (mirrorSum < 0 || mirrorX[static_cast<size_t>(xa - x0)] != mirrorSum - xa)) ++xa;
  int xb = xa - 1;
  while (xb + 1 <= x1 && mirrorX[static_cast<size_t>(xb + 1 - x0)] == mirrorSum - (xb + 1) &&
         mirrorSum - (xb + 1) >= 0)
    ++xb;
  // The first x of x0..x1 where `holds` does (x1 + 1 where none does), for
  // a test that fails up to some x and holds from there on.
  auto firstHolding = [&](auto holds) {
    int lo = x0, hi = x1 + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (holds(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* row = binary.ptr<uint8_t>(y);
    const int my = RoundHalfAway(2.0 * cy - y);
    const uint8_t* mirrorRow = my >= 0 && my < binary.rows ? binary.ptr<uint8_t>(my) : nullptr;
    const double dy = y - cy;
    // Within r along and across: each distance, worked out as for a single
    // pixel, only grows (or only shrinks) along the row, so the pixels
    // within both are one stretch of the row, found by halves.
    auto along = [&](int x) {
      const double dx = x - cx;
      return dx * ux + dy * uy;
    };
    auto across = [&](int x) {
      const double dx = x - cx;
      return -dx * uy + dy * ux;
    };
    int from = x0, to = x1;
    if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(hw) || !std::isfinite(hh)) {
      // (No order to rely on: each pixel is tested.)
      for (int x = x0; x <= x1; ++x) {
        if (!row[x] || std::fabs(along(x)) > hw || std::fabs(across(x)) > hh) continue;
        ++inside;
        const int mx = mirrorX[static_cast<size_t>(x - x0)];
        if (mirrorRow && mx >= 0 && mirrorRow[mx]) ++mirrored;
      }
      continue;
    }
    if (ux >= 0) {
      from = std::max(from, firstHolding([&](int x) { return along(x) >= -hw; }));
      to = std::min(to, firstHolding([&](int x) { return along(x) > hw; }) - 1);
    } else {
      from = std::max(from, firstHolding([&](int x) { return along(x) <= hw; }));
      to = std::min(to, firstHolding([&](int x) { return along(x) < -hw; }) - 1);
    }
    if (uy <= 0) {
      from = std::max(from, firstHolding([&](int x) { return across(x) >= -hh; }));
      to = std::min(to, firstHolding([&](int x) { return across(x) > hh; }) - 1);
    } else {
      from = std::max(from, firstHolding([&](int x) { return across(x) <= hh; }));
      to = std::min(to, firstHolding([&](int x) { return across(x) < -hh; }) - 1);
    }
    auto count = [&](int x) {
      if (!row[x]) return;
      ++inside;
      const int mx = mirrorX[static_cast<size_t>(x - x0)];
      if (mirrorRow && mx >= 0 && mirrorRow[mx]) ++mirrored;
    };
    int x = from;
#if defined(__SSE2__)
    for (; x <= to && x < xa; ++x) count(x);
    for (const __m128i zero = _mm_setzero_si128(); x + 15 <= std::min(to, xb); x += 16) {
      const __m128i part = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), zero);
      const unsigned ground = static_cast<unsigned>(_mm_movemask_epi8(part));
      inside += __builtin_popcount(~ground & 0xFFFFu);
      if (!mirrorRow) continue;
      // The mirrors of x..x + 15 are mirrorSum - x down to mirrorSum - x - 15.
      __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mirrorRow + (mirrorSum - x - 15)));
      m = _mm_or_si128(_mm_slli_epi16(m, 8), _mm_srli_epi16(m, 8));
      m = _mm_shufflelo_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
      m = _mm_shufflehi_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
      m = _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2));
      const unsigned either = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(part, _mm_cmpeq_epi8(m, zero))));
      mirrored += __builtin_popcount(~either & 0xFFFFu);
    }
#endif
    for (; x <= to; ++x) count(x);
  }
  return inside > 0 ? static_cast<double>(mirrored) / static_cast<double>(inside) : 1.0;
}

}  // namespace smt::vision::detail
