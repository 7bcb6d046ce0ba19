#include "vision/SotLeads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "vision/BlobLabels.h"
#include "vision/PartCheck.h"
#include "vision/SquareOpening.h"

namespace smt::vision {

namespace {

// The labels of `stats` (as connectedComponentsWithStats gives them) that touch
// the picture's border.
bool TouchesBorder(const cv::Mat& stats, int i, cv::Size size) {
  const int* s = stats.ptr<int>(i);
  return s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
         s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == size.width ||
         s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == size.height;
}

// A view of the top left of `backing` of `size` and `type`, `backing`
// grown where it is smaller: the planes of squares and bands of varying
// size are not mapped anew at every look.
cv::Mat SizedView(cv::Mat& backing, cv::Size size, int type) {
  if (backing.type() != type || backing.rows < size.height || backing.cols < size.width)
    backing.create(std::max(backing.type() == type ? backing.rows : 0, size.height),
                   std::max(backing.type() == type ? backing.cols : 0, size.width), type);
  return backing(cv::Rect(cv::Point(0, 0), size));
}

// The pieces of one lead among the blobs of `leads` (labelled as `runs`,
// `stats`; `n` labels): of the blobs that reach neither the band's edge
// (`atEdge`) nor the border, those on one side of `body` (a rectangle of
// the picture `leads` lies in at `offset`) that overlap along its long
// side by more than half the narrower one's reach along it. Each such
// group is drawn into `leads` as the hull of its pixels; true where one
// was.
bool JoinLeadPieces(cv::Mat& leads, const BlobRuns& runs, const cv::Mat& stats, int n,
                    const std::vector<uint8_t>& atEdge, const cv::RotatedRect& body, cv::Point offset) {
  if (n < 3) return false;
  const double t =
      (body.size.width >= body.size.height ? body.angle : body.angle + 90.0) * CV_PI / 180.0;
  const double ax = std::cos(t), ay = std::sin(t);
  const double cx = body.center.x - offset.x, cy = body.center.y - offset.y;
  thread_local std::vector<double> lo, hi;
  thread_local std::vector<int> side, parent;
  lo.assign(static_cast<size_t>(n), 1e300);
  hi.assign(static_cast<size_t>(n), -1e300);
  side.assign(static_cast<size_t>(n), 0);
  parent.resize(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) parent[static_cast<size_t>(i)] = i;
  auto candidate = [&](int i) {
    return i > 0 && !atEdge[static_cast<size_t>(i)] && !TouchesBorder(stats, i, leads.size());
  };
  for (size_t y = 0; y + 1 < runs.rowStart.size(); ++y)
    for (int k = runs.rowStart[y]; k < runs.rowStart[y + 1]; ++k) {
      const LabelledRun& r = runs.runs[static_cast<size_t>(k)];
      const size_t i = static_cast<size_t>(r.label);
      const double dy = static_cast<double>(y) - cy;
      for (const int x : {r.x0, r.x1}) {
        const double along = (x - cx) * ax + dy * ay;
        lo[i] = std::min(lo[i], along);
        hi[i] = std::max(hi[i], along);
      }
      if (side[i] == 0) side[i] = (r.x0 - cx) * -ay + dy * ax >= 0.0 ? 1 : -1;
    }
  auto root = [&](int i) {
    while (parent[static_cast<size_t>(i)] != i) i = parent[static_cast<size_t>(i)];
    return i;
  };
  bool joined = false;
  for (int i = 1; i < n; ++i) {
    if (!candidate(i)) continue;
    for (int j = i + 1; j < n; ++j) {
      if (!candidate(j) || side[static_cast<size_t>(i)] != side[static_cast<size_t>(j)]) continue;
      const double overlap = std::min(hi[static_cast<size_t>(i)], hi[static_cast<size_t>(j)]) -
                             std::max(lo[static_cast<size_t>(i)], lo[static_cast<size_t>(j)]);
      const double narrower = std::min(hi[static_cast<size_t>(i)] - lo[static_cast<size_t>(i)],
                                        hi[static_cast<size_t>(j)] - lo[static_cast<size_t>(j)]);
      if (overlap <= kSotLeadPiecesOverlap * narrower) continue;
      const int a = root(i), b = root(j);
      if (a != b) parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
      joined = true;
    }
  }
  if (!joined) return false;
  // Each group's hull, from the ends of its rows' runs (the hull of all its
  // pixels).
  thread_local std::vector<std::vector<cv::Point>> ends;
  ends.assign(static_cast<size_t>(n), {});
  thread_local std::vector<int> members;
  members.assign(static_cast<size_t>(n), 0);
  for (int i = 1; i < n; ++i)
    if (candidate(i)) ++members[static_cast<size_t>(root(i))];
  for (size_t y = 0; y + 1 < runs.rowStart.size(); ++y)
    for (int k = runs.rowStart[y]; k < runs.rowStart[y + 1]; ++k) {
      const LabelledRun& r = runs.runs[static_cast<size_t>(k)];
      if (!candidate(r.label)) continue;
      const int g = root(r.label);
      if (members[static_cast<size_t>(g)] < 2) continue;
      ends[static_cast<size_t>(g)].emplace_back(r.x0, static_cast<int>(y));
      ends[static_cast<size_t>(g)].emplace_back(r.x1, static_cast<int>(y));
    }
  thread_local std::vector<cv::Point> hull;
  for (int g = 1; g < n; ++g) {
    if (members[static_cast<size_t>(g)] < 2) continue;
    cv::convexHull(ends[static_cast<size_t>(g)], hull);
    cv::fillConvexPoly(leads, hull, cv::Scalar(255), cv::LINE_8);
  }
  return true;
}

}  // namespace

uint64_t KeepSotLeads(const cv::Mat& binary, int bridgeDisc, int bodyDisc, int leadReach, cv::Mat& out) {
  out.create(binary.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  if (binary.empty() || bridgeDisc < 1 || bodyDisc <= bridgeDisc || leadReach < 1) return 0;
  // The body: the square opened with a disc wider than the leads (the
  // leads, and the bridges beyond them, go; so the body stands apart from
  // the ring), its largest piece apart from the border, as its smallest
  // rectangle.
  // A recognition asks about a few squares (the split and the smoothed
  // look, each side), once per bridge disc, in turn: the body, which does
  // not depend on that disc, is kept for the last few squares asked about.
  struct BodyOf {
    cv::Mat binary;
    int disc = 0, area = 0;
    cv::RotatedRect rect;
  };
  constexpr size_t kBodiesKept = 4;
  thread_local std::array<BodyOf, kBodiesKept> bodies;
  thread_local size_t nextBody = 0;
  auto sameSquare = [&](const BodyOf& b) {
    if (b.disc != bodyDisc || b.binary.size() != binary.size() || b.binary.type() != binary.type()) return false;
    for (int y = 0; y < binary.rows; ++y)
      if (std::memcmp(b.binary.ptr(y), binary.ptr(y), binary.cols * binary.elemSize()) != 0) return false;
    return true;
  };
  BodyOf* found = nullptr;
  for (BodyOf& b : bodies)
    if (sameSquare(b)) found = &b;
  if (!found) {
    BodyOf& last = bodies[nextBody];
    nextBody = (nextBody + 1) % kBodiesKept;
    binary.copyTo(last.binary);
    last.disc = bodyDisc;
    last.area = 0;
    // (The library's ellipse opening worked out on the rows' runs, the
    // same to the bit: its time grows with the runs and the disc's rows,
    // not with every pixel of the square twice over as a distance
    // transform's does; a refused look opens a square and a band or two at
    // each level it tries.)
    thread_local cv::Mat body;
    OpenWithEllipse(binary, body, bodyDisc);
    // Labelled as runs (the same labels as connectedComponentsWithStats's,
    // without a label picture).
    thread_local BlobRuns bodyRuns;
    thread_local cv::Mat bodyStats, bodyCentroids;
    const int nb = LabelBlobRuns(body, bodyRuns, bodyStats, bodyCentroids);
    int bodyLabel = 0;
    for (int i = 1; i < nb; ++i) {
      if (TouchesBorder(bodyStats, i, binary.size())) continue;
      if (bodyStats.at<int>(i, cv::CC_STAT_AREA) > last.area) {
        last.area = bodyStats.at<int>(i, cv::CC_STAT_AREA);
        bodyLabel = i;
      }
    }
    if (bodyLabel != 0) {
      // Its smallest rectangle: that of its outermost pixels on each row
      // (the same convex hull as all its pixels').
      thread_local std::vector<cv::Point> bodyEnds;
      bodyEnds.clear();
      for (size_t y = 0; y + 1 < bodyRuns.rowStart.size(); ++y) {
        int first = -1, lastX = -1;
        for (int i = bodyRuns.rowStart[y]; i < bodyRuns.rowStart[y + 1]; ++i) {
          const LabelledRun& r = bodyRuns.runs[static_cast<size_t>(i)];
          if (r.label != bodyLabel) continue;
          if (first < 0) first = r.x0;
          lastX = r.x1;
        }
        if (first < 0) continue;
        bodyEnds.emplace_back(first, static_cast<int>(y));
        if (lastX != first) bodyEnds.emplace_back(lastX, static_cast<int>(y));
      }
      last.rect = cv::minAreaRect(bodyEnds);
    }
    found = &last;
  }
  const BodyOf& last = *found;
  if (last.area == 0) return 0;
  const int bodyArea = last.area;
  const cv::RotatedRect bodyRect = last.rect;
  auto rectPolygon = [](const cv::RotatedRect& r) {
    cv::Point2f c[4];
    r.points(c);
    std::vector<cv::Point> p;
    for (const cv::Point2f& q : c) p.emplace_back(cvRound(q.x), cvRound(q.y));
    return p;
  };
  // Where leads stand: beside the body's long sides, as far out as a lead
  // reaches, within its length.
  cv::RotatedRect reach = bodyRect;
  const float out2 = static_cast<float>(2 * leadReach);
  if (reach.size.width >= reach.size.height)
    reach.size.height += out2;
  else
    reach.size.width += out2;
  // All that follows is done within the band's bounds and a margin (the
  // bridges' disc and the band's edge): the leads lie in the band, so
  // outside that no lead, no opening and no label changes.
  const std::vector<cv::Point> reachPolygon = rectPolygon(reach);
  const int margin = bridgeDisc + 3;
  const cv::Rect roi = (cv::boundingRect(reachPolygon) + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
                       cv::Rect(0, 0, binary.cols, binary.rows);
  if (roi.empty()) return 0;
  auto shifted = [&](std::vector<cv::Point> p) {
    for (cv::Point& q : p) q -= roi.tl();
    return p;
  };
  thread_local cv::Mat bandPlane, leadsPlane, openedPlane, insidePlane;
  cv::Mat band = SizedView(bandPlane, roi.size(), CV_8UC1);
  band.setTo(cv::Scalar(0));
  cv::fillConvexPoly(band, shifted(reachPolygon), cv::Scalar(255), cv::LINE_8);
  // The leads: the part there beyond the body and a gap round it, opened
  // with the bridges' disc (slivers along the body's sides and bridges to
  // the ring go), each lead a blob; a lead reaching the band's end is the
  // ring's.
  cv::Mat leads = SizedView(leadsPlane, roi.size(), CV_8UC1);
  cv::RotatedRect grown = bodyRect;
  grown.size.width += 2.0f * kSotLeadGapPx + 1.0f;
  grown.size.height += 2.0f * kSotLeadGapPx + 1.0f;
  cv::bitwise_and(binary(roi), band, leads);
  cv::fillConvexPoly(leads, shifted(rectPolygon(grown)), cv::Scalar(0), cv::LINE_8);
  {
    cv::Mat opened = SizedView(openedPlane, roi.size(), CV_8UC1);
    OpenWithEllipse(leads, opened, bridgeDisc);
    leads = opened;
  }
  // The band's edge, and the square's (where the bounds meet the square's
  // border; elsewhere nothing reaches the bounds' edge).
  cv::Mat inside = SizedView(insidePlane, roi.size(), CV_8UC1);
  cv::erode(band, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::Scalar(0));
  thread_local BlobRuns leadRuns;
  thread_local cv::Mat leadStats, leadCentroids;
  thread_local std::vector<uint8_t> atEdge;
  int nl = 0;
  // The blobs that reach the band's edge, found in one pass over the runs
  // (not one whole-picture pass a blob: a picture that is no SOT leaves
  // many blobs here).
  auto label = [&] {
    nl = LabelBlobRuns(leads, leadRuns, leadStats, leadCentroids);
    atEdge.assign(static_cast<size_t>(nl), 0);
    for (size_t y = 0; y + 1 < leadRuns.rowStart.size(); ++y) {
      const uint8_t* b = band.ptr<uint8_t>(static_cast<int>(y));
      const uint8_t* in = inside.ptr<uint8_t>(static_cast<int>(y));
      for (int i = leadRuns.rowStart[y]; i < leadRuns.rowStart[y + 1]; ++i) {
        const LabelledRun& r = leadRuns.runs[static_cast<size_t>(i)];
        if (atEdge[static_cast<size_t>(r.label)]) continue;
        for (int x = r.x0; x <= r.x1; ++x)
          if (b[x] && !in[x]) {
            atEdge[static_cast<size_t>(r.label)] = 1;
            break;
          }
      }
    }
  };
  label();
  // A gull-wing lead seen from below shows its root and its foot dark with
  // the lit knee between: the pieces beside one side of the body at one
  // place along it are one lead, joined as their hull.
  if (JoinLeadPieces(leads, leadRuns, leadStats, nl, atEdge, bodyRect, roi.tl())) label();
  int leadMost = 0;
  for (int i = 1; i < nl; ++i) leadMost = std::max(leadMost, leadStats.at<int>(i, cv::CC_STAT_AREA));
  std::vector<uint8_t> keep(static_cast<size_t>(nl), 0);
  int kept = 0;
  for (int i = 1; i < nl; ++i) {
    const int area = leadStats.at<int>(i, cv::CC_STAT_AREA);
    if (area < kSotLeadLeastShare * leadMost || TouchesBorder(leadStats, i, roi.size())) continue;
    if (atEdge[static_cast<size_t>(i)]) continue;
    // A lead is far smaller than the body.
    if (area * kSotBodyToLead > bodyArea) return 0;
    keep[static_cast<size_t>(i)] = 1;
    ++kept;
  }
  // A SOT-23's three leads or a SOT-23-5's five, else no SOT.
  if (kept != 3 && kept != 5) return 0;
  for (size_t y = 0; y + 1 < leadRuns.rowStart.size(); ++y) {
    uint8_t* o = out.ptr<uint8_t>(static_cast<int>(y) + roi.y) + roi.x;
    for (int i = leadRuns.rowStart[y]; i < leadRuns.rowStart[y + 1]; ++i) {
      const LabelledRun& r = leadRuns.runs[static_cast<size_t>(i)];
      if (keep[static_cast<size_t>(r.label)]) std::memset(o + r.x0, 255, static_cast<size_t>(r.x1 - r.x0 + 1));
    }
  }
  cv::fillConvexPoly(out, rectPolygon(bodyRect), cv::Scalar(255), cv::LINE_8);
  return static_cast<uint64_t>(cv::countNonZero(out));
}

bool SotLeadsBesideBody(const cv::Mat& partSide, const cv::RotatedRect& body, cv::Mat& leads) {
  const double bodyLong = std::max(body.size.width, body.size.height);
  const double bodyShort = std::min(body.size.width, body.size.height);
  if (partSide.empty() || bodyShort < 8.0) return false;
  const int bodyDisc = 2 * static_cast<int>(kSotBodyDiscShare * bodyShort) + 1;
  thread_local cv::Mat parted;
  for (const double share : kSotBridgeDiscShares) {
    const int bridgeDisc = 2 * static_cast<int>(share * bodyShort) + 1;
    if (KeepSotLeads(partSide, bridgeDisc, bodyDisc, SotLeadReach(bodyShort), parted) == 0) continue;
    // The body it parted: the largest blob (the body's rectangle, far
    // larger than any lead).
    cv::Mat labels, stats, centroids;
    const int n = cv::connectedComponentsWithStats(parted, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < n; ++i)
      if (largest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA)) largest = i;
    if (largest == 0) continue;
    std::vector<cv::Point> pixels;
    cv::findNonZero(labels == largest, pixels);
    const cv::RotatedRect seen = cv::minAreaRect(pixels);
    const double seenLong = std::max(seen.size.width, seen.size.height) + 1.0;
    const double seenShort = std::min(seen.size.width, seen.size.height) + 1.0;
    const double off = std::hypot(seen.center.x - body.center.x, seen.center.y - body.center.y);
    const double seenTurn = seen.size.width >= seen.size.height ? seen.angle : seen.angle + 90.0;
    const double bodyTurn = body.size.width >= body.size.height ? body.angle : body.angle + 90.0;
    double turn = std::fmod(std::fabs(seenTurn - bodyTurn), 180.0);
    turn = std::min(turn, 180.0 - turn);
    if (off > kSotBodyAgreementPx || turn > kSotBodyTurnDeg ||
        std::fabs(seenLong - bodyLong) > kSotBodyFit * bodyLong ||
        std::fabs(seenShort - bodyShort) > kSotBodyFit * bodyShort)
      return false;
    leads.create(partSide.size(), CV_8UC1);
    leads.setTo(cv::Scalar(0));
    leads.setTo(cv::Scalar(255), parted & (labels != largest));
    return true;
  }
  return false;
}

}  // namespace smt::vision
