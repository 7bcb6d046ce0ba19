/*
 * Cuts a centred search square out of a camera frame and finds a target in it: a round part by its
 * enclosing circle, rectangular labels of a given size, or a template's best match; it also routes
 * a recognition type to its recogniser and picks how that type's found angle is folded.
 * ComputeSearchSquare sizes the square from the box in mm and the scale, and AcceptSquare turns
 * its status into a refusal or a message before any searching. RecognizePart keeps its working
 * pictures per thread from frame to frame, letting go first of any a caller still shares. Each
 * finder publishes its result picture to slot 0, and its offsets run from the found point to the
 * centre of the square or frame.
 */
#include "vision/PartRecognizers.h"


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
#include "vision/AngleNormalizers.h"
#include "vision/BlobLabels.h"
#include "vision/CornerRecognizers.h"
#include "vision/PackageRecognizers.h"
#include "vision/PartCheck.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SpecialPartRecognizers.h"
#include "vision/SquareEvidence.h"
#include "vision/TemplateSearch.h"
#include "vision/VisionSlots.h"
#include "platform/RefusalTexts.h"

#include "vision/PartRecognizersInternal.h"

namespace smt::vision {

using namespace detail;

// Handles the square's refusals; true when the square can be searched.
bool AcceptSquare(const char* who, const SearchSquare& sq, double boxMm, double pixelsPerMm) {
  // TooSmall is refused without a word, TooBig shows a warning box, and BadInput reports the box
  // and scale figures that made the square unusable.
  switch (sq.status) {
    case SearchSquare::Status::Ok:
      return true;
    case SearchSquare::Status::TooSmall:
      return false;
    case SearchSquare::Status::TooBig:
      smt::platform::ShowMessage(smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_PartTooBig", "元件尺寸太大 !"), smt::platform::MsgButtons::Ok,
                                 smt::platform::MsgIcon::Warning);
      return false;
    case SearchSquare::Status::BadInput: {
      ReportBadValue(who, smt::platform::FillText(VisionMessage("VisionMessages.c_BoxUnusable",
                                                                "%1 mm 的搜索框在 %2 像素/mm 时无法使用 !"),
                                                  {SizeFigure(boxMm), SizeFigure(pixelsPerMm)}));
      return false;
    }
  }
  // Reached only for a status value outside the enumerators.
  return false;
}

// A buffer still held elsewhere (a result a caller kept) is let go rather
// than written over: the next picture gets memory of its own.
void KeepOwn(PrepareBuffers& b) {
  // A refcount above 1 means another cv::Mat shares the data; releasing only this handle makes the
  // next blur, cvtColor or threshold allocate fresh memory instead of overwriting the caller's
  // picture. An empty Mat has no u and is skipped.
  for (cv::Mat* m : {&b.grey, &b.binary, &b.work})
    if (m->u && m->u->refcount > 1) m->release();
}

SearchSquare ComputeSearchSquare(int cols, int rows, double boxMm, double pixelsPerMm) {
  SearchSquare sq;
  // A box of exactly 0 mm passes here and is refused below as TooSmall.
  if (!std::isfinite(boxMm) || !std::isfinite(pixelsPerMm) || pixelsPerMm <= 0.0 || boxMm < 0.0 || cols <= 0 ||
      rows <= 0) {
    sq.status = SearchSquare::Status::BadInput;
    return sq;
  }
  const double raw = boxMm * pixelsPerMm;
  // Refused before the int conversion, which would overflow for such a value.
  if (raw > 1e8) {
    sq.status = SearchSquare::Status::TooBig;
    return sq;
  }
  // Truncated: 10 mm at 12.34 px/mm is 123.4, giving 123.
  int side = static_cast<int>(raw);
  if (side < 5) {
    sq.status = SearchSquare::Status::TooSmall;
    return sq;
  }
  // The square must fit within both the frame's width and its height.
  if (side > rows || side > cols) {
    sq.status = SearchSquare::Status::TooBig;
    return sq;
  }
  // Rounded down to a multiple of 4 (123 becomes 120) and centred: on a 640 x 480 frame that gives
  // a rectangle at (260, 180).
  side -= side % 4;
  sq.side = side;
  sq.rect = cv::Rect((cols - side) / 2, (rows - side) / 2, side, side);
  sq.status = SearchSquare::Status::Ok;
  return sq;
}

CircleResult RecognizePart(smt::Machine& machine, const cv::Mat& image, int threshold, bool invert, double boxMm,
                           double pixelsPerMm, double& dXmm, double& dYmm, bool binaryView, double* diameterMm) {
  constexpr const char* who = "RecognizePart";
  CircleResult result;
  // A bad frame, threshold or square returns the default result; dXmm, dYmm and diameterMm are
  // left unwritten.
  if (!CheckFrame(who, image) || !CheckThreshold(who, threshold)) return result;
  const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
  if (!AcceptSquare(who, sq, boxMm, pixelsPerMm)) return result;
  const cv::Mat square = image(sq.rect);
  // Pictures kept per thread from one frame to the next.
  thread_local PrepareBuffers b;
  KeepOwn(b);
  // A 5 x 5 box blur smooths noise before thresholding; colour squares are then turned to grey in
  // b.grey, while grey ones are used from b.work as they are.
  cv::blur(square, b.work, cv::Size(5, 5));
  cv::Mat grey = b.work;
  if (b.work.channels() == 3) {
    cv::cvtColor(b.work, b.grey, cv::COLOR_BGR2GRAY);
    grey = b.grey;
  }
  const GreyHistogram histogram = CountGreyLevels(grey);
  // A threshold of 0 asks for Otsu's level from the square's histogram.
  const int level = threshold == 0 ? OtsuLevel(histogram) : threshold;
  // invert makes a target darker than its ground come out white.
  cv::threshold(grey, b.binary, level, 255, invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
  const cv::Mat& binary = b.binary;
  const EnclosingCircle circle = FindLargestEnclosingCircle(BlobSearch(binary));
  // Noise and flat pictures have no target, however round a blob of them is.
  const bool evident = JudgeSquare(WeighSquare(histogram, level, binary, false, invert)) == SquareVerdict::Part;
  result.x = circle.centre.x;
  result.y = circle.centre.y;
  result.radius = circle.radius;
  // A circle counts only with the square's evidence, a centre other than the -1 that marks none,
  // and a radius under half the square, so the circle must fit inside it.
  result.found = evident && circle.centre.x != -1.f && circle.radius < sq.side / 2.0f;

  // The result picture is drawn in the slot itself: the square (or the
  // binary square) is copied there once.
  thread_local cv::Mat colour;
  // binaryView shows the thresholded square instead of the camera's.
  const cv::Mat& base = AsColour(binaryView ? binary : square, colour);
  if (!result.found) {
    PublishVisionResult(machine, 0, base, [](cv::Mat& picture) { DrawError(picture); });
    return result;
  }
  // With a side of 120 at 12 px/mm and a centre x of 66, dXmm = (60 - 66) / 12 = -0.5 mm; the
  // offsets are written only when a circle is found.
  dXmm = (sq.side * 0.5 - circle.centre.x) / pixelsPerMm;
  dYmm = (sq.side * 0.5 - circle.centre.y) / pixelsPerMm;
  const double diameter = 2.0 * circle.radius / pixelsPerMm;
  if (diameterMm) *diameterMm = diameter;
  // The binary view gets no drawing, though the offsets and diameter are already set.
  if (binaryView) {
    PublishVisionResult(machine, 0, base);
    return result;
  }
  // Copies of the offsets for the drawing lambda.
  const double dX = dXmm, dY = dYmm;
  PublishVisionResult(machine, 0, base, [&](cv::Mat& picture) {
    cv::circle(picture, cv::Point(static_cast<int>(circle.centre.x), static_cast<int>(circle.centre.y)),
               static_cast<int>(circle.radius), cv::Scalar(0, 0, 255), 2, cv::LINE_8);
    EnlargeIfNarrow(picture);
    // The font scale grows with the picture: 200 px wide gives 1.0.
    const double fs = picture.cols / 200.0;
    const cv::Scalar black(0, 0, 0);
    cv::putText(picture, Fixed("x", dX, 4), cv::Point(0, static_cast<int>(picture.rows * 0.67)),
                cv::FONT_HERSHEY_COMPLEX, fs, black, 1, cv::LINE_AA);
    cv::putText(picture, Fixed("y", dY, 4), cv::Point(0, static_cast<int>(picture.rows * 0.82)),
                cv::FONT_HERSHEY_COMPLEX, fs, black, 1, cv::LINE_AA);
    cv::putText(picture, Fixed("d", diameter, 4), cv::Point(0, static_cast<int>(picture.rows * 0.97)),
                cv::FONT_HERSHEY_COMPLEX, fs, black, 1, cv::LINE_AA);
  });
  return result;
}

std::vector<cv::Point> RecognizeLabel(smt::Machine& machine, const cv::Mat& image, int threshold, int tolerancePercent,
                                      double boxMm, double pixelsPerMm, double lengthMm, double widthMm) {
  constexpr const char* who = "RecognizeLabel";
  std::vector<cv::Point> labels;
  if (!CheckThreshold(who, threshold)) return labels;
  // The tolerance is a percentage of the label's own sides, 0 to 100.
  if (tolerancePercent < 0 || tolerancePercent > 100) {
    ReportBadValue(who, FieldOutOfRange("VisionMessages.c_ToleranceField", "容差 (%)", 0, 100) + " (" +
                            std::to_string(tolerancePercent) + ")");
    return labels;
  }
  // Frames other than three-channel 8-bit return nothing, without a report. The first channel is
  // inverted so that labels dark in it become white.
  if (image.empty() || image.channels() != 3 || image.depth() != CV_8U) return labels;
  cv::Mat channels[3];
  cv::split(image, channels);
  cv::Mat inverted;
  cv::bitwise_not(channels[0], inverted);
  const SearchSquare sq = ComputeSearchSquare(inverted.cols, inverted.rows, boxMm, pixelsPerMm);
  if (!AcceptSquare(who, sq, boxMm, pixelsPerMm)) return labels;
  // The sizes are checked as decimals first: a label that is not a number,
  // under a pixel or wider than the searched square is refused before any
  // integer conversion.
  const double longPx = std::max(lengthMm, widthMm) * pixelsPerMm;
  const double shortPx = std::min(lengthMm, widthMm) * pixelsPerMm;
  // A label under a pixel or longer than the square cannot be matched, and the conversions below
  // would be meaningless for it.
  if (!std::isfinite(longPx) || !std::isfinite(shortPx) || shortPx < 1.0 || longPx > sq.side) {
    ReportBadValue(who, smt::platform::FillText(VisionMessage("VisionMessages.c_LabelDoesNotFit",
                                                              "标签 %1 x %2 mm 放不进 %3 像素的搜索框（%4 像素/mm）!"),
                                                {SizeFigure(lengthMm), SizeFigure(widthMm), std::to_string(sq.side),
                                                 SizeFigure(pixelsPerMm)}));
    return labels;
  }
  const int longSide = static_cast<int>(longPx);
  const int shortSide = static_cast<int>(shortPx);
  cv::Mat binary = inverted(sq.rect).clone();
  cv::threshold(binary, binary, threshold, 255, cv::THRESH_BINARY);
  const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
  // An erosion followed by a dilation with the 3 x 3 kernel drops specks and lines thinner than
  // the kernel while restoring larger blobs to about their size.
  cv::erode(binary, binary, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::dilate(binary, binary, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  const ContourList contours = BlobSearch(binary);
  // Tolerance 20 gives 0.8 to 1.2: for a 10 x 5 mm label at 10 px/mm (100 x 50 px), a blob of 115
  // x 48 px gives 1.15 and 0.96 and is accepted.
  const double low = (100.0 - tolerancePercent) / 100.0;
  const double high = (100.0 + tolerancePercent) / 100.0;
  ContourList accepted;
  for (const Contour& c : contours) {
    const cv::RotatedRect r = cv::minAreaRect(c);
    // The library's sides carry float noise (110 comes back as 109.99998);
    // whole pixels are taken to the nearest, not truncated.
    const int longer = static_cast<int>(std::lround(std::max(r.size.width, r.size.height)));
    const int shorter = static_cast<int>(std::lround(std::min(r.size.width, r.size.height)));
    const double rl = static_cast<double>(longer) / longSide;
    const double rs = static_cast<double>(shorter) / shortSide;
    // The bounds are strict, so a tolerance of 0 accepts no blob at all.
    if (low < rl && rl < high && low < rs && rs < high) {
      accepted.push_back(c);
      labels.push_back(RoundPoint(r.center));
    }
  }
  // Nothing is published when no label fits.
  if (labels.empty()) return labels;
  // The result picture is black, with the accepted outlines and their centres drawn in white.
  cv::Mat picture = cv::Mat::zeros(sq.side, sq.side, image.type());
  cv::drawContours(picture, accepted, -1, cv::Scalar(255, 255, 255), 2, cv::LINE_8);
  for (const cv::Point& p : labels) cv::circle(picture, p, 3, cv::Scalar(255, 255, 255), 1, cv::LINE_8);
  PublishVisionResult(machine, 0, picture);
  const int half = sq.side / 2;
  // Points are made relative to the square's centre: with half = 60, a label at (70, 50) becomes
  // (10, -10).
  for (cv::Point& p : labels) p -= cv::Point(half, half);
  return labels;
}


// known stays true except for a special type whose name matches none of the special recognisers;
// within reaches only the recognisers that take it.
cv::RotatedRect DispatchRecognizer(const cv::Mat& binary, int type, const std::string& name, bool* known,
                                   const cv::Rect* within) {
  if (known) *known = true;
  switch (type) {
    case kRecogResistance:
      return RecognizeResistance(binary, within);
    case kRecogCapacitance:
      return RecognizeCapacitance(binary, within);
    case kRecogDiode:
      return RecognizeDiode(binary);
    case kRecogTriode:
      return RecognizeTriode(binary);
    case kRecogFootEdge1:
    case kRecogFootEdge2:
    case kRecogBga4PointAngle:
      return RecognizeSharpestCorners(binary, 4, within);  // RecognizeFootEdge
    case kRecogFootEdge4:
    case kRecogBga4Chamfer:
      return RecognizeSharpestCorners(binary, 8, within);  // RecognizeFootEdge4
    case kRecogBgaTriangleMark:
      return RecognizeBgaTriangleMark(binary);
    case kRecogBga1Chamfer:
      return RecognizeSharpestCorners(binary, 5, within);  // RecognizeBgaOneChamfer
    case kRecogSpecial:
      if (name == kSpecialRch110) return RecognizeSpecialRch110(binary);
      if (name == kSpecialKsd42) return RecognizeSpecialKsd42(binary);
      if (name == kSpecialLe224) return RecognizeSpecialLe224(binary);
      if (name == kSpecialG5nb) return RecognizeSpecialG5nb(binary);
      if (name == kSpecialC10x16) return RecognizeSpecialC10x16(binary);
      // Unknown special packages are not found, and known reports that no recogniser exists for
      // them.
      if (known) *known = false;
      return NotFoundRect();
    default:  // 0, 12 and any value outside 0..13
      return RecognizeGeneral(binary, within);
  }
}

// Holds the same special names as DispatchRecognizer, so the two lists must change together.
bool IsKnownRecognizer(int type, const std::string& name) {
  if (type != kRecogSpecial) return true;
  return name == kSpecialRch110 || name == kSpecialKsd42 || name == kSpecialLe224 || name == kSpecialG5nb ||
         name == kSpecialC10x16;
}

// Resistors, capacitors and diodes fold by 90 degrees, triodes and the G5NB and C10x16 packages by
// 180, other special packages by 90, and every other type by 45.
double AngleCorrectionForType(int type, const std::string& name, double found, double full, double folded) {
  switch (type) {
    case kRecogResistance:
    case kRecogCapacitance:
    case kRecogDiode:
      return NormalizeAngle90(found, folded);
    case kRecogTriode:
      return NormalizeAngle180(found, full);
    case kRecogSpecial:
      if (name == kSpecialG5nb || name == kSpecialC10x16) return NormalizeAngle180(found, full);
      return NormalizeAngle90(found, folded);
    default:
      return NormalizeAngle45(found, folded);
  }
}

cv::RotatedRect MatchTemplateFind(smt::Machine& machine, const cv::Mat& image, const cv::Mat& templ, double& score,
                                  int& offsetX, int& offsetY, double acceptScore) {
  // A centre of (-1, -1) marks the result as not found.
  cv::RotatedRect result(cv::Point2f(-1.f, -1.f), cv::Size2f(1.f, 1.f), 0.f);
  // Every one of these failures reports the same message about the template being bigger than the
  // search area.
  if (image.empty() || templ.empty() || templ.type() != image.type() || templ.cols > image.cols ||
      templ.rows > image.rows || image.depth() != CV_8U) {
    ReportBadValue("MatchTemplateFind", VisionMessage("VisionMessages.c_TemplateBiggerThanImage", "模板大于搜索区域 !"));
    return result;
  }
  if (!HasTemplateContrast(templ)) {
    // A flat template (an old file) would read 1.000 on any frame: not
    // found, and the log says why (the caller tells the operator).
    CLogFile::Instance().Write(true, "MatchTemplateFind: the template has no contrast");
    PublishVisionResult(machine, 0, image);  // the slot keeps its own copy
    return result;
  }
  const TemplateMatch found = SearchTemplate(image, templ, acceptScore);
  // Not found when no place of the frame scores acceptScore or more; the plain frame is still
  // published.
  if (!found.Found()) {
    CLogFile::Instance().Write(true, "MatchTemplateFind: not found: no place of the frame scores %.2f or more",
                               acceptScore);
    PublishVisionResult(machine, 0, image);
    return result;
  }
  const cv::Point maxLoc = found.topLeft;
  score = found.score;
  // Integer halves: a template 31 px wide whose top left is at x = 100 gives a centre x of 115.
  result.center = cv::Point2f(static_cast<float>(maxLoc.x + templ.cols / 2), static_cast<float>(maxLoc.y + templ.rows / 2));
  result.size = cv::Size2f(static_cast<float>(templ.cols), static_cast<float>(templ.rows));
  result.angle = 0.f;
  // Pixel offsets from the match's centre to the frame's centre, truncated toward zero; score and
  // offsets are written only on a match.
  offsetX = static_cast<int>(image.cols / 2 - result.center.x);
  offsetY = static_cast<int>(image.rows / 2 - result.center.y);
  // Drawn in the slot's own copy of the frame.
  PublishVisionResult(machine, 0, image, [&](cv::Mat& picture) {
    cv::rectangle(picture, cv::Rect(maxLoc.x, maxLoc.y, templ.cols, templ.rows), cv::Scalar(0, 0, 255), 1,
                  cv::LINE_8);
  });
  return result;
}

}  // namespace smt::vision
