#include "vision/TemplateSearch.h"
#include "vision/TemplateSearchLoops.h"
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

namespace {

constexpr int kMaxLevels = 3;
// The template keeps at least this many pixels on its shorter side at the
// coarsest level searched.
constexpr int kMinCoarseSide = 6;
// A level is searched only when its bound for the accept score is at least
// this: below it nearly every place of a busy frame passes and following
// them costs more than the full search.
constexpr double kMinUsefulBound = 0.3;
// A level whose averages keep less of the template's contrast than this
// says nothing about it: what the template shows is mostly finer grain (or
// noise) than the level holds.
constexpr double kMinRetention = 0.75;
// Angle (radians) added to every bound for what the reasoning leaves out:
// the eight-bit rounding of the halved pictures and the template's edges
// that a shift moves out of the window.
constexpr double kBoundSlack = 0.035;
// Tiles of coarse places followed at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxRegions = 2000;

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

// A picture of `size` and `type` in `store`, which keeps room for a picture
// of `room` at least. Its rows follow each other without gaps.
cv::Mat Kept(KeptMemory& store, cv::Size size, int type, cv::Size room = {}) {
  const size_t bytes = static_cast<size_t>(std::max(size.area(), room.area())) * CV_ELEM_SIZE(type);
  if (store.bytes < bytes || !store.block) {
    store.block = smt::platform::NewByteBlock(bytes);
    store.bytes = bytes;
  }
  return cv::Mat(size, type, store.block.get());
}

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

SearchStores& Stores() {
  thread_local SearchStores stores;
  return stores;
}

int ColumnTransformHeight(int rows);

// Makes every store a search of frames like `image` can need and touches
// its memory, once for each frame size and type a thread searches: the
// thread's first search takes the fresh pages, and no later one meets any.
void PrepareStores(const cv::Mat& image) {
  SearchStores& s = Stores();
  const std::pair<cv::Size, int> kind(image.size(), image.type());
  if (std::find(s.prepared.begin(), s.prepared.end(), kind) != s.prepared.end()) return;
  const int cn = image.channels();
  const cv::Size frame = image.size();
  std::vector<cv::Mat> touched;
  for (int l = 1; l <= kMaxLevels; ++l) {
    const cv::Size level(frame.width >> l, frame.height >> l);
    touched.push_back(Kept(s.halved[static_cast<size_t>(l)], level, image.type()));
    touched.push_back(Kept(s.seen[static_cast<size_t>(l - 1)], {frame.width >> (l - 1), frame.height >> (l - 1)}, CV_8U));
  }
  // The coarse level scored by transform is the first halving at most.
  const cv::Size half(frame.width / 2, frame.height / 2);
  const cv::Size halfDft(cv::getOptimalDFTSize(half.width), cv::getOptimalDFTSize(half.height));
  for (int c = 0; c < cn && c < 4; ++c) touched.push_back(Kept(s.coarseChannels[static_cast<size_t>(c)], half, CV_8U));
  for (KeptMemory* m : {&s.coarseProducts, &s.coarsePicture, &s.coarsePattern, &s.coarseSpectrum})
    touched.push_back(Kept(*m, halfDft, CV_64F));
  for (KeptMemory* m : {&s.coarseSums, &s.coarseSquares})
    touched.push_back(Kept(*m, {half.width + 1, half.height + 1}, CV_64FC(cn)));
  touched.push_back(Kept(s.coarseScores, half, CV_32F));
  touched.push_back(Kept(s.labels, half, CV_32S));
  // The block bound's and the channel-sum bound's frame-sized pictures.
  const int width = cv::getOptimalDFTSize(frame.width);
  const int rows = std::max(frame.height, cv::getOptimalDFTSize(frame.height));
  touched.push_back(Kept(s.frameSums, frame, CV_32F));
  touched.push_back(Kept(s.integralOrRows, {width + 1, rows + 1}, CV_64F));
  touched.push_back(Kept(s.blockSumsOrPatternRows, {width, rows}, CV_32F));
  touched.push_back(Kept(s.mapOrBounds, frame, CV_32F));
  for (KeptMemory* m : {&s.frameSpectrum, &s.patternSpectrum})
    touched.push_back(Kept(*m, {width / 2 + 1, std::max(rows, ColumnTransformHeight(frame.height))}, CV_32FC2));
  for (cv::Mat& m : touched) m.setTo(0);
  s.prepared.push_back(kind);
}

// Scores of the template's top-left places within `places` (a rectangle of
// places of one level), as a map whose (0, 0) is places.tl().
struct ScoreWindow {
  cv::Mat scores;  // CV_32F
  cv::Point offset;
};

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

// The scores of every place of `image`, as ScorePlaces gives them over the
// whole place map, by one transform of the picture per channel (in double:
// the products with the template are summed in the frequency domain over
// all channels and brought back once). Picture and template have each
// channel's mean taken away first, which changes no score and keeps the
// sums small. A window flat to within rounding scores 0, as
// cv::matchTemplate scores it.
ScoreWindow ScoreAllPlacesByTransform(const cv::Mat& image, const cv::Mat& templ) {
  const cv::Rect all = AllPlaces(image, templ);
  const cv::Size size(cv::getOptimalDFTSize(image.cols), cv::getOptimalDFTSize(image.rows));
  const int cn = image.channels();
  const cv::Scalar imageMean = cv::mean(image), templMean = cv::mean(templ);
  // The pictures keep their memory per thread: fresh ones of these sizes
  // would be mapped and zero-filled page by page on every search.
  SearchStores& stores = Stores();
  std::vector<cv::Mat> imageChannels, templChannels;
  for (int c = 0; c < cn; ++c)
    imageChannels.push_back(Kept(stores.coarseChannels[static_cast<size_t>(std::min(c, 3))], image.size(), CV_8U));
  cv::split(image, imageChannels);
  cv::split(templ, templChannels);
  cv::Mat products = Kept(stores.coarseProducts, size, CV_64F), picture = Kept(stores.coarsePicture, size, CV_64F);
  cv::Mat pattern = Kept(stores.coarsePattern, size, CV_64F), spectrum = Kept(stores.coarseSpectrum, size, CV_64F);
  double templEnergy = 0;
  for (int c = 0; c < cn; ++c) {
    picture.setTo(0);
    imageChannels[static_cast<size_t>(c)].convertTo(picture(cv::Rect(0, 0, image.cols, image.rows)), CV_64F, 1.0,
                                                    -imageMean[c]);
    pattern.setTo(0);
    cv::Mat patternArea = pattern(cv::Rect(0, 0, templ.cols, templ.rows));
    templChannels[static_cast<size_t>(c)].convertTo(patternArea, CV_64F, 1.0, -templMean[c]);
    templEnergy += patternArea.dot(patternArea);
    cv::dft(picture, picture, 0, image.rows);
    cv::dft(pattern, pattern, 0, templ.rows);
    cv::mulSpectrums(picture, pattern, spectrum, 0, true);
    if (c == 0)
      spectrum.copyTo(products);
    else
      products += spectrum;
  }
  cv::dft(products, products, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, all.height);

  cv::Mat sums = Kept(stores.coarseSums, {image.cols + 1, image.rows + 1}, CV_64FC(cn));
  cv::Mat squares = Kept(stores.coarseSquares, {image.cols + 1, image.rows + 1}, CV_64FC(cn));
  cv::integral(image, sums, squares, CV_64F, CV_64F);
  const double count = static_cast<double>(templ.total());
  const double templNorm = std::sqrt(templEnergy);
  ScoreWindow w;
  w.offset = all.tl();
  // Once a search: the coarse map lives until the search ends.
  w.scores = Kept(stores.coarseScores, all.size(), CV_32F);
  for (int y = 0; y < all.height; ++y) {
    const double* sTop = sums.ptr<double>(y);
    const double* sBottom = sums.ptr<double>(y + templ.rows);
    const double* qTop = squares.ptr<double>(y);
    const double* qBottom = squares.ptr<double>(y + templ.rows);
    const double* num = products.ptr<double>(y);
    float* out = w.scores.ptr<float>(y);
    for (int x = 0; x < all.width; ++x) {
      double spread = 0, energy = 0;
      for (int c = 0; c < cn; ++c) {
        const int l = x * cn + c, r = (x + templ.cols) * cn + c;
        const double sum = sBottom[r] - sBottom[l] - sTop[r] + sTop[l];
        const double square = qBottom[r] - qBottom[l] - qTop[r] + qTop[l];
        spread += square - sum * sum / count;
        energy += square;
      }
      const double t = spread <= std::min(0.5, 10 * FLT_EPSILON * energy) ? 0 : std::sqrt(spread) * templNorm;
      const double n = num[x];
      double score = 0;
      if (std::abs(n) < t)
        score = n / t;
      else if (std::abs(n) < t * 1.125)
        score = n > 0 ? 1 : -1;
      out[x] = static_cast<float>(score);
    }
  }
  return w;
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

// The share of the template's contrast energy that averaging over blocks of
// `factor` keeps, the block grid starting at `phase`: the length of the
// projection of the normalised template onto the block-constant pictures.
double Retention(const cv::Mat& t, double energy, int factor, cv::Point phase) {
  const int w = (t.cols - phase.x) / factor * factor, h = (t.rows - phase.y) / factor * factor;
  if (w <= 0 || h <= 0 || energy <= 0) return 0;
  const cv::Mat b = Blocks(t, {phase.x, phase.y, w, h}, factor);
  return std::sqrt(std::max(0.0, CentredEnergy(b) * factor * factor / energy));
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

// The angle (radians) through which the template's block averages turn
// when the template moves by `shift` pixels under a fixed block grid.
double ShiftAngle(const cv::Mat& t, int factor, cv::Point shift) {
  // Pixels j with both j and j - shift in the template, on whole blocks.
  const int x0 = shift.x > 0 ? factor : 0, y0 = shift.y > 0 ? factor : 0;
  const int x1 = (t.cols + std::min(0, shift.x)) / factor * factor;
  const int y1 = (t.rows + std::min(0, shift.y)) / factor * factor;
  if (x1 - x0 < 2 * factor || y1 - y0 < 2 * factor) return CV_PI / 2;
  const cv::Rect here(x0, y0, x1 - x0, y1 - y0);
  const cv::Rect from = here - shift;
  if ((from & cv::Rect(0, 0, t.cols, t.rows)) != from) return CV_PI / 2;
  const double c = Correlation(Blocks(t, here, factor), Blocks(t, from, factor));
  return std::acos(std::clamp(c, -1.0, 1.0));
}

// What one level of the pyramid keeps of the template.
struct LevelBound {
  double retention = 0;   // the smallest over the grid's phases
  double shiftAngle = 0;  // the largest over half-block shifts
  // The least coarse score (at the nearest coarse place) of a place whose
  // full-resolution score reaches `score`; -1 when nothing follows.
  double For(double score) const {
    if (retention < kMinRetention) return -1;
    const double theta = std::acos(std::clamp(score, -1.0, 1.0));
    const double angle = theta + shiftAngle + kBoundSlack;
    return angle >= CV_PI / 2 ? -1 : std::cos(angle);
  }
};

LevelBound BoundOfLevel(const cv::Mat& t, double energy, int factor) {
  LevelBound b;
  const int h = factor / 2;
  b.retention = 1;
  for (const cv::Point phase : {cv::Point(0, 0), cv::Point(h, 0), cv::Point(0, h), cv::Point(h, h)}) {
    b.retention = std::min(b.retention, Retention(t, energy, factor, phase));
    // A level that keeps too little is never followed, whatever the shifts.
    if (b.retention < kMinRetention) return b;
  }
  for (const cv::Point shift : {cv::Point(h, 0), cv::Point(0, h), cv::Point(h, h), cv::Point(h, -h)})
    b.shiftAngle = std::max(b.shiftAngle, ShiftAngle(t, factor, shift));
  return b;
}

// ---- Scores of single places ----------------------------------------------

// Set on a thread while a PlainTemplateLoops object of it lives.
thread_local bool t_plainLoops = false;

#if CV_SIMD128 && defined(__GNUC__) && defined(__x86_64__)
#define SMT_TEMPLATE_AVX2 1
bool HasAvx2() { return smt::vision::ProcessorHasAvx2() && !t_plainLoops; }

// BlockLevel::CorrelationRow's four-place loop eight places at a time: per
// place the same float operations in the same order (a product and a sum,
// never fused), so each value is the one the narrower loop gives. `sums`
// points at the block sum of the row's first place, `step` floats apart
// from row to row. Returns the first place not done; `most` rises to the
// largest value stored.
__attribute__((target("avx2"))) int CorrelationRowAvx2(const float* sums, size_t step, const float* weights, int bw,
                                                       int bh, int f, float invNorm, float invBlocks, int n,
                                                       float* out, float& most) {
  int x = 0;
  __m256 vMost = _mm256_set1_ps(most);
  const __m256 one = _mm256_set1_ps(1.f), minusOne = _mm256_set1_ps(-1.f);
  const __m256 share = _mm256_set1_ps(1e-2f), vInvNorm = _mm256_set1_ps(invNorm), vInvBlocks = _mm256_set1_ps(invBlocks);
  for (; x + 8 <= n; x += 8) {
    __m256 num = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps();
    for (int j = 0; j < bh; ++j) {
      const float* row = sums + static_cast<size_t>(j) * f * step + x;
      const float* w = weights + static_cast<size_t>(j) * bw;
      for (int i = 0; i < bw; ++i) {
        const __m256 v = _mm256_loadu_ps(row + i * f);
        num = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(w[i]), v), num);
        s1 = _mm256_add_ps(s1, v);
        s2 = _mm256_add_ps(_mm256_mul_ps(v, v), s2);
      }
    }
    const __m256 spread = _mm256_sub_ps(s2, _mm256_mul_ps(_mm256_mul_ps(s1, s1), vInvBlocks));
    const __m256 usable = _mm256_cmp_ps(spread, _mm256_mul_ps(s2, share), _CMP_GT_OQ);
    __m256 c = _mm256_div_ps(_mm256_mul_ps(num, vInvNorm), _mm256_sqrt_ps(_mm256_blendv_ps(one, spread, usable)));
    c = _mm256_min_ps(_mm256_max_ps(c, minusOne), one);
    c = _mm256_blendv_ps(one, c, usable);
    _mm256_storeu_ps(out + x, c);
    vMost = _mm256_max_ps(vMost, c);
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, vMost);
  for (const float v : lanes) most = std::max(most, v);
  return x;
}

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

// ---- The descent -----------------------------------------------------------

// A tile of places of one level with their scores.
struct Region {
  cv::Rect places;
  cv::Mat scores;  // CV_32F, places.size(); below -1: not scored
  double best = 0;
};

constexpr float kUnscored = -2.f;

// Regions of places scoring at least `threshold`, neighbours joined and
// large regions cut into tiles, best first.
constexpr int kTile = 6;
// The 8-connected parts of the set places of `mask` (CV_8U) on the calling
// thread (the library's labelling shares the work out among its threads):
// `labels` (CV_32S, of the mask's size) numbers them from 1 in the order
// their first places come in reading order, 0 elsewhere; returns each
// part's bounding box, [0] for part 1.
std::vector<cv::Rect> ConnectedParts(const cv::Mat& mask, cv::Mat& labels) {
  // Provisional labels in reading order, joined where they touch: each
  // joined set keeps its smallest label, that of its first place.
  thread_local std::vector<int> parent;
  parent.assign(1, 0);
  auto root = [](int a) {
    while (parent[static_cast<size_t>(a)] != a) {
      parent[static_cast<size_t>(a)] = parent[static_cast<size_t>(parent[static_cast<size_t>(a)])];
      a = parent[static_cast<size_t>(a)];
    }
    return a;
  };
  auto join = [&](int a, int b) {
    a = root(a);
    b = root(b);
    if (a < b)
      parent[static_cast<size_t>(b)] = a;
    else if (b < a)
      parent[static_cast<size_t>(a)] = b;
  };
  for (int y = 0; y < mask.rows; ++y) {
    const uchar* m = mask.ptr<uchar>(y);
    int* l = labels.ptr<int>(y);
    const int* above = y > 0 ? labels.ptr<int>(y - 1) : nullptr;
    for (int x = 0; x < mask.cols; ++x) {
      if (!m[x]) {
        l[x] = 0;
        continue;
      }
      int label = 0;
      auto take = [&](int other) {
        if (other == 0) return;
        if (label == 0)
          label = other;
        else if (other != label)
          join(label, other);
      };
      if (x > 0) take(l[x - 1]);
      if (above) {
        if (x > 0) take(above[x - 1]);
        take(above[x]);
        if (x + 1 < mask.cols) take(above[x + 1]);
      }
      if (label == 0) {
        label = static_cast<int>(parent.size());
        parent.push_back(label);
      }
      l[x] = label;
    }
  }
  // Final labels: the joined sets numbered in the order of their smallest
  // provisional labels.
  thread_local std::vector<int> final;
  final.assign(parent.size(), 0);
  int parts = 0;
  for (size_t i = 1; i < parent.size(); ++i) {
    const int r = root(static_cast<int>(i));
    if (r == static_cast<int>(i)) final[i] = ++parts;
  }
  for (size_t i = 1; i < parent.size(); ++i) final[i] = final[static_cast<size_t>(root(static_cast<int>(i)))];
  std::vector<cv::Point> lo(static_cast<size_t>(parts), cv::Point(mask.cols, mask.rows)), hi(static_cast<size_t>(parts), cv::Point(-1, -1));
  for (int y = 0; y < mask.rows; ++y) {
    int* l = labels.ptr<int>(y);
    for (int x = 0; x < mask.cols; ++x)
      if (l[x]) {
        l[x] = final[static_cast<size_t>(l[x])];
        const size_t k = static_cast<size_t>(l[x] - 1);
        lo[k] = {std::min(lo[k].x, x), std::min(lo[k].y, y)};
        hi[k] = {std::max(hi[k].x, x), std::max(hi[k].y, y)};
      }
  }
  std::vector<cv::Rect> boxes;
  for (size_t k = 0; k < static_cast<size_t>(parts); ++k) boxes.emplace_back(lo[k], hi[k] + cv::Point(1, 1));
  return boxes;
}

std::vector<Region> HighRegions(const ScoreWindow& w, double threshold) {
  std::vector<Region> out;
  cv::Mat mask = w.scores >= threshold;
  if (cv::countNonZero(mask) == 0) return out;
  cv::Mat labels = Kept(Stores().labels, mask.size(), CV_32S);
  const std::vector<cv::Rect> boxes = ConnectedParts(mask, labels);
  for (int i = 1; i <= static_cast<int>(boxes.size()); ++i) {
    const cv::Rect& box = boxes[static_cast<size_t>(i - 1)];
    for (int y = box.y; y < box.br().y; y += kTile)
      for (int x = box.x; x < box.br().x; x += kTile) {
        const cv::Rect tile = cv::Rect(x, y, kTile, kTile) & box;
        const cv::Mat inRegion = labels(tile) == i;
        if (cv::countNonZero(inRegion) == 0) continue;
        Region r;
        r.places = tile + w.offset;
        r.scores = cv::Mat(tile.size(), CV_32F, cv::Scalar(kUnscored));
        w.scores(tile).copyTo(r.scores, inRegion);
        cv::minMaxLoc(r.scores, nullptr, &r.best);
        out.push_back(std::move(r));
      }
  }
  std::sort(out.begin(), out.end(), [](const Region& a, const Region& b) { return a.best > b.best; });
  return out;
}

struct Pyramid {
  std::vector<cv::Mat> images, templs;
  std::vector<LevelBound> bounds;  // [0] unused
  std::vector<PlaceScorer> scorers;
};

class Descent {
 public:
  Descent(const Pyramid& p, double accept) : p_(p), accept_(accept) {
    // Places of each finer level already scored: the bound only rises, so a
    // place once left behind stays behind.
    // Their memory is kept per thread (fresh pictures of these sizes would
    // be mapped and zero-filled page by page on every search).
    for (size_t l = 0; l + 1 < p.images.size(); ++l) {
      seen_.push_back(Kept(Stores().seen[l], AllPlaces(p.images[l], p.templs[l]).size(), CV_8U, p.images[l].size()));
      seen_.back().setTo(0);
    }
  }

  // Follows a region of places of `level` down to full resolution.
  void Follow(const Region& r, int level) {
    const double bound = p_.bounds[static_cast<size_t>(level)].For(Needed());
    if (r.best < bound) return;
    const size_t finerLevel = static_cast<size_t>(level - 1);
    // One level finer: each place that still passes stands for the places
    // whose nearest place at its level it is: twice its position and one
    // place around.
    const cv::Rect all = AllPlaces(p_.images[finerLevel], p_.templs[finerLevel]);
    const cv::Rect finer = cv::Rect(cv::Point(2 * r.places.x - 1, 2 * r.places.y - 1),
                                    cv::Point(2 * r.places.br().x, 2 * r.places.br().y)) &
                           all;
    if (finer.empty()) return;
    cv::Mat wanted = cv::Mat::zeros(finer.size(), CV_8U);
    for (int y = 0; y < r.scores.rows; ++y)
      for (int x = 0; x < r.scores.cols; ++x) {
        if (r.scores.at<float>(y, x) < bound) continue;
        const cv::Point c(2 * (r.places.x + x), 2 * (r.places.y + y));
        const cv::Rect around = cv::Rect(c.x - 1, c.y - 1, 3, 3) & finer;
        wanted(around - finer.tl()).setTo(1);
      }
    cv::Mat& seen = seen_[finerLevel];
    wanted.setTo(0, seen(finer));
    if (cv::countNonZero(wanted) == 0) return;
    seen(finer).setTo(1, wanted);

    // Only the wanted places are scored, one by one.
    ScoreWindow w;
    w.offset = finer.tl();
    w.scores = cv::Mat(finer.size(), CV_32F, cv::Scalar(kUnscored));
    {
      // (The sums end here, before the next level's: one at a time.)
      const PlaceScorer& scorer = p_.scorers[finerLevel];
      const PlaceScorer::Sums sums(scorer, finer);
      for (int y = 0; y < finer.height; ++y)
        for (int x = 0; x < finer.width; ++x)
          if (wanted.at<uchar>(y, x))
            w.scores.at<float>(y, x) = static_cast<float>(scorer.Score(finer.tl() + cv::Point(x, y), sums));
    }
    if (finerLevel == 0) {
      Consider(BestOf(w));
      return;
    }
    for (const Region& sub : HighRegions(w, p_.bounds[finerLevel].For(Needed()))) Follow(sub, level - 1);
  }

  const TemplateMatch& Best() const { return best_; }

 private:
  // The score a place must reach to matter: the accept score, or the best
  // found so far.
  double Needed() const { return best_.Found() ? std::max(accept_, best_.score) : accept_; }
  void Consider(const TemplateMatch& m) {
    // Equal scores: the first place in reading order, as the full search.
    if (m.score > best_.score ||
        (m.score == best_.score && (m.topLeft.y < best_.topLeft.y ||
                                    (m.topLeft.y == best_.topLeft.y && m.topLeft.x < best_.topLeft.x))))
      best_ = m;
  }

  const Pyramid& p_;
  double accept_;
  TemplateMatch best_;
  std::vector<cv::Mat> seen_;
};

// The place a search chose with its score as ScoreAt gives it (the same
// computation whichever search chose the place), when it reaches `accept`.
TemplateMatch Accepted(const cv::Mat& image, const cv::Mat& templ, const TemplateMatch& m, double accept) {
  if (!m.Found()) return {};
  const TemplateMatch scored{m.topLeft, ScoreAt(image, templ, m.topLeft)};
  return scored.score >= accept ? scored : TemplateMatch{};
}

// ---- The search bounded by block sums -----------------------------------------
//
// Split a place's centred template T and centred window W each into the part
// that is the same on every channel and on every f x f block (the blocks laid
// from the window's corner) and the rest. The two parts are at right angles,
// so with tau = |T_blocks| / |T|, rho = |W_blocks| / |W|, c the correlation
// of the two block pictures and c' that of the rests (at most 1),
//   score = tau rho c + sqrt(1 - tau^2) sqrt(1 - rho^2) c'
//        <= sqrt(1 - tau^2 (1 - c^2))     (c >= 0; sqrt(1 - tau^2) for c < 0)
// whatever the window's share rho. The block picture of a window is read
// from the frame's block sums (of all channels) at the place, every f-th
// pixel: no phase of the block grid is left out. A place whose bound stays
// below the best score known cannot be the best; the bound of a coarse block
// size is computed for every place, the places it keeps are bounded again
// with finer blocks, and those left are scored at full resolution. Nothing
// but this reasoning and the rounding of the bounds is assumed (no bound on
// what averaging keeps of the template), so a template whose contrast is
// mostly fine grain or noise is searched this way too.

// Rounding allowed for in a block correlation (float sums), and in a score.
// An error e in the correlation moves the bound by at most tau^2 e.
constexpr double kCorrelationRounding = 1e-3;
constexpr double kScoreRounding = 1e-6;
// Places scored at full resolution at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxBoundedPlaces = 3000;
// Places kept by the coarse bound at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxCoarsePlaces = 20000;
// Rows of the coarse map sampled first (see SearchByBlockBound).
constexpr int kSampleRows = 8;
// Rows of places looked at before the frame's integral is made (see
// SearchByBlockBound).
constexpr int kSparseRows = 32;
// Best coarse places scored first, to set the score the others must beat.
constexpr size_t kFirstGuesses = 4;

// The template and frame seen through blocks of one size.
class BlockLevel {
 public:
  // `integral`: the integral (CV_64F) of the frame's channel sums less
  // their mean; `templGrey` the template's channel sums (CV_32F). With
  // `everyPlace` the block sums of every place are laid out for rows of
  // places; else single places read them from the integral.
  BlockLevel(const cv::Mat& integral, const cv::Mat& templGrey, int factor, int channels, double templEnergy,
             bool everyPlace)
      : f_(factor), bw_(templGrey.cols / factor), bh_(templGrey.rows / factor), integral_(integral) {
    if (everyPlace) {
      const int rows = integral.rows - f_, cols = integral.cols - f_;
      sums_ = Kept(Stores().blockSumsOrPatternRows, {cols, rows}, CV_32F);
      for (int y = 0; y < rows; ++y) {
        const double* top = integral.ptr<double>(y);
        const double* bottom = integral.ptr<double>(y + f_);
        float* out = sums_.ptr<float>(y);
        for (int x = 0; x < cols; ++x)
          out[x] = static_cast<float>(bottom[x + f_] - bottom[x] - top[x + f_] + top[x]);
      }
    }
    cv::Mat blocks;
    cv::resize(templGrey, blocks, cv::Size(bw_, bh_), 0, 0, cv::INTER_AREA);
    blocks *= static_cast<double>(f_) * f_;  // block sums
    const cv::Scalar mean = cv::mean(blocks);
    weights_.resize(static_cast<size_t>(bw_) * bh_);
    double norm2 = 0;
    for (int j = 0; j < bh_; ++j)
      for (int i = 0; i < bw_; ++i) {
        const double a = blocks.at<float>(j, i) - mean[0];
        weights_[static_cast<size_t>(j) * bw_ + i] = static_cast<float>(a);
        norm2 += a * a;
      }
    norm_ = std::sqrt(norm2);
    // The blocks' share of the template's contrast: each block sum stands
    // for f * f * channels pixels.
    tau2_ = templEnergy > 0 ? std::min(1.0, norm2 / (static_cast<double>(f_) * f_ * channels) / templEnergy) : 0;
  }

  double Tau2() const { return tau2_; }
  int Blocks() const { return bw_ * bh_; }

  // The block correlation of one place.
  double Correlation(cv::Point at) const {
    double num = 0, s1 = 0, s2 = 0;
    for (int j = 0; j < bh_; ++j) {
      const double* top = integral_.ptr<double>(at.y + j * f_) + at.x;
      const double* bottom = integral_.ptr<double>(at.y + (j + 1) * f_) + at.x;
      const float* w = &weights_[static_cast<size_t>(j) * bw_];
      for (int i = 0; i < bw_; ++i) {
        const int x = i * f_;
        const double v = bottom[x + f_] - bottom[x] - top[x + f_] + top[x];
        num += w[i] * v;
        s1 += v;
        s2 += v * v;
      }
    }
    return Finish(num, s1, s2);
  }

  // The block correlation of a place whose block sums the caller added up:
  // `sums(j, i)` the sum of block i of block row j.
  template <class Sums>
  double CorrelationOf(Sums sums) const {
    double num = 0, s1 = 0, s2 = 0;
    for (int j = 0; j < bh_; ++j) {
      const float* w = &weights_[static_cast<size_t>(j) * bw_];
      for (int i = 0; i < bw_; ++i) {
        const double v = sums(j, i);
        num += w[i] * v;
        s1 += v;
        s2 += v * v;
      }
    }
    return Finish(num, s1, s2);
  }
  int Factor() const { return f_; }
  cv::Size BlockCount() const { return {bw_, bh_}; }

  // The block correlations of the places x0 .. x0 + n - 1 of row y; returns
  // the largest of them.
  float CorrelationRow(int y, int x0, int n, float* out) const {
    int x = 0;
    const int bw = bw_, bh = bh_, f = f_;
    float most = -1.f;
#if CV_SIMD128
    if (norm_ > 0) {
      const float invNorm = static_cast<float>(1.0 / norm_), invBlocks = 1.f / static_cast<float>(bw * bh);
#ifdef SMT_TEMPLATE_AVX2
      // Eight places at a time where the processor can, with the very
      // operations of the loop below.
      if (avx2_) {
        const float* first = sums_.ptr<float>(y) + x0;
        const size_t step = sums_.step1();
        x = CorrelationRowAvx2(first, step, weights_.data(), bw, bh, f, invNorm, invBlocks, n, out, most);
      }
#endif
      cv::v_float32x4 vMost = cv::v_setall_f32(most);
      // Four places at a time, the sums kept in registers over all blocks.
      for (; x + 4 <= n; x += 4) {
        cv::v_float32x4 num = cv::v_setzero_f32(), s1 = cv::v_setzero_f32(), s2 = cv::v_setzero_f32();
        for (int j = 0; j < bh; ++j) {
          const float* row = sums_.ptr<float>(y + j * f) + x0 + x;
          const float* w = &weights_[static_cast<size_t>(j) * bw];
          for (int i = 0; i < bw; ++i) {
            const cv::v_float32x4 v = cv::v_load(row + i * f);
            num = cv::v_fma(cv::v_setall_f32(w[i]), v, num);
            s1 += v;
            s2 = cv::v_fma(v, v, s2);
          }
        }
        // As Finish, four at a time.
        const cv::v_float32x4 spread = s2 - s1 * s1 * cv::v_setall_f32(invBlocks);
        const cv::v_float32x4 usable = spread > s2 * cv::v_setall_f32(1e-2f);
        const cv::v_float32x4 one = cv::v_setall_f32(1.f);
        cv::v_float32x4 c = num * cv::v_setall_f32(invNorm) / cv::v_sqrt(cv::v_select(usable, spread, one));
        c = cv::v_min(cv::v_max(c, cv::v_setall_f32(-1.f)), one);
        c = cv::v_select(usable, c, one);
        cv::v_store(out + x, c);
        vMost = cv::v_max(vMost, c);
      }
      most = std::max(most, cv::v_reduce_max(vMost));
    }
#endif
    for (; x < n; ++x) {
      out[x] = static_cast<float>(Correlation(cv::Point(x0 + x, y)));
      most = std::max(most, out[x]);
    }
    return most;
  }

 private:
  double Finish(double num, double s1, double s2) const {
    const double spread = s2 - s1 * s1 / Blocks();
    // A window flat in blocks says nothing, and one whose block sums are
    // mostly their common level leaves the float sums' rounding too large
    // a share of the spread: bound by 1.
    if (!(spread > 1e-2 * s2) || norm_ <= 0) return 1.0;
    return std::clamp(num / (norm_ * std::sqrt(spread)), -1.0, 1.0);
  }

  int f_, bw_, bh_;
  cv::Mat integral_, sums_;
  std::vector<float> weights_;
  double norm_ = 0, tau2_ = 0;
#ifdef SMT_TEMPLATE_AVX2
  bool avx2_ = HasAvx2();  // the loops of the thread that made the level
#endif
};

// The least block correlation of a place that may still reach `score`
// (the bound above, less its rounding); -1 when every place may.
double LeastCorrelation(double tau2, double score) {
  const double needed = score - kScoreRounding - tau2 * kCorrelationRounding;
  if (needed <= 0 || tau2 <= 0) return -1;
  const double rest = 1.0 - (1.0 - needed * needed) / tau2;
  return rest <= 0 ? -1 : std::sqrt(rest);
}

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

// ---- Halving ----------------------------------------------------------------
//
// A picture of 8-bit channels halved by 2 x 2 averages on the calling
// thread: each value (a + b + c + d + 2) / 4 rounded down, the very values
// the library's area resize gives when both sides halve exactly (which it
// shares out among its threads: the search runs on the calling thread
// alone, so it does not wait on threads a busy processor leaves waiting).

#ifdef SMT_TEMPLATE_AVX2
// Sixteen pixels of three channels (one per 128-bit value) laid out
// interleaved, 48 bytes at `out`.
__attribute__((target("avx2"))) inline void StoreInterleaved3(__m128i r, __m128i g, __m128i b, uchar* out) {
  // masks[q][c]: the bytes of channel c in the q-th 16 bytes out.
  static const std::array<std::array<std::array<int8_t, 16>, 3>, 3> masks = [] {
    std::array<std::array<std::array<int8_t, 16>, 3>, 3> m{};
    for (int q = 0; q < 3; ++q)
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 16; ++i) {
          const int at = 16 * q + i;
          m[q][c][i] = static_cast<int8_t>(at % 3 == c ? at / 3 : -1);
        }
    return m;
  }();
  for (int q = 0; q < 3; ++q) {
    auto mask = [&](int c) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks[q][c].data())); };
    const __m128i v = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(r, mask(0)), _mm_shuffle_epi8(g, mask(1))),
                                   _mm_shuffle_epi8(b, mask(2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * q), v);
  }
}

// (sum of the pairs of `a` and of `b` + 2) / 4 for 32 bytes each: sixteen
// 16-bit values, the pairs of the lower halves first in each half.
__attribute__((target("avx2"))) inline __m256i QuarterSums(__m256i a, __m256i b) {
  const __m256i ones = _mm256_set1_epi8(1), two = _mm256_set1_epi16(2);
  const __m256i sum = _mm256_add_epi16(_mm256_maddubs_epi16(a, ones), _mm256_maddubs_epi16(b, ones));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, two), 2);
}

// Output pixels of one row: from rows `a` and `b`; returns the first output
// pixel not done.
__attribute__((target("avx2"))) int HalveRowAvx2(const uchar* a, const uchar* b, uchar* out, int width, int cn) {
  int x = 0;
  if (cn == 1) {
    for (; x + 16 <= width; x += 16) {
      const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 2 * x));
      const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 2 * x));
      const __m256i q = QuarterSums(va, vb);
      const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(q, q), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm256_castsi256_si128(packed));
    }
  } else if (cn == 3) {
    for (; x + 16 <= width; x += 16) {
      __m256i ca[3], cb[3];
      LoadColour32(a + 6 * x, ca);
      LoadColour32(b + 6 * x, cb);
      const __m256i rg = _mm256_permute4x64_epi64(_mm256_packus_epi16(QuarterSums(ca[0], cb[0]), QuarterSums(ca[1], cb[1])),
                                                  _MM_SHUFFLE(3, 1, 2, 0));
      const __m256i q2 = QuarterSums(ca[2], cb[2]);
      const __m256i bb = _mm256_permute4x64_epi64(_mm256_packus_epi16(q2, q2), _MM_SHUFFLE(3, 1, 2, 0));
      StoreInterleaved3(_mm256_castsi256_si128(rg), _mm256_extracti128_si256(rg, 1), _mm256_castsi256_si128(bb),
                        out + 3 * x);
    }
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

// `src` (8-bit channels) halved into `dst` (of half its size, rounded
// down). Where a side does not halve exactly the library's area resize
// does it (its averages then weigh parts of pixels), and for two channels
// (which it rounds otherwise).
void HalveByAverages(const cv::Mat& src, cv::Mat& dst) {
  const cv::Size half(src.cols / 2, src.rows / 2);
  if (src.depth() != CV_8U || src.channels() == 2 || src.cols != 2 * half.width || src.rows != 2 * half.height) {
    cv::resize(src, dst, half, 0, 0, cv::INTER_AREA);
    return;
  }
  dst.create(half, src.type());
  const int cn = src.channels();
#ifdef SMT_TEMPLATE_AVX2
  const bool avx2 = HasAvx2();
#endif
  for (int y = 0; y < half.height; ++y) {
    const uchar* a = src.ptr<uchar>(2 * y);
    const uchar* b = src.ptr<uchar>(2 * y + 1);
    uchar* out = dst.ptr<uchar>(y);
    int x = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2) x = HalveRowAvx2(a, b, out, half.width, cn);
#endif
    for (; x < half.width; ++x)
      for (int k = 0; k < cn; ++k) {
        const int i = 2 * x * cn + k;
        out[x * cn + k] = static_cast<uchar>((a[i] + a[i + cn] + b[i] + b[i + cn] + 2) >> 2);
      }
  }
}

// Each pixel's channel sum less `less`, as float.
void ChannelSums(const cv::Mat& m, float less, cv::Mat& out) {
  const int cn = m.channels();
  out.create(m.rows, m.cols, CV_32F);
  for (int y = 0; y < m.rows; ++y) {
    const uchar* p = m.ptr<uchar>(y);
    float* o = out.ptr<float>(y);
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time: the sums are whole numbers below 2^24, so
    // the float values are those of the loop below.
    const cv::v_float32x4 vLess = cv::v_setall_f32(less);
    auto store = [&](const cv::v_uint16x8& lo, const cv::v_uint16x8& hi, float* dst) {
      cv::v_uint32x4 a, b, c, d;
      cv::v_expand(lo, a, b);
      cv::v_expand(hi, c, d);
      cv::v_store(dst, cv::v_cvt_f32(cv::v_reinterpret_as_s32(a)) - vLess);
      cv::v_store(dst + 4, cv::v_cvt_f32(cv::v_reinterpret_as_s32(b)) - vLess);
      cv::v_store(dst + 8, cv::v_cvt_f32(cv::v_reinterpret_as_s32(c)) - vLess);
      cv::v_store(dst + 12, cv::v_cvt_f32(cv::v_reinterpret_as_s32(d)) - vLess);
    };
    if (cn == 3) {
      for (; x + 16 <= m.cols; x += 16) {
        cv::v_uint8x16 r, g, b;
        cv::v_load_deinterleave(p + 3 * x, r, g, b);
        cv::v_uint16x8 r0, r1, g0, g1, b0, b1;
        cv::v_expand(r, r0, r1);
        cv::v_expand(g, g0, g1);
        cv::v_expand(b, b0, b1);
        store(r0 + g0 + b0, r1 + g1 + b1, o + x);
      }
    } else if (cn == 1) {
      for (; x + 16 <= m.cols; x += 16) {
        cv::v_uint16x8 lo, hi;
        cv::v_expand(cv::v_load(p + x), lo, hi);
        store(lo, hi, o + x);
      }
    }
#endif
    for (; x < m.cols; ++x) {
      int sum = 0;
      for (int k = 0; k < cn; ++k) sum += p[x * cn + k];
      o[x] = static_cast<float>(sum) - less;
    }
  }
}

// The frame's channel sums less their mean (CV_32F, in the thread's kept
// memory), made once for a search: the block bound and the channel-sum
// bound both take them.
#ifdef SMT_TEMPLATE_AVX2
// ChannelSums' whole-number sums (`less` 0) of a three-channel picture 32
// pixels at a time, the same values; and each channel's total.
__attribute__((target("avx2"))) void ColourSumsAvx2(const cv::Mat& m, cv::Mat& out, int64_t* totals) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i acc[3] = {zero, zero, zero};
  for (int y = 0; y < m.rows; ++y) {
    const uchar* p = m.ptr<uchar>(y);
    float* o = out.ptr<float>(y);
    int x = 0;
    for (; x + 32 <= m.cols; x += 32) {
      __m256i ch[3];
      LoadColour32(p + 3 * x, ch);
      for (int k = 0; k < 3; ++k) acc[k] = _mm256_add_epi64(acc[k], _mm256_sad_epu8(ch[k], zero));
      for (int half = 0; half < 2; ++half) {
        __m256i g = zero;
        for (int k = 0; k < 3; ++k)
          g = _mm256_add_epi16(g, _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(ch[k]) : _mm256_extracti128_si256(ch[k], 1)));
        _mm256_storeu_ps(o + x + 16 * half, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_castsi256_si128(g))));
        _mm256_storeu_ps(o + x + 16 * half + 8, _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm256_extracti128_si256(g, 1))));
      }
    }
    for (; x < m.cols; ++x) {
      const int sum = p[3 * x] + p[3 * x + 1] + p[3 * x + 2];
      for (int k = 0; k < 3; ++k) totals[k] += p[3 * x + k];
      o[x] = static_cast<float>(sum);
    }
  }
  for (int k = 0; k < 3; ++k) {
    alignas(32) int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc[k]);
    totals[k] += lanes[0] + lanes[1] + lanes[2] + lanes[3];
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
}

// `less` taken from each of `n` floats; returns the sum of their squares
// (in double, four running sums: element i into sum i % 4).
__attribute__((target("avx2"))) double LessAndSquaresAvx2(float* v, size_t n, float less) {
  const __m256 vLess = _mm256_set1_ps(less);
  __m256d acc = _mm256_setzero_pd();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(v + i), vLess);
    _mm256_storeu_ps(v + i, d);
    const __m256d lo = _mm256_cvtps_pd(_mm256_castps256_ps128(d)), hi = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(lo, lo));
    acc = _mm256_add_pd(acc, _mm256_mul_pd(hi, hi));
  }
  alignas(32) double sums[4];
  _mm256_store_pd(sums, acc);
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  for (; i < n; ++i) {
    v[i] -= less;
    sums[i % 4] += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}
#endif

// The same, a float at a time.
double LessAndSquares(float* v, size_t n, float less) {
  double sums[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    v[i] -= less;
    sums[i % 4] += static_cast<double>(v[i]) * static_cast<double>(v[i]);
  }
  return (sums[0] + sums[1]) + (sums[2] + sums[3]);
}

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

// How many places of every `every`-th row of places reach the block
// correlation `least`, their block sums added up from the frame's channel
// sums row by row (no integral of the whole frame); the count stops at the
// first row that takes it past `enough` (the caller needs no more).
size_t PlacesPassingInRows(const cv::Mat& frameGrey, const BlockLevel& level, cv::Size templ, double least, int every,
                           size_t enough) {
  const int f = level.Factor(), bh = level.BlockCount().height;
  const int cols = frameGrey.cols, placesX = cols - templ.width + 1, placesY = frameGrey.rows - templ.height + 1;
  // Per block row: each column's sum over the block's rows, then each run
  // of f columns' sum (the block whose left column it starts at).
  thread_local std::vector<double> column, runs;
  column.resize(static_cast<size_t>(cols));
  runs.resize(static_cast<size_t>(bh) * cols);
  size_t passing = 0;
  for (int y = 0; y < placesY; y += every) {
    for (int j = 0; j < bh; ++j) {
      std::fill(column.begin(), column.end(), 0.0);
      for (int r = 0; r < f; ++r) {
        const float* p = frameGrey.ptr<float>(y + j * f + r);
        for (int x = 0; x < cols; ++x) column[static_cast<size_t>(x)] += p[x];
      }
      double* run = &runs[static_cast<size_t>(j) * cols];
      double sum = 0;
      for (int x = 0; x < f; ++x) sum += column[static_cast<size_t>(x)];
      for (int x = 0; x + f <= cols; ++x) {
        run[x] = sum;
        if (x + f < cols) sum += column[static_cast<size_t>(x + f)] - column[static_cast<size_t>(x)];
      }
    }
    for (int x = 0; x < placesX; ++x)
      passing += level.CorrelationOf([&](int j, int i) { return runs[static_cast<size_t>(j) * cols + x + i * f]; }) >= least;
    if (passing > enough) break;
  }
  return passing;
}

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

// The best place by the block bound; `decided` false when the bound cannot
// settle the search at a fair cost (the caller searches the whole frame).
TemplateMatch SearchByBlockBound(const cv::Mat& image, const cv::Mat& templ, double accept, FrameSums& frameSums,
                                 bool& decided) {
  decided = false;
  // The coarse block size: blocks of the template's sides, four at least.
  int coarse = 0;
  for (const int f : {32, 16, 8, 4})
    if (templ.cols % f == 0 && templ.rows % f == 0 && templ.cols / f >= 4 && templ.rows / f >= 4) {
      coarse = f;
      break;
    }
  if (coarse == 0) return {};
  const int cn = image.channels();
  cv::Mat t32 = Kept(Stores().blockTemplate, templ.size(), CV_32FC(templ.channels()));
  templ.convertTo(t32, CV_32F);
  const double energy = CentredEnergy(t32);
  if (!(energy > 0)) return {};
  cv::Mat templGrey;
  ChannelSums(templ, 0.f, templGrey);
  // A template whose blocks keep too little of its contrast for the bound
  // to strike any place at the accept score (mostly fine grain or noise)
  // is left to the next search before the frame is touched: here only a
  // place found first with a high score could settle it, and the next
  // search finds that place as soon.
  const BlockLevel blocksOnly(cv::Mat(), templGrey, coarse, cn, energy, false);
  if (LeastCorrelation(blocksOnly.Tau2(), accept) < 0) return {};
  // Channel sums; the frame's less their mean keep the sums' rounding small.
  // The frame's pictures keep their memory per thread: fresh ones of this
  // size would be mapped and zero-filled page by page on every search.
  const cv::Mat& frameGrey = frameSums.Of(image);
  // Every kSparseRows-th row first, from the channel sums alone: where far
  // more places pass the bound of the accept score than the search can
  // score, neither the frame's integral nor its block sums are worth making
  // (the next search settles it at its fixed cost).
  const size_t sparse = PlacesPassingInRows(frameGrey, blocksOnly, templ.size(), LeastCorrelation(blocksOnly.Tau2(), accept),
                                            kSparseRows, 4 * kMaxCoarsePlaces / kSparseRows);
  if (sparse * kSparseRows > 4 * kMaxCoarsePlaces) return {};
  cv::Mat integral = Kept(Stores().integralOrRows, {image.cols + 1, image.rows + 1}, CV_64F);
  cv::integral(frameGrey, integral, CV_64F);
  const BlockLevel coarseLevel(integral, templGrey, coarse, cn, energy, true);
  const int fine = coarse / 4;
  std::optional<BlockLevel> fineLevel;
  if (fine >= 2) fineLevel.emplace(integral, templGrey, fine, cn, energy, false);
  if (!(coarseLevel.Tau2() > 1e-6)) return {};

  const int placesX = image.cols - templ.cols + 1, placesY = image.rows - templ.rows + 1;
  cv::Mat c = Kept(Stores().mapOrBounds, {placesX, placesY}, CV_32F, image.size());
  // Each row's largest value lets the scans below pass over rows that hold
  // nothing they look for.
  thread_local std::vector<float> rowMost;
  rowMost.resize(static_cast<size_t>(placesY));
  // Every kSampleRows-th row first: where far more places pass the bound
  // of the accept score than the search can score, the rest of the map is
  // not worth making (the next search settles it at its fixed cost).
  const float leastAtAccept = static_cast<float>(LeastCorrelation(coarseLevel.Tau2(), accept));
  // (The count stops as soon as it is too many: the map is then left.)
  size_t sampled = 0;
  for (int y = 0; y < placesY; y += kSampleRows) {
    float* row = c.ptr<float>(y);
    rowMost[static_cast<size_t>(y)] = coarseLevel.CorrelationRow(y, 0, placesX, row);
    for (int x = 0; x < placesX; ++x) sampled += row[x] >= leastAtAccept;
    if (sampled * kSampleRows > 2 * kMaxCoarsePlaces) return {};
  }
  for (int y = 0; y < placesY; ++y)
    if (y % kSampleRows != 0) rowMost[static_cast<size_t>(y)] = coarseLevel.CorrelationRow(y, 0, placesX, c.ptr<float>(y));

  const PlaceScorer scorer(image, templ);
  const std::optional<TemplateMatch> best = BestAboveBounds(
      c, rowMost, scorer, accept,
      [&](double needed) -> std::optional<double> {
        const double least = LeastCorrelation(coarseLevel.Tau2(), needed);
        if (least < 0) return std::nullopt;  // every place may reach it
        return least;
      },
      [&](std::vector<cv::Point>& open, double needed) {
        if (!fineLevel) return;
        const double fineLeast = LeastCorrelation(fineLevel->Tau2(), needed);
        if (fineLeast < 0) return;
        std::vector<cv::Point> kept;
        for (const cv::Point& at : open)
          if (fineLevel->Correlation(at) >= fineLeast) kept.push_back(at);
        open.swap(kept);
      },
      kMaxCoarsePlaces, kMaxBoundedPlaces);
  if (!best) return {};
  decided = true;
  return Accepted(image, templ, *best, accept);
}

// ---- The search bounded by the channels' common part ----------------------
//
// Split the centred template T into the part every channel shares (its
// channel mean, Tg, repeated on each channel) and the rest D (each channel
// less that mean, summing to zero over the channels at every pixel); the
// centred window W likewise into Wg and Wd. The parts are at right angles,
// and Tg's correlation with W is that with the window's channel sums G:
//   <T, W> = <Tg, G> + <D, Wd> <= <Tg, G> + |D| |Wd|
// so score <= (<Tg, G> + |D| |Wd|) / (|T| |W|) at every place. The first
// term is one correlation of two single-channel pictures over the whole
// frame (by one transform of the frame's channel sums); |W| and |Wd| come
// from running window sums in whole numbers. On a single-channel frame, or
// where the channels are alike, D is nothing and the bound is the score
// itself (to the transform's rounding); where each channel has its own
// noise the bound lies above the score by at most that noise's share. It
// assumes nothing about the template's grain: a near-flat template, mostly
// noise, searched in a frame other than its own is settled this way. Places
// whose bound reaches the best score known are scored exactly.

// The transform's rounding allowed for, as a share of |G| |Tg| (the norms
// of the whole frame's channel sums and of the template's channel mean):
// float's epsilon times the passes of a transform, with room to spare.
constexpr double kTransformRounding = 2e-5;
// Places scored at full resolution at most before the whole-frame search is
// cheaper.
constexpr size_t kMaxGreyBoundPlaces = 4000;

// Each place's window energies along one row of places: |W|^2 into
// `total` and |Wd|^2 into `diff`, from window sums in whole numbers (of
// every channel, of the squares, of the squared channel sums). The sums
// over the template's height are kept per column and moved down the frame
// by adding the row that enters and taking away the row that leaves.
// One row's window energies from the prefix sums of the column sums:
// `prefix[k]` for channel k < cn, then the squares, then the squared
// channel sums. Whole numbers, non-negative and far below 2^52: every
// window sum is exact, in double too. The AVX2 form does the very
// operations of the plain one, four places at a time.
inline double WindowSum(const int64_t* p, int x, int w) { return static_cast<double>(p[x + w] - p[x]); }

void EnergiesFromPrefixes(const int64_t* const* prefix, int cn, int w, int n, double invN, double invCn, float* total,
                          float* diff, int x = 0) {
  const int64_t* q = prefix[cn];
  const int64_t* g2 = prefix[cn + 1];
  for (; x < n; ++x) {
    double g = WindowSum(prefix[0], x, w);
    double sumSquares = g * g;
    for (int k = 1; k < cn; ++k) {
      const double v = WindowSum(prefix[k], x, w);
      g = g + v;
      sumSquares = sumSquares + v * v;
    }
    const double all = WindowSum(q, x, w) - sumSquares * invN;
    const double grey = (WindowSum(g2, x, w) - g * g * invN) * invCn;
    total[x] = static_cast<float>(std::max(0.0, all));
    diff[x] = static_cast<float>(std::max(0.0, all - grey));
  }
}

#ifdef SMT_TEMPLATE_AVX2
// Four window sums as doubles: a whole number 0 <= v < 2^52 laid into the
// mantissa of 2^52, less 2^52, is v exactly.
__attribute__((target("avx2"))) inline __m256d WindowSums4(const int64_t* p, int x, int w) {
  const __m256i d = _mm256_sub_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x + w)),
                                     _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)));
  const __m256d magic = _mm256_set1_pd(4503599627370496.0);  // 2^52
  return _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(d, _mm256_castpd_si256(magic))), magic);
}

__attribute__((target("avx2"))) void EnergiesFromPrefixesAvx2(const int64_t* const* prefix, int cn, int w, int n,
                                                              double invN, double invCn, float* total, float* diff) {
  const int64_t* q = prefix[cn];
  const int64_t* g2 = prefix[cn + 1];
  const __m256d vInvN = _mm256_set1_pd(invN), vInvCn = _mm256_set1_pd(invCn), zero = _mm256_setzero_pd();
  int x = 0;
  for (; x + 4 <= n; x += 4) {
    __m256d g = WindowSums4(prefix[0], x, w);
    __m256d sumSquares = _mm256_mul_pd(g, g);
    for (int k = 1; k < cn; ++k) {
      const __m256d v = WindowSums4(prefix[k], x, w);
      g = _mm256_add_pd(g, v);
      sumSquares = _mm256_add_pd(sumSquares, _mm256_mul_pd(v, v));
    }
    const __m256d qw = WindowSums4(q, x, w);
    const __m256d g2w = WindowSums4(g2, x, w);
    const __m256d all = _mm256_sub_pd(qw, _mm256_mul_pd(sumSquares, vInvN));
    const __m256d grey = _mm256_mul_pd(_mm256_sub_pd(g2w, _mm256_mul_pd(_mm256_mul_pd(g, g), vInvN)), vInvCn);
    // max(x, 0) gives 0 for -0 and NaN, as std::max(0.0, x).
    _mm_storeu_ps(total + x, _mm256_cvtpd_ps(_mm256_max_pd(all, zero)));
    _mm_storeu_ps(diff + x, _mm256_cvtpd_ps(_mm256_max_pd(_mm256_sub_pd(all, grey), zero)));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  EnergiesFromPrefixes(prefix, cn, w, n, invN, invCn, total, diff, x);
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// Four column sums as 64-bit lanes.
__attribute__((target("avx2"))) inline __m256i FourColumns(const int32_t* c) {
  return _mm256_cvtepi32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
}
__attribute__((target("avx2"))) inline __m256i FourColumns(const int64_t* c) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c));
}

// The running sums of Row, four columns at a time for each of the K
// arrays side by side: out[k][x] = the sum of c[k][0 .. x - 1], in whole
// numbers (the very sums of the plain loop). Returns the first column not
// done; `run` holds each array's sum up to it.
template <size_t K, class Col>
__attribute__((target("avx2"))) int PrefixesAvx2(const Col* const* c, int64_t* const* out, int cols, int64_t* run) {
  __m256i carry[K];
  for (size_t k = 0; k < K; ++k) {
    out[k][0] = 0;
    carry[k] = _mm256_setzero_si256();
  }
  const __m256i zero = _mm256_setzero_si256();
  int x = 0;
  for (; x + 4 <= cols; x += 4) {
#pragma GCC unroll 8
    for (size_t k = 0; k < K; ++k) {
      // The four columns' own running sums, then the carry from before.
      __m256i v = FourColumns(c[k] + x);
      v = _mm256_add_epi64(v, _mm256_blend_epi32(_mm256_permute4x64_epi64(v, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x03));
      v = _mm256_add_epi64(v, _mm256_permute2x128_si256(v, v, 0x08));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[k] + x + 1), _mm256_add_epi64(v, carry[k]));
      carry[k] = _mm256_add_epi64(carry[k], _mm256_permute4x64_epi64(v, _MM_SHUFFLE(3, 3, 3, 3)));
    }
  }
  for (size_t k = 0; k < K; ++k) run[k] = _mm256_extract_epi64(carry[k], 0);
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// The colour column sums' change (WindowEnergyRows::MoveRows, three
// channels, 32-bit sums) 32 pixels at a time, in the same whole numbers:
// a channel's change v - u, the squares' change as (v - u)(v + u) summed
// over the channels, the channel sum's square's change likewise. Returns
// the first pixel not done.
__attribute__((target("avx2"))) int MoveColourRowsAvx2(const uchar* leave, const uchar* enter, int cols,
                                                       int32_t* const* c) {
  int x = 0;
  const __m256i zero = _mm256_setzero_si256();
  for (; x + 32 <= cols; x += 32) {
    __m256i e[3], l[3];
    LoadColour32(enter + 3 * x, e);
    LoadColour32(leave + 3 * x, l);
    for (int half = 0; half < 2; ++half) {
      // Sixteen pixels' changes and sums in 16 bits; then in the order
      // the unpacking below leaves them in (eight pixels, then the next).
      __m256i d[3], sm[3], dg = zero, sg = zero;
      for (int k = 0; k < 3; ++k) {
        const __m256i ev = _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(e[k]) : _mm256_extracti128_si256(e[k], 1));
        const __m256i lv = _mm256_cvtepu8_epi16(half == 0 ? _mm256_castsi256_si128(l[k]) : _mm256_extracti128_si256(l[k], 1));
        d[k] = _mm256_sub_epi16(ev, lv);
        sm[k] = _mm256_add_epi16(ev, lv);
        dg = _mm256_add_epi16(dg, d[k]);
        sg = _mm256_add_epi16(sg, sm[k]);
        const int at = x + 16 * half;
        AddInto8(c[k] + at, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d[k])));
        AddInto8(c[k] + at + 8, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d[k], 1)));
        d[k] = _mm256_permute4x64_epi64(d[k], _MM_SHUFFLE(3, 1, 2, 0));
        sm[k] = _mm256_permute4x64_epi64(sm[k], _MM_SHUFFLE(3, 1, 2, 0));
      }
      dg = _mm256_permute4x64_epi64(dg, _MM_SHUFFLE(3, 1, 2, 0));
      sg = _mm256_permute4x64_epi64(sg, _MM_SHUFFLE(3, 1, 2, 0));
      // Pixels 0 .. 7 (lo) and 8 .. 15 (hi) of the sixteen: products of
      // pairs in 32 bits.
      const __m256i qLo = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(d[0], d[1]), _mm256_unpacklo_epi16(sm[0], sm[1])),
                                           _mm256_madd_epi16(_mm256_unpacklo_epi16(d[2], zero), _mm256_unpacklo_epi16(sm[2], zero)));
      const __m256i qHi = _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(d[0], d[1]), _mm256_unpackhi_epi16(sm[0], sm[1])),
                                           _mm256_madd_epi16(_mm256_unpackhi_epi16(d[2], zero), _mm256_unpackhi_epi16(sm[2], zero)));
      const __m256i gLo = _mm256_madd_epi16(_mm256_unpacklo_epi16(dg, zero), _mm256_unpacklo_epi16(sg, zero));
      const __m256i gHi = _mm256_madd_epi16(_mm256_unpackhi_epi16(dg, zero), _mm256_unpackhi_epi16(sg, zero));
      const int at = x + 16 * half;
      AddInto8(c[3] + at, qLo);
      AddInto8(c[3] + at + 8, qHi);
      AddInto8(c[4] + at, gLo);
      AddInto8(c[4] + at + 8, gHi);
    }
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return x;
}
#endif

// `Col` holds a column's sums over the template's height: 32 bits where no
// sum can outgrow them (the faster loops), else 64.
template <int CN, class Col>
class WindowEnergyRows {
 public:
  WindowEnergyRows(const cv::Mat& image, cv::Size t) : image_(image), t_(t) {
    for (auto& c : col_) c.assign(static_cast<size_t>(image.cols), 0);
    for (auto& p : prefix_) p.assign(static_cast<size_t>(image.cols) + 1, 0);
    const std::vector<uchar> none(static_cast<size_t>(image.cols) * CN, 0);
    for (int y = 0; y < t.height; ++y) MoveRows(none.data(), image.ptr<uchar>(y));
  }
  // True when 32-bit column sums hold every sum of a template `height`
  // rows high.
  static bool NarrowColumnsHold(int height) {
    return static_cast<double>(height) * (255.0 * CN) * (255.0 * CN) < static_cast<double>(std::numeric_limits<int32_t>::max());
  }

  // Row y of places (y = 0, 1, 2, ... in turn).
  void Row(int y, float* total, float* diff) {
    if (y > 0) MoveRows(image_.ptr<uchar>(y - 1), image_.ptr<uchar>(y + t_.height - 1));
    const int cols = image_.cols, placesX = cols - t_.width + 1;
    std::array<const int64_t*, CN + 2> p;
    std::array<int64_t*, CN + 2> out;
    std::array<const Col*, CN + 2> c;
    for (size_t k = 0; k < CN + 2; ++k) {
      p[k] = out[k] = prefix_[k].data();
      c[k] = col_[k].data();
    }
    // The running sums side by side (independent chains of additions).
    std::array<int64_t, CN + 2> run{};
    int x = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2_) x = PrefixesAvx2<CN + 2>(c.data(), out.data(), cols, run.data());
#endif
    for (; x < cols; ++x) {
#pragma GCC unroll 8
      for (size_t k = 0; k < CN + 2; ++k) {
        out[k][x] = run[k];
        run[k] += c[k][x];
      }
    }
    for (size_t k = 0; k < CN + 2; ++k) out[k][cols] = run[k];
    const double invN = 1.0 / static_cast<double>(t_.area()), invCn = 1.0 / CN;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2_) {
      EnergiesFromPrefixesAvx2(p.data(), CN, t_.width, placesX, invN, invCn, total, diff);
      return;
    }
#endif
    EnergiesFromPrefixes(p.data(), CN, t_.width, placesX, invN, invCn, total, diff);
  }

 private:
  // Column sums: the pixel row `enter` added, the row `leave` taken away.
  void MoveRows(const uchar* leave, const uchar* enter) {
    const int cols = image_.cols;
    std::array<Col*, CN + 2> c;
    for (size_t k = 0; k < CN + 2; ++k) c[k] = col_[k].data();
    int x = 0;
#if CV_SIMD128
    // Sixteen pixels at a time in whole numbers, the very sums of the loop
    // below: a channel's change v - u in 16 bits, the squares' change as
    // (v - u)(v + u) and the channel sum's likewise, in 32.
#ifdef SMT_TEMPLATE_AVX2
    if constexpr (std::is_same_v<Col, int32_t> && CN == 3)
      if (avx2_) x = MoveColourRowsAvx2(leave, enter, cols, c.data());
#endif
    if constexpr (std::is_same_v<Col, int32_t> && (CN == 1 || CN == 3)) x += MoveRowsBy16(leave + x * CN, enter + x * CN, c, x);
#endif
    for (; x < cols; ++x) {
      int g = 0, sq = 0, gOut = 0, sqOut = 0;
#pragma GCC unroll 4
      for (int k = 0; k < CN; ++k) {
        const int v = enter[x * CN + k], u = leave[x * CN + k];
        c[static_cast<size_t>(k)][x] += static_cast<Col>(v - u);
        g += v;
        sq += v * v;
        gOut += u;
        sqOut += u * u;
      }
      c[CN][x] += static_cast<Col>(sq - sqOut);
      c[CN + 1][x] += static_cast<Col>(g * g - gOut * gOut);
    }
  }

#if CV_SIMD128
  // Adds eight 32-bit changes (two halves) into `c` at `x`.
  static void AddInto(int32_t* c, const cv::v_int32x4& lo, const cv::v_int32x4& hi) {
    cv::v_store(c, cv::v_load(c) + lo);
    cv::v_store(c + 4, cv::v_load(c + 4) + hi);
  }
  // MoveRows' loop over whole groups of sixteen pixels; returns the first
  // pixel not done.
  // `from`: the first pixel, where `leave` and `enter` point.
  int MoveRowsBy16(const uchar* leave, const uchar* enter, const std::array<Col*, CN + 2>& c, int from) const {
    const int cols = image_.cols - from;
    int x = 0;
    for (; x + 16 <= cols; x += 16) {
      std::array<cv::v_uint8x16, CN> e, l;
      if constexpr (CN == 3) {
        cv::v_load_deinterleave(enter + 3 * x, e[0], e[1], e[2]);
        cv::v_load_deinterleave(leave + 3 * x, l[0], l[1], l[2]);
      } else {
        e[0] = cv::v_load(enter + x);
        l[0] = cv::v_load(leave + x);
      }
      // Per half of the sixteen: the channels' changes and sums.
      for (int half = 0; half < 2; ++half) {
        cv::v_int16x8 dg = cv::v_setzero_s16(), sg = cv::v_setzero_s16();
        std::array<cv::v_int16x8, CN> d, s;
        for (int k = 0; k < CN; ++k) {
          cv::v_uint16x8 eLo, eHi, lLo, lHi;
          cv::v_expand(e[static_cast<size_t>(k)], eLo, eHi);
          cv::v_expand(l[static_cast<size_t>(k)], lLo, lHi);
          const cv::v_int16x8 ev = cv::v_reinterpret_as_s16(half == 0 ? eLo : eHi);
          const cv::v_int16x8 lv = cv::v_reinterpret_as_s16(half == 0 ? lLo : lHi);
          d[static_cast<size_t>(k)] = ev - lv;
          s[static_cast<size_t>(k)] = ev + lv;
          dg += d[static_cast<size_t>(k)];
          sg += s[static_cast<size_t>(k)];
        }
        const int at = from + x + 8 * half;
        cv::v_int32x4 qLo = cv::v_setzero_s32(), qHi = cv::v_setzero_s32();
        for (int k = 0; k < CN; ++k) {
          cv::v_int32x4 lo, hi;
          cv::v_expand(d[static_cast<size_t>(k)], lo, hi);
          AddInto(c[static_cast<size_t>(k)] + at, lo, hi);
          cv::v_mul_expand(d[static_cast<size_t>(k)], s[static_cast<size_t>(k)], lo, hi);
          qLo += lo;
          qHi += hi;
        }
        AddInto(c[CN] + at, qLo, qHi);
        cv::v_int32x4 gLo, gHi;
        cv::v_mul_expand(dg, sg, gLo, gHi);
        AddInto(c[CN + 1] + at, gLo, gHi);
      }
    }
    return x;
  }
#endif

  const cv::Mat& image_;
  cv::Size t_;
  std::array<std::vector<Col>, CN + 2> col_;
  std::array<std::vector<int64_t>, CN + 2> prefix_;
#ifdef SMT_TEMPLATE_AVX2
  bool avx2_ = HasAvx2();  // the loops of the thread that made it
#endif
};

// ---- The correlation of the frame's channel sums with the template --------
//
// By transforms: each row of the frame (and of the template, padded to the
// frame's size) is transformed by the library, then the columns of the
// rows' spectra here, in strips of columns narrow enough to stay in the
// processor's cache through every step, each step a whole strip of rows
// at a time. The column steps are radix-2, so the columns are transformed
// when the frame's height padded to a power of two costs little more than
// the library's own size; otherwise the library transforms the whole
// picture. The forward steps leave the spectrum's rows in bit-reversed
// order and the inverse steps take them in that order: the product of two
// spectra does not care about the order, so no rows are moved. The
// columns are transformed where the library's row transforms left them
// (no copy of the spectra), and the padding rows below the pictures are
// neither cleared nor read: a step's pairs of zero rows are passed over.

// One complex number's worth of floats: re, im.
constexpr int kStripColumns = 32;  // complex columns of a strip (256 bytes of a row)

// a' = a + b, b' = (a - b) w over `n` complex numbers (DIF step).
void ButterflyDif(float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 x = _mm_loadu_ps(a + 2 * k), y = _mm_loadu_ps(b + 2 * k);
    const __m128 t = _mm_sub_ps(x, y);
    _mm_storeu_ps(a + 2 * k, _mm_add_ps(x, y));
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_ps(b + 2 * k, _mm_add_ps(_mm_mul_ps(t, vr), _mm_mul_ps(swapped, vi)));
  }
#endif
  for (; k < n; ++k) {
    const float tr = a[2 * k] - b[2 * k], ti = a[2 * k + 1] - b[2 * k + 1];
    a[2 * k] += b[2 * k];
    a[2 * k + 1] += b[2 * k + 1];
    b[2 * k] = tr * wr + ti * -wi;
    b[2 * k + 1] = ti * wr + tr * wi;
  }
}

// b' = b w; a' = a + b'; b'' = a - b' over `n` complex numbers (DIT step).
void ButterflyDit(float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 x = _mm_loadu_ps(a + 2 * k), y = _mm_loadu_ps(b + 2 * k);
    const __m128 swapped = _mm_shuffle_ps(y, y, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 t = _mm_add_ps(_mm_mul_ps(y, vr), _mm_mul_ps(swapped, vi));
    _mm_storeu_ps(a + 2 * k, _mm_add_ps(x, t));
    _mm_storeu_ps(b + 2 * k, _mm_sub_ps(x, t));
  }
#endif
  for (; k < n; ++k) {
    const float tr = b[2 * k] * wr + b[2 * k + 1] * -wi, ti = b[2 * k + 1] * wr + b[2 * k] * wi;
    b[2 * k] = a[2 * k] - tr;
    b[2 * k + 1] = a[2 * k + 1] - ti;
    a[2 * k] += tr;
    a[2 * k + 1] += ti;
  }
}

#ifdef SMT_TEMPLATE_AVX2
// The butterflies above four complex numbers at a time, with their very
// operations; the rest is left to them.
__attribute__((target("avx2"))) void ButterflyDifAvx2(float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x = _mm256_loadu_ps(a + 2 * k), y = _mm256_loadu_ps(b + 2 * k);
    const __m256 t = _mm256_sub_ps(x, y);
    _mm256_storeu_ps(a + 2 * k, _mm256_add_ps(x, y));
    const __m256 swapped = _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_ps(b + 2 * k, _mm256_add_ps(_mm256_mul_ps(t, vr), _mm256_mul_ps(swapped, vi)));
  }
  // (The registers' upper halves are cleared before the plain loop: code
  // without AVX that runs with them dirty runs several times slower.)
  _mm256_zeroupper();
  if (k < n) ButterflyDif(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
__attribute__((target("avx2"))) void ButterflyDitAvx2(float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x = _mm256_loadu_ps(a + 2 * k), y = _mm256_loadu_ps(b + 2 * k);
    const __m256 swapped = _mm256_permute_ps(y, _MM_SHUFFLE(2, 3, 0, 1));
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(y, vr), _mm256_mul_ps(swapped, vi));
    _mm256_storeu_ps(a + 2 * k, _mm256_add_ps(x, t));
    _mm256_storeu_ps(b + 2 * k, _mm256_sub_ps(x, t));
  }
  _mm256_zeroupper();  // (see above)
  if (k < n) ButterflyDit(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
#endif

#ifdef SMT_TEMPLATE_AVX2
// Two steps of the butterflies above at once, on the rows of one group of
// four, the values kept in registers between them: the very operations of
// the two steps one after the other. `w` points at a twiddle (re, im).
struct Twiddle256 {
  __m256 re, im;
};
__attribute__((target("avx2"))) inline Twiddle256 TwiddleOf(float wr, float wi) {
  return {_mm256_set1_ps(wr), _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi)};
}
__attribute__((target("avx2"))) inline __m256 Turned(__m256 t, const Twiddle256& w) {
  return _mm256_add_ps(_mm256_mul_ps(t, w.re), _mm256_mul_ps(_mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1)), w.im));
}
// DIF: rows r0, r1 = r0 + h/2, r2 = r0 + h, r3 = r0 + 3h/2 of a block of 2h;
// first (r0, r2) by a and (r1, r3) by b, then (r0, r1) and (r2, r3) by c.
__attribute__((target("avx2"))) void TwoDifStepsAvx2(float* r0, float* r1, float* r2, float* r3, int n, const float* a,
                                                     const float* b, const float* c) {
  const Twiddle256 wa = TwiddleOf(a[0], a[1]), wb = TwiddleOf(b[0], b[1]), wc = TwiddleOf(c[0], c[1]);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x0 = _mm256_loadu_ps(r0 + 2 * k), x1 = _mm256_loadu_ps(r1 + 2 * k);
    const __m256 x2 = _mm256_loadu_ps(r2 + 2 * k), x3 = _mm256_loadu_ps(r3 + 2 * k);
    const __m256 y0 = _mm256_add_ps(x0, x2), y2 = Turned(_mm256_sub_ps(x0, x2), wa);
    const __m256 y1 = _mm256_add_ps(x1, x3), y3 = Turned(_mm256_sub_ps(x1, x3), wb);
    _mm256_storeu_ps(r0 + 2 * k, _mm256_add_ps(y0, y1));
    _mm256_storeu_ps(r1 + 2 * k, Turned(_mm256_sub_ps(y0, y1), wc));
    _mm256_storeu_ps(r2 + 2 * k, _mm256_add_ps(y2, y3));
    _mm256_storeu_ps(r3 + 2 * k, Turned(_mm256_sub_ps(y2, y3), wc));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) {
    const size_t o = 2 * static_cast<size_t>(k);
    ButterflyDif(r0 + o, r2 + o, n - k, a[0], a[1]);
    ButterflyDif(r1 + o, r3 + o, n - k, b[0], b[1]);
    ButterflyDif(r0 + o, r1 + o, n - k, c[0], c[1]);
    ButterflyDif(r2 + o, r3 + o, n - k, c[0], c[1]);
  }
}
// DIT: rows r0, r1 = r0 + h, r2 = r0 + 2h, r3 = r0 + 3h of a block of 4h;
// first (r0, r1) and (r2, r3) by a, then (r0, r2) by b and (r1, r3) by c.
// The twiddles as ButterflyDit takes them (its `wi` argument).
__attribute__((target("avx2"))) void TwoDitStepsAvx2(float* r0, float* r1, float* r2, float* r3, int n, const float* a,
                                                     const float* b, const float* c) {
  const Twiddle256 wa = TwiddleOf(a[0], a[1]), wb = TwiddleOf(b[0], b[1]), wc = TwiddleOf(c[0], c[1]);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 x0 = _mm256_loadu_ps(r0 + 2 * k), x1 = _mm256_loadu_ps(r1 + 2 * k);
    const __m256 x2 = _mm256_loadu_ps(r2 + 2 * k), x3 = _mm256_loadu_ps(r3 + 2 * k);
    const __m256 t1 = Turned(x1, wa), t3 = Turned(x3, wa);
    const __m256 y0 = _mm256_add_ps(x0, t1), y1 = _mm256_sub_ps(x0, t1);
    const __m256 y2 = _mm256_add_ps(x2, t3), y3 = _mm256_sub_ps(x2, t3);
    const __m256 u2 = Turned(y2, wb), u3 = Turned(y3, wc);
    _mm256_storeu_ps(r0 + 2 * k, _mm256_add_ps(y0, u2));
    _mm256_storeu_ps(r2 + 2 * k, _mm256_sub_ps(y0, u2));
    _mm256_storeu_ps(r1 + 2 * k, _mm256_add_ps(y1, u3));
    _mm256_storeu_ps(r3 + 2 * k, _mm256_sub_ps(y1, u3));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) {
    const size_t o = 2 * static_cast<size_t>(k);
    ButterflyDit(r0 + o, r1 + o, n - k, a[0], a[1]);
    ButterflyDit(r2 + o, r3 + o, n - k, a[0], a[1]);
    ButterflyDit(r0 + o, r2 + o, n - k, b[0], b[1]);
    ButterflyDit(r1 + o, r3 + o, n - k, c[0], c[1]);
  }
}
#endif

// exp(-2 pi i j / n) for j < n / 2, as float pairs (a table for each size
// a thread meets; a table stays where it is while the thread lives).
const std::vector<float>& Twiddles(int n) {
  thread_local std::map<int, std::vector<float>> made;
  std::vector<float>& w = made[n];
  if (w.empty()) {
    w.resize(static_cast<size_t>(std::max(n, 2)));
    for (int j = 0; j < n / 2; ++j) {
      const double a = -2.0 * CV_PI * j / n;
      w[static_cast<size_t>(2 * j)] = static_cast<float>(std::cos(a));
      w[static_cast<size_t>(2 * j + 1)] = static_cast<float>(std::sin(a));
    }
  }
  return w;
}

// b' = a w over `n` complex numbers: ButterflyDif where b holds zeros (a
// stays), with its very operations on a - 0 = a.
void ButterflyDifOnZeros(const float* a, float* b, int n, float wr, float wi) {
  int k = 0;
#if defined(__SSE2__)
  const __m128 vr = _mm_set1_ps(wr), vi = _mm_setr_ps(-wi, wi, -wi, wi);
  for (; k + 2 <= n; k += 2) {
    const __m128 t = _mm_loadu_ps(a + 2 * k);
    const __m128 swapped = _mm_shuffle_ps(t, t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm_storeu_ps(b + 2 * k, _mm_add_ps(_mm_mul_ps(t, vr), _mm_mul_ps(swapped, vi)));
  }
#endif
  for (; k < n; ++k) {
    const float tr = a[2 * k], ti = a[2 * k + 1];
    b[2 * k] = tr * wr + ti * -wi;
    b[2 * k + 1] = ti * wr + tr * wi;
  }
}

#ifdef SMT_TEMPLATE_AVX2
__attribute__((target("avx2"))) void ButterflyDifOnZerosAvx2(const float* a, float* b, int n, float wr, float wi) {
  const __m256 vr = _mm256_set1_ps(wr), vi = _mm256_setr_ps(-wi, wi, -wi, wi, -wi, wi, -wi, wi);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 t = _mm256_loadu_ps(a + 2 * k);
    const __m256 swapped = _mm256_permute_ps(t, _MM_SHUFFLE(2, 3, 0, 1));
    _mm256_storeu_ps(b + 2 * k, _mm256_add_ps(_mm256_mul_ps(t, vr), _mm256_mul_ps(swapped, vi)));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  if (k < n) ButterflyDifOnZeros(a + 2 * k, b + 2 * k, n - k, wr, wi);
}
#endif

// `columns` columns of complex numbers (float pairs) starting at `data`,
// rows `step` floats apart, transformed over `n` rows (a power of two):
// forward (natural order in, bit-reversed out) or inverse without scaling
// (bit-reversed in, natural out). Forward, only the first `filled` rows
// are read: the rest count as zeros and may hold anything (a step whose
// second rows are zeros only multiplies the first ones by the twiddle).
void TransformColumns(float* data, size_t step, int columns, int n, bool inverse, int filled) {
  if (n < 2) return;
  const std::vector<float>& w = Twiddles(n);
  auto dif = ButterflyDif;
  auto dit = ButterflyDit;
  auto difOnZeros = ButterflyDifOnZeros;
#ifdef SMT_TEMPLATE_AVX2
  if (HasAvx2()) {
    dif = ButterflyDifAvx2;
    dit = ButterflyDitAvx2;
    difOnZeros = ButterflyDifOnZerosAvx2;
  }
#endif
  bool twoAtOnce = false;
#ifdef SMT_TEMPLATE_AVX2
  twoAtOnce = HasAvx2();
#endif
  for (int c0 = 0; c0 < columns; c0 += kStripColumns) {
    const int count = std::min(kStripColumns, columns - c0);
    float* strip = data + 2 * static_cast<size_t>(c0);
    auto row = [&](int r) { return strip + static_cast<size_t>(r) * step; };
    if (!inverse) {
      // Rows of each block of 2h from `m` on are zeros (until a step
      // fills them all).
      int m = std::clamp(filled, 1, n);
      for (int h = n / 2, stride = 1; h >= 1;) {
#ifdef SMT_TEMPLATE_AVX2
        if (twoAtOnce && m >= 2 * h && h >= 2) {
          // Two full steps (h and h / 2) at once.
          const int q = h / 2;
          for (int base = 0; base < n; base += 2 * h)
            for (int j = 0; j < q; ++j)
              TwoDifStepsAvx2(row(base + j), row(base + j + q), row(base + j + h), row(base + j + h + q), count,
                              &w[2 * static_cast<size_t>(j) * stride], &w[2 * static_cast<size_t>(j + q) * stride],
                              &w[4 * static_cast<size_t>(j) * stride]);
          m = q;
          h /= 4;
          stride *= 4;
          continue;
        }
#endif
        // Pairs of two zero rows (j >= m) stay zeros: left as they are.
        for (int base = 0; base < n; base += 2 * h)
          for (int j = 0; j < std::min(h, m); ++j) {
            const size_t t = 2 * static_cast<size_t>(j) * stride;
            if (j + h < m)
              dif(row(base + j), row(base + j + h), count, w[t], w[t + 1]);
            else
              difOnZeros(row(base + j), row(base + j + h), count, w[t], w[t + 1]);
          }
        // Each half block now holds m rows that are not zeros, or is full.
        m = std::min(m, h);
        h /= 2;
        stride *= 2;
      }
    } else {
      for (int h = 1, stride = n / 2; h < n;) {
#ifdef SMT_TEMPLATE_AVX2
        if (twoAtOnce && 2 * h < n) {
          // Two steps (h and 2h) at once.
          const int half = stride / 2;
          for (int base = 0; base < n; base += 4 * h)
            for (int j = 0; j < h; ++j) {
              const size_t ta = 2 * static_cast<size_t>(j) * stride, tb = 2 * static_cast<size_t>(j) * half;
              const size_t tc = 2 * static_cast<size_t>(j + h) * half;
              const float a[2] = {w[ta], -w[ta + 1]}, b[2] = {w[tb], -w[tb + 1]}, c[2] = {w[tc], -w[tc + 1]};
              TwoDitStepsAvx2(row(base + j), row(base + j + h), row(base + j + 2 * h), row(base + j + 3 * h), count, a,
                              b, c);
            }
          h *= 4;
          stride /= 4;
          continue;
        }
#endif
        for (int base = 0; base < n; base += 2 * h)
          for (int j = 0; j < h; ++j) {
            const size_t t = 2 * static_cast<size_t>(j) * stride;
            dit(row(base + j), row(base + j + h), count, w[t], -w[t + 1]);
          }
        h *= 2;
        stride /= 2;
      }
    }
  }
}

// Height of the column transform for `rows` rows: a power of two, or 0
// when that is much more than the library's size (it then transforms the
// whole picture).
int ColumnTransformHeight(int rows) {
  int n = 1;
  while (n < rows) n *= 2;
  return n <= cv::getOptimalDFTSize(rows) * 5 / 4 ? n : 0;
}

// ---- Rows transformed here ---------------------------------------------
//
// Where a row's length is a power of two, or five times one, the rows are
// transformed here too, by the column steps: a band of kBandRows rows is
// laid on its side (each pixel's values of the band's rows side by side),
// two real rows making one complex column, so every step works on a whole
// band at a time. A length of five times a power of two takes a radix-5
// step first. The spectrum of each real row is taken from its column's by
// the symmetry of a real row's spectrum, and laid into the rows of the
// spectra (bins 0 .. N/2); the inverse does the same backwards.

constexpr int kBandRows = 64;  // real rows of a band: 32 complex columns

// The complex columns of a band transformed for its first `count` rows: a
// whole number of four-column groups (the wide loops' width), the rest
// holding only zero rows.
int BandColumns(int count) { return std::min(kBandRows / 2, (count + 7) / 8 * 4); }

// True when rows of `n` are transformed here.
bool RowsTransformedHere(int n) {
  if (n < 8) return false;
  int m = n % 5 == 0 ? n / 5 : n;
  return (m & (m - 1)) == 0 && m >= 4;
}

// Where each frequency of a row of `n` lies after the forward steps.
const std::vector<int>& FrequencyPlaces(int n) {
  thread_local std::map<int, std::vector<int>> made;
  std::vector<int>& at = made[n];
  if (at.empty()) {
    const int radix = n % 5 == 0 ? 5 : 1, m = n / radix;
    int bits = 0;
    while ((1 << bits) < m) ++bits;
    at.resize(static_cast<size_t>(n));
    for (int place = 0; place < m; ++place) {
      int reversed = 0;
      for (int b = 0; b < bits; ++b) reversed |= ((place >> b) & 1) << (bits - 1 - b);
      for (int p = 0; p < radix; ++p) at[static_cast<size_t>(radix * reversed + p)] = p * m + place;
    }
  }
  return at;
}

// exp(-2 pi i p j / n) for j < n / 5 and p = 1 .. 4, as float pairs.
const std::vector<float>& Radix5Twiddles(int n) {
  thread_local std::map<int, std::vector<float>> made;
  std::vector<float>& w = made[n];
  if (w.empty()) {
    const int m = n / 5;
    w.resize(static_cast<size_t>(8 * m));
    for (int j = 0; j < m; ++j)
      for (int p = 1; p <= 4; ++p) {
        const double a = -2.0 * CV_PI * p * j / n;
        w[static_cast<size_t>(8 * j + 2 * (p - 1))] = static_cast<float>(std::cos(a));
        w[static_cast<size_t>(8 * j + 2 * (p - 1) + 1)] = static_cast<float>(std::sin(a));
      }
  }
  return w;
}

#ifdef SMT_TEMPLATE_AVX2
// Radix5Step's two-at-a-time loop four complex numbers at a time, with its
// very operations. Returns the first complex number not done.
__attribute__((target("avx2"))) int Radix5Avx2(float* const* r, int count, const float* w, float c1, float c2, float s1,
                                               float s2, bool inverse) {
  const float turn = inverse ? 1.f : -1.f;
  const __m256 vc1 = _mm256_set1_ps(c1), vc2 = _mm256_set1_ps(c2), vs1 = _mm256_set1_ps(s1), vs2 = _mm256_set1_ps(s2);
  const __m256 vTurn = _mm256_setr_ps(-turn, turn, -turn, turn, -turn, turn, -turn, turn);
  Twiddle256 tw[5];
  for (int p = 1; p < 5; ++p) tw[p] = TwiddleOf(w[2 * (p - 1)], inverse ? -w[2 * (p - 1) + 1] : w[2 * (p - 1) + 1]);
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    __m256 a[5];
    for (int q = 0; q < 5; ++q) a[q] = _mm256_loadu_ps(r[q] + 2 * k);
    if (inverse)
      for (int p = 1; p < 5; ++p) a[p] = Turned(a[p], tw[p]);
    const __m256 b1 = _mm256_add_ps(a[1], a[4]), b2 = _mm256_add_ps(a[2], a[3]);
    const __m256 d1 = _mm256_sub_ps(a[1], a[4]), d2 = _mm256_sub_ps(a[2], a[3]);
    const __m256 t1 = _mm256_add_ps(_mm256_add_ps(a[0], _mm256_mul_ps(vc1, b1)), _mm256_mul_ps(vc2, b2));
    const __m256 t2 = _mm256_add_ps(_mm256_add_ps(a[0], _mm256_mul_ps(vc2, b1)), _mm256_mul_ps(vc1, b2));
    const __m256 e = _mm256_add_ps(_mm256_mul_ps(vs1, d1), _mm256_mul_ps(vs2, d2));
    const __m256 f = _mm256_sub_ps(_mm256_mul_ps(vs2, d1), _mm256_mul_ps(vs1, d2));
    const __m256 ie = _mm256_mul_ps(_mm256_permute_ps(e, _MM_SHUFFLE(2, 3, 0, 1)), vTurn);
    const __m256 jf = _mm256_mul_ps(_mm256_permute_ps(f, _MM_SHUFFLE(2, 3, 0, 1)), vTurn);
    __m256 y[5];
    y[0] = _mm256_add_ps(_mm256_add_ps(a[0], b1), b2);
    y[1] = _mm256_add_ps(t1, ie);
    y[4] = _mm256_sub_ps(t1, ie);
    y[2] = _mm256_add_ps(t2, jf);
    y[3] = _mm256_sub_ps(t2, jf);
    if (!inverse)
      for (int p = 1; p < 5; ++p) y[p] = Turned(y[p], tw[p]);
    for (int q = 0; q < 5; ++q) _mm256_storeu_ps(r[q] + 2 * k, y[q]);
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  return k;
}
#endif

// One radix-5 step over `count` complex columns: rows j + q m (q = 0 .. 4)
// of `data`, `step` floats apart. Forward: the five-point transforms, then
// the twiddles; inverse (conjugate twiddles first, then the transforms
// with i turned the other way).
void Radix5Step(float* data, size_t step, int count, int n, bool inverse) {
  const int m = n / 5;
  const std::vector<float>& tw = Radix5Twiddles(n);
  const float c1 = static_cast<float>(std::cos(2 * CV_PI / 5)), c2 = static_cast<float>(std::cos(4 * CV_PI / 5));
  const float s1 = static_cast<float>(std::sin(2 * CV_PI / 5)), s2 = static_cast<float>(std::sin(4 * CV_PI / 5));
  // The turn of the odd parts: -i forward, +i inverse.
  const float turn = inverse ? 1.f : -1.f;
#ifdef SMT_TEMPLATE_AVX2
  const bool avx2 = HasAvx2();
#endif
  for (int j = 0; j < m; ++j) {
    float* r[5];
    for (int q = 0; q < 5; ++q) r[q] = data + static_cast<size_t>(j + q * m) * step;
    const float* w = &tw[static_cast<size_t>(8 * j)];
    int k = 0;
#ifdef SMT_TEMPLATE_AVX2
    if (avx2) k = Radix5Avx2(r, count, w, c1, c2, s1, s2, inverse);
#endif
#if defined(__SSE2__)
    {
      // Two complex numbers at a time: the loop below with its very
      // operations (i x as a swap of re and im and a sign).
      const __m128 vc1 = _mm_set1_ps(c1), vc2 = _mm_set1_ps(c2), vs1 = _mm_set1_ps(s1), vs2 = _mm_set1_ps(s2);
      const __m128 vTurn = _mm_setr_ps(-turn, turn, -turn, turn);
      __m128 wr[5], wi[5];
      for (int p = 1; p < 5; ++p) {
        const float cr = w[2 * (p - 1)], ci = inverse ? -w[2 * (p - 1) + 1] : w[2 * (p - 1) + 1];
        wr[p] = _mm_set1_ps(cr);
        wi[p] = _mm_setr_ps(-ci, ci, -ci, ci);
      }
      auto swap = [](__m128 v) { return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1)); };
      // (re wr - im wi, re wi + im wr) as re wr + (-im wi, re wi).
      auto turnBy = [&](__m128 v, int p) { return _mm_add_ps(_mm_mul_ps(v, wr[p]), _mm_mul_ps(swap(v), wi[p])); };
      for (; k + 2 <= count; k += 2) {
        __m128 a[5];
        for (int q = 0; q < 5; ++q) a[q] = _mm_loadu_ps(r[q] + 2 * k);
        if (inverse)
          for (int p = 1; p < 5; ++p) a[p] = turnBy(a[p], p);
        const __m128 b1 = _mm_add_ps(a[1], a[4]), b2 = _mm_add_ps(a[2], a[3]);
        const __m128 d1 = _mm_sub_ps(a[1], a[4]), d2 = _mm_sub_ps(a[2], a[3]);
        const __m128 t1 = _mm_add_ps(_mm_add_ps(a[0], _mm_mul_ps(vc1, b1)), _mm_mul_ps(vc2, b2));
        const __m128 t2 = _mm_add_ps(_mm_add_ps(a[0], _mm_mul_ps(vc2, b1)), _mm_mul_ps(vc1, b2));
        const __m128 e = _mm_add_ps(_mm_mul_ps(vs1, d1), _mm_mul_ps(vs2, d2));
        const __m128 f = _mm_sub_ps(_mm_mul_ps(vs2, d1), _mm_mul_ps(vs1, d2));
        const __m128 ie = _mm_mul_ps(swap(e), vTurn), jf = _mm_mul_ps(swap(f), vTurn);
        __m128 y[5];
        y[0] = _mm_add_ps(_mm_add_ps(a[0], b1), b2);
        y[1] = _mm_add_ps(t1, ie);
        y[4] = _mm_sub_ps(t1, ie);
        y[2] = _mm_add_ps(t2, jf);
        y[3] = _mm_sub_ps(t2, jf);
        if (!inverse)
          for (int p = 1; p < 5; ++p) y[p] = turnBy(y[p], p);
        for (int q = 0; q < 5; ++q) _mm_storeu_ps(r[q] + 2 * k, y[q]);
      }
    }
#endif
    for (; k < count; ++k) {
      float re[5], im[5];
      for (int q = 0; q < 5; ++q) {
        re[q] = r[q][2 * k];
        im[q] = r[q][2 * k + 1];
      }
      if (inverse)
        for (int p = 1; p < 5; ++p) {
          const float wr = w[2 * (p - 1)], wi = -w[2 * (p - 1) + 1];
          const float a = re[p] * wr - im[p] * wi, b = re[p] * wi + im[p] * wr;
          re[p] = a;
          im[p] = b;
        }
      const float b1r = re[1] + re[4], b1i = im[1] + im[4], b2r = re[2] + re[3], b2i = im[2] + im[3];
      const float d1r = re[1] - re[4], d1i = im[1] - im[4], d2r = re[2] - re[3], d2i = im[2] - im[3];
      const float t1r = re[0] + c1 * b1r + c2 * b2r, t1i = im[0] + c1 * b1i + c2 * b2i;
      const float t2r = re[0] + c2 * b1r + c1 * b2r, t2i = im[0] + c2 * b1i + c1 * b2i;
      // e = s1 d1 + s2 d2 and f = s2 d1 - s1 d2, turned by `turn` i:
      // turn i (x + i y) = (-turn y, turn x).
      const float er = s1 * d1r + s2 * d2r, ei = s1 * d1i + s2 * d2i;
      const float fr = s2 * d1r - s1 * d2r, fi = s2 * d1i - s1 * d2i;
      float yr[5], yi[5];
      yr[0] = re[0] + b1r + b2r;
      yi[0] = im[0] + b1i + b2i;
      yr[1] = t1r - turn * ei;
      yi[1] = t1i + turn * er;
      yr[4] = t1r + turn * ei;
      yi[4] = t1i - turn * er;
      yr[2] = t2r - turn * fi;
      yi[2] = t2i + turn * fr;
      yr[3] = t2r + turn * fi;
      yi[3] = t2i - turn * fr;
      if (!inverse)
        for (int p = 1; p < 5; ++p) {
          const float wr = w[2 * (p - 1)], wi = w[2 * (p - 1) + 1];
          const float a = yr[p] * wr - yi[p] * wi, b = yr[p] * wi + yi[p] * wr;
          yr[p] = a;
          yi[p] = b;
        }
      for (int q = 0; q < 5; ++q) {
        r[q][2 * k] = yr[q];
        r[q][2 * k + 1] = yi[q];
      }
    }
  }
}

// A band's complex columns (rows of n, `step` floats apart) transformed
// forward (natural order in, FrequencyPlaces out) or inverse without
// scaling (back).
void TransformBand(float* data, size_t step, int count, int n, bool inverse) {
  if (n % 5 != 0) {
    TransformColumns(data, step, count, n, inverse, n);
    return;
  }
  const int m = n / 5;
  if (!inverse) Radix5Step(data, step, count, n, false);
  for (int p = 0; p < 5; ++p)
    TransformColumns(data + static_cast<size_t>(p) * m * step, step, count, m, inverse, m);
  if (inverse) Radix5Step(data, step, count, n, true);
}

// The spectra (bins 0 .. n/2, CV_32FC2) of the first `rows` rows of `src`
// (CV_32F, at most n wide: the rest of a row of n counts as zeros) into
// the rows of `spectra`.
void RowSpectra(const cv::Mat& src, int rows, int n, cv::Mat& spectra) {
  thread_local std::vector<float> band;
  band.resize(static_cast<size_t>(n) * kBandRows);
  const std::vector<int>& at = FrequencyPlaces(n);
  const int cols = src.cols, bins = n / 2 + 1;
  for (int r0 = 0; r0 < rows; r0 += kBandRows) {
    const int count = std::min(kBandRows, rows - r0);
    // On its side, four rows by four pixels at a time.
    std::array<const float*, kBandRows> from{};
    for (int c = 0; c < kBandRows; ++c) from[static_cast<size_t>(c)] = c < count ? src.ptr<float>(r0 + c) : nullptr;
    // Only the rows the band's transformed columns hold are laid (those
    // past `count` as zeros); the pixels past the row's end are zeros.
    const int laid = 2 * BandColumns(count);
    for (int c = 0; c < laid; c += 4) {
      int x = 0;
#if defined(__SSE2__)
      if (c + 4 <= count)
        for (; x + 4 <= cols; x += 4) {
          __m128 q0 = _mm_loadu_ps(from[static_cast<size_t>(c)] + x), q1 = _mm_loadu_ps(from[static_cast<size_t>(c + 1)] + x);
          __m128 q2 = _mm_loadu_ps(from[static_cast<size_t>(c + 2)] + x), q3 = _mm_loadu_ps(from[static_cast<size_t>(c + 3)] + x);
          _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
          float* o = band.data() + static_cast<size_t>(x) * kBandRows + c;
          _mm_storeu_ps(o, q0);
          _mm_storeu_ps(o + kBandRows, q1);
          _mm_storeu_ps(o + 2 * kBandRows, q2);
          _mm_storeu_ps(o + 3 * kBandRows, q3);
        }
#endif
      for (; x < cols; ++x)
        for (int k = c; k < c + 4; ++k)
          band[static_cast<size_t>(x) * kBandRows + k] = k < count ? from[static_cast<size_t>(k)][x] : 0.f;
    }
    for (int x = cols; x < n; ++x) std::fill_n(band.data() + static_cast<size_t>(x) * kBandRows, laid, 0.f);
    TransformBand(band.data(), kBandRows, BandColumns(count), n, false);
    // Column j holds Z = A + i B of rows 2j and 2j + 1:
    // A(u) = (Z(u) + conj Z(n - u)) / 2, B(u) = (Z(u) - conj Z(n - u)) / 2i.
    // A frequency at a time, over every column of the band: the band's
    // row of that frequency is read whole, where it lies.
    std::array<float*, kBandRows> to{};
    for (int c = 0; c < count; ++c) to[static_cast<size_t>(c)] = spectra.ptr<float>(r0 + c);
    auto zAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>(u)]) * kBandRows; };
    auto znAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>((n - u) % n)]) * kBandRows; };
    // Columns from `j` on of frequency u, one at a time.
    auto columns = [&](int u, int j) {
      const float* zu = zAt(u);
      const float* znu = znAt(u);
      for (; 2 * j < count; ++j) {
        const float* z = zu + 2 * j;
        const float* zn = znu + 2 * j;
        const float zr = z[0], zi = z[1], nr = zn[0], ni = zn[1];
        float* a = to[static_cast<size_t>(2 * j)];
        a[2 * u] = 0.5f * (zr + nr);
        a[2 * u + 1] = 0.5f * (zi - ni);
        if (2 * j + 1 < count) {
          float* b = to[static_cast<size_t>(2 * j + 1)];
          b[2 * u] = 0.5f * (zi + ni);
          b[2 * u + 1] = 0.5f * (nr - zr);
        }
      }
    };
    int u = 0;
#if defined(__SSE2__)
    // Two frequencies by two columns at a time, with the very operations
    // of the loop above (x - y as x + (-y), sums in either order: the same
    // values); each row gets both frequencies in one store.
    const __m128 half = _mm_set1_ps(0.5f), conj = _mm_setr_ps(1.f, -1.f, 1.f, -1.f);
    auto parts = [&](const float* z0, const float* zn0, __m128& a, __m128& b) {
      const __m128 z = _mm_loadu_ps(z0), zn = _mm_loadu_ps(zn0);
      // (zr + nr, zi - ni) and (zi + ni, nr - zr) for both columns.
      a = _mm_mul_ps(half, _mm_add_ps(z, _mm_mul_ps(zn, conj)));
      const __m128 sz = _mm_shuffle_ps(z, z, _MM_SHUFFLE(2, 3, 0, 1)), szn = _mm_shuffle_ps(zn, zn, _MM_SHUFFLE(2, 3, 0, 1));
      b = _mm_mul_ps(half, _mm_add_ps(_mm_mul_ps(sz, conj), szn));
    };
    for (; u + 1 < bins; u += 2) {
      const float *z0 = zAt(u), *zn0 = znAt(u), *z1 = zAt(u + 1), *zn1 = znAt(u + 1);
      int j = 0;
      for (; 2 * j + 3 < count; j += 2) {
        __m128 a0, b0, a1, b1;
        parts(z0 + 2 * j, zn0 + 2 * j, a0, b0);
        parts(z1 + 2 * j, zn1 + 2 * j, a1, b1);
        _mm_storeu_ps(to[static_cast<size_t>(2 * j)] + 2 * u, _mm_movelh_ps(a0, a1));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 1)] + 2 * u, _mm_movelh_ps(b0, b1));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 2)] + 2 * u, _mm_movehl_ps(a1, a0));
        _mm_storeu_ps(to[static_cast<size_t>(2 * j + 3)] + 2 * u, _mm_movehl_ps(b1, b0));
      }
      columns(u, j);
      columns(u + 1, j);
    }
#endif
    for (; u < bins; ++u) columns(u, 0);
  }
}

// The first `rows` real rows of n whose spectra (bins 0 .. n/2) `spectra`
// holds, scaled by 1 / n, into `out` (CV_32F, n wide).
void RowsFromSpectra(const cv::Mat& spectra, int rows, int n, cv::Mat& out) {
  thread_local std::vector<float> band;
  band.resize(static_cast<size_t>(n) * kBandRows);
  const std::vector<int>& at = FrequencyPlaces(n);
  const int half = n / 2;
  const float scale = 1.f / static_cast<float>(n);
  for (int r0 = 0; r0 < rows; r0 += kBandRows) {
    const int count = std::min(kBandRows, rows - r0);
    // Z = A + i B over the whole row of frequencies, A and B extended by
    // their symmetry (the real ends' imaginary parts are rounding: left
    // out, as a real output leaves them out).
    // A frequency at a time, over every column of the band: the band's
    // row of that frequency is written whole, where it lies.
    std::array<const float*, kBandRows> from{};
    for (int c = 0; c < count; ++c) from[static_cast<size_t>(c)] = spectra.ptr<float>(r0 + c);
    auto zAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>(u)]) * kBandRows; };
    auto znAt = [&](int u) { return band.data() + static_cast<size_t>(at[static_cast<size_t>((n - u) % n)]) * kBandRows; };
    // Columns from `j` on of frequency u, one at a time.
    auto columns = [&](int u, int j) {
      const bool end = u == 0 || 2 * u == n;
      float* zu = zAt(u);
      float* znu = znAt(u);
      for (; j < kBandRows / 2; ++j) {
        const float* a = from[static_cast<size_t>(2 * j)];
        const float* b = from[static_cast<size_t>(2 * j + 1)];
        float* z = zu + 2 * j;
        float* zn = znu + 2 * j;
        const float ar = a ? a[2 * u] : 0.f, ai = a && !end ? a[2 * u + 1] : 0.f;
        const float br = b ? b[2 * u] : 0.f, bi = b && !end ? b[2 * u + 1] : 0.f;
        z[0] = ar - bi;
        z[1] = ai + br;
        if (!end) {
          zn[0] = ar + bi;
          zn[1] = br - ai;
        }
      }
    };
    columns(0, 0);
    int u = 1;
#if defined(__SSE2__)
    // Two frequencies (neither an end) by two columns at a time, with the
    // very operations of the loop above (x - y as x + (-y), sums in either
    // order: the same values); each row gives both frequencies in one load.
    const __m128 flip = _mm_setr_ps(-1.f, 1.f, -1.f, 1.f), conj = _mm_setr_ps(1.f, -1.f, 1.f, -1.f);
    auto put = [&](__m128 a, __m128 b, float* z, float* zn) {
      // (bi, br): z = (ar - bi, ai + br), zn = (ar + bi, br - ai).
      const __m128 sb = _mm_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
      _mm_storeu_ps(z, _mm_add_ps(a, _mm_mul_ps(sb, flip)));
      _mm_storeu_ps(zn, _mm_add_ps(_mm_mul_ps(a, conj), sb));
    };
    for (; u + 1 < half; u += 2) {
      float *z0 = zAt(u), *zn0 = znAt(u), *z1 = zAt(u + 1), *zn1 = znAt(u + 1);
      const size_t o = 2 * static_cast<size_t>(u);
      int j = 0;
      for (; 2 * j + 3 < count; j += 2) {
        // Rows 2j, 2j + 2 (A) and 2j + 1, 2j + 3 (B), frequencies u and u + 1.
        const __m128 a02 = _mm_loadu_ps(from[static_cast<size_t>(2 * j)] + o);
        const __m128 a22 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 2)] + o);
        const __m128 b12 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 1)] + o);
        const __m128 b32 = _mm_loadu_ps(from[static_cast<size_t>(2 * j + 3)] + o);
        put(_mm_movelh_ps(a02, a22), _mm_movelh_ps(b12, b32), z0 + 2 * j, zn0 + 2 * j);
        put(_mm_movehl_ps(a22, a02), _mm_movehl_ps(b32, b12), z1 + 2 * j, zn1 + 2 * j);
      }
      columns(u, j);
      columns(u + 1, j);
    }
#endif
    for (; u <= half; ++u) columns(u, 0);
    TransformBand(band.data(), kBandRows, BandColumns(count), n, true);
    // Upright again, scaled, four pixels by four rows at a time.
    for (int c = 0; c < count; c += 4) {
      int x = 0;
#if defined(__SSE2__)
      if (c + 4 <= count) {
        const __m128 vScale = _mm_set1_ps(scale);
        float* o0 = out.ptr<float>(r0 + c);
        float* o1 = out.ptr<float>(r0 + c + 1);
        float* o2 = out.ptr<float>(r0 + c + 2);
        float* o3 = out.ptr<float>(r0 + c + 3);
        for (; x + 4 <= n; x += 4) {
          const float* p = band.data() + static_cast<size_t>(x) * kBandRows + c;
          __m128 q0 = _mm_loadu_ps(p), q1 = _mm_loadu_ps(p + kBandRows);
          __m128 q2 = _mm_loadu_ps(p + 2 * kBandRows), q3 = _mm_loadu_ps(p + 3 * kBandRows);
          _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
          _mm_storeu_ps(o0 + x, _mm_mul_ps(q0, vScale));
          _mm_storeu_ps(o1 + x, _mm_mul_ps(q1, vScale));
          _mm_storeu_ps(o2 + x, _mm_mul_ps(q2, vScale));
          _mm_storeu_ps(o3 + x, _mm_mul_ps(q3, vScale));
        }
      }
#endif
      for (; x < n; ++x)
        for (int k = c; k < std::min(c + 4, count); ++k)
          out.ptr<float>(r0 + k)[x] = band[static_cast<size_t>(x) * kBandRows + k] * scale;
    }
  }
}

// f' = f conj(q) scale over `n` complex numbers (float pairs).
void MultiplyConjugatePlain(float* f, const float* q, int n, float scale, int k = 0) {
  for (; k < n; ++k) {
    const float fr = f[2 * k], fi = f[2 * k + 1], qr = q[2 * k], qi = q[2 * k + 1];
    f[2 * k] = (fr * qr + fi * qi) * scale;
    f[2 * k + 1] = (fi * qr - fr * qi) * scale;
  }
}

#ifdef SMT_TEMPLATE_AVX2
// The same four complex numbers at a time, with its very operations (the
// real part's sum as a - (-b)).
__attribute__((target("avx2"))) void MultiplyConjugateAvx2(float* f, const float* q, int n, float scale) {
  const __m256 vScale = _mm256_set1_ps(scale), sign = _mm256_set1_ps(-0.f);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256 vf = _mm256_loadu_ps(f + 2 * k), vq = _mm256_loadu_ps(q + 2 * k);
    // (fr qr, fi qr) and (fi qi, fr qi).
    const __m256 a = _mm256_mul_ps(vf, _mm256_moveldup_ps(vq));
    const __m256 b = _mm256_mul_ps(_mm256_permute_ps(vf, _MM_SHUFFLE(2, 3, 0, 1)), _mm256_movehdup_ps(vq));
    // Even lanes a - (-b) = fr qr + fi qi, odd lanes a + (-b) = fi qr - fr qi.
    _mm256_storeu_ps(f + 2 * k, _mm256_mul_ps(_mm256_addsub_ps(a, _mm256_xor_ps(b, sign)), vScale));
  }
  _mm256_zeroupper();  // (see ButterflyDifAvx2)
  MultiplyConjugatePlain(f, q, n, scale, k);
}
#endif

void MultiplyConjugate(float* f, const float* q, int n, float scale) {
#ifdef SMT_TEMPLATE_AVX2
  if (HasAvx2()) {
    MultiplyConjugateAvx2(f, q, n, scale);
    return;
  }
#endif
  MultiplyConjugatePlain(f, q, n, scale);
}

// The correlation of `sums` (the frame's channel sums, CV_32F) with
// `pattern` (CV_32F, not larger) at every place, into the first `placesY`
// rows of `out` (at least `placesX` columns used; the rest is rounding of
// the padding).
void CorrelateByTransforms(const cv::Mat& sums, const cv::Mat& pattern, int placesY, cv::Mat& out) {
  const int width = cv::getOptimalDFTSize(sums.cols);
  const int height = ColumnTransformHeight(sums.rows);
  SearchStores& stores = Stores();
  KeptMemory& pictureStore = stores.integralOrRows;
  KeptMemory &frameSpectrumStore = stores.frameSpectrum, &patternSpectrumStore = stores.patternSpectrum;
  if (height == 0) {
    const cv::Size size(width, cv::getOptimalDFTSize(sums.rows));
    cv::Mat picture = Kept(pictureStore, size, CV_32F);
    picture.setTo(0);
    sums.copyTo(picture(cv::Rect(0, 0, sums.cols, sums.rows)));
    cv::Mat spectrum = Kept(frameSpectrumStore, size, CV_32F);
    cv::dft(picture, spectrum, 0, sums.rows);
    picture.setTo(0);
    pattern.copyTo(picture(cv::Rect(0, 0, pattern.cols, pattern.rows)));
    cv::Mat patternSpectrum = Kept(patternSpectrumStore, size, CV_32F);
    cv::dft(picture, patternSpectrum, 0, pattern.rows);
    cv::mulSpectrums(spectrum, patternSpectrum, spectrum, 0, true);
    cv::dft(spectrum, spectrum, cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT, placesY);
    out = spectrum;
    return;
  }
  if (RowsTransformedHere(width)) {
    // Rows and columns transformed here (see above).
    const int bins = width / 2 + 1;
    cv::Mat frameSpectrum = Kept(frameSpectrumStore, {bins, height}, CV_32FC2);
    cv::Mat patternSpectrum = Kept(patternSpectrumStore, {bins, height}, CV_32FC2);
    RowSpectra(sums, sums.rows, width, frameSpectrum);
    RowSpectra(pattern, pattern.rows, width, patternSpectrum);
    // A strip of columns at a time, all the way through while the strip
    // is in the cache: both forward, the product with the template's
    // spectrum conjugated (a correlation), scaled by 1 / height (a power
    // of two: exact) for the inverse columns, and the inverse columns (the
    // inverse rows scale by 1 / width).
    const float scale = 1.f / static_cast<float>(height);
    const size_t frameStep = frameSpectrum.step1(), patternStep = patternSpectrum.step1();
    for (int c0 = 0; c0 < bins; c0 += kStripColumns) {
      const int count = std::min(kStripColumns, bins - c0);
      float* f = frameSpectrum.ptr<float>(0) + 2 * static_cast<size_t>(c0);
      float* q = patternSpectrum.ptr<float>(0) + 2 * static_cast<size_t>(c0);
      TransformColumns(f, frameStep, count, height, false, sums.rows);
      TransformColumns(q, patternStep, count, height, false, pattern.rows);
      for (int y = 0; y < height; ++y)
        MultiplyConjugate(f + static_cast<size_t>(y) * frameStep, q + static_cast<size_t>(y) * patternStep, count, scale);
      TransformColumns(f, frameStep, count, height, true, height);
    }
    out = Kept(pictureStore, {width, placesY}, CV_32F);
    RowsFromSpectra(frameSpectrum, placesY, width, out);
    return;
  }
  // Rows: the frame's and the template's, each padded to `width`, each
  // transformed by the library in place into its packed form (re 0, re 1,
  // im 1, ..., and re N/2 last where N is even): the complex numbers 1 ..
  // (N - 1) / 2 lie side by side from the row's second float on, and the
  // columns are transformed there. The real ends (0, and N/2 where N is
  // even) are transformed beside them as complex numbers of their own.
  // Rows past the pictures' own are never written: the columns take them
  // as zeros.
  const int inner = (width - 1) / 2, ends = width % 2 == 0 ? 2 : 1;
  cv::Mat picture = Kept(frameSpectrumStore, {width, height}, CV_32F);
  cv::Mat patternRows = Kept(patternSpectrumStore, {width, height}, CV_32F);
  auto rowTransform = [width](const cv::Mat& from, cv::Mat to) {
    from.copyTo(to(cv::Rect(0, 0, from.cols, from.rows)));
    if (width > from.cols) to(cv::Rect(from.cols, 0, width - from.cols, from.rows)).setTo(0);
    cv::dft(to, to, cv::DFT_ROWS);
  };
  rowTransform(sums, picture.rowRange(0, sums.rows));
  rowTransform(pattern, patternRows.rowRange(0, pattern.rows));
  thread_local std::vector<float> frameEnds, patternEnds;
  frameEnds.resize(static_cast<size_t>(4 * height));
  patternEnds.resize(static_cast<size_t>(4 * height));
  auto takeEnds = [&](const cv::Mat& m, int rows, std::vector<float>& e) {
    for (int y = 0; y < rows; ++y) {
      const float* p = m.ptr<float>(y);
      float* o = &e[static_cast<size_t>(4 * y)];
      o[0] = p[0];
      o[1] = 0;
      o[2] = ends == 2 ? p[width - 1] : 0.f;
      o[3] = 0;
    }
  };
  takeEnds(picture, sums.rows, frameEnds);
  takeEnds(patternRows, pattern.rows, patternEnds);
  const size_t step = picture.step1();
  TransformColumns(picture.ptr<float>(0) + 1, step, inner, height, false, sums.rows);
  TransformColumns(patternRows.ptr<float>(0) + 1, patternRows.step1(), inner, height, false, pattern.rows);
  TransformColumns(frameEnds.data(), 4, ends, height, false, sums.rows);
  TransformColumns(patternEnds.data(), 4, ends, height, false, pattern.rows);
  // The product with the template's spectrum conjugated (a correlation),
  // scaled by 1 / height (a power of two: exact) for the inverse columns;
  // the inverse rows scale by 1 / width.
  const float scale = 1.f / static_cast<float>(height);
  auto multiply = [scale](float* f, const float* q, int n) { MultiplyConjugate(f, q, n, scale); };
  for (int y = 0; y < height; ++y) {
    multiply(picture.ptr<float>(y) + 1, patternRows.ptr<float>(y) + 1, inner);
    multiply(&frameEnds[static_cast<size_t>(4 * y)], &patternEnds[static_cast<size_t>(4 * y)], ends);
  }
  TransformColumns(picture.ptr<float>(0) + 1, step, inner, height, true, height);
  TransformColumns(frameEnds.data(), 4, ends, height, true, height);
  // The ends' real parts back into the packed rows (their imaginary parts
  // are the rounding the real output leaves out).
  for (int y = 0; y < placesY; ++y) {
    float* p = picture.ptr<float>(y);
    p[0] = frameEnds[static_cast<size_t>(4 * y)];
    if (ends == 2) p[width - 1] = frameEnds[static_cast<size_t>(4 * y + 2)];
  }
  out = picture.rowRange(0, placesY);
  cv::dft(out, out, cv::DFT_ROWS | cv::DFT_INVERSE | cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
}

// The bound of one row of places (see above) from the correlation with the
// common part and the windows' energies; returns the row's largest.
#ifdef SMT_TEMPLATE_AVX2
// BoundRow's four-place loop eight places at a time, with its very
// operations. Returns the first place not done; `most` rises to the
// largest bound stored.
__attribute__((target("avx2"))) int BoundRowAvx2(const float* corr, const float* total, const float* diff, int n,
                                                 float tNorm, float dNorm, float rounding, float* out, float& most) {
  const __m256 vT = _mm256_set1_ps(tNorm), vD = _mm256_set1_ps(dNorm), vR = _mm256_set1_ps(rounding);
  const __m256 one = _mm256_set1_ps(1.f), tiny = _mm256_set1_ps(1e-9f), slack = _mm256_set1_ps(1e-6f);
  __m256 vMost = _mm256_set1_ps(most);
  int x = 0;
  for (; x + 8 <= n; x += 8) {
    const __m256 w = _mm256_mul_ps(_mm256_sqrt_ps(_mm256_loadu_ps(total + x)), vT);
    const __m256 num =
        _mm256_add_ps(_mm256_add_ps(_mm256_loadu_ps(corr + x), _mm256_mul_ps(vD, _mm256_sqrt_ps(_mm256_loadu_ps(diff + x)))), vR);
    const __m256 usable = _mm256_cmp_ps(w, tiny, _CMP_GT_OQ);
    __m256 b = _mm256_min_ps(_mm256_div_ps(num, _mm256_blendv_ps(one, w, usable)), one);
    b = _mm256_add_ps(_mm256_blendv_ps(one, b, usable), slack);
    _mm256_storeu_ps(out + x, b);
    vMost = _mm256_max_ps(vMost, b);
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, vMost);
  for (const float v : lanes) most = std::max(most, v);
  return x;
}
#endif

float BoundRow(const float* corr, const float* total, const float* diff, int n, float tNorm, float dNorm,
               float rounding, float* out, bool avx2) {
  int x = 0;
  float most = -2.f;
#ifdef SMT_TEMPLATE_AVX2
  if (avx2) x = BoundRowAvx2(corr, total, diff, n, tNorm, dNorm, rounding, out, most);
#else
  (void)avx2;
#endif
#if CV_SIMD128
  const cv::v_float32x4 vT = cv::v_setall_f32(tNorm), vD = cv::v_setall_f32(dNorm), vR = cv::v_setall_f32(rounding);
  const cv::v_float32x4 one = cv::v_setall_f32(1.f), tiny = cv::v_setall_f32(1e-9f), slack = cv::v_setall_f32(1e-6f);
  cv::v_float32x4 vMost = cv::v_setall_f32(most);
  for (; x + 4 <= n; x += 4) {
    const cv::v_float32x4 w = cv::v_sqrt(cv::v_load(total + x)) * vT;
    const cv::v_float32x4 num = cv::v_load(corr + x) + vD * cv::v_sqrt(cv::v_load(diff + x)) + vR;
    const cv::v_float32x4 usable = w > tiny;
    cv::v_float32x4 b = cv::v_min(num / cv::v_select(usable, w, one), one);
    b = cv::v_select(usable, b, one) + slack;
    cv::v_store(out + x, b);
    vMost = cv::v_max(vMost, b);
  }
  most = std::max(most, cv::v_reduce_max(vMost));
#endif
  for (; x < n; ++x) {
    const float w = std::sqrt(total[x]) * tNorm;
    // A flat window scores 0 (PlaceScorer): bound it by 1 and let it be scored.
    const float b = w > 1e-9f ? std::min(1.f, (corr[x] + dNorm * std::sqrt(diff[x]) + rounding) / w) : 1.f;
    out[x] = b + 1e-6f;
    most = std::max(most, out[x]);
  }
  return most;
}

// The best place by the channels' common part; `decided` false when the
// bound cannot settle the search at a fair cost.
TemplateMatch SearchByGreyBound(const cv::Mat& image, const cv::Mat& templ, double accept, FrameSums& frameSums,
                                bool& decided) {
  decided = false;
  const int cn = image.channels();
  if (cn < 1 || cn > 4) return {};
  const int placesX = image.cols - templ.cols + 1, placesY = image.rows - templ.rows + 1;
  // The template: each channel centred, their mean Tg and the rest's norm.
  const cv::Scalar tMean = cv::mean(templ);
  cv::Mat tg = Kept(Stores().greyTemplate, templ.size(), CV_32F);
  double energy = 0, greyEnergy = 0;
  for (int y = 0; y < templ.rows; ++y) {
    const uchar* p = templ.ptr<uchar>(y);
    float* o = tg.ptr<float>(y);
    for (int x = 0; x < templ.cols; ++x) {
      double s = 0;
      for (int k = 0; k < cn; ++k) {
        const double v = p[x * cn + k] - tMean[k];
        s += v;
        energy += v * v;
      }
      o[x] = static_cast<float>(s / cn);
      greyEnergy += cn * (s / cn) * (s / cn);
    }
  }
  if (!(energy > 0)) return {};
  const double tNorm = std::sqrt(energy), dNorm = std::sqrt(std::max(0.0, energy - greyEnergy));
  // Even a window all of whose contrast lay in the channels' differences
  // could not reach the accept score: only the common part can carry it.

  // The frame's channel sums less their mean, and the correlation of Tg
  // with them at every place, by one transform of the whole frame on the
  // calling thread. (Bands of the frame transformed side by side on other
  // processors take more work in all, since each band transforms the rows
  // it shares with the next again, and they help only where processors are
  // idle.) Every picture here is sized by the frame and kept by the
  // thread.
  const cv::Mat& grey = frameSums.Of(image);
  // The transform's rounding is taken on the whole frame's norm.
  const double frameNorm = frameSums.norm;
  cv::Mat products;
  CorrelateByTransforms(grey, tg, placesY, products);
  // Each channel sum stands for cn pixels of Tg: <Tg, G> per place.
  const double greyNorm = std::sqrt(greyEnergy / cn);
  const double rounding = kTransformRounding * frameNorm * greyNorm;

  // The bound of every place; the best ones first.
  cv::Mat bound = Kept(Stores().mapOrBounds, {placesX, placesY}, CV_32F, image.size());
  thread_local std::vector<float> rowMost, total, diff;
  rowMost.assign(static_cast<size_t>(placesY), -2.f);
  total.resize(static_cast<size_t>(placesX));
  diff.resize(static_cast<size_t>(placesX));
  const bool avx2 = TemplateSearchTakesAvx2();
  auto rows = [&](auto energies) {
    for (int y = 0; y < placesY; ++y) {
      energies.Row(y, total.data(), diff.data());
      rowMost[static_cast<size_t>(y)] =
          BoundRow(products.ptr<float>(y), total.data(), diff.data(), placesX, static_cast<float>(tNorm),
                   static_cast<float>(dNorm), static_cast<float>(rounding), bound.ptr<float>(y), avx2);
    }
  };
  auto rowsOf = [&]<int CN>(std::integral_constant<int, CN>) {
    if (WindowEnergyRows<CN, int32_t>::NarrowColumnsHold(templ.rows))
      rows(WindowEnergyRows<CN, int32_t>(image, templ.size()));
    else
      rows(WindowEnergyRows<CN, int64_t>(image, templ.size()));
  };
  switch (cn) {
    case 1: rowsOf(std::integral_constant<int, 1>{}); break;
    case 2: rowsOf(std::integral_constant<int, 2>{}); break;
    case 3: rowsOf(std::integral_constant<int, 3>{}); break;
    default: rowsOf(std::integral_constant<int, 4>{}); break;
  }

  const PlaceScorer scorer(image, templ);
  const std::optional<TemplateMatch> best = BestAboveBounds(
      bound, rowMost, scorer, accept,
      [](double needed) -> std::optional<double> { return static_cast<float>(needed - kScoreRounding); },
      [](std::vector<cv::Point>&, double) {}, kMaxGreyBoundPlaces, kMaxGreyBoundPlaces);
  if (!best) return {};
  decided = true;
  return Accepted(image, templ, *best, accept);
}

// The block-bounded search, or the whole frame when it cannot settle it.
TemplateMatch BlockBoundOrFull(const cv::Mat& image, const cv::Mat& templ, double accept) {
  bool decided = false;
  FrameSums frameSums;
  TemplateMatch m = SearchByBlockBound(image, templ, accept, frameSums, decided);
  if (decided) return m;
  m = SearchByGreyBound(image, templ, accept, frameSums, decided);
  return decided ? m : Accepted(image, templ, SearchTemplateFull(image, templ), accept);
}

}  // namespace

bool TemplateSearchTakesAvx2() {
#ifdef SMT_TEMPLATE_AVX2
  return HasAvx2();
#else
  return false;
#endif
}

cv::Mat CorrelationByTransforms(const cv::Mat& sums, const cv::Mat& pattern) {
  cv::Mat out;
  const int placesY = sums.rows - pattern.rows + 1, placesX = sums.cols - pattern.cols + 1;
  CorrelateByTransforms(sums, pattern, placesY, out);
  return out(cv::Rect(0, 0, placesX, placesY)).clone();
}

double CorrelationRoundingAllowed() { return kTransformRounding; }

cv::Mat HalvedByAverages(const cv::Mat& picture) {
  cv::Mat half;
  HalveByAverages(picture, half);
  return half;
}

std::vector<cv::Rect> ConnectedPartsOf(const cv::Mat& mask, cv::Mat& labels) {
  labels.create(mask.size(), CV_32S);
  return ConnectedParts(mask, labels);
}

void WindowEnergies(const cv::Mat& image, cv::Size templ, cv::Mat& total, cv::Mat& diff) {
  const int placesX = image.cols - templ.width + 1, placesY = image.rows - templ.height + 1;
  CV_Assert(image.depth() == CV_8U && image.channels() >= 1 && image.channels() <= 4 && placesX > 0 && placesY > 0);
  total.create(placesY, placesX, CV_32F);
  diff.create(placesY, placesX, CV_32F);
  auto rows = [&](auto energies) {
    for (int y = 0; y < placesY; ++y) energies.Row(y, total.ptr<float>(y), diff.ptr<float>(y));
  };
  auto rowsOf = [&]<int CN>(std::integral_constant<int, CN>) {
    if (WindowEnergyRows<CN, int32_t>::NarrowColumnsHold(templ.height))
      rows(WindowEnergyRows<CN, int32_t>(image, templ));
    else
      rows(WindowEnergyRows<CN, int64_t>(image, templ));
  };
  switch (image.channels()) {
    case 1: rowsOf(std::integral_constant<int, 1>{}); break;
    case 2: rowsOf(std::integral_constant<int, 2>{}); break;
    case 3: rowsOf(std::integral_constant<int, 3>{}); break;
    default: rowsOf(std::integral_constant<int, 4>{}); break;
  }
}

PlainTemplateLoops::PlainTemplateLoops() : before_(t_plainLoops) { t_plainLoops = true; }
PlainTemplateLoops::~PlainTemplateLoops() { t_plainLoops = before_; }

double TemplateContrast(const cv::Mat& templ) {
  if (templ.empty()) return 0;
  cv::Scalar mean, dev;
  cv::meanStdDev(templ, mean, dev);
  double most = 0;
  for (int c = 0; c < templ.channels() && c < 4; ++c) most = std::max(most, dev[c]);
  return most;
}

bool HasTemplateContrast(const cv::Mat& templ) { return TemplateContrast(templ) >= kMinTemplateContrast; }

double ScoreAt(const cv::Mat& image, const cv::Mat& templ, cv::Point topLeft) {
  return PlaceScorer(image, templ).Score(topLeft);
}

TemplateMatch SearchTemplateFull(const cv::Mat& image, const cv::Mat& templ) {
  // cv::matchTemplate's map chooses the place; its float score is replaced
  // by the one every search reports.
  const TemplateMatch best = BestOf(ScorePlaces(image, templ, AllPlaces(image, templ)));
  return {best.topLeft, ScoreAt(image, templ, best.topLeft)};
}

TemplateMatch SearchTemplate(const cv::Mat& image, const cv::Mat& templ, double acceptScore) {
  if (!HasTemplateContrast(templ)) return {};
  const double accept = std::clamp(acceptScore, -1.0, 1.0);

  // The deepest level whose template keeps enough pixels and whose bound
  // still tells places apart.
  PrepareStores(image);
  cv::Mat t = Kept(Stores().templ, templ.size(), CV_32FC(templ.channels()));
  templ.convertTo(t, CV_32F);
  const double energy = CentredEnergy(t);
  Pyramid p;
  p.bounds.push_back({});
  int levels = 0;
  for (int l = 1; l <= kMaxLevels; ++l) {
    const int factor = 1 << l;
    if (std::min(templ.cols, templ.rows) / factor < kMinCoarseSide) break;
    if (image.cols / factor < templ.cols / factor || image.rows / factor < templ.rows / factor) break;
    p.bounds.push_back(BoundOfLevel(t, energy, factor));
    if (p.bounds.back().For(accept) >= kMinUsefulBound) levels = l;
  }
  if (levels == 0) return BlockBoundOrFull(image, templ, accept);
  p.bounds.resize(static_cast<size_t>(levels) + 1);

  p.images.push_back(image);
  p.templs.push_back(templ);
  std::array<KeptMemory, kMaxLevels + 1>& halved = Stores().halved;
  for (int l = 1; l <= levels; ++l) {
    // Halving by 2 x 2 averages (the block averages the bound speaks of).
    const cv::Size half(p.images.back().cols / 2, p.images.back().rows / 2);
    cv::Mat i = Kept(halved[static_cast<size_t>(l)], half, image.type());
    cv::Mat tl;
    HalveByAverages(p.images.back(), i);
    HalveByAverages(p.templs.back(), tl);
    p.images.push_back(i);
    p.templs.push_back(tl);
  }
  for (size_t l = 0; l < p.images.size(); ++l) p.scorers.emplace_back(p.images[l], p.templs[l]);
  const cv::Mat& coarseImage = p.images.back();
  const cv::Mat& coarseTempl = p.templs.back();
  const ScoreWindow coarse = ScoreAllPlacesByTransform(coarseImage, coarseTempl);
  const double bound = p.bounds.back().For(accept);
  // No coarse place reaches the bound: no place reaches the accept score.
  if (BestOf(coarse).score < bound) return {};
  const std::vector<Region> regions = HighRegions(coarse, bound);
  if (regions.size() > kMaxRegions) return BlockBoundOrFull(image, templ, accept);

  Descent d(p, accept);
  for (const Region& r : regions) d.Follow(r, levels);
  return Accepted(image, templ, d.Best(), accept);
}

}  // namespace smt::vision
