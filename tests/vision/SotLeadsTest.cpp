// A SOT-23 and a SOT-23-5 (a dark body, leads on two sides) on a lit
// nozzle tip inside a dark ring, found by the SOT type at the operator's
// level with the package's size. The leads are blobs of their own only
// apart from the body; where a thin dark bridge joins a lead to the ring,
// the part reaches the square's border with the ring and is taken away with
// it. Before, all 60 looks here were refused (the type's recogniser saw one
// blob, or nothing apart from the border); now the body is taken apart
// from the ring and the leads beside it, the bridge opened away
// (SotLeads.h). The turn names
// the lead side: a quarter turn on from the found turn points from the row
// of two leads to the single lead (the middle of the row of three). Judged
// per scale, turn and package, with and without the bridge, with each
// lead's root and foot parted by its lit knee, and with leads standing out
// as far as a SOT-23-5's longest (0.75 mm of a 1.6 mm body; refused while
// the leads were searched only as far as the body's disc reaches): right
// (within 0.1 mm and 1 degree of the drawn part) or refused, never found
// and wrong.
#include "CameraLikeFrame.h"
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "vision/PartRecognizers.h"
#include "vision/RecognitionTypes.h"
#include "vision/SimulatedScene.h"
#include "vision/SotLeads.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The package (mm): body, leads (their width and how far they stand out of
// the body), lead pitch; the nozzle's tip and ring.
constexpr double kLength = 2.9, kWidth = 1.6, kLeadWidth = 0.4, kLeadOut = 0.55, kPitch = 0.95;
constexpr double kTip = 4.3, kRing = 8.0;
constexpr int kGround = 150, kRingGrey = 55, kTipGrey = 140, kBodyGrey = 33, kLeadGrey = 45;
// The operator's level: between the body's grey and the tip's.
constexpr int kLevel = (kBodyGrey + kTipGrey + 1) / 2;

using visiontest::CameraLike;

struct Pick {
  double turn;         // degrees, clockwise on the picture
  cv::Point2d centre;  // mm from the nozzle's axis
};

// `five`: a SOT-23-5 (three leads on the turn's side, two across), else a
// SOT-23 (one lead on the turn's side). `bridge`: a thin dark line of the
// body's grey from the first lead of the row of two to the ring. `knees`:
// each lead's lit knee, a band of the tip's grey across it half way out,
// parts its root from its foot (gull-wing leads seen from below).
// `leadOut`: how far the leads stand out of the body (mm).
cv::Mat Scene(const Pick& p, double ppm, bool five, bool bridge, unsigned seed, bool knees = false,
              double leadOut = kLeadOut) {
  const int side = static_cast<int>(std::ceil(7.0 * ppm)) & ~1;
  SimulatedScene scene(side, side, ppm, {0, 0});
  scene.SetBackground(kGround);
  scene.AddCircle({0, 0}, kRing, kRingGrey);
  scene.AddCircle({0, 0}, kTip, kTipGrey);
  const double across = 0.5 * kWidth + 0.5 * leadOut;
  auto lead = [&](double along, double sideSign) {
    scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {along, sideSign * across}),
                  {kLeadWidth, leadOut + 0.1}, p.turn, kLeadGrey);
    if (knees)
      scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {along, sideSign * across}),
                    {kLeadWidth + 0.02, 0.16}, p.turn, kTipGrey);
  };
  lead(-kPitch, -1.0);
  lead(kPitch, -1.0);
  lead(0.0, 1.0);
  if (five) {
    lead(-kPitch, 1.0);
    lead(kPitch, 1.0);
  }
  if (bridge) {
    // From the lead's tip out to the ring, 0.08 mm wide.
    const double from = 0.5 * kWidth + leadOut, to = 0.5 * kRing + 0.2;
    scene.AddRect(SimulatedScene::PartPoint(p.centre, p.turn, {-kPitch, -0.5 * (from + to)}), {0.08, to - from},
                  p.turn, kBodyGrey);
  }
  scene.AddRect(p.centre, {kLength, kWidth}, p.turn, kBodyGrey);
  return CameraLike(scene.Render(), seed);
}

const Pick kPicks[] = {{0.0, {0.0, 0.0}}, {17.0, {0.1, -0.05}}, {-64.5, {-0.05, 0.1}}, {115.5, {0.08, 0.04}},
                       {180.0, {0.0, 0.1}}};

TEST(SotLeads, ASotJoinedToTheRingByAThinBridgeIsFoundByItsLeads) {
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  unsigned seed = 11;
  const double box = std::hypot(kLength, kWidth) + 1.5;
  for (const double ppm : {30.0, 48.0, 60.0})
    for (const bool five : {false, true})
      for (const int kind : {0, 1, 2, 3})
        for (const Pick& p : kPicks) {
          // Leads that stand out as far as a SOT-23-5's longest (half the
          // body's width), with the bridge.
          const bool bridge = kind >= 1, knees = kind == 2, longLeads = kind == 3;
          const cv::Mat frame = Scene(p, ppm, five, bridge, ++seed, knees, longLeads ? 0.75 : kLeadOut);
          char row[80];
          std::snprintf(row, sizeof row, "%.0f px/mm, %s%s", ppm, five ? "SOT-23-5" : "SOT-23",
                        knees       ? ", lit knees, bridge"
                        : longLeads ? ", long leads, bridge"
                        : bridge    ? ", bridge to the ring"
                                    : "");
          double dX = 0, dY = 0, dA = 0;
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, kLevel, true, kRecogTriode,
                                                         "", box, ppm, 0.0, 0.0, dX, dY, dA, false, {kLength, kWidth});
          LookError err;
          const LookOutcome out = JudgeLook(!IsNotFound(r), dX, dY, dA, p.centre.x, p.centre.y, p.turn,
                                            SymmetryPeriod(kRecogTriode, ""), &err);
          EXPECT_NE(out, LookOutcome::Wrong)
              << row << ", turn " << p.turn << ": off " << err.mm << " mm, " << err.deg << " deg";
          EXPECT_EQ(out, LookOutcome::Right) << row << ", turn " << p.turn;
          table.Add(row, out);
        }
  table.Print("A SOT on a lit tip inside a dark ring, SOT type at the operator's level: looks per scale");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The leads beside a body found apart (the two-row types' rows check): a
// body with five leads reaching half its width out (past the body's disc),
// one joined to a frame round the picture by a thin bridge, one cut in two
// by its lit knee, comes apart into five leads beside the body where the
// body given is the one parted; a body given off it by more than the
// agreement, turned, or of another size, gets no leads.
TEST(SotLeads, TheLeadsBesideAFoundBodyAreThoseTheRingPartsFrom) {
  cv::Mat b(300, 300, CV_8UC1, cv::Scalar(0));
  cv::rectangle(b, cv::Rect(0, 0, 300, 300), cv::Scalar(255), 12);
  cv::rectangle(b, cv::Rect(80, 110, 140, 78), cv::Scalar(255), cv::FILLED);
  for (const int x : {95, 141, 187}) cv::rectangle(b, cv::Rect(x, 188, 19, 36), cv::Scalar(255), cv::FILLED);
  for (const int x : {95, 187}) cv::rectangle(b, cv::Rect(x, 74, 19, 36), cv::Scalar(255), cv::FILLED);
  cv::rectangle(b, cv::Rect(103, 0, 2, 74), cv::Scalar(255), cv::FILLED);
  // The lead's knee lit: its root and foot apart.
  cv::rectangle(b, cv::Rect(141, 204, 19, 6), cv::Scalar(0), cv::FILLED);
  const cv::RotatedRect body({149.5f, 148.5f}, {140.0f, 78.0f}, 0.0f);
  cv::Mat leads;
  ASSERT_TRUE(SotLeadsBesideBody(b, body, leads));
  cv::Mat labels, stats, centroids;
  EXPECT_EQ(cv::connectedComponentsWithStats(leads, labels, stats, centroids, 8, CV_32S), 6);  // five leads
  EXPECT_EQ(cv::countNonZero(leads(cv::Rect(80, 110, 140, 78))), 0);  // none of the body
  struct Off {
    cv::RotatedRect body;
    const char* what;
  };
  const Off offs[] = {{cv::RotatedRect({153.5f, 148.5f}, {140.0f, 78.0f}, 0.0f), "4 px along"},
                      {cv::RotatedRect({149.5f, 148.5f}, {140.0f, 78.0f}, 4.0f), "turned 4 degrees"},
                      {cv::RotatedRect({149.5f, 148.5f}, {170.0f, 78.0f}, 0.0f), "longer by a fifth"}};
  for (const Off& o : offs) EXPECT_FALSE(SotLeadsBesideBody(b, o.body, leads)) << o.what;
}

// The split itself: a body with five leads, one joined to a frame round the
// picture by a bridge two pixels wide, comes apart into the body and five
// leads; without the bridges' disc nothing is left apart from the border.
TEST(SotLeads, TheBridgeIsOpenedAwayAndEachLeadStandsApart) {
  cv::Mat b(300, 300, CV_8UC1, cv::Scalar(0));
  cv::rectangle(b, cv::Rect(0, 0, 300, 300), cv::Scalar(255), 12);
  cv::rectangle(b, cv::Rect(80, 110, 140, 78), cv::Scalar(255), cv::FILLED);
  for (const int x : {95, 141, 187}) cv::rectangle(b, cv::Rect(x, 188, 19, 27), cv::Scalar(255), cv::FILLED);
  for (const int x : {95, 187}) cv::rectangle(b, cv::Rect(x, 83, 19, 27), cv::Scalar(255), cv::FILLED);
  cv::rectangle(b, cv::Rect(103, 0, 2, 83), cv::Scalar(255), cv::FILLED);
  cv::Mat out;
  EXPECT_EQ(KeepSotLeads(b, 1, 37, 37, out), 0u);  // a disc of one pixel opens nothing
  ASSERT_GT(KeepSotLeads(b, 9, 37, 37, out), 0u);
  cv::Mat labels, stats, centroids;
  const int n = cv::connectedComponentsWithStats(out, labels, stats, centroids, 8, CV_32S);
  ASSERT_EQ(n, 7);  // the ground, the body and five leads
  int body = 0;
  for (int i = 1; i < n; ++i)
    if (stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(body, cv::CC_STAT_AREA) || body == 0) body = i;
  EXPECT_NEAR(centroids.at<double>(body, 0), 149.5, 1.0);
  EXPECT_NEAR(centroids.at<double>(body, 1), 148.5, 1.0);
}


// The split worked out plainly with OpenCV's own operations over the whole
// picture (the openings by morphologyEx with the ellipse, the body's
// rectangle from all its pixels, the band drawn over the whole picture):
// what KeepSotLeads must give to the bit, however it goes about it.
uint64_t PlainSotLeads(const cv::Mat& binary, int bridgeDisc, int bodyDisc, int leadReach, cv::Mat& out) {
  out = cv::Mat::zeros(binary.size(), CV_8UC1);
  auto touches = [&](const cv::Mat& stats, int i) {
    const int* s = stats.ptr<int>(i);
    return s[0] == 0 || s[1] == 0 || s[0] + s[2] == binary.cols || s[1] + s[3] == binary.rows;
  };
  auto polygon = [](const cv::RotatedRect& r) {
    cv::Point2f c[4];
    r.points(c);
    std::vector<cv::Point> p;
    for (const cv::Point2f& q : c) p.emplace_back(cvRound(q.x), cvRound(q.y));
    return p;
  };
  cv::Mat body, labels, stats, centroids;
  cv::morphologyEx(binary, body, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {bodyDisc, bodyDisc}));
  const int nb = cv::connectedComponentsWithStats(body, labels, stats, centroids, 8, CV_32S);
  int bodyLabel = 0, bodyArea = 0;
  for (int i = 1; i < nb; ++i)
    if (!touches(stats, i) && stats.at<int>(i, cv::CC_STAT_AREA) > bodyArea)
      bodyArea = stats.at<int>(i, cv::CC_STAT_AREA), bodyLabel = i;
  if (bodyLabel == 0) return 0;
  std::vector<cv::Point> pixels;
  cv::findNonZero(labels == bodyLabel, pixels);
  const cv::RotatedRect bodyRect = cv::minAreaRect(pixels);
  cv::RotatedRect reach = bodyRect;
  (reach.size.width >= reach.size.height ? reach.size.height : reach.size.width) += static_cast<float>(2 * leadReach);
  cv::Mat band = cv::Mat::zeros(binary.size(), CV_8UC1), leads;
  cv::fillConvexPoly(band, polygon(reach), cv::Scalar(255), cv::LINE_8);
  cv::bitwise_and(binary, band, leads);
  cv::RotatedRect grown = bodyRect;
  grown.size.width += 2.0f * kSotLeadGapPx + 1.0f;
  grown.size.height += 2.0f * kSotLeadGapPx + 1.0f;
  cv::fillConvexPoly(leads, polygon(grown), cv::Scalar(0), cv::LINE_8);
  cv::morphologyEx(leads, leads, cv::MORPH_OPEN,
                   cv::getStructuringElement(cv::MORPH_ELLIPSE, {bridgeDisc, bridgeDisc}));
  cv::Mat inside;
  cv::erode(band, inside, cv::getStructuringElement(cv::MORPH_RECT, {5, 5}), {-1, -1}, 1, cv::BORDER_CONSTANT,
            cv::Scalar(0));
  const cv::Mat edge = band & ~inside;
  int nl = cv::connectedComponentsWithStats(leads, labels, stats, centroids, 8, CV_32S);
  // The pieces of one lead: blobs apart from the band's edge and the
  // border, on one side of the body, overlapping along it by more than half
  // the narrower; each such group drawn as the hull of its pixels.
  {
    const double t =
        (bodyRect.size.width >= bodyRect.size.height ? bodyRect.angle : bodyRect.angle + 90.0) * CV_PI / 180.0;
    const cv::Point2d along(std::cos(t), std::sin(t)), across(-std::sin(t), std::cos(t));
    std::vector<double> lo(static_cast<size_t>(nl), 1e300), hi(static_cast<size_t>(nl), -1e300);
    std::vector<int> sideOf(static_cast<size_t>(nl), 0), group(static_cast<size_t>(nl));
    std::vector<std::vector<cv::Point>> pixelsOf(static_cast<size_t>(nl));
    std::vector<bool> candidate(static_cast<size_t>(nl), false);
    for (int i = 1; i < nl; ++i) {
      const cv::Mat blob = labels == i;
      candidate[static_cast<size_t>(i)] = !touches(stats, i) && cv::countNonZero(blob & edge) == 0;
      cv::findNonZero(blob, pixelsOf[static_cast<size_t>(i)]);
      for (const cv::Point& q : pixelsOf[static_cast<size_t>(i)]) {
        const cv::Point2d d(q.x - bodyRect.center.x, q.y - bodyRect.center.y);
        lo[static_cast<size_t>(i)] = std::min(lo[static_cast<size_t>(i)], d.dot(along));
        hi[static_cast<size_t>(i)] = std::max(hi[static_cast<size_t>(i)], d.dot(along));
      }
      const cv::Point2d d(pixelsOf[static_cast<size_t>(i)][0].x - bodyRect.center.x,
                          pixelsOf[static_cast<size_t>(i)][0].y - bodyRect.center.y);
      sideOf[static_cast<size_t>(i)] = d.dot(across) >= 0.0 ? 1 : -1;
    }
    for (int i = 0; i < nl; ++i) group[static_cast<size_t>(i)] = i;
    std::function<int(int)> root = [&](int i) {
      return group[static_cast<size_t>(i)] == i ? i : root(group[static_cast<size_t>(i)]);
    };
    for (int i = 1; i < nl; ++i)
      for (int j = i + 1; j < nl; ++j) {
        const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
        if (!candidate[a] || !candidate[b] || sideOf[a] != sideOf[b]) continue;
        const double overlap = std::min(hi[a], hi[b]) - std::max(lo[a], lo[b]);
        if (overlap <= kSotLeadPiecesOverlap * std::min(hi[a] - lo[a], hi[b] - lo[b])) continue;
        const int ra = root(i), rb = root(j);
        if (ra != rb) group[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
      }
    std::vector<std::vector<cv::Point>> members(static_cast<size_t>(nl));
    std::vector<int> count(static_cast<size_t>(nl), 0);
    for (int i = 1; i < nl; ++i)
      if (candidate[static_cast<size_t>(i)]) {
        ++count[static_cast<size_t>(root(i))];
        for (const cv::Point& q : pixelsOf[static_cast<size_t>(i)]) members[static_cast<size_t>(root(i))].push_back(q);
      }
    bool joined = false;
    for (int g = 1; g < nl; ++g)
      if (count[static_cast<size_t>(g)] >= 2) {
        std::vector<cv::Point> hull;
        cv::convexHull(members[static_cast<size_t>(g)], hull);
        cv::fillConvexPoly(leads, hull, cv::Scalar(255), cv::LINE_8);
        joined = true;
      }
    if (joined) nl = cv::connectedComponentsWithStats(leads, labels, stats, centroids, 8, CV_32S);
  }
  int most = 0;
  for (int i = 1; i < nl; ++i) most = std::max(most, stats.at<int>(i, cv::CC_STAT_AREA));
  int kept = 0;
  for (int i = 1; i < nl; ++i) {
    const int area = stats.at<int>(i, cv::CC_STAT_AREA);
    const cv::Mat blob = labels == i;
    if (area < kSotLeadLeastShare * most || touches(stats, i) || cv::countNonZero(blob & edge) > 0) continue;
    if (area * kSotBodyToLead > bodyArea) return 0;
    out.setTo(cv::Scalar(255), blob);
    ++kept;
  }
  if (kept != 3 && kept != 5) {
    out.setTo(cv::Scalar(0));
    return 0;
  }
  cv::fillConvexPoly(out, polygon(bodyRect), cv::Scalar(255), cv::LINE_8);
  return static_cast<uint64_t>(cv::countNonZero(out));
}

// The split's own quick ways (the body kept from one square to the next,
// the leads worked within the band's bounds, the openings by the exact
// distance) give the plain split's pixels to the bit: drawn SOTs at three
// scales, turned, off the middle and against the border, with bridges to a
// frame, specks and a second look at each square in between others.
TEST(SotLeads, TheQuickSplitIsThePlainSplitToTheBit) {
  cv::RNG rng(65);
  int found = 0, cases = 0;
  std::vector<std::pair<cv::Mat, std::array<int, 3>>> asked;
  for (const double ppm : {30.0, 48.0, 90.0})
    for (int k = 0; k < 12; ++k) {
      const int side = static_cast<int>(5.5 * ppm);
      cv::Mat b(side, side, CV_8UC1, cv::Scalar(0));
      if (k % 3 != 2) cv::rectangle(b, cv::Rect(0, 0, side, side), cv::Scalar(255), static_cast<int>(0.3 * ppm));
      const double turn = rng.uniform(-180.0, 180.0);
      // Off the middle; every fourth against the border.
      const double reachOut = k % 4 == 3 ? 1.9 : 0.6;
      const cv::Point2d centre(0.5 * side + rng.uniform(-reachOut, reachOut) * ppm,
                               0.5 * side + rng.uniform(-reachOut, reachOut) * ppm);
      auto at = [&](double along, double across) {
        const double t = turn * CV_PI / 180.0;
        return cv::Point2f(static_cast<float>(centre.x + ppm * (along * std::cos(t) - across * std::sin(t))),
                           static_cast<float>(centre.y + ppm * (along * std::sin(t) + across * std::cos(t))));
      };
      auto rect = [&](double along, double across, double l, double w) {
        const cv::RotatedRect r(at(along, across), cv::Size2f(static_cast<float>(l * ppm), static_cast<float>(w * ppm)),
                                static_cast<float>(turn));
        cv::Point2f c[4];
        r.points(c);
        std::vector<cv::Point> p;
        for (const cv::Point2f& q : c) p.emplace_back(cvRound(q.x), cvRound(q.y));
        cv::fillConvexPoly(b, p, cv::Scalar(255), cv::LINE_8);
      };
      rect(0, 0, 2.9, 1.6);
      const bool five = k % 2 == 0;
      for (const double along : {-0.95, 0.0, 0.95})
        if (five || along == 0.0) rect(along, 1.075, 0.4, 0.55);
      // Every third the leads' lit knees: each lead's root and foot apart.
      if (k % 3 == 0)
        for (const double along : {-0.95, 0.0, 0.95})
          for (const double across : {-1.075, 1.075})
            cv::line(b, at(along - 0.25, across), at(along + 0.25, across), cv::Scalar(0),
                     std::max(2, static_cast<int>(0.1 * ppm)));
      for (const double along : {-0.95, 0.95}) rect(along, -1.075, 0.4, 0.55);
      if (k % 3 == 1) cv::line(b, at(-0.95, -1.3), at(-0.95, -3.0), cv::Scalar(255), 2);
      for (int i = 0; i < 6; ++i)
        cv::circle(b, {rng.uniform(0, side), rng.uniform(0, side)}, rng.uniform(1, 4), cv::Scalar(255), cv::FILLED);
      const int bodyDisc = 2 * static_cast<int>(kSotBodyDiscShare * 1.6 * ppm) + 1;
      for (const double share : kSotBridgeDiscShares) {
        const int bridge = 2 * static_cast<int>(share * 1.6 * ppm) + 1;
        asked.push_back({b, {bridge, bodyDisc, SotLeadReach(1.6 * ppm)}});
      }
    }
  // Asked in turn, then each again after the others (the kept bodies).
  for (int round = 0; round < 2; ++round)
    for (size_t i = 0; i < asked.size(); ++i) {
      const auto& [b, discs] = asked[round == 0 ? i : asked.size() - 1 - i];
      cv::Mat quick, plain;
      const uint64_t q = KeepSotLeads(b, discs[0], discs[1], discs[2], quick);
      const uint64_t p = PlainSotLeads(b, discs[0], discs[1], discs[2], plain);
      ++cases;
      if (p > 0) ++found;
      EXPECT_EQ(q, p) << "case " << i << " round " << round;
      EXPECT_EQ(cv::countNonZero(quick != plain), 0) << "case " << i << " round " << round;
    }
  std::printf("quick split against the plain one: %d looks, %d with a SOT\n", cases, found);
  EXPECT_GT(found, cases / 4);  // the table holds SOTs, not only refusals
}

}  // namespace
