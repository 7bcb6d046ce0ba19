// SearchTemplate: the coarse-to-fine search over halved pictures, each
// level's places followed where their bound can reach the accept score.
#include "vision/TemplateSearchInternal.h"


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

namespace {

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

// The share of the template's contrast energy that averaging over blocks of
// `factor` keeps, the block grid starting at `phase`: the length of the
// projection of the normalised template onto the block-constant pictures.
double Retention(const cv::Mat& t, double energy, int factor, cv::Point phase) {
  const int w = (t.cols - phase.x) / factor * factor, h = (t.rows - phase.y) / factor * factor;
  if (w <= 0 || h <= 0 || energy <= 0) return 0;
  const cv::Mat b = Blocks(t, {phase.x, phase.y, w, h}, factor);
  return std::sqrt(std::max(0.0, CentredEnergy(b) * factor * factor / energy));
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

}  // namespace

std::vector<cv::Rect> ConnectedPartsOf(const cv::Mat& mask, cv::Mat& labels) {
  labels.create(mask.size(), CV_32S);
  return ConnectedParts(mask, labels);
}

double TemplateContrast(const cv::Mat& templ) {
  if (templ.empty()) return 0;
  cv::Scalar mean, dev;
  cv::meanStdDev(templ, mean, dev);
  double most = 0;
  for (int c = 0; c < templ.channels() && c < 4; ++c) most = std::max(most, dev[c]);
  return most;
}

bool HasTemplateContrast(const cv::Mat& templ) { return TemplateContrast(templ) >= kMinTemplateContrast; }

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
