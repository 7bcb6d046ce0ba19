// A recogniser is right or says "not found": every type (and each special
// package) looks at parts drawn as a camera sees them (blur, a lighting
// ramp, sensor noise, JPEG) from contrast 10 to 200, bright parts on a dark
// ground and dark parts on a bright one, with the automatic and a fixed
// threshold at two scales, and at pictures with no part (flat, noise, salt
// and pepper, a ramp, a square half or a quarter covered by a bright edge).
// Not one look may be found and wrong, not one picture without a part
// found; parts of contrast 16 and more are found right in 95 % of looks.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "tests/vision/LookTally.h"
#include "tests/vision/PackageScenes.h"
#include "vision/PartRecognizers.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;
using namespace visiontest;

namespace {

// The outline of each layout of PackageScenes.h at size 1 (mm): what the
// package row would give as length and width.
const cv::Size2d kOutlineMm[] = {
    {13, 5},  {12, 6},  {13, 5},       {13, 5},       {18, 10},      {28, 24.6},   {28, 24.6},
    {28, 28}, {28.24, 28.24}, {25.33, 25.33}, {25.33, 25.33}, {25.33, 25.33}, {25.33, 25.33}, {15, 15},
    {20, 13}, {18.5, 2.5}, {22, 12}, {27, 20}};

struct Camera {
  bool blur = false;
  double ramp = 0;   // grey levels across the picture's width
  double noise = 0;  // standard deviation, grey levels
  int jpeg = 0;      // quality, 0: none
  const char* name;
};

cv::Mat Expose(cv::Mat frame, const Camera& cam, unsigned seed) {
  if (cam.blur) cv::GaussianBlur(frame, frame, cv::Size(0, 0), 0.9);
  if (cam.ramp != 0 || cam.noise > 0) {
    cv::Mat f;
    frame.convertTo(f, CV_32FC3);
    if (cam.noise > 0) {
      cv::Mat n(f.size(), CV_32FC1);
      cv::RNG rng(seed);
      rng.fill(n, cv::RNG::NORMAL, 0.0, cam.noise);
      cv::Mat n3;
      cv::cvtColor(n, n3, cv::COLOR_GRAY2BGR);
      f += n3;
    }
    for (int y = 0; y < f.rows; ++y) {
      cv::Vec3f* p = f.ptr<cv::Vec3f>(y);
      for (int x = 0; x < f.cols; ++x) {
        const float r = static_cast<float>(cam.ramp * (static_cast<double>(x) / f.cols - 0.5) +
                                           0.3 * cam.ramp * (static_cast<double>(y) / f.rows - 0.5));
        p[x] += cv::Vec3f(r, r, r);
      }
    }
    f.convertTo(frame, CV_8UC3);
  }
  if (cam.jpeg > 0) {
    std::vector<uchar> bytes;
    cv::imencode(".jpg", frame, bytes, {cv::IMWRITE_JPEG_QUALITY, cam.jpeg});
    frame = cv::imdecode(bytes, cv::IMREAD_COLOR);
  }
  return frame;
}

struct Pose {
  double x, y, turn;
};
const Pose kPoses[] = {{0.31, -0.23, 12.3}, {-0.42, 0.17, -33.0}, {0.12, 0.36, 47.5}};

constexpr double kPartSize = 0.45;
// The finer figure leads on four sides and the special packages are held to
// on clean pictures.
constexpr double kFineMm = 0.05, kFineDeg = 0.5;

// The packages of PackageScenes.h, the KSD42 drawn as that package is (two
// rows of four leads along its length) so that its turn has a known answer.
std::vector<PackageCase> Packages() {
  std::vector<PackageCase> cases(PackageCases().begin(), PackageCases().end());
  for (PackageCase& c : cases)
    if (c.name == std::string(kSpecialKsd42))
      c.draw = [](const PartDrawer& d) {
        for (double x : {-9.0, -3.0, 3.0, 9.0}) {
          d.Pad(x, -5, 2, 3);
          d.Pad(x, 5, 2, 3);
        }
      };
  return cases;
}

TEST(RecognizerSoundness, PartsAtEveryContrastAreRightOrNotFound) {
  smt::platform::ScopedRecordingMessages messages;
  const Camera cameras[] = {{false, 0, 0, 0, "clean"},
                            {true, 14, 2.0, 0, "camera (blur, ramp, noise)"},
                            {true, 8, 3.0, 80, "analogue (blur, ramp, noise, JPEG)"},
                            // Ramps larger than the contrast: a fixed level
                            // lies above the ground on one side of the
                            // square and below the part on the other.
                            {true, 40, 2.0, 0, "strong ramp"},
                            {true, -30, 4.0, 60, "strong ramp the other way, JPEG"}};
  const int contrasts[] = {10, 16, 24, 40, 80, 200};
  const double scales[] = {20.0, 14.0};
  LookTable table;
  std::map<std::string, Tally> strong;  // contrast 16 and above, per type
  std::map<std::string, Tally> fine;         // clean pictures, found looks within the finer figure
  std::map<std::string, LookError> worstFine;
  int look = 0;
  const std::vector<PackageCase> packages = Packages();
  for (size_t pi = 0; pi < packages.size(); ++pi) {
    const PackageCase& pc = packages[pi];
    // The four pads of the RCH layout look the same every quarter turn.
    const double period = pc.name == std::string(kSpecialRch110) ? 90.0 : SymmetryPeriod(pc.type, pc.name);
    for (const double ppm : scales)
      for (const Camera& cam : cameras)
        for (const int contrast : contrasts)
          for (const bool dark : {false, true})
            for (const bool fixedLevel : {false, true}) {
              const Pose pose = kPoses[look++ % std::size(kPoses)];
              const int ground = dark ? 200 : 40;
              const int part = dark ? ground - contrast : ground + contrast;
              const double m = std::max(kOutlineMm[pi].width, kOutlineMm[pi].height) * kPartSize;
              const double box = (m + 4.0) * 1.4;
              // Even: the scene's axis at pixel px / 2 is the square's middle, as on a
              // camera's frame (an odd one puts the truth half a pixel off).
              const int px = (static_cast<int>(box * ppm) + 40) / 2 * 2;
              SimulatedScene scene(px, px, ppm, {0, 0});
              scene.SetBackground(ground);
              pc.draw(PartDrawer(scene, PartPose{{pose.x, pose.y}, pose.turn, kPartSize, part}));
              const cv::Mat frame = Expose(scene.Render(), cam, static_cast<unsigned>(look));
              const int threshold = fixedLevel ? (ground + part) / 2 : 0;
              const PartExpectation expect{kOutlineMm[pi].width * kPartSize, kOutlineMm[pi].height * kPartSize};
              double dX = 0, dY = 0, dA = 0;
              const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, dark, pc.type,
                                                             pc.name, box, ppm, 0.0, 0.0, dX, dY, dA, false, expect);
              LookError err;
              const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, period, &err);
              EXPECT_NE(o, LookOutcome::Wrong)
                  << PackageCaseLabel(pc) << " " << cam.name << " contrast " << contrast << (dark ? " dark" : " bright")
                  << " threshold " << threshold << " scale " << ppm << ": off " << err.mm << " mm, " << err.deg
                  << " deg";
              table.Add(std::string(cam.name) + (contrast < 16 ? " c<16 " : " c>=16 ") + PackageCaseLabel(pc), o);
              // The finer figure on clean pictures: leads on four sides and
              // the special packages within 0.05 mm and 0.5 degrees.
              if (&cam == &cameras[0] && (pc.type == 7 || pc.type == kRecogSpecial) && o != LookOutcome::Refused) {
                Tally& t = fine[PackageCaseLabel(pc)];
                t.Add(err.mm <= kFineMm && err.deg <= kFineDeg ? LookOutcome::Right : LookOutcome::Wrong);
                worstFine[PackageCaseLabel(pc)].mm = std::max(worstFine[PackageCaseLabel(pc)].mm, err.mm);
                worstFine[PackageCaseLabel(pc)].deg = std::max(worstFine[PackageCaseLabel(pc)].deg, err.deg);
              }
              if (contrast >= 16) strong[PackageCaseLabel(pc)].Add(o);
            }
  }
  table.Print("Synthetic parts: looks per picture kind and type");
  EXPECT_EQ(table.Total().wrong, 0);
  // Found right in 95 % of the looks at contrast 16 and more, every type:
  // a fixed threshold too, where the lighting ramp carries the ground
  // towards the level across the part.
  Tally all;
  for (const auto& [label, t] : strong) {
    const double rate = static_cast<double>(t.right) / t.Looks();
    std::printf("contrast >= 16, %-24s right in %5.1f %% of %d looks\n", label.c_str(), 100.0 * rate, t.Looks());
    all.right += t.right;
    all.refused += t.refused;
    all.wrong += t.wrong;
    EXPECT_GE(rate, 0.95) << label;
  }
  std::printf("contrast >= 16, all types: right in %.1f %% of %d looks\n", 100.0 * all.right / all.Looks(),
              all.Looks());
  for (const auto& [label, t] : fine) {
    std::printf("clean, %-24s found %3d, within %.2f mm and %.1f deg: %3d (largest %.3f mm, %.2f deg)\n", label.c_str(),
                t.Looks(), kFineMm, kFineDeg, t.right, worstFine[label].mm, worstFine[label].deg);
    EXPECT_EQ(t.right, t.Looks()) << label << " on clean pictures";
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// Pictures without a part, as the run looks at them (the package's size
// known) and as the calibration does (no size).
TEST(RecognizerSoundness, NoPartIsEverFound) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 20.0;
  constexpr int px = 480;
  auto flat = [](int g) { return cv::Mat(px, px, CV_8UC3, cv::Scalar::all(g)); };
  auto covered = [&](int ground, int edge, bool quarter) {
    cv::Mat m = flat(ground);
    // A bright edge over half (or a quarter) of the search square, soft as
    // a camera sees it.
    const cv::Rect r = quarter ? cv::Rect(px / 2, px / 2, px / 2, px / 2) : cv::Rect(px / 2, 0, px / 2, px);
    m(r).setTo(cv::Scalar::all(edge));
    cv::GaussianBlur(m, m, cv::Size(0, 0), 1.0);
    return m;
  };
  struct Scene {
    const char* name;
    cv::Mat frame;
  };
  std::vector<Scene> scenes = {
      {"flat", flat(128)},
      {"noise", Expose(flat(128), {false, 0, 20, 0, ""}, 3)},
      {"ramp", Expose(flat(120), {true, 120, 2, 0, ""}, 4)},
      {"half covered", Expose(covered(30, 220, false), {false, 0, 2, 0, ""}, 5)},
      {"quarter covered", Expose(covered(30, 220, true), {false, 0, 2, 0, ""}, 6)},
      {"half covered dark edge", Expose(covered(220, 30, false), {false, 0, 2, 0, ""}, 7)},
      {"quarter covered dark edge", Expose(covered(220, 30, true), {false, 0, 2, 0, ""}, 8)},
  };
  cv::Mat sp(px, px, CV_8UC1);
  cv::RNG rng(9);
  for (int y = 0; y < px; ++y)
    for (int x = 0; x < px; ++x) sp.at<uint8_t>(y, x) = rng.uniform(0.0, 1.0) < 0.05 ? 255 : 0;
  cv::Mat sp3;
  cv::cvtColor(sp, sp3, cv::COLOR_GRAY2BGR);
  scenes.push_back({"salt and pepper", sp3});
  LookTable table;
  for (const Scene& s : scenes)
    for (size_t pi = 0; pi < PackageCases().size(); ++pi) {
      const PackageCase& pc = PackageCases()[pi];
      for (const bool invert : {false, true})
        for (const int threshold : {0, 128})
          for (const bool sized : {true, false}) {
            // Parts of 6.7 mm and more, the size that let a half-covered
            // square through before.
            const double k = 9.0 / std::max(kOutlineMm[pi].width, kOutlineMm[pi].height);
            const PartExpectation expect =
                sized ? PartExpectation{kOutlineMm[pi].width * k, kOutlineMm[pi].height * k} : PartExpectation{};
            double dX = 1234, dY = 1234, dA = 1234;
            const cv::RotatedRect r =
                RecognizeSpecialPart(smt::CurrentMachine(), 1, s.frame, threshold, invert, pc.type, pc.name, 20.0, ppm,
                                     0.0, 0.0, dX, dY, dA, false, expect);
            EXPECT_TRUE(IsNotFound(r)) << PackageCaseLabel(pc) << " on " << s.name << " threshold " << threshold
                                       << (invert ? " inverted" : "") << (sized ? " sized" : "") << ": found "
                                       << r.center << " " << r.size;
            EXPECT_EQ(dX, 1234);
            table.Add(std::string(s.name) + " " + PackageCaseLabel(pc),
                      IsNotFound(r) ? LookOutcome::Refused : LookOutcome::Wrong);
          }
    }
  table.Print("Pictures without a part: looks per picture kind and type");
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A chip on a nozzle tip of another grey (the tip shows beside the chip's
// long sides: three groups of grey in the square), and a dark chip on a
// bright ground looked at with the colour reversal off and a level set for
// a dark ground (below both). The chip types look at them with that level
// and the automatic one, on clean and camera-like pictures: right, or "not
// found", never found and wrong; where the tip is darker than the part or
// the ground bright, right. The tip once joined the chip's outline (found
// up to 1.4 degrees off, or refused), the bright ground was "no contrast".
TEST(RecognizerSoundness, ChipsBesideANozzleTipOrOnABrightGroundAreRight) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 60.0, box = 5.0;  // 0603 chips as the demo's camera sees them
  constexpr int px = 340;
  struct Scene {
    const char* name;
    int ground, part, tip;  // tip: -1 none
    int level;              // the operator's fixed level (reversal off)
    bool allRight;          // every look right (else: right or not found)
  };
  const Scene scenes[] = {
      {"tip darker than the chip", 20, 230, 110, 60, true},
      {"tip darker than the chip, level above the tip", 20, 230, 110, 170, true},
      {"tip brighter than the chip", 20, 120, 230, 60, false},
      {"dark chip on a bright ground", 200, 70, -1, 60, true},
      {"dark chip on a bright ground, tip between", 200, 70, 120, 60, true},
  };
  const Pose poses[] = {{0.12, -0.08, 1.5},  {-0.1, 0.15, 88.0}, {0.05, 0.1, 2.5},
                        {-0.15, -0.05, 89.0}, {0.2, 0.12, 31.0}, {-0.06, 0.18, -47.0}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 14, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 1;
  for (const Scene& sc : scenes)
    for (const Camera& cam : cameras)
      for (const Pose& pose : poses) {
        SimulatedScene scene(px, px, ppm, {0, 0});
        scene.SetBackground(sc.ground);
        // The tip on the nozzle's axis (the camera's), 1 mm across: wider
        // than the 0.8 mm chip.
        if (sc.tip >= 0) scene.AddCircle({0, 0}, 1.0, sc.tip);
        scene.AddRect({pose.x, pose.y}, {1.6, 0.8}, pose.turn, sc.part);
        const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
        for (const int type : {0, 1, 2})
          for (const int threshold : {sc.level, 0}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, false, type, "",
                                                           box, ppm, 0.0, 0.0, dX, dY, dA, false, {1.6, 0.8});
            LookError err;
            const LookOutcome o =
                JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, SymmetryPeriod(type, ""), &err);
            const std::string what = std::string(sc.name) + ", " + cam.name + ", type " + std::to_string(type) +
                                     ", level " + std::to_string(threshold) + ", pose " + std::to_string(pose.turn);
            EXPECT_NE(o, LookOutcome::Wrong) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            if (sc.allRight) {
              EXPECT_EQ(o, LookOutcome::Right) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            }
            table.Add(std::string(sc.name) + ", " + cam.name, o);
          }
      }
  table.Print("Chips beside a nozzle tip or on a bright ground (reversal off): looks per scene");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A dark body on a lit disc smaller than the search square, as the bottom
// camera sees a part over its light ground: the machine's dark
// surroundings reach the square's corners, and the leads' dark shadows
// join the body along one side. The body is found right by the outline
// types at either threshold (the corners and the shadows are not the
// part), and no type is ever found and wrong.
TEST(RecognizerSoundness, DarkBodyOnALitDiscIsFoundApartFromTheSurroundings) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 34.0;
  const cv::Size2d body{4.9, 3.9};  // an SOIC-8's
  const double box = std::hypot(body.width, body.height) + 1.5;
  struct Scene {
    const char* name;
    int surroundings, disc, body, shadow;  // shadow: -1 none
  };
  const Scene scenes[] = {
      {"dark body on a disc", 45, 200, 70, -1},
      {"dark body on a disc, lead shadows on one side", 45, 200, 70, 60},
      {"grey body on a disc, lead shadows on one side", 45, 190, 110, 60},
  };
  const Pose poses[] = {{0.06, -0.04, 1.5}, {-0.05, 0.08, -44.0}, {0.09, 0.02, 88.5}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 14, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 11;
  for (const Scene& sc : scenes)
    for (const Camera& cam : cameras)
      for (const Pose& pose : poses) {
        SimulatedScene scene(400, 400, ppm, {0, 0});
        scene.SetBackground(sc.surroundings);
        // The disc covers the middle of each side of the square, not its
        // corners.
        scene.AddCircle({0, 0}, box * 1.1, sc.disc);
        const double c = std::cos(pose.turn * CV_PI / 180.0), sn = std::sin(pose.turn * CV_PI / 180.0);
        auto at = [&](double u, double v) { return cv::Point2d(pose.x + u * c - v * sn, pose.y + u * sn + v * c); };
        for (const double u : {-1.905, -0.635, 0.635, 1.905})
          for (const double side : {-1.0, 1.0}) {
            scene.AddRect(at(u, side * (body.height / 2 + 0.5)), {0.42, 1.0}, pose.turn, 235);
            if (sc.shadow >= 0 && side < 0) scene.AddRect(at(u, -(body.height / 2 + 0.1)), {0.4, 0.25}, pose.turn, sc.shadow);
          }
        scene.AddRect({pose.x, pose.y}, body, pose.turn, sc.body);
        const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
        const int fixed = (sc.body + sc.disc) / 2;
        for (const int type : {0, 1, 2, 6})
          for (const int threshold : {0, fixed}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "",
                                                           box, ppm, 0.0, 0.0, dX, dY, dA, false, {body.width, body.height});
            LookError err;
            const LookOutcome o =
                JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, SymmetryPeriod(type, ""), &err);
            const std::string what = std::string(sc.name) + ", " + cam.name + ", type " + std::to_string(type) +
                                     ", level " + std::to_string(threshold) + ", turn " + std::to_string(pose.turn);
            EXPECT_NE(o, LookOutcome::Wrong) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            if (type != 6) {
              EXPECT_EQ(o, LookOutcome::Right) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            }
            table.Add(std::string(sc.name) + ", " + cam.name + (type == 6 ? ", leads" : ", outline"), o);
          }
      }
  table.Print("Dark bodies on a lit disc: looks per scene");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A dark body (an SOIC's, 10.85 x 7.19 mm) whose lead shadows join its
// long sides between its bright leads, reaching out by different lengths
// (a tenth to a half of the band's depth) and farther on one side than on
// the other: at a level between the shadows' grey and the ground's the
// outline of body and shadows is wider than the package, neither long side
// is a straight edge, and its middle lies off the body's across by a
// quarter of the bands' difference (0.16 mm); the body opened apart from
// them keeps some of the deeper ones. Nothing but the body alone shows the
// centre there, so the outline types' looks are right or not found (before
// such a look was taken unconfirmed where the body alone was larger than
// the package, or where the ground's grey weighed the look's edges).
TEST(RecognizerSoundness, BodyWithLeadShadowsAlongBothSidesIsRightOrNotFound) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 33.9;
  const cv::Size2d body{10.85, 7.19};
  const double box = std::hypot(body.width, body.height) + 1.5;
  struct Scene {
    const char* name;
    double deeper, shallower;  // mm the shadows reach at most on each side
  };
  const Scene scenes[] = {
      {"shadows 0.6 and 0.3 mm", 0.6, 0.3},
      {"shadows 0.7 and 0.35 mm", 0.7, 0.35},
  };
  // The shadows' reach between leads, as shares of the side's depth.
  const double reach[] = {1.0, 0.55, 0.8, 0.35, 0.95, 0.6, 0.75, 0.45, 0.9};
  const Pose poses[] = {{0.05, -0.04, 0.7}, {0.05, -0.04, 33.0}, {0.05, -0.04, 88.6}};
  LookTable table;
  unsigned seed = 7;
  for (const Scene& sc : scenes)
    for (const Pose& pose : poses) {
      SimulatedScene scene(560, 560, ppm, {0, 0});
      scene.SetBackground(225);
      const double c = std::cos(pose.turn * CV_PI / 180.0), sn = std::sin(pose.turn * CV_PI / 180.0);
      auto at = [&](double u, double v) { return cv::Point2d(pose.x + u * c - v * sn, pose.y + u * sn + v * c); };
      for (int i = 0; i < 9; ++i) {
        const double u = (i - 4) * 1.27;
        for (const double side : {-1.0, 1.0}) {
          const double depth = (side < 0 ? sc.deeper : sc.shallower) * reach[(i * 3 + (side < 0 ? 0 : 4)) % 9];
          // The shadow between this lead and the next one, the lead's foot.
          if (i < 8) scene.AddRect(at(u + 0.635, side * (body.height / 2 + depth / 2)), {0.85, depth}, pose.turn, 120);
          scene.AddRect(at(u, side * (body.height / 2 + 0.75)), {0.42, 1.5}, pose.turn, 235);
        }
      }
      scene.AddRect({pose.x, pose.y}, body, pose.turn, 90);
      const cv::Mat frame = Expose(scene.Render(), {true, 0, 3.0, 0, "camera"}, ++seed);
      for (int level = 160; level <= 200; level += 10)
        for (const int type : {0, 1, 2}) {
          double dX = 0, dY = 0, dA = 0;
          const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, level, true, type, "", box,
                                                         ppm, 0.0, 0.0, dX, dY, dA, false, {body.width, body.height});
          LookError err;
          const LookOutcome o =
              JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, SymmetryPeriod(type, ""), &err);
          EXPECT_NE(o, LookOutcome::Wrong) << sc.name << ", type " << type << ", level " << level << ", turn "
                                           << pose.turn << ": off " << err.mm << " mm, " << err.deg << " deg";
          table.Add(sc.name, o);
        }
    }
  table.Print("Dark bodies with lead shadows along both sides: looks per scene");
  EXPECT_EQ(table.Total().wrong, 0);
  // Most looks are right (the body taken apart from the shadows, or the
  // first look where the body alone confirms it).
  EXPECT_GE(table.Total().right, 75);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A dark body whose bright leads lie on a bright ground, each lead ringed
// by its dark shadow (a QFP or a TSSOP over the bottom camera's lit disc):
// at one level the leads join the ground. The leads' type of the part's
// own layout finds it right; the other leads' type (leads on two sides
// for a part with four, and four for one with two) finds no part: the
// rows beside the body are not the ones it asks for.
TEST(RecognizerSoundness, BrightLeadsOfADarkBodyOnABrightGroundAreCountedBySide) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 34.0;
  struct Scene {
    const char* name;
    cv::Size2d body;
    bool fourSides;
    int leadsPerSide;
    double pitch;
  };
  const Scene scenes[] = {
      {"TQFP-32, leads on four sides", {7.0, 7.0}, true, 8, 0.8},
      {"TSSOP-20, leads on two sides", {6.5, 4.4}, false, 10, 0.65},
      {"SOIC-8, leads on two sides", {4.9, 3.9}, false, 4, 1.27},
  };
  const Pose poses[] = {{0.06, -0.04, 1.5}, {-0.05, 0.08, -44.0}, {0.09, 0.02, 88.5}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 10, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 23;
  for (const Scene& sc : scenes) {
    const double box = std::hypot(sc.body.width, sc.body.height) + 1.5 + 2.0;
    for (const Camera& cam : cameras)
      for (const Pose& pose : poses) {
        SimulatedScene scene(460, 460, ppm, {0, 0});
        scene.SetBackground(200);
        const double c = std::cos(pose.turn * CV_PI / 180.0), sn = std::sin(pose.turn * CV_PI / 180.0);
        auto at = [&](double u, double v) { return cv::Point2d(pose.x + u * c - v * sn, pose.y + u * sn + v * c); };
        // Each lead: its shadow a little larger, the bright foot on it.
        auto lead = [&](double u, double v, bool acrossU) {
          const cv::Size2d foot = acrossU ? cv::Size2d{1.0, 0.35} : cv::Size2d{0.35, 1.0};
          scene.AddRect(at(u, v), {foot.width + 0.2, foot.height + 0.2}, pose.turn, 130);
          scene.AddRect(at(u, v), foot, pose.turn, 245);
        };
        const double hw = sc.body.width / 2, hh = sc.body.height / 2;
        for (int i = 0; i < sc.leadsPerSide; ++i) {
          const double along = (i - (sc.leadsPerSide - 1) / 2.0) * sc.pitch;
          for (const double side : {-1.0, 1.0}) {
            lead(along, side * (hh + 0.4), false);
            if (sc.fourSides) lead(side * (hw + 0.4), along, true);
          }
        }
        scene.AddRect({pose.x, pose.y}, sc.body, pose.turn, 60);
        const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
        for (const int type : {6, 7}) {
          const bool applies = (type == 7) == sc.fourSides;
          for (const int threshold : {0, 130}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r =
                RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "", box, ppm, 0.0, 0.0, dX,
                                     dY, dA, false, {sc.body.width, sc.body.height});
            LookError err;
            const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn,
                                            std::min(SymmetryPeriod(type, ""), sc.fourSides ? 90.0 : 180.0), &err);
            const std::string what = std::string(sc.name) + ", " + cam.name + ", type " + std::to_string(type) +
                                     ", level " + std::to_string(threshold) + ", turn " + std::to_string(pose.turn);
            EXPECT_NE(o, LookOutcome::Wrong) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            // The clean pictures' lead shadows are blobs of their own the
            // type's recogniser takes with the body; on a camera's they
            // are not, and only the rows beside the body can tell. Either
            // way the other type finds no part.
            EXPECT_EQ(o, applies ? LookOutcome::Right : LookOutcome::Refused)
                << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            table.Add(std::string(sc.name) + ", " + cam.name + ", type " + std::to_string(type), o);
          }
        }
      }
  }
  table.Print("Bright leads of dark bodies on a bright ground: looks per scene and type");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// Lead rows lit only in part, as a lamp from one side lights them: a dark
// body on a grey ground, each row's bright lead feet only on a stretch of
// the row (a different stretch per row), the other leads no brighter than
// the ground; and on a white (back-lit) ground, where a lead shows only as
// a dark mark, on some leads of each row. The rows' spans lie off the
// body's middle; their leads still lie on the pitch, facing each other. And
// on grey, one row lit nowhere, half of it lying over something darker than
// the ground (a nozzle's rim beside the body), where its leads stand
// brighter than what lies round them but no brighter than the ground. And
// back-lit, where each lead is a bright face ringed by a dark edge that
// joins the body, half of each long side's row lying over the nozzle's grey
// beside the body. The type that fits the part finds it right; where the
// leads are not where the body says (the rows moved a quarter pitch along
// the body, or one row a third of a pitch against the facing one), it is
// not found.
TEST(RecognizerSoundness, PartlyLitLeadRowsAreMeasuredOnTheirPitch) {
  smt::platform::ScopedRecordingMessages messages;
  struct Scene {
    const char* name;
    cv::Size2d body;
    bool fourSides;
    int leadsPerSide;
    double pitch;
  };
  const Scene scenes[] = {
      {"QFP-64, leads on four sides", {10.0, 10.0}, true, 16, 0.5},
      {"SOIC-28, leads on two sides", {17.9, 7.5}, false, 14, 1.27},
      {"SOIC-16, leads on two sides", {10.3, 7.5}, false, 8, 1.27},
      // Longer than wide: a part of two sides' body with leads on four.
      {"QFP-44, 12 x 8 body, leads on four sides", {12.0, 8.0}, true, 11, 0.6},
      {"QFP-32, 10 x 7 body, leads on four sides", {10.0, 7.0}, true, 8, 0.8},
  };
  // The leads moved against the body: all rows along it, and the second
  // row against the first (shares of the pitch).
  struct Fault {
    const char* name;
    double allAlong, oneRow;
  };
  const Fault faults[] = {{"as made", 0.0, 0.0},
                          {"rows a quarter pitch along", 0.25, 0.0},
                          {"facing rows a third of a pitch apart", 0.0, 1.0 / 3.0}};
  const Pose poses[] = {{0.17, -0.07, 3.6}, {0.2, -0.3, -32.0}, {-0.1, 0.12, 76.3}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 8, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 41;
  enum class Ground { Grey, White, GreyAndRim, WhiteAndNozzle };
  auto lookAt = [&](double ppm, Ground ground, const Scene& sc, const Fault& fault, const Camera& cam,
                    const Pose& pose) {
    const bool white = ground == Ground::White, rim = ground == Ground::GreyAndRim;
    const bool backLit = ground == Ground::WhiteAndNozzle;
    const double box = std::min(std::hypot(sc.body.width, sc.body.height) + 1.5 + 1.0, 21.0);
    const int side = static_cast<int>(23.0 * ppm);
    SimulatedScene scene(side, side, ppm, {0, 0});
    scene.SetBackground(white || backLit ? 252 : 140);
    const double c = std::cos(pose.turn * CV_PI / 180.0), sn = std::sin(pose.turn * CV_PI / 180.0);
    auto at = [&](double u, double v) { return cv::Point2d(pose.x + u * c - v * sn, pose.y + u * sn + v * c); };
    // A lit lead: its shadow a little larger, the bright foot on it; an
    // unlit one: a foot a little brighter than the ground. On white:
    // a foot a little darker than the ground, with a dark mark in its
    // middle where it shows.
    auto lead = [&](double u, double v, bool acrossU, bool lit) {
      const cv::Size2d foot = acrossU ? cv::Size2d{1.0, 0.3} : cv::Size2d{0.3, 1.0};
      if (backLit) {
        scene.AddRect(at(u, v), {foot.width + 0.16, foot.height + 0.16}, pose.turn, 90);
        scene.AddRect(at(u, v), foot, pose.turn, 245);
        return;
      }
      if (white) {
        scene.AddRect(at(u, v), foot, pose.turn, 240);
        if (lit) scene.AddRect(at(u, v), {0.25, 0.25}, pose.turn, 110);
        return;
      }
      if (lit) scene.AddRect(at(u, v), {foot.width + 0.16, foot.height + 0.16}, pose.turn, 100);
      scene.AddRect(at(u, v), foot, pose.turn, lit ? 235 : 146);
    };
    const double hw = sc.body.width / 2, hh = sc.body.height / 2;
    const int n = sc.leadsPerSide;
    // Row r is lit on a stretch of it: from one end, or in its middle.
    auto lit = [n](int row, int i) {
      switch (row % 4) {
        case 0: return i < n * 6 / 10;
        case 1: return i >= n * 3 / 10;
        case 2: return i >= n / 4 && i < n - 1;
        default: return i < n / 2 || i == n - 1;
      }
    };
    // The rim: a dark band beside the body under the second row's half
    // towards +u, clear of the body's edge.
    if (rim) {
      const double from = (-0.5 + fault.oneRow + fault.allAlong) * sc.pitch, to = (n / 2.0 + 0.5) * sc.pitch;
      scene.AddRect(at(0.5 * (from + to), -hh - 0.75), {to - from, 1.1}, pose.turn, 45);
    }
    // The nozzle's grey beside the body under both long sides' rows, their
    // halves towards +u.
    if (backLit) {
      const double from = 0.0, to = (n / 2.0 + 0.5) * sc.pitch;
      for (const double v : {hh + 0.75, -hh - 0.75})
        scene.AddRect(at(0.5 * (from + to), v), {to - from, 1.1}, pose.turn, 120);
    }
    for (int i = 0; i < n; ++i) {
      const double along = (i - (n - 1) / 2.0 + fault.allAlong) * sc.pitch;
      lead(along, hh + 0.45, false, lit(0, i));
      lead(along + fault.oneRow * sc.pitch, -hh - 0.45, false, !rim && lit(1, i));
      if (sc.fourSides) {
        lead(hw + 0.45, along, true, lit(2, i));
        lead(-hw - 0.45, along + fault.oneRow * sc.pitch, true, lit(3, i));
      }
    }
    scene.AddRect({pose.x, pose.y}, sc.body, pose.turn, 60);
    const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
    for (const int type : {6, 7}) {
      const bool applies = (type == 7) == sc.fourSides;
      for (const int threshold : {0, white || backLit ? 160 : 100}) {
        double dX = 0, dY = 0, dA = 0;
        const cv::RotatedRect r =
            RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, true, type, "", box, ppm, 0.0, 0.0, dX, dY,
                                 dA, false, {sc.body.width, sc.body.height});
        LookError err;
        const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn,
                                        std::min(SymmetryPeriod(type, ""), sc.fourSides ? 90.0 : 180.0), &err);
        const char* where = white ? " on white, " : rim ? " beside a rim, " : backLit ? " back-lit, " : ", ";
        const std::string what = std::string(sc.name) + where + fault.name + ", " + cam.name +
                                 ", type " + std::to_string(type) + ", level " + std::to_string(threshold) +
                                 ", scale " + std::to_string(ppm) + ", turn " + std::to_string(pose.turn);
        EXPECT_NE(o, LookOutcome::Wrong) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
        // A QFP's lead pitch of 8 pixels (at the smaller scale) is
        // too fine to tell where on it the body's middle lies.
        const bool sound = fault.allAlong == 0.0 && fault.oneRow == 0.0 && sc.pitch * ppm > 10.0;
        // On white the leads' marks lie on the body's side of the
        // level, and the type's own recogniser takes the part by the
        // outline of body and marks together, where it does not look at
        // the pitch: the fitting type on moved rows is held only to be
        // right where it is found. The marks' sides it does look at: the
        // other type finds no part. Back-lit, every lead shows (a face or
        // a silhouette), and whole rows moved by less than the centres'
        // agreement are the body's.
        if (!(white || backLit) || !applies || sound) {
          EXPECT_EQ(o, applies && sound ? LookOutcome::Right : LookOutcome::Refused)
              << what << ": off " << err.mm << " mm, " << err.deg << " deg";
        }
        table.Add(std::string(sc.name) + where + fault.name + ", type " + std::to_string(type), o);
      }
    }
  };
  // Two scales: the analogue captures' and one where a lead is 5 pixels
  // wide.
  for (const double ppm : {24.5, 16.0})
    for (const Ground ground : {Ground::Grey, Ground::White, Ground::GreyAndRim, Ground::WhiteAndNozzle})
      for (const Scene& sc : scenes)
        for (const Fault& fault : faults)
          for (const Camera& cam : cameras)
            for (const Pose& pose : poses) lookAt(ppm, ground, sc, fault, cam, pose);
  table.Print("Partly lit lead rows: looks per scene, leads and type");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// Pads under the body's edge, reaching its sides from within, as the metal
// pads of an LED's white body or of a QFN's dark one: no lead stands
// beside the body, and the pads within its outline are its rows. The type
// whose sides do not fit never finds the part; the one that fits finds the
// LED right where its body alone is measured (turned a quarter, its nearly
// square body's own turn check refuses it), and never finds it wrong. The
// QFN's pads notch its edges all round, so that its body alone has no
// straight edge to take its turn from: it is not found.
TEST(RecognizerSoundness, PadsUnderTheBodysEdgeAreItsLeadRows) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 33.9;
  struct Scene {
    const char* name;
    cv::Size2d body;
    bool fourSides, darkBody;
    int padsPerSide;
    double pitch;
    cv::Size2d pad;  // across the side, along it
    int bodyGrey, padGrey;
  };
  const Scene scenes[] = {
      {"LED, white body, pads on two sides", {5.3, 5.0}, false, false, 3, 1.6, {1.0, 0.9}, 235, 90},
      {"QFN-20, dark body, pads on four sides", {5.0, 5.0}, true, true, 5, 0.65, {0.7, 0.35}, 50, 225},
  };
  const Pose poses[] = {{0.06, -0.1, 0.4}, {0.04, -0.24, -44.7}, {-0.12, -0.2, 89.6}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 8, 2.0, 0, "camera"}};
  LookTable table, led;
  unsigned seed = 61;
  for (const Scene& sc : scenes)
    for (const Camera& cam : cameras)
      for (const Pose& pose : poses) {
        const double box = std::hypot(sc.body.width, sc.body.height) + 1.5;
        SimulatedScene scene(400, 400, ppm, {0, 0});
        scene.SetBackground(140);
        const double c = std::cos(pose.turn * CV_PI / 180.0), sn = std::sin(pose.turn * CV_PI / 180.0);
        auto at = [&](double u, double v) { return cv::Point2d(pose.x + u * c - v * sn, pose.y + u * sn + v * c); };
        scene.AddRect({pose.x, pose.y}, sc.body, pose.turn, sc.bodyGrey);
        const double hw = sc.body.width / 2, hh = sc.body.height / 2;
        // Each pad reaches a little beyond the body's side.
        const double inU = hw - sc.pad.width / 2 + 0.1, inV = hh - sc.pad.width / 2 + 0.1;
        for (int i = 0; i < sc.padsPerSide; ++i) {
          const double along = (i - (sc.padsPerSide - 1) / 2.0) * sc.pitch;
          for (const double side : {-1.0, 1.0}) {
            scene.AddRect(at(side * inU, along), {sc.pad.width, sc.pad.height}, pose.turn, sc.padGrey);
            if (sc.fourSides)
              scene.AddRect(at(along, side * inV), {sc.pad.height, sc.pad.width}, pose.turn, sc.padGrey);
          }
        }
        const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
        for (const int type : {6, 7}) {
          const bool applies = (type == 7) == sc.fourSides;
          for (const int threshold : {0, (sc.bodyGrey + 140) / 2}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r =
                RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, sc.darkBody, type, "", box, ppm, 0.0,
                                     0.0, dX, dY, dA, false, {sc.body.width, sc.body.height});
            LookError err;
            const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn,
                                            std::min(SymmetryPeriod(type, ""), sc.fourSides ? 90.0 : 180.0), &err);
            const std::string what = std::string(sc.name) + ", " + cam.name + ", type " + std::to_string(type) +
                                     ", level " + std::to_string(threshold) + ", turn " + std::to_string(pose.turn);
            EXPECT_NE(o, LookOutcome::Wrong) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            if (!applies) {
              EXPECT_EQ(o, LookOutcome::Refused) << what << ": off " << err.mm << " mm, " << err.deg << " deg";
            }
            table.Add(std::string(sc.name) + ", type " + std::to_string(type), o);
            if (applies && !sc.darkBody) led.Add("LED", o);
          }
        }
      }
  table.Print("Pads under the body's edge: looks per scene and type");
  EXPECT_EQ(table.Total().wrong, 0);
  // 9 of the LED's 12 looks (all but three turned a quarter).
  EXPECT_GE(led.Total().right, 9);
  EXPECT_TRUE(messages.service.Texts().empty());
}

}  // namespace

// Leads and balls counted: a part whose rows facing each other do not hold
// as many leads (one bent away, or lost to the threshold) or that shows not
// as many as the package has is not found; the complete part is found
// right, also small (leads of a few pixels, which were taken for specks
// before; balls beside a larger mark, which pulled the outline off the
// grid's middle).
TEST(RecognizerSoundness, LeadsAndBallsAreCountedBeforeAPartIsFound) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 20.0, size = 0.45;
  const Pose pose{0.31, -0.23, 12.3};
  auto leads = [](int missing, bool fourSides) {
    return [missing, fourSides](const PartDrawer& d) {
      for (int i = 0; i < 16; ++i) {
        const double t = -12 + 24.0 * i / 15;
        if (i != missing) d.Pad(t, -13, 0.6, 2);
        d.Pad(t, 13, 0.6, 2);
        if (fourSides && i > 0 && i < 15) {
          d.Pad(-13, t, 2, 0.6);
          d.Pad(13, t, 2, 0.6);
        }
      }
    };
  };
  struct Case {
    const char* what;
    int type;
    std::function<void(const PartDrawer&)> draw;
    cv::Size2d outlineMm;
    int leads;  // the package's count, 0: not known
    bool found;
  };
  const Case cases[] = {
      {"two rows", 6, leads(-1, false), {24.6, 28}, 0, true},
      {"two rows, as many as the package", 6, leads(-1, false), {24.6, 28}, 32, true},
      {"two rows, the package has more", 6, leads(-1, false), {24.6, 28}, 34, false},
      {"two rows, end lead missing", 6, leads(15, false), {24.6, 28}, 0, false},
      {"two rows, middle lead missing", 6, leads(7, false), {24.6, 28}, 0, false},
      {"four rows", 7, leads(-1, true), {28, 28}, 60, true},
      {"four rows, end lead missing", 7, leads(15, true), {28, 28}, 0, false},
      {"ball grid with its mark", 8, [](const PartDrawer& d) { d.Grid(10, false, true); }, {28.24, 28.24}, 100, true},
      {"ball grid, the package has more", 8, [](const PartDrawer& d) { d.Grid(10, false, true); }, {28.24, 28.24},
       121, false},
  };
  for (const Case& c : cases)
    for (const bool blurred : {false, true}) {
      SimulatedScene scene(560, 560, ppm, {0, 0});
      scene.SetBackground(30);
      c.draw(PartDrawer(scene, PartPose{{pose.x, pose.y}, pose.turn, size, 220}));
      const cv::Mat frame = Expose(scene.Render(), {blurred, 0, blurred ? 2.0 : 0.0, 0, ""}, 11);
      PartExpectation expect{c.outlineMm.width * size, c.outlineMm.height * size};
      expect.leads = c.leads;
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, c.type, "", 24.0, ppm,
                                                     0.0, 0.0, dX, dY, dA, false, expect);
      LookError err;
      const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, 90.0, &err);
      EXPECT_EQ(o, c.found ? LookOutcome::Right : LookOutcome::Refused)
          << c.what << (blurred ? " (blurred)" : "") << ": off " << err.mm << " mm, " << err.deg << " deg";
    }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// The package's length and width are its body's; a camera that sees the
// leads sees an outline larger by their reach. Leads on two and on four
// sides of bodies an operator enters (an SOIC's 4.9 x 3.9 mm, a TQFP's
// 7 x 7 mm, an SOT-23's 2.9 x 1.3 mm) are found right against the body's
// size; the same leads against a body much smaller than they are, or a
// chip's body, are not.
TEST(RecognizerSoundness, LeadedPartsAreJudgedAgainstTheirBodyAndLeads) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 20.0;
  const Pose pose{-0.21, 0.14, -17.5};
  // Rows of leads of the given count per row, pitch, reach beyond the body
  // (tip to tip across the rows: body + 2 x reach) and lead width (mm).
  struct Layout {
    const char* what;
    int type, perRow;
    bool fourSides;
    double pitch, tipToTip, leadLength, leadWidth;
    double bodyL, bodyW;  // what the package row says
    bool found;
  };
  const Layout layouts[] = {
      {"SOIC-8", 6, 4, false, 1.27, 6.0, 1.05, 0.41, 4.9, 3.9, true},
      {"TQFP-32", 7, 8, true, 0.8, 9.0, 1.0, 0.37, 7.0, 7.0, true},
      {"four leads on an SOT-23 body", 6, 2, false, 1.9, 2.4, 0.55, 0.4, 2.9, 1.3, true},
      {"TQFP-32 leads, 4.5 mm body entered", 7, 8, true, 0.8, 9.0, 1.0, 0.37, 4.5, 4.5, false},
      {"SOIC-8 leads, 0805 chip entered", 6, 4, false, 1.27, 6.0, 1.05, 0.41, 2.0, 1.25, false},
  };
  for (const Layout& l : layouts) {
    SimulatedScene scene(400, 400, ppm, {0, 0});
    scene.SetBackground(25);
    const PartPose p{{pose.x, pose.y}, pose.turn, 1.0, 210};
    PartDrawer d(scene, p);
    const double span = (l.perRow - 1) * l.pitch;
    const double across = (l.tipToTip - l.leadLength) / 2.0;
    for (int i = 0; i < l.perRow; ++i) {
      const double t = -span / 2 + i * l.pitch;
      d.Pad(t, -across, l.leadWidth, l.leadLength);
      d.Pad(t, across, l.leadWidth, l.leadLength);
      if (l.fourSides) {
        d.Pad(-across, t, l.leadLength, l.leadWidth);
        d.Pad(across, t, l.leadLength, l.leadWidth);
      }
    }
    const cv::Mat frame = Expose(scene.Render(), {true, 0, 1.5, 0, ""}, 5);
    double dX = 0, dY = 0, dA = 0;
    const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, 0, false, l.type, "", 14.0, ppm,
                                                   0.0, 0.0, dX, dY, dA, false, PartExpectation{l.bodyL, l.bodyW});
    LookError err;
    const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, 90.0, &err);
    EXPECT_EQ(o, l.found ? LookOutcome::Right : LookOutcome::Refused)
        << l.what << ": off " << err.mm << " mm, " << err.deg << " deg";
  }
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A chip's body with a disc of its grey joined beyond one end, as a part
// that overhangs the nozzle shows its dark rim behind that end: the
// outline is the body and the disc together, longer than the package by
// the overhang at that end and within the size check's tolerance. The
// chip types measure the body from its straight edges (its long sides and
// the end that shows) and the package's length: right, or "not found",
// never found and wrong, judged against the drawn body. Before, type 1
// was found 0.10-0.11 mm off in 16 of these looks and 176 were right.
TEST(RecognizerSoundness, ChipJoinedToARimAtOneEndIsMeasuredFromItsStraightEdges) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 34.0, box = 7.0, length = 4.0, width = 2.0;
  constexpr int px = 400;
  const Pose poses[] = {{0.12, -0.09, 0.0},   {-0.1, 0.14, 7.5},  {0.08, 0.05, -33.0},
                        {-0.05, -0.12, 88.5}, {0.15, 0.1, 151.0}, {0.0, 0.0, -62.0}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 14, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 7;
  for (const Pose& pose : poses)
    for (const double overhang : {0.15, 0.35, 0.6})
      for (const int end : {-1, 1})
        for (const Camera& cam : cameras) {
          SimulatedScene scene(px, px, ppm, {0, 0});
          scene.SetBackground(30);
          scene.AddRect({pose.x, pose.y}, {length, width}, pose.turn, 210);
          // The disc, narrower than the body, reaching `overhang` beyond
          // the end.
          const double diameter = 1.6, a = pose.turn * CV_PI / 180.0;
          const double at = end * (0.5 * length + overhang - 0.5 * diameter);
          scene.AddCircle({pose.x + at * std::cos(a), pose.y + at * std::sin(a)}, diameter, 210);
          const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
          char row[64];
          std::snprintf(row, sizeof row, "overhang %.2f mm, %s", overhang, cam.name);
          for (const int type : {0, 1, 2})
            for (const int threshold : {120, 0}) {
              double dX = 0, dY = 0, dA = 0;
              const cv::RotatedRect r =
                  RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, false, type, "", box, ppm, 0.0,
                                       0.0, dX, dY, dA, false, {length, width});
              LookError err;
              const LookOutcome o =
                  JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, SymmetryPeriod(type, ""), &err);
              EXPECT_NE(o, LookOutcome::Wrong)
                  << row << ", type " << type << ", level " << threshold << ", turn " << pose.turn << ", end " << end
                  << ": off " << err.mm << " mm, " << err.deg << " deg";
              table.Add(row, o);
            }
        }
  table.Print("Chips joined to a rim at one end: looks per overhang and camera");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_GE(table.Total().right, 300);
  EXPECT_TRUE(messages.service.Texts().empty());
}

// A body whose outline is not its own: a disc of its grey joined past one
// corner (a nozzle's rim reaching beyond two sides), and a body with a
// patch of the ground's grey reaching one end (a bright tab in a dark
// moulding). Types 3 and 12 took the first as the body (a tenth larger
// than the package on both sides: 8 looks found and wrong), and types 1-3
// measured the second off (18 looks). Neither may be
// found anywhere but at the body's place. (The general outline of the
// second is right here, where the moulding's sides reach the end; it is
// refused all the same, as an outline open on one side: on the real D2PAK
// they do not, and it was 1.6 mm off.)
// A dark body whose one end fades into the ground over 2 mm (a blurred
// edge, a shadow cast along the part): an operator's fixed level inside
// that band puts the end where the level happens to cut it, the part's
// centre off by half that. Found so, the part would be wrong by 0.2-0.8
// mm; a look whose result moves when the level moves a little is not
// taken.
TEST(RecognizerSoundness, AFixedLevelInsideABlurredEdgeIsRightOrNotFound) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 20.0, box = 9.0, length = 3.2, width = 1.6, band = 2.0;
  constexpr int px = 400, body = 40, ground = 200;
  struct Case {
    double x, y;  // the body's centre, mm
    int level;
  };
  const Case cases[] = {{0.21, -0.13, 80}, {0.21, -0.13, 120}, {0.21, -0.13, 160},
                        {-0.17, 0.24, 100}, {-0.17, 0.24, 140}};
  LookTable table;
  for (const Case& c : cases) {
    SimulatedScene scene(px, px, ppm, {0, 0});
    scene.SetBackground(ground);
    scene.AddRect({c.x, c.y}, {length, width}, 0.0, body);
    // The band beyond the body's right end, a pixel wide strip at a time
    // from the body's grey to the ground's.
    const int strips = static_cast<int>(band * ppm);
    for (int i = 0; i < strips; ++i) {
      const double at = c.x + 0.5 * length + (i + 0.5) / ppm;
      scene.AddRect({at, c.y}, {1.0 / ppm, width}, 0.0, body + (ground - body) * (i + 1) / (strips + 1));
    }
    const cv::Mat frame = scene.Render();
    for (const int type : {0, 1, 2}) {
      double dX = 0, dY = 0, dA = 0;
      const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, c.level, true, type, "", box,
                                                     ppm, 0.0, 0.0, dX, dY, dA, false, {});
      LookError err;
      const LookOutcome o = JudgeLook(!IsNotFound(r), dX, dY, dA, c.x, c.y, 0.0, SymmetryPeriod(type, ""), &err);
      EXPECT_NE(o, LookOutcome::Wrong) << "type " << type << ", level " << c.level << ": off " << err.mm << " mm, "
                                       << err.deg << " deg";
      table.Add("level " + std::to_string(c.level), o);
    }
  }
  table.Print("A body with one blurred end at fixed levels inside the band: looks per level");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}

TEST(RecognizerSoundness, BodyWithARimPastACornerOrOpenAtOneEndIsNotFoundWrong) {
  smt::platform::ScopedRecordingMessages messages;
  constexpr double ppm = 24.0, box = 14.0, side = 9.0;
  constexpr int px = 400;
  const Pose poses[] = {{0.12, -0.09, 4.5}, {-0.1, 0.14, 27.5}, {0.08, 0.05, -33.0}};
  const Camera cameras[] = {{false, 0, 0, 0, "clean"}, {true, 14, 2.0, 0, "camera"}};
  LookTable table;
  unsigned seed = 11;
  for (const Pose& pose : poses)
    for (const int shape : {0, 1})
      for (const Camera& cam : cameras) {
        SimulatedScene scene(px, px, ppm, {0, 0});
        scene.SetBackground(30);
        scene.AddRect({pose.x, pose.y}, {side, side}, pose.turn, 210);
        const double a = pose.turn * CV_PI / 180.0;
        const cv::Point2d u(std::cos(a), std::sin(a)), w(-std::sin(a), std::cos(a));
        const cv::Point2d c(pose.x, pose.y);
        if (shape == 0) {
          // The disc's middle on the body's diagonal, reaching 1.5 mm
          // beyond two of its sides.
          const double diameter = 6.0, reach = 0.5 * side + 1.5 - 0.5 * diameter;
          scene.AddCircle(c + (u + w) * reach, diameter, 210);
        } else {
          // The patch: 6 mm across, from the middle to one end.
          scene.AddRect(c - u * (0.25 * side), {0.5 * side, 6.0}, pose.turn, 30);
        }
        const cv::Mat frame = Expose(scene.Render(), cam, ++seed);
        const std::string row = std::string(shape == 0 ? "rim past a corner, " : "open at one end, ") + cam.name;
        for (const int type : {0, 1, 2, 3, 12})
          for (const int threshold : {120, 0}) {
            double dX = 0, dY = 0, dA = 0;
            const cv::RotatedRect r = RecognizeSpecialPart(smt::CurrentMachine(), 1, frame, threshold, false, type, "",
                                                           box, ppm, 0.0, 0.0, dX, dY, dA, false, {side, side});
            LookError err;
            const LookOutcome o =
                JudgeLook(!IsNotFound(r), dX, dY, dA, pose.x, pose.y, pose.turn, SymmetryPeriod(type, ""), &err);
            EXPECT_NE(o, LookOutcome::Wrong) << row << ", type " << type << ", level " << threshold << ", turn "
                                             << pose.turn << ": off " << err.mm << " mm, " << err.deg << " deg";
            table.Add(row, o);
          }
      }
  table.Print("Bodies with a rim past a corner or open at one end: looks per shape and camera");
  EXPECT_EQ(table.Total().wrong, 0);
  EXPECT_TRUE(messages.service.Texts().empty());
}
