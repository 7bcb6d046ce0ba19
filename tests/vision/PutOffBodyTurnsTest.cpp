// A body alone's turn from its joint edges put off until it is read: the
// turn worked out later from the copy kept is the one worked out at once
// (to the bit, though the body's own picture was written over since), and
// the steadiness check's verdict and its reason's figure are those of the
// turns worked out at once, whether the centre moved too far (the figure a
// mark filled in when the reason is given out) or not.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "vision/BodyEdgesTurn.h"
#include "vision/PartCheck.h"
#include "vision/PutOffBodyTurns.h"
#include "vision/RecognizerGeometry.h"

using namespace smt::vision;

namespace {

// A long body (a rectangle with one corner cut, so that its smallest
// rectangle and its edges' turn differ) drawn at `turnDeg` about `centre`.
cv::Mat DrawBody(double turnDeg, cv::Point2d centre, double length = 330.0, double width = 170.0) {
  cv::Mat m = cv::Mat::zeros(480, 560, CV_8UC1);
  const double a = turnDeg * CV_PI / 180.0;
  auto at = [&](double u, double v) {
    return cv::Point(cvRound(16.0 * (centre.x + u * std::cos(a) - v * std::sin(a))),
                     cvRound(16.0 * (centre.y + u * std::sin(a) + v * std::cos(a))));
  };
  const double hl = 0.5 * length, hw = 0.5 * width;
  const std::vector<std::vector<cv::Point>> poly{
      {at(-hl, -hw), at(hl - 14.0, -hw), at(hl, -hw + 9.0), at(hl, hw), at(-hl, hw)}};
  cv::fillPoly(m, poly, cv::Scalar(255), cv::LINE_8, 4);
  return m;
}

cv::RotatedRect Outline(const cv::Mat& m, cv::Rect& within) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(m.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  within = cv::boundingRect(contours[0]);
  return cv::minAreaRect(contours[0]);
}

// The steadiness check's own comparison (the centres within a pixel and a
// half, the turns within a tenth of a degree).
constexpr double kMostPx = 1.5, kMostDeg = 0.1;
bool Apart(const cv::RotatedRect& a, const cv::RotatedRect& b, double* movedOut, double* turnedOut) {
  const double moved = std::hypot(a.center.x - b.center.x, a.center.y - b.center.y);
  const double turned = QuarterTurnsApart(a.angle, b.angle);
  *movedOut = moved;
  *turnedOut = turned;
  return moved > kMostPx || turned > kMostDeg;
}

TEST(PutOffBodyTurns, TurnWorkedOutLaterIsTheTurnWorkedOutAtOnce) {
  const struct {
    double turnDeg;
    cv::Point2d centre;
  } cases[] = {{0.6, {280.3, 240.6}}, {3.7, {281.1, 238.2}}, {-28.4, {276.5, 241.9}}, {88.9, {279.0, 240.0}},
               {-61.2, {282.7, 239.4}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.turnDeg);
    cv::Mat body = DrawBody(c.turnDeg, c.centre);
    cv::Rect within;
    const cv::RotatedRect r = Outline(body, within);
    cv::RotatedRect atOnce = r;
    ASSERT_TRUE(BodyTurnByJointEdges(body, atOnce, &within));
    ASSERT_NE(atOnce.angle, r.angle);
    PutOffBodyTurns putOff;
    const int k = putOff.Put(body, r, within);
    // The body's picture is the look's and is written over by the next.
    body.setTo(cv::Scalar(0));
    EXPECT_EQ(putOff.TurnOf(k), atOnce.angle);
    EXPECT_EQ(putOff.TurnOf(k), atOnce.angle);
  }
}

TEST(PutOffBodyTurns, SteadinessVerdictAndFigureAreThoseOfTurnsWorkedOutAtOnce) {
  // The look held to (its turn put off or not) and the shifted look (its
  // centre moved by `moved` pixels along x, its body drawn turned by
  // `extraDeg` more, its turn put off or not).
  const struct {
    double moved, extraDeg;
    bool basePutOff, shiftedPutOff;
  } cases[] = {{0.3, 0.02, true, true},  {0.3, 0.6, true, true},   {0.4, 0.3, false, true},
               {0.2, 0.05, true, false}, {2.5, 0.4, true, true},   {3.0, 0.0, false, true},
               {2.2, 0.8, true, false},  {0.5, 0.25, false, false}, {4.0, 0.3, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.moved << " px " << c.extraDeg << " deg " << c.basePutOff << c.shiftedPutOff);
    const cv::Mat baseBody = DrawBody(12.0, {280.0, 240.0});
    const cv::Mat shiftedBody = DrawBody(12.0 + c.extraDeg, {280.0 + c.moved, 240.0});
    cv::Rect baseWithin, shiftedWithin;
    const cv::RotatedRect baseRect = Outline(baseBody, baseWithin);
    const cv::RotatedRect shiftedRect = Outline(shiftedBody, shiftedWithin);
    // At once: both turned, compared, the figure written.
    cv::RotatedRect baseTurned = baseRect, shiftedTurned = shiftedRect;
    BodyTurnByJointEdges(baseBody, baseTurned, &baseWithin);
    BodyTurnByJointEdges(shiftedBody, shiftedTurned, &shiftedWithin);
    double movedAtOnce = 0, turnedAtOnce = 0;
    const bool unsteadyAtOnce = Apart(shiftedTurned, baseTurned, &movedAtOnce, &turnedAtOnce);
    const std::string reasonAtOnce = "unsteady (" + DetailFigure(turnedAtOnce, 2) + ")";
    // Put off: the turns put off are given as their rectangles.
    PutOffBodyTurns putOff;
    const int baseTurn = c.basePutOff ? putOff.Put(baseBody, baseRect, baseWithin) : -1;
    const int shiftedTurn = c.shiftedPutOff ? putOff.Put(shiftedBody, shiftedRect, shiftedWithin) : -1;
    double moved = 0;
    std::string figure;
    const bool unsteady = putOff.Unsteady(c.shiftedPutOff ? shiftedRect : shiftedTurned, shiftedTurn,
                                          c.basePutOff ? baseRect : baseTurned, baseTurn, kMostPx, Apart, moved, figure);
    EXPECT_EQ(unsteady, unsteadyAtOnce);
    EXPECT_EQ(moved, movedAtOnce);
    std::string reason = "unsteady (" + figure + ")";
    putOff.FillFigures(reason);
    if (unsteady) {
      EXPECT_EQ(reason, reasonAtOnce);
    }
  }
}

}  // namespace
