/*
 * Centres the Mark camera over one or two board fiducials and derives the board's offset and
 * rotation from them. The shell installs the camera's ready and grab functions on the machine
 * through SetMarkCamera, and DefaultMarkVisionIo wraps them with the motion, log, pause and scale
 * hooks into a MarkVisionIo. MarkAligner drives everything through that io: AlignBoardMarks moves
 * to each mark and calls MeasureMark, which grabs frames, checks the found circle's size and steps
 * the head onto it, summing the steps into the machine's per-mark deviations. RecognizeMark does
 * the same for a single specified mark, accumulating into caller-supplied counters instead.
 */
#include "vision/MarkAlign.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "core/MachineState.h"
#include "job/BoardGeometry.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/MotionCommands.h"
#include "link/MotionGlobals.h"
#include "platform/DecimalRounding.h"
#include "platform/MessageService.h"
#include "platform/WorkerThreads.h"
#include "vision/PartRecognizers.h"

namespace smt::vision {

using smt::platform::MsgAnswer;
using smt::platform::MsgButtons;
using smt::platform::MsgIcon;
using smt::platform::ShowMessage;

namespace {

// The Mark camera services the shell installed on the machine.
struct InstalledCamera {
  // Guards both functions: SetMarkCamera may replace them while a look is reading them.
  std::mutex mutex;
  std::function<bool()> ready;
  std::function<bool(cv::Mat&)> grabFrame;
};
// One instance per machine, created by the machine's Part store on first use.
InstalledCamera& Camera(smt::Machine& m) { return m.Part<InstalledCamera>(); }

// Output longer than the buffer is cut at 159 characters.
std::string Format(const char* fmt, double a, double b, double c) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

double CutTo4(double v) { return smt::platform::RoundDecimals(v, 4); }

// Waits the run's pause gate in slices so a stop or a shut-down ends it.
bool WaitRunPauseGate(smt::Machine& m) {
  for (;;) {
    if (!m.runContinue.load()) return false;
    if (m.run.pauseEvent.Wait(std::chrono::milliseconds(100))) return m.runContinue.load();
    if (smt::platform::WorkerThreads::Instance().ShuttingDown()) return false;
  }
}

}  // namespace

void SetMarkCamera(smt::Machine& machine, std::function<bool()> cameraReady, std::function<bool(cv::Mat&)> grabFrame) {
  InstalledCamera& camera = Camera(machine);
  std::lock_guard lk(camera.mutex);
  camera.ready = std::move(cameraReady);
  camera.grabFrame = std::move(grabFrame);
}

MarkVisionIo DefaultMarkVisionIo(smt::Machine& m) {
  MarkVisionIo io;
  io.cameraReady = [&m] {
    InstalledCamera& camera = Camera(m);
    std::lock_guard lk(camera.mutex);
    return camera.ready ? camera.ready() : false;
  };
  // Copies the grab function under the lock and calls it outside it, so a slow grab never holds
  // the mutex.
  io.grabFrame = [&m](cv::Mat& f) {
    std::function<bool(cv::Mat&)> grab;
    {
      InstalledCamera& camera = Camera(m);
      std::lock_guard lk(camera.mutex);
      grab = camera.grabFrame;
    }
    return grab ? grab(f) : false;
  };
  // Records the absolute target (current position plus the step) before sending the relative move;
  // the remaining move slots are sent as zero.
  io.moveRelative = [&m](int32_t dx, int32_t dy, const MarkMoveSpeeds& s) {
    m.motion.targetX = m.curX.load() + dx;
    m.motion.targetY = m.curY.load() + dy;
    return smt::link::SendCmd64MoveXY(m, dx, s.xStart, s.xRun, dy, s.yStart, s.yRun, 0, 0, 0, 0, 0);
  };
  io.info = [&m](const std::string& line) {
    smt::link::RuntimeOf(m).Hooks().AppendInfoLine(line, true);
    CLogFile::Instance().Write(true, "%s", line.c_str());
  };
  io.waitPauseGate = [&m] { return WaitRunPauseGate(m); };
  io.sleepMs = [](int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  // Always hands back the default text: no translation is looked up here.
  io.text = [](const std::string&, const std::string& def) { return def; };
  io.pulsesPerMmX = m.steps.xPulsePerMm;
  io.pulsesPerMmY = m.steps.yPulsePerMm;
  return io;
}

// Degrees in (-90, 90): a vertical vector gives 90 whatever the sign of dy, and a horizontal one 0
// whatever the sign of dx; dx 100, dy 1 gives about 0.573.
double MarkVectorAngle(double dx, double dy) {
  if (dx == 0.0) return dy == 0.0 ? 0.0 : 90.0;
  if (dy == 0.0) return 0.0;
  return std::atan(dy / dx) * 180.0 / 3.141592653589793;
}

// Zero counts with the positive angles; for example nominal 0.5 and measured 0.7 give 0.2.
double BoardAngleFromMarks(double a1, double a2) {
  const bool sameSign = (a1 >= 0 && a2 >= 0) || (a1 < 0 && a2 < 0);
  return sameSign ? a2 - a1 : a2 + a1;
}

MarkAligner::MarkAligner(smt::Machine& machine, MarkVisionIo io, MarkAlignParams params, MarkMoveSpeeds toMark,
                         MarkMoveSpeeds correction)
    : machine_(machine), io_(std::move(io)), p_(params), toMark_(toMark), correction_(correction) {}

// Without a move hook no move is made and the step counts as failed.
bool MarkAligner::Move(int32_t dx, int32_t dy, const MarkMoveSpeeds& s) {
  return io_.moveRelative ? io_.moveRelative(dx, dy, s) : false;
}
// With no gate hook it falls back to a single check of the run flag, without waiting.
bool MarkAligner::Gate() { return io_.waitPauseGate ? io_.waitPauseGate() : machine_.runContinue.load(); }
void MarkAligner::Info(const std::string& line) {
  if (io_.info) io_.info(line);
}
std::string MarkAligner::Text(const char* key, const char* def) const { return io_.text ? io_.text(key, def) : def; }

// Needs the camera to report ready and a grab function to be present; otherwise the operator is
// told and nothing is looked at.
bool MarkAligner::CheckCamera() {
  if (io_.cameraReady && io_.cameraReady() && io_.grabFrame) return true;
  ShowMessage(Text(kNoCameraKey, kNoCameraText), MsgButtons::Ok, MsgIcon::None);
  return false;
}

bool GrabMarkFrame(const MarkVisionIo& io, cv::Mat& frame) {
  if (io.grabFrame && io.grabFrame(frame) && !frame.empty()) return true;
  // No picture to judge: the camera, not the mark, failed.
  CLogFile::Instance().Write(true, "Mark camera: no frame came");
  ShowMessage(io.text ? io.text(kNoFrameKey, kNoFrameText) : std::string(kNoFrameText), MsgButtons::Ok, MsgIcon::None);
  return false;
}

bool MarkAligner::Grab(cv::Mat& frame) { return GrabMarkFrame(io_, frame); }

bool MarkAligner::AlignBoardMarks(const MarkAlignBoard& b, bool inRun) {
  // Machine target in steps: the mark's position less the camera's offset from the head, plus the
  // cell's origin.
  const int32_t t1x = b.mark1X - b.cameraOffsetX + b.cellOriginX;
  const int32_t t1y = b.mark1Y - b.cameraOffsetY + b.cellOriginY;
  // MeasureMark reads currentMark to choose the contrast and which mark's deviation to add to, so
  // it is set before each measurement.
  machine_.camera.currentMark = 1;
  machine_.camera.channelVisionMode = 0;
  if (io_.showCameraFields) io_.showCameraFields(p_.visualZoom, p_.visualBox, p_.contrast, p_.brightness);
  machine_.motion.targetX = t1x;
  machine_.motion.targetY = t1y;
  if (!Move(t1x - machine_.curX.load(), t1y - machine_.curY.load(), toMark_)) return false;
  if (inRun && !Gate()) return false;
  // Deviations and rotation are cleared before measuring, so a failed or single-mark alignment
  // leaves no rotation from an earlier board.
  machine_.correction.mark1DevStepsX = machine_.correction.mark1DevStepsY = machine_.correction.mark2DevStepsX = machine_.correction.mark2DevStepsY = 0;
  machine_.correction.boardRotation = 0.0;
  if (!MeasureMark(inRun)) return false;
  // A second mark at 0,0 mm means a single mark: only the offset is measured and the rotation
  // stays 0.
  if (b.mark2XMm == 0.0 && b.mark2YMm == 0.0) return true;

  const int32_t t2x = b.mark2X - b.cameraOffsetX + b.cellOriginX;
  const int32_t t2y = b.mark2Y - b.cameraOffsetY + b.cellOriginY;
  machine_.camera.currentMark = 2;
  if (p_.specialMark2 && io_.showCameraFields)
    io_.showCameraFields(p_.visualZoom, p_.visualBox, p_.mark2Contrast, p_.mark2Brightness);
  machine_.motion.targetX = t2x;
  machine_.motion.targetY = t2y;
  if (!Move(t2x - machine_.curX.load(), t2y - machine_.curY.load(), toMark_)) return false;
  if (inRun && !Gate()) return false;
  if (!MeasureMark(inRun)) return false;

  const double dxN = static_cast<double>(b.mark2X) - b.mark1X;
  const double dyN = static_cast<double>(b.mark2Y) - b.mark1Y;
  // Checked on the nominal positions in steps; marks closer than 5 steps give no usable direction.
  const float length = std::sqrt(static_cast<float>(dxN * dxN + dyN * dyN));
  if (length < 5.0f) {
    ShowMessage(kMarksTooClose, MsgButtons::Ok, MsgIcon::None);
    return false;
  }
  // The measured vector is the nominal one with each mark's found deviation added.
  const double dxM = (static_cast<double>(b.mark2X) + machine_.correction.mark2DevStepsX.load()) - (b.mark1X + machine_.correction.mark1DevStepsX.load());
  const double dyM = (static_cast<double>(b.mark2Y) + machine_.correction.mark2DevStepsY.load()) - (b.mark1Y + machine_.correction.mark1DevStepsY.load());
  machine_.correction.boardRotation = BoardAngleFromMarks(MarkVectorAngle(dxN, dyN), MarkVectorAngle(dxM, dyM));

  // Only a manual alignment stores the offsets, in millimetres rounded to four decimals.
  if (!inRun) {
    ManualMarkOffsetsMm m;
    m.mark1X = CutTo4(machine_.correction.mark1DevStepsX.load() / io_.pulsesPerMmX);
    m.mark1Y = CutTo4(machine_.correction.mark1DevStepsY.load() / io_.pulsesPerMmY);
    m.mark2X = CutTo4(machine_.correction.mark2DevStepsX.load() / io_.pulsesPerMmX);
    m.mark2Y = CutTo4(machine_.correction.mark2DevStepsY.load() / io_.pulsesPerMmY);
    io_.storeManualOffsets(m);
  }
  return true;
}

bool MarkAligner::MeasureMark(bool inRun) {
  if (!CheckCamera()) return false;
  const bool second = machine_.camera.currentMark.load() != 1;
  const int contrast = second && p_.specialMark2 ? p_.mark2Contrast : p_.contrast;
  const int brightness = second && p_.specialMark2 ? p_.mark2Brightness : p_.brightness;
  if (io_.showCameraFields) io_.showCameraFields(p_.visualZoom, p_.visualBox, contrast, brightness);
  if (io_.lightSettle) io_.lightSettle();

  // Each pass recentres on the mark, so later passes see a smaller offset and the deviation sums
  // every pass's step.
  for (int pass = 1; pass <= p_.passes; ++pass) {
    if (io_.sleepMs) io_.sleepMs(p_.collectTimeMs);
    cv::Mat frame;
    if (!Grab(frame)) return false;
    double x = 0, y = 0;
    CircleResult c = RecognizePart(machine_, frame, contrast, p_.invert, p_.visualBox, p_.visualZoom, x, y);
    // A circle whose radius reaches half the box (in pixels) fills the view and is refused like a
    // missing one.
    if (!c.found || c.x < 0 || c.radius >= 0.5 * p_.visualBox * p_.visualZoom) {
      CLogFile::Instance().Write(true, "Mark size error !");
      ShowMessage(Text(kMarkSizeKey, kMarkSizeText), MsgButtons::Ok, MsgIcon::None);
      return false;
    }
    // Diameter in millimetres from the radius in pixels; with markDiameter 1.0 and detectPrecision
    // 20, diameters from 0.8 to 1.2 pass.
    const double d = 2.0 * c.radius / p_.visualZoom;
    Info(Format("Mark: X = %0.4f，Y = %0.4f，D = %0.4f", x, y, d));
    const double pr = p_.detectPrecision;
    if (d > (pr + 100.0) * p_.markDiameter / 100.0 || d < (100.0 - pr) * p_.markDiameter / 100.0) {
      ShowMessage(Text(kMarkSizeKey, kMarkSizeText), MsgButtons::Ok, MsgIcon::None);
      return false;
    }
    // Offsets become whole pulses by truncation towards zero; X is stepped with the opposite sign
    // to the picture's offset, Y with the same.
    const int32_t dY = static_cast<int32_t>(y * io_.pulsesPerMmY);
    const int32_t dX = static_cast<int32_t>(x * io_.pulsesPerMmX);
    if (!Move(-dX, dY, correction_)) return false;
    if (inRun && !Gate()) return false;
    if (machine_.camera.currentMark.load() == 1) {
      machine_.correction.mark1DevStepsX += -dX;
      machine_.correction.mark1DevStepsY += dY;
    } else {
      machine_.correction.mark2DevStepsX += -dX;
      machine_.correction.mark2DevStepsY += dY;
    }
  }
  return true;
}

bool MarkAligner::RecognizeMark(const SpecifiedMark& m, int& counterX, int& counterY) {
  if (io_.showCameraFields) io_.showCameraFields(m.zoom, m.boxMm, m.contrast, m.brightness);
  if (!CheckCamera()) return false;
  if (io_.lightSettle) io_.lightSettle();
  int64_t sx = 0, sy = 0;
  // Raised once after a first miss, so a mark can be found on one extra pass.
  int bound = m.passes;
  for (int pass = 0; pass < bound; ++pass) {
    if (io_.sleepMs) io_.sleepMs(m.collectTimeMs);
    cv::Mat frame;
    if (!Grab(frame)) return false;
    double x = 0, y = 0;
    bool found = false;
    // Kind 1 looks for a circle; any other kind fits a rectangle and checks its width against the
    // diameter.
    if (m.kind == 1) {
      const CircleResult c = RecognizePart(machine_, frame, m.contrast, m.invert, m.boxMm, m.zoom, x, y);
      // A circle failing the box test counts as not found, so it takes the retry path instead of a
      // size refusal.
      found = c.found && c.x >= 0 && c.radius < 0.5 * m.boxMm * m.zoom;
      if (found) {
        const double d = 2.0 * c.radius / m.zoom;
        Info(Format("SpecifyMark: X = %0.4f，Y = %0.4f，D = %0.4f", x, y, d));
        const double pr = m.precisionPercent;
        if (d > (pr + 100.0) * m.diameterMm / 100.0 || d < (100.0 - pr) * m.diameterMm / 100.0) {
          ShowMessage(Text(kMarkSizeKey, kMarkSizeText), MsgButtons::Ok, MsgIcon::None);
          return false;
        }
      }
    } else {
      double a = 0;
      const cv::RotatedRect r =
          RecognizeSpecialPart(machine_, 1, frame, m.contrast, m.invert, 0, "", m.boxMm, m.zoom, 0, 0, x, y, a, false,
                               PartExpectation::Target());
      found = r.center.x >= 0;
      if (found) {
        const double w = r.size.width / m.zoom, h = r.size.height / m.zoom;
        char buf[200];
        std::snprintf(buf, sizeof buf, "Mark: X = %0.4f，Y = %0.4f，A = %0.4f，W = %0.2f，H = %0.2f", x, y, a, w, h);
        Info(buf);
        const double pr = m.precisionPercent;
        // Out of tolerance here the operator may choose to go on with the found position.
        if (w > (100.0 + pr) * m.diameterMm / 100.0 || w < (100.0 - pr) * m.diameterMm / 100.0) {
          if (ShowMessage(Text(kMarkSizeKey, kMarkSizeText), MsgButtons::YesNo, MsgIcon::Question) != MsgAnswer::Yes)
            return false;
        }
      }
    }
    if (!found) {
      // bound equals passes only before the one raise, so for example with 2 passes a miss on pass
      // 0 leaves passes 1 and 2 needing a find.
      if (pass == 0 && bound == m.passes) {
        ++bound;  // one extra look after a first miss
        continue;
      }
      CLogFile::Instance().Write(true, "Mark error !");
      ShowMessage(Text(kMarkFailedKey, kMarkFailedText), MsgButtons::Ok, MsgIcon::None);
      return false;
    }
    const int32_t dX = static_cast<int32_t>(x * io_.pulsesPerMmX);
    const int32_t dY = static_cast<int32_t>(y * io_.pulsesPerMmY);
    sx += dX;
    sy += dY;
    // Tolerance is checked on the sum of all passes' corrections, before the move; the operator
    // may accept going beyond it.
    if (std::llabs(sx) > m.maxCorrectionPulses || std::llabs(sy) > m.maxCorrectionPulses) {
      if (ShowMessage(Text(kMarkToleranceKey, kMarkToleranceText), MsgButtons::YesNo, MsgIcon::None) != MsgAnswer::Yes)
        return false;
    }
    if (!Move(-dX, dY, correction_)) return false;
    counterX += -dX;
    counterY += dY;
    // Unlike MeasureMark, the gate is waited on here whether or not a run is going.
    if (!Gate()) return false;
  }
  return true;
}

}  // namespace smt::vision
