#include "vision/SotLeads.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace smt::vision {

namespace {

// The labels of `labels` (from connectedComponentsWithStats) that touch
// the picture's border.
bool TouchesBorder(const cv::Mat& stats, int i, cv::Size size) {
  const int* s = stats.ptr<int>(i);
  return s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
         s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == size.width ||
         s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == size.height;
}

// The opening by OpenCV's ellipse `disc` pixels wide (odd), the same to the
// bit as morphologyEx's with its default borders, in time that does not
// grow with the disc's area: a pixel within the disc's radius of the ground
// (or of the eroded part) is decided by the exact distance, and only those
// within half a pixel beyond it look at the disc's few points past the
// radius (the ellipse's rows are rounded out).
void OpenByDisc(const cv::Mat& src, int disc, cv::Mat& dst) {
  const int r = disc / 2;
  if (r < 1) { src.copyTo(dst); return; }
  const cv::Mat k = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(disc, disc));
  std::vector<cv::Point> far;  // the kernel's points beyond r of its centre
  for (int i = 0; i < disc; ++i)
    for (int j = 0; j < disc; ++j)
      if (k.at<uint8_t>(i, j) && (i - r) * (i - r) + (j - r) * (j - r) > r * r) far.emplace_back(j - r, i - r);
  const float near = static_cast<float>(r), reach = static_cast<float>(r) + 0.5f;
  // Buffers kept per thread: a large square's planes are not mapped anew
  // at every look.
  thread_local cv::Mat dist, eroded, notEroded;
  eroded.create(src.size(), CV_8UC1);
  const int rows = src.rows, cols = src.cols;
  cv::distanceTransform(src, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  for (int y = 0; y < rows; ++y) {
    const float* d = dist.ptr<float>(y);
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
  cv::distanceTransform(notEroded, dist, cv::DIST_L2, cv::DIST_MASK_PRECISE);
  dst.create(src.size(), CV_8UC1);
  const bool any = cv::countNonZero(eroded) > 0;
  for (int y = 0; y < rows; ++y) {
    const float* d = dist.ptr<float>(y);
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

}  // namespace

uint64_t KeepSotLeads(const cv::Mat& binary, int bridgeDisc, int bodyDisc, cv::Mat& out) {
  out.create(binary.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  if (binary.empty() || bridgeDisc < 1 || bodyDisc <= bridgeDisc) return 0;
  // The body: the square opened with a disc wider than the leads (the
  // leads, and the bridges beyond them, go; so the body stands apart from
  // the ring), its largest piece apart from the border, as its smallest
  // rectangle.
  // A recognition asks about the same square once per bridge disc: the
  // body, which does not depend on that disc, is kept from the last time.
  struct BodyOf {
    cv::Mat binary;
    int disc = 0, area = 0;
    cv::RotatedRect rect;
  };
  thread_local BodyOf last;
  bool same = last.disc == bodyDisc && last.binary.size() == binary.size() && last.binary.type() == binary.type();
  for (int y = 0; same && y < binary.rows; ++y)
    same = std::memcmp(last.binary.ptr(y), binary.ptr(y), binary.cols * binary.elemSize()) == 0;
  if (!same) {
    binary.copyTo(last.binary);
    last.disc = bodyDisc;
    last.area = 0;
    thread_local cv::Mat body;
    OpenByDisc(binary, bodyDisc, body);
    thread_local cv::Mat bodyLabels, bodyStats, bodyCentroids;
    const int nb = cv::connectedComponentsWithStats(body, bodyLabels, bodyStats, bodyCentroids, 8, CV_32S);
    int bodyLabel = 0;
    for (int i = 1; i < nb; ++i) {
      if (TouchesBorder(bodyStats, i, binary.size())) continue;
      if (bodyStats.at<int>(i, cv::CC_STAT_AREA) > last.area) {
        last.area = bodyStats.at<int>(i, cv::CC_STAT_AREA);
        bodyLabel = i;
      }
    }
    if (bodyLabel != 0) {
      // Its pixels row by row, as findNonZero gives them.
      thread_local std::vector<cv::Point> bodyPixels;
      bodyPixels.clear();
      for (int y = 0; y < bodyLabels.rows; ++y) {
        const int* l = bodyLabels.ptr<int>(y);
        for (int x = 0; x < bodyLabels.cols; ++x)
          if (l[x] == bodyLabel) bodyPixels.emplace_back(x, y);
      }
      last.rect = cv::minAreaRect(bodyPixels);
    }
  }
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
  // reaches (the body's disc), within its length.
  cv::RotatedRect reach = bodyRect;
  const float out2 = static_cast<float>(2 * bodyDisc);
  if (reach.size.width >= reach.size.height)
    reach.size.height += out2;
  else
    reach.size.width += out2;
  thread_local cv::Mat band;
  band.create(binary.size(), CV_8UC1);
  band.setTo(cv::Scalar(0));
  cv::fillConvexPoly(band, rectPolygon(reach), cv::Scalar(255), cv::LINE_8);
  // The leads: the part there beyond the body and a gap round it, opened
  // with the bridges' disc (slivers along the body's sides and bridges to
  // the ring go), each lead a blob; a lead reaching the band's end is the
  // ring's.
  thread_local cv::Mat leads;
  cv::bitwise_and(binary, band, leads);
  cv::RotatedRect grown = bodyRect;
  grown.size.width += 2.0f * kSotLeadGapPx + 1.0f;
  grown.size.height += 2.0f * kSotLeadGapPx + 1.0f;
  cv::fillConvexPoly(leads, rectPolygon(grown), cv::Scalar(0), cv::LINE_8);
  {
    thread_local cv::Mat opened;
    OpenByDisc(leads, bridgeDisc, opened);
    cv::swap(leads, opened);
  }
  thread_local cv::Mat leadLabels, leadStats, leadCentroids;
  const int nl = cv::connectedComponentsWithStats(leads, leadLabels, leadStats, leadCentroids, 8, CV_32S);
  int leadMost = 0;
  for (int i = 1; i < nl; ++i) leadMost = std::max(leadMost, leadStats.at<int>(i, cv::CC_STAT_AREA));
  // The band's edge, and the square's.
  thread_local cv::Mat inside;
  cv::erode(band, inside, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5)), cv::Point(-1, -1), 1,
            cv::BORDER_CONSTANT, cv::Scalar(0));
  // The blobs that reach the band's edge, found in one pass over the
  // labels (not one whole-picture pass a blob: a picture that is no SOT
  // leaves many blobs here).
  std::vector<uint8_t> atEdge(static_cast<size_t>(nl), 0);
  for (int y = 0; y < leadLabels.rows; ++y) {
    const int* l = leadLabels.ptr<int>(y);
    const uint8_t* b = band.ptr<uint8_t>(y);
    const uint8_t* in = inside.ptr<uint8_t>(y);
    for (int x = 0; x < leadLabels.cols; ++x)
      if (l[x] > 0 && b[x] && !in[x]) atEdge[static_cast<size_t>(l[x])] = 1;
  }
  std::vector<uint8_t> keep(static_cast<size_t>(nl), 0);
  int kept = 0;
  for (int i = 1; i < nl; ++i) {
    const int area = leadStats.at<int>(i, cv::CC_STAT_AREA);
    if (area < kSotLeadLeastShare * leadMost || TouchesBorder(leadStats, i, binary.size())) continue;
    if (atEdge[static_cast<size_t>(i)]) continue;
    // A lead is far smaller than the body.
    if (area * kSotBodyToLead > bodyArea) return 0;
    keep[static_cast<size_t>(i)] = 1;
    ++kept;
  }
  // A SOT-23's three leads or a SOT-23-5's five, else no SOT.
  if (kept != 3 && kept != 5) return 0;
  for (int y = 0; y < leadLabels.rows; ++y) {
    const int* l = leadLabels.ptr<int>(y);
    uint8_t* o = out.ptr<uint8_t>(y);
    for (int x = 0; x < leadLabels.cols; ++x)
      if (keep[static_cast<size_t>(l[x])]) o[x] = 255;
  }
  cv::fillConvexPoly(out, rectPolygon(bodyRect), cv::Scalar(255), cv::LINE_8);
  return static_cast<uint64_t>(cv::countNonZero(out));
}

}  // namespace smt::vision
