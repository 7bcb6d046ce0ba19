// The live view's per-frame work (centred cut, cursor, conversion for the
// window) and a frame request through the camera engine's grab thread, each
// against a baseline measured in the same run, taking turns:
// - the live view against the same steps done directly: the same cut and
//   cursor, and one conversion straight into a new picture for the window
//   (as the program gives the window a new picture each frame); both must
//   give the window the same picture;
// - a frame request against the frame source's own work (the copy of the
//   frame it hands out), called directly; the frame handed over is checked.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "bench/TimingRounds.h"
#include "core/Machine.h"
#include "vision/CameraEngine.h"
#include "vision/CvvMat.h"
#include "vision/SimulatedCamera.h"

using namespace smt::vision;

namespace {

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The baseline's live view: the cut and cursor as the program draws them,
// converted once into the window's new picture.
QImage DirectView(cv::Mat& frame, double zoom) {
  cv::Mat view = CutCentredView(frame, zoom);
  DrawCrossCursor(view, 200);
  QImage out(view.cols, view.rows, QImage::Format_RGB888);
  cv::Mat into(view.rows, view.cols, CV_8UC3, out.bits(), static_cast<size_t>(out.bytesPerLine()));
  cv::cvtColor(view, into, cv::COLOR_BGR2RGB);
  return out;
}

QImage ProgramView(cv::Mat& frame, double zoom) {
  cv::Mat view = CutCentredView(frame, zoom);
  DrawCrossCursor(view, 200);
  return MatToQImage(view);
}

bool SamePicture(const QImage& a, const QImage& b) {
  if (a.size() != b.size() || a.format() != b.format()) return false;
  for (int y = 0; y < a.height(); ++y)
    if (std::memcmp(a.constScanLine(y), b.constScanLine(y), static_cast<size_t>(a.width()) * 3) != 0) return false;
  return true;
}

template <class Program, class Base>
void InTurns(benchmark::State& state, const char* what, const char* baseline, Program program, Base base,
             const bool& right) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    base();
    const auto t1 = std::chrono::steady_clock::now();
    program();
    const auto t2 = std::chrono::steady_clock::now();
    theirs.push_back(Ms(t1 - t0));
    ours.push_back(Ms(t2 - t1));
    ratios.push_back(Ms(t2 - t1) / Ms(t1 - t0));
  }
  const double o = smt::bench::Spread(ours).median, t = smt::bench::Spread(theirs).median;
  state.counters["ms"] = o;
  state.counters["baseline_ms"] = t;
  state.counters["ratio"] = smt::bench::Spread(ratios).median;
  state.SetLabel(right ? what : (std::string(what) + " (WRONG RESULT)"));
  std::printf("%s: %.3f ms against the baseline (%s) %.3f ms, ratio %s; %s\n", what, o, baseline, t,
              smt::bench::RoundsText(smt::bench::Spread(ratios), ratios.size()).c_str(),
              right ? "result right" : "WRONG RESULT");
}

void BM_LiveViewFrame(benchmark::State& state) {
  const double zoom = state.range(0) / 10.0;
  cv::Mat frame(1024, 1280, CV_8UC3, cv::Scalar(40, 40, 40));
  cv::Mat base = frame.clone();
  // The same picture for the window, from frames alike.
  cv::Mat a = frame.clone(), b = frame.clone();
  const bool right = SamePicture(ProgramView(a, zoom), DirectView(b, zoom));
  InTurns(
      state, zoom < 1 ? "live view frame, zoom 0.5" : "live view frame, zoom 1",
      "the same cut and cursor, one conversion straight into the window's new picture",
      [&] { benchmark::DoNotOptimize(ProgramView(frame, zoom).bits()); },
      [&] { benchmark::DoNotOptimize(DirectView(base, zoom).bits()); }, right);
}
BENCHMARK(BM_LiveViewFrame)->Arg(10)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_FrameRequest(benchmark::State& state) {
  SimulatedCameraSystem system;
  auto cam = std::make_shared<SimulatedCamera>("Mark_Camera", CameraCapability{640, 480, false});
  const cv::Mat still(480, 640, CV_8UC3, cv::Scalar(10, 20, 30));
  auto source = [still] { return still.clone(); };
  cam->SetFrameSource(source);
  system.Add(cam);
  CameraEngine engine{smt::CurrentMachine()};
  engine.SetMinFrameInterval(std::chrono::milliseconds(0));
  engine.StartCameras(system, 0);
  cv::Mat frame;
  bool right = true;
  InTurns(
      state, "frame request through the grab thread", "the frame source called directly: the frame's copy",
      [&] {
        if (!engine.RequestFrame(0, frame, std::chrono::milliseconds(2000)) || frame.size() != still.size() ||
            frame.type() != still.type() || frame.at<cv::Vec3b>(240, 320) != cv::Vec3b(10, 20, 30))
          right = false;
        benchmark::DoNotOptimize(frame.data);
      },
      [&] { benchmark::DoNotOptimize(source().data); }, right);
  if (!right) state.SkipWithError("no frame, or not the camera's frame");
  engine.Shutdown();
}
BENCHMARK(BM_FrameRequest)->Unit(benchmark::kMicrosecond);

}  // namespace
