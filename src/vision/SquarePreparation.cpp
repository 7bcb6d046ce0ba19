// A searched square made ready for the recognisers: its grey picture, its
// level (fixed, Otsu's, or the smoothed look's), the lighting's ramp taken
// away, and the splits of a square into part and ground.
#include "vision/PartRecognizersInternal.h"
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
#include "vision/BlobLabels.h"
#include "vision/GreyNoise.h"
#include "vision/HalfAwayRounding.h"
#include "vision/KeptPicture.h"
#include "vision/PartCheck.h"
#include "vision/SquareEvidence.h"
#include "vision/SquareMedian.h"
#include "vision/SquareOpening.h"
#include "vision/SquareRectMorphology.h"
#include "vision/SquareSmooth.h"
#include "vision/VisionSlots.h"
#include "vision/ProcessorFeatures.h"

namespace smt::vision {

using namespace detail;

namespace {

// The second look's groups lie at least this many grey levels apart, and
// this many times the picture's noise.
constexpr double kMinSmoothedContrast = 6.0;
constexpr double kNoiseToContrast = 2.5;
// The part's side of a square holds two groups (PartSideSplit) where they
// lie this far apart (GreySplit::Separation), each with this share of its
// pixels at least.
constexpr double kGroupSeparation = 2.0;
constexpr double kLeastGroupShare = 0.02;
// ... and the group nearer the ground holds a patch this many pixels across.
constexpr int kPatchPx = 3;
// The square's border is the ground: the side is read from the border
// where it holds this share of one group.
constexpr double kBorderGroupShare = 0.75;

}  // namespace

PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert) {
  PrepareBuffers own;
  return PrepareSquare(square, threshold, invert, own);
}

PreparedSquare PrepareSquare(const cv::Mat& square, int threshold, bool invert, PrepareBuffers& buffers) {
  return PrepareSquare(square, nullptr, threshold, invert, buffers);
}

PreparedSquare PrepareSquare(const cv::Mat& square, const GreyHistogram* counted, int threshold, bool invert,
                             PrepareBuffers& buffers) {
  PreparedSquare out;
  KeepOwn(buffers);
  if (square.channels() == 3) {
    GreyOfColourSquare(square, buffers.grey);
    out.grey = buffers.grey;
  } else {
    out.grey = square;  // only read from here on
  }
  const GreyHistogram histogram = counted ? *counted : CountGreyLevels(out.grey);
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

}  // namespace

namespace detail {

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

}  // namespace detail

namespace {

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

}  // namespace

namespace detail {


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

}  // namespace detail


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
  cv::Mat& grey = buffers.grey;
  GreyHistogram histogram{};
  const int flat = flattenLighting ? 1 : 0;
  if (start && start->smoothedMade[flat]) {
    // Smoothed so by an earlier look: a copy of it, the look's own.
    noise = start->noise;
    start->smoothed[flat].copyTo(grey);
    histogram = start->smoothedHistogram[flat];
  } else {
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
    SmoothSquare5x5(*median, grey);
    histogram = CountGreyLevels(grey);
    if (start) {
      if (start->smoothed[flat].u && start->smoothed[flat].u->refcount > 1) start->smoothed[flat].release();
      grey.copyTo(start->smoothed[flat]);
      start->smoothedHistogram[flat] = histogram;
      start->smoothedMade[flat] = true;
    }
  }
  out.grey = grey;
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

}  // namespace smt::vision
