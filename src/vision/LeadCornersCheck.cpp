#include "vision/LeadCornersCheck.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace smt::vision {

namespace {

// The mean grey of `grey` within `inner` and beyond `outer` but within
// `reach` (rectangles of the same centre and turn); false where either
// holds no pixel of the square.
bool MeansWithinAndRound(const cv::Mat& grey, const cv::RotatedRect& inner, const cv::RotatedRect& outer,
                         const cv::RotatedRect& reach, double& within, double& round) {
  auto polygon = [](const cv::RotatedRect& r) {
    cv::Point2f p[4];
    r.points(p);
    std::vector<cv::Point> q;
    for (const cv::Point2f& c : p) q.emplace_back(cvRound(c.x), cvRound(c.y));
    return q;
  };
  cv::Mat in(grey.size(), CV_8UC1, cv::Scalar(0)), ring(grey.size(), CV_8UC1, cv::Scalar(0));
  cv::fillConvexPoly(in, polygon(inner), cv::Scalar(255));
  cv::fillConvexPoly(ring, polygon(reach), cv::Scalar(255));
  cv::fillConvexPoly(ring, polygon(outer), cv::Scalar(0));
  if (cv::countNonZero(in) == 0 || cv::countNonZero(ring) == 0) return false;
  within = cv::mean(grey, in)[0];
  round = cv::mean(grey, ring)[0];
  return true;
}

}  // namespace

LeadCornersVerdict JudgeLeadCorners(const cv::RotatedRect& found, const cv::RotatedRect* body, double longPx,
                                    double shortPx, double pixelsPerMm, double slackPx, const cv::Mat* grey,
                                    int level, const double* bodyTurnDeg) {
  if (body) {
    const double bl = std::max(body->size.width, body->size.height);
    const double bs = std::min(body->size.width, body->size.height);
    // A scrap of the body tells nothing of its middle.
    if (bl < kLeadBodyLeastShare * longPx || bs < kLeadBodyLeastShare * shortPx) return LeadCornersVerdict::Agrees;
    const double off = std::hypot(body->center.x - found.center.x, body->center.y - found.center.y);
    if (off > kLeadBodyCentreMm * pixelsPerMm) return LeadCornersVerdict::OffBody;
    if (bodyTurnDeg) {
      // Rectangles' turns, a quarter turn apart where their long sides are
      // named the other way round.
      double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - *bodyTurnDeg), 90.0);
      turned = std::min(turned, 90.0 - turned);
      const double length = std::max(found.size.width, found.size.height);
      if (turned > kLeadBodyTurnDeg + std::atan2(kLeadBodyTurnStepPx, length) * 180.0 / CV_PI)
        return LeadCornersVerdict::TurnedOffBody;
    }
    return LeadCornersVerdict::Agrees;
  }
  const double l = std::max(found.size.width, found.size.height);
  const double s = std::min(found.size.width, found.size.height);
  if (!(l < longPx - slackPx && s < shortPx - slackPx) || !grey || grey->empty() || grey->type() != CV_8UC1)
    return LeadCornersVerdict::Agrees;
  // Within the corners, away from them, against the ground round the
  // package's outline.
  const bool wide = found.size.width >= found.size.height;
  auto sized = [&](double share) {
    const float a = static_cast<float>(share * longPx), b = static_cast<float>(share * shortPx);
    return cv::RotatedRect(found.center, wide ? cv::Size2f(a, b) : cv::Size2f(b, a), found.angle);
  };
  const cv::RotatedRect inner(found.center, found.size * static_cast<float>(kLeadInnerShare), found.angle);
  double within = 0, round = 0;
  if (!MeansWithinAndRound(*grey, inner, sized(kLeadGroundFrom), sized(kLeadGroundTo), within, round))
    return LeadCornersVerdict::Agrees;
  const double toLevel = std::fabs(level - round);
  return std::fabs(within - round) > kLeadBodyGreyShare * toLevel ? LeadCornersVerdict::InsideBody
                                                                  : LeadCornersVerdict::Agrees;
}

}  // namespace smt::vision
