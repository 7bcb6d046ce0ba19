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
#include <map>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/support/CameraPictures.h"
#include "tests/vision/LookTally.h"
#include "vision/ImageFiles.h"
#include "vision/PartRecognizers.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The answers, measured once by hand: each picture blurred (5x5 Gaussian),
// thresholded by eye between body and disc (grey 110; the white part10 at
// 200), the body's outline taken as the smallest rectangle round the
// largest blob near the middle, and that rectangle drawn over the picture
// and checked by eye (it lies on the body's edges to a pixel or two;
// part09 at 0 and 90 degrees: the turn is the mean turn of the body's four
// edges, each a line fitted through the grey-110 crossings of every second
// row or column of the body's side (between the leads on the sides that
// have them); the four differ by up to a degree (the picture's
// perspective); the rectangle, which snaps to whole pixels, had given 0
// and 90).
// part03: the turn is the mean turn of the body's two long edges, each a
// line fitted (Huber) through the edge of the body thresholded at grey 110
// after the blur, over the middle 60 % of the edge (150 to 220 points
// each; the two agree within 0.5 degree). The short edges, 240 pixels
// long and rounded by the leads' shadows at their ends, differ from each
// other by up to 4 degrees and are left out; the smallest rectangle had
// given 1.30, -43.26 and 91.53 degrees, which differ by 44.56 and 90.23
// degrees, the long edges by 44.76 and 90.28.
// Centre in pixels of the 1280x720 picture; turn of the body's long side
// (degrees, clockwise on the picture); the body's sides in pixels.
// part08 (a TSSOP-20 over the nozzle's darker ring): thresholded at grey
// 90 after the blur (the body below, the ring above), the largest blob
// near the middle opened with a disc of 21 pixels (the leads' shadows
// joined to the body go), and a line fitted (Huber) through the middle
// 60 % of each of its four edges; the centre is the mean of the four
// lines' crossings, the turn the mean of the four edges' turns (they
// differ by up to 0.7 degree). Drawn over the picture, the lines lie on
// the body's edges. The body measures 204.5 x 136.5 pixels here.
// Left out: part02 (a module larger than the picture: only "not found" is
// right for it, checked below), part06 (an inductor whose outline the eye
// cannot tell from its metal: the metal terminals reach the body's edge on
// two sides) and part07 (a DPAK whose bright tab splits the body: the
// dark body is a U round the tab, and which outline a type should find is
// no single answer).
// What the pictured parts are, for which recognition types apply to them:
// every one shows a body of one grey (the outline types 0, 1 and 2 find it;
// 1 and 2 take its long side, so only where it has one, or where it is
// square and looks the same a quarter turn on); the leads' types apply by
// the sides the leads are on. The three-lead, one-sided, ball-grid and
// two-terminal (diode) types apply to none of them: a look with them is
// right only as "not found", never found and wrong either.
enum class Leads { TwoSides, FourSides };
struct Answer {
  const char* file;
  double cx, cy, turn;
  double longPx, shortPx;
  bool darkPart;
  int fixedLevel;
  double foldDeg;  // the body looks the same after this turn
  Leads leads;
};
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
const Answer kAnswers[] = {
    {"bottom-rotations/part03_r00.png", 637.5, 364.1, 1.02, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part03_r45.png", 643.9, 361.4, -43.74, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part03_r90.png", 646.4, 355.3, 91.30, 367.9, 243.6, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part04_r00.png", 640.0, 351.2, -1.85, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part04_r45.png", 636.0, 350.5, -46.06, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part04_r90.png", 632.4, 352.1, 88.25, 234.4, 234.3, true, 110, 90, Leads::FourSides},
    {"bottom-rotations/part08_r00.png", 644.0, 350.7, -0.20, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part08_r45.png", 637.8, 348.3, -44.91, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part08_r90.png", 631.6, 350.8, 89.84, 204.5, 136.5, true, 90, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r00.png", 640.8, 357.2, -1.1, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r45.png", 639.6, 355.9, -45.56, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part09_r90.png", 638.0, 355.0, 89.4, 167.0, 139.0, true, 110, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r00.png", 642.0, 356.5, 0.0, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r45.png", 641.5, 351.9, -44.66, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
    {"bottom-rotations/part10_r90.png", 636.0, 353.0, 90.0, 180.0, 172.0, false, 200, 180, Leads::TwoSides},
};
// The scale of these pictures: the SOIC-8 body's nominal 4.9 mm (part09,
// 168 px) and the TQFP-32 body's 7.0 mm (part04, 234 px) give 34.3 and
// 33.5 pixels per mm; the mean is taken.
constexpr double kPixelsPerMm = 33.9;
// The types a picked part's package can have here (the special packages
// are other parts).
constexpr int kTypes = 13;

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
    // The box: the body turned any way plus a margin of 1.5 mm.
    const double box = std::hypot(a.longPx, a.shortPx) / kPixelsPerMm + 1.5;
    const PartExpectation expect{a.longPx / kPixelsPerMm, a.shortPx / kPixelsPerMm};
    const double trueX = (a.cx - frame.cols / 2.0) / kPixelsPerMm, trueY = (a.cy - frame.rows / 2.0) / kPixelsPerMm;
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
  // Of the 120 looks with a type that applies, 92 are found right here (the
  // body clear of the surroundings beyond the lit disc and of its leads'
  // shadows; the leads' types where the body alone and its lead rows, or
  // its pads under its edge, agree); fewer is a part plainly in view
  // refused again.
  EXPECT_GE(applying.Total().right, 92);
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
