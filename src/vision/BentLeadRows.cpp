#include "vision/BentLeadRows.h"

#include "vision/BlobLabels.h"
#include "vision/KeptPicture.h"
#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace smt::vision {

namespace {

// The rough outline's axes: u along its width, v along its height, and
// the package's half sides along them.
struct Frame {
  cv::Point2d c, u, v;
  double hu = 0, hv = 0;
};

Frame FrameOf(cv::Point2d centre, double angleDeg, const cv::RotatedRect& rough, double longPx, double shortPx) {
  Frame f;
  const double a = angleDeg * CV_PI / 180.0;
  f.c = centre;
  f.u = cv::Point2d(std::cos(a), std::sin(a));
  f.v = cv::Point2d(-std::sin(a), std::cos(a));
  const bool wideU = rough.size.width >= rough.size.height;
  f.hu = 0.5 * (wideU ? longPx : shortPx);
  f.hv = 0.5 * (wideU ? shortPx : longPx);
  return f;
}

// Where a point lies in the band about the outline: its side (0: +u,
// 1: -u, 2: +v, 3: -v) and place along that side; -1 outside the band.
int SideOf(const Frame& f, cv::Point2d p, double& along) {
  const cv::Point2d d = p - f.c;
  const double x = d.dot(f.u), y = d.dot(f.v);
  const double nx = x / f.hu, ny = y / f.hv;
  const double r = std::max(std::fabs(nx), std::fabs(ny));
  if (r < 1.0 - kBentLeadBandIn || r > 1.0 + kBentLeadBandOut) return -1;
  // Not at a corner (a lead of either row, or none).
  if (std::min(std::fabs(nx), std::fabs(ny)) > 1.0 - kBentLeadCornerShare) return -1;
  if (std::fabs(nx) >= std::fabs(ny)) {
    along = y;
    return nx > 0 ? 0 : 1;
  }
  along = x;
  return ny > 0 ? 2 : 3;
}

double Mean(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / v.size(); }

// The places along a row (sorted) as one comb: two spots of one lead (its
// root's and its tip's highlights) taken as one, enough leads, every gap
// within a share of the median pitch, which lies in the range given.
bool CombOf(std::vector<double>& r, double leastPitch, double mostPitch, double& pitch) {
  std::vector<double> merged;
  for (size_t i = 0; i < r.size();) {
    size_t j = i + 1;
    double sum = r[i];
    while (j < r.size() && r[j] - r[j - 1] < kBentLeadOneLeadShare * leastPitch) sum += r[j++];
    merged.push_back(sum / static_cast<double>(j - i));
    i = j;
  }
  r = merged;
  if (static_cast<int>(r.size()) < kBentLeadLeastPerRow) return false;
  std::vector<double> gaps;
  for (size_t i = 1; i < r.size(); ++i) gaps.push_back(r[i] - r[i - 1]);
  std::vector<double> sorted = gaps;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<long>(sorted.size() / 2), sorted.end());
  pitch = sorted[sorted.size() / 2];
  if (pitch < leastPitch || pitch > mostPitch) return false;
  // A spot at the row's end nearer to the end lead than the pitch allows
  // (a glint at the body's corner) is no lead of it.
  const double nearest = (1.0 - kBentLeadPitchShare) * pitch;
  while (!gaps.empty() && gaps.front() < nearest) gaps.erase(gaps.begin()), r.erase(r.begin());
  while (!gaps.empty() && gaps.back() < nearest) gaps.pop_back(), r.pop_back();
  // A gap of two pitches between leads holds a lead not seen (its bend
  // unlit): the comb's place of it, the gap's middle.
  std::vector<double> filled;
  auto fill = [&](double p) {
    filled.assign(1, r.front());
    for (size_t i = 1; i < r.size(); ++i) {
      const double g = r[i] - r[i - 1];
      if (std::fabs(g - 2.0 * p) <= kBentLeadPitchShare * p) filled.push_back(r[i - 1] + 0.5 * g);
      else if (std::fabs(g - p) > kBentLeadPitchShare * p) return false;
      filled.push_back(r[i]);
    }
    return true;
  };
  if (static_cast<int>(r.size()) < kBentLeadLeastPerRow) return false;
  if (!fill(pitch)) {
    // Highlights a few pixels off their leads' middles (the level cuts a
    // spot) put the median gap off the pitch, and a gap beside it past the
    // share: the comb's pitch is then its span over the pitches it holds.
    double steps = 0;
    for (const double g : gaps) steps += std::max(1.0, std::round(g / pitch));
    const double spanPitch = (r.back() - r.front()) / steps;
    if (spanPitch < leastPitch || spanPitch > mostPitch || !fill(spanPitch)) return false;
    pitch = spanPitch;
  }
  r = filled;
  return true;
}

}  // namespace

std::vector<cv::Point2f> BentLeadSpots(const cv::Mat& grey, int level, bool darkBody, const cv::Mat& part,
                                       double longPx, double shortPx, cv::RotatedRect& rough) {
  std::vector<cv::Point2f> spots;
  rough = cv::RotatedRect();
  if (grey.empty() || grey.type() != CV_8UC1 || part.size() != grey.size() || part.type() != CV_8UC1) return spots;
  // The part's largest blob and the hull round it (the leads notch its
  // outline; the hull goes over them).
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(part, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
  if (contours.empty()) return spots;
  size_t largest = 0;
  double largestArea = 0;
  for (size_t i = 0; i < contours.size(); ++i) {
    const double area = cv::contourArea(contours[i]);
    if (area > largestArea) largestArea = area, largest = i;
  }
  std::vector<cv::Point> hull;
  cv::convexHull(contours[largest], hull);
  rough = cv::minAreaRect(hull);
  const cv::Rect box = cv::boundingRect(hull) & cv::Rect(0, 0, grey.cols, grey.rows);
  if (box.empty()) return spots;
  // The pictures below, of the hull's box (its size changes from one look
  // to the next), in memory kept per thread: a fresh picture is fresh
  // memory, mapped and returned, under the program's memory setting. The
  // blobs are labelled as runs (the library's labels), no label picture.
  // A picture in kept memory is a view of it: the erosions read no pixel
  // beyond it (BORDER_ISOLATED), as they read none beyond a picture of its
  // own.
  thread_local KeptPicture insideMemory, metalMemory, deepMemory, pieceMemory;
  thread_local BlobRuns blobs, pieces;
  thread_local cv::Mat stats, centroids, stats2, centroids2;
  cv::Mat& inside = insideMemory.Sized(box.size(), CV_8UC1);
  inside.setTo(cv::Scalar(0));
  std::vector<cv::Point> shifted;
  for (const cv::Point& p : hull) shifted.push_back(p - box.tl());
  cv::fillConvexPoly(inside, shifted, cv::Scalar(255));
  const int edge = 2 * static_cast<int>(kBentLeadEdgePx) + 1;
  cv::erode(inside, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(edge, edge)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
  // Within it, the ground's side of the level: the leads' metal.
  cv::Mat& metal = metalMemory.Sized(box.size(), CV_8UC1);
  if (darkBody)
    cv::compare(grey(box), level, metal, cv::CMP_GT);
  else
    cv::compare(grey(box), level, metal, cv::CMP_LE);
  metal &= inside;
  const int n = LabelBlobRuns(metal, blobs, stats, centroids);
  const double most = kBentLeadMostShare * std::max(longPx, shortPx);
  std::vector<int> tooLarge;
  for (int i = 1; i < n; ++i) {
    const int* st = stats.ptr<int>(i);
    if (st[cv::CC_STAT_AREA] < kBentLeadLeastPx) continue;
    if (std::max(st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]) > most) {
      tooLarge.push_back(i);
      continue;
    }
    spots.emplace_back(static_cast<float>(centroids.at<double>(i, 0) + box.x),
                       static_cast<float>(centroids.at<double>(i, 1) + box.y));
  }
  // A blob larger than a lead: on a ground of the metal's side (back-lit)
  // a lead's highlight may be joined to the ground that the outline's hull
  // takes in just inside its edge beside the lead. Such a blob farther
  // inside the outline (kBentLeadDeepPx more), where that ground is left
  // behind, is the lead's where its largest piece there has a lead's size:
  // that piece alone (the ground's crumbs beside it are no leads).
  if (!tooLarge.empty()) {
    const int deeper = 2 * static_cast<int>(kBentLeadDeepPx) + 1;
    cv::Mat& deep = deepMemory.Sized(box.size(), CV_8UC1);
    cv::Mat& piece = pieceMemory.Sized(box.size(), CV_8UC1);
    cv::erode(inside, deep, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(deeper, deeper)), cv::Point(-1, -1), 1,
              cv::BORDER_CONSTANT | cv::BORDER_ISOLATED, cv::Scalar(0));
    for (const int i : tooLarge) {
      // The blob's own pixels within the deeper inside.
      piece.setTo(cv::Scalar(0));
      for (int y = 0; y < piece.rows; ++y) {
        uint8_t* o = piece.ptr<uint8_t>(y);
        const uint8_t* d = deep.ptr<uint8_t>(y);
        for (int r = blobs.rowStart[static_cast<size_t>(y)]; r < blobs.rowStart[static_cast<size_t>(y) + 1]; ++r) {
          const LabelledRun& run = blobs.runs[static_cast<size_t>(r)];
          if (run.label != i) continue;
          for (int x = run.x0; x <= run.x1; ++x) o[x] = d[x];
        }
      }
      const int m = LabelBlobRuns(piece, pieces, stats2, centroids2);
      int largest = 0;
      for (int k = 1; k < m; ++k)
        if (largest == 0 || stats2.at<int>(k, cv::CC_STAT_AREA) > stats2.at<int>(largest, cv::CC_STAT_AREA)) largest = k;
      if (largest == 0) continue;
      const int* st = stats2.ptr<int>(largest);
      if (st[cv::CC_STAT_AREA] < kBentLeadLeastPx || std::max(st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]) > most)
        continue;
      spots.emplace_back(static_cast<float>(centroids2.at<double>(largest, 0) + box.x),
                         static_cast<float>(centroids2.at<double>(largest, 1) + box.y));
    }
  }
  return spots;
}

namespace {

// The rows measured from a first frame at `start` turned as the rough
// outline.
BentLeadMeasure MeasureFrom(const std::vector<cv::Point2f>& spots, const cv::RotatedRect& rough, cv::Point2d start,
                            double longPx, double shortPx, double pixelsPerMm) {
  BentLeadMeasure out;
  cv::Point2d centre = start;
  double angle = rough.angle;
  const double leastPitch = kBentLeadLeastPitchMm * pixelsPerMm, mostPitch = kBentLeadMostPitchMm * pixelsPerMm;
  // Twice: the second time with the frame the first put right.
  for (int pass = 0; pass < kBentLeadPasses; ++pass) {
    const Frame f = FrameOf(centre, angle, rough, longPx, shortPx);
    // Each side's spots: their place along the side and across it (from
    // the middle outward).
    std::vector<cv::Point2d> sideSpots[4];
    for (const cv::Point2f& s : spots) {
      double along = 0;
      const int side = SideOf(f, cv::Point2d(s), along);
      if (side < 0) continue;
      const cv::Point2d d = cv::Point2d(s) - f.c;
      sideSpots[side].emplace_back(along, side < 2 ? d.dot(f.u) : d.dot(f.v));
    }
    std::vector<double> rows[4], across[4];
    double pitches[4] = {0, 0, 0, 0};
    for (int side = 0; side < 4; ++side) {
      // The row: the innermost line of spots along the side that lie on a
      // comb (the ground between leads that stand out past the body lies
      // farther out, on a comb of its own).
      std::vector<cv::Point2d> byDepth = sideSpots[side];
      std::sort(byDepth.begin(), byDepth.end(),
                [](const cv::Point2d& p, const cv::Point2d& q) { return std::fabs(p.y) < std::fabs(q.y); });
      // Where a lead shows two highlights at different depths and only some
      // leads show the inner one, the inner comb's leads all lie on a
      // deeper comb of more leads at the same pitch: that one is the row.
      bool found = false;
      for (const cv::Point2d& seed : byDepth) {
        std::vector<double> r, depth;
        for (const cv::Point2d& p : byDepth)
          if (std::fabs(std::fabs(p.y) - std::fabs(seed.y)) <= kBentLeadRowDepthMm * pixelsPerMm) {
            r.push_back(p.x);
            depth.push_back(p.y);
          }
        std::sort(r.begin(), r.end());
        double pitch = 0;
        if (!CombOf(r, leastPitch, mostPitch, pitch)) continue;
        if (found) {
          if (r.size() <= rows[side].size() || std::fabs(pitch - pitches[side]) > kBentLeadPitchShare * pitches[side])
            continue;
          bool within = true;
          for (const double x : rows[side]) {
            double nearest = 1e300;
            for (const double y : r) nearest = std::min(nearest, std::fabs(x - y));
            within = within && nearest <= kBentLeadFacingShare * pitch;
          }
          if (!within) continue;
        }
        rows[side] = r;
        across[side] = depth;
        pitches[side] = pitch;
        out.perRow[side] = static_cast<int>(r.size());
        found = true;
      }
      if (!found) return out;
    }
    // Facing rows: lead for lead.
    for (const int first : {0, 2}) {
      std::vector<double>& a = rows[first];
      std::vector<double>& b = rows[first + 1];
      // A spot at a row's end facing none of the other row's (a glint at a
      // corner, the ground past the body's end) is no lead.
      auto nearest = [](const std::vector<double>& row, double x) {
        double best = 1e300;
        for (const double y : row) best = std::min(best, std::fabs(x - y));
        return best;
      };
      while (a.size() != b.size()) {
        std::vector<double>& longer = a.size() > b.size() ? a : b;
        const std::vector<double>& shorter = a.size() > b.size() ? b : a;
        // Of the two ends, the one whose leaving lets the rest face the
        // other row best.
        auto misfit = [&](size_t from, size_t to) {
          double sum = 0;
          for (size_t i = from; i < to; ++i) sum += nearest(shorter, longer[i]);
          return sum;
        };
        if (misfit(1, longer.size()) < misfit(0, longer.size() - 1))
          longer.erase(longer.begin());
        else
          longer.pop_back();
      }
      if (static_cast<int>(a.size()) < kBentLeadLeastPerRow) return out;
      out.perRow[first] = out.perRow[first + 1] = static_cast<int>(a.size());
      const double pitch = 0.5 * (pitches[first] + pitches[first + 1]);
      for (size_t i = 0; i < a.size(); ++i)
        if (std::fabs(a[i] - b[i]) > kBentLeadFacingShare * pitch) return out;
    }
    // The middle along each axis: the combs of the two rows across it.
    std::vector<double> alongV = rows[0], alongU = rows[2];
    alongV.insert(alongV.end(), rows[1].begin(), rows[1].end());
    alongU.insert(alongU.end(), rows[3].begin(), rows[3].end());
    const double du = Mean(alongU), dv = Mean(alongV);
    // ... which is also the middle between the other two rows (the light
    // moves both of those across alike, by less than the share of the
    // pitch): two facing rows that miss the same end lead (or take a glint
    // past it for one) put their combs' middle half a pitch off it.
    const double midU = 0.5 * (Mean(across[0]) + Mean(across[1])), midV = 0.5 * (Mean(across[2]) + Mean(across[3]));
    if (std::fabs(du - midU) > kBentLeadFacingShare * 0.5 * (pitches[2] + pitches[3]) ||
        std::fabs(dv - midV) > kBentLeadFacingShare * 0.5 * (pitches[0] + pitches[1]))
      return out;
    // The turn: the line between facing rows' middles, square to them.
    const double t1 = std::atan2(Mean(rows[0]) - Mean(rows[1]), Mean(across[0]) - Mean(across[1]));
    const double t2 = -std::atan2(Mean(rows[2]) - Mean(rows[3]), Mean(across[2]) - Mean(across[3]));
    // The first frame's turn is the rough outline's: the two measures agree
    // as the frame is put right.
    const double agreement = pass == 0 ? kBentLeadFirstTurnAgreementDeg : kBentLeadTurnAgreementDeg;
    if (std::fabs(t1 - t2) * 180.0 / CV_PI > agreement) return out;
    centre = f.c + du * f.u + dv * f.v;
    angle += 0.5 * (t1 + t2) * 180.0 / CV_PI;
  }
  out.found = true;
  const bool wideU = rough.size.width >= rough.size.height;
  out.part = cv::RotatedRect(cv::Point2f(static_cast<float>(centre.x), static_cast<float>(centre.y)),
                             wideU ? cv::Size2f(static_cast<float>(longPx), static_cast<float>(shortPx))
                                   : cv::Size2f(static_cast<float>(shortPx), static_cast<float>(longPx)),
                             static_cast<float>(angle));
  return out;
}

}  // namespace

BentLeadMeasure MeasureBentLeadRows(const std::vector<cv::Point2f>& spots, const cv::RotatedRect& rough, double longPx,
                                    double shortPx, double pixelsPerMm) {
  // The first frame at the rough outline's centre; where the outline is
  // larger than the package by more than the band beyond it reaches (the
  // nozzle's rim joined to one side), the body lies at one end of it or
  // the other as well: the frame is started there too. Every start that
  // finds the rows must find the same part.
  const Frame f = FrameOf(cv::Point2d(rough.center), rough.angle, rough, longPx, shortPx);
  const double excess[2] = {std::max(0.0, 0.5 * rough.size.width - f.hu),
                            std::max(0.0, 0.5 * rough.size.height - f.hv)};
  const double reach[2] = {kBentLeadBandOut * f.hu, kBentLeadBandOut * f.hv};
  std::vector<double> shiftsU{0.0}, shiftsV{0.0};
  if (excess[0] > reach[0]) shiftsU.insert(shiftsU.end(), {-excess[0], excess[0]});
  if (excess[1] > reach[1]) shiftsV.insert(shiftsV.end(), {-excess[1], excess[1]});
  BentLeadMeasure first, taken;
  bool any = false;
  for (const double su : shiftsU)
    for (const double sv : shiftsV) {
      const BentLeadMeasure m = MeasureFrom(spots, rough, f.c + su * f.u + sv * f.v, longPx, shortPx, pixelsPerMm);
      if (su == 0.0 && sv == 0.0) first = m;
      if (!m.found) continue;
      if (!any) {
        taken = m;
        any = true;
        continue;
      }
      double turn = std::fmod(m.part.angle - taken.part.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      const cv::Point2f d = m.part.center - taken.part.center;
      if (std::hypot(d.x, d.y) > kBentLeadStartsAgreePx || std::fabs(turn) > kBentLeadTurnAgreementDeg) {
        first.found = false;
        return first;
      }
    }
  return any ? taken : first;
}

}  // namespace smt::vision
