// Time per head recognition (one stop-and-look pass on a 1280 x 1024 frame,
// part already centred) and per fly pass (the recognition of one triggered
// frame per head, 2, 4 or 8 heads), against a baseline measured in the same
// run, taking turns: the same basic work done with OpenCV on the same frame
// and the same search square (grey, Otsu threshold, 3x3 opening, outer
// contours, the largest one's smallest rectangle), its pictures kept from
// one frame to the next as the program keeps its own. The ratio is the
// program's median time over the baseline's. The time against one camera
// frame at 30 frames a second (33.3 ms) is printed beside it. The program's
// result is checked: the part lies 0.004 / -0.004 mm off, turned 0.02
// degrees, so every correction is within a few pulses and nothing fails.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/TimingRounds.h"

#include "core/Machine.h"
#include "platform/MessageService.h"
#include "vision/HeadVision.h"
#include "vision/PartRecognizers.h"
#include "vision/SimulatedScene.h"

using namespace smt::vision;

namespace {

constexpr double kFrameMs = 1000.0 / 30.0;

cv::Mat PartFrame() {
  SimulatedScene scene(1280, 1024, 80.0);
  scene.SetBackground(20);
  scene.SetNoise(1.5, 3);
  scene.AddRect({0.004, -0.004}, {5.0, 2.5}, 0.02, 230);
  return scene.Render();
}

HeadVisionJob Job() {
  HeadVisionJob j;
  j.contrast = 60;
  j.recognitionType = 1;
  j.partLength = 5.0;
  j.partWidth = 2.5;
  j.visionMode = 1;
  return j;
}

HeadVisionCamera Camera() {
  HeadVisionCamera c;
  c.zoom = 80;
  c.visualSize = 12.6;
  c.correctionTimes = 1;
  c.precisionXY = 5;
  c.precisionA = 100;
  c.collectTimeMs = 0;
  return c;
}

// The baseline's pictures, kept from one frame to the next.
struct Baseline {
  cv::Mat grey, binary, opened;
  std::vector<std::vector<cv::Point>> contours;
  // The search square of `boxMm` at `zoom` pixels per mm, as the program
  // cuts it, through the same basic steps; the largest outline's rectangle.
  cv::RotatedRect Work(const cv::Mat& frame, double boxMm, double zoom) {
    const SearchSquare sq = ComputeSearchSquare(frame.cols, frame.rows, boxMm, zoom);
    cv::cvtColor(frame(sq.rect), grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, binary, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::morphologyEx(binary, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    cv::findContours(opened, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE);
    double best = 0;
    cv::RotatedRect r;
    for (const auto& c : contours)
      if (const double area = cv::contourArea(c); area > best) {
        best = area;
        r = cv::minAreaRect(c);
      }
    return r;
  }
};

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Program and baseline in turns, `blocks` blocks of `perBlock` runs each;
// prints and sets the figures. `frames` camera frames per run.
template <class Program, class Base>
void Measure(benchmark::State& state, const std::string& what, int frames, Program program, Base base,
             const std::string& wrong) {
  constexpr int kBlocks = 9, kPerBlock = 3;
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state)
    for (int b = 0; b < kBlocks; ++b) {
      std::vector<double> o, t;
      for (int k = 0; k < kPerBlock; ++k) {
        const auto t0 = std::chrono::steady_clock::now();
        base();
        const auto t1 = std::chrono::steady_clock::now();
        program();
        const auto t2 = std::chrono::steady_clock::now();
        t.push_back(Ms(t1 - t0));
        o.push_back(Ms(t2 - t1));
      }
      const double om = smt::bench::Spread(o).median, tm = smt::bench::Spread(t).median;
      ours.push_back(om);
      theirs.push_back(tm);
      ratios.push_back(om / tm);
    }
  const double ms = smt::bench::Spread(ours).median, baseMs = smt::bench::Spread(theirs).median;
  const double frameMs = kFrameMs * frames;
  state.counters["ms"] = ms;
  state.counters["baseline_ms"] = baseMs;
  state.counters["ratio"] = smt::bench::Spread(ratios).median;
  state.counters["camera_frames_ms"] = frameMs;
  state.counters["frame_ratio"] = ms / frameMs;
  state.SetLabel(what + (wrong.empty() ? "" : " (WRONG RESULT)"));
  std::printf("%s: %.3f ms against the baseline (the same steps in OpenCV, pictures kept) %.3f ms, ratio %s; "
              "against %d camera frame(s) at 30 a second %.1f ms: %.2f; %s\n",
              what.c_str(), ms, baseMs, smt::bench::RoundsText(smt::bench::Spread(ratios), ratios.size()).c_str(),
              frames, frameMs, ms / frameMs, wrong.empty() ? "corrections right" : ("WRONG RESULT: " + wrong).c_str());
}

// A correction of the centred part: within a few pulses (100 a mm, 100 a
// degree: the part is 0.4 pulses off and turned 2 pulses).
bool SmallCorrection(const HeadVisionJob& job) {
  return !job.failed && std::abs(job.correctionX) <= 2 && std::abs(job.correctionY) <= 2 &&
         std::abs(job.correctionA) <= 5;
}

void BM_HeadRecognition(benchmark::State& state) {
  smt::platform::ScopedRecordingMessages messages;
  const cv::Mat frame = PartFrame();
  HeadVisionIo io;
  io.cameraReady = [](int) { return true; };
  io.grabFrame = [&](int, cv::Mat& f) {
    f = frame;
    return true;
  };
  io.pulsesPerMmX = io.pulsesPerMmY = 100;
  io.pulsesPerDegA = 100;
  const HeadVisionCamera cam = Camera();
  const double box = HeadBoxSize(Job().partLength, Job().partWidth, Job().partAngle, io.autoMagnify, cam.visualSize);
  Baseline baseline;
  std::string wrong;
  Measure(
      state, "head recognition, stop and look", 1,
      [&] {
        HeadVisionJob job = Job();
        if (!RecognizeHeadPart(smt::CurrentMachine(), job, cam, io) || !SmallCorrection(job))
          wrong = "part not centred (correction " + std::to_string(job.correctionX) + ", " +
                  std::to_string(job.correctionY) + ", failed " + std::to_string(job.failed) + ")";
      },
      [&] { benchmark::DoNotOptimize(baseline.Work(frame, box, cam.zoom).center.x); }, wrong);
  if (!wrong.empty()) state.SkipWithError(wrong.c_str());
}
BENCHMARK(BM_HeadRecognition)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FlyPassRecognition(benchmark::State& state) {
  smt::platform::ScopedRecordingMessages messages;
  const cv::Mat frame = PartFrame();
  HeadVisionIo io;
  io.pulsesPerMmX = io.pulsesPerMmY = 100;
  io.pulsesPerDegA = 100;
  const HeadVisionCamera cam = Camera();
  const int heads = static_cast<int>(state.range(0));
  const double box = FlyBoxSize(Job().partLength, Job().partWidth, Job().partAngle, io.autoMagnify, cam.visualSize);
  Baseline baseline;
  std::string wrong;
  Measure(
      state, "fly pass of " + std::to_string(heads) + " heads", heads,
      [&] {
        for (int h = 1; h <= heads; ++h) {
          HeadVisionJob job = Job();
          job.visionMode = 2;
          job.headTarget = h;
          RecognizeLiveFrame(smt::CurrentMachine(), job, cam, frame, io, 0.0);
          if (!SmallCorrection(job))
            wrong = "head " + std::to_string(h) + ": correction " + std::to_string(job.correctionX) + ", " +
                    std::to_string(job.correctionY) + ", " + std::to_string(job.correctionA) + ", failed " +
                    std::to_string(job.failed);
        }
      },
      [&] {
        for (int h = 1; h <= heads; ++h) benchmark::DoNotOptimize(baseline.Work(frame, box, cam.zoom).center.x);
      },
      wrong);
  if (!wrong.empty()) state.SkipWithError(wrong.c_str());
}
BENCHMARK(BM_FlyPassRecognition)->Arg(2)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
