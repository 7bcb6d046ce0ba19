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

// The squared Euclidean distance (pixels) from the non-zero pixels of
// `src` (8-bit) to the nearest zero pixel, where it is at most `limit`;
// kEdtInfinite where it is more (the zero pixels themselves get no
// distance). Exact (the lower envelope of Felzenszwalb and Huttenlocher's
// distance transform: a pass down the columns, one along the rows), on the
// calling thread; pixels beyond the picture count as non-zero, as in
// OpenCV's precise distance transform. Along a row only what can come
// within `limit` enters the envelope: the ends of each run of zeros (the
// nearest of the run to any pixel beyond it) and the pixels whose column
// distance is within the limit.
constexpr int kEdtInfinite = 1 << 30;
void SquaredDistanceToZero(const cv::Mat& src, int limit, cv::Mat& d2) {
  const int rows = src.rows, cols = src.cols;
  d2.create(src.size(), CV_32SC1);
  // Down the columns: the distance to the nearest zero above or below.
  thread_local std::vector<int> zeroAt, f, v;
  thread_local std::vector<double> z;
  zeroAt.assign(static_cast<size_t>(cols), -1);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    int* d = d2.ptr<int>(y);
    for (int x = 0; x < cols; ++x) {
      if (!s[x]) zeroAt[static_cast<size_t>(x)] = y;
      d[x] = zeroAt[static_cast<size_t>(x)] < 0 ? kEdtInfinite : y - zeroAt[static_cast<size_t>(x)];
    }
  }
  zeroAt.assign(static_cast<size_t>(cols), -1);
  for (int y = rows - 1; y >= 0; --y) {
    const uint8_t* s = src.ptr<uint8_t>(y);
    int* d = d2.ptr<int>(y);
    for (int x = 0; x < cols; ++x) {
      if (!s[x]) zeroAt[static_cast<size_t>(x)] = y;
      if (zeroAt[static_cast<size_t>(x)] >= 0) d[x] = std::min(d[x], zeroAt[static_cast<size_t>(x)] - y);
    }
  }
  // Along the rows: the lower envelope of the parabolas (x - q)^2 + g(q)^2.
  f.resize(static_cast<size_t>(cols));
  v.resize(static_cast<size_t>(cols));
  z.resize(static_cast<size_t>(cols) + 1);
  for (int y = 0; y < rows; ++y) {
    int* d = d2.ptr<int>(y);
    int k = -1;
    for (int q = 0; q < cols; ++q) {
      const int g = d[q];
      if (g >= kEdtInfinite || static_cast<int64_t>(g) * g > limit) continue;
      if (g == 0 && q > 0 && q + 1 < cols && d[q - 1] == 0 && d[q + 1] == 0) continue;
      const double fq = static_cast<double>(g) * g;
      f[static_cast<size_t>(q)] = g;
      double s = 0.0;
      while (k >= 0) {
        const int p = v[static_cast<size_t>(k)];
        const double fp = static_cast<double>(f[static_cast<size_t>(p)]) * f[static_cast<size_t>(p)];
        s = ((fq + static_cast<double>(q) * q) - (fp + static_cast<double>(p) * p)) / (2.0 * (q - p));
        if (s <= z[static_cast<size_t>(k)]) --k;
        else break;
      }
      ++k;
      v[static_cast<size_t>(k)] = q;
      z[static_cast<size_t>(k)] = k == 0 ? -1e300 : s;
      z[static_cast<size_t>(k) + 1] = 1e300;
    }
    if (k < 0) {
      for (int x = 0; x < cols; ++x) d[x] = kEdtInfinite;
      continue;
    }
    int j = 0;
    for (int x = 0; x < cols; ++x) {
      while (z[static_cast<size_t>(j) + 1] < x) ++j;
      const int p = v[static_cast<size_t>(j)];
      const int g = f[static_cast<size_t>(p)];
      const int64_t e = static_cast<int64_t>(x - p) * (x - p) + static_cast<int64_t>(g) * g;
      d[x] = e > limit ? kEdtInfinite : static_cast<int>(e);
    }
  }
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

// The planes an opening works in, kept per thread (one set for the
// squares, one for the bands beside the bodies).
struct OpeningPlanes {
  cv::Mat dist, eroded, notEroded;
};

// The opening by OpenCV's ellipse `disc` pixels wide (odd), the same to the
// bit as morphologyEx's with its default borders, in time that does not
// grow with the disc's area: a pixel within the disc's radius of the ground
// (or of the eroded part) is decided by the exact distance, and only those
// within half a pixel beyond it look at the disc's few points past the
// radius (the ellipse's rows are rounded out). The distances are worked
// out on the calling thread (SquaredDistanceToZero): the library's
// transform hands its rows to worker threads, which on a busy machine wait
// their turn, and a recognition opens a dozen squares and bands.
void OpenByDisc(const cv::Mat& src, int disc, OpeningPlanes& planes, cv::Mat& dst) {
  const int r = disc / 2;
  if (r < 1) { src.copyTo(dst); return; }
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(disc, disc));
  std::vector<cv::Point> far;  // the kernel's points beyond r of its centre
  for (int i = 0; i < disc; ++i)
    for (int j = 0; j < disc; ++j)
      if (k.at<uint8_t>(i, j) && (i - r) * (i - r) + (j - r) * (j - r) > r * r) far.emplace_back(j - r, i - r);
  // Within r of the ground, and within half a pixel beyond (the squared
  // distances are whole numbers: (r + 1/2)^2 = r^2 + r + 1/4).
  const int near = r * r, reach = r * r + r;
  cv::Mat dist = SizedView(planes.dist, src.size(), CV_32SC1);
  cv::Mat eroded = SizedView(planes.eroded, src.size(), CV_8UC1);
  cv::Mat notEroded = SizedView(planes.notEroded, src.size(), CV_8UC1);
  const int rows = src.rows, cols = src.cols;
  SquaredDistanceToZero(src, reach, dist);
  for (int y = 0; y < rows; ++y) {
    const int* d = dist.ptr<int>(y);
    const uint8_t* s = src.ptr<uint8_t>(y);
    uint8_t* o = eroded.ptr<uint8_t>(y);
    for (int x = 0; x < cols; ++x) {
      if (!s[x] || d[x] <= near) { o[x] = 0; continue; }
      uint8_t v = 255;
      if (d[x] <= reach)
        for (const cv::Point& f : far) {
          const int xx = x + f.x, yy = y + f.y;
          if (xx >= 0 && yy >= 0 && xx < cols && yy < rows && !src.at<uint8_t>(yy, xx)) { v = 0; break; }
        }
      o[x] = v;
    }
  }
  cv::compare(eroded, 0, notEroded, cv::CMP_EQ);
  SquaredDistanceToZero(notEroded, reach, dist);
  dst.create(src.size(), CV_8UC1);
  const bool any = cv::countNonZero(eroded) > 0;
  for (int y = 0; y < rows; ++y) {
    const int* d = dist.ptr<int>(y);
    const uint8_t* e = eroded.ptr<uint8_t>(y);
    uint8_t* o = dst.ptr<uint8_t>(y);
    for (int x = 0; x < cols; ++x) {
      if (!any) { o[x] = 0; continue; }
      if (e[x] || d[x] <= near) { o[x] = 255; continue; }
      uint8_t v = 0;
      if (d[x] <= reach)
        for (const cv::Point& f : far) {
          const int xx = x + f.x, yy = y + f.y;
          if (xx >= 0 && yy >= 0 && xx < cols && yy < rows && eroded.at<uint8_t>(yy, xx)) { v = 255; break; }
        }
      o[x] = v;
    }
  }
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
    thread_local cv::Mat body;
    thread_local OpeningPlanes squarePlanes;
    OpenByDisc(binary, bodyDisc, squarePlanes, body);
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
  thread_local OpeningPlanes bandPlanes;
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
    OpenByDisc(leads, bridgeDisc, bandPlanes, opened);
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
