#pragma once
// What the template search's files share among themselves: the memory a
// thread keeps for its searches, the scorer of single places, the frame's
// channel sums and the routines one file hands another; nothing outside
// src/vision includes it. Each routine is described where it is defined.
// The search (TemplateSearch.h, TemplateSearchLoops.h) is built from
// TemplateScoring (kept memory, single places' scores), TemplateTransforms
// (the correlation by transforms), TemplateBlockBound (halving, the frame's
// channel sums, the search bounded by block sums), TemplateGreyBound (the
// search bounded by the channels' common part) and TemplateDescent (the
// coarse-to-fine search and SearchTemplate), each calling only those before
// it.
#include <opencv2/core.hpp>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/LargeBlock.h"
#include "vision/TemplateSearch.h"
#include "vision/TemplateSearchLoops.h"

// The AVX2 loops are built where the compiler and the library's 128-bit
// loops allow; HasAvx2() says whether a thread takes them.
#if CV_SIMD128 && defined(__GNUC__) && defined(__x86_64__)
#define SMT_TEMPLATE_AVX2 1
#endif

namespace smt::vision::tsearch {

constexpr int kMaxLevels = 3;


// Memory a thread keeps for one of the search's pictures from one search
// to the next. A fresh page is mapped and cleared by the system the first
// time it is touched, which costs more than the search's own arithmetic on
// it (and the program gives large blocks back to the system when they are
// freed): the pictures are therefore made in kept memory, which only grows,
// and is sized by the frame where a picture's size depends on the template
// too. Large stores are mapped in huge pages (one fault for 2 MiB), so even
// a thread's first search touches few fresh pages.
struct KeptMemory {
  smt::platform::ByteBlock block;
  size_t bytes = 0;
};

cv::Mat Kept(KeptMemory& store, cv::Size size, int type, cv::Size room = {});

// The memory a thread keeps for its searches, a store for each picture.
// Pictures never alive at the same time share a store: the block bound's
// and the channel-sum bound's (one runs after the other has ended).
struct SearchStores {
  // The halved frames and templates, the places of each level already
  // followed, the coarse level's scores by transform.
  std::array<KeptMemory, kMaxLevels + 1> halved, seen;
  std::array<KeptMemory, 4> coarseChannels;
  KeptMemory coarseProducts, coarsePicture, coarsePattern, coarseSpectrum, coarseSums, coarseSquares, coarseScores;
  KeptMemory windowSums, labels, templ;
  // The block bound, then the channel-sum bound.
  KeptMemory frameSums, integralOrRows, blockSumsOrPatternRows, mapOrBounds, blockTemplate, greyTemplate;
  KeptMemory frameSpectrum, patternSpectrum;
  // The frame sizes and types the stores are made for (they only grow).
  std::vector<std::pair<cv::Size, int>> prepared;
};

SearchStores& Stores();

// Scores of the template's top-left places within `places` (a rectangle of
// places of one level), as a map whose (0, 0) is places.tl().
struct ScoreWindow {
  cv::Mat scores;  // CV_32F
  cv::Point offset;
};

ScoreWindow ScorePlaces(const cv::Mat& image, const cv::Mat& templ, cv::Rect places);
TemplateMatch BestOf(const ScoreWindow& w);
cv::Rect AllPlaces(const cv::Mat& image, const cv::Mat& templ);

// What halving keeps of the template (TemplateScoring.cpp).
double CentredEnergy(const cv::Mat& f);
cv::Mat Blocks(const cv::Mat& f, cv::Rect region, int factor);
double Correlation(const cv::Mat& a, const cv::Mat& b);

#ifdef SMT_TEMPLATE_AVX2
bool HasAvx2();
__attribute__((target("avx2"))) void WindowProductsAvx2(const uchar* a, size_t aStep, const uchar* t, size_t tStep,
                                                        int rows, int length, uint64_t& it, uint64_t& ii);
#endif

// A level's template ready for scoring single places exactly as
// cv::matchTemplate scores them (TM_CCOEFF_NORMED: each channel's mean taken
// away, the norm over all channels), in whole numbers: the window's products
// with the template and with itself in one pass over it, each channel's sum
// from an integral of the area the places of one step cover.
class PlaceScorer {
 public:
  PlaceScorer(const cv::Mat& img, const cv::Mat& t) : image_(img), rows_(t.rows), cols_(t.cols) {
    channels_ = t.channels();
    length_ = t.cols * t.channels();
    templ_ = t.isContinuous() ? t : t.clone();
    templSum_ = cv::sum(t);
    count_ = static_cast<double>(t.total());
    // The centred template's norm from whole-number sums (no picture of
    // its own): the sum of squares less each channel's sum squared over
    // the count.
    uint64_t squares = 0;
    for (int y = 0; y < t.rows; ++y) {
      const uchar* p = templ_.ptr<uchar>(y);
      for (int k = 0; k < length_; ++k) squares += static_cast<uint64_t>(p[k]) * p[k];
    }
    double centred = static_cast<double>(squares);
    for (int c = 0; c < channels_ && c < 4; ++c) centred -= templSum_[c] * templSum_[c] / count_;
    centredNorm_ = std::sqrt(std::max(0.0, centred));
  }

  // Channel sums of the windows of the places in `places` (top-left places
  // of this level).
  class Sums {
   public:
    Sums(const PlaceScorer& s, cv::Rect places) : s_(s), origin_(places.tl()) {
      const cv::Rect area(places.x, places.y, places.width + s.cols_ - 1, places.height + s.rows_ - 1);
      // Whole numbers either way; 32-bit sums when no sum can outgrow them
      // (the faster integral).
      wide_ = 255.0 * area.area() > static_cast<double>(std::numeric_limits<int>::max());
      // One set of sums lives at a time on a thread: its memory is kept.
      const int depth = wide_ ? CV_64F : CV_32S;
      integral_ = Kept(Stores().windowSums, {area.width + 1, area.height + 1}, CV_MAKETYPE(depth, s.channels_));
      cv::integral(s.image_(area), integral_, depth);
    }
    void At(cv::Point place, double* sum) const {
      if (wide_)
        AtIn<double>(place, sum);
      else
        AtIn<int>(place, sum);
    }

   private:
    template <typename T>
    void AtIn(cv::Point place, double* sum) const {
      const int x = place.x - origin_.x, y = place.y - origin_.y, c = s_.channels_;
      const T* top = integral_.ptr<T>(y);
      const T* bottom = integral_.ptr<T>(y + s_.rows_);
      for (int k = 0; k < c && k < 4; ++k)
        sum[k] = static_cast<double>(bottom[(x + s_.cols_) * c + k] - bottom[x * c + k] - top[(x + s_.cols_) * c + k] +
                                     top[x * c + k]);
    }

    const PlaceScorer& s_;
    cv::Point origin_;
    cv::Mat integral_;
    bool wide_ = false;
  };

  double Score(cv::Point at, const Sums& sums) const {
    double sum[4] = {0, 0, 0, 0};
    sums.At(at, sum);
    return ScoreWithSums(at, sum);
  }
  // The same for a place on its own: the window's channel sums added up here.
  double Score(cv::Point at) const {
    const cv::Scalar s = cv::sum(image_(cv::Rect(at.x, at.y, cols_, rows_)));
    double sum[4] = {s[0], s[1], s[2], s[3]};
    return ScoreWithSums(at, sum);
  }

 private:
  double ScoreWithSums(cv::Point at, const double* sum) const {
    double dot = 0, energy = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2_) {
      uint64_t it = 0, ii = 0;
      WindowProductsAvx2(image_.ptr<uchar>(at.y) + static_cast<size_t>(at.x) * channels_, image_.step, templ_.data,
                         templ_.step, rows_, length_, it, ii);
      dot = static_cast<double>(it);
      energy = static_cast<double>(ii);
    } else
#endif
      for (int y = 0; y < rows_; ++y) {
        const uchar* a = image_.ptr<uchar>(at.y + y) + static_cast<size_t>(at.x) * channels_;
        RowProducts(a, templ_.ptr<uchar>(y), dot, energy);
      }
    for (int c = 0; c < channels_ && c < 4; ++c) {
      dot -= sum[c] * templSum_[c] / count_;
      energy -= sum[c] * sum[c] / count_;
    }
    const double t = energy > 1e-9 ? std::sqrt(energy) * centredNorm_ : 0;
    // As cv::matchTemplate settles a score at or just past the ends.
    if (std::abs(dot) < t) return dot / t;
    if (std::abs(dot) < t * 1.125) return dot > 0 ? 1 : -1;
    return 0;
  }

  void RowProducts(const uchar* a, const uchar* t, double& dot, double& energy) const {
    int k = 0;
    uint64_t it = 0, ii = 0;
#if CV_SIMD128
    cv::v_uint32x4 vIt = cv::v_setzero_u32(), vIi = cv::v_setzero_u32();
    for (; k + 16 <= length_; k += 16) {
      const cv::v_uint8x16 va = cv::v_load(a + k);
      vIt += cv::v_dotprod_expand(va, cv::v_load(t + k));
      vIi += cv::v_dotprod_expand(va, va);
    }
    it += cv::v_reduce_sum(vIt);
    ii += cv::v_reduce_sum(vIi);
#endif
    for (; k < length_; ++k) {
      const unsigned v = a[k];
      it += v * t[k];
      ii += v * v;
    }
    dot += static_cast<double>(it);
    energy += static_cast<double>(ii);
  }

  cv::Mat image_, templ_;
  int rows_ = 0, cols_ = 0, length_ = 0, channels_ = 1;
  cv::Scalar templSum_;
  double count_ = 0, centredNorm_ = 0;
#ifdef SMT_TEMPLATE_AVX2
  bool avx2_ = HasAvx2();  // the loops of the thread that made the scorer
#endif
};

// The place a search chose, scored as ScoreAt scores it (TemplateScoring.cpp).
TemplateMatch Accepted(const cv::Mat& image, const cv::Mat& templ, const TemplateMatch& m, double accept);

// Halving, the frame's channel sums and the search bounded by block sums
// (TemplateBlockBound.cpp).
void HalveByAverages(const cv::Mat& src, cv::Mat& dst);

// Rounding allowed for in a block correlation (float sums), and in a score.
// An error e in the correlation moves the bound by at most tau^2 e.
constexpr double kCorrelationRounding = 1e-3;
constexpr double kScoreRounding = 1e-6;
// Best coarse places scored first, to set the score the others must beat.
constexpr size_t kFirstGuesses = 4;

#ifdef SMT_TEMPLATE_AVX2
// Sixteen pixels of three interleaved channels in each 128-bit half of
// `a`, `b`, `c` (the half's 48 bytes in order) into each channel's sixteen
// bytes, in the same halves.
__attribute__((target("avx2"))) inline void Deinterleave3(__m256i a, __m256i b, __m256i c, __m256i& r, __m256i& g,
                                                         __m256i& bl) {
  const __m256i r0 = _mm256_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i r1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                      2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m256i r2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m256i g0 = _mm256_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i g1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3,
                                      6, 9, 12, 15, -1, -1, -1, -1, -1);
  const __m256i g2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
  const __m256i b0 = _mm256_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1,
                                      -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i b1 = _mm256_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4,
                                      7, 10, 13, -1, -1, -1, -1, -1, -1);
  const __m256i b2 = _mm256_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1,
                                      -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
  r = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, r0), _mm256_shuffle_epi8(b, r1)), _mm256_shuffle_epi8(c, r2));
  g = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, g0), _mm256_shuffle_epi8(b, g1)), _mm256_shuffle_epi8(c, g2));
  bl = _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(a, b0), _mm256_shuffle_epi8(b, b1)), _mm256_shuffle_epi8(c, b2));
}

// Thirty-two pixels of three channels from `p`: pixels 0 .. 15 in the
// lower halves of the channels, 16 .. 31 in the upper.
__attribute__((target("avx2"))) inline __m256i HalvesAt(const uchar* p) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), 1);
}
__attribute__((target("avx2"))) inline void LoadColour32(const uchar* p, __m256i ch[3]) {
  Deinterleave3(HalvesAt(p), HalvesAt(p + 16), HalvesAt(p + 32), ch[0], ch[1], ch[2]);
}

// Adds eight 32-bit lanes into `c`.
__attribute__((target("avx2"))) inline void AddInto8(int32_t* c, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(c), _mm256_add_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), v));
}

#endif

void ChannelSums(const cv::Mat& m, float less, cv::Mat& out);
#ifdef SMT_TEMPLATE_AVX2
__attribute__((target("avx2"))) void ColourSumsAvx2(const cv::Mat& m, cv::Mat& out, int64_t* totals);
__attribute__((target("avx2"))) double LessAndSquaresAvx2(float* v, size_t n, float less);
#endif
double LessAndSquares(float* v, size_t n, float less);

// The frame's channel sums less their mean (CV_32F, in the thread's kept
// memory) and their norm, made once for a search: the block bound and the
// channel-sum bound both take them. Two passes: the whole-number sums with
// each channel's total, then the mean taken away.
struct FrameSums {
  cv::Mat sums;
  double norm = 0;
  bool made = false;
  const cv::Mat& Of(const cv::Mat& image) {
    if (!made) {
      sums = Kept(Stores().frameSums, image.size(), CV_32F);
      const int cn = image.channels();
      double total[4] = {0, 0, 0, 0};
      bool avx2 = false;
#ifdef SMT_TEMPLATE_AVX2
      avx2 = HasAvx2();
      if (avx2 && cn == 3) {
        int64_t t[3] = {0, 0, 0};
        ColourSumsAvx2(image, sums, t);
        for (int k = 0; k < 3; ++k) total[k] = static_cast<double>(t[k]);
      } else
#endif
      {
        ChannelSums(image, 0.f, sums);
        const cv::Scalar t = cv::sum(image);  // whole numbers, exact in double
        for (int k = 0; k < cn && k < 4; ++k) total[k] = t[k];
      }
      // Each channel's mean as the library's mean gives it (the exact sum
      // times one over the count), and their sum.
      const double inverseCount = 1. / static_cast<double>(image.total());
      double meanSum = 0;
      for (int k = 0; k < cn && k < 4; ++k) meanSum += total[k] * inverseCount;
      const float less = static_cast<float>(meanSum);
      const size_t n = sums.total();
      double squares = 0;
#ifdef SMT_TEMPLATE_AVX2
      if (avx2)
        squares = LessAndSquaresAvx2(sums.ptr<float>(0), n, less);
      else
#endif
        squares = LessAndSquares(sums.ptr<float>(0), n, less);
      norm = std::sqrt(squares);
      made = true;
    }
    return sums;
  }
};

// The places of a map of bounds on the score searched best first: the few
// places of the highest bounds are scored exactly, which sets the bar; then
// every place whose bound reaches the bar is scored. `least(needed)` gives
// the bound a place must reach for the score `needed` (nullopt: every place
// may, the map does not settle it); `narrow` may strike places off the
// list before they are scored. Nullopt when the map does not settle the
// search (more than `maxOpen` places to score, or more than `maxScored`
// after narrowing).
template <class Least, class Narrow>
std::optional<TemplateMatch> BestAboveBounds(const cv::Mat& map, const std::vector<float>& rowMost,
                                             const PlaceScorer& scorer, double accept, Least least, Narrow narrow,
                                             size_t maxOpen, size_t maxScored) {
  const int placesY = map.rows, placesX = map.cols;
  TemplateMatch best;
  auto consider = [&](cv::Point at) {
    const double score = scorer.Score(at);
    // Equal scores: the first place in reading order, as the full search.
    if (score > best.score ||
        (score == best.score && (at.y < best.topLeft.y || (at.y == best.topLeft.y && at.x < best.topLeft.x))))
      best = {at, score};
  };
  std::vector<std::pair<float, cv::Point>> guesses;
  for (int y = 0; y < placesY; ++y) {
    if (guesses.size() == kFirstGuesses && !(rowMost[static_cast<size_t>(y)] > guesses.back().first)) continue;
    const float* row = map.ptr<float>(y);
    for (int x = 0; x < placesX; ++x)
      if (guesses.size() < kFirstGuesses || row[x] > guesses.back().first) {
        if (guesses.size() == kFirstGuesses) guesses.pop_back();
        guesses.emplace_back(row[x], cv::Point(x, y));
        std::sort(guesses.begin(), guesses.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      }
  }
  for (const auto& g : guesses) consider(g.second);
  const std::optional<double> bar = least(std::max(accept, best.score));
  if (!bar) return std::nullopt;
  std::vector<cv::Point> open;
  for (int y = 0; y < placesY; ++y) {
    if (!(rowMost[static_cast<size_t>(y)] >= *bar)) continue;
    const float* row = map.ptr<float>(y);
    for (int x = 0; x < placesX; ++x)
      if (row[x] >= *bar) {
        if (open.size() >= maxOpen) return std::nullopt;
        open.emplace_back(x, y);
      }
  }
  narrow(open, std::max(accept, best.score));
  if (open.size() > maxScored) return std::nullopt;
  for (const cv::Point& at : open) consider(at);
  return best;
}

TemplateMatch SearchByBlockBound(const cv::Mat& image, const cv::Mat& templ, double accept, FrameSums& frameSums,
                                 bool& decided);

// The search bounded by the channels' common part, else the whole frame
// (TemplateGreyBound.cpp).
TemplateMatch BlockBoundOrFull(const cv::Mat& image, const cv::Mat& templ, double accept);

// The correlation by transforms (TemplateTransforms.cpp).
int ColumnTransformHeight(int rows);
void CorrelateByTransforms(const cv::Mat& sums, const cv::Mat& pattern, int placesY, cv::Mat& out);

}  // namespace smt::vision::tsearch
