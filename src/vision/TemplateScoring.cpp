// The template search's kept memory and the scores of single places, as
// cv::matchTemplate (TM_CCOEFF_NORMED) gives them, on this thread.
#include "vision/TemplateSearchInternal.h"

#include "vision/ProcessorFeatures.h"
#include "platform/LargeBlock.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <limits>
#include <map>
#include <cmath>
#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif
#include <type_traits>
#include <vector>

namespace smt::vision {

using namespace tsearch;

namespace tsearch {

// A picture of `size` and `type` in `store`, which keeps room for a picture
// of `room` at least. Its rows follow each other without gaps.
cv::Mat Kept(KeptMemory& store, cv::Size size, int type, cv::Size room) {
  const size_t bytes = static_cast<size_t>(std::max(size.area(), room.area())) * CV_ELEM_SIZE(type);
  if (store.bytes < bytes || !store.block) {
    store.block = smt::platform::NewByteBlock(bytes);
    store.bytes = bytes;
  }
  return cv::Mat(size, type, store.block.get());
}

SearchStores& Stores() {
  thread_local SearchStores stores;
  return stores;
}

ScoreWindow ScorePlaces(const cv::Mat& image, const cv::Mat& templ, cv::Rect places) {
  const cv::Mat window =
      image(cv::Rect(places.x, places.y, places.width + templ.cols - 1, places.height + templ.rows - 1));
  ScoreWindow w;
  cv::matchTemplate(window, templ, w.scores, cv::TM_CCOEFF_NORMED);
  // A flat window has no defined score: it matches nothing.
  cv::patchNaNs(w.scores, -1.0);
  w.offset = places.tl();
  return w;
}

TemplateMatch BestOf(const ScoreWindow& w) {
  double v = -1;
  cv::Point at;
  cv::minMaxLoc(w.scores, nullptr, &v, nullptr, &at);
  return {at + w.offset, v};
}

// The whole place map of one level.
cv::Rect AllPlaces(const cv::Mat& image, const cv::Mat& templ) {
  return {0, 0, image.cols - templ.cols + 1, image.rows - templ.rows + 1};
}

// ---- What halving keeps of the template -------------------------------

// Sum of squares of a float picture after taking each channel's mean away.
double CentredEnergy(const cv::Mat& f) {
  const cv::Scalar mean = cv::mean(f);
  const int cn = f.channels();
  double e = 0;
  for (int y = 0; y < f.rows; ++y) {
    const float* p = f.ptr<float>(y);
    for (int x = 0; x < f.cols; ++x)
      for (int c = 0; c < cn; ++c) {
        const double d = static_cast<double>(p[x * cn + c]) - mean[c];
        e += d * d;
      }
  }
  return e;
}

// Block averages of `f` over `factor` x `factor` blocks of `region` (whose
// sides are multiples of the factor).
cv::Mat Blocks(const cv::Mat& f, cv::Rect region, int factor) {
  cv::Mat b;
  cv::resize(f(region), b, cv::Size(region.width / factor, region.height / factor), 0, 0, cv::INTER_AREA);
  return b;
}

// The normalised correlation of two float pictures of one size (each
// channel's mean taken away, the norm over all channels), summed in double;
// 0 when either is flat.
double Correlation(const cv::Mat& a, const cv::Mat& b) {
  const int cn = a.channels();
  const cv::Scalar ma = cv::mean(a), mb = cv::mean(b);
  double ab = 0, aa = 0, bb = 0;
  for (int y = 0; y < a.rows; ++y) {
    const float* pa = a.ptr<float>(y);
    const float* pb = b.ptr<float>(y);
    for (int x = 0; x < a.cols; ++x)
      for (int c = 0; c < cn; ++c) {
        const double da = pa[x * cn + c] - ma[c], db = pb[x * cn + c] - mb[c];
        ab += da * db;
        aa += da * da;
        bb += db * db;
      }
  }
  const double t = std::sqrt(aa * bb);
  return t > 0 ? std::clamp(ab / t, -1.0, 1.0) : 0.0;
}

}  // namespace tsearch

// ---- Scores of single places ----------------------------------------------

// Set on a thread while a PlainTemplateLoops object of it lives.
thread_local bool t_plainLoops = false;

#ifdef SMT_TEMPLATE_AVX2
namespace tsearch {

bool HasAvx2() { return smt::vision::ProcessorHasAvx2() && !t_plainLoops; }

}  // namespace tsearch

namespace {

// Adds the 32-bit lanes into the totals and clears them.
__attribute__((target("avx2"))) void AddLanes(__m256i& vIt, __m256i& vIi, uint64_t& it, uint64_t& ii) {
  alignas(32) uint32_t lanes[2][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), vIt);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), vIi);
  for (int l = 0; l < 8; ++l) {
    it += lanes[0][l];
    ii += lanes[1][l];
  }
  vIt = _mm256_setzero_si256();
  vIi = _mm256_setzero_si256();
}

}  // namespace

namespace tsearch {

// Whole-number products of a window with the template (`rows` rows of
// `length` bytes): it = window x template, ii = window squared.
__attribute__((target("avx2"))) void WindowProductsAvx2(const uchar* a, size_t aStep, const uchar* t, size_t tStep,
                                                        int rows, int length, uint64_t& it, uint64_t& ii) {
  it = ii = 0;
  __m256i vIt = _mm256_setzero_si256(), vIi = _mm256_setzero_si256();
  // Each 32-bit lane gains at most 2 x 2 x 255^2 a step: the lanes are
  // added into the totals every 4096 steps at the latest.
  int steps = 0;
  for (int y = 0; y < rows; ++y, a += aStep, t += tStep) {
    int k = 0;
    for (; k + 32 <= length; k += 32) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + k));
      const __m256i vt = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + k));
      const __m256i aLo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(va));
      const __m256i aHi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(va, 1));
      const __m256i tLo = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(vt));
      const __m256i tHi = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(vt, 1));
      vIt = _mm256_add_epi32(vIt, _mm256_add_epi32(_mm256_madd_epi16(aLo, tLo), _mm256_madd_epi16(aHi, tHi)));
      vIi = _mm256_add_epi32(vIi, _mm256_add_epi32(_mm256_madd_epi16(aLo, aLo), _mm256_madd_epi16(aHi, aHi)));
      if (++steps == 4096) {
        AddLanes(vIt, vIi, it, ii);
        steps = 0;
      }
    }
    if (k + 16 <= length) {
      const __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k)));
      const __m256i vt = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + k)));
      vIt = _mm256_add_epi32(vIt, _mm256_madd_epi16(va, vt));
      vIi = _mm256_add_epi32(vIi, _mm256_madd_epi16(va, va));
      if (++steps == 4096) {
        AddLanes(vIt, vIi, it, ii);
        steps = 0;
      }
      k += 16;
    }
    for (; k < length; ++k) {
      const unsigned v = a[k];
      it += v * t[k];
      ii += v * v;
    }
  }
  AddLanes(vIt, vIi, it, ii);
}

}  // namespace tsearch

#endif

namespace tsearch {

// The place a search chose with its score as ScoreAt gives it (the same
// computation whichever search chose the place), when it reaches `accept`.
TemplateMatch Accepted(const cv::Mat& image, const cv::Mat& templ, const TemplateMatch& m, double accept) {
  if (!m.Found()) return {};
  const TemplateMatch scored{m.topLeft, ScoreAt(image, templ, m.topLeft)};
  return scored.score >= accept ? scored : TemplateMatch{};
}

}  // namespace tsearch

bool TemplateSearchTakesAvx2() {
#ifdef SMT_TEMPLATE_AVX2
  return HasAvx2();
#else
  return false;
#endif
}

PlainTemplateLoops::PlainTemplateLoops() : before_(t_plainLoops) { t_plainLoops = true; }
PlainTemplateLoops::~PlainTemplateLoops() { t_plainLoops = before_; }

double ScoreAt(const cv::Mat& image, const cv::Mat& templ, cv::Point topLeft) {
  return PlaceScorer(image, templ).Score(topLeft);
}

TemplateMatch SearchTemplateFull(const cv::Mat& image, const cv::Mat& templ) {
  // cv::matchTemplate's map chooses the place; its float score is replaced
  // by the one every search reports.
  const TemplateMatch best = BestOf(ScorePlaces(image, templ, AllPlaces(image, templ)));
  return {best.topLeft, ScoreAt(image, templ, best.topLeft)};
}

}  // namespace smt::vision
