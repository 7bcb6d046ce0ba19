// The part recognisers on real bottom-camera pictures (the folder named by
// SMT_CAMERA_PICTURES): parts on a nozzle over a light green disc at
// commanded turns of 0, 45 and 90 degrees. Every recognition type that a
// picked part can have is asked, with the automatic and a fixed threshold:
// each look is right (within 0.1 mm and 1 degree of the answer measured by
// hand) or "not found", never found and wrong; and the turns found at 45 and
// 90 degrees differ from the one at 0 by 45 and 90 within a degree. The
// looks are tallied apart for the types that apply to the pictured part
// and those that do not (for these, "not found" is the answer expected).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/RealPictureAnswers.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

bool TypeApplies(const Answer& a, int type) {
  switch (type) {
    case kRecogGeneral:
    case kRecogResistance:
    case kRecogCapacitance:
      return true;
    case kRecogFootEdge2:
      return a.leads == Leads::TwoSides;
    case kRecogFootEdge4:
      return a.leads == Leads::FourSides;
    default:
      return false;
  }
}
// The types a picked part's package can have here (the special packages
// are other parts).
constexpr int kTypes = 13;

// The search box round an answered part: its body turned any way plus a
// margin of 1.5 mm.
double SearchBoxMm(const Answer& a) { return std::hypot(a.longPx, a.shortPx) / kPixelsPerMm + 1.5; }

// The package's size as the answer measured the body, mm.
PartExpectation AnsweredPackage(const Answer& a) { return {a.longPx / kPixelsPerMm, a.shortPx / kPixelsPerMm}; }

// The answered centre from the picture's middle, mm.
std::pair<double, double> AnsweredCentreMm(const Answer& a, const cv::Mat& frame) {
  return {(a.cx - frame.cols / 2.0) / kPixelsPerMm, (a.cy - frame.rows / 2.0) / kPixelsPerMm};
}

// Every look is right or "not found". The answers themselves are good to a
// pixel or two (0.03-0.06 mm, a few tenths of a degree).
struct Seen {
  bool found = false;
  double dA = 0;
};

TEST(RealPictures, BottomCameraPartsAreRightOrNotFound) {
  const std::string probe = kAnswers[0].file;
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  smt::platform::ScopedRecordingMessages messages;
  LookTable applying, notApplying;
  std::map<std::string, Seen> seen;  // file + type + threshold
  for (const Answer& a : kAnswers) {
    const auto path = smt::test::CameraPicture(a.file);
    ASSERT_FALSE(path.empty()) << smt::test::CameraPictureMissing(a.file);
    const cv::Mat frame = ReadImageFile(path.string());
    ASSERT_FALSE(frame.empty()) << a.file;
    const double box = SearchBoxMm(a);
    const PartExpectation expect = AnsweredPackage(a);
    const auto [trueX, trueY] = AnsweredCentreMm(a, frame);
    for (int type = 0; type < kTypes; ++type)
      for (const int threshold : {0, a.fixedLevel}) {
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, a.darkPart, type, "",
                                                       box, kPixelsPerMm, 0.0, 0.0, dX, dY, dA, false, expect);
        const double period = std::min(SymmetryPeriod(type, ""), a.foldDeg);
        LookError err;
        const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, a.turn, period, &err);
        EXPECT_NE(o, LookOutcome::Wrong) << a.file << " type " << type << " threshold " << threshold << ": off "
                                         << err.mm << " mm, " << err.deg << " deg";
        (TypeApplies(a, type) ? applying : notApplying)
            .Add(std::string(a.file).substr(17, 6) + " type " + (type < 10 ? "0" : "") + std::to_string(type), o);
        seen[std::string(a.file) + "/" + std::to_string(type) + "/" + std::to_string(threshold)] = {
            !IsNotFound(r), dA};
      }
  }
  // The turns between the pictures of one part.
  int compared = 0;
  for (const Answer& a : kAnswers) {
    const std::string f = a.file;
    const size_t at = f.find("_r");
    if (f.substr(at + 2, 2) == "00") continue;
    const double commanded = std::stod(f.substr(at + 2, 2));
    const std::string zero = f.substr(0, at + 2) + "00.png";
    for (int type = 0; type < kTypes; ++type)
      for (const int threshold : {0, a.fixedLevel}) {
        const std::string tail = "/" + std::to_string(type) + "/" + std::to_string(threshold);
        const Seen& s0 = seen[zero + tail];
        const Seen& s1 = seen[f + tail];
        if (!s0.found || !s1.found) continue;
        const double period = std::min(SymmetryPeriod(type, ""), a.foldDeg);
        // The corrections: a part turned by -45 on the picture needs +45.
        EXPECT_LE(std::fabs(FoldedDifference(s1.dA - s0.dA, commanded, period)), 1.0)
            << f << " type " << type << " threshold " << threshold << ": " << s1.dA - s0.dA;
        ++compared;
      }
  }
  applying.Print("Real bottom-camera pictures, types that apply to the part: looks per part and type");
  notApplying.Print("Real bottom-camera pictures, types that do not apply (refused is right): looks per part and type");
  std::printf("turn differences compared: %d\n", compared);
  EXPECT_EQ(applying.Total().wrong, 0);
  EXPECT_EQ(notApplying.Total().wrong, 0);
  // Of the 120 looks with a type that applies, 100 are found right here
  // (the body clear of the surroundings beyond the lit disc and of its
  // leads' shadows; the leads' types where the body alone and its lead
  // rows, or its pads under its edge, agree, the body's turn taken from
  // three of its edges where the fourth is bent off them; the TSSOP-20's
  // body alone, whose corners its lead shadows round unevenly, by its
  // straight long sides); fewer is a part plainly in view refused again.
  // Refused, and rightly: the wide SOIC at its fixed level (110) at every
  // turn (the band along its body's edges reaches above that level, 7 % of
  // the body's inside after the blur, and what the level leaves of the
  // body has not two straight long sides to tell its turn by); the
  // TSSOP-20 at the automatic level at 45 and 90 degrees (the level lies
  // in its lead shadows' grey: the body's outline holds a band of them and
  // moves with the level by 2 pixels); the nearly square part10 on the
  // types that take a long side (its outline's sides differ by 4 pixels of
  // 172, too little to tell the long one).
  EXPECT_GE(applying.Total().right, 100);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The answers of one part, taken at commanded turns of 0, 45 and 90
// degrees, hold together as the part turned on the nozzle: the turns
// differ by the commanded ones (the nozzle turns the part counterclockwise
// on the picture) within a degree, and the three centres are one point of
// the part turned by the answered turns about one common centre (least
// squares for that centre and the point) within half a pixel each. The
// white part's earlier answers, whose rectangle held a bump beside its
// body, lay 1.5 px off such a point.
TEST(RealPictures, AnswersOfOnePartTurnAboutOneCentre) {
  std::map<std::string, std::vector<const Answer*>> parts;
  for (const Answer& a : kAnswers) parts[std::string(a.file).substr(0, 23)].push_back(&a);
  int checked = 0;
  for (const auto& [part, answers] : parts) {
    if (answers.size() < 3) continue;
    ASSERT_EQ(answers.size(), 3u) << part;
    const Answer& zero = *answers[0];
    cv::Mat lhs(6, 4, CV_64F), rhs(6, 1, CV_64F);
    for (int i = 0; i < 3; ++i) {
      const Answer& a = *answers[i];
      const std::string f = a.file;
      const double commanded = std::stod(f.substr(f.find("_r") + 2, 2));
      ASSERT_EQ(commanded, 45.0 * i) << f;
      const double step = FoldedDifference(a.turn - zero.turn, -commanded, a.foldDeg);
      EXPECT_LE(std::fabs(step), 1.0) << f << ": turned " << a.turn - zero.turn << " from the first";
      const double t = (zero.turn - commanded + step) * CV_PI / 180.0;
      const double rows[2][4] = {{1, 0, std::cos(t), -std::sin(t)}, {0, 1, std::sin(t), std::cos(t)}};
      for (int k = 0; k < 4; ++k) {
        lhs.at<double>(2 * i, k) = rows[0][k];
        lhs.at<double>(2 * i + 1, k) = rows[1][k];
      }
      rhs.at<double>(2 * i) = a.cx;
      rhs.at<double>(2 * i + 1) = a.cy;
    }
    cv::Mat fit;
    ASSERT_TRUE(cv::solve(lhs, rhs, fit, cv::DECOMP_SVD)) << part;
    const cv::Mat off = lhs * fit - rhs;
    for (int i = 0; i < 3; ++i)
      EXPECT_LE(std::hypot(off.at<double>(2 * i), off.at<double>(2 * i + 1)), 0.5)
          << answers[i]->file << ": the centre lies off the part turned about (" << fit.at<double>(0) << ", "
          << fit.at<double>(1) << ")";
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// An operator sets the fixed level by eye: any level from well inside the
// ground's grey to well inside the part's may be the one a run looks with,
// with or without the package's size. Each look should be right or "not
// found" at every such level, as at the hand-picked level above: at
// levels inside a body's edge band or its leads' grey some looks were
// found 0.1-0.5 mm or more off. Every look found wrong is printed, and
// none may be. (The ball grid with a mark, type 8, was found on
// these parts at 10 looks up to 0.47 mm and 21.7 degrees off, from the
// crossing of two lines between leads or specks: it is now found only on
// a grid of alike balls whose corner balls are the ends of its diagonals.
// The TSSOP-20 at 45 degrees at level 80 without the package's size was
// found 1.2-1.5 degrees off by the four-sided leads' and two ball grids'
// types, from its body's inside and a few specks of lead tips at its ends;
// the one-chamfer grid's type was found there 0.2 mm off along the
// body's length, the specks at one end lengthening its outline: the body's
// two ends mirrored onto each other in the grey now put its middle. The
// SOIC's body at 90 degrees at level 140 with the package's size: the
// outline's types 0 and 2, judged against the grey-110 blob's middle, lay
// 0.112 mm off it; the body's outer edges put its middle 1.9 px from that
// blob's, and both looks are right against them. The resistor's type
// was found there 0.10 mm and half a degree off: now not found, its body's
// sides at their steepest grey steps put the middle 0.1 mm from the
// smallest circle's. The QFP at 45 degrees: by the resistor's type at 160
// with the package's size, 0.10 mm off, and by the general ball grid's at
// 180 without it, 0.17 mm off: now not found, see
// QfpOutlineOffItsBodyIsRightOrNotFound.)
constexpr int kKnownWrongAtOtherLevels = 0;

TEST(RealPictures, EveryFixedLevelFindsThePartRightOrNothing) {
  const std::string probe = kAnswers[0].file;
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  smt::platform::ScopedRecordingMessages messages;
  LookTable table;
  for (const Answer& a : kAnswers) {
    const auto path = smt::test::CameraPicture(a.file);
    ASSERT_FALSE(path.empty()) << smt::test::CameraPictureMissing(a.file);
    const cv::Mat frame = ReadImageFile(path.string());
    ASSERT_FALSE(frame.empty()) << a.file;
    const double box = SearchBoxMm(a);
    const auto [trueX, trueY] = AnsweredCentreMm(a, frame);
    for (const bool sized : {true, false}) {
      const PartExpectation expect =
          sized ? AnsweredPackage(a) : PartExpectation{};
      for (int level = 60; level <= 220; level += 20)
        for (int type = 0; type < kTypes; ++type) {
          double dX = 0, dY = 0, dA = 0;
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, a.darkPart, type,
                                                         "", box, kPixelsPerMm, 0.0, 0.0, dX, dY, dA, false, expect);
          const double period = std::min(SymmetryPeriod(type, ""), a.foldDeg);
          LookError err;
          const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, a.turn, period, &err);
          if (o == LookOutcome::Wrong)
            std::printf("found wrong: %s type %d level %d %s the package's size: off %.3f mm, %.2f deg\n", a.file,
                        type, level, sized ? "with" : "without", err.mm, err.deg);
          table.Add(std::string(a.file).substr(17, 6) + " level " + std::to_string(level), o);
        }
    }
  }
  table.Print("Real bottom-camera pictures at fixed levels 60-220, every type: looks per part and level");
  EXPECT_LE(table.Total().wrong, kKnownWrongAtOtherLevels);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A look at an answered picture: a type at a fixed level, with or without
// the package's size.
struct FixedLevelLook {
  const char* file;
  int type, level;
  bool sized = true;
};

// Each look is right or not found; where `mustBeRight`, right.
void ExpectFixedLevelLooks(std::initializer_list<FixedLevelLook> looks, bool mustBeRight = false) {
  const char* probe = looks.begin()->file;
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  smt::platform::ScopedRecordingMessages messages;
  for (const FixedLevelLook& l : looks) {
    const Answer* a = nullptr;
    for (const Answer& candidate : kAnswers)
      if (std::string(candidate.file) == l.file) a = &candidate;
    ASSERT_NE(a, nullptr) << l.file;
    const cv::Mat frame = ReadImageFile(smt::test::CameraPicture(l.file).string());
    ASSERT_FALSE(frame.empty()) << l.file;
    const PartExpectation expect = l.sized ? AnsweredPackage(*a) : PartExpectation{};
    const auto [trueX, trueY] = AnsweredCentreMm(*a, frame);
    double dX = 0, dY = 0, dA = 0;
    const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, l.level, a->darkPart, l.type, "",
                                                   SearchBoxMm(*a), kPixelsPerMm, 0.0, 0.0, dX, dY, dA, false, expect);
    LookError err;
    const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, a->turn,
                                    std::min(SymmetryPeriod(l.type, ""), a->foldDeg), &err);
    const std::string said = o == LookOutcome::Refused
                                 ? std::string("not found")
                                 : "off " + std::to_string(err.mm) + " mm, " + std::to_string(err.deg) + " deg";
    if (!l.sized)
      // A picked part is not looked for without its package's size.
      EXPECT_EQ(o, LookOutcome::Refused) << l.file << " type " << l.type << " level " << l.level
                                         << " without the package's size: " << said;
    else if (mustBeRight)
      EXPECT_EQ(o, LookOutcome::Right) << l.file << " type " << l.type << " level " << l.level
                                       << (l.sized ? " with" : " without") << " the package's size: " << said;
    else
      EXPECT_NE(o, LookOutcome::Wrong) << l.file << " type " << l.type << " level " << l.level
                                       << (l.sized ? " with" : " without") << " the package's size: " << said;
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The wide SOIC (part03) (a dark body, bright gull-wing leads) at high fixed levels,
// with the package's size, by the types that measure its body's outline:
// the shadows of some of its leads stay joined to its long sides after the
// body is opened apart from them, and the outline of the two lay 0.18-0.22
// mm off the body's middle across. Each look is right or not found.
TEST(RealPictures, SoicBodyWithLeadShadowsJoinedIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part03_r00.png", 0, 200}, {"bottom-rotations/part03_r00.png", 2, 200},
      {"bottom-rotations/part03_r00.png", 0, 220}, {"bottom-rotations/part03_r00.png", 2, 220},
      {"bottom-rotations/part03_r45.png", 0, 200}, {"bottom-rotations/part03_r45.png", 2, 200},
  });
}

// The wide SOIC (part03) at fixed levels an operator may set, with the package's
// size, by the types that measure its body's outline. At 120 a level
// inside the body's grey leaves the body alone ragged, its long sides
// lying along the bumps of their lead shadows 0.85 degree apart; their
// mean lay 0.5 degree off the body's turn and the rectangle round the body
// a degree off it. Each look is right or not found.
TEST(RealPictures, SoicBodyWithLongSidesApartIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part03_r00.png", 0, 120},
      {"bottom-rotations/part03_r00.png", 2, 120},
  });
}

// The wide SOIC (part03) at 180, by the resistor's type: the first look's outline
// holds the body and its lead shadows along both long sides (9.0 mm across
// for a body of 7.2), neither long side a straight edge, and the body
// taken apart from them with the smaller disc still holds some on one
// side (7.7 mm across); the two agreed with each other 0.08 mm off the
// body's middle across. The look is right or not found.
TEST(RealPictures, SoicWithLeadShadowsAlongBothSidesIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part03_r90.png", 1, 180},
  });
}

// The wide SOIC (part03) at 90 degrees at 140, a level inside the lighter
// band within its ends' dark rim, by the resistor's type (the smallest
// circle round the body alone): the level cuts the band unevenly and a
// corner of the body alone away, and the circle's centre lay 0.1 mm off
// the body's middle, mostly across. The body's sides at their steepest
// grey steps tell the middle apart from the level. The look is right or
// not found.
TEST(RealPictures, SoicBodyLevelInsideItsEndBandIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part03_r90.png", 1, 140},
  });
}

// The TSSOP-20 turned 45 degrees at a fixed level inside its body's dark
// grey, without the package's size: the level leaves the body's inside
// (its edges straight along its long sides) and specks of its lead tips
// beside it, in rows along its long sides and a few at its ends and
// corners. The outline of them all takes its sides from the specks at the
// ends and lay 1.2-1.5 degrees off the part (the four-sided leads' type
// and two ball grids' types that take it). Each look is right or not
// found.
TEST(RealPictures, BodyInsideWithLeadTipSpecksIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part08_r45.png", 7, 80, false},
      {"bottom-rotations/part08_r45.png", 10, 80, false},
      {"bottom-rotations/part08_r45.png", 12, 80, false},
  });
}

// The QFP (part04, a square body with gull-wing leads on four sides)
// turned 45 degrees. At 160 with the package's size, by the resistor's
// type (the smallest circle round the body alone): the level lies inside
// the body's edge band and leaves its outline smaller than the body and
// off its middle by 3.5 px across, one of the body's sides beyond the
// reach its steepest grey steps were looked for in; the circle lay 0.10
// mm off. At 180 without the size, by the general ball grid's type: the
// level joins scraps of the leads and their shadows to the body unevenly,
// and the outline of it all lay 0.17 mm off the body's middle while its
// ragged sides told no turn. Each look is right or not found.
TEST(RealPictures, QfpOutlineOffItsBodyIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part04_r45.png", kRecogResistance, 160, true},
      {"bottom-rotations/part04_r45.png", kRecogBgaOther, 180, false},
  });
}

// The same TSSOP-20 at the same level by the one-chamfer grid's type: the
// specks of lead tips beyond one end of the body lengthen the outline of
// them all, and its centre lay 0.2 mm off the body's middle along its
// length (its turn right). The body's ends in the grey tell that middle
// apart from the level. The look is right or not found; the same part at
// other turns and levels, and the SOIC-8, whose ends tell the middle too,
// stay right.
TEST(RealPictures, LeadTipSpecksBeyondOneEndIsRightOrNotFound) {
  ExpectFixedLevelLooks({
      {"bottom-rotations/part08_r45.png", kRecogBga1Chamfer, 80, false},
  });
  ExpectFixedLevelLooks(
      {
          {"bottom-rotations/part08_r00.png", kRecogBga4Chamfer, 80, false},
          {"bottom-rotations/part08_r90.png", kRecogFootEdge4, 80, false},
          {"bottom-rotations/part08_r00.png", kRecogFootEdge1, 100, false},
          {"bottom-rotations/part09_r45.png", kRecogBga1Chamfer, 100, false},
          {"bottom-rotations/part09_r90.png", kRecogBga1Chamfer, 120, false},
      },
      true);
}

// The SOIC-8 turned 45 degrees (its outline nearly square: 150 x 125
// pixels), at the fixed level 120, by the types whose result is the
// outline's smallest rectangle: that rectangle's turn snaps by whole pixels
// at its corners (45.0 degrees at this level, 45.9 at the level 11 grey
// levels lower), more than a steady look may turn. The turn measured from
// the part's picture at both levels (within 0.3 degree of each other) holds
// the look steady, and the look is right.
TEST(RealPictures, NearlySquareOutlineTurnedFortyFiveIsRightAtAFixedLevel) {
  ExpectFixedLevelLooks(
      {
          {"bottom-rotations/part09_r45.png", kRecogBga4Chamfer, 120, true},
          {"bottom-rotations/part09_r45.png", kRecogFootEdge4, 120, false},
          {"bottom-rotations/part09_r45.png", kRecogBga4Chamfer, 120, false},
      },
      true);
}

// The special packages asked for on these parts, which are none of them,
// with the pictured part's size (as a run with a wrong package row would
// ask): each look is "not found" or, if found, the pictured part at its
// place and turn, never something else.
TEST(RealPictures, SpecialPackagesOnOtherPartsAreRightOrNotFound) {
  const std::string probe = kAnswers[0].file;
  if (smt::test::CameraPicture(probe).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(probe);
  smt::platform::ScopedRecordingMessages messages;
  const char* const names[] = {kSpecialRch110, kSpecialKsd42, kSpecialLe224, kSpecialG5nb, kSpecialC10x16};
  LookTable table;
  for (const Answer& a : kAnswers) {
    const auto path = smt::test::CameraPicture(a.file);
    ASSERT_FALSE(path.empty()) << smt::test::CameraPictureMissing(a.file);
    const cv::Mat frame = ReadImageFile(path.string());
    ASSERT_FALSE(frame.empty()) << a.file;
    const double box = SearchBoxMm(a);
    const PartExpectation expect = AnsweredPackage(a);
    const auto [trueX, trueY] = AnsweredCentreMm(a, frame);
    for (const char* name : names)
      for (const int threshold : {0, a.fixedLevel}) {
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, a.darkPart,
                                                       kRecogSpecial, name, box, kPixelsPerMm, 0.0, 0.0, dX, dY, dA,
                                                       false, expect);
        const double period = std::min(SymmetryPeriod(kRecogSpecial, name), a.foldDeg);
        LookError err;
        const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, trueX, trueY, a.turn, period, &err);
        EXPECT_NE(o, LookOutcome::Wrong) << a.file << " " << name << " threshold " << threshold << ": off " << err.mm
                                         << " mm, " << err.deg << " deg";
        table.Add(std::string(a.file).substr(17, 6) + " " + name, o);
      }
  }
  table.Print("Real bottom-camera pictures, special packages asked for (other parts): looks per part and package");
  EXPECT_EQ(table.Total().wrong, 0);
  // The RCH-110's four corners on the wide SOIC's body (part03 at each turn,
  // fixed level) are found right; before the found turn was held to the
  // outline's long side, the G5NB, KSD42 and RCH-110 were found a quarter
  // turn off on the SOIC-8 (10 looks) and the G5NB 0.25 mm off on the
  // TSSOP-20.
  EXPECT_GE(table.Total().right, 3);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A module larger than the picture is never "found", whatever the type.
TEST(RealPictures, PartLargerThanThePictureIsNotFound) {
  const std::string file = "bottom-rotations/part02_r00.png";
  const auto path = smt::test::CameraPicture(file);
  if (path.empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(file);
  smt::platform::ScopedRecordingMessages messages;
  for (const char* f : {"bottom-rotations/part02_r00.png", "bottom-rotations/part02_r45.png",
                        "bottom-rotations/part02_r90.png"}) {
    const cv::Mat frame = ReadImageFile(smt::test::CameraPicture(f).string());
    ASSERT_FALSE(frame.empty()) << f;
    for (int type = 0; type < kTypes; ++type)
      for (const bool invert : {false, true})
        for (const int threshold : {0, 128}) {
          double dX = 0, dY = 0, dA = 0;
          const cv::RotatedRect r =
              RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, invert, type, "", 15.0, kPixelsPerMm,
                                   0.0, 0.0, dX, dY, dA, false, PartExpectation{14.0, 9.0});
          EXPECT_TRUE(IsNotFound(r)) << f << " type " << type << (invert ? " inverted" : "") << " threshold "
                                     << threshold << ": found " << r.center << " " << r.size;
        }
  }
}

}  // namespace

// Analogue captures (720x480, grey, through a capture card) without a part:
// the bare nozzle at four exposures, and a steel ruler at eight. Whatever
// package the run expects there, no type finds it. The scale of these
// captures is that of the ruler's pictures: its centimetre marks 4 and 5
// lie 245 pixels apart.
constexpr double kAnaloguePixelsPerMm = 24.5;

TEST(RealPictures, AnalogueCapturesWithoutAPartFindNothing) {
  const char* const files[] = {
      "bottom-analog/2016-02-05-232056.jpg", "bottom-analog/2016-02-05-232102.jpg",
      "bottom-analog/2016-02-05-232105.jpg", "bottom-analog/2016-02-05-232113.jpg",
      "bottom-analog/2016-02-05-233105.jpg", "bottom-analog/2016-02-05-233111.jpg",
      "bottom-analog/2016-02-05-233115.jpg", "bottom-analog/2016-02-05-233121.jpg",
      "bottom-analog/2016-02-05-233136.jpg", "bottom-analog/2016-02-05-233139.jpg",
      "bottom-analog/2016-02-05-233151.jpg", "bottom-analog/2016-02-05-233201.jpg"};
  if (smt::test::CameraPicture(files[0]).empty()) GTEST_SKIP() << smt::test::CameraPictureMissing(files[0]);
  smt::platform::ScopedRecordingMessages messages;
  // Packages of the parts these captures hold elsewhere (mm).
  const PartExpectation packages[] = {{4.9, 3.9}, {10.0, 10.0}, {6.5, 3.5}, {3.2, 1.6}};
  LookTable table;
  for (const char* f : files) {
    const auto path = smt::test::CameraPicture(f);
    ASSERT_FALSE(path.empty()) << smt::test::CameraPictureMissing(f);
    const cv::Mat frame = ReadImageFile(path.string());
    ASSERT_FALSE(frame.empty()) << f;
    for (const PartExpectation& expect : packages) {
      const double box = std::hypot(expect.lengthMm, expect.widthMm) + 1.5;
      for (int type = 0; type < kTypes; ++type)
        for (const bool invert : {false, true})
          for (const int threshold : {0, 128}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r =
                RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, invert, type, "", box,
                                     kAnaloguePixelsPerMm, 0.0, 0.0, dX, dY, dA, false, expect);
            EXPECT_TRUE(IsNotFound(r)) << f << " type " << type << (invert ? " inverted" : "") << " threshold "
                                       << threshold << " package " << expect.lengthMm << " x " << expect.widthMm
                                       << ": found " << r.center << " " << r.size;
            table.Add(std::string(f).find("-2320") != std::string::npos || std::string(f).find("-2321") != std::string::npos
                          ? "analogue, bare nozzle"
                          : "analogue, ruler",
                      IsNotFound(r) ? LookOutcome::Refused : LookOutcome::Wrong);
          }
    }
  }
  table.Print("Analogue captures without a part: looks (found = found wrong)");
  EXPECT_TRUE(messages.service.Texts().empty());
}
