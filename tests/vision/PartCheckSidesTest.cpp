// The check of a found part against its body's straight sides, where the
// outline of what was found is turned against them: shadows or lead roots
// joined to the body unevenly along its sides (on a real QFP capture they
// turned a chip type's result by 3 to 5 degrees). The outline then agrees
// with the found result, the size is near the package's, and only the
// body's own sides tell that the turn is wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"

using namespace smt::vision;

namespace {

constexpr double kPixelsPerMm = 24.5;
constexpr float kBodySide = 220.f, kBodyTurn = 3.f;

// A square body turned by kBodyTurn; `shadow` > 0 adds along each side a
// row of lead shadows (4 px wide, 16 px apart) growing from nothing to
// `shadow` pixels long (as the cube along the row, so that their tips lie
// on no straight line), all four rows the same way round, which turns the
// smallest rectangle round the whole.
cv::Mat BodyWithShadows(int shadow) {
  cv::Mat b = cv::Mat::zeros(400, 400, CV_8UC1);
  cv::Point2f p[4];
  cv::RotatedRect({200.f, 200.f}, {kBodySide, kBodySide}, kBodyTurn).points(p);
  cv::fillConvexPoly(b, std::vector<cv::Point>(p, p + 4), 255);
  const double a = kBodyTurn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  for (int s = 0; s < 4 && shadow > 0; ++s) {
    const cv::Point2d n = s == 0 ? -v : s == 1 ? u : s == 2 ? v : -u;
    const cv::Point2d t(-n.y, n.x);
    const cv::Point2d c = cv::Point2d(200, 200) + 0.5 * kBodySide * n;
    for (int k = 0; k < 13; ++k) {
      const double along = -96.0 + 16.0 * k, length = shadow * std::pow(k / 12.0, 3.0);
      const cv::Point2d foot = c + along * t;
      const std::vector<cv::Point> lead = {
          cv::Point(foot - 2.0 * t - 2.0 * n), cv::Point(foot + 2.0 * t - 2.0 * n),
          cv::Point(foot + 2.0 * t + length * n), cv::Point(foot - 2.0 * t + length * n)};
      cv::fillConvexPoly(b, lead, 255);
    }
  }
  return b;
}

cv::RotatedRect OutlineOf(const cv::Mat& binary) {
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(binary.clone(), contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  return cv::minAreaRect(contours.at(0));
}

TEST(PartCheckSides, OutlineTurnedByShadowsAgainstTheBodysSidesIsNotFound) {
  const PartExpectation expect{kBodySide / kPixelsPerMm, kBodySide / kPixelsPerMm};
  // Types whose result is the outline of what they see.
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance, kRecogDiode}) {
    // The clean body is found: the check is no blanket refusal.
    const cv::Mat clean = BodyWithShadows(0);
    const PartVerdict ok = CheckFoundPart(clean, OutlineOf(clean), type, "", kPixelsPerMm, expect);
    EXPECT_TRUE(ok.sound) << "type " << type << ": " << ok.reason;
    for (const int shadow : {12, 16}) {
      const cv::Mat binary = BodyWithShadows(shadow);
      const cv::RotatedRect found = OutlineOf(binary);
      // The fixture does what it says: the outline is turned off the body.
      double off = std::fmod(std::fabs(found.angle - kBodyTurn), 90.0);
      off = std::min(off, 90.0 - off);
      ASSERT_GT(off, 1.5) << "shadow " << shadow;
      const PartVerdict v = CheckFoundPart(binary, found, type, "", kPixelsPerMm, expect);
      EXPECT_FALSE(v.sound) << "type " << type << " shadow " << shadow << ": found turned " << off
                            << " deg off the body";
      EXPECT_NE(v.reason.find(kCheckTurnText), std::string::npos) << "type " << type << ": " << v.reason;
    }
  }
  // A ball grid's type takes the rectangle round all it sees too, but a
  // body of one blob is no grid of balls, clean or not.
  for (const int shadow : {0, 12}) {
    const cv::Mat binary = BodyWithShadows(shadow);
    const PartVerdict v = CheckFoundPart(binary, OutlineOf(binary), kRecogBgaOther, "", kPixelsPerMm, expect);
    EXPECT_FALSE(v.sound) << "shadow " << shadow;
    EXPECT_NE(v.reason.find(kCheckGridText), std::string::npos) << "shadow " << shadow << ": " << v.reason;
  }
}

}  // namespace

// A chip's body with a disc of its grey joined beyond one end (the nozzle's
// dark rim behind a part that overhangs the nozzle): the outline is longer
// than the body by `reach` pixels at that end, within the size check's
// tolerance, and that end is round, so only the other end is a straight
// edge. The outline's centre lies half the reach off the body's.
constexpr float kChipLong = 252.f, kChipShort = 128.f, kChipTurn = 5.f;

cv::Mat ChipWithDiscBeyondEnd(int end, float reach) {
  cv::Mat b = cv::Mat::zeros(400, 400, CV_8UC1);
  cv::Point2f p[4];
  cv::RotatedRect({200.f, 200.f}, {kChipLong, kChipShort}, kChipTurn).points(p);
  cv::fillConvexPoly(b, std::vector<cv::Point>(p, p + 4), 255);
  if (reach > 0.f) {
    const double a = kChipTurn * CV_PI / 180.0, radius = 56.0;
    const double at = end * (kChipLong / 2.0 + reach - radius);
    cv::circle(b, cv::Point(static_cast<int>(std::lround(200.0 + at * std::cos(a))),
                            static_cast<int>(std::lround(200.0 + at * std::sin(a)))),
               static_cast<int>(radius), 255, cv::FILLED);
  }
  return b;
}

TEST(PartCheckSides, ChipLengthenedAtOneEndIsNotFoundAgainstTheEndThatShows) {
  const PartExpectation expect{kChipLong / kPixelsPerMm, kChipShort / kPixelsPerMm};
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
    const cv::Mat clean = ChipWithDiscBeyondEnd(1, 0.f);
    const PartVerdict ok = CheckFoundPart(clean, OutlineOf(clean), type, "", kPixelsPerMm, expect);
    EXPECT_TRUE(ok.sound) << "type " << type << ": " << ok.reason;
    for (const int end : {-1, 1})
      for (const float reach : {8.f, 17.f, 30.f}) {
        const cv::Mat binary = ChipWithDiscBeyondEnd(end, reach);
        const cv::RotatedRect found = OutlineOf(binary);
        // The fixture does what it says: the outline is within the size
        // check's reach of the package and its centre off the body's by
        // more than 0.1 mm.
        const double length = std::max(found.size.width, found.size.height);
        ASSERT_NEAR(length, kChipLong + reach, 2.0) << "reach " << reach;
        ASSERT_GT(std::hypot(found.center.x - 200.0, found.center.y - 200.0), 0.1 * kPixelsPerMm);
        const PartVerdict v = CheckFoundPart(binary, found, type, "", kPixelsPerMm, expect);
        EXPECT_FALSE(v.sound) << "type " << type << " end " << end << " reach " << reach;
        EXPECT_NE(v.reason.find(kCheckCentreText), std::string::npos) << "type " << type << ": " << v.reason;
      }
  }
}

// The same chips, lengthened at either end by the disc so far that the
// end is round (at 8 px only the disc's cap shows beyond a straight end,
// whose samples still lie on the body's end): the check measures the body
// from its straight edges (the long sides and the end that shows, with the
// package's length), and that body is the drawn one and passes the check,
// for the types of one body.
TEST(PartCheckSides, ChipLengthenedAtOneEndIsMeasuredFromItsStraightEdges) {
  const PartExpectation expect{kChipLong / kPixelsPerMm, kChipShort / kPixelsPerMm};
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance})
    for (const int end : {-1, 1})
      for (const float reach : {17.f, 24.f, 30.f}) {
        const cv::Mat binary = ChipWithDiscBeyondEnd(end, reach);
        const PartVerdict v = CheckFoundPart(binary, OutlineOf(binary), type, "", kPixelsPerMm, expect);
        const std::string what = "type " + std::to_string(type) + " end " + std::to_string(end) + " reach " +
                                 std::to_string(reach);
        ASSERT_TRUE(v.bodyByEdges) << what << ": " << v.reason;
        EXPECT_NEAR(v.body.center.x, 200.0, 0.5) << what;
        EXPECT_NEAR(v.body.center.y, 200.0, 0.5) << what;
        double turn = std::fmod(v.body.angle - kChipTurn + 360.0, 90.0);
        if (turn > 45.0) turn -= 90.0;
        EXPECT_LT(std::fabs(turn), 0.2) << what;
        const PartVerdict again = CheckFoundPart(binary, v.body, type, "", kPixelsPerMm, expect);
        EXPECT_TRUE(again.sound) << what << ": " << again.reason;
      }
}

// A body whose end that shows is not square to its long sides is not
// measured so: the package's length laid from a slanted end puts the
// centre nowhere in particular.
TEST(PartCheckSides, ChipLengthenedAtOneEndWithoutASquareEndIsNotMeasured) {
  const PartExpectation expect{kChipLong / kPixelsPerMm, kChipShort / kPixelsPerMm};
  cv::Mat slanted = ChipWithDiscBeyondEnd(1, 17.f);
  // The end at -u cut off slanted by 4 degrees (a triangle of ground).
  const double a = kChipTurn * CV_PI / 180.0, s = std::tan(4.0 * CV_PI / 180.0) * kChipShort;
  const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
  const cv::Point2d corner = cv::Point2d(200, 200) - u * (kChipLong / 2.0) - w * (kChipShort / 2.0);
  const std::vector<cv::Point> cut = {corner - u * 2.0 - w * 2.0, corner + u * s,
                                      corner + w * (kChipShort + 2.0) - u * 2.0};
  cv::fillConvexPoly(slanted, cut, 0);
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
    const PartVerdict v = CheckFoundPart(slanted, OutlineOf(slanted), type, "", kPixelsPerMm, expect);
    EXPECT_FALSE(v.bodyByEdges) << "type " << type;
    EXPECT_FALSE(v.sound) << "type " << type;
  }
}

// A body taken apart from its lead shadows, or a bevel round its top that
// the level splits, keeps its straight long sides but has two opposite
// corners cut more than the others: the second moments, which weigh the
// corners most, lean by a degree or more (a TSSOP-20 on a real bottom
// camera: 1.1 to 1.6 degrees off the turn measured by hand, where the mean
// of its two straight long sides lies within 0.3 of it). The check holds
// the found turn to the long sides there: the body's own turn is found,
// one turned off its long sides is not.
namespace {

constexpr float kLongBody = 207.f, kShortBody = 137.f;
constexpr double kBodyPixelsPerMm = 33.9;

cv::Mat BodyWithCutCorners(float turn, float cut) {
  cv::Mat b = cv::Mat::zeros(400, 400, CV_8UC1);
  cv::Point2f p[4];
  cv::RotatedRect({200.f, 200.f}, {kLongBody, kShortBody}, turn).points(p);
  cv::fillConvexPoly(b, std::vector<cv::Point>(p, p + 4), 255);
  // Two opposite corners (points 0 and 2) cut square to the diagonal.
  for (const int k : {0, 2}) {
    const cv::Point2d c(p[k].x, p[k].y), a(p[(k + 1) % 4].x, p[(k + 1) % 4].y), z(p[(k + 3) % 4].x, p[(k + 3) % 4].y);
    const cv::Point2d toA = (a - c) / cv::norm(a - c), toZ = (z - c) / cv::norm(z - c);
    const std::vector<cv::Point> bite = {c - (toA + toZ) * 3.0, c + toA * cut, c + toZ * cut};
    cv::fillConvexPoly(b, bite, 0);
  }
  return b;
}

// The turn of the moments' long axis (degrees).
double MomentsTurn(const cv::Mat& binary) {
  const cv::Moments m = cv::moments(binary, true);
  return 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02) * 180.0 / CV_PI;
}

double QuarterApart(double a, double b) {
  double d = std::fmod(std::fabs(a - b), 90.0);
  return std::min(d, 90.0 - d);
}

}  // namespace

TEST(PartCheckSides, BodyWithUnevenCornersIsHeldToItsLongSides) {
  const PartExpectation expect{kLongBody / kBodyPixelsPerMm, kShortBody / kBodyPixelsPerMm};
  struct Case {
    float turn, cut, foundOff;
    bool sound;
  };
  const Case cases[] = {
      {0.f, 18.f, 0.f, true},    {-0.2f, 22.f, 0.f, true},  {12.f, 18.f, 0.f, true},   {-45.f, 22.f, 0.f, true},
      {0.f, 18.f, 1.5f, false},  {0.f, 18.f, -1.5f, false}, {12.f, 22.f, 1.5f, false}, {-45.f, 22.f, -2.f, false},
  };
  for (const Case& c : cases) {
    const cv::Mat binary = BodyWithCutCorners(c.turn, c.cut);
    // The fixture does what it says: the moments lean beyond the check's
    // agreement from the body's turn.
    ASSERT_GT(QuarterApart(MomentsTurn(binary), c.turn), 1.0) << "turn " << c.turn << " cut " << c.cut;
    const cv::RotatedRect found({200.f, 200.f}, {kLongBody, kShortBody}, c.turn + c.foundOff);
    for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
      const PartVerdict v = CheckFoundPart(binary, found, type, "", kBodyPixelsPerMm, expect);
      const std::string what = "type " + std::to_string(type) + " turn " + std::to_string(c.turn) + " cut " +
                               std::to_string(c.cut) + " found off " + std::to_string(c.foundOff);
      EXPECT_EQ(v.sound, c.sound) << what << ": " << v.reason;
      if (!c.sound) {
        EXPECT_NE(v.reason.find(kCheckTurnText), std::string::npos) << what << ": " << v.reason;
      }
    }
  }
}

// A chip of whole pixels along the pixels' rows or columns, lengthened at
// one end by the disc: the body measured from its straight edges lies a
// quarter pixel inside the drawn one at the end that shows (the sides'
// samples keep a quarter pixel off the outline, which runs on the pixels'
// edges) and on it across. The first sample inside the outline takes the
// edge's own pixels: a sides' walk that began deeper in the body would put
// the end, and the centre with it, half a pixel or more farther in.
TEST(PartCheckSides, ChipOfWholePixelsIsMeasuredFromItsEdgePixels) {
  constexpr int kLong = 252, kShort = 128, kReach = 24;
  // The body's first pixel along its length and across it.
  constexpr int kAlong = 124, kAcross = 186;
  const PartExpectation expect{kLong / kPixelsPerMm, kShort / kPixelsPerMm};
  for (const bool upright : {false, true})
    for (const int end : {-1, 1}) {
      cv::Mat b = cv::Mat::zeros(500, 500, CV_8UC1);
      const int along = kAlong, across = kAcross;
      const cv::Rect body = upright ? cv::Rect(across, along, kShort, kLong) : cv::Rect(along, across, kLong, kShort);
      b(body).setTo(255);
      // The drawn body's centre (its pixels' edges half a pixel outside
      // their centres), along and across.
      const double middleAlong = along + (kLong - 1) / 2.0, middleAcross = across + (kShort - 1) / 2.0;
      const double disc = middleAlong + end * (kLong / 2.0 + kReach - 56.0);
      cv::circle(b, upright ? cv::Point(static_cast<int>(middleAcross), static_cast<int>(disc))
                            : cv::Point(static_cast<int>(disc), static_cast<int>(middleAcross)),
                 56, 255, cv::FILLED);
      const PartVerdict v = CheckFoundPart(b, OutlineOf(b), kRecogGeneral, "", kPixelsPerMm, expect);
      const std::string what = std::string(upright ? "upright" : "lying") + " end " + std::to_string(end);
      ASSERT_TRUE(v.bodyByEdges) << what << ": " << v.reason;
      const double foundAlong = upright ? v.body.center.y : v.body.center.x;
      const double foundAcross = upright ? v.body.center.x : v.body.center.y;
      // The end that shows is the one away from the disc: the body's
      // centre lies a quarter pixel from the drawn one towards the disc.
      EXPECT_NEAR(foundAlong, middleAlong + end * 0.25, 0.01) << what;
      EXPECT_NEAR(foundAcross, middleAcross, 0.01) << what;
    }
}

// A chip's body (220 x 150 px) whose far +u end a level inside its grey
// has eaten 8 px into, and which is bitten along all four sides as such a
// level leaves it: bites 6 px wide, their depths running through 0-10 px
// in a sequence of no slope, clear of the corners. No side is a straight
// edge; the outline has nearly the body's size and its centre lies 4 px
// (0.16 mm) off the body's.
constexpr float kChipBodyLong = 220.f, kChipBodyShort = 150.f, kEatenPx = 8.f;
cv::Mat BodyBittenAllRound(bool bitten) {
  cv::Mat b = cv::Mat::zeros(400, 400, CV_8UC1);
  const double a = kBodyTurn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  const float eaten = bitten ? kEatenPx : 0.f;
  const cv::Point2d centre = cv::Point2d(200, 200) - 0.5 * eaten * u;
  cv::Point2f p[4];
  cv::RotatedRect(cv::Point2f(centre), {kChipBodyLong - eaten, kChipBodyShort}, kBodyTurn).points(p);
  cv::fillConvexPoly(b, std::vector<cv::Point>(p, p + 4), 255);
  if (!bitten) return b;
  const int depths[] = {0, 7, 3, 10, 5, 1, 8, 4, 9, 2, 6};
  for (int s = 0; s < 4; ++s) {
    const cv::Point2d n = s == 0 ? -v : s == 1 ? u : s == 2 ? v : -u;
    const cv::Point2d t(-n.y, n.x);
    const bool alongU = s == 0 || s == 2;
    const double half = 0.5 * (alongU ? kChipBodyLong - eaten : kChipBodyShort);
    const double out = 0.5 * (alongU ? kChipBodyShort : kChipBodyLong - eaten);
    const cv::Point2d c = centre + out * n;
    int k = 0;
    for (double along = -(half - 14.0); along <= half - 14.0; along += 6.0, ++k) {
      const double depth = depths[k % 11];
      const cv::Point2d foot = c + along * t;
      const std::vector<cv::Point> bite = {cv::Point(foot - 3.0 * t + 2.0 * n), cv::Point(foot + 3.0 * t + 2.0 * n),
                                           cv::Point(foot + 3.0 * t - depth * n),
                                           cv::Point(foot - 3.0 * t - depth * n)};
      cv::fillConvexPoly(b, bite, 0);
    }
  }
  return b;
}

// A type of one body takes its centre and turn from the body's straight
// edges: an outline with none (the level inside the body's grey) is not
// found, with the package's size and without. The whole body is.
TEST(PartCheckSides, BodyWithoutAStraightSideIsNotFound) {
  const PartExpectation sized{kChipBodyLong / kPixelsPerMm, kChipBodyShort / kPixelsPerMm};
  for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance})
    for (const PartExpectation& expect : {sized, PartExpectation{}})
      for (const bool bitten : {false, true}) {
        const cv::Mat binary = BodyBittenAllRound(bitten);
        const cv::RotatedRect found = OutlineOf(binary);
        const std::string what = "type " + std::to_string(type) + (expect.SizeKnown() ? " sized" : " unsized") +
                                 (bitten ? " bitten" : " whole");
        // The fixture does what it says: the bitten outline has nearly the
        // body's size, and its centre lies more than 0.1 mm off the body's.
        ASSERT_NEAR(std::max(found.size.width, found.size.height), kChipBodyLong, 0.1 * kChipBodyLong) << what;
        ASSERT_NEAR(std::min(found.size.width, found.size.height), kChipBodyShort, 0.1 * kChipBodyShort) << what;
        ASSERT_GT(std::hypot(found.center.x - 200.0, found.center.y - 200.0), bitten ? 0.1 * kPixelsPerMm : -1.0);
        const PartVerdict v = CheckFoundPart(binary, found, type, "", kPixelsPerMm, expect);
        EXPECT_EQ(v.sound, !bitten) << what << ": " << v.reason;
        if (bitten) {
          EXPECT_NE(v.reason.find(kCheckCentreText), std::string::npos) << what << ": " << v.reason;
        }
      }
  // A round piece (the camera's calibration piece, found without a size)
  // has no straight side either, and is found.
  cv::Mat disc = cv::Mat::zeros(400, 400, CV_8UC1);
  cv::circle(disc, {200, 200}, 90, 255, cv::FILLED);
  const PartVerdict round = CheckFoundPart(disc, OutlineOf(disc), kRecogGeneral, "", kPixelsPerMm, PartExpectation{});
  EXPECT_TRUE(round.sound) << round.reason;
}

// A chip's body whose two long sides are not parallel (one turned against
// the other by `apart` degrees about its middle, as a level inside a
// body's grey leaves one long side lying along its lead shadows' bumps;
// a real SOIC at a level 10 above the one set by eye: 0.85 degree apart,
// their mean 0.5 off the body's turn), whole or with a disc of its grey
// beyond its +u end (only the other end a straight edge, the body then
// measured from its straight edges). The found turn is held to each long
// side, not to their mean alone: a turn along one of them lies the whole
// difference off the other.
namespace {

cv::Mat ChipWithLongSidesApart(double apart, bool disc) {
  cv::Mat b = cv::Mat::zeros(400, 400, CV_8UC1);
  const double a = kChipTurn * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a)), c(200, 200);
  const double hl = kChipLong / 2.0, hs = kChipShort / 2.0, lean = hl * std::tan(apart * CV_PI / 180.0);
  // The -w side along u; the +w side turned by `apart` about its middle.
  const std::vector<cv::Point2d> corners = {c - u * hl - w * hs, c + u * hl - w * hs, c + u * hl + w * (hs + lean),
                                            c - u * hl + w * (hs - lean)};
  std::vector<cv::Point> poly;
  for (const cv::Point2d& p : corners)
    poly.emplace_back(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
  cv::fillConvexPoly(b, poly, 255);
  if (disc) {
    const double radius = 56.0, at = hl + 24.0 - radius;
    const cv::Point centre(static_cast<int>(std::lround(200.0 + at * u.x)),
                           static_cast<int>(std::lround(200.0 + at * u.y)));
    cv::circle(b, centre, static_cast<int>(radius), 255, cv::FILLED);
  }
  return b;
}

}  // namespace

TEST(PartCheckSides, FoundTurnIsHeldToEachLongSide) {
  const PartExpectation expect{kChipLong / kPixelsPerMm, kChipShort / kPixelsPerMm};
  struct Case {
    double apart;  // degrees between the long sides
    bool disc;
    double foundOff;  // the found turn against the -w side's
    bool sound;
  };
  const Case cases[] = {
      // Parallel sides: a turn a little off them is found.
      {0.0, false, 0.0, true},
      {0.0, false, 0.4, true},
      {0.0, true, 0.0, true},
      {0.0, true, 0.4, true},
      // Sides 0.9 degree apart: their mean is found, a turn along either is not.
      {0.9, false, 0.45, true},
      {0.9, false, 0.0, false},
      {0.9, false, 0.9, false},
      {0.9, true, 0.45, true},
      {0.9, true, 0.0, false},
      {0.9, true, 0.9, false},
  };
  for (const Case& c : cases) {
    const cv::Mat binary = ChipWithLongSidesApart(c.apart, c.disc);
    // The found rectangle the drawn body's, with its long side at the turn asked.
    const cv::RotatedRect found({200.f, 200.f}, {kChipLong, kChipShort}, static_cast<float>(kChipTurn + c.foundOff));
    for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
      const PartVerdict v = CheckFoundPart(binary, found, type, "", kPixelsPerMm, expect);
      const std::string what = "type " + std::to_string(type) + " apart " + std::to_string(c.apart) +
                               (c.disc ? " with disc" : "") + " found off " + std::to_string(c.foundOff);
      // The fixture does what it says: with the disc, the body is measured
      // from its straight edges.
      EXPECT_EQ(v.bodyByEdges, c.disc) << what;
      EXPECT_EQ(v.sound, c.sound) << what << ": " << v.reason;
      if (!c.sound) {
        EXPECT_NE(v.reason.find(kCheckTurnText), std::string::npos) << what << ": " << v.reason;
      }
    }
  }
}

// A body whose level lies near its grey at its ends and along one long
// side: those sides are ragged and a corner bitten off, the other long
// side a straight edge. The moments of such an outline lean by degrees
// with the uneven corners (on a real SOIC at the operator's level, 2.5 to
// 6 degrees, while its outline's rectangle lay within 0.2 degree of the
// body); the straight long side tells the turn. A result at the body's
// turn is taken; one turned off that side is not.
namespace {

cv::Mat RaggedBody(double turnDeg, double lengthPx, double widthPx) {
  const int side = static_cast<int>(lengthPx * 1.5);
  cv::Mat b = cv::Mat::zeros(side, side, CV_8UC1);
  const cv::Point2d c(side / 2.0, side / 2.0);
  const double a = turnDeg * CV_PI / 180.0;
  const cv::Point2d u(std::cos(a), std::sin(a)), v(-std::sin(a), std::cos(a));
  auto at = [&](double x, double y) { return cv::Point(cvRound(c.x + x * u.x + y * v.x), cvRound(c.y + x * u.y + y * v.y)); };
  const double hl = lengthPx / 2.0, hw = widthPx / 2.0;
  // The body, its -v side straight.
  std::vector<cv::Point> body = {at(-hl, -hw), at(hl, -hw), at(hl, hw), at(-hl, hw)};
  cv::fillConvexPoly(b, body, 255);
  // Bites 2-14 px deep, 8 px wide, every 10 px along the +v side, 2-7 px
  // deep, 6 px wide along the two ends; and a corner of the +v side
  // bitten off.
  for (int k = 0;; ++k) {
    const double x = -hl + 5.0 + 10.0 * k;
    if (x > hl - 5.0) break;
    const double d = 2.0 + (k * 5) % 13;
    cv::fillConvexPoly(b, std::vector<cv::Point>{at(x - 4, hw - d), at(x + 4, hw - d), at(x + 4, hw + 1), at(x - 4, hw + 1)}, 0);
  }
  for (const double end : {-1.0, 1.0})
    for (int k = 0;; ++k) {
      const double y = -hw + 12.0 + 10.0 * k;
      if (y > hw - 5.0) break;
      const double d = 2.0 + (k * 5) % 6;
      const double x0 = end * (hl + 1), x1 = end * (hl - d);
      cv::fillConvexPoly(b, std::vector<cv::Point>{at(x0, y - 3), at(x1, y - 3), at(x1, y + 3), at(x0, y + 3)}, 0);
    }
  cv::fillConvexPoly(b, std::vector<cv::Point>{at(hl + 1, hw + 1), at(hl - 0.3 * widthPx, hw + 1), at(hl + 1, hw - 0.2 * widthPx)}, 0);
  return b;
}

}  // namespace

TEST(PartCheckSides, OneStraightLongSideTellsTheTurnWhereRaggedCornersLeanTheMoments) {
  for (const double ppm : {24.0, 34.0, 48.0})
    for (const double turn : {0.0, 1.5, 17.0, 44.0, 88.5}) {
      const double lengthPx = 10.8 * ppm, widthPx = 7.2 * ppm;
      const cv::Mat binary = RaggedBody(turn, lengthPx, widthPx);
      const PartExpectation expect{10.8, 7.2};
      // The fixture does what it says: the pixels' axis leans off the body.
      const cv::Moments m = cv::moments(binary, true);
      const double axis = 0.5 * std::atan2(2.0 * m.mu11, m.mu20 - m.mu02) * 180.0 / CV_PI;
      double lean = std::fmod(std::fabs(axis - turn), 180.0);
      lean = std::min(lean, 180.0 - lean);
      const std::string what = std::to_string(ppm) + " px/mm, turned " + std::to_string(turn);
      ASSERT_GT(lean, 1.0) << what;
      for (const int type : {kRecogGeneral, kRecogResistance, kRecogCapacitance}) {
        cv::RotatedRect found(cv::Point2f(binary.cols / 2.f, binary.rows / 2.f),
                              cv::Size2f(static_cast<float>(lengthPx), static_cast<float>(widthPx)),
                              static_cast<float>(turn));
        // The result's centre as the smallest rectangle round the body puts it.
        std::vector<cv::Point> pixels;
        cv::findNonZero(binary, pixels);
        found.center = cv::minAreaRect(pixels).center;
        const PartVerdict v = CheckFoundPart(binary, found, type, "", ppm, expect);
        EXPECT_TRUE(v.sound) << what << ", type " << type << ": " << v.reason;
        found.angle += 2.0f;
        const PartVerdict off = CheckFoundPart(binary, found, type, "", ppm, expect);
        EXPECT_FALSE(off.sound) << what << ", type " << type << ", the result turned 2 degrees off";
      }
    }
}
