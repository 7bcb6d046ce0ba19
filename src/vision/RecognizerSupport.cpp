// The part recognisers' refusals (a value they cannot work with is named
// to the operator and logged) and their result pictures' drawing helpers.
#include "vision/PartRecognizersInternal.h"


#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <opencv2/imgproc.hpp>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/LogFile.h"
#include "platform/MessageService.h"
#include "vision/PartCheck.h"
#include "vision/VisionSlots.h"
#include "platform/RefusalTexts.h"

namespace smt::vision {

using namespace detail;

namespace {

constexpr int kMinPictureWidth = 208;

}  // namespace

namespace detail {

// A size or scale as the messages write it: "1.5", "20", "0.0125".
std::string SizeFigure(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// A value from a package, mark or settings row that cannot be used on an
// image: one log line and one message, then the recogniser gives up.
// A value the recogniser cannot work with: the operator is told in the
// window's language, the log says which recogniser refused it.
void ReportBadValue(const char* who, const std::string& what) {
  CLogFile::Instance().Write(true, "%s: %s", who, what.c_str());
  smt::platform::ShowMessage(what, smt::platform::MsgButtons::Ok, smt::platform::MsgIcon::Warning);
}

std::string VisionMessage(const char* key, const char* chineseDefault) {
  return smt::platform::WindowText("VisionMessagesConfig", key, chineseDefault);
}

std::string FieldOutOfRange(const char* key, const char* chineseField, double min, double max) {
  return smt::platform::RangeRefusalText(VisionMessage(key, chineseField), min, max);
}


bool CheckThreshold(const char* who, int threshold) {
  if (threshold >= 0 && threshold <= 255) return true;
  ReportBadValue(who, FieldOutOfRange("VisionMessages.c_ThresholdField", "阈值", 0, 255) + " (" +
                          std::to_string(threshold) + ")");
  return false;
}

bool CheckFrame(const char* who, const cv::Mat& image) {
  if (!image.empty() && image.depth() == CV_8U && (image.channels() == 3 || image.channels() == 1)) return true;
  ReportBadValue(who, VisionMessage("VisionMessages.c_NoUsableFrame", "没有可用的相机图像 !"));
  return false;
}

// The picture in colour, in `into` (kept by the caller from one frame to
// the next); a colour picture is returned as it is, not copied.
const cv::Mat& AsColour(const cv::Mat& m, cv::Mat& into) {
  if (m.channels() != 1) return m;
  if (into.u && into.u->refcount > 1) into.release();
  cv::cvtColor(m, into, cv::COLOR_GRAY2BGR);
  return into;
}

// Enlarges narrow pictures so that the texts stay legible; returns the scale.
double EnlargeIfNarrow(cv::Mat& picture) {
  if (picture.cols >= kMinPictureWidth) return 1.0;
  const double scale = static_cast<double>(kMinPictureWidth) / std::max(1, picture.cols);
  cv::resize(picture, picture, cv::Size(kMinPictureWidth, kMinPictureWidth), 0, 0, cv::INTER_LINEAR);
  return scale;
}

void DrawError(cv::Mat& picture) {
  EnlargeIfNarrow(picture);
  cv::putText(picture, "Error", cv::Point(0, static_cast<int>(picture.rows * 0.97)), cv::FONT_HERSHEY_COMPLEX,
              picture.cols / 200.0, cv::Scalar(255, 255, 0), 1, cv::LINE_8);
}

void DrawFoundPart(cv::Mat& picture, const cv::RotatedRect& found, double dX, double dY, double dA,
                   double pixelsPerMm) {
  const double scale = EnlargeIfNarrow(picture);
  const double fs = picture.cols / 200.0;
  const cv::Scalar cyan(255, 255, 0);
  auto line = [&](const std::string& t, double f) {
    cv::putText(picture, t, cv::Point(0, static_cast<int>(picture.rows * f)), cv::FONT_HERSHEY_COMPLEX, fs, cyan, 1,
                cv::LINE_8);
  };
  line(Fixed("x", dX, 4), 0.15);
  line(Fixed("y", dY, 4), 0.30);
  line(Fixed("a", dA, 4), 0.82);
  line(Fixed("w", found.size.width / pixelsPerMm, 2) + Fixed("h", found.size.height / pixelsPerMm, 2), 0.97);
  const int cx = static_cast<int>(found.center.x * scale), cy = static_cast<int>(found.center.y * scale);
  cv::line(picture, cv::Point(0, cy), cv::Point(picture.cols, cy), cv::Scalar(255, 0, 0), 1, cv::LINE_8);
  cv::line(picture, cv::Point(cx, 0), cv::Point(cx, picture.rows), cv::Scalar(255, 0, 0), 1, cv::LINE_8);
}

void ShowRefusedLook(smt::Machine& machine, int slot, const char* who, const cv::Mat& base, const std::string& reason,
                     cv::Mat* aheadPicture) {
  if (aheadPicture) {
    base.copyTo(*aheadPicture);
    DrawError(*aheadPicture);
    return;
  }
  CLogFile::Instance().Write(true, "%s: %s: %s", who, VisionCheckText(kCheckNotFoundKey, kCheckNotFoundText).c_str(),
                             reason.c_str());
  PublishVisionResult(machine, slot, base, [](cv::Mat& picture) { DrawError(picture); });
}

void ShowFoundLook(smt::Machine& machine, int slot, const cv::Mat& base, bool marked, const cv::RotatedRect& found,
                   double dX, double dY, double dA, double pixelsPerMm, cv::Mat* aheadPicture) {
  const auto mark = [&](cv::Mat& picture) {
    if (marked) DrawFoundPart(picture, found, dX, dY, dA, pixelsPerMm);
  };
  if (aheadPicture) {
    base.copyTo(*aheadPicture);
    mark(*aheadPicture);
  } else if (marked) {
    PublishVisionResult(machine, slot, base, mark);
  } else {
    PublishVisionResult(machine, slot, base);
  }
}

bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const size_t rowBytes = static_cast<size_t>(a.cols) * a.elemSize();
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0) return false;
  return true;
}

bool FillsSquare(const cv::RotatedRect& r, int side) {
  const double limit = 0.95 * side;
  return r.size.width >= limit && r.size.height >= limit;
}

std::string Fixed(const char* prefix, double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%.*f", prefix, decimals, v);
  return buf;
}

}  // namespace detail

}  // namespace smt::vision
