// The demo machine placing its job while its simulated cameras show what
// real ones show: the lens's blur, a falling light, sensor noise, the nozzle
// tip and its shadow behind the part, a ground brighter than the part and an
// edge over part of the frame; each effect on its own, then all of them
// together, switched by the simulator's world file. Judged by where the
// simulated machine let every part go: within 0.05 mm and 0.2 degrees.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "DemoMachineFixture.h"

namespace {

struct Look {
  const char* name;
  const char* worldLines;  // added to the demo's world file
};

void PrintTo(const Look& l, std::ostream* os) { *os << l.name; }

class DemoRealisticCameras : public DemoMachine, public ::testing::WithParamInterface<Look> {};

double AngleGap(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d);
}

TEST_P(DemoRealisticCameras, EveryPartIsCentredAndLandsOnTarget) {
  const Look& c = GetParam();
  // The demo's world file with the effects named: what scripts/run's
  // simulator reads.
  std::ifstream in(dir / smt::app::kDemoWorldName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf() << "\n" << c.worldLines << "\ncameraseed 17\n";
  std::string why;
  const auto described = smt::sim::ParseWorld(text.str(), why);
  ASSERT_TRUE(described.has_value()) << why;
  ASSERT_TRUE(described->effects.Any());
  cameraEffects->Set(described->effects);
  // Every part lies off in its pocket, each its own way: vision must find
  // and correct it.
  world->SetPickErrors({{0.12, -0.08, 1.5}, {-0.1, 0.15, -2.0}, {0.05, 0.1, 2.5}, {-0.15, -0.05, -1.0}});

  CMainFrame& f = Start();
  f.show();
  ConnectAndHome();
  ASSERT_TRUE(f.view()->document()->OnOpenDocument(dir / smt::app::kDemoJobName));
  auto& pl = *f.view()->m_pPartList;
  auto& job = pl.Job();
  ASSERT_EQ(job.pcbs.Count(), 1);
  struct Target {
    double x, y, angle;
  };
  std::vector<Target> targets;
  for (const auto& r : job.placementRows)
    targets.push_back({r.record.x, r.record.y, r.record.angle});
  ASSERT_FALSE(targets.empty());
  const uint64_t framesBefore = cameraServer->FramesServed();
  size_t logAt = Log().size();
  ASSERT_TRUE(PumpUntil([&] { return pl.ToolBar().Button(106)->isEnabled(); }));
  ClickToolbar(106);
  ASSERT_TRUE(PumpUntil([&] { return Log().find("smt run end", logAt) != std::string::npos; }, 90s)) << Messages();
  ASSERT_TRUE(PumpUntil([&] {
    return pl.Run().m_bSmtThreadBusy == 0 && pl.Run().m_bFeedThreadBusy == 0 && !smt::CurrentMachine().machineBusy.load();
  }, 10s));
  EXPECT_GT(cameraServer->FramesServed(), framesBefore) << "the cameras' frames were looked at";
  EXPECT_TRUE(messages.service.Texts().empty()) << Messages();
  EXPECT_EQ(Log().find("Visual times out set !", logAt), std::string::npos) << "head vision converged";
  const auto placed = world->Placements();
  EXPECT_EQ(placed.size(), targets.size());
  double worstMm = 0, worstDeg = 0;
  for (const auto& t : targets) {
    const smt::sim::Release* best = nullptr;
    double d = 1e9;
    for (const auto& p : placed)
      if (std::hypot(p.boardX - t.x, p.boardY - t.y) < d) {
        d = std::hypot(p.boardX - t.x, p.boardY - t.y);
        best = &p;
      }
    ASSERT_NE(best, nullptr);
    worstMm = std::max(worstMm, d);
    worstDeg = std::max(worstDeg, AngleGap(best->boardAngleDeg, t.angle));
  }
  std::printf("[ demo     ] %s (%s): %zu of %zu placed, largest miss %.4f mm, %.4f degrees\n", c.name,
              described->effects.Describe().c_str(), placed.size(), targets.size(), worstMm, worstDeg);
  EXPECT_LE(worstMm, 0.05);
  EXPECT_LE(worstDeg, 0.2);
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoRealisticCameras,
                         ::testing::Values(
                             Look{"Blur", "blur 1.2"}, Look{"Lighting", "lighting 0.3"},
                             Look{"SensorNoise", "sensornoise 4"}, Look{"EdgeCover", "edgecover 0.12 150"},
                             Look{"LensLightNoiseAndEdge", "blur 1.2\nlighting 0.3\nsensornoise 4\nedgecover 0.12 150"},
                             // The nozzle tip (grey 110) shows beside the 0603
                             // part: three groups of grey in the square.
                             Look{"NozzleTip", "nozzle 1.0"},
                             // The demo's package level (60) lies below both the
                             // part (70) and the ground (200), and the colour
                             // reversal is off: the square's border says which
                             // side the part is.
                             Look{"BrightGround", "ground 200 70"},
                             Look{"Realistic", "realistic"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
