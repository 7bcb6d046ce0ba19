/*
 * Turns a search square's grey histogram and thresholded picture into evidence of a part, and
 * judges that evidence. CountGreyLevels builds the histogram and OtsuLevel picks the automatic
 * level from it. SplitAt, or SplitOfSums for a labelling of pixels, describes the two grey groups,
 * and GreySplit::Separation turns them into one contrast figure. WeighSquare and WeighOpenedSquare
 * add how many part pixels survive a 3x3 opening and what share of the square's border is part,
 * and JudgeSquare reads that evidence in a fixed order. LevelCutsPartSide tests, from the
 * histogram alone, whether a fixed level splits the part's own greys into a core and a band.
 */
#include "vision/SquareEvidence.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <opencv2/imgproc.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace smt::vision {

GreyHistogram CountGreyLevels(const cv::Mat& grey) {
  GreyHistogram total{};
  // A missing picture, or one that is not 8-bit one-channel, counts nothing: all 256 entries stay
  // 0.
  if (grey.empty() || grey.type() != CV_8UC1) return total;
  // Eight tables side by side: consecutive pixels of equal grey would
  // otherwise wait on each other's increment (a picture's grey changes
  // little from one pixel to the next).
  std::array<uint32_t, 8 * 256> h{};
  for (int y = 0; y < grey.rows; ++y) {
    const uint8_t* p = grey.ptr<uint8_t>(y);
    int x = 0;
    // Pixels go in blocks of sixteen; the rest of a row, under sixteen, falls to the single loop
    // below and into the first table.
    while (x + 16 <= grey.cols) {
#if defined(__SSE2__)
      // Sixteen pixels of one grey (a flat or clipped ground) count at once.
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      // Each byte of the block is compared with its first pixel. A full 16-bit mask means all
      // sixteen are equal, and they go to the first table at once.
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(p[x])))) == 0xFFFF) {
        h[p[x]] += 16;
        x += 16;
        continue;
      }
#endif
      // Two passes of eight, with each pixel of a pass sent to its own table, so neighbouring
      // equal greys land in different counters.
      for (const int end = x + 16; x < end; x += 8) {
        ++h[p[x]];
        ++h[256 + p[x + 1]];
        ++h[512 + p[x + 2]];
        ++h[768 + p[x + 3]];
        ++h[1024 + p[x + 4]];
        ++h[1280 + p[x + 5]];
        ++h[1536 + p[x + 6]];
        ++h[1792 + p[x + 7]];
      }
    }
    for (; x < grey.cols; ++x) ++h[p[x]];
  }
  for (int i = 0; i < 256; ++i)
    total[i] = h[i] + h[256 + i] + h[512 + i] + h[768 + i] + h[1024 + i] + h[1280 + i] + h[1536 + i] + h[1792 + i];
  return total;
}

int OtsuLevel(const GreyHistogram& h) {
  uint64_t n = 0;
  for (uint32_t c : h) n += c;
  // An empty histogram has no split and returns level 0.
  if (n == 0) return 0;
  const double scale = 1.0 / static_cast<double>(n);
  double mu = 0;
  for (int i = 0; i < 256; ++i) mu += i * static_cast<double>(h[i]);
  mu *= scale;
  // Running mean and weight of the dark group; the spread between the
  // groups is q1 q2 (mu1 - mu2)^2. Levels that leave a group (nearly) empty
  // are skipped.
  double mu1 = 0, q1 = 0, best = 0;
  int level = 0;
  for (int i = 0; i < 256; ++i) {
    const double p = h[i] * scale;
    // This turns mu1 back into the dark group's sum of i*p before this level's share is added.
    // While the leading levels are empty, q1 stays 0 and so does mu1.
    mu1 *= q1;
    q1 += p;
    const double q2 = 1.0 - q1;
    // A picture of a single grey never passes this test at any level, so it returns 0.
    if (std::min(q1, q2) < FLT_EPSILON || std::max(q1, q2) > 1.0 - FLT_EPSILON) continue;
    mu1 = (mu1 + i * p) / q1;
    const double mu2 = (mu - q1 * mu1) / q2;
    const double spread = q1 * q2 * (mu1 - mu2) * (mu1 - mu2);
    // The comparison is strictly greater, so among equal spreads the lowest level wins.
    if (spread > best) {
      best = spread;
      level = i;
    }
  }
  return level;
}

double GreySplit::Separation() const {
  if (darkCount == 0 || brightCount == 0) return 0.0;
  const double spread = darkSd + brightSd;
  const double gap = brightMean - darkMean;
  // Two single grey levels: as far apart as can be.
  if (spread <= 0.0) return gap > 0.0 ? 1e9 : 0.0;
  // Example: dark mean 40 with sd 5 and bright mean 200 with sd 15 give 160 / 20 = 8.
  return gap / spread;
}

GreySplit SplitOfSums(bool partDark, const double (&n)[2], const double (&sum)[2], const double (&sq)[2]) {
  GreySplit split;
  // Group 0 is always the part and group 1 the ground; partDark only decides which of them is
  // reported as dark.
  if (!(n[0] > 0) || !(n[1] > 0)) return split;
  const double m0 = sum[0] / n[0], m1 = sum[1] / n[1];
  // Variance is the mean of the squares less the square of the mean, held at 0 where rounding
  // takes it below.
  const double s0 = std::sqrt(std::max(0.0, sq[0] / n[0] - m0 * m0));
  const double s1 = std::sqrt(std::max(0.0, sq[1] / n[1] - m1 * m1));
  split.darkCount = static_cast<uint64_t>(partDark ? n[0] : n[1]);
  split.brightCount = static_cast<uint64_t>(partDark ? n[1] : n[0]);
  split.darkMean = partDark ? m0 : m1, split.darkSd = partDark ? s0 : s1;
  split.brightMean = partDark ? m1 : m0, split.brightSd = partDark ? s1 : s0;
  return split;
}

GreySplit SplitAt(const GreyHistogram& h, int level) {
  GreySplit s;
  double sum[2] = {0, 0}, sq[2] = {0, 0};
  uint64_t n[2] = {0, 0};
  for (int i = 0; i < 256; ++i) {
    // The level itself belongs to the dark group: level 100 puts 0..100 dark and 101..255 bright.
    // At 255 the bright group is empty, and its mean and sd stay 0.
    const int g = i > level ? 1 : 0;
    n[g] += h[i];
    sum[g] += static_cast<double>(i) * h[i];
    sq[g] += static_cast<double>(i) * i * h[i];
  }
  auto meanSd = [&](int g, double& mean, double& sd) {
    if (n[g] == 0) return;
    mean = sum[g] / n[g];
    sd = std::sqrt(std::max(0.0, sq[g] / n[g] - mean * mean));
  };
  s.darkCount = n[0];
  s.brightCount = n[1];
  meanSd(0, s.darkMean, s.darkSd);
  meanSd(1, s.brightMean, s.brightSd);
  return s;
}

const char* SquareVerdictText(SquareVerdict v) {
  switch (v) {
    case SquareVerdict::Part:
      return "part";
    case SquareVerdict::NoContrast:
      return "no contrast between part and ground";
    case SquareVerdict::Noise:
      return "the picture is noise, no part";
    case SquareVerdict::Ground:
      return "the threshold lets the ground through";
  }
  // Reached only for a value outside the four named verdicts.
  return "";
}

SquareVerdict JudgeSquare(const SquareEvidence& e) {
  // The checks run in this order, so a square that would fail several gets the first verdict. A
  // square whose kept part stands apart skips the contrast test. Example: 1000 part pixels with
  // 499 left after the opening is Noise.
  if (!e.standsApart && e.split.Separation() < kMinSeparation) return SquareVerdict::NoContrast;
  if (e.partBefore == 0 || static_cast<double>(e.partKept) < kMinKeptByOpening * static_cast<double>(e.partBefore))
    return SquareVerdict::Noise;
  if (e.edgeCover > kMaxEdgeCover) return SquareVerdict::Ground;
  return SquareVerdict::Part;
}

bool LevelCutsPartSide(const GreyHistogram& h, int level, bool darkPart) {
  const int automatic = OtsuLevel(h);
  // The fixed level must lie at least kBandLeastGap greys inside the part's side: for a dark part
  // with automatic level 120, only levels up to 104 qualify. An automatic level of 0 rules out
  // every level.
  if (automatic <= 0 || (darkPart ? automatic - level : level - automatic) < kBandLeastGap) return false;
  // The part's side of the automatic level: its greys beyond the level
  // (the band) and the rest (the core).
  uint64_t band = 0, core = 0;
  for (int i = 0; i < 256; ++i) {
    const bool partSide = darkPart ? i <= automatic : i > automatic;
    if (!partSide) continue;
    // For a dark part with automatic 120 and level 100, greys 101..120 are the band and 0..100 the
    // core. For a bright part, the band runs from above the automatic level up to the level.
    const bool beyond = darkPart ? i > level : i <= level;
    (beyond ? band : core) += h[i];
  }
  // Part pixels must remain in the core, and the band must hold at least 3 per cent of the part's
  // side.
  return core > 0 && static_cast<double>(band) >= kBandLeastShare * static_cast<double>(band + core);
}

double EdgeCover(const cv::Mat& binary) {
  if (binary.empty() || binary.type() != CV_8UC1) return 0.0;
  const int rows = binary.rows, cols = binary.cols;
  // In a picture one pixel thick, every pixel lies on the edge; the result is then 1 if any pixel
  // is set, else 0.
  if (rows < 2 || cols < 2) return binary.rows * binary.cols > 0 && cv::countNonZero(binary) > 0 ? 1.0 : 0.0;
  // The top and bottom rows count whole, then only the first and last pixel of each row between,
  // so each corner counts once: a 10x10 square has 20 + 16 = 36 edge pixels.
  uint64_t set = static_cast<uint64_t>(cv::countNonZero(binary.row(0))) + cv::countNonZero(binary.row(rows - 1));
  for (int y = 1; y < rows - 1; ++y) {
    const uint8_t* p = binary.ptr<uint8_t>(y);
    set += (p[0] != 0) + (p[cols - 1] != 0);
  }
  const uint64_t total = 2ull * cols + 2ull * (rows - 2);
  return static_cast<double>(set) / static_cast<double>(total);
}

SquareEvidence WeighOpenedSquare(const GreyHistogram& h, int level, const cv::Mat& opened, uint64_t kept,
                                 bool darkPart) {
  SquareEvidence e;
  e.split = SplitAt(h, level);
  // partBefore comes from the histogram split at the level, not from the picture. standsApart is
  // left false here.
  e.partBefore = darkPart ? e.split.darkCount : e.split.brightCount;
  e.partKept = kept;
  // Here the edge share is taken from the opened picture.
  e.edgeCover = EdgeCover(opened);
  return e;
}

SquareEvidence WeighSquare(const GreyHistogram& h, int level, const cv::Mat& part, bool partOpened, bool darkPart) {
  SquareEvidence e;
  e.split = SplitAt(h, level);
  e.partBefore = darkPart ? e.split.darkCount : e.split.brightCount;
  if (partOpened) {
    e.partKept = static_cast<uint64_t>(cv::countNonZero(part));
  } else {
    // One buffer per thread, reused so that a call need not allocate; calls on different threads
    // do not share it.
    thread_local cv::Mat opened;  // kept from one square to the next
    // A constant border with the library's default value means pixels at the square's edge are not
    // eroded by what lies outside it.
    cv::morphologyEx(part, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)),
                     cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
    e.partKept = static_cast<uint64_t>(cv::countNonZero(opened));
  }
  // The edge share is taken from the part as given, before this opening.
  e.edgeCover = EdgeCover(part);
  return e;
}

}  // namespace smt::vision
