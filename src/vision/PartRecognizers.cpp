#include "vision/PartRecognizers.h"

#include "vision/ChipInnerContrast.h"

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
#include "vision/BodyEndsMiddle.h"
#include "vision/BodySideSteps.h"
#include "vision/ChipLongEdges.h"
#include "vision/CornerRecognizers.h"
#include "vision/GreyNoise.h"
#include "vision/HalfAwayRounding.h"
#include "vision/JoinedBody.h"
#include "vision/KeptPicture.h"
#include "vision/NarrowChipTurn.h"
#include "vision/OuterContours.h"
#include "vision/PackageRecognizers.h"
#include "vision/PartCheck.h"
#include "vision/PixelRuns.h"
#include "vision/RecognitionTypes.h"
#include "vision/RecognizerGeometry.h"
#include "vision/SpecialPartRecognizers.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareMedian.h"
#include "vision/SquareOpening.h"
#include "vision/SquareRectMorphology.h"
#include "vision/SquareSmooth.h"
#include "vision/TemplateSearch.h"
#include "vision/VisionSlots.h"
#include "platform/RefusalTexts.h"
#include "vision/ProcessorFeatures.h"

namespace smt::vision {

namespace {

constexpr int kMinPictureWidth = 208;
// The second look's groups lie at least this many grey levels apart, and
// this many times the picture's noise.
constexpr double kMinSmoothedContrast = 6.0;
constexpr double kNoiseToContrast = 2.5;
// The smoothed look's result is held steady against the level moved by
// this share of the two groups' gap: it may move this far (pixels, or mm
// where more) and turn this much.
constexpr double kLevelShiftShare = 0.15;
constexpr double kSteadyPx = 0.7;
constexpr double kSteadyMm = 0.05;
constexpr double kSteadyDeg = 0.75;
// The part's side of a square holds two groups (PartSideSplit) where they
// lie this far apart (GreySplit::Separation), each with this share of its
// pixels at least.
constexpr double kGroupSeparation = 2.0;
constexpr double kLeastGroupShare = 0.02;
// ... and the group nearer the ground holds a patch this many pixels across.
constexpr int kPatchPx = 3;
// Where the looks at the groups find the part at different places, the
// one whose outline has the package's size is taken: its sides within this
// share of the package's, and nearer by half than any other look's.
constexpr double kGroupBestFit = 0.1;
// A narrow chip's refused looks the body fitted to the grey picture starts
// from, at most.
constexpr size_t kMostJoinedStarts = 4;
// A look whose outline has the package's size within this share is taken
// without looking at the groups.
constexpr double kPackageFit = 0.05;
// The square's border is the ground: where the operator's level and side
// put this share of it on the part's side (or no part at all inside), the
// settings do not fit the picture, and the side is read from the border
// where it holds this share of one group.
constexpr double kGroundOnPartSide = 0.9;
// The discs that open a body alone (KeepInnerPart), as shares of the
// package's short side, tried in this order.
constexpr double kBodyDiscShares[] = {0.06, 0.1};
constexpr double kBorderGroupShare = 0.75;
// A lead row's span may lie off the body's middle along its side by this
// many times the centres' agreement (a lead's highlight is not its middle).
constexpr double kLeadRowCentreShare = 2.0;
// Partly lit lead rows: the lit leads of two facing rows lie on one comb of
// the lead pitch (mm, this range), each lit spot within this share of the
// pitch of its tooth; the spots of one lead (a highlight at its root and
// one at its tip) are one where they lie this share of the least pitch
// apart along the row. A comb holds this many lit leads at least and this
// share of the rows' spots.
constexpr double kLeastPitchMm = 0.3;
constexpr double kLargestPitchMm = 2.6;
constexpr double kCombToothShare = 0.15;
constexpr double kOneLeadShare = 0.5;
constexpr int kLeastCombLeads = 4;
constexpr double kCombSpotShare = 0.75;
// The body's middle is told on a comb whose half pitch is this many times
// the centres' agreement at least (a finer comb holds any middle).
constexpr double kCombHalfPitchShare = 3.0;
// A type's own result is refused where the leads beside its body lie in
// rows of the other kind of part, each of this many leads at least.
constexpr int kLeastOtherRowLeads = 3;
// Leads stand this many grey levels beyond the ground at least.
constexpr double kLeastLeadGap = 16.0;
// A lead is narrower than this (mm): what stands brighter than its
// surroundings over a square this wide may be one.
constexpr double kRaisedLeadMm = 0.8;
// The turns of a body's four edges agree within this (degrees), else its
// turn is not known finer than its rectangle's.
constexpr double kBodyEdgeSpreadDeg = 1.5;
// A body's edge: the outline's points this near its rectangle's side
// (pixels, and a share of the short side where that is more).
constexpr double kEdgeBandPx = 3.0;
constexpr double kEdgeBandShare = 0.04;
// A blob of this share of the part's pixels is its body: what lies beside
// it is its leads (or scraps and specks of them).
constexpr double kBodyShareOfPart = 0.5;
// A body this many times as long as wide has long edges to take its turn
// from alone.
constexpr double kLongBodyShare = 1.15;
// A body with leads round it is opened apart from their scraps with a disc
// of this share of its short side; opened, it is as wide as long where its
// long side is longer by this share at most.
constexpr double kOpenedBodyDiscShare = 0.1;
constexpr double kSquareBodyShare = 0.1;

// Two binary squares of the same size hold the same pixels.
bool SamePixels(const cv::Mat& a, const cv::Mat& b) {
  if (a.size() != b.size() || a.type() != b.type()) return false;
  const size_t rowBytes = static_cast<size_t>(a.cols) * a.elemSize();
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), rowBytes) != 0) return false;
  return true;
}

// A square's blobs as labelled runs (LabelBlobRuns); `count` is -1 until
// they are labelled.
struct SquareLabels {
  BlobRuns blobs;
  cv::Mat stats, centroids;
  int count = -1;
};

// The lists KeepInnerPart works in, kept per thread from one call to the
// next: the blobs as labelled runs (the library's labels, no label
// picture), and the body's runs before and after its opening.
struct InnerPartScratch {
  BlobRuns blobs;
  cv::Mat stats, centroids;
  PixelRuns body, openedBody;
};
// The work of KeepInnerPart (below) in the lists given. Out of line and
// not tailored to its one caller: code built to be placed anywhere
// reaches a thread's own variable through a call into the runtime, which
// the compiler repeats at every use in the loops; lists handed in by
// reference are reached directly.
[[gnu::noipa]] uint64_t KeepInnerPartIn(InnerPartScratch& scratch, const cv::Mat& binary, int bodyKernel,
                                        cv::Mat& out, uint64_t* keptOut, cv::Rect* keptBox, SquareLabels* labelled,
                                        PixelRuns* keptRuns);

// The part apart from what reaches the square's border (the machine's
// dark surroundings beyond a lit disc the part lies on) and, for a part of
// one body, apart from the shadows of its leads beside it: the blobs that
// touch the border are taken away and, with a `bodyKernel` (pixels, odd),
// every blob but the largest, which is then opened with a disc of that
// size (a lead's shadow joined to the body's side is narrower than the
// disc and goes; the body's straight sides stay where they are). Returns
// how many of the part's pixels were taken away; `keptOut`, where given,
// gets how many are left in `out`, and `keptBox` the smallest rectangle
// round them (empty where none are). `labelled`, where given, holds the
// blobs of `binary` as labelled before, or gets them where it holds none
// yet (a square looked at again with another disc is not labelled twice).
// `keptRuns`, where given, gets the runs of `out`'s rows (as the square's
// size): its blobs are labelled from them without scanning `out`.
uint64_t KeepInnerPart(const cv::Mat& binary, int bodyKernel, cv::Mat& out, uint64_t* keptOut = nullptr,
                       cv::Rect* keptBox = nullptr, SquareLabels* labelled = nullptr, PixelRuns* keptRuns = nullptr) {
  thread_local InnerPartScratch scratch;
  return KeepInnerPartIn(scratch, binary, bodyKernel, out, keptOut, keptBox, labelled, keptRuns);
}
uint64_t KeepInnerPartIn(InnerPartScratch& scratch, const cv::Mat& binary, int bodyKernel, cv::Mat& out,
                         uint64_t* keptOut, cv::Rect* keptBox, SquareLabels* labelled, PixelRuns* keptRuns) {
  const bool bodyOnly = bodyKernel > 0;
  BlobRuns& blobs = scratch.blobs;
  cv::Mat& stats = scratch.stats;
  cv::Mat& centroids = scratch.centroids;
  int n = 0;
  if (labelled && labelled->count >= 0) {
    n = labelled->count;
  } else if (labelled) {
    n = LabelBlobRuns(binary, labelled->blobs, labelled->stats, labelled->centroids);
    labelled->count = n;
  } else {
    n = LabelBlobRuns(binary, blobs, stats, centroids);
  }
  // The square's blobs (the opened body's are labelled apart, below).
  const BlobRuns& squareBlobs = labelled ? labelled->blobs : blobs;
  const cv::Mat& squareStats = labelled ? labelled->stats : stats;
  std::vector<uint8_t> keep(static_cast<size_t>(std::max(n, 1)), 0);
  int largest = 0, largestArea = 0;
  for (int i = 1; i < n; ++i) {
    const int* s = squareStats.ptr<int>(i);
    const bool border = s[cv::CC_STAT_LEFT] == 0 || s[cv::CC_STAT_TOP] == 0 ||
                        s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] == binary.cols ||
                        s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] == binary.rows;
    if (border) continue;
    keep[static_cast<size_t>(i)] = 255;
    if (s[cv::CC_STAT_AREA] > largestArea) {
      largestArea = s[cv::CC_STAT_AREA];
      largest = i;
    }
  }
  if (bodyOnly)
    for (int i = 1; i < n; ++i) keep[static_cast<size_t>(i)] = i == largest ? 255 : 0;
  // The body alone is opened before it is painted (below).
  const bool opened = bodyOnly && largest > 0;
  // The blobs kept, run by run; the part's pixels of the others counted.
  out.create(binary.size(), CV_8UC1);
  out.setTo(cv::Scalar(0));
  uint64_t removed = 0, kept = 0;
  int left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN;
  if (keptRuns) {
    keptRuns->rows = out.rows;
    keptRuns->cols = out.cols;
    keptRuns->runs.clear();
    keptRuns->starts.assign(static_cast<size_t>(out.rows) + 1, 0);
  }
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    if (keptRuns && !opened) keptRuns->starts[static_cast<size_t>(y)] = keptRuns->runs.size();
    for (int i = squareBlobs.rowStart[static_cast<size_t>(y)]; i < squareBlobs.rowStart[static_cast<size_t>(y) + 1];
         ++i) {
      const LabelledRun& r = squareBlobs.runs[static_cast<size_t>(i)];
      const uint64_t length = static_cast<uint64_t>(r.x1 - r.x0 + 1);
      if (keep[static_cast<size_t>(r.label)] == 0) {
        removed += length;
        continue;
      }
      kept += length;
      if (opened) continue;
      std::memset(o + r.x0, 255, static_cast<size_t>(length));
      if (keptRuns) keptRuns->runs.emplace_back(r.x0, r.x1);
      left = std::min(left, r.x0);
      right = std::max(right, r.x1);
      top = std::min(top, y);
      bottom = y;
    }
  }
  if (opened) {
    const uint64_t before = kept;
    // The body's opening lies within its box, and what the disc sees from
    // the box's pixels within half the disc beyond it: the opening and the
    // pieces it leaves are worked out over that window alone (all else is
    // ground before and after), which starts on an even row and column so
    // that the pieces are numbered as over the whole square. The body goes
    // into the opening as its runs, the opening's pieces are labelled from
    // theirs: no picture of either is painted and scanned again.
    const int* s = squareStats.ptr<int>(largest);
    const int reach = bodyKernel / 2 + 1;
    const int x0 = std::max(0, s[cv::CC_STAT_LEFT] - reach) & ~1, y0 = std::max(0, s[cv::CC_STAT_TOP] - reach) & ~1;
    const int x1 = std::min(out.cols, s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] + reach);
    const int y1 = std::min(out.rows, s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] + reach);
    PixelRuns& body = scratch.body;
    PixelRuns& openedBody = scratch.openedBody;
    body.rows = y1 - y0;
    body.cols = x1 - x0;
    body.runs.clear();
    body.starts.assign(static_cast<size_t>(body.rows) + 1, 0);
    for (int y = y0; y < y1; ++y) {
      body.starts[static_cast<size_t>(y - y0)] = body.runs.size();
      for (int i = squareBlobs.rowStart[static_cast<size_t>(y)]; i < squareBlobs.rowStart[static_cast<size_t>(y) + 1];
           ++i) {
        const LabelledRun& r = squareBlobs.runs[static_cast<size_t>(i)];
        if (r.label == largest) body.runs.emplace_back(r.x0 - x0, r.x1 - x0);
      }
    }
    body.starts[static_cast<size_t>(body.rows)] = body.runs.size();
    OpenRunsWithEllipseRemembered(body, openedBody, bodyKernel);
    // The opening may part a piece from the body: the largest stays.
    n = LabelRunRows(openedBody, blobs, stats, centroids);
    int keepLabel = 0, keepArea = 0;
    for (int i = 1; i < n; ++i)
      if (stats.ptr<int>(i)[cv::CC_STAT_AREA] > keepArea) {
        keepArea = stats.ptr<int>(i)[cv::CC_STAT_AREA];
        keepLabel = i;
      }
    uint64_t after = 0;
    if (keptRuns)
      for (int y = 0; y <= y0 && y < out.rows; ++y) keptRuns->starts[static_cast<size_t>(y)] = 0;
    if (keepLabel != 0)
      for (int y = 0; y < body.rows; ++y) {
        uint8_t* o = out.ptr<uint8_t>(y0 + y) + x0;
        if (keptRuns) keptRuns->starts[static_cast<size_t>(y0 + y)] = keptRuns->runs.size();
        for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
          const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
          if (r.label != keepLabel) continue;
          const uint64_t length = static_cast<uint64_t>(r.x1 - r.x0 + 1);
          std::memset(o + r.x0, 255, static_cast<size_t>(length));
          if (keptRuns) keptRuns->runs.emplace_back(x0 + r.x0, x0 + r.x1);
          after += length;
          left = std::min(left, x0 + r.x0);
          right = std::max(right, x0 + r.x1);
          top = std::min(top, y0 + y);
          bottom = y0 + y;
        }
      }
    removed += before > after ? before - after : 0;
    kept = after;
    if (keptRuns)
      for (int y = keepLabel != 0 ? y1 : 0; y <= out.rows; ++y) keptRuns->starts[static_cast<size_t>(y)] = keptRuns->runs.size();
  }
  if (keptRuns && !opened) keptRuns->starts[static_cast<size_t>(out.rows)] = keptRuns->runs.size();
  if (keptOut) *keptOut = kept;
  if (keptBox) *keptBox = left <= right ? cv::Rect(left, top, right - left + 1, bottom - top + 1) : cv::Rect();
  return removed;
}

// The outer contours of a part's binary square, as cv::findContours(binary,
// contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE) gives them, traced in
// the calling thread on a framed copy kept per thread (OuterContours.h):
// the library's search hands its first pass to its worker threads.
// `within`, where given, holds every part pixel of the square (the
// smallest rectangle round them, empty where there is none): the search
// over it alone meets the same borders in the same order.
void OuterContoursOf(const cv::Mat& binary, std::vector<std::vector<cv::Point>>& contours,
                     const cv::Rect* within = nullptr) {
  if (binary.type() != CV_8UC1) {
    contours.clear();
    cv::findContours(binary, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    return;
  }
  thread_local cv::Mat store;
  cv::Mat framed;
  if (within) {
    if (within->empty()) {
      contours.clear();
      return;
    }
    framed = FrameInStore(store, within->size());
    FrameForContours(binary(*within), framed);
    TraceOuterContoursFramed(framed, within->tl() - cv::Point(1, 1), contours, true);
    return;
  }
  framed = FrameInStore(store, binary.size());
  FrameForContours(binary, framed);
  TraceOuterContoursFramed(framed, cv::Point(-1, -1), contours, true);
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

// A size or scale as the messages write it: "1.5", "20", "0.0125".
std::string SizeFigure(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The rectangle covers (nearly) the whole searched square.
bool FillsSquare(const cv::RotatedRect& r, int side) {
  const double limit = 0.95 * side;
  return r.size.width >= limit && r.size.height >= limit;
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

// Handles the square's refusals; true when the square can be searched.
bool AcceptSquare(const char* who, const SearchSquare& sq, double boxMm, double pixelsPerMm) {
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
  return false;
}

// A buffer still held elsewhere (a result a caller kept) is let go rather
// than written over: the next picture gets memory of its own.
void KeepOwn(PrepareBuffers& b) {
  for (cv::Mat* m : {&b.grey, &b.binary, &b.work})
    if (m->u && m->u->refcount > 1) m->release();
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

std::string Fixed(const char* prefix, double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%.*f", prefix, decimals, v);
  return buf;
}

}  // namespace

SearchSquare ComputeSearchSquare(int cols, int rows, double boxMm, double pixelsPerMm) {
  SearchSquare sq;
  if (!std::isfinite(boxMm) || !std::isfinite(pixelsPerMm) || pixelsPerMm <= 0.0 || boxMm < 0.0 || cols <= 0 ||
      rows <= 0) {
    sq.status = SearchSquare::Status::BadInput;
    return sq;
  }
  const double raw = boxMm * pixelsPerMm;
  if (raw > 1e8) {
    sq.status = SearchSquare::Status::TooBig;
    return sq;
  }
  int side = static_cast<int>(raw);
  if (side < 5) {
    sq.status = SearchSquare::Status::TooSmall;
    return sq;
  }
  if (side > rows || side > cols) {
    sq.status = SearchSquare::Status::TooBig;
    return sq;
  }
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
  if (!CheckFrame(who, image) || !CheckThreshold(who, threshold)) return result;
  const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
  if (!AcceptSquare(who, sq, boxMm, pixelsPerMm)) return result;
  const cv::Mat square = image(sq.rect);
  // Pictures kept per thread from one frame to the next.
  thread_local PrepareBuffers b;
  KeepOwn(b);
  cv::blur(square, b.work, cv::Size(5, 5));
  cv::Mat grey = b.work;
  if (b.work.channels() == 3) {
    cv::cvtColor(b.work, b.grey, cv::COLOR_BGR2GRAY);
    grey = b.grey;
  }
  const GreyHistogram histogram = CountGreyLevels(grey);
  const int level = threshold == 0 ? OtsuLevel(histogram) : threshold;
  cv::threshold(grey, b.binary, level, 255, invert ? cv::THRESH_BINARY_INV : cv::THRESH_BINARY);
  const cv::Mat& binary = b.binary;
  const EnclosingCircle circle = FindLargestEnclosingCircle(BlobSearch(binary));
  // Noise and flat pictures have no target, however round a blob of them is.
  const bool evident = JudgeSquare(WeighSquare(histogram, level, binary, false, invert)) == SquareVerdict::Part;
  result.x = circle.centre.x;
  result.y = circle.centre.y;
  result.radius = circle.radius;
  result.found = evident && circle.centre.x != -1.f && circle.radius < sq.side / 2.0f;

  // The result picture is drawn in the slot itself: the square (or the
  // binary square) is copied there once.
  thread_local cv::Mat colour;
  const cv::Mat& base = AsColour(binaryView ? binary : square, colour);
  if (!result.found) {
    PublishVisionResult(machine, 0, base, [](cv::Mat& picture) { DrawError(picture); });
    return result;
  }
  dXmm = (sq.side * 0.5 - circle.centre.x) / pixelsPerMm;
  dYmm = (sq.side * 0.5 - circle.centre.y) / pixelsPerMm;
  const double diameter = 2.0 * circle.radius / pixelsPerMm;
  if (diameterMm) *diameterMm = diameter;
  if (binaryView) {
    PublishVisionResult(machine, 0, base);
    return result;
  }
  const double dX = dXmm, dY = dYmm;
  PublishVisionResult(machine, 0, base, [&](cv::Mat& picture) {
    cv::circle(picture, cv::Point(static_cast<int>(circle.centre.x), static_cast<int>(circle.centre.y)),
               static_cast<int>(circle.radius), cv::Scalar(0, 0, 255), 2, cv::LINE_8);
    EnlargeIfNarrow(picture);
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
  if (tolerancePercent < 0 || tolerancePercent > 100) {
    ReportBadValue(who, FieldOutOfRange("VisionMessages.c_ToleranceField", "容差 (%)", 0, 100) + " (" +
                            std::to_string(tolerancePercent) + ")");
    return labels;
  }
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
  cv::erode(binary, binary, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  cv::dilate(binary, binary, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
  const ContourList contours = BlobSearch(binary);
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
    if (low < rl && rl < high && low < rs && rs < high) {
      accepted.push_back(c);
      labels.push_back(RoundPoint(r.center));
    }
  }
  if (labels.empty()) return labels;
  cv::Mat picture = cv::Mat::zeros(sq.side, sq.side, image.type());
  cv::drawContours(picture, accepted, -1, cv::Scalar(255, 255, 255), 2, cv::LINE_8);
  for (const cv::Point& p : labels) cv::circle(picture, p, 3, cv::Scalar(255, 255, 255), 1, cv::LINE_8);
  PublishVisionResult(machine, 0, picture);
  const int half = sq.side / 2;
  for (cv::Point& p : labels) p -= cv::Point(half, half);
  return labels;
}

PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert) {
  PrepareBuffers own;
  return PrepareSquare(square, threshold, invert, own);
}

PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert, PrepareBuffers& buffers) {
  PreparedSquare out;
  KeepOwn(buffers);
  if (square.channels() == 3) {
    GreyOfColourSquare(square, buffers.grey);
    out.grey = buffers.grey;
  } else {
    out.grey = square;  // only read from here on
  }
  const GreyHistogram histogram = CountGreyLevels(out.grey);
  const int level = threshold == 0 ? OtsuLevel(histogram) : threshold;
  // The opening cleans the part's side: after the inversion for a dark part
  // (the threshold's inverted form, the same picture in one pass), so that
  // dark specks of a bright ground do not survive as part.
  const uint64_t kept = SplitAndOpenSquare3x3(out.grey, level, invert, buffers.binary);
  out.binary = buffers.binary;
  out.evidence = WeighOpenedSquare(histogram, level, out.binary, kept, invert);
  out.level = level;
  out.histogram = histogram;
  return out;
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// One row of the lighting's removal (see FlattenLighting), eight pixels at a
// time with the same steps in the same precision, from `p` into `to` (the
// same row, or another); returns where it stopped.
__attribute__((target("avx2"))) int FlattenRowAvx2(const uint8_t* p, uint8_t* to, const double* a, double row,
                                                   int cols) {
  const __m256d vRow = _mm256_set1_pd(row);
  int x = 0;
  for (; x + 16 <= cols; x += 16) {
    __m256i r32[2];
    for (int k = 0; k < 2; ++k) {
      const double* ak = a + x + 8 * k;
      const __m256 plane = _mm256_set_m128(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_loadu_pd(ak + 4), vRow)),
                                           _mm256_cvtpd_ps(_mm256_add_pd(_mm256_loadu_pd(ak), vRow)));
      const __m256i g = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + x + 8 * k)));
      r32[k] = _mm256_cvtps_epi32(_mm256_sub_ps(_mm256_cvtepi32_ps(g), plane));
    }
    // Packing works within the halves: 0-3 8-11 4-7 12-15 as words, then
    // the bytes in order once the quarters are put back.
    const __m256i words = _mm256_packs_epi32(r32[0], r32[1]);
    const __m128i lo = _mm256_castsi256_si128(words), hi = _mm256_extracti128_si256(words, 1);
    const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), bytes);
  }
  return x;
}

#endif

// The ground's lighting as a plane through the square's outermost pixels
// (the ground, where a part lies inside the square), taken away so that a
// ramp of light does not move the threshold across the part: `grey` with
// its lighting taken away into `out` (`grey` itself, or a picture of its
// own); false, nothing written, where there is no ramp to speak of (or no
// square to take it from).
bool FlattenLightingInto(const cv::Mat& grey, cv::Mat& out) {
  const int rows = grey.rows, cols = grey.cols;
  if (rows < 8 || cols < 8) return false;
  // Least squares of g = a + b x + c y over a ring two pixels wide.
  const double cx = (cols - 1) / 2.0, cy = (rows - 1) / 2.0;
  // The ring's pixels only, row by row from the left (the sums' order).
  auto forRing = [&](auto&& add) {
    for (int y = 0; y < rows; ++y) {
      if (y < 2 || y >= rows - 2) {
        for (int x = 0; x < cols; ++x) add(x, y);
      } else {
        for (const int x : {0, 1, cols - 2, cols - 1}) add(x, y);
      }
    }
  };
  // The sums of the positions' products depend on the square's size alone:
  // worked out once per size (kept per thread), each sum in its own
  // variable as the greys' sums below.
  thread_local int ringRows = -1, ringCols = -1;
  thread_local double ring[3][3];
  if (ringRows != rows || ringCols != cols) {
    double s00 = 0, s01 = 0, s02 = 0, s10 = 0, s11 = 0, s12 = 0, s20 = 0, s21 = 0, s22 = 0;
    forRing([&](int x, int y) {
      const double v0 = 1.0, v1 = x - cx, v2 = y - cy;
      s00 += v0 * v0;
      s01 += v0 * v1;
      s02 += v0 * v2;
      s10 += v1 * v0;
      s11 += v1 * v1;
      s12 += v1 * v2;
      s20 += v2 * v0;
      s21 += v2 * v1;
      s22 += v2 * v2;
    });
    const double sums[3][3] = {{s00, s01, s02}, {s10, s11, s12}, {s20, s21, s22}};
    std::memcpy(ring, sums, sizeof ring);
    ringRows = rows;
    ringCols = cols;
  }
  double t0 = 0, t1 = 0, t2 = 0;
  forRing([&](int x, int y) {
    const double v0 = 1.0, v1 = x - cx, v2 = y - cy;
    const double g = grey.at<uint8_t>(y, x);
    t0 += v0 * g;
    t1 += v1 * g;
    t2 += v2 * g;
  });
  double s[3][3], t[3] = {t0, t1, t2};
  std::memcpy(s, ring, sizeof s);
  cv::Mat A(3, 3, CV_64F, s), B(3, 1, CV_64F, t), X;
  if (!cv::solve(A, B, X, cv::DECOMP_SVD)) return false;
  const double b = X.at<double>(1), c = X.at<double>(2);
  if (std::fabs(b) * cols + std::fabs(c) * rows < 2.0) return false;  // no ramp to speak of
  if (out.data != grey.data) out.create(rows, cols, CV_8UC1);
  // Each pixel in one pass, in place: its grey as a float less the plane's
  // value (worked out in double, rounded to float), rounded to the nearest
  // grey and held to 0..255, as a float picture converted back would be.
  thread_local std::vector<double> across;  // the plane's slope along each row
  across.resize(static_cast<size_t>(cols));
  for (int x = 0; x < cols; ++x) across[static_cast<size_t>(x)] = b * (x - cx);
  const double* a = across.data();
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = smt::vision::ProcessorHasAvx2();
#endif
  for (int y = 0; y < rows; ++y) {
    const uint8_t* p = grey.ptr<uint8_t>(y);
    uint8_t* to = out.ptr<uint8_t>(y);
    const double row = c * (y - cy);
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2 && cols >= 16) {
      // The row's last sixteen pixels from their own values, in a copy
      // (the row may be changed in place), then the blocks before them.
      uint8_t tail[16];
      std::memcpy(tail, p + cols - 16, sizeof tail);
      FlattenRowAvx2(tail, tail, a + cols - 16, row, 16);
      x = FlattenRowAvx2(p, to, a, row, cols);
      std::memcpy(to + x, tail + (x - (cols - 16)), static_cast<size_t>(cols - x));
      x = cols;
    }
#endif
#if defined(__SSE2__)
    // Sixteen pixels at a time, the same steps in the same precision: the
    // sum in double, rounded to float, the difference in float, rounded to
    // the nearest (even) integer and held to 0..255 by the packing.
    const __m128d vRow = _mm_set1_pd(row);
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= cols; x += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      const __m128i lo16 = _mm_unpacklo_epi8(bytes, zero), hi16 = _mm_unpackhi_epi8(bytes, zero);
      const __m128i g32[4] = {_mm_unpacklo_epi16(lo16, zero), _mm_unpackhi_epi16(lo16, zero),
                              _mm_unpacklo_epi16(hi16, zero), _mm_unpackhi_epi16(hi16, zero)};
      __m128i r32[4];
      for (int k = 0; k < 4; ++k) {
        const double* ak = a + x + 4 * k;
        const __m128 plane = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(ak), vRow)),
                                           _mm_cvtpd_ps(_mm_add_pd(_mm_loadu_pd(ak + 2), vRow)));
        r32[k] = _mm_cvtps_epi32(_mm_sub_ps(_mm_cvtepi32_ps(g32[k]), plane));
      }
      const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(r32[0], r32[1]), _mm_packs_epi32(r32[2], r32[3]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), packed);
    }
#endif
    for (; x < cols; ++x)
      to[x] = cv::saturate_cast<uint8_t>(static_cast<float>(p[x]) - static_cast<float>(a[x] + row));
  }
  return true;
}
// The same in place.
void FlattenLighting(cv::Mat& grey) { FlattenLightingInto(grey, grey); }

// From Otsu's level to the middle of the two groups' means: the edge of a
// blurred part at half its contrast, whatever share of the square it covers.
int MiddleOfMeans(const GreyHistogram& h, int level) {
  for (int i = 0; i < 16; ++i) {
    const GreySplit s = SplitAt(h, level);
    if (s.darkCount == 0 || s.brightCount == 0) return level;
    const int next = static_cast<int>(std::lround((s.darkMean + s.brightMean) / 2.0));
    if (next == level) break;
    level = next;
  }
  return level;
}

// The part's pixels of a grey square split at `level` (and, where the
// part is a band of grey levels between two others, at `upper`), opened:
// the same picture the preparations above make at their level.
void SplitSquare(const cv::Mat& grey, int level, int upper, bool darkPart, cv::Mat& binary) {
  if (upper < 0) {
    SplitAndOpenSquare3x3(grey, level, darkPart, binary);
    return;
  }
  const int lo = std::min(level, upper), hi = std::max(level, upper);
  cv::inRange(grey, cv::Scalar(lo + 1), cv::Scalar(hi), binary);
  OpenSquare3x3(binary, binary);
}

// One side of a square's level (the part's: the grey levels beyond `level`
// from the ground; or the ground's) split again at its own Otsu level.
// Where it holds two groups far apart, each of them more than a speck, the
// square shows three things: the ground and, say, a part on a nozzle tip of
// another grey, or a body between terminals of another grey, or a tip
// beside the part darker than the part. Returns the level between the two
// (and their split in `groups`), -1 where the side is one group. `h`: the
// counts of `grey`'s levels.
int SideSplit(const cv::Mat& grey, const GreyHistogram& h, int level, bool darkPart, bool partSide,
              GreySplit& groups) {
  GreyHistogram side{};
  for (int i = 0; i < 256; ++i)
    if ((darkPart ? i <= level : i > level) == partSide) side[static_cast<size_t>(i)] = h[static_cast<size_t>(i)];
  const int t = OtsuLevel(side);
  groups = SplitAt(side, t);
  // Each group holds a share of the part's pixels at least (a tip beside
  // the part is small against the whole ground).
  uint64_t partCount = 0;
  for (int i = 0; i < 256; ++i)
    if (darkPart ? i <= level : i > level) partCount += h[static_cast<size_t>(i)];
  const double least = std::max(kSmallestPartPx, kLeastGroupShare * static_cast<double>(partCount));
  if (static_cast<double>(groups.darkCount) < least || static_cast<double>(groups.brightCount) < least) return -1;
  if (groups.Separation() < kGroupSeparation) return -1;
  // On the part's side that is enough: a second group there that is only
  // the part's own edge gives the same part in every look (what it costs
  // is the looks). On the ground's side the group next to the level must
  // be a patch of its own grey (a nozzle tip beside the part), not the band
  // every edge from the ground to the part passes through: some of it is
  // wider than a blurred edge.
  if (partSide) return t;
  thread_local cv::Mat patch;
  cv::inRange(grey, cv::Scalar(std::min(level, t) + 1), cv::Scalar(std::max(level, t)), patch);
  ErodeWithSquare(patch, patch, kPatchPx);
  if (cv::countNonZero(patch) < kSpeckPx) return -1;
  return t;
}

#if defined(__x86_64__) || defined(__i386__)
// One row of CoverOnGround's edge zone, four pixels at a time with the same
// steps in the same precision: `g` the grey, `b` the grey beside, `in`
// the zone (elsewhere `ground`); returns where it stopped.
__attribute__((target("avx2"))) int CoverRowAvx2(const uint8_t* g, const uint8_t* b, const uint8_t* in, uint8_t* o,
                                                 int n, double partMean, double groundMean, uint8_t ground) {
  const __m256d vPart = _mm256_set1_pd(partMean), vGround = _mm256_set1_pd(groundMean);
  const __m256d vGap = _mm256_set1_pd(partMean - groundMean);
  const __m256d one = _mm256_set1_pd(1.0), zero = _mm256_setzero_pd(), sign = _mm256_set1_pd(-0.0);
  const __m128i vGroundBytes = _mm_set1_epi8(static_cast<char>(ground)), noBytes = _mm_setzero_si128();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    int32_t gw, bw, iw;
    std::memcpy(&gw, g + x, 4);
    std::memcpy(&bw, b + x, 4);
    std::memcpy(&iw, in + x, 4);
    const __m256d gd = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(gw)));
    const __m256d bd = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bw)));
    // The cover: 1 where the part's grey and the one beside lie within a
    // grey level, else the grey's share of the way between them, held to
    // 0..1.
    const __m256d span = _mm256_sub_pd(vPart, bd);
    const __m256d share = _mm256_div_pd(_mm256_sub_pd(gd, bd), span);
    const __m256d held = _mm256_min_pd(_mm256_max_pd(share, zero), one);
    const __m256d near = _mm256_cmp_pd(_mm256_andnot_pd(sign, span), one, _CMP_LT_OQ);
    const __m256d cover = _mm256_blendv_pd(held, one, near);
    // The grey on the ground, rounded to the nearest (even) whole number
    // and held to 0..255 by the packing.
    const __m128i whole = _mm256_cvtpd_epi32(_mm256_add_pd(vGround, _mm256_mul_pd(cover, vGap)));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(whole, whole), whole);
    const __m128i outside = _mm_cmpeq_epi8(_mm_cvtsi32_si128(iw), noBytes);
    const int32_t ow = _mm_cvtsi128_si32(_mm_blendv_epi8(bytes, vGroundBytes, outside));
    std::memcpy(o + x, &ow, 4);
  }
  return x;
}
#endif

// The part on the ground's grey, for weighing its turn: each pixel at the
// part's edge (within two pixels of `part`) takes the grey the ground
// would give it at the cover its own grey says, between the part's grey
// and the nearest grey outside the part (a nozzle tip's where one lies
// beside: against the ground's grey it would weigh as part); everything
// beyond the edge takes the ground's grey.
void CoverOnGround(const cv::Mat& grey, const cv::Mat& part, double partMean, double groundMean, bool darkPart,
                   cv::Mat& out) {
  out.create(grey.size(), CV_8UC1);
  // Beyond the edge zone the cover is none: the ground's grey, worked out
  // once.
  const double none = 0.0;
  const uint8_t ground = cv::saturate_cast<uint8_t>(groundMean + none * (partMean - groundMean));
  // The edge zone lies within two pixels of the part's box, and the grey
  // beside it is taken from three pixels further at most: the work is done
  // there alone (the same pixels, the same values), the rest is ground.
  const cv::Rect whole(0, 0, grey.cols, grey.rows);
  const cv::Rect box = cv::boundingRect(part);
  if (box.empty()) {
    out.setTo(cv::Scalar(ground));
    return;
  }
  const cv::Rect zoneBox = (box + cv::Point(-2, -2) + cv::Size(4, 4)) & whole;
  const cv::Rect besideBox = (zoneBox + cv::Point(-3, -3) + cv::Size(6, 6)) & whole;
  const cv::Point zoneAt = zoneBox.tl() - besideBox.tl();
  // Their pictures in memory kept per thread whatever the boxes' sizes
  // (the part's box moves with each look).
  thread_local KeptPicture zoneMemory, besideMemory;
  cv::Mat& zone = zoneMemory.Sized(zoneBox.size(), CV_8UC1);
  cv::Mat& beside = besideMemory.Sized(besideBox.size(), CV_8UC1);
  // The zone's pixels see the part's within two pixels, all inside the
  // zone's box or beyond the part's (none of it).
  DilateWithSquare(part(zoneBox), zone, 5);
  // The grey just outside the edge zone, carried three pixels in: each of
  // the zone's pixels sees the grey within three pixels, inside the box of
  // the grey beside it or beyond the picture's side there.
  // Copied with the zone's pixels set to a grey that never wins, in one
  // pass.
  const uint8_t never = darkPart ? 255 : 0;
  for (int y = 0; y < besideBox.height; ++y) {
    const uint8_t* g = grey.ptr<uint8_t>(besideBox.y + y) + besideBox.x;
    uint8_t* b = beside.ptr<uint8_t>(y);
    const int zy = y - zoneAt.y;
    if (zy < 0 || zy >= zoneBox.height) {
      std::memcpy(b, g, static_cast<size_t>(besideBox.width));
      continue;
    }
    const uint8_t* in = zone.ptr<uint8_t>(zy);
    std::memcpy(b, g, static_cast<size_t>(zoneAt.x));
    const uint8_t* gz = g + zoneAt.x;
    uint8_t* bz = b + zoneAt.x;
    int x = 0;
#if defined(__SSE2__)
    const __m128i vNever = _mm_set1_epi8(static_cast<char>(never)), zero = _mm_setzero_si128();
    for (; x + 16 <= zoneBox.width; x += 16) {
      const __m128i outside = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x)), zero);
      const __m128i gv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(gz + x));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bz + x),
                       _mm_or_si128(_mm_and_si128(outside, gv), _mm_andnot_si128(outside, vNever)));
    }
#endif
    for (; x < zoneBox.width; ++x) bz[x] = in[x] ? never : gz[x];
    const int after = zoneAt.x + zoneBox.width;
    std::memcpy(b + after, g + after, static_cast<size_t>(besideBox.width - after));
  }
  if (darkPart)
    ErodeWithSquare(beside, beside, 7);
  else
    DilateWithSquare(beside, beside, 7);
  // In it, a pixel's grey on the ground depends on its own grey and the one
  // beside it alone: each pair is worked out once per call (the pairs met
  // are few; the table's entries are marked with the call they belong to).
  thread_local std::vector<uint32_t> pairCall;
  thread_local std::vector<uint8_t> pairGrey;
  thread_local uint32_t call = 0;
#if defined(__x86_64__) || defined(__i386__)
  const bool avx2 = smt::vision::ProcessorHasAvx2();
#endif
  if (pairCall.empty() || ++call == 0) {
    pairCall.assign(65536, 0);
    pairGrey.assign(65536, 0);
    call = 1;
  }
  for (int y = 0; y < out.rows; ++y) {
    uint8_t* o = out.ptr<uint8_t>(y);
    if (y < zoneBox.y || y >= zoneBox.y + zoneBox.height) {
      std::memset(o, ground, static_cast<size_t>(out.cols));
      continue;
    }
    std::memset(o, ground, static_cast<size_t>(zoneBox.x));
    std::memset(o + zoneBox.x + zoneBox.width, ground, static_cast<size_t>(out.cols - zoneBox.x - zoneBox.width));
    const uint8_t* g = grey.ptr<uint8_t>(y) + zoneBox.x;
    const uint8_t* b = beside.ptr<uint8_t>(y - besideBox.y) + zoneAt.x;
    const uint8_t* in = zone.ptr<uint8_t>(y - zoneBox.y);
    o += zoneBox.x;
    int x = 0;
#if defined(__x86_64__) || defined(__i386__)
    if (avx2) x = CoverRowAvx2(g, b, in, o, zoneBox.width, partMean, groundMean, ground);
#endif
    for (; x < zoneBox.width; ++x) {
      if (!in[x]) {
        o[x] = ground;
        continue;
      }
      const size_t pair = static_cast<size_t>(g[x]) << 8 | b[x];
      if (pairCall[pair] != call) {
        const double span = partMean - b[x];
        const double cover = std::fabs(span) < 1.0 ? 1.0 : std::clamp((g[x] - b[x]) / span, 0.0, 1.0);
        pairGrey[pair] = cv::saturate_cast<uint8_t>(groundMean + cover * (partMean - groundMean));
        pairCall[pair] = call;
      }
      o[x] = pairGrey[pair];
    }
  }
}

// The ground's side read from the square's outermost two pixels all round
// (a part lies inside the square, the ground round it), against the
// square's own level: 1 where the ground is the bright group (the part is
// dark), 0 where it is the dark one, -1 where the border is of both.
// `h`: the counts of `grey`'s levels.
int GroundIsBright(const cv::Mat& grey, const GreyHistogram& h) {
  const int rows = grey.rows, cols = grey.cols;
  if (rows < 8 || cols < 8) return -1;
  const int level = OtsuLevel(h);
  uint64_t bright = 0, all = 0;
  auto add = [&](int x, int y) {
    bright += grey.at<uint8_t>(y, x) > level;
    ++all;
  };
  for (int y = 0; y < rows; ++y) {
    if (y < 2 || y >= rows - 2) {
      for (int x = 0; x < cols; ++x) add(x, y);
    } else {
      for (const int x : {0, 1, cols - 2, cols - 1}) add(x, y);
    }
  }
  const double share = static_cast<double>(bright) / static_cast<double>(all);
  if (share >= kBorderGroupShare) return 1;
  if (share <= 1.0 - kBorderGroupShare) return 0;
  return -1;
}

}  // namespace

PreparedSquare PrepareSquareSmoothed(const cv::Mat& square, bool invert, int threshold) {
  PrepareBuffers own;
  return PrepareSquareSmoothed(square, invert, own, threshold);
}

PreparedSquare PrepareSquareSmoothed(const cv::Mat& square, bool invert, PrepareBuffers& buffers, int threshold,
                                     bool flattenLighting, SmoothingStart* start) {
  PreparedSquare out;
  KeepOwn(buffers);
  cv::Mat source = square;  // only read
  if (square.channels() == 3 && !(start && start->made)) {
    cv::cvtColor(square, buffers.work, cv::COLOR_BGR2GRAY);
    source = buffers.work;
  }
  // The cleaned square before its smoothing, kept per thread: the smoothing
  // reads one picture and writes another (in place, the library would copy
  // the square into fresh memory first, every frame). Where the square's
  // looks share it, the shared one is read (the lighting, where it is
  // taken away, from a copy).
  thread_local cv::Mat cleaned;
  double noise = 0.0;
  const cv::Mat* median = &cleaned;
  if (start) {
    if (!start->made) {
      if (start->cleaned.u && start->cleaned.u->refcount > 1) start->cleaned.release();
      start->noise = GreyNoiseLevel(source);
      MedianSquare3x3(source, start->cleaned);
      start->made = true;
    }
    noise = start->noise;
    median = &start->cleaned;
    // The lighting taken away into a picture of this look's own, where
    // there is a ramp to take away (else the shared one is as it would be).
    if (flattenLighting && FlattenLightingInto(start->cleaned, cleaned)) median = &cleaned;
  } else {
    noise = GreyNoiseLevel(source);
    MedianSquare3x3(source, cleaned);
    if (flattenLighting) FlattenLighting(cleaned);
  }
  cv::Mat& grey = buffers.grey;
  SmoothSquare5x5(*median, grey);
  out.grey = grey;
  const GreyHistogram histogram = CountGreyLevels(grey);
  // A fixed level keeps its meaning against the ground where the part lies:
  // the lighting is taken away round the square's middle, which keeps its
  // grey.
  const int level = threshold > 0 ? threshold : MiddleOfMeans(histogram, OtsuLevel(histogram));
  const uint64_t kept = SplitAndOpenSquare3x3(grey, level, invert, buffers.binary);
  out.binary = buffers.binary;
  out.evidence = WeighOpenedSquare(histogram, level, out.binary, kept, invert);
  out.level = level;
  out.histogram = histogram;
  // Smoothing leaves noise a few grey levels wide, which any level splits
  // "far apart" in its own terms: the groups must lie apart by more than
  // the picture's own noise, and by a few grey levels at least.
  const double gap = out.evidence.split.brightMean - out.evidence.split.darkMean;
  if (gap < std::max(kMinSmoothedContrast, kNoiseToContrast * noise)) out.evidence.split = GreySplit{};
  return out;
}

cv::Mat PrepareBinarySquare(const cv::Mat& square, int threshold, bool invert) {
  return PrepareSquare(square, threshold, invert).binary;
}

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
      return RecognizeFootEdge(binary);
    case kRecogFootEdge4:
    case kRecogBga4Chamfer:
      return RecognizeFootEdge4(binary);
    case kRecogBgaTriangleMark:
      return RecognizeBgaTriangleMark(binary);
    case kRecogBga1Chamfer:
      return RecognizeBgaOneChamfer(binary);
    case kRecogSpecial:
      if (name == kSpecialRch110) return RecognizeSpecialRch110(binary);
      if (name == kSpecialKsd42) return RecognizeSpecialKsd42(binary);
      if (name == kSpecialLe224) return RecognizeSpecialLe224(binary);
      if (name == kSpecialG5nb) return RecognizeSpecialG5nb(binary);
      if (name == kSpecialC10x16) return RecognizeSpecialC10x16(binary);
      if (known) *known = false;
      return NotFoundRect();
    default:  // 0, 12 and any value outside 0..13
      return RecognizeGeneral(binary, within);
  }
}

bool IsKnownRecognizer(int type, const std::string& name) {
  if (type != kRecogSpecial) return true;
  return name == kSpecialRch110 || name == kSpecialKsd42 || name == kSpecialLe224 || name == kSpecialG5nb ||
         name == kSpecialC10x16;
}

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

// The turn of a body found alone, finer than its smallest rectangle's
// (which snaps to whole pixels): a line fitted through the middle 60 % of
// each of its four edges (the outline's points within two pixels of the
// rectangle's side), their turns brought to one quarter and averaged. The
// four must agree within `spreadDeg`; where they do not, the two long
// edges of a body clearly longer than wide, or three of the four, that
// agree closely (the other bent by a mark or a shadow) give the turn; else
// the body's edges are not straight enough to say (false). `within`,
// where given, holds every pixel of `body` (OuterContoursOf).
bool BodyTurnByEdges(const cv::Mat& body, cv::RotatedRect& r, double spreadDeg, const cv::Rect* within = nullptr) {
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(body, contours, within);
  if (contours.empty()) return false;
  size_t largest = 0;
  for (size_t i = 1; i < contours.size(); ++i)
    if (contours[i].size() > contours[largest].size()) largest = i;
  const double a = r.angle * CV_PI / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const double hw = r.size.width * 0.5, hh = r.size.height * 0.5;
  // An edge's points lie within this of the rectangle's side (which runs
  // round the edge's outermost bumps).
  const double band = std::max(kEdgeBandPx, kEdgeBandShare * 2.0 * std::min(hw, hh));
  std::vector<cv::Point2f> edge[4];
  for (const cv::Point& p : contours[largest]) {
    const double dx = p.x - r.center.x, dy = p.y - r.center.y;
    const double u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
    if (std::fabs(std::fabs(u) - hw) <= band && std::fabs(v) <= 0.6 * hh) edge[u > 0 ? 0 : 1].emplace_back(p);
    if (std::fabs(std::fabs(v) - hh) <= band && std::fabs(u) <= 0.6 * hw) edge[v > 0 ? 2 : 3].emplace_back(p);
  }
  double turns[4];
  for (int k = 0; k < 4; ++k) {
    if (edge[k].size() < 10) return false;
    cv::Vec4f line;
    cv::fitLine(edge[k], line, cv::DIST_HUBER, 0, 0.01, 0.01);
    // Each edge's turn as the turn of the rectangle's width side.
    double t = std::atan2(line[1], line[0]) * 180.0 / CV_PI - (k < 2 ? 90.0 : 0.0);
    t -= r.angle;
    t = std::fmod(t, 90.0);
    if (t > 45.0) t -= 90.0;
    if (t < -45.0) t += 90.0;
    turns[k] = t;
  }
  const double lo = *std::min_element(turns, turns + 4), hi = *std::max_element(turns, turns + 4);
  if (hi - lo <= spreadDeg) {
    r.angle = static_cast<float>(r.angle + 0.25 * (turns[0] + turns[1] + turns[2] + turns[3]));
    return true;
  }
  // A body clearly longer than wide: its two long edges, where they agree
  // closely (a short edge is bent by a mark or a shadow at its end).
  const double l = std::max(r.size.width, r.size.height), w = std::min(r.size.width, r.size.height);
  const int a0 = r.size.width >= r.size.height ? 2 : 0;
  if (l >= kLongBodyShare * w && std::fabs(turns[a0] - turns[a0 + 1]) <= kEdgeTurnAgreementDeg) {
    r.angle = static_cast<float>(r.angle + 0.5 * (turns[a0] + turns[a0 + 1]));
    return true;
  }
  // Three edges that agree closely, the fourth standing off them all (a
  // shadow or a mark along it bends its line): the three.
  for (int odd = 0; odd < 4; ++odd) {
    double tlo = 90.0, thi = -90.0, sum = 0.0;
    for (int k = 0; k < 4; ++k)
      if (k != odd) {
        tlo = std::min(tlo, turns[k]);
        thi = std::max(thi, turns[k]);
        sum += turns[k];
      }
    if (thi - tlo <= kEdgeTurnAgreementDeg) {
      r.angle = static_cast<float>(r.angle + sum / 3.0);
      return true;
    }
  }
  return false;
}

namespace {

// The largest of a square's `count` labelled blobs (label 0 the ground)
// clear of its border (the surroundings beyond the lit ground reach it),
// its area, and the area of all those blobs together; label 0 where none
// is clear of the border.
struct ClearBlobs {
  int largest = 0;
  uint64_t largestArea = 0, allKept = 0;
};

ClearBlobs LargestBlobClearOfBorder(const cv::Mat& stats, int count, cv::Size square) {
  ClearBlobs b;
  for (int i = 1; i < count; ++i) {
    const int* st = stats.ptr<int>(i);
    if (st[cv::CC_STAT_LEFT] == 0 || st[cv::CC_STAT_TOP] == 0 ||
        st[cv::CC_STAT_LEFT] + st[cv::CC_STAT_WIDTH] == square.width ||
        st[cv::CC_STAT_TOP] + st[cv::CC_STAT_HEIGHT] == square.height)
      continue;
    const uint64_t area = static_cast<uint64_t>(st[cv::CC_STAT_AREA]);
    b.allKept += area;
    if (area > b.largestArea) {
      b.largestArea = area;
      b.largest = i;
    }
  }
  return b;
}

// A body with leads (or balls) beside it as a level may leave it: the
// body's inside with scraps or specks of its leads round it, apart from it.
// The outline of them all has the part's turn where they lie evenly along
// the body's sides; where a few specks at a corner or an end set the
// outline's sides, its turn is theirs. The body alone (the largest blob,
// most of the part's pixels) is a second measure of the turn where its
// straight edges tell one (BodyTurnByEdges; not where leads joined to it
// on a side bend them): true, with the reason in `why`, where the found
// turn lies off it by more than the turns' agreement and what the found
// rectangle, round whole pixels, steps by over its length; or, the turns
// agreeing, where the body's ends in the grey square `grey` put its middle
// along its length elsewhere than the found centre. False where nothing
// lies beside the body or its edges tell no turn.
bool BodyBesideLeadsDisagrees(const cv::Mat& binary, const cv::Mat& grey, const cv::RotatedRect& found,
                              double pixelsPerMm, std::string& why) {
  // The square's blobs clear of its border (the surroundings beyond the
  // lit ground reach it), all together and the largest.
  thread_local BlobRuns blobs;
  thread_local cv::Mat stats, centroids, body;
  const int n = LabelBlobRuns(binary, blobs, stats, centroids);
  const auto [largest, largestArea, allKept] = LargestBlobClearOfBorder(stats, n, binary.size());
  if (largest == 0 || largestArea >= allKept || static_cast<double>(largestArea) < kBodyShareOfPart * allKept)
    return false;
  // The body alone, painted run by run.
  const int* st = stats.ptr<int>(largest);
  const cv::Rect box(st[cv::CC_STAT_LEFT], st[cv::CC_STAT_TOP], st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
  body.create(binary.size(), CV_8UC1);
  body.setTo(cv::Scalar(0));
  for (int y = box.y; y < box.y + box.height; ++y) {
    uint8_t* row = body.ptr<uint8_t>(y);
    for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
      const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
      if (r.label == largest) std::memset(row + r.x0, 255, static_cast<size_t>(r.x1 - r.x0 + 1));
    }
  }
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(body, contours, &box);
  if (contours.empty()) return false;
  cv::RotatedRect own = MinAreaRectOfContour(contours[0]);  // the library's, from the hull
  if (std::min(own.size.width, own.size.height) < 8.0 || !BodyTurnByEdges(body, own, kBodyEdgeSpreadDeg, &box))
    return false;
  double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - own.angle), 90.0);
  turned = std::min(turned, 90.0 - turned);
  const double length = std::max(found.size.width, found.size.height);
  if (turned > kTurnAgreementDeg + std::atan2(1.5, length) * 180.0 / CV_PI) {
    const double off = std::hypot(found.center.x - own.center.x, found.center.y - own.center.y);
    why = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
          VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                            {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
    return true;
  }
  // Along its length: a level that leaves the body's dark inside leaves a
  // few specks of the end leads' tips beyond its ends, unevenly, and the
  // outline of them all lies off the body's middle along it. On a body
  // clearly longer than wide (its leads along its long sides, its ends
  // bare; a nearly square body's length is no axis of its own), the body's
  // two ends mirrored onto each other in the grey (BodyEndsMiddle.h) put
  // that middle where the level does not; where they match and the found
  // centre lies off it by more than a centre may, the look is not taken.
  if (std::max(own.size.width, own.size.height) < kLongBodyShare * std::min(own.size.width, own.size.height))
    return false;
  const BodyEndsMiddle ends = MeasureBodyEndsMiddle(grey, own);
  if (!ends.measured) return false;
  const cv::Point2d middle = cv::Point2d(own.center.x, own.center.y) + ends.axis * ends.along;
  const double along = (found.center.x - middle.x) * ends.axis.x + (found.center.y - middle.y) * ends.axis.y;
  if (std::fabs(along) <= std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm)) return false;
  why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
        VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
  return true;
}

double PointSymmetricShare(const cv::Mat& binary, const cv::RotatedRect& r);

// A body as wide as long with leads round it as a level may leave it: the
// scraps of its leads (and of their shadows) joined to its sides unevenly
// carry the outline of it all, and the rectangles round the leads, off the
// body's middle by their width, while its sides are too ragged to tell a
// turn. The body opened apart from them with a disc of a share of its own
// short side (a lead's scrap is narrower and goes, the body's sides stay)
// is a second measure of the middle, where it is a body: most of the
// part's pixels, about as wide as long (a body longer than wide keeps the
// shadows along its long sides beside its lead rows, and its middle across
// with them). True, with the reason in `why`, where the found centre lies
// off the opened body's by more than the centres' agreement; false where
// no such body is seen (a piece of a body the level splits at its marks
// neither fills its rectangle nor lies evenly about its middle).
bool BodyAmongLeadsCentreOff(const cv::Mat& binary, const cv::RotatedRect& found, double pixelsPerMm,
                             std::string& why) {
  thread_local SquareLabels labels;
  labels.count = LabelBlobRuns(binary, labels.blobs, labels.stats, labels.centroids);
  const auto [largest, largestArea, allKept] = LargestBlobClearOfBorder(labels.stats, labels.count, binary.size());
  if (largest == 0 || static_cast<double>(largestArea) < kBodyShareOfPart * allKept) return false;
  const int* st = labels.stats.ptr<int>(largest);
  const int shortSide = std::min(st[cv::CC_STAT_WIDTH], st[cv::CC_STAT_HEIGHT]);
  if (shortSide < kSmallestPartPx) return false;
  thread_local cv::Mat opened;
  if (opened.u && opened.u->refcount > 1) opened.release();
  cv::Rect box;
  const int kernel = 2 * static_cast<int>(kOpenedBodyDiscShare * shortSide) + 1;
  KeepInnerPart(binary, kernel, opened, nullptr, &box, &labels);
  thread_local std::vector<std::vector<cv::Point>> contours;
  OuterContoursOf(opened, contours, &box);
  if (contours.empty()) return false;
  const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);
  const double l = std::max(body.size.width, body.size.height), w = std::min(body.size.width, body.size.height);
  if (w < kSmallestPartPx || l > (1.0 + kSquareBodyShare) * w) return false;
  if (cv::contourArea(contours[0]) < kLeastCornerFill * l * w ||
      PointSymmetricShare(opened, body) < kLeastSymmetricShare)
    return false;
  const double off = std::hypot(found.center.x - body.center.x, found.center.y - body.center.y);
  const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
  if (off <= offTol) return false;
  double turned = std::fmod(std::fabs(static_cast<double>(found.angle) - body.angle), 90.0);
  turned = std::min(turned, 90.0 - turned);
  why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
        VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                          {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
  return true;
}

}  // namespace

// The lit leads of two facing rows, by their spots' places along the rows
// (pixels from the body's middle): the comb of one pitch they lie on. Only
// some leads of a row may be lit, so the rows' spans say nothing of the
// body's middle; the comb does, to half a pitch (a row of an odd or an even
// count of leads has a tooth or a gap at its middle), and the two rows face
// each other lead for lead, so a body turned against them sets their spots
// apart along the rows.
struct LeadComb {
  double pitch = 0.0;
  // The body's middle from the nearest tooth (-pitch/2 .. pitch/2).
  double offset = 0.0;
  // Each row's spots from their teeth, on average.
  double rowShift[2] = {0.0, 0.0};
  int leads = 0;
};

double WrapToPitch(double x, double pitch) { return x - pitch * std::round(x / pitch); }

bool FitLeadComb(const std::vector<double> (&rows)[2], double leastPitch, double largestPitch, LeadComb& comb) {
  // The spots of a row in order, those of one lead (a highlight at its
  // root and one at its tip) made one.
  auto merge = [&](std::vector<double> spots) {
    std::sort(spots.begin(), spots.end());
    std::vector<double> merged;
    for (size_t i = 0; i < spots.size();) {
      size_t j = i;
      double sum = 0.0;
      while (j < spots.size() && spots[j] - spots[i] <= kOneLeadShare * leastPitch) sum += spots[j++];
      merged.push_back(sum / static_cast<double>(j - i));
      i = j;
    }
    return merged;
  };
  const std::vector<double> rowLeads[2] = {merge(rows[0]), merge(rows[1])};
  // Both rows' leads (the same lead of the facing row made one, where the
  // rows face each other).
  std::vector<double> both = rowLeads[0];
  both.insert(both.end(), rowLeads[1].begin(), rowLeads[1].end());
  const std::vector<double> leads = merge(both);
  if (static_cast<int>(leads.size()) < kLeastCombLeads) return false;
  // The comb on each gap between neighbouring leads of one row that may be
  // a pitch (across the rows, leads that do not face each other would make
  // a finer comb that holds both), its teeth placed by the leads' circular
  // mean; the one that holds most leads is taken (of equals the widest: a
  // comb of half the pitch holds every lead too).
  auto place = [&](double p) {
    double sx = 0.0, sy = 0.0;
    for (const double x : leads) {
      sx += std::cos(2.0 * CV_PI * x / p);
      sy += std::sin(2.0 * CV_PI * x / p);
    }
    return std::atan2(sy, sx) * p / (2.0 * CV_PI);
  };
  auto held = [&](double p, double c) {
    int n = 0;
    for (const double x : leads) n += std::fabs(WrapToPitch(x - c, p)) <= kCombToothShare * p;
    return n;
  };
  double bestPitch = 0.0, bestPlace = 0.0;
  int bestHeld = 0;
  for (const std::vector<double>& row : rowLeads)
    for (size_t i = 1; i < row.size(); ++i) {
      const double p = row[i] - row[i - 1];
      if (p < leastPitch || p > largestPitch) continue;
      const double c = place(p);
      const int n = held(p, c);
      if (n > bestHeld || (n == bestHeld && p > bestPitch)) {
        bestHeld = n;
        bestPitch = p;
        bestPlace = c;
      }
    }
  if (bestHeld < kLeastCombLeads) return false;
  // The pitch and the teeth's place fitted to the leads the comb holds: a
  // line through their places against their teeth's numbers.
  double sn = 0.0, sx = 0.0, snn = 0.0, snx = 0.0;
  int m = 0;
  for (const double x : leads) {
    if (std::fabs(WrapToPitch(x - bestPlace, bestPitch)) > kCombToothShare * bestPitch) continue;
    const double n = std::round((x - bestPlace) / bestPitch);
    sn += n;
    sx += x;
    snn += n * n;
    snx += n * x;
    ++m;
  }
  const double var = snn - sn * sn / m;
  if (var <= 0.0) return false;
  const double pitch = (snx - sn * sx / m) / var;
  if (pitch < leastPitch || pitch > largestPitch) return false;
  const double c = (sx - pitch * sn) / m;
  const int n = held(pitch, c);
  if (n < kLeastCombLeads || n < kCombSpotShare * static_cast<double>(leads.size())) return false;
  comb.pitch = pitch;
  comb.offset = WrapToPitch(-c, pitch);
  comb.leads = n;
  for (int k = 0; k < 2; ++k) {
    double sum = 0.0;
    int count = 0;
    for (const double x : rows[k]) {
      const double r = WrapToPitch(x - c, pitch);
      if (std::fabs(r) > kCombToothShare * pitch) continue;
      sum += r;
      ++count;
    }
    // Each row has two lit leads on the comb at least.
    if (count < 2) return false;
    comb.rowShift[k] = sum / count;
  }
  return true;
}

// The blobs of a square beside a body's sides (pixels of the square), each
// taken by its centre in the body's frame: per side (+u, -u, +v, -v) how
// many, how many clear of the body's edge (a glint on the edge itself is
// no lead), their places along the side and their span.
struct RowsBySide {
  int count[4] = {0, 0, 0, 0};
  int clear[4] = {0, 0, 0, 0};
  double lo[4] = {1e9, 1e9, 1e9, 1e9}, hi[4] = {-1e9, -1e9, -1e9, -1e9};
  std::vector<double> places[4];
  int Total() const { return count[0] + count[1] + count[2] + count[3]; }
};

double RowsEdgeBand(const cv::RotatedRect& body) {
  return std::max(kEdgeBandPx, kEdgeBandShare * std::min(body.size.width, body.size.height));
}

// Adds the blobs of `mask` that do not reach its border and are more than
// specks: beside a side within the leads' reach and along it within the
// side or, with `under`, within the body's outline along its sides (pads
// under its edge, each taken by the side it is nearest).
// `labelled`, where given, holds the blobs of `mask` as labelled before
// (or gets them where it holds none yet); `leftOut`, where given, marks
// the labels of blobs passed over (as if cleared from `mask`).
void GatherRowsBySide(const cv::Mat& mask, bool under, const cv::RotatedRect& body, double pixelsPerMm,
                      RowsBySide& rows, SquareLabels* labelled = nullptr,
                      const std::vector<uint8_t>* leftOut = nullptr) {
  // The blobs' statistics and centres (the library's labels, as runs).
  thread_local BlobRuns ownBlobs;
  thread_local cv::Mat ownStats, ownCentroids;
  const double a = body.angle * CV_PI / 180.0;
  const double ux = std::cos(a), uy = std::sin(a);
  const double hw = body.size.width * 0.5, hh = body.size.height * 0.5;
  const double edgeBand = RowsEdgeBand(body);
  if (labelled && labelled->count < 0)
    labelled->count = LabelBlobRuns(mask, labelled->blobs, labelled->stats, labelled->centroids);
  const int n = labelled ? labelled->count : LabelBlobRuns(mask, ownBlobs, ownStats, ownCentroids);
  const cv::Mat& stats = labelled ? labelled->stats : ownStats;
  const cv::Mat& centroids = labelled ? labelled->centroids : ownCentroids;
  for (int i = 1; i < n; ++i) {
    if (leftOut && (*leftOut)[static_cast<size_t>(i)]) continue;
    const int* st = stats.ptr<int>(i);
    const bool border = st[cv::CC_STAT_LEFT] == 0 || st[cv::CC_STAT_TOP] == 0 ||
                        st[cv::CC_STAT_LEFT] + st[cv::CC_STAT_WIDTH] == mask.cols ||
                        st[cv::CC_STAT_TOP] + st[cv::CC_STAT_HEIGHT] == mask.rows;
    if (border || st[cv::CC_STAT_AREA] < kSpeckPx) continue;
    const double dx = centroids.at<double>(i, 0) - body.center.x, dy = centroids.at<double>(i, 1) - body.center.y;
    const double u = dx * ux + dy * uy, v = -dx * uy + dy * ux;
    // A pad under the edge belongs to the side it is nearest.
    int nearest = 0;
    for (int k = 1; k < 4; ++k) {
      const double o = k == 1 ? -u - hw : k == 2 ? v - hh : -v - hh;
      const double best = nearest == 0 ? u - hw : nearest == 1 ? -u - hw : nearest == 2 ? v - hh : -v - hh;
      if (o > best) nearest = k;
    }
    for (int k = 0; k < 4; ++k) {
      if (under && k != nearest) continue;
      const double out = k == 0 ? u - hw : k == 1 ? -u - hw : k == 2 ? v - hh : -v - hh;
      const double along = k < 2 ? v : u;
      const double half = k < 2 ? hh : hw;
      const double reach = std::max(kLeadReachMm * pixelsPerMm, kLeadReachShare * 2.0 * half);
      const double inside = kLeadReachShare * 2.0 * std::min(hw, hh);
      const bool beside = under ? out >= -inside && out < 0.0 : out > -kPartSizeSlackPx && out <= reach;
      if (beside && std::fabs(along) <= half) {
        ++rows.count[k];
        rows.places[k].push_back(along);
        if (under || out > edgeBand) ++rows.clear[k];
        rows.lo[k] = std::min(rows.lo[k], along);
        rows.hi[k] = std::max(rows.hi[k], along);
      }
    }
  }
}

// A side has a row where two blobs or more lie beside it; the rows lie on
// four sides (`fourSides`) or on two opposite ones and none clear of the
// body's edge on the others. `laidU`, `laidV`: the pairs of facing rows
// (across u, across v) that are the part's.
bool RowsLaidAsTheType(const RowsBySide& r, bool fourSides, bool& laidU, bool& laidV) {
  const bool rows[4] = {r.count[0] >= 2, r.count[1] >= 2, r.count[2] >= 2, r.count[3] >= 2};
  const bool pairU = rows[0] && rows[1], pairV = rows[2] && rows[3];
  // Where two rows face each other, the others hold no row clear of the
  // body's edge.
  auto someRow = [&](int k) { return r.clear[k] >= 2 || r.count[k] >= 3; };
  const bool anyU = someRow(0) || someRow(1), anyV = someRow(2) || someRow(3);
  laidU = pairU && (fourSides ? pairV : !anyV);
  laidV = pairV && (fourSides ? pairU : !anyU);
  // (Two sides: one pair, not both.)
  return fourSides ? laidU && laidV : laidU != laidV;
}

// " (rows of ...)": the leads counted on each side; `key` and `def` say
// where they were counted.
std::string RowsText(const RowsBySide& r, const char* key, const char* def) {
  return VisionCheckDetail(key, def, {std::to_string(r.count[0]), std::to_string(r.count[1]),
                                      std::to_string(r.count[2]), std::to_string(r.count[3])});
}

// The leads of a dark body where no one level parts them from the ground
// (pixels of the square). On a grey ground, a row lying partly over
// something darker than it (a nozzle's rim): the leads stand brighter than
// what lies round them, and the square less its opening by a square a
// little wider than a lead keeps what is narrower than that and brighter
// than beside it, split where it stands clear of the ground's own ripple.
// On a white ground (`whiteLevel` >= 0), where the leads' dark edges join
// the body: over the nozzle's grey a lead is a bright face ringed by its
// edge (brighter than that level, apart from the white ground), over the
// white a dark silhouette (darker than it), apart from the body beyond its
// edge. Of either, what lies beyond the body's edge (a glint on the edge is
// no lead) and is no larger than a lead (not the ground, the nozzle or a
// glint along its ring) is gathered as GatherRowsBySide does. False where
// nothing is.
bool StandingLeadRows(const cv::Mat& grey, const cv::RotatedRect& body, double pixelsPerMm, int whiteLevel,
                      RowsBySide& rows) {
  thread_local cv::Mat opened, raised, mask, marks;
  // The blobs of the last picture `keepLeadSized` looked at.
  thread_local SquareLabels leadLabels;
  BlobRuns& blobs = leadLabels.blobs;
  cv::Mat& stats = leadLabels.stats;
  thread_local std::vector<uint8_t> tooLarge;
  const int side = 2 * static_cast<int>(0.5 * kRaisedLeadMm * pixelsPerMm) + 1;
  if (side < 5) return false;
  const double band = RowsEdgeBand(body);
  const cv::RotatedRect grown(body.center,
                              cv::Size2f(static_cast<float>(body.size.width + 2.0 * band),
                                         static_cast<float>(body.size.height + 2.0 * band)),
                              body.angle);
  cv::Point2f corners[4];
  grown.points(corners);
  cv::Point poly[4];
  for (int k = 0; k < 4; ++k) poly[k] = cv::Point(cvRound(corners[k].x), cvRound(corners[k].y));
  // Beyond the body's edge, the blobs no larger than a lead (within a
  // square twice that side, its area half of it). `clear`: the larger
  // blobs' pixels are cleared from `m` (else only marked in `tooLarge`).
  auto keepLeadSized = [&](cv::Mat& m, bool clear) {
    cv::fillConvexPoly(m, poly, 4, cv::Scalar(0));
    const int n = LabelBlobRuns(m, blobs, stats, leadLabels.centroids);
    leadLabels.count = n;
    tooLarge.assign(static_cast<size_t>(std::max(n, 1)), 0);
    bool any = false;
    for (int i = 1; i < n; ++i) {
      const int* st = stats.ptr<int>(i);
      if (st[cv::CC_STAT_AREA] <= 2 * side * side && st[cv::CC_STAT_WIDTH] <= 2 * side &&
          st[cv::CC_STAT_HEIGHT] <= 2 * side)
        continue;
      tooLarge[static_cast<size_t>(i)] = 1;
      any = true;
    }
    // The larger blobs' pixels cleared, run by run.
    if (any && clear)
      for (int y = 0; y < m.rows; ++y) {
        uint8_t* row = m.ptr<uint8_t>(y);
        for (int i = blobs.rowStart[static_cast<size_t>(y)]; i < blobs.rowStart[static_cast<size_t>(y) + 1]; ++i) {
          const LabelledRun& r = blobs.runs[static_cast<size_t>(i)];
          if (tooLarge[static_cast<size_t>(r.label)])
            std::memset(row + r.x0, 0, static_cast<size_t>(r.x1 - r.x0 + 1));
        }
      }
  };
  if (whiteLevel >= 0) {
    cv::compare(grey, whiteLevel, mask, cv::CMP_GT);
    keepLeadSized(mask, true);
    cv::compare(grey, whiteLevel, marks, cv::CMP_LE);
    keepLeadSized(marks, true);
    cv::bitwise_or(mask, marks, mask);
    GatherRowsBySide(mask, false, body, pixelsPerMm, rows);
  } else {
    // The opening with the square, its sides' pixels repeated beyond them
    // (the same as leaving out what lies beyond). A window of a larger
    // picture is the library's: it reads the pixels beyond the window.
    if (grey.isSubmatrix()) {
      const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
      cv::morphologyEx(grey, opened, cv::MORPH_OPEN, kernel, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
    } else {
      ErodeWithSquare(grey, opened, side);
      DilateWithSquare(opened, opened, side);
    }
    cv::subtract(grey, opened, raised);
    const int t = std::max(OtsuLevel(CountGreyLevels(raised)), static_cast<int>(kLeastLeadGap));
    cv::compare(raised, t, mask, cv::CMP_GT);
    // The blobs left once the larger ones are cleared are the same blobs,
    // in the same order, with the same measures: they are gathered from
    // these labels, the larger ones passed over.
    keepLeadSized(mask, false);
    GatherRowsBySide(mask, false, body, pixelsPerMm, rows, &leadLabels, &tooLarge);
  }
  return rows.Total() > 0;
}

// Rows of the other kind of part than the type's, each of a few leads at
// least (two leads on a side may be scraps of a row a level has mostly
// lost): on four sides for a type of two, on two opposite sides and none
// on the others for a type of four.
bool RowsOfTheOtherKind(const RowsBySide& r, bool fourSides) {
  bool laidU = false, laidV = false;
  if (!RowsLaidAsTheType(r, !fourSides, laidU, laidV)) return false;
  const bool used[4] = {laidU, laidU, laidV, laidV};
  for (int k = 0; k < 4; ++k)
    if (used[k] && r.count[k] < kLeastOtherRowLeads) return false;
  return true;
}

// The lead rows beside a body found alone (pixels of the square): on the
// ground's side of `level`, the greys beyond the ground's (farther from the
// body's), split where the leads part from the ground's spread, or on a
// white ground the marks darker than it; the blobs that do not reach the
// square's border and are more than specks, each taken by its centre in
// the body's frame. Where none lie beside the body, its pads under its edge
// (the ground's greys within its outline, each taken by the side it is
// nearest). A side has a row where two blobs or more lie beyond it (or
// under its edge) within the leads' reach and along it within the side;
// the rows must be on four sides (`fourSides`) or on two opposite ones and
// none clear of the body's edge on the others. Each row's span is centred
// on the body's side
// or, where the rows are lit only in part, each pair of facing rows lies on
// one comb of the lead pitch (FitLeadComb): the rows' leads facing each
// other and the body's middle on the comb. Where the rows so found are not
// the part's, a dark body's leads that stand brighter than what lies round
// them (StandingLeadRows) are judged alike; where they are, those leads
// must not lie in rows of the other kind. `rowsSeen`, where given, gets the
// rows beside each side as found before they are judged; `standingSeen`,
// where given, a dark body's standing leads (and the rows found are then
// judged alone). `h`: the counts of `grey`'s levels.
bool LeadRowsBesideBody(const cv::Mat& grey, const GreyHistogram& h, const cv::RotatedRect& body, bool darkBody,
                        bool fourSides, double pixelsPerMm, int level, std::string& why,
                        RowsBySide* rowsSeen = nullptr, RowsBySide* standingSeen = nullptr) {
  // `detail`: " (...)", as VisionCheckDetail writes it.
  auto refuse = [&](const std::string& detail) {
    why = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + detail;
    return false;
  };
  if (level < 0) return refuse(VisionCheckDetail(kDetailNoGroundKey, kDetailNoGroundText));
  GreyHistogram side{};
  for (int i = 0; i < 256; ++i)
    if (darkBody ? i > level : i <= level) side[static_cast<size_t>(i)] = h[static_cast<size_t>(i)];
  // The ground is the side's commonest grey; the leads lie beyond it,
  // split from the ground's own spread there.
  int ground = -1;
  for (int i = 0; i < 256; ++i)
    if (side[static_cast<size_t>(i)] > 0 && (ground < 0 || side[static_cast<size_t>(i)] > side[static_cast<size_t>(ground)]))
      ground = i;
  if (ground < 0) return refuse(VisionCheckDetail(kDetailNoGroundKey, kDetailNoGroundText));
  // The greys beyond the ground's (a lead brighter than a grey ground), or
  // where there are none (a white ground), those between the body's and
  // the ground's: a lead's dark mark on the white, apart from the body by
  // the lead's bright root. The body itself, and what is joined to its
  // edge, is one blob round the body's middle and is no lead.
  thread_local cv::Mat leads;
  bool found = false;
  // The leads lie beyond the ground's grey (not on a white ground).
  bool beyondGround = false;
  for (const bool beyond : {true, false}) {
    GreyHistogram part = side;
    for (int i = 0; i < 256; ++i)
      if ((darkBody ? i <= ground : i >= ground) == beyond) part[static_cast<size_t>(i)] = 0;
    const int t = OtsuLevel(part);
    const GreySplit groups = SplitAt(part, t);
    // The group farther from the ground: the leads.
    const bool brightLeads = darkBody == beyond;
    const uint64_t leadCount = brightLeads ? groups.brightCount : groups.darkCount;
    if (t <= 0 || t >= 255 || static_cast<double>(leadCount) < kSmallestPartPx ||
        std::fabs((brightLeads ? groups.brightMean : groups.darkMean) - ground) < kLeastLeadGap)
      continue;
    SplitSquare(grey, t, -1, !brightLeads, leads);
    found = true;
    beyondGround = beyond;
    break;
  }
  const double edgeBand = RowsEdgeBand(body);
  RowsBySide seen;
  if (found) GatherRowsBySide(leads, false, body, pixelsPerMm, seen);
  // No leads beside the body: pads under its edge (a white body whose
  // metal pads reach its sides from within), the ground's greys within the
  // body's outline, apart from the outline's own edge.
  if (seen.Total() == 0) {
    thread_local cv::Mat pads, inner;
    SplitSquare(grey, level, -1, !darkBody, pads);
    inner = cv::Mat::zeros(grey.size(), CV_8UC1);
    const cv::RotatedRect shrunk(body.center,
                                 cv::Size2f(static_cast<float>(std::max(0.0, body.size.width - 2.0 * edgeBand)),
                                            static_cast<float>(std::max(0.0, body.size.height - 2.0 * edgeBand))),
                                 body.angle);
    cv::Point2f corners[4];
    shrunk.points(corners);
    cv::Point poly[4];
    for (int k = 0; k < 4; ++k) poly[k] = cv::Point(cvRound(corners[k].x), cvRound(corners[k].y));
    cv::fillConvexPoly(inner, poly, 4, cv::Scalar(255));
    cv::bitwise_and(pads, inner, pads);
    GatherRowsBySide(pads, true, body, pixelsPerMm, seen);
  }
  if (rowsSeen) *rowsSeen = seen;
  // `detail`: why the rows are not the part's, where they are not.
  auto judge = [&](const RowsBySide& rows, std::string& detail) -> bool {
    bool laidU = false, laidV = false;
    if (!RowsLaidAsTheType(rows, fourSides, laidU, laidV)) {
      detail = RowsText(rows, kDetailRowsKey, kDetailRowsText);
      return false;
    }
    // Whole rows: each row's span centred on the body's side.
    const double tol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm) * kLeadRowCentreShare;
    double offMiddle = 0.0;
    const bool used[4] = {laidU, laidU, laidV, laidV};
    for (int k = 0; k < 4; ++k)
      if (used[k]) offMiddle = std::max(offMiddle, std::fabs(0.5 * (rows.lo[k] + rows.hi[k])));
    if (offMiddle <= tol) return true;
    // Rows lit in part: each pair of facing rows on one comb of the lead
    // pitch, the two rows' leads facing each other and the body's middle on
    // a tooth or half-way between two.
    const double agree = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
    const double leastPitch = std::max(4.0, kLeastPitchMm * pixelsPerMm);
    for (const int k : {0, 2}) {
      if (!used[k]) continue;
      const std::vector<double> pair[2] = {rows.places[k], rows.places[k + 1]};
      LeadComb comb;
      if (!FitLeadComb(pair, leastPitch, kLargestPitchMm * pixelsPerMm, comb)) {
        detail = VisionCheckDetail(kDetailNoPitchKey, kDetailNoPitchText, {DetailFigure(offMiddle / pixelsPerMm, 2)});
        return false;
      }
      if (0.5 * comb.pitch < kCombHalfPitchShare * agree) {
        detail =
            VisionCheckDetail(kDetailFinePitchKey, kDetailFinePitchText, {DetailFigure(offMiddle / pixelsPerMm, 2)});
        return false;
      }
      const double apartRows = std::fabs(comb.rowShift[0] - comb.rowShift[1]);
      if (apartRows > agree) {
        detail =
            VisionCheckDetail(kDetailFacingRowsKey, kDetailFacingRowsText, {DetailFigure(apartRows / pixelsPerMm, 2)});
        return false;
      }
      const double offTooth = std::min(std::fabs(comb.offset), 0.5 * comb.pitch - std::fabs(comb.offset));
      if (offTooth > agree) {
        detail = VisionCheckDetail(kDetailOffPitchKey, kDetailOffPitchText, {DetailFigure(offTooth / pixelsPerMm, 2)});
        return false;
      }
    }
    return true;
  };
  // A dark body's leads that stand brighter than what lies round them (on
  // a white ground, those brighter than half-way from the body's level to
  // the ground's grey, and the leads' silhouettes), judged alike where the
  // rows first seen are not the part's.
  const int whiteLevel = found && !beyondGround ? (level + ground) / 2 : -1;
  RowsBySide standing;
  bool standingMade = false;
  if (standingSeen && darkBody) {
    StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing);
    standingMade = true;
    *standingSeen = standing;
  }
  std::string detail;
  if (judge(seen, detail)) {
    // Where the rows first seen are the type's, the standing leads must not
    // be rows of the other kind (the rows the level lost joined to the
    // body).
    if (!darkBody || standingSeen) return true;
    StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing);
    if (!RowsOfTheOtherKind(standing, fourSides)) return true;
    return refuse(RowsText(standing, kDetailRowsKey, kDetailRowsText));
  }
  std::string ignored;
  if (darkBody && (standingMade || StandingLeadRows(grey, body, pixelsPerMm, whiteLevel, standing)) &&
      judge(standing, ignored))
    return true;
  return refuse(detail);
}

// The leads a type's own recogniser took together with the part's body:
// where the largest blob of what it found is a body of the package's size
// (the found-part check counts rows only where the blobs are alike leads,
// and a body is no lead), the other blobs beside its sides are the leads
// it saw. Where they lie in rows on the sides of the other kind of part
// (two opposite sides and none on the others for a type of four, four
// sides for a type of two), the part is not the type's. Where they are not
// rows as the type has them either (a few scraps, or none: the leads lie
// beyond the level, or are too fine for it), the lead rows beside the body
// in the grey square (LeadRowsBesideBody, on the ground's side of `level`)
// are asked the same, and so are a dark body's leads that stand brighter
// than what lies round them (StandingLeadRows). `greyCounts`: the counts
// of `grey`'s levels.
// `labelled`, where given, holds the blobs of `binary` as labelled before
// (or gets them where it holds none yet).
bool FoundLeadsOnTheTypesSides(const cv::Mat& binary, const cv::Mat& grey, const GreyHistogram& greyCounts,
                               bool darkBody, int level, bool fourSides,
                               const PartExpectation& expect, double pixelsPerMm, int bodyKernel, std::string& why,
                               SquareLabels* labelled = nullptr) {
  thread_local cv::Mat bodyAlone;
  thread_local std::vector<std::vector<cv::Point>> contours;
  if (bodyAlone.u && bodyAlone.u->refcount > 1) bodyAlone.release();
  cv::Rect box;
  KeepInnerPart(binary, bodyKernel, bodyAlone, nullptr, &box, labelled);
  OuterContoursOf(bodyAlone, contours, &box);
  if (contours.empty()) return true;
  const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);  // the library's, from the hull
  const double bl = std::max(body.size.width, body.size.height), bs = std::min(body.size.width, body.size.height);
  const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  auto near = [](double seen, double want) {
    return std::fabs(seen - want) <= kGroupBestFit * want + kPartSizeSlackPx;
  };
  if (!near(bl, L) || !near(bs, S)) return true;
  auto otherKind = [&](const RowsBySide& r) { return RowsOfTheOtherKind(r, fourSides); };
  RowsBySide seen;
  GatherRowsBySide(binary, false, body, pixelsPerMm, seen, labelled);
  const char* whereKey = kDetailRowsFoundKey;
  const char* whereText = kDetailRowsFoundText;
  if (!otherKind(seen)) {
    std::string ignored;
    seen = RowsBySide{};
    // Also the leads that stand brighter than what lies round them.
    RowsBySide standing;
    LeadRowsBesideBody(grey, greyCounts, body, darkBody, fourSides, pixelsPerMm, level, ignored, &seen, &standing);
    if (!otherKind(seen)) {
      if (!otherKind(standing)) return true;
      seen = standing;
    }
    whereKey = kDetailRowsGreyKey;
    whereText = kDetailRowsGreyText;
  }
  why = VisionCheckText(kCheckLeadsKey, kCheckLeadsText) + RowsText(seen, whereKey, whereText);
  return false;
}

namespace {

// The share of the part's pixels within `r` (a little enlarged) whose
// mirror through r's centre is part too: about 1 for a body alone or with
// leads all round, less where something is joined on one side.
double PointSymmetricShare(const cv::Mat& binary, const cv::RotatedRect& r) {
  if (binary.empty()) return 1.0;
  const double a = r.angle * CV_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
  const double hw = 0.55 * r.size.width, hh = 0.55 * r.size.height;
  const double cx = r.center.x, cy = r.center.y;
  const int x0 = std::max(0, static_cast<int>(cx - hw - hh)), x1 = std::min(binary.cols - 1, static_cast<int>(cx + hw + hh));
  const int y0 = std::max(0, static_cast<int>(cy - hw - hh)), y1 = std::min(binary.rows - 1, static_cast<int>(cy + hw + hh));
  long inside = 0, mirrored = 0;
  if (x1 < x0 || y1 < y0) return 1.0;
  // Each column's mirror (-1 beyond the picture), worked out once.
  thread_local std::vector<int> mirrorX;
  mirrorX.resize(static_cast<size_t>(x1 - x0 + 1));
  for (int x = x0; x <= x1; ++x) {
    const int mx = RoundHalfAway(2.0 * cx - x);
    mirrorX[static_cast<size_t>(x - x0)] = mx >= 0 && mx < binary.cols ? mx : -1;
  }
  // The columns whose mirror is `mirrorSum` less the column, one stretch
  // (xa..xb; none where xb < xa): there, sixteen pixels of a row and their
  // mirrors (sixteen of the mirror row taken backwards) are counted at a
  // time.
  int mirrorSum = -1;
  for (int x = x0; x <= x1 && mirrorSum < 0; ++x)
    if (mirrorX[static_cast<size_t>(x - x0)] >= 0) mirrorSum = mirrorX[static_cast<size_t>(x - x0)] + x;
  int xa = x0;
  while (xa <= x1 && (mirrorSum < 0 || mirrorX[static_cast<size_t>(xa - x0)] != mirrorSum - xa)) ++xa;
  int xb = xa - 1;
  while (xb + 1 <= x1 && mirrorX[static_cast<size_t>(xb + 1 - x0)] == mirrorSum - (xb + 1) &&
         mirrorSum - (xb + 1) >= 0)
    ++xb;
  // The first x of x0..x1 where `holds` does (x1 + 1 where none does), for
  // a test that fails up to some x and holds from there on.
  auto firstHolding = [&](auto holds) {
    int lo = x0, hi = x1 + 1;
    while (lo < hi) {
      const int mid = lo + (hi - lo) / 2;
      if (holds(mid))
        hi = mid;
      else
        lo = mid + 1;
    }
    return lo;
  };
  for (int y = y0; y <= y1; ++y) {
    const uint8_t* row = binary.ptr<uint8_t>(y);
    const int my = RoundHalfAway(2.0 * cy - y);
    const uint8_t* mirrorRow = my >= 0 && my < binary.rows ? binary.ptr<uint8_t>(my) : nullptr;
    const double dy = y - cy;
    // Within r along and across: each distance, worked out as for a single
    // pixel, only grows (or only shrinks) along the row, so the pixels
    // within both are one stretch of the row, found by halves.
    auto along = [&](int x) {
      const double dx = x - cx;
      return dx * ux + dy * uy;
    };
    auto across = [&](int x) {
      const double dx = x - cx;
      return -dx * uy + dy * ux;
    };
    int from = x0, to = x1;
    if (!std::isfinite(ux) || !std::isfinite(uy) || !std::isfinite(hw) || !std::isfinite(hh)) {
      // (No order to rely on: each pixel is tested.)
      for (int x = x0; x <= x1; ++x) {
        if (!row[x] || std::fabs(along(x)) > hw || std::fabs(across(x)) > hh) continue;
        ++inside;
        const int mx = mirrorX[static_cast<size_t>(x - x0)];
        if (mirrorRow && mx >= 0 && mirrorRow[mx]) ++mirrored;
      }
      continue;
    }
    if (ux >= 0) {
      from = std::max(from, firstHolding([&](int x) { return along(x) >= -hw; }));
      to = std::min(to, firstHolding([&](int x) { return along(x) > hw; }) - 1);
    } else {
      from = std::max(from, firstHolding([&](int x) { return along(x) <= hw; }));
      to = std::min(to, firstHolding([&](int x) { return along(x) < -hw; }) - 1);
    }
    if (uy <= 0) {
      from = std::max(from, firstHolding([&](int x) { return across(x) >= -hh; }));
      to = std::min(to, firstHolding([&](int x) { return across(x) > hh; }) - 1);
    } else {
      from = std::max(from, firstHolding([&](int x) { return across(x) <= hh; }));
      to = std::min(to, firstHolding([&](int x) { return across(x) < -hh; }) - 1);
    }
    auto count = [&](int x) {
      if (!row[x]) return;
      ++inside;
      const int mx = mirrorX[static_cast<size_t>(x - x0)];
      if (mirrorRow && mx >= 0 && mirrorRow[mx]) ++mirrored;
    };
    int x = from;
#if defined(__SSE2__)
    for (; x <= to && x < xa; ++x) count(x);
    for (const __m128i zero = _mm_setzero_si128(); x + 15 <= std::min(to, xb); x += 16) {
      const __m128i part = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), zero);
      const unsigned ground = static_cast<unsigned>(_mm_movemask_epi8(part));
      inside += __builtin_popcount(~ground & 0xFFFFu);
      if (!mirrorRow) continue;
      // The mirrors of x..x + 15 are mirrorSum - x down to mirrorSum - x - 15.
      __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mirrorRow + (mirrorSum - x - 15)));
      m = _mm_or_si128(_mm_slli_epi16(m, 8), _mm_srli_epi16(m, 8));
      m = _mm_shufflelo_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
      m = _mm_shufflehi_epi16(m, _MM_SHUFFLE(0, 1, 2, 3));
      m = _mm_shuffle_epi32(m, _MM_SHUFFLE(1, 0, 3, 2));
      const unsigned either = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(part, _mm_cmpeq_epi8(m, zero))));
      mirrored += __builtin_popcount(~either & 0xFFFFu);
    }
#endif
    for (; x <= to; ++x) count(x);
  }
  return inside > 0 ? static_cast<double>(mirrored) / static_cast<double>(inside) : 1.0;
}

}  // namespace

cv::RotatedRect RecognizeSpecialPart(smt::Machine& machine, int slot, const cv::Mat& image, int threshold, bool invert,
                                     int type, const std::string& packageName, double boxMm, double pixelsPerMm,
                                     double fullReference, double foldedReference, double& dXmm, double& dYmm,
                                     double& dAngle, bool binaryView, const PartExpectation& expect) {
  constexpr const char* who = "RecognizeSpecialPart";
  if (slot < 0 || slot >= kVisionSlotCount) {
    ReportBadValue(who, FieldOutOfRange("VisionMessages.c_ResultPictureField", "结果图片", 0, kVisionSlotCount - 1) +
                            " (" + std::to_string(slot) + ")");
    return NotFoundRect();
  }
  if (!CheckFrame(who, image) || !CheckThreshold(who, threshold)) return NotFoundRect();
  if (!std::isfinite(fullReference) || !std::isfinite(foldedReference)) {
    ReportBadValue(who, smt::platform::NumberRefusalText(VisionMessage("VisionMessages.c_ReferenceAngleField", "参考角度")));
    return NotFoundRect();
  }
  const SearchSquare sq = ComputeSearchSquare(image.cols, image.rows, boxMm, pixelsPerMm);
  if (!AcceptSquare(who, sq, boxMm, pixelsPerMm)) return NotFoundRect();
  const cv::Mat square = image(sq.rect);
  if (!IsKnownRecognizer(type, packageName)) {
    smt::platform::ShowMessage(smt::platform::WindowText("VisionMessagesConfig", "VisionMessages.c_NoSpecialFound", "没有找到特殊器件 !"), smt::platform::MsgButtons::Ok, smt::platform::MsgIcon::Warning);
    return NotFoundRect();
  }
  if (!expect.noPackage && !expect.SizeKnown() && NeedsPackageSize(type)) {
    // A part's terminal, half its body or an empty nozzle can pass for a
    // part of any size: without the package's size the look is refused.
    CLogFile::Instance().Write(true, "%s: %s: %s", who, VisionCheckText(kCheckNotFoundKey, kCheckNotFoundText).c_str(),
                               VisionCheckText(kCheckNoSizeKey, kCheckNoSizeText).c_str());
    thread_local cv::Mat noSizeColour;
    PublishVisionResult(machine, slot, AsColour(square, noSizeColour), [](cv::Mat& picture) { DrawError(picture); });
    return NotFoundRect();
  }
  // The type's recogniser on the square as thresholded; when that gives no
  // sound result, once more on the square smoothed and evenly lit (noise, a
  // lighting ramp that carries a fixed level across the part, a low
  // contrast). A
  // result is only taken when it agrees with the square (PartCheck.h).
  cv::RotatedRect rect = NotFoundRect();
  std::string reason;
  PreparedSquare shown;
  // The two looks' pictures, kept per thread from one frame to the next.
  thread_local PrepareBuffers firstBuffers, secondBuffers;
  thread_local cv::Mat colour;
  const bool chipTurn = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance;
  // The type's result on a prepared square and its check; the found part
  // (centre and turn the finer measure's) or not found with the reason.
  // The last look takes the part apart from what reaches the square's
  // border (and, for a part of one body, from its lead shadows):
  // KeepInnerPart, applied to every square that look judges.
  enum class Inner { All, Border, Body };
  Inner inner = Inner::All;
  // The disc that opens the body: an eighth of the package's short side,
  // and a fifth where that leaves the body's outline uneven (leads, and
  // their shadows, are narrower than a fifth). The body alone that a chip's
  // result is held to is opened with the smaller one.
  const double shortSidePx = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  const int checkKernel = 2 * static_cast<int>(kBodyDiscShares[0] * shortSidePx) + 1;
  int bodyKernel = checkKernel;
  const bool bodyAgainstGround = chipTurn && expect.SizeKnown() &&
                                 std::max(expect.lengthMm, expect.widthMm) >= 1.6 * std::min(expect.lengthMm, expect.widthMm);
  // The part taken apart (KeepInnerPart) of a look's square, in memory
  // kept per thread: a look found holds its own (its body alone is looked
  // at again below, as it was made), the next look takes memory no look
  // holds.
  thread_local std::array<cv::Mat, 4> innerBinaries;
  auto unheldInner = [&]() -> cv::Mat& {
    for (cv::Mat& m : innerBinaries)
      if (!m.u || m.u->refcount <= 1) return m;
    innerBinaries[0].release();
    return innerBinaries[0];
  };
  // The recogniser and check a look runs: the type's own, or a body's
  // where a part with leads is measured by its body alone (below).
  int lookType = type;
  // The package's long side at the camera's scale.
  const double longSidePx = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
  // An outline clearly larger than the package: something of the part's
  // grey is joined to it.
  auto largerThanPackage = [&](const cv::RotatedRect& o) {
    const double l = std::max(o.size.width, o.size.height), s = std::min(o.size.width, o.size.height);
    return l > (1.0 + kGroupBestFit) * longSidePx + kPartSizeSlackPx ||
           s > (1.0 + kGroupBestFit) * shortSidePx + kPartSizeSlackPx;
  };
  // ... or wider than the package across by more than an outline's slack
  // (a sliver of the tip a few pixels wide joined to a long side).
  auto widerThanPackage = [&](const cv::RotatedRect& o) {
    return std::min(o.size.width, o.size.height) > shortSidePx + kPartSizeSlackPx;
  };
  // The last result `evaluate` gave was a body measured from its straight
  // end (its turn is its long sides' already).
  bool joinedLook = false;
  // A narrow chip (the long edges' measure needs a narrowed reach) whose
  // looks are refused with an outline larger than the package: the nozzle
  // tip's sliver joined to a long side. The type's results there, each with
  // its square, are where the body fitted to the grey picture starts from
  // (below).
  const bool narrowChip = chipTurn && expect.SizeKnown() && shortSidePx < kChipEdgeLeastWidthReaches * kChipEdgeReachPx;
  struct JoinedStart {
    cv::RotatedRect r;
    cv::Mat binary;
  };
  std::vector<JoinedStart> joinedStarts;
  // ... and the type's looks the checks pass but whose outline, larger than
  // the package by the tip's sliver joined to a long side, the looks at
  // the groups of grey drop, or that the checks refuse with an outline
  // wider than the package by a narrower sliver: tried after those.
  std::vector<JoinedStart> droppedStarts;
  // The type's recogniser and its check on a square judged to hold a part
  // (as `evaluate` takes it apart): the found part or not found with the
  // reason; `outline` gets the found part's outline.
  // `labels`: the blobs of `prepared`'s binary as labelled before (or to
  // be kept), where given. `within`: where given, the smallest rectangle
  // round every part pixel of `prepared`'s binary.
  auto judge = [&](const PreparedSquare& prepared, std::string& why, cv::RotatedRect& outline,
                   SquareLabels* labels, const cv::Rect* within) -> cv::RotatedRect {
    cv::RotatedRect r = DispatchRecognizer(prepared.binary, lookType, packageName, nullptr, within);
    if (IsNotFound(r)) {
      why = VisionCheckText(kCheckTypeFoundNothingKey, kCheckTypeFoundNothingText);
      return NotFoundRect();
    }
    // A result as large as the searched square is the square itself (the
    // threshold let the background through): nothing was found.
    if (FillsSquare(r, sq.side)) {
      why = SquareVerdictText(SquareVerdict::Ground);
      return NotFoundRect();
    }
    // Chips: the turn to a fraction of a pixel step (the size stays, so the
    // square's own size is judged first), weighing each pixel by its grey
    // between part and ground: not where the part is a band between two
    // other groups of grey, nor on a body taken apart from its lead shadows
    // (their grey lies along its edges).
    if (chipTurn && prepared.upper < 0 && inner == Inner::All)
      RefineTurnByMoments(prepared.weigh.empty() ? prepared.grey : prepared.weigh, prepared.binary, r);
    // The square's blobs, labelled once for the checks below (kept in
    // `labels` where given, for later looks at the square).
    thread_local SquareLabels judgedLabels;
    SquareLabels& blobs = labels ? *labels : judgedLabels;
    if (!labels) judgedLabels.count = -1;
    if (blobs.count < 0) blobs.count = LabelBlobRuns(prepared.binary, blobs.blobs, blobs.stats, blobs.centroids);
    const LabelledSquare labelled{&blobs.blobs, &blobs.stats, &blobs.centroids, blobs.count};
    PartVerdict check = CheckFoundPart(prepared.binary, r, lookType, packageName, pixelsPerMm, expect, &labelled);
    // A chip's body joined at one end to something of its grey (a nozzle's
    // rim): the type's result is the outline of both; the body measured
    // from its straight edges and the package's length is the result where
    // it passes the check itself.
    if (!check.sound && chipTurn && lookType == type && check.bodyByEdges) {
      cv::RotatedRect body = r;
      double turn = std::fmod(check.body.angle - r.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      body.angle = static_cast<float>(r.angle + turn);
      body.center = check.body.center;
      const float bl = std::max(check.body.size.width, check.body.size.height);
      const float bs = std::min(check.body.size.width, check.body.size.height);
      body.size = r.size.width >= r.size.height ? cv::Size2f(bl, bs) : cv::Size2f(bs, bl);
      PartVerdict again =
          CheckFoundPart(prepared.binary, body, lookType, packageName, pixelsPerMm, expect, &labelled);
      if (again.sound) {
        r = body;
        check = std::move(again);
      }
    }
    // A body whose far end, and its long sides next to it, are joined to
    // something of its grey (the nozzle's rim or disc behind a part that
    // overhangs it): the outline of the two is larger than the package.
    // The last look measures the body from its straight end and the long
    // sides that run on from it (JoinedBody.h); that measure is held steady
    // against the level as any result is.
    const bool lookChip =
        lookType == kRecogGeneral || lookType == kRecogResistance || lookType == kRecogCapacitance;
    if (!check.sound && inner == Inner::Body && lookChip && expect.SizeKnown() && largerThanPackage(check.outline)) {
      const JoinedBodyMeasure joined = MeasureJoinedBody(prepared.binary, longSidePx, shortSidePx);
      if (joined.found) {
        r = joined.body;
        check.outline = joined.body;
        check.sound = true;
        joinedLook = true;
      }
    }
    if (!check.sound && narrowChip && lookType == type && largerThanPackage(check.outline) &&
        joinedStarts.size() < kMostJoinedStarts)
      joinedStarts.push_back({r, prepared.binary.clone()});
    else if (!check.sound && narrowChip && lookType == type && widerThanPackage(check.outline) &&
             droppedStarts.size() < kMostJoinedStarts)
      droppedStarts.push_back({r, prepared.binary.clone()});
    if (!check.sound) {
      why = check.reason;
      return NotFoundRect();
    }
    // A chip's body taken apart from its lead shadows: its outline is the
    // body's alone. Where it is larger than the package (shadows the disc
    // did not open away on a side) and the body's own straight edges put
    // its middle elsewhere, or none is straight there, it is not.
    if (chipTurn && inner == Inner::Body && !joinedLook && check.centreOffEdges) {
      why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
            VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
      return NotFoundRect();
    }
    // A chip's body alone (KeepInnerPart), where it has the package's
    // size, is a second measure of the centre and turn that lead shadows
    // or a ring of another grey beside the body do not move: the result
    // found with them must agree with it.
    // Where the outline found is larger than the package and its own
    // straight edges do not show its middle (PartVerdict::centreOffEdges:
    // lead shadows along its sides), the body alone is the only measure of
    // the centre, whatever lies beside the part: without one that shows
    // it, the look is not found.
    const bool bodyMeasures = prepared.weigh.empty() && prepared.upper < 0;
    if (chipTurn && inner == Inner::All && expect.SizeKnown() && (bodyMeasures || check.centreOffEdges)) {
      thread_local cv::Mat bodyBinary;
      if (bodyBinary.u && bodyBinary.u->refcount > 1) bodyBinary.release();
      cv::Rect box;
      KeepInnerPart(prepared.binary, checkKernel, bodyBinary, nullptr, &box, &blobs);
      thread_local std::vector<std::vector<cv::Point>> contours;
      OuterContoursOf(bodyBinary, contours, &box);
      bool centreShown = !check.centreOffEdges;
      if (!contours.empty()) {
        const cv::RotatedRect body = MinAreaRectOfContour(contours[0]);
        const double bl = std::max(body.size.width, body.size.height);
        const double bs = std::min(body.size.width, body.size.height);
        const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
        const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
        // Only a body of the package's size is a measure (not one joined
        // to a nozzle tip or anything else of its grey).
        auto near = [](double seen, double want) {
          return std::fabs(seen - want) <= kGroupBestFit * want + kPartSizeSlackPx;
        };
        if (near(bl, L) && near(bs, S)) {
          const double off = std::hypot(body.center.x - r.center.x, body.center.y - r.center.y);
          const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
          double turned = std::fmod(std::fabs(static_cast<double>(body.angle) - r.angle), 90.0);
          turned = std::min(turned, 90.0 - turned);
          // The smallest rectangle round whole pixels snaps its turn by up
          // to a pixel or two over the length.
          const double turnTol = std::max(kTurnAgreementDeg, std::atan2(3.0, bl) * 180.0 / CV_PI);
          if (bodyMeasures && (off > offTol || (bs >= 8.0 && turned > turnTol))) {
            why = VisionCheckText(off > offTol ? kCheckCentreKey : kCheckTurnKey,
                                  off > offTol ? kCheckCentreText : kCheckTurnText) +
                  VisionCheckDetail(kDetailBodyAloneKey, kDetailBodyAloneText,
                                    {DetailFigure(off / pixelsPerMm, 2), DetailFigure(turned, 2)});
            return NotFoundRect();
          }
          // The body alone shows the middle where its centre is the found
          // one and, larger than the package (shadows the disc left on it),
          // where its own straight edges put its middle there too.
          if (check.centreOffEdges)
            centreShown = off <= offTol &&
                          !CheckFoundPart(bodyBinary, r, lookType, packageName, pixelsPerMm, expect).centreOffEdges;
        }
      }
      if (!centreShown) {
        why = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
              VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
        return NotFoundRect();
      }
    }
    outline = check.outline;
    // Leads and balls on all sides: the sharpest corners agree with the
    // outline of them all, which is the finer of the two.
    if (TakesOutline(lookType)) {
      double turn = std::fmod(check.outline.angle - r.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      r.center = check.outline.center;
      r.angle = static_cast<float>(r.angle + turn);
    }
    if (TakesOutlineTurn(lookType, packageName)) {
      double turn = std::fmod(check.outline.angle - r.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      r.angle = static_cast<float>(r.angle + turn);
    }
    if (check.measured) {
      r.center = check.measure.center;
      r.angle = check.measure.angle;
    }
    return r;
  };
  // A part that is no chip is judged on its binary square alone, whether
  // the square is the whole one or the part apart from the border: the
  // recogniser and its check read nothing else. Where the last looks take
  // the part apart from the border (lead rows, below), the whole square's
  // results are kept with their squares for this recognition: a look apart
  // from the border at the same pixels (nothing reached the border) takes
  // the result made before, the same to the bit, where its square's own
  // verdict lets it be judged at all.
  const bool bordersLooked = expect.SizeKnown() && (type == kRecogFootEdge1 || type == kRecogFootEdge2 ||
                                                    type == kRecogFootEdge4);
  struct Judged {
    int lookType;
    cv::RotatedRect r, outline;
    bool outlineSet;
    std::string why;
  };
  constexpr size_t kJudgedMost = 8;
  thread_local std::array<cv::Mat, kJudgedMost> judgedBinaries;
  std::vector<Judged> judged;
  // `bodyOut`: where given, gets the square's body alone where the look
  // takes it apart from its lead shadows (Inner::Body, at `bodyKernel`).
  // `labels`: where given, the blobs of `given`'s binary as labelled by an
  // earlier look at the same square, or kept for a later one.
  auto evaluate = [&](const PreparedSquare& given, std::string& why, cv::RotatedRect* outline = nullptr,
                      cv::Mat* bodyOut = nullptr, SquareLabels* labels = nullptr) -> cv::RotatedRect {
    joinedLook = false;
    PreparedSquare innerSquare;
    // The part taken apart as its rows' runs, and its blobs labelled from
    // them for the judging below; the smallest rectangle round it.
    thread_local PixelRuns innerRuns;
    thread_local SquareLabels innerLabels;
    cv::Rect innerBox;
    if (inner != Inner::All) {
      innerSquare = given;
      cv::Mat& innerBinary = unheldInner();
      uint64_t kept = 0;
      const uint64_t removed = KeepInnerPart(given.binary, inner == Inner::Body ? bodyKernel : 0, innerBinary, &kept,
                                             &innerBox, labels, &innerRuns);
      innerSquare.binary = innerBinary;
      if (bodyOut && inner == Inner::Body) *bodyOut = innerBinary;
      SquareEvidence& e = innerSquare.evidence;
      e.partKept = kept;
      e.partBefore = e.partBefore > removed ? e.partBefore - removed : 0;
      e.edgeCover = 0.0;
      // A long chip's body alone against the ground round it, where the
      // square's part side reached its border (a bright tip beyond the
      // ground at the corners, neither body nor ground): taken only where
      // the two stand far apart.
      if (bodyAgainstGround && inner == Inner::Body && given.evidence.edgeCover > 0.0) {
        const GreySplit alone = BodyAgainstGround(given.grey, innerBinary, given.binary);
        if (alone.Separation() >= kBodyAloneLeastSeparation) e.split = alone;
      }
    }
    const PreparedSquare& prepared = inner != Inner::All ? innerSquare : given;
    const SquareVerdict verdict = JudgeSquare(prepared.evidence);
    if (verdict != SquareVerdict::Part) {
      why = SquareVerdictText(verdict);
      return NotFoundRect();
    }
    const bool squareAlone = !chipTurn && inner != Inner::Body;
    if (squareAlone && inner == Inner::Border)
      for (size_t i = 0; i < judged.size(); ++i)
        if (judged[i].lookType == lookType && SamePixels(judgedBinaries[i], prepared.binary)) {
          if (IsNotFound(judged[i].r)) why = judged[i].why;
          if (outline && judged[i].outlineSet) *outline = judged[i].outline;
          return judged[i].r;
        }
    // The look's result as `judge` gives it, kept where its square is.
    auto keep = [&](const cv::RotatedRect& result, const std::string& text, const cv::RotatedRect* found) {
      if (!squareAlone || inner != Inner::All || !bordersLooked || judged.size() >= kJudgedMost) return;
      prepared.binary.copyTo(judgedBinaries[judged.size()]);
      judged.push_back({lookType, result, found ? *found : cv::RotatedRect(), found != nullptr, text});
    };
    std::string judgedWhy;
    cv::RotatedRect judgedOutline;
    if (inner != Inner::All)
      innerLabels.count = LabelRunRows(innerRuns, innerLabels.blobs, innerLabels.stats, innerLabels.centroids);
    const cv::RotatedRect result = judge(prepared, judgedWhy, judgedOutline, inner == Inner::All ? labels : &innerLabels,
                                         inner == Inner::All ? nullptr : &innerBox);
    const bool found = !IsNotFound(result);
    keep(result, judgedWhy, found ? &judgedOutline : nullptr);
    if (!found) why = judgedWhy;
    if (found && outline) *outline = judgedOutline;
    return result;
  };
  // The smoothed look reaches parts of little contrast against noise: what
  // it finds must stay where it is when the level moves a little towards
  // either group (where the checks take the part at that level too). Noise
  // at the part's edge that the level happens to split one way moves the
  // result when it splits the other way.
  thread_local PrepareBuffers shiftedBuffers;
  // The squares split at the shifted levels of a square kept in this
  // recognition (`made` below), with their blobs once labelled: the next
  // look at the same square (the last looks, once per inner look and disc)
  // holds its result against the same shifted squares, which are taken as
  // made the first time (a few squares' worth of memory per thread: a
  // recognition's looks shift the levels of three squares or so, two
  // levels each; beyond the kept ones, shifted squares are made as
  // before). `steadyAt`: the kept square `steady` is asked about (its
  // place in `made`), -1 where it is none.
  struct ShiftedSquare {
    int at = -1, level = -1, upper = -1;
    bool dark = false;
    cv::Mat binary;
    SquareLabels labels;
  };
  constexpr size_t kShiftedMost = 8;
  thread_local std::array<ShiftedSquare, kShiftedMost> shiftedMade;
  size_t shiftedCount = 0;
  int steadyAt = -1;
  // The part's side: the operator's, or read from the square's border where
  // the operator's settings do not fit the picture (below).
  bool dark = invert;
  // The result is compared where it is finer than a pixel (chips' turns
  // from their moments, the types that take the outline), else the outline
  // (the other types' own results step by whole pixels).
  const bool fineResult = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                          TakesOutline(type);
  const double steadyPx = std::max(kSteadyPx, kSteadyMm * pixelsPerMm);
  // The types whose part is one body the package's size is of (chips, a
  // diode): a nozzle tip of another grey beside it is looked at apart. The
  // other types' outlines hold leads, balls or marks beyond a body, whose
  // size the package does not give.
  const bool oneBody = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                       type == kRecogDiode;
  // The types of leads or balls round a body (not a ball grid's mark, whose
  // result lies off the body's middle): a look whose body beside its leads
  // tells another turn or middle is not taken (BodyBesideLeadsDisagrees).
  const bool bodyBeside = type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4 ||
                          type == kRecogBga4PointAngle || type == kRecogBga4Chamfer || type == kRecogBga1Chamfer ||
                          type == kRecogBgaOther;
  auto apart = [&](const cv::RotatedRect& a, const cv::RotatedRect& b, double* movedOut = nullptr,
                   double* turnedOut = nullptr) {
    const double moved = std::hypot(a.center.x - b.center.x, a.center.y - b.center.y);
    double turned = std::fmod(std::fabs(static_cast<double>(a.angle) - b.angle), 90.0);
    turned = std::min(turned, 90.0 - turned);
    if (movedOut) *movedOut = moved;
    if (turnedOut) *turnedOut = turned;
    return moved > steadyPx || turned > kSteadyDeg;
  };
  // `upperGap`: the gap between the groups either side of the band's far
  // end, where the part is a band of grey levels (moved too).
  // `result`: the look's result, `r`: what is compared (the result or the
  // outline, above).
  // `finer`: where given, for the types whose result is the outline's
  // smallest rectangle, gets the result turned by its moments where only
  // that measure holds the look steady (below).
  auto steady = [&](const PreparedSquare& prepared, const cv::RotatedRect& result, const cv::RotatedRect& r,
                    std::string& why, double upperGap = 0.0, cv::RotatedRect* finer = nullptr) -> bool {
    const double gap = prepared.evidence.split.brightMean - prepared.evidence.split.darkMean;
    // The result's turn from the moments of the part's picture, weighed
    // by the grey (RefineTurnByMoments): it follows the edges to a fraction
    // of a pixel where the smallest rectangle snaps by whole pixels at its
    // corners (a nearly square outline turned near 45 degrees).
    // (Worked out only where the rectangles' turns do not hold the look.)
    const bool rectangleTurn = finer != nullptr && TakesOutline(lookType);
    cv::RotatedRect byMoments = result;
    // Each shifted level's result against this one's: by the rectangles'
    // turns, or by the moments' at both levels. `turnAlone`: a look that
    // is not steady moved no farther than it may, it only turned.
    auto shiftedAlike = [&](bool moments, bool& turnAlone) -> bool {
      const cv::RotatedRect& base = moments ? byMoments : r;
      for (const bool far : {false, true}) {
        if (far && prepared.upper < 0) break;
        const int step = std::max(1, static_cast<int>(std::lround(kLevelShiftShare * (far ? upperGap : gap))));
        for (const int shift : {-step, step}) {
          const int level = prepared.level + (far ? 0 : shift);
          const int upper = prepared.upper < 0 ? -1 : prepared.upper + (far ? shift : 0);
          if (level < 0 || level > 254 || (prepared.upper >= 0 && (upper < 0 || upper > 254 || upper == level)))
            continue;
          PreparedSquare shifted;
          shifted.grey = prepared.grey;
          ShiftedSquare* kept = nullptr;
          if (steadyAt >= 0) {
            for (size_t i = 0; i < shiftedCount && !kept; ++i) {
              ShiftedSquare& m = shiftedMade[i];
              if (m.at == steadyAt && m.level == level && m.upper == upper && m.dark == dark) kept = &m;
            }
            if (!kept && shiftedCount < kShiftedMost) {
              kept = &shiftedMade[shiftedCount++];
              if (kept->binary.u && kept->binary.u->refcount > 1) kept->binary.release();
              SplitSquare(prepared.grey, level, upper, dark, kept->binary);
              kept->at = steadyAt;
              kept->level = level;
              kept->upper = upper;
              kept->dark = dark;
              kept->labels.count = -1;
            }
          }
          if (kept) {
            shifted.binary = kept->binary;
          } else {
            SplitSquare(prepared.grey, level, upper, dark, shiftedBuffers.binary);
            shifted.binary = shiftedBuffers.binary;
          }
          shifted.evidence = prepared.evidence;
          shifted.level = level;
          shifted.upper = upper;
          shifted.weigh = prepared.weigh;
          std::string ignored;
          cv::RotatedRect o = NotFoundRect();
          const cv::RotatedRect found =
              evaluate(shifted, ignored, &o, nullptr, kept ? &kept->labels : nullptr);
          if (IsNotFound(found) || fineResult) o = found;
          // A shifted level the checks refuse gives no measure to compare.
          if (IsNotFound(o)) continue;
          if (moments) RefineTurnByMoments(prepared.grey, shifted.binary, o);
          double moved = 0, turned = 0;
          if (apart(o, base, &moved, &turned)) {
            // The outline stands in for a result that steps by whole pixels:
            // its smallest rectangle snaps at the corners, a lead's tip comes
            // and goes with the level. Where the result found at the shifted
            // level stays with this one all the same, what the look gives
            // does not hang on the level.
            if (!fineResult && !apart(found, result)) continue;
            why = VisionCheckText(kCheckUnsteadyKey, kCheckUnsteadyText) +
                  VisionCheckDetail(kDetailGreyLevelsKey, kDetailGreyLevelsText,
                                    {DetailFigure(shift, 0, true), DetailFigure(moved / pixelsPerMm, 2),
                                     DetailFigure(turned, 2)});
            turnAlone = moved <= steadyPx;
            return false;
          }
        }
      }
      return true;
    };
    bool turnAlone = false;
    if (shiftedAlike(false, turnAlone)) return true;
    // A look refused for its rectangle's turn alone, where the moments
    // measure the turn (a part not too nearly square for them): that
    // measure at every shifted level as at this one. Where it holds the
    // look steady, the look's turn is the moments'.
    if (!rectangleTurn || !turnAlone) return false;
    RefineTurnByMoments(prepared.grey, prepared.binary, byMoments);
    if (byMoments.angle == result.angle) return false;
    std::string rectangleWhy = why;
    bool ignored = false;
    if (!shiftedAlike(true, ignored)) {
      why = rectangleWhy;
      return false;
    }
    *finer = byMoments;
    return true;
  };
  // How far a found outline's sides are from the package's (the larger
  // share of the two); 0 where the package's size is not known.
  auto misfit = [&](const cv::RotatedRect& o) {
    if (!expect.SizeKnown()) return 0.0;
    const double l = std::max(o.size.width, o.size.height), s = std::min(o.size.width, o.size.height);
    const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
    const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
    return std::max(std::fabs(l - L) / L, std::fabs(s - S) / S);
  };
  // The two looks at a square of three groups of grey, kept per thread.
  thread_local cv::Mat groupBinary[2];
  struct Look {
    cv::RotatedRect r;
    double misfit;
    PreparedSquare prepared;
    bool joined = false;
    bool larger = false;  // its outline is larger than the package
    cv::Mat body;         // the square's body alone, where the look made it
    int at = -1;          // its square's place in `made` (below), -1: none
  };
  // The result taken was a body measured from its straight end.
  bool rectJoined = false;
  // The body alone of the square taken (empty where its look did not make
  // it) and the disc it was opened with.
  cv::Mat shownBody;
  int shownBodyKernel = 0;
  // The place in `made` (below) of the square taken, -1 where it is none.
  int shownAt = -1;
  // What a look works out from its square alone, whatever the part's inner
  // look and disc: the groups of grey on either side of its level, and the
  // chip's grey on the ground. Per square kept in this recognition (`made`
  // below, by its place there): a later look at the same square (the last
  // looks, once per disc) takes them as made the first time.
  constexpr size_t kMadeMost = 6;
  struct SquareGroups {
    bool groundDone = false, weighed = false;
    bool partDone = false;
    int between = -1;
    GreySplit groups;
  };
  std::array<SquareGroups, kMadeMost + 1> madeGroups{};
  thread_local std::array<cv::Mat, kMadeMost + 1> madeWeigh;
  // ... and its blobs, labelled once (its binary is not written over while
  // it is kept).
  thread_local std::array<SquareLabels, kMadeMost + 1> madeLabels;
  for (SquareLabels& l : madeLabels) l.count = -1;
  // `madeAt`: the square's place in `made`, -1 where it is not kept.
  auto attempt = [&](PreparedSquare prepared, bool smoothed, int madeAt) -> bool {
    if (shown.binary.empty()) shown = prepared;
    if (!reason.empty()) reason += "; ";
    std::string why;
    std::vector<Look> found;
    const bool evident = JudgeSquare(prepared.evidence) == SquareVerdict::Part && oneBody;
    const double groundMean = dark ? prepared.evidence.split.brightMean : prepared.evidence.split.darkMean;
    // A chip's turn is weighed on the grey of its edge against the ground:
    // where the ground's side holds a second group (a nozzle tip beside the
    // chip, of a grey between the two), against the grey beside each edge.
    // Only a look at the whole square weighs it (a body taken apart from
    // its lead shadows has their grey along its edges): the last looks do
    // not work the weights out.
    thread_local cv::Mat unionWeigh;
    SquareGroups own;
    SquareGroups& groupsOf = madeAt >= 0 ? madeGroups[static_cast<size_t>(madeAt)] : own;
    cv::Mat& weigh = madeAt >= 0 ? madeWeigh[static_cast<size_t>(madeAt)] : unionWeigh;
    if (evident && chipTurn && expect.SizeKnown() && inner == Inner::All) {
      GreySplit groundGroups;
      if (!groupsOf.groundDone && SideSplit(prepared.grey, prepared.histogram, prepared.level, dark, false, groundGroups) >= 0) {
        if (weigh.u && weigh.u->refcount > 1) weigh.release();
        const double partMean = dark ? prepared.evidence.split.darkMean : prepared.evidence.split.brightMean;
        // The ground proper: the ground side's group farther from the part.
        const double ground = dark ? groundGroups.brightMean : groundGroups.darkMean;
        CoverOnGround(prepared.grey, prepared.binary, partMean, ground, dark, weigh);
        groupsOf.weighed = true;
      }
      groupsOf.groundDone = true;
      if (groupsOf.weighed) prepared.weigh = weigh;
    }
    {
      cv::RotatedRect outline;
      cv::Mat body;
      const cv::RotatedRect r =
          evaluate(prepared, why, &outline, &body, madeAt >= 0 ? &madeLabels[static_cast<size_t>(madeAt)] : nullptr);
      const bool joined = joinedLook;
      cv::RotatedRect taken = r;
      steadyAt = madeAt;
      if (!IsNotFound(r) && (!smoothed || steady(prepared, r, fineResult ? r : outline, why, 0.0, &taken)))
        found.push_back({taken, misfit(outline), prepared, joined, largerThanPackage(outline), body, madeAt});
      steadyAt = -1;
    }
    // Three groups of grey (the ground and two on the part's side): the
    // part may be either of the two, or both together. Each is looked at;
    // they must find the part at one place, or one of them must have the
    // package's size where the others do not (the part without the nozzle
    // tip beside it).
    // Where the look found the part at the package's size, nothing of
    // another grey lies beside it to speak of; the groups are looked at
    // where it did not, or found it larger or smaller.
    const bool fits = !found.empty() && found[0].misfit <= kPackageFit;
    // Only the package's size tells which of the looks is the part.
    if (evident && !fits && expect.SizeKnown() && !groupsOf.partDone) {
      groupsOf.between = SideSplit(prepared.grey, prepared.histogram, prepared.level, dark, true, groupsOf.groups);
      groupsOf.partDone = true;
    }
    const int between = evident && !fits && expect.SizeKnown() ? groupsOf.between : -1;
    const GreySplit groups = groupsOf.groups;
    if (between >= 0) {
      // The group nearer the ground's grey and the one farther from it.
      const uint64_t nearCount = dark ? groups.brightCount : groups.darkCount;
      const uint64_t farCount = dark ? groups.darkCount : groups.brightCount;
      const double groupGap = groups.brightMean - groups.darkMean;
      // The far group's look weighs each pixel at the part's edge by how
      // much of it the part covers, against what lies beside it there: the
      // ground, or the near group (a nozzle tip's grey beside the part
      // would weigh as part of it against the ground).
      thread_local cv::Mat mapped, partMask;
      if (mapped.u && mapped.u->refcount > 1) mapped.release();
      const double farMean = dark ? groups.darkMean : groups.brightMean;
      SplitSquare(prepared.grey, between, -1, dark, partMask);
      CoverOnGround(prepared.grey, partMask, farMean, groundMean, dark, mapped);
      for (const bool band : {false, true}) {
        PreparedSquare c;
        c.grey = band ? prepared.grey : mapped;
        c.level = band ? prepared.level : between;
        c.upper = band ? between : -1;
        cv::Mat& bin = groupBinary[band ? 1 : 0];
        if (bin.u && bin.u->refcount > 1) bin.release();
        SplitSquare(c.grey, c.level, c.upper, dark, bin);
        c.binary = bin;
        c.evidence.split = band ? prepared.evidence.split : groups;
        c.evidence.partBefore = band ? nearCount : farCount;
        c.evidence.partKept = static_cast<uint64_t>(cv::countNonZero(bin));
        c.evidence.edgeCover = EdgeCover(bin);
        std::string groupWhy;
        cv::RotatedRect outline;
        cv::Mat body;
        const cv::RotatedRect r = evaluate(c, groupWhy, &outline, &body);
        const bool joined = joinedLook;
        // A look whose outline is not the package's size is dropped below
        // whether it is steady or not: it is not held to the level.
        if (!IsNotFound(r) && misfit(outline) <= kGroupBestFit && steady(c, r, fineResult ? r : outline, groupWhy, groupGap))
          found.push_back({r, misfit(outline), c, joined, false, body});
      }
    }
    // Of three groups, a look whose outline is larger or smaller than the
    // package holds a group that is not the part's (a nozzle tip's edge
    // beside it) or misses one of the part's.
    if (between >= 0 && expect.SizeKnown() && narrowChip && lookType == type)
      for (const Look& l : found)
        if (l.misfit > kGroupBestFit && l.larger && droppedStarts.size() < kMostJoinedStarts)
          droppedStarts.push_back({l.r, l.prepared.binary.clone()});
    if (between >= 0 && expect.SizeKnown())
      found.erase(std::remove_if(found.begin(), found.end(), [](const Look& l) { return l.misfit > kGroupBestFit; }),
                  found.end());
    if (found.empty()) {
      reason += why.empty() ? VisionCheckText(kCheckSizeKey, kCheckSizeText) : why;
      return false;
    }
    // Looks that agree: the one whose outline is nearest the package's size
    // (the part without a nozzle tip's edge beside it).
    const Look* pick = &found[0];
    for (const Look& l : found)
      if (l.misfit < pick->misfit) pick = &l;
    bool agree = true;
    for (const Look& l : found)
      if (apart(l.r, pick->r)) agree = false;
    if (!agree) pick = nullptr;
    if (!pick && expect.SizeKnown()) {
      // The look whose outline has the package's size, clearly nearer it
      // than any other.
      const Look* best = nullptr;
      for (const Look& l : found)
        if (!best || l.misfit < best->misfit) best = &l;
      bool clear = best->misfit <= kGroupBestFit;
      for (const Look& l : found)
        if (&l != best && apart(l.r, best->r) && l.misfit < 2.0 * best->misfit) clear = false;
      if (clear) pick = best;
    }
    if (!pick) {
      reason += VisionCheckText(kCheckGroupsKey, kCheckGroupsText);
      return false;
    }
    // Without the package's size nothing holds the outline of what the
    // level leaves to the part's own (with it, the outline's sides are held
    // to the package's and the leads' rows to the body's sides): the type's
    // own look taken must have its body at its turn and middle where a body
    // with leads beside it tells them (BodyBesideLeadsDisagrees), and its
    // centre at the middle of a body as wide as long opened apart from the
    // scraps of its leads (BodyAmongLeadsCentreOff).
    if (bodyBeside && !expect.SizeKnown()) {
      std::string bodyWhy;
      if (BodyBesideLeadsDisagrees(pick->prepared.binary, pick->prepared.grey, pick->r, pixelsPerMm, bodyWhy) ||
          BodyAmongLeadsCentreOff(pick->prepared.binary, pick->r, pixelsPerMm, bodyWhy)) {
        reason += bodyWhy;
        return false;
      }
    }
    rect = pick->r;
    rectJoined = pick->joined;
    shown = pick->prepared;
    shownAt = pick->at;
    shownBody = pick->body;
    shownBodyKernel = bodyKernel;
    return true;
  };
  PreparedSquare first = PrepareSquare(square, threshold, dark, firstBuffers);
  const SquareEvidence told = first.evidence;
  const int firstLevel = first.level;
  // The second look starts from the first one's grey square (the same
  // conversion of the same square, not done twice).
  const cv::Mat firstGrey = first.grey;
  const GreyHistogram firstHistogram = first.histogram;
  // The preparations of the grey square made in this recognition, each in
  // memory of its own (kept per thread from one recognition to the next):
  // a later look at the same level and side (the last looks, once per
  // disc) takes the one made before, the same to the bit, instead of
  // making it again. Kinds: split, smoothed, smoothed with the lighting
  // left.
  enum Kind { kSplit, kSmoothed, kSmoothedAsLit };
  struct Made {
    Kind kind;
    int threshold;
    bool dark;
    PreparedSquare prepared;
  };
  thread_local std::array<PrepareBuffers, kMadeMost> madeBuffers;
  // What the smoothed looks at the grey square share (their noise and
  // cleaned square), made by the first of them: where the last looks may
  // look at it with the lighting left (the types of one body or of leads
  // in rows, the package's size known); elsewhere that look is not taken
  // and each look makes its own (sharing would only keep a copy).
  thread_local SmoothingStart smoothingStart;
  smoothingStart.made = false;
  const bool smoothedShared =
      expect.SizeKnown() &&
      (chipTurn || type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4);
  std::vector<Made> made;
  made.push_back({kSplit, threshold, dark, first});
  // The square and its place in `made` (-1 where it is not kept).
  auto prepare = [&](Kind kind, int level, bool side, int& at) -> PreparedSquare {
    for (size_t i = 0; i < made.size(); ++i)
      if (made[i].kind == kind && made[i].threshold == level && made[i].dark == side) {
        at = static_cast<int>(i);
        return made[i].prepared;
      }
    const bool keep = made.size() - 1 < kMadeMost;
    PrepareBuffers& buffers = keep ? madeBuffers[made.size() - 1] : (kind == kSplit ? firstBuffers : secondBuffers);
    PreparedSquare p = kind == kSplit ? PrepareSquare(firstGrey, level, side, buffers)
                                      : PrepareSquareSmoothed(firstGrey, side, buffers, level, kind == kSmoothed,
                                                              smoothedShared ? &smoothingStart : nullptr);
    at = keep ? static_cast<int>(made.size()) : -1;
    if (keep) made.push_back({kind, level, side, p});
    return p;
  };
  // The look at a square as `attempt`, prepared (or taken as made before).
  auto lookAt = [&](Kind kind, int level, bool side, bool smoothed) {
    int at = -1;
    PreparedSquare p = prepare(kind, level, side, at);
    return attempt(std::move(p), smoothed, at);
  };
  // The operator's fixed level is set by eye: where it lies in a body's
  // edge band or its leads' grey, what it finds moves with the level. Such
  // a look is held steady as the smoothed one is; the automatic level lies
  // between the groups by its making.
  if (!attempt(std::move(first), threshold != 0, 0) && !lookAt(kSmoothed, threshold, dark, true)) {
    // The square's border is the ground. Where the operator's level and
    // side put it on the part's side (a dark part on a bright ground with
    // the colour reversal off), or leave nothing inside on the part's side
    // (a level beyond both groups), the settings do not fit this picture:
    // the side is read from the border and the level from the square.
    // Only where the package's size is known: what is found there must have
    // it (a mark or a calibration look keeps the operator's settings).
    if (expect.SizeKnown() &&
        (told.edgeCover >= kGroundOnPartSide || static_cast<double>(told.partBefore) < kSmallestPartPx)) {
      const int brightGround = GroundIsBright(firstGrey, firstHistogram);
      if (brightGround >= 0 && (threshold != 0 || (brightGround == 1) != dark)) {
        dark = brightGround == 1;
        if (!lookAt(kSplit, 0, dark, false)) lookAt(kSmoothed, 0, dark, true);
      }
    }
  }
  // The last look: the part apart from the machine's surroundings beyond
  // the lit ground (they reach the square's border) and, for the types of
  // one body, apart from the shadows of its leads; held steady against the
  // level, and only where the package's size says what the part is, for
  // the types of one body or of leads in rows.
  // Ball grids and the special packages are not looked at so: their
  // recognisers' results lie off a body's middle by their marks.
  const bool leadRows = type == kRecogFootEdge1 || type == kRecogFootEdge2 || type == kRecogFootEdge4;
  // The part was measured by its body alone, its lead rows checked there.
  bool byBody = false;
  // The part is the body fitted to the grey picture (below).
  bool narrowFitted = false;
  if (IsNotFound(rect) && expect.SizeKnown() && (chipTurn || leadRows)) {
    inner = chipTurn ? Inner::Body : Inner::Border;
    const int level = dark == invert ? threshold : 0;
    // Smoothed, with the lighting taken from the square's border and, where
    // that border is not the ground round the part, without.
    for (const double share : kBodyDiscShares) {
      bodyKernel = 2 * static_cast<int>(share * shortSidePx) + 1;
      if (lookAt(kSplit, level, dark, true) || lookAt(kSmoothed, level, dark, true) ||
          lookAt(kSmoothedAsLit, level, dark, true) || !chipTurn)
        break;
    }
    // A dark body whose bright leads join a bright ground at the level
    // between body and ground: the body alone (apart from its leads and
    // their shadows) is measured as a body is, and its lead rows, taken on
    // the ground's side (brighter than the ground, each lead ringed apart
    // from it by its shadow), are the second measure: rows beside the
    // body's sides as the type has them, each centred on the body.
    if (IsNotFound(rect) && leadRows) {
      const bool partSide = dark;
      const std::string leadsWhy = reason;
      lookType = kRecogGeneral;
      inner = Inner::Body;
      const int level = dark == invert ? threshold : 0;
      for (const double share : kBodyDiscShares) {
        bodyKernel = 2 * static_cast<int>(share * shortSidePx) + 1;
        if (lookAt(kSplit, level, dark, true) || lookAt(kSmoothed, level, dark, true)) break;
      }
      lookType = type;
      // The body's turn from its straight edges (its rectangle's snaps).
      if (!IsNotFound(rect) && !rectJoined) {
        // As its look made it, where it did.
        thread_local cv::Mat bodyMade;
        if (bodyMade.u && bodyMade.u->refcount > 1) bodyMade.release();
        const bool made = !shownBody.empty() && shownBodyKernel == bodyKernel;
        if (!made) KeepInnerPart(shown.binary, bodyKernel, bodyMade);
        const cv::Mat& bodyAlone = made ? shownBody : bodyMade;
        if (!BodyTurnByEdges(bodyAlone, rect, kBodyEdgeSpreadDeg)) {
          rect = NotFoundRect();
          reason += "; " + VisionCheckText(kCheckTurnKey, kCheckTurnText) + VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
        }
      }
      std::string rowsWhy;
      byBody = !IsNotFound(rect);
      if (!IsNotFound(rect) && !LeadRowsBesideBody(firstGrey, firstHistogram, rect, partSide,
                                                    type == kRecogFootEdge4, pixelsPerMm, firstLevel, rowsWhy)) {
        rect = NotFoundRect();
        reason = leadsWhy + "; " + rowsWhy;
      }
      dark = partSide;
    }
    inner = Inner::All;
  }
  // A narrow chip every look refused with the nozzle tip joined to its
  // outline (the checks refused it, or the looks at the groups of grey
  // dropped it as larger than the package, or the checks refused it wider
  // than the package across): the body fitted to the grey picture apart
  // from the tip (NarrowChipTurn.h) is the part where the fit finds a body
  // of the package's size with its long sides turned alike, and a second
  // measure of its own agrees with the fit's turn: its long edges measured
  // with the narrowed reach, or where they tell nothing or are not measured
  // (turned far from the pixels' rows, see the narrow step below), the
  // refused look's own turn within that of one pixel over the package's
  // length (as the narrow step below holds a found outline).
  // The result is then held to the checks below as any other (the long
  // edges' measure, its size against the package's and its symmetry on the
  // refused look's square).
  if (IsNotFound(rect) && narrowChip) {
    std::vector<const JoinedStart*> starts;
    for (const JoinedStart& start : joinedStarts) starts.push_back(&start);
    for (const JoinedStart& start : droppedStarts) starts.push_back(&start);
    for (size_t at = 0; at < starts.size(); ++at) {
      const JoinedStart& start = *starts[at];
      // A start at the same outline as one tried before fits and is judged
      // as that one was.
      bool tried = false;
      for (size_t before = 0; before < at && !tried; ++before) {
        const cv::RotatedRect& b = starts[before]->r;
        tried = b.center == start.r.center && b.size == start.r.size && b.angle == start.r.angle;
      }
      if (tried) continue;
      const NarrowChipFit fit = FitNarrowChip(firstGrey, start.r, longSidePx, shortSidePx);
      if (!fit.found || std::fabs(fit.sidesApartDeg) > kNarrowFitSidesApartDeg) continue;
      cv::RotatedRect fitted(cv::Point2f(static_cast<float>(fit.centre.x), static_cast<float>(fit.centre.y)),
                             cv::Size2f(static_cast<float>(fit.lengthPx), static_cast<float>(fit.widthPx)),
                             static_cast<float>(fit.turnDeg));
      double fromRows = std::fmod(std::fabs(fit.turnDeg), 90.0);
      fromRows = std::min(fromRows, 90.0 - fromRows);
      const double narrowReach = std::min(kChipEdgeReachPx, fit.widthPx / kChipEdgeLeastWidthReaches);
      if (narrowReach < kNarrowChipEdgeLeastReachPx) continue;
      ChipEdgeMeasure edges;
      if (fromRows <= kNarrowChipEdgeMostOffRowsDeg)
        edges = MeasureChipLongEdges(firstGrey, fitted, shortSidePx, narrowReach);
      auto apartDeg = [&](double a) {
        double t = std::fmod(a - fit.turnDeg, 90.0);
        if (t > 45.0) t -= 90.0;
        if (t < -45.0) t += 90.0;
        return std::fabs(t);
      };
      const double outlineDeg = std::atan2(kNarrowFitOutlinePx, longSidePx) * 180.0 / CV_PI;
      if (edges.found ? apartDeg(edges.turnDeg) > kNarrowChipTurnAgreementDeg : apartDeg(start.r.angle) > outlineDeg)
        continue;
      rect = fitted;
      shown.binary = start.binary;
      shownAt = -1;
      narrowFitted = true;
      break;
    }
  }
  // The type's own recogniser's result (the body-alone look has checked
  // its rows already): the leads it took with the body on the type's sides.
  if (!IsNotFound(rect) && leadRows && expect.SizeKnown() && !byBody) {
    std::string rowsWhy;
    // The taken square's blobs as its looks labelled them.
    SquareLabels* shownLabels = shownAt >= 0 ? &madeLabels[static_cast<size_t>(shownAt)] : nullptr;
    if (!FoundLeadsOnTheTypesSides(shown.binary, firstGrey, firstHistogram, dark, firstLevel, type == kRecogFootEdge4, expect,
                                   pixelsPerMm, checkKernel, rowsWhy, shownLabels)) {
      rect = NotFoundRect();
      reason = rowsWhy;
    }
  }
  // A chip's turn from its long edges where they meet the ground (a nozzle
  // tip wider than the chip stands out past its long sides in a grey on the
  // body's side of the level and bends the outline's turn): where the edges
  // are measured so (MeasureChipLongEdges), their turn is the chip's. It
  // lies near the found one; where it does not, one of the two is wrong and
  // the part is not found.
  if (!IsNotFound(rect) && chipTurn && expect.SizeKnown() && !rectJoined) {
    const ChipEdgeMeasure edges = MeasureChipLongEdges(firstGrey, rect, shortSidePx);
    if (edges.found) {
      double turn = std::fmod(edges.turnDeg - rect.angle, 90.0);
      if (turn > 45.0) turn -= 90.0;
      if (turn < -45.0) turn += 90.0;
      if (std::fabs(turn) > kTurnAgreementDeg) {
        rect = NotFoundRect();
        reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
                 VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
      } else {
        rect.angle = static_cast<float>(rect.angle + turn);
      }
    }
  }
  // A second measure of a chip's middle that does not hang on the level: its
  // four sides where the grey steps most steeply from body to ground
  // (BodySideSteps.h). A level inside a body's lighter or darker edge band
  // leaves the outline short of the edges unevenly (the smallest circle or
  // rectangle round it then lies off the middle), and an outline that takes
  // in a lead's root stands out past them on one side. Where the opposite
  // sides are measured and put the middle elsewhere than the result, the
  // part is not found. Not on a body measured from its straight end (the
  // far end joined to something of its grey) nor on a narrow chip (the
  // steps' reach spans its width). An axis the result's sides do not show
  // is looked for about the package's sides round its centre: an outline
  // smaller than the package and off the middle (the smallest circle round
  // a body cut short by the level) leaves one of its sides beyond the
  // steps' reach.
  if (!IsNotFound(rect) && chipTurn && expect.SizeKnown() && !rectJoined && !narrowFitted &&
      shortSidePx >= kChipEdgeLeastWidthReaches * kChipEdgeReachPx) {
    const BodySideSteps sides = MeasureBodySideStepsOrAtPackage(firstGrey, rect, longSidePx, shortSidePx);
    const double offTol = std::max(kCentreAgreementPx, kCentreAgreementMm * pixelsPerMm);
    if (std::hypot(sides.shift.x, sides.shift.y) > offTol) {
      rect = NotFoundRect();
      reason = VisionCheckText(kCheckCentreKey, kCheckCentreText) +
               VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
    }
  }
  // A chip narrower than the long edges' measure needs (the demo's 0603 at
  // 20 px/mm): the tip's sliver past a long side is a pixel or two wide and
  // bends the outline's turn by a degree or more, the joined body's too.
  // The edges are measured with a reach narrowed to the body's width: the
  // outline's turn stands where they are measured and agree with it.
  // Turned far from the pixels' rows, the narrowed edges' steps cross the
  // pixels' corners and lean as the outline does (a degree at 45 degrees):
  // no measure there. Where they tell nothing, the body fitted to the grey
  // picture tells the turn where it agrees with the outline's
  // (NarrowChipTurn.h); elsewhere the part is not found.
  if (!IsNotFound(rect) && chipTurn && expect.SizeKnown() && !narrowFitted &&
      shortSidePx < kChipEdgeLeastWidthReaches * kChipEdgeReachPx) {
    const double narrowReach =
        std::min(kChipEdgeReachPx, std::min(rect.size.width, rect.size.height) / kChipEdgeLeastWidthReaches);
    double fromRows = std::fmod(std::fabs(rect.angle), 90.0);
    fromRows = std::min(fromRows, 90.0 - fromRows);
    ChipEdgeMeasure narrow;
    if (narrowReach >= kNarrowChipEdgeLeastReachPx && fromRows <= kNarrowChipEdgeMostOffRowsDeg)
      narrow = MeasureChipLongEdges(firstGrey, rect, shortSidePx, narrowReach);
    double turn = std::fmod(narrow.turnDeg - rect.angle, 90.0);
    if (turn > 45.0) turn -= 90.0;
    if (turn < -45.0) turn += 90.0;
    if ((!narrow.found || std::fabs(turn) > kNarrowChipTurnAgreementDeg) &&
        !TakeNarrowChipTurn(firstGrey, rect, longSidePx, shortSidePx)) {
      rect = NotFoundRect();
      reason = VisionCheckText(kCheckTurnKey, kCheckTurnText) +
               VisionCheckDetail(kDetailBodyEdgesKey, kDetailBodyEdgesText);
    }
  }
  // The types whose result is the body's own outline: smaller than the
  // package on both sides at once, it is the body's middle alone; larger
  // on both, it is the body with what lies round it, which is right only
  // where that is the part's own (leads all round, which the outline takes
  // in evenly): not where it is something of the body's grey joined on one
  // side (a nozzle's rim past a corner), which leaves the outline lopsided
  // about its centre. A body's outline open on one side (a bright tab in
  // it) is no body's. Leads, balls and pads lie within the body where they
  // are not seen beyond it: the ball grid's general outline is held to the
  // lopsided rule, and the ball grids' results are not larger than the
  // package by more than an outline may be.
  if (!IsNotFound(rect) && expect.SizeKnown()) {
    const bool body = type == kRecogGeneral || type == kRecogResistance || type == kRecogCapacitance ||
                      type == kRecogDiode;
    const bool ballGrid = type >= kRecogBgaTriangleMark && type <= kRecogBgaOther;
    const double L = std::max(expect.lengthMm, expect.widthMm) * pixelsPerMm;
    const double S = std::min(expect.lengthMm, expect.widthMm) * pixelsPerMm;
    const double l = std::max(rect.size.width, rect.size.height), s = std::min(rect.size.width, rect.size.height);
    auto share = [](double from, double to, double side) { return (to - from - kPartSizeSlackPx) / side; };
    const double symmetric = body || type == kRecogBgaOther ? PointSymmetricShare(shown.binary, rect) : 1.0;
    // A ball grid's mark leaves its grid lopsided: only an outline a tenth
    // larger than the package is held to the rule there.
    const double margin = body ? 0.0 : kBothSidesShare;
    const bool larger = symmetric < kLeastSymmetricShare && share(L, l, L) > margin && share(S, s, S) > margin;
    const bool smaller = body && share(l, L, L) > kBothSidesShare && share(s, S, S) > kBothSidesShare;
    const bool beyond = ballGrid && (share(L, l, L) > kPartSizeTolerance || share(S, s, S) > kPartSizeTolerance);
    if (larger || smaller || beyond || symmetric < kLeastSymmetricBodyShare) {
      char sizes[96];
      std::snprintf(sizes, sizeof sizes, " (%.2f x %.2f mm, package %.2f x %.2f mm)", l / pixelsPerMm, s / pixelsPerMm,
                    L / pixelsPerMm, S / pixelsPerMm);
      rect = NotFoundRect();
      reason = VisionCheckText(kCheckSizeKey, kCheckSizeText) + sizes;
    }
  }
  const cv::Mat& binary = shown.binary;
  // The result picture is drawn in the slot itself: the square (or the
  // binary square) is copied there once.
  const cv::Mat& base = AsColour(binaryView ? binary : square, colour);
  if (IsNotFound(rect)) {
    CLogFile::Instance().Write(true, "%s: %s: %s", who, VisionCheckText(kCheckNotFoundKey, kCheckNotFoundText).c_str(),
                               reason.c_str());
    PublishVisionResult(machine, slot, base, [](cv::Mat& picture) { DrawError(picture); });
    return NotFoundRect();
  }
  dAngle = AngleCorrectionForType(type, packageName, rect.angle, fullReference, foldedReference);
  dXmm = (sq.side * 0.5 - rect.center.x) / pixelsPerMm;
  dYmm = (sq.side * 0.5 - rect.center.y) / pixelsPerMm;
  if (binaryView) {
    PublishVisionResult(machine, slot, base);
    return rect;
  }
  const double dX = dXmm, dY = dYmm, dA = dAngle;
  PublishVisionResult(machine, slot, base, [&](cv::Mat& picture) {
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
    line(Fixed("w", rect.size.width / pixelsPerMm, 2) + Fixed("h", rect.size.height / pixelsPerMm, 2), 0.97);
    const int cx = static_cast<int>(rect.center.x * scale), cy = static_cast<int>(rect.center.y * scale);
    cv::line(picture, cv::Point(0, cy), cv::Point(picture.cols, cy), cv::Scalar(255, 0, 0), 1, cv::LINE_8);
    cv::line(picture, cv::Point(cx, 0), cv::Point(cx, picture.rows), cv::Scalar(255, 0, 0), 1, cv::LINE_8);
  });
  return rect;
}

cv::RotatedRect MatchTemplateFind(smt::Machine& machine, const cv::Mat& image, const cv::Mat& templ, double& score,
                                  int& offsetX, int& offsetY, double acceptScore) {
  cv::RotatedRect result(cv::Point2f(-1.f, -1.f), cv::Size2f(1.f, 1.f), 0.f);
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
  if (!found.Found()) {
    CLogFile::Instance().Write(true, "MatchTemplateFind: not found: no place of the frame scores %.2f or more",
                               acceptScore);
    PublishVisionResult(machine, 0, image);
    return result;
  }
  const cv::Point maxLoc = found.topLeft;
  score = found.score;
  result.center = cv::Point2f(static_cast<float>(maxLoc.x + templ.cols / 2), static_cast<float>(maxLoc.y + templ.rows / 2));
  result.size = cv::Size2f(static_cast<float>(templ.cols), static_cast<float>(templ.rows));
  result.angle = 0.f;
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
