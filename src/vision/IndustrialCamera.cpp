/*
 * Maps cameras to roles by their stored friendly names, and gives the camera interface's shared
 * behaviour: clamping parameters, fetching a frame as a picture alone, and a key=value parameter
 * file. SaveParameters writes every CameraParameters field plus the name. LoadParameters reads
 * those same keys back over the camera's current values, then clamps them and applies them through
 * SetParameters. AssignCameraRoles uses CameraRoleFromName to file each enumerated camera under
 * its role.
 */
#include "vision/IndustrialCamera.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/FileIo.h"
#include "platform/FileCell.h"
#include "platform/ReadRefusals.h"
#include "platform/SettingsSection.h"

namespace smt::vision {

int CameraRoleFromName(const std::string& name) {
  if (name == "Mark_Camera") return kRoleMarkCamera;
  if (name == "Visual_Camera_1") return kRoleVisualCamera1;
  if (name == "Visual_Camera_2") return kRoleVisualCamera2;
  return -1;
}

const char* CameraRoleName(int role) {
  switch (role) {
    case kRoleMarkCamera:
      return "Mark_Camera";
    case kRoleVisualCamera1:
      return "Visual_Camera_1";
    case kRoleVisualCamera2:
      return "Visual_Camera_2";
    default:
      return "";
  }
}

// A non-finite exposure or gain falls back to its default (10000 us, gain 1), not to an end of its
// range: exposureUs = 2e6 becomes 1000000, while NaN becomes 10000. The mirror flags are left as
// they are. The result is true only when no field moved, as judged by the defaulted operator==.
bool CameraParameters::Clamp() {
  const CameraParameters before = *this;
  auto clampD = [](double v, double lo, double hi, double def) { return std::isfinite(v) ? std::clamp(v, lo, hi) : def; };
  exposureUs = clampD(exposureUs, 1.0, 1000000.0, 10000.0);
  analogGain = clampD(analogGain, 1.0, 16.0, 1.0);
  gamma = std::clamp(gamma, 1, 1000);
  contrast = std::clamp(contrast, 0, 200);
  return before == *this;
}

// On false, `frame` is left untouched. On success it shares the delivered image's pixel buffer, as
// cv::Mat assignment does.
bool IIndustrialCamera::GetNextFrame(cv::Mat& frame, std::chrono::milliseconds timeout, std::stop_token stop) {
  CameraFrame taken;
  if (!GetNextFrame(taken, timeout, std::move(stop))) return false;
  frame = taken.image;
  return true;
}

bool IIndustrialCamera::SaveParameters(const std::string& fileName) const {
  const CameraParameters p = Parameters();
  std::ostringstream out;
  // The name line has no entry in LoadParameters' fields, so reading the file back skips it.
  out << "name=" << FriendlyName() << "\n"
      << "exposureUs=" << smt::platform::FormatDouble(p.exposureUs) << "\n"
      << "analogGain=" << smt::platform::FormatDouble(p.analogGain) << "\n"
      << "gamma=" << p.gamma << "\n"
      << "contrast=" << p.contrast << "\n"
      << "mirrorX=" << (p.mirrorX ? 1 : 0) << "\n"
      << "mirrorY=" << (p.mirrorY ? 1 : 0) << "\n";
  // A failed write surfaces as FileError and is turned into false.
  try {
    smt::platform::WriteFileAtomically(fileName, out.str());
    return true;
  } catch (const smt::platform::FileError&) {
    return false;
  }
}

bool IIndustrialCamera::LoadParameters(const std::string& fileName) {
  std::ifstream in(fileName);
  if (!in) return false;
  // Starting from the current values means any key absent from the file keeps the camera's
  // setting.
  CameraParameters p = Parameters();
  std::string line;
  int lineNo = 0;
  // Each value is read once, here, within its range; a value that is not
  // one keeps the camera's current setting and is told once (file, line,
  // field). The file itself is left as it is.
  struct Field {
    const char* key;
    double lo, hi;
    bool integer;
  };
  static const Field kFields[] = {{"exposureUs", 1.0, 1000000.0, false}, {"analogGain", 1.0, 16.0, false},
                                  {"gamma", 1, 1000, true},            {"contrast", 0, 200, true},
                                  {"mirrorX", 0, 1, true},             {"mirrorY", 0, 1, true}};
  while (std::getline(in, line)) {
    ++lineNo;
    // Drops a trailing carriage return so that files with CRLF line ends still match keys and
    // parse values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first '=' with no trimming, so a line ' gamma=5' does not match the key
    // "gamma".
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    for (const Field& f : kFields) {
      if (key != f.key) continue;
      const auto v = smt::platform::ParseCellNumber(value, f.lo, f.hi);
      // Integer fields refuse fractions: gamma=2.5 is reported and skipped, while gamma=2 sets 2.
      // A key repeated later in the file overrides the earlier line.
      if (!v || (f.integer && std::trunc(*v) != *v)) {
        smt::platform::ReportReadRefusal(
            {fileName, "line " + std::to_string(lineNo) + ", field \"" + key + "\"", value,
             std::string(f.integer ? "a whole number in " : "a number in ") + smt::platform::RangeText(f.lo, f.hi),
             "the camera's current value"});
        break;
      }
      if (key == "exposureUs") p.exposureUs = *v;
      else if (key == "analogGain") p.analogGain = *v;
      else if (key == "gamma") p.gamma = static_cast<int>(*v);
      else if (key == "contrast") p.contrast = static_cast<int>(*v);
      else if (key == "mirrorX") p.mirrorX = *v != 0;
      else if (key == "mirrorY") p.mirrorY = *v != 0;
    }
  }
  // Clamp's result is ignored; SetParameters alone decides what is returned.
  p.Clamp();
  return SetParameters(p);
}

// A null entry is skipped. If two cameras carry the same role name, the later one in `cameras`
// holds the role.
CameraRoles AssignCameraRoles(const std::vector<std::shared_ptr<IIndustrialCamera>>& cameras) {
  CameraRoles roles;
  for (const auto& cam : cameras) {
    if (!cam) continue;
    const int role = CameraRoleFromName(cam->FriendlyName());
    if (role < 0)
      roles.mismatched.push_back(cam->FriendlyName());
    else
      roles.byRole[role] = cam;
  }
  return roles;
}

}  // namespace smt::vision
