// The template search answers what the search over the whole frame at full
// resolution answers: the same place and score when the best place reaches
// the accept score, "not found" when none does. Held to it over a table of
// scenes (a clear match, a tray of near-identical chips, small marks, a part
// that is not there, near-flat board), template sizes, turns of the scene,
// noise levels and accept scores; with the template taken from one picture
// and searched for in the next one, as the camera gives them. A template
// without contrast is never found.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <atomic>
#include <memory>
#include <opencv2/core/parallel/parallel_backend.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "core/Machine.h"
#include "vision/PartRecognizers.h"
#include "vision/SimulatedScene.h"
#include "vision/TemplateSearch.h"
#include "vision/TemplateSearchLoops.h"

using namespace smt::vision;

namespace {

// ---- The full search's answer -------------------------------------------

// The full search's answer: the best place of cv::matchTemplate's map, its
// score there as every search reports it (ScoreAt) and the map's own float
// score there.
struct FullAnswer {
  cv::Point topLeft;
  double score;
  double mapScore;
};

// The full search's answer, or none when a place away from the best scores
// within rounding of it (a template showing one of two mirror-alike pads of
// a noiseless chip: either place is right).
std::optional<FullAnswer> Unambiguous(const cv::Mat& frame, const cv::Mat& templ) {
  cv::Mat scores;
  cv::matchTemplate(frame, templ, scores, cv::TM_CCOEFF_NORMED);
  double best = 0;
  cv::Point at;
  cv::minMaxLoc(scores, nullptr, &best, nullptr, &at);
  for (int y = 0; y < scores.rows; ++y)
    for (int x = 0; x < scores.cols; ++x)
      if ((std::abs(x - at.x) > 2 || std::abs(y - at.y) > 2) && scores.at<float>(y, x) > best - 1e-4)
        return std::nullopt;
  return FullAnswer{at, ScoreAt(frame, templ, at), best};
}

// Compares the search with the full search on one frame and template at one
// accept score; false when the case tells nothing (an ambiguous best place,
// a best score within rounding of the accept score, or a template without
// contrast, which is never found).
bool SameAnswer(const cv::Mat& frame, const cv::Mat& templ, double accept, const std::string& what) {
  if (!HasTemplateContrast(templ)) {
    // Where the full search reads its meaningless 1.000: not found.
    EXPECT_FALSE(SearchTemplate(frame, templ, accept).Found()) << what << " (no contrast)";
    return false;
  }
  const auto full = Unambiguous(frame, templ);
  if (!full || std::abs(full->score - accept) < 1e-4) return false;
  const TemplateMatch fast = SearchTemplate(frame, templ, accept);
  if (full->score >= accept) {
    EXPECT_EQ(fast.topLeft, full->topLeft) << what << " full score " << full->score;
    // The same place gives the same score, to the last bit, whichever
    // search found it.
    EXPECT_EQ(fast.score, full->score) << what;
    // And it is the correlation the map holds there, up to the map's float
    // sums over the whole frame.
    EXPECT_NEAR(fast.score, full->mapScore, 5e-5) << what;
  } else {
    EXPECT_FALSE(fast.Found()) << what << " full score " << full->score << " found " << fast.topLeft << " "
                               << fast.score;
  }
  return true;
}

// ---- Scenes ---------------------------------------------------------------

// Shapes placed on a board turned by `turn` degrees about the camera axis.
struct Board {
  SimulatedScene& s;
  double turn;
  cv::Point2d At(cv::Point2d mm) const { return SimulatedScene::PartPoint(s.Axis(), turn, mm); }
  void Chip(cv::Point2d mm, double angle, double length = 4.0, double width = 2.0) {
    s.AddChip(At(mm), length, width, 0.8, angle + turn);
  }
  void Rect(cv::Point2d mm, cv::Size2d size, double angle, int grey) { s.AddRect(At(mm), size, angle + turn, grey); }
  void Mark(cv::Point2d mm, double d) { s.AddMark(At(mm), d); }
  void Polygon(std::vector<cv::Point2d> mm, int grey) {
    for (auto& p : mm) p = At(p);
    s.AddPolygon(mm, grey);
  }
};

struct SceneKind {
  const char* name;
  int background;
  void (*build)(Board&);
  cv::Point2d templateAt;  // mm from the axis (on the unturned board)
  bool present;            // the template's part is in the frame
};

void Clear(Board& b) {
  for (int i = 0; i < 6; ++i) b.Chip({-24.0 + 9.0 * i, -8.0}, 2.0 * i);
  b.Mark({20.0, 15.0}, 1.5);
  b.Rect({-20.0, 14.0}, {6.0, 3.0}, 15.0, 180);
}
void Tray(Board& b) {
  // Chips of one kind in their pockets, each turned and lying off a little.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 7; ++c) {
      const int k = r * 7 + c;
      b.Chip({-22.5 + 7.5 * c + 0.013 * (k % 5), -16.0 + 8.0 * r + 0.011 * (k % 3)}, 0.04 * ((k * 7) % 11) - 0.2);
    }
}
void Marks(Board& b) {
  for (int i = 0; i < 8; ++i) b.Mark({-28.0 + 8.0 * i, 12.0 + 2.0 * (i % 2)}, 0.9 + 0.12 * i);
  for (int i = 0; i < 4; ++i) b.Chip({-20.0 + 12.0 * i, -10.0}, 15.0 * i);
}
void Busy(Board& b) {
  for (int i = 0; i < 6; ++i) b.Chip({-24.0 + 9.0 * i, -8.0}, 12.0 * i);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 8; ++c) b.Rect({-26.0 + 7.5 * c, 6.0 + 6.0 * r}, {2.0 + 0.2 * c, 3.0}, 5.0 * r, 120 + 15 * c);
}
void Absent(Board& b) {
  // What the template of the "absent" scenes shows: not in their frames.
  b.Polygon({{-3, -3}, {3, -2}, {-1, 3}}, 200);
  b.Rect({2.0, 2.0}, {3.0, 1.2}, 33.0, 160);
}
void Traces(Board& b) {
  for (int i = 0; i < 14; ++i) b.Rect({-30.0 + 4.6 * i, 0.0}, {0.4, 60.0}, 0.0, 66);
  for (int i = 0; i < 6; ++i) b.Chip({-24.0 + 9.0 * i, -18.0}, 0.0);
}

const SceneKind kScenes[] = {
    {"clear match", 0, Clear, {3.0, -8.0}, true},
    {"tray of near-identical chips", 30, Tray, {0.0, 0.0}, true},
    {"small marks", 0, Marks, {-4.0, 14.0}, true},
    {"part not there", 0, Busy, {0.0, 0.0}, false},
    {"near-flat board", 60, Traces, {2.3, 6.0}, true},
};

struct Frames {
  cv::Mat taken, searched;  // the template's picture and the next one
};

Frames Render(const SceneKind& k, cv::Size size, double turn, double noise, bool colour) {
  SimulatedScene scene(size.width, size.height, 20.0, {100.0, 50.0});
  scene.SetBackground(k.background);
  Board b{scene, turn};
  k.build(b);
  Frames f;
  auto render = [&](SimulatedScene& s, unsigned seed) {
    s.SetNoise(noise, seed);
    cv::Mat m = s.Render();
    if (!colour) cv::cvtColor(m, m, cv::COLOR_BGR2GRAY);
    return m;
  };
  f.searched = render(scene, 2);
  if (k.present) {
    f.taken = render(scene, 1);
  } else {
    SimulatedScene other(size.width, size.height, 20.0, {100.0, 50.0});
    other.SetBackground(k.background);
    Board ob{other, turn};
    Absent(ob);
    f.taken = render(other, 1);
  }
  return f;
}

cv::Mat CutAround(const cv::Mat& picture, cv::Point2d centre, cv::Size size) {
  cv::Rect cut(static_cast<int>(centre.x) - size.width / 2, static_cast<int>(centre.y) - size.height / 2, size.width,
               size.height);
  cut.x = std::clamp(cut.x, 0, picture.cols - cut.width);
  cut.y = std::clamp(cut.y, 0, picture.rows - cut.height);
  return picture(cut).clone();
}

// ---- The table --------------------------------------------------------------

struct Condition {
  double turn;   // degrees
  double noise;  // grey levels
};
const Condition kConditions[] = {{0.0, 1.5}, {0.0, 6.0}, {3.0, 4.0}, {-30.0, 2.0}, {90.0, 12.0}, {47.0, 0.0}};
const cv::Size kTemplateSizes[] = {{40, 40}, {64, 48}, {96, 96}, {160, 160}};
const double kAcceptScores[] = {0.8, 0.6, 0.95};

TEST(TemplateSearch, AnswersAsTheFullSearchOverScenesSizesTurnsAndNoise) {
  int compared = 0;
  for (const SceneKind& k : kScenes)
    for (const Condition& c : kConditions) {
      const Frames f = Render(k, {640, 480}, c.turn, c.noise, false);
      SimulatedScene geometry(640, 480, 20.0, {100.0, 50.0});
      const cv::Point2d centre = geometry.ToPixel(SimulatedScene::PartPoint(geometry.Axis(), c.turn, k.templateAt));
      for (const cv::Size& size : kTemplateSizes) {
        const cv::Mat templ = CutAround(f.taken, centre, size);
        if (!HasTemplateContrast(templ)) continue;
        for (const double accept : kAcceptScores) {
          const std::string what = std::string(k.name) + " turn " + std::to_string(c.turn) + " noise " +
                                   std::to_string(c.noise) + " template " + std::to_string(size.width) + "x" +
                                   std::to_string(size.height) + " accept " + std::to_string(accept);
          if (SameAnswer(f.searched, templ, accept, what)) ++compared;
        }
      }
    }
  // Most cases must tell something (an ambiguous noiseless case is skipped).
  EXPECT_GE(compared, 200);
}

// The camera's own frame and template sizes, in colour; the template taken
// from the picture before and from the searched picture itself (a near-flat
// template is mostly the noise of its own picture: only there is it found).
TEST(TemplateSearch, AnswersAsTheFullSearchOnCameraFrames) {
  for (const SceneKind& k : kScenes)
    for (const Condition& c : {Condition{0.0, 4.0}, Condition{12.0, 6.0}}) {
      const Frames f = Render(k, {1280, 1024}, c.turn, c.noise, true);
      SimulatedScene geometry(1280, 1024, 20.0, {100.0, 50.0});
      const cv::Point2d centre = geometry.ToPixel(SimulatedScene::PartPoint(geometry.Axis(), c.turn, k.templateAt));
      int told = 0;
      for (const cv::Mat* source : {&f.taken, &f.searched}) {
        const cv::Mat templ = CutAround(*source, centre, {160, 160});
        const std::string what = std::string(k.name) + " turn " + std::to_string(c.turn) + " contrast " +
                                 std::to_string(TemplateContrast(templ)) + " full " +
                                 std::to_string(SearchTemplateFull(f.searched, templ).score);
        if (SameAnswer(f.searched, templ, kTemplateAcceptScore, what)) ++told;
      }
      EXPECT_GE(told, 1) << k.name << " turn " << c.turn << ": no case tells anything";
    }
}

// Templates cut anywhere on busy scenes (many near-equal places), from the
// searched picture itself and from the next one.
struct SceneCase {
  const char* name;
  double noise;
  void (*build)(SimulatedScene&);
};

void Chips(SimulatedScene& s) {
  // A row of chips differing only a little: the blurred frame nearly
  // confuses them.
  for (int i = 0; i < 6; ++i) s.AddChip(s.Axis() + cv::Point2d(-24.0 + 9.0 * i, -8.0), 4.0, 2.0, 0.8, 2.0 * i);
  s.AddMark(s.Axis() + cv::Point2d(20.0, 15.0), 1.5);
  s.AddRect(s.Axis() + cv::Point2d(-20.0, 14.0), {6.0, 3.0}, 15.0, 180);
}
void Pads(SimulatedScene& s) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 8; ++c)
      s.AddRect(s.Axis() + cv::Point2d(-26.0 + 7.5 * c, -18.0 + 11.0 * r), {2.0 + 0.2 * c, 4.0 - 0.3 * r}, 5.0 * r,
                120 + 15 * c);
}
void MarkRow(SimulatedScene& s) {
  s.SetBackground(40);
  for (int i = 0; i < 5; ++i) s.AddMark(s.Axis() + cv::Point2d(-25.0 + 12.0 * i, 3.0 * (i % 2)), 1.0 + 0.3 * i);
  s.AddPolygon({s.Axis() + cv::Point2d(5, 10), s.Axis() + cv::Point2d(15, 12), s.Axis() + cv::Point2d(9, 20)}, 220);
}
void CornerMarks(SimulatedScene& s) {
  // Parts in the frame's corners: templates there reach the edges.
  s.AddMark(s.Axis() + cv::Point2d(-30.0, -23.5), 1.2);
  s.AddRect(s.Axis() + cv::Point2d(29.0, 23.0), {2.5, 1.5}, 20.0, 200);
}

// Places (mm from the scene's axis) of parts to cut templates around.
const cv::Point2d kPlaces[] = {{-24.0, -8.0}, {3.0, -8.0}, {20.0, 15.0}, {-26.0, -18.0}, {11.5, 4.0}, {-30.0, -23.5}};

int CompareOnScene(const SceneCase& sc, cv::Size frameSize, double scale, const std::vector<cv::Size>& sizes,
                   int places) {
  SimulatedScene scene(frameSize.width, frameSize.height, scale, {100.0, 50.0});
  sc.build(scene);
  CornerMarks(scene);
  scene.SetNoise(sc.noise, 7);
  cv::Mat frame, other;
  cv::cvtColor(scene.Render(), frame, cv::COLOR_BGR2GRAY);
  scene.SetNoise(sc.noise, 99);
  cv::cvtColor(scene.Render(), other, cv::COLOR_BGR2GRAY);
  int compared = 0;
  for (int p = 0; p < places; ++p) {
    const cv::Point2d px = scene.ToPixel(scene.Axis() + kPlaces[p]);
    for (const cv::Size& size : sizes) {
      for (const cv::Mat* source : {&frame, &other}) {
        const cv::Mat templ = CutAround(*source, px + cv::Point2d(3, -2), size);
        cv::Scalar mean, dev;
        cv::meanStdDev(templ, mean, dev);
        if (dev[0] < 20) continue;  // background only: no part to find
        if (SameAnswer(frame, templ, kTemplateAcceptScore, sc.name)) ++compared;
      }
    }
  }
  return compared;
}

TEST(TemplateSearch, AnswersAsTheFullSearchForTemplatesCutAnywhere) {
  const SceneCase scenes[] = {{"chips", 0.0, Chips}, {"chips with noise", 12.0, Chips}, {"pads", 6.0, Pads},
                              {"marks", 3.0, MarkRow}};
  int compared = 0;
  for (const SceneCase& sc : scenes)
    compared += CompareOnScene(sc, {640, 512}, 10.0, {{80, 80}, {40, 40}, {33, 57}, {120, 60}}, 6);
  // The camera frame and template of the program's use.
  compared += CompareOnScene(scenes[1], {1280, 1024}, 20.0, {{160, 160}}, 3);
  compared += CompareOnScene(scenes[2], {1280, 1024}, 20.0, {{160, 160}}, 1);
  EXPECT_GE(compared, 100);
}

// The normalised correlation of the template at one place, in double.
double ExactScore(const cv::Mat& frame, const cv::Mat& templ, cv::Point at) {
  cv::Mat w, t;
  frame(cv::Rect(at, templ.size())).convertTo(w, CV_64F);
  templ.convertTo(t, CV_64F);
  const cv::Scalar mw = cv::mean(w), mt = cv::mean(t);
  std::vector<cv::Mat> wc, tc;
  cv::split(w, wc);
  cv::split(t, tc);
  double dot = 0, ww = 0, tt = 0;
  for (size_t k = 0; k < wc.size(); ++k) {
    const cv::Mat a = wc[k] - mw[static_cast<int>(k)], b = tc[k] - mt[static_cast<int>(k)];
    dot += a.dot(b);
    ww += a.dot(a);
    tt += b.dot(b);
  }
  return dot / std::sqrt(ww * tt);
}

// The score at a place is the normalised correlation of the template with
// that window worked out in double, anywhere in the frame (its corners
// included), grey and colour: for the window the template was cut from (1),
// for windows unlike it, for its negative (-1), and for a flat window (0:
// no correlation is defined there).
TEST(TemplateSearch, ScoreAtIsTheCorrelationOfTheWindow) {
  SimulatedScene scene(640, 480, 20.0, {100.0, 50.0});
  Chips(scene);
  scene.SetNoise(5.0, 8);
  cv::Mat colour = scene.Render(), grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  for (cv::Mat* f : {&grey, &colour}) {
    // Around the fourth chip.
    const cv::Point2d chip = scene.ToPixel(scene.Axis() + cv::Point2d(3.0, -8.0));
    const cv::Rect cut(static_cast<int>(chip.x) - 32, static_cast<int>(chip.y) - 24, 64, 48);
    const cv::Mat templ = (*f)(cut).clone();
    ASSERT_TRUE(HasTemplateContrast(templ));
    const std::string channels = " channels " + std::to_string(f->channels());
    EXPECT_NEAR(ScoreAt(*f, templ, cut.tl()), 1.0, 1e-12) << channels;
    cv::Mat negative;
    cv::bitwise_not(templ, negative);
    EXPECT_NEAR(ScoreAt(*f, negative, cut.tl()), -1.0, 1e-12) << channels;
    const cv::Point last(f->cols - templ.cols, f->rows - templ.rows);
    for (const cv::Point at : {cv::Point(0, 0), last, cv::Point(last.x, 0), cv::Point(300, 100), cv::Point(13, 377),
                               cut.tl() + cv::Point(1, 0)}) {
      const double score = ScoreAt(*f, templ, at);
      EXPECT_NEAR(score, ExactScore(*f, templ, at), 1e-9) << at << channels;
      // What cv::matchTemplate gives at that window alone, in float.
      cv::Mat one;
      cv::matchTemplate((*f)(cv::Rect(at, templ.size())), templ, one, cv::TM_CCOEFF_NORMED);
      EXPECT_NEAR(score, one.at<float>(0, 0), 1e-4) << at << channels;
    }
    cv::Mat flat = f->clone();
    flat(cv::Rect(cv::Point(200, 300), templ.size())).setTo(cv::Scalar::all(77));
    EXPECT_EQ(ScoreAt(flat, templ, {200, 300}), 0.0) << channels;
  }
}

// Near-flat templates (bare board and a faint trace through the camera's
// noise) cut from the searched picture itself, where only their own place
// matches: grey and colour, template sides that split into blocks of
// 32, 16, 8 or 4 pixels and sides that split into none, cut on a trace, beside
// one and on bare board; and the same templates searched for in the next
// picture, where nothing reaches the accept score.
TEST(TemplateSearch, NearFlatTemplatesAnswerAsTheFullSearch) {
  SimulatedScene scene(640, 480, 20.0, {0, 0});
  scene.SetBackground(60);
  for (int i = 0; i < 8; ++i) scene.AddRect({-15.0 + 4.6 * i, 0.0}, {0.4, 30.0}, 0.0, 66);
  int compared = 0;
  for (const bool colour : {false, true}) {
    scene.SetNoise(4.0, 41);
    cv::Mat frame = scene.Render();
    scene.SetNoise(4.0, 42);
    cv::Mat next = scene.Render();
    if (!colour) {
      cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
      cv::cvtColor(next, next, cv::COLOR_BGR2GRAY);
    }
    for (const cv::Size size : {cv::Size(128, 128), cv::Size(96, 64), cv::Size(48, 40), cv::Size(62, 50)})
      for (const cv::Point at : {cv::Point(300, 200), cv::Point(317, 101), cv::Point(40, 350)}) {
        const cv::Mat templ = frame(cv::Rect(at, size)).clone();
        const std::string what = std::string(colour ? "colour " : "grey ") + std::to_string(size.width) + "x" +
                                 std::to_string(size.height) + " at " + std::to_string(at.x) + "," +
                                 std::to_string(at.y);
        // In its own picture: the full search's place and score, the score
        // worked out in double (the map's float sums of a near-flat
        // template round by up to 2e-4).
        // Bare board seen in grey keeps less than the least contrast a
        // template needs: never found (held by the test below).
        if (!HasTemplateContrast(templ)) continue;
        const auto full = Unambiguous(frame, templ);
        ASSERT_TRUE(full.has_value()) << what;
        const TemplateMatch fast = SearchTemplate(frame, templ, kTemplateAcceptScore);
        EXPECT_EQ(fast.topLeft, full->topLeft) << what;
        EXPECT_EQ(fast.score, full->score) << what;
        EXPECT_EQ(fast.score, SearchTemplateFull(frame, templ).score) << what;
        EXPECT_NEAR(fast.score, ExactScore(frame, templ, full->topLeft), 1e-9) << what;
        EXPECT_NEAR(fast.score, full->mapScore, 2e-4) << what;
        if (SameAnswer(next, templ, kTemplateAcceptScore, what + " in the next picture")) ++compared;
      }
  }
  EXPECT_GE(compared, 15);
}

TEST(TemplateSearch, ColourFramesAndSmallTemplates) {
  SimulatedScene scene(640, 480, 20.0, {100.0, 50.0});
  Chips(scene);
  scene.SetNoise(5.0, 3);
  cv::Mat colour = scene.Render(), grey;
  cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
  for (const cv::Mat* f : {&grey, &colour}) {
    for (const cv::Rect cut : {cv::Rect(100, 222, 20, 20), cv::Rect(80, 200, 64, 64), cv::Rect(60, 180, 31, 90)}) {
      const cv::Mat templ = (*f)(cut).clone();
      const TemplateMatch full = SearchTemplateFull(*f, templ);
      const TemplateMatch fast = SearchTemplate(*f, templ);
      if (!HasTemplateContrast(templ)) {
        // Sensor noise on the black background only.
        EXPECT_FALSE(fast.Found()) << cut << " channels " << f->channels();
        continue;
      }
      EXPECT_EQ(fast.topLeft, full.topLeft) << cut << " channels " << f->channels();
      EXPECT_EQ(fast.score, full.score) << cut << " channels " << f->channels();
    }
  }
}

// ---- The processor's two loops ---------------------------------------------

// Where the processor has AVX2 the search takes the AVX2 loops; the plain
// loops every x86-64 processor has must give the very same answers: the same
// place and, to the last bit, the same score, over the table's scenes, turns,
// template sizes and accept scores in grey and colour (the descent through
// the halved pictures, the whole-frame search, nothing found), over near-flat
// templates (the block bound), and ScoreAt at places across the frame.
TEST(TemplateSearch, PlainAndAvx2LoopsGiveTheSameAnswers) {
  if (!TemplateSearchTakesAvx2()) GTEST_SKIP() << "this processor has no AVX2: only the plain loops run here";
  {
    const PlainTemplateLoops plain;
    ASSERT_FALSE(TemplateSearchTakesAvx2());
  }
  ASSERT_TRUE(TemplateSearchTakesAvx2());
  int compared = 0, found = 0;
  auto compare = [&](const cv::Mat& frame, const cv::Mat& templ, double accept, const std::string& what) {
    if (!HasTemplateContrast(templ)) return;
    const TemplateMatch wide = SearchTemplate(frame, templ, accept);
    TemplateMatch plain;
    {
      const PlainTemplateLoops loops;
      plain = SearchTemplate(frame, templ, accept);
    }
    EXPECT_EQ(plain.topLeft, wide.topLeft) << what;
    EXPECT_EQ(plain.score, wide.score) << what;
    ++compared;
    found += wide.Found() ? 1 : 0;
  };
  for (const SceneKind& k : kScenes)
    for (const Condition& c : {kConditions[0], kConditions[2], kConditions[4]})
      for (const bool colour : {false, true}) {
        const Frames f = Render(k, {640, 480}, c.turn, c.noise, colour);
        SimulatedScene geometry(640, 480, 20.0, {100.0, 50.0});
        const cv::Point2d centre = geometry.ToPixel(SimulatedScene::PartPoint(geometry.Axis(), c.turn, k.templateAt));
        for (const cv::Size& size : kTemplateSizes)
          for (const double accept : {0.8, 0.6}) {
            const std::string what = std::string(k.name) + (colour ? " colour" : " grey") + " turn " +
                                     std::to_string(c.turn) + " template " + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + " accept " + std::to_string(accept);
            compare(f.searched, CutAround(f.taken, centre, size), accept, what);
          }
      }
  // Near-flat templates in their own picture and in the next one.
  SimulatedScene board(640, 480, 20.0, {0, 0});
  board.SetBackground(60);
  for (int i = 0; i < 8; ++i) board.AddRect({-15.0 + 4.6 * i, 0.0}, {0.4, 30.0}, 0.0, 66);
  board.SetNoise(4.0, 41);
  const cv::Mat frame = board.Render();
  board.SetNoise(4.0, 42);
  const cv::Mat next = board.Render();
  for (const cv::Size size : {cv::Size(128, 128), cv::Size(96, 64), cv::Size(62, 50)})
    for (const cv::Point at : {cv::Point(300, 200), cv::Point(40, 350)}) {
      const cv::Mat templ = frame(cv::Rect(at, size)).clone();
      const std::string what = "near-flat " + std::to_string(size.width) + "x" + std::to_string(size.height);
      compare(frame, templ, kTemplateAcceptScore, what + " in its own picture");
      compare(next, templ, kTemplateAcceptScore, what + " in the next picture");
    }
  // Scores of single places, the frame's corners included.
  const cv::Mat templ = frame(cv::Rect(300, 200, 64, 48)).clone();
  for (int y = 0; y <= frame.rows - templ.rows; y += 29)
    for (int x = 0; x <= frame.cols - templ.cols; x += 37) {
      const double wide = ScoreAt(frame, templ, {x, y});
      const PlainTemplateLoops loops;
      EXPECT_EQ(ScoreAt(frame, templ, {x, y}), wide) << x << "," << y;
    }
  // Both answers occur: places found and places not found.
  EXPECT_GE(found, 60) << compared;
  EXPECT_GE(compared - found, 20) << compared;
}

// ---- Templates without contrast --------------------------------------------

// A flat or near-flat template (a patch of bare surface through the camera's
// noise) is never found, on any frame: flat, noisy, busy, or holding the very
// patch it was cut from; and MatchTemplateFind reports not found, writing no
// score.
TEST(TemplateSearch, ATemplateWithoutContrastIsNeverFound) {
  SimulatedScene busy(640, 480, 20.0, {0, 0});
  Board board{busy, 0.0};
  Clear(board);
  busy.SetNoise(5.0, 4);
  SimulatedScene bare(640, 480, 20.0, {0, 0});
  bare.SetBackground(90);
  bare.SetNoise(1.5, 5);
  cv::Mat busyFrame = busy.Render(), bareFrame = bare.Render();
  cv::Mat flatFrame(480, 640, CV_8UC3, cv::Scalar(90, 90, 90));
  cv::Mat noiseFrame(480, 640, CV_8UC3);
  cv::randu(noiseFrame, 0, 256);

  struct Flat {
    const char* name;
    cv::Mat templ;
  };
  const Flat templates[] = {
      {"flat 8x8", cv::Mat(8, 8, CV_8UC3, cv::Scalar(90, 90, 90))},
      {"flat 64x64 black", cv::Mat(64, 64, CV_8UC3, cv::Scalar(0, 0, 0))},
      {"bare board through noise", bareFrame(cv::Rect(200, 150, 96, 96)).clone()},
      {"one grey level of ripple", [] {
         cv::Mat m(40, 40, CV_8UC3, cv::Scalar(120, 120, 120));
         for (int y = 0; y < m.rows; y += 2) m.row(y).setTo(cv::Scalar(121, 121, 121));
         return m;
       }()},
  };
  for (const Flat& t : templates) {
    ASSERT_FALSE(HasTemplateContrast(t.templ)) << t.name << " contrast " << TemplateContrast(t.templ);
    for (const cv::Mat* frame : {&busyFrame, &bareFrame, &flatFrame, &noiseFrame}) {
      EXPECT_FALSE(SearchTemplate(*frame, t.templ).Found()) << t.name;
      EXPECT_FALSE(SearchTemplate(*frame, t.templ, 0.0).Found()) << t.name;
      double score = -7;
      int ox = 0, oy = 0;
      const cv::RotatedRect r = MatchTemplateFind(smt::CurrentMachine(), *frame, t.templ, score, ox, oy);
      EXPECT_LT(r.center.x, 0) << t.name;
      EXPECT_EQ(score, -7) << t.name;
    }
  }
  // A part's template has contrast well above the bound.
  EXPECT_TRUE(HasTemplateContrast(busyFrame(cv::Rect(260, 60, 96, 96)).clone()));
}

}  // namespace

namespace {

// Camera-sized frames where neither the halved pictures nor the block sums
// tell places apart: a near-flat template (mostly the noise of its own
// picture) searched in its own and in the next picture, and a small template
// found nowhere, in colour (each channel with its own noise), in grey and in
// colour whose channels are alike; at the accept score and below it, where
// many more places must be scored.
TEST(TemplateSearch, NoiseLikeTemplatesOnCameraFramesAnswerAsTheFullSearch) {
  SimulatedScene chips(1280, 1024, 20.0, {0, 0});
  for (int i = 0; i < 6; ++i) chips.AddChip({-24.0 + 9.0 * i, -8.0}, 4.0, 2.0, 0.8, 2.0 * i);
  chips.AddMark({20.0, 15.0}, 1.5);
  SimulatedScene board(1280, 1024, 20.0, {0, 0});
  board.SetBackground(60);
  for (int i = 0; i < 14; ++i) board.AddRect({-30.0 + 4.6 * i, 0.0}, {0.4, 50.0}, 0.0, 66);
  SimulatedScene ring(1280, 1024, 20.0, {0, 0});
  ring.AddCircle({0, 0}, 1.0, 200);
  ring.AddCircle({0, 0}, 0.5, 0);
  struct Case {
    const char* name;
    SimulatedScene* frameScene;
    SimulatedScene* templScene;
    cv::Rect cut;
    double noise;
    unsigned cutSeed, frameSeed;
  };
  const Case cases[] = {
      {"bare ground, own picture", &chips, &chips, {560, 430, 160, 160}, 6.0, 5, 5},
      {"bare ground, next picture", &chips, &chips, {560, 430, 160, 160}, 6.0, 5, 6},
      {"near-flat board, next picture", &board, &board, {600, 500, 160, 160}, 4.0, 31, 32},
      {"24x24 ring nowhere in the frame", &chips, &ring, {628, 500, 24, 24}, 6.0, 23, 5},
  };
  int compared = 0;
  for (const Case& c : cases)
    for (const int kind : {0, 1, 2}) {  // colour, grey, colour with alike channels
      c.templScene->SetNoise(c.noise, c.cutSeed);
      cv::Mat templ = c.templScene->Render()(c.cut).clone();
      c.frameScene->SetNoise(c.noise, c.frameSeed);
      cv::Mat frame = c.frameScene->Render();
      if (kind > 0) {
        cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
        cv::cvtColor(templ, templ, cv::COLOR_BGR2GRAY);
      }
      if (kind == 2) {
        cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
        cv::cvtColor(templ, templ, cv::COLOR_GRAY2BGR);
      }
      for (const double accept : {kTemplateAcceptScore, 0.5, 0.2}) {
        const std::string what = std::string(c.name) + (kind == 0 ? " colour" : kind == 1 ? " grey" : " alike channels") +
                                 " accept " + std::to_string(accept);
        if (SameAnswer(frame, templ, accept, what)) ++compared;
      }
    }
  EXPECT_GE(compared, 16);
}

}  // namespace

namespace {

// Templates whose block averages keep too little of their contrast for any
// coarse bound (near-flat ground through the camera's noise), searched where
// the channels' common part settles the search (the search once transformed
// the frame's rows of places in one to four bands by the frame's height and
// the template's; the rows either side of where those bands met are still
// taken). For every such count, the template's own place found where it
// lies across a band's edge, at the first and the last row of places, and
// the same template refused in the next picture and in a frame that does
// not hold it (a small template with no match): the full search's answer
// each time, never a place the full search does not reach the accept score
// at.
TEST(TemplateSearch, NoiseLikeTemplatesAnswerAsTheFullSearchInEveryBandOfTheFrame) {
  int found = 0, refused = 0;
  for (const int height : {200, 330, 600, 1024})
    for (const int side : {48, 96}) {
      SimulatedScene ground(640, height, 20.0, {0, 0});
      ground.SetBackground(70);
      ground.AddRect({-8.0, 0.0}, {0.3, 40.0}, 0.0, 75);
      ground.SetNoise(5.0, 51);
      const cv::Mat frame = ground.Render();
      ground.SetNoise(5.0, 52);
      const cv::Mat next = ground.Render();
      SimulatedScene washer(640, height, 20.0, {0, 0});
      washer.AddCircle({0, 0}, 0.6, 200);
      washer.AddCircle({0, 0}, 0.3, 0);
      washer.SetNoise(5.0, 53);
      const cv::Mat ring = washer.Render()(cv::Rect(320 - 12, height / 2 - 12, 24, 24)).clone();
      const int placesY = height - side + 1;
      const int bands = std::clamp(placesY / std::max(64, side), 1, 4);
      const int bandPlaces = (placesY + bands - 1) / bands;
      std::vector<int> rows = {0, placesY - 1};
      for (int b = 1; b < bands; ++b)
        for (const int d : {-1, 0, 1}) rows.push_back(b * bandPlaces + d);
      for (const int y : rows) {
        const cv::Mat templ = frame(cv::Rect(150, y, side, side)).clone();
        const std::string what = "frame height " + std::to_string(height) + ", " + std::to_string(bands) +
                                 " bands, template " + std::to_string(side) + " at row " + std::to_string(y);
        if (!HasTemplateContrast(templ)) continue;
        if (SameAnswer(frame, templ, kTemplateAcceptScore, what + ", own picture")) {
          EXPECT_TRUE(SearchTemplate(frame, templ).Found()) << what;
          ++found;
        }
        if (SameAnswer(next, templ, kTemplateAcceptScore, what + ", next picture")) {
          EXPECT_FALSE(SearchTemplate(next, templ).Found()) << what;
          ++refused;
        }
      }
      if (SameAnswer(frame, ring, kTemplateAcceptScore, "24x24 ring, frame height " + std::to_string(height))) {
        EXPECT_FALSE(SearchTemplate(frame, ring).Found()) << height;
        ++refused;
      }
    }
  EXPECT_GE(found, 20);
  EXPECT_GE(refused, 20);
}

}  // namespace

namespace {

// The channels' common part correlated with the frame by transforms of the
// frame's rows and of its columns, the columns padded to a power of two
// where that costs little more (else the whole picture transformed at once),
// the rows to a size whose transform may be odd or even. On frames of each
// kind, in colour and in grey, a noise-like template cut at the first and
// the last place of each row and column of places (where the padding and the
// transforms' ends lie) and in the middle: found where it was cut in its own
// picture, refused in the next one; a small template with no match refused;
// each time the full search's answer: the same place and the same score to
// the last bit. (Not held to the float map's own score there: at the last
// place of a grey frame the library's whole-frame sums round by 1e-4.)
TEST(TemplateSearch, NoiseLikeTemplatesAnswerAsTheFullSearchOnEveryFrameShape) {
  struct Shape {
    int width, height;
    const char* why;
  };
  const Shape shapes[] = {
      {640, 250, "columns padded from 250 to 256 rows"},
      {625, 500, "an odd row transform (625), columns padded to 512"},
      {643, 480, "rows padded from 643 to 648"},
      {400, 1000, "columns padded from 1000 to 1024"},
      {320, 1080, "columns of 1080 rows: the whole picture transformed at once"},
  };
  // The full search's answer, as SameAnswer takes it; false when the case
  // tells nothing.
  auto sameAnswer = [](const cv::Mat& frame, const cv::Mat& templ, const std::string& what) {
    const auto full = Unambiguous(frame, templ);
    if (!full || std::abs(full->score - kTemplateAcceptScore) < 1e-4) return false;
    const TemplateMatch fast = SearchTemplate(frame, templ);
    if (full->score >= kTemplateAcceptScore) {
      EXPECT_EQ(fast.topLeft, full->topLeft) << what << " full score " << full->score;
      EXPECT_EQ(fast.score, full->score) << what;
    } else {
      EXPECT_FALSE(fast.Found()) << what << " full score " << full->score << " found " << fast.topLeft;
    }
    return true;
  };
  int found = 0, refused = 0;
  for (const Shape& shape : shapes)
    for (const bool colour : {true, false}) {
      SimulatedScene ground(shape.width, shape.height, 20.0, {0, 0});
      ground.SetBackground(70);
      ground.AddRect({-4.0, 0.0}, {0.3, 60.0}, 0.0, 75);
      ground.SetNoise(5.0, 61);
      cv::Mat frame = ground.Render();
      ground.SetNoise(5.0, 62);
      cv::Mat next = ground.Render();
      SimulatedScene washer(shape.width, shape.height, 20.0, {0, 0});
      washer.AddCircle({0, 0}, 0.6, 200);
      washer.AddCircle({0, 0}, 0.3, 0);
      washer.SetNoise(5.0, 63);
      cv::Mat ring = washer.Render()(cv::Rect(shape.width / 2 - 12, shape.height / 2 - 12, 24, 24)).clone();
      if (!colour) {
        for (cv::Mat* m : {&frame, &next, &ring}) cv::cvtColor(*m, *m, cv::COLOR_BGR2GRAY);
      }
      const int side = 48;
      const int lastX = shape.width - side, lastY = shape.height - side;
      for (const cv::Point at : {cv::Point(0, 0), cv::Point(lastX, 0), cv::Point(0, lastY), cv::Point(lastX, lastY),
                                 cv::Point(lastX / 2, lastY / 2)}) {
        const cv::Mat templ = frame(cv::Rect(at, cv::Size(side, side))).clone();
        const std::string what = std::string(shape.why) + (colour ? ", colour" : ", grey") + ", template at " +
                                 std::to_string(at.x) + "," + std::to_string(at.y);
        if (!HasTemplateContrast(templ)) continue;
        if (sameAnswer(frame, templ, what + ", own picture")) {
          EXPECT_EQ(SearchTemplate(frame, templ).topLeft, at) << what;
          ++found;
        }
        if (sameAnswer(next, templ, what + ", next picture")) {
          EXPECT_FALSE(SearchTemplate(next, templ).Found()) << what;
          ++refused;
        }
      }
      if (sameAnswer(frame, ring, std::string("24x24 ring, ") + shape.why)) {
        EXPECT_FALSE(SearchTemplate(frame, ring).Found()) << shape.why;
        ++refused;
      }
    }
  EXPECT_GE(found, 40);
  EXPECT_GE(refused, 40);
}

}  // namespace

namespace {

// The channel-sum bound holds only while the correlation by transforms is
// within the rounding the search allows for: held to the correlation summed
// directly in double, at places spread over the map and at its corners and
// edges (where the padding lies), on frames of every kind the transforms
// meet (odd and even row transforms, columns padded or not, the whole
// picture transformed at once), one after the other as a thread meets them
// (a transform must not see what the previous frame left in its memory),
// with the plain loops and with the AVX2 ones.
TEST(TemplateSearch, CorrelationByTransformsIsWithinTheRoundingTheSearchAllowsFor) {
  const cv::Size frames[] = {{640, 480}, {625, 500}, {643, 250}, {400, 1000}, {320, 1080}, {1280, 1024}, {625, 500}};
  const cv::Size patterns[] = {{48, 48}, {160, 160}, {24, 40}};
  int checked = 0;
  for (const bool plain : {false, true})
    for (const cv::Size& size : frames)
      for (const cv::Size& p : patterns) {
        std::optional<PlainTemplateLoops> loops;
        if (plain) loops.emplace();
        SimulatedScene scene(size.width, size.height, 20.0, {0, 0});
        scene.SetBackground(90);
        scene.AddChip({-3.0, 1.0}, 4.0, 2.0, 0.8, 10.0);
        scene.AddCircle({4.0, -2.0}, 1.0, 200);
        scene.SetNoise(6.0, static_cast<unsigned>(size.area() + p.area()));
        const cv::Mat picture = scene.Render();
        std::vector<cv::Mat> ch;
        cv::split(picture, ch);
        cv::Mat sums = cv::Mat::zeros(picture.size(), CV_32F);
        for (const cv::Mat& c : ch) cv::add(sums, c, sums, cv::noArray(), CV_32F);
        sums -= cv::mean(sums);
        const cv::Point cut(size.width / 3, size.height / 4);
        cv::Mat pattern = sums(cv::Rect(cut, p)).clone();
        pattern -= cv::mean(pattern);
        const cv::Mat map = CorrelationByTransforms(sums, pattern);
        ASSERT_EQ(map.size(), cv::Size(size.width - p.width + 1, size.height - p.height + 1));
        const double allowed = CorrelationRoundingAllowed() * cv::norm(sums) * cv::norm(pattern);
        std::vector<cv::Point> places = {{0, 0}, {map.cols - 1, 0}, {0, map.rows - 1}, {map.cols - 1, map.rows - 1}, cut};
        for (int k = 0; k < 60; ++k)
          places.emplace_back((k * 7919) % map.cols, (k * 104729 + k * k) % map.rows);
        for (int k = 0; k < map.rows; k += std::max(1, map.rows / 12)) places.emplace_back(map.cols - 1, k);
        for (int k = 0; k < map.cols; k += std::max(1, map.cols / 12)) places.emplace_back(k, map.rows - 1);
        for (const cv::Point& at : places) {
          double direct = 0;
          for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
              direct += static_cast<double>(pattern.at<float>(y, x)) * sums.at<float>(at.y + y, at.x + x);
          ASSERT_NEAR(map.at<float>(at), direct, allowed)
              << size << " pattern " << p << " at " << at << (plain ? " plain loops" : "");
          ++checked;
        }
      }
  EXPECT_GE(checked, 2000);
}

// The channel-sum bound holds only while each place's window energies are
// the window's own: held to whole-number sums over the window, taken in the
// order the search takes them, to the last bit, at places spread over the
// map, at its corners and along its last row and column; on grey and colour
// frames whose widths leave every remainder of the wide loops' groups, with
// very bright and very dark windows (the largest changes of a column's
// sums), with the plain loops and with the AVX2 ones.
TEST(TemplateSearch, WindowEnergiesAreTheWindowsOwn) {
  const cv::Size frames[] = {{640, 480}, {643, 250}, {333, 401}, {1280, 1024}};
  const cv::Size templates[] = {{48, 48}, {160, 160}, {24, 40}, {17, 5}};
  int checked = 0;
  for (const bool plain : {false, true})
    for (const int channels : {1, 3})
      for (const cv::Size& size : frames)
        for (const cv::Size& t : templates) {
          std::optional<PlainTemplateLoops> loops;
          if (plain) loops.emplace();
          SimulatedScene scene(size.width, size.height, 20.0, {0, 0});
          scene.SetBackground(90);
          scene.AddChip({-3.0, 1.0}, 4.0, 2.0, 0.8, 10.0);
          scene.AddCircle({4.0, -2.0}, 1.0, 250);
          scene.SetNoise(9.0, static_cast<unsigned>(size.area() + t.area() + channels));
          cv::Mat frame = scene.Render();
          // Saturated and black stripes: a column's sums change by the most.
          frame(cv::Rect(size.width / 5, 0, 7, size.height)).setTo(cv::Scalar::all(255));
          frame(cv::Rect(size.width / 2, 0, 5, size.height)).setTo(cv::Scalar::all(0));
          frame(cv::Rect(0, size.height / 3, size.width, 3)).setTo(cv::Scalar(255, 0, 255));
          if (channels == 1) cv::cvtColor(frame, frame, cv::COLOR_BGR2GRAY);
          cv::Mat total, diff;
          WindowEnergies(frame, t, total, diff);
          ASSERT_EQ(total.size(), cv::Size(size.width - t.width + 1, size.height - t.height + 1));
          ASSERT_EQ(diff.size(), total.size());
          std::vector<cv::Point> places = {{0, 0}, {total.cols - 1, 0}, {0, total.rows - 1}, {total.cols - 1, total.rows - 1}};
          for (int k = 0; k < 80; ++k) places.emplace_back((k * 7919) % total.cols, (k * 104729 + k * k) % total.rows);
          for (int k = 0; k < total.rows; k += std::max(1, total.rows / 12)) places.emplace_back(total.cols - 1, k);
          for (int k = 0; k < total.cols; k += std::max(1, total.cols / 12)) places.emplace_back(k, total.rows - 1);
          const double invN = 1.0 / static_cast<double>(t.area()), invCn = 1.0 / channels;
          for (const cv::Point& at : places) {
            int64_t sum[3] = {0, 0, 0}, squares = 0, greySquares = 0;
            for (int y = 0; y < t.height; ++y) {
              const uchar* p = frame.ptr<uchar>(at.y + y) + static_cast<size_t>(at.x) * channels;
              for (int x = 0; x < t.width * channels; x += channels) {
                int64_t g = 0;
                for (int k = 0; k < channels; ++k) {
                  sum[k] += p[x + k];
                  squares += p[x + k] * p[x + k];
                  g += p[x + k];
                }
                greySquares += g * g;
              }
            }
            double g = static_cast<double>(sum[0]), sumSquares = g * g;
            for (int k = 1; k < channels; ++k) {
              const double v = static_cast<double>(sum[k]);
              g = g + v;
              sumSquares = sumSquares + v * v;
            }
            const double all = static_cast<double>(squares) - sumSquares * invN;
            const double grey = (static_cast<double>(greySquares) - g * g * invN) * invCn;
            const std::string what = std::to_string(channels) + " channels, frame " + std::to_string(size.width) + "x" +
                                     std::to_string(size.height) + ", template " + std::to_string(t.width) + "x" +
                                     std::to_string(t.height) + (plain ? ", plain loops" : "");
            ASSERT_EQ(total.at<float>(at), static_cast<float>(std::max(0.0, all))) << what << " at " << at;
            ASSERT_EQ(diff.at<float>(at), static_cast<float>(std::max(0.0, all - grey))) << what << " at " << at;
            ++checked;
          }
        }
  EXPECT_GE(checked, 5000);
}

// ---- The calling thread alone ----------------------------------------------

// The library's loops as the library would share them out, counted: each
// runs whole on the thread that asked for it.
class CountingLoops : public cv::parallel::ParallelForAPI {
 public:
  void parallel_for(int tasks, FN_parallel_for_body_cb_t body, void* data) override {
    ++calls;
    body(0, tasks, data);
  }
  int getThreadNum() const override { return 0; }
  int getNumThreads() const override { return 8; }
  int setNumThreads(int) override { return 8; }
  const char* getName() const override { return "counting"; }
  std::atomic<int> calls{0};
};

// A search runs on the calling thread alone: it hands no loop to the
// library's threads (which a busy processor deschedules, leaving the search
// to wait on them), on every way a search goes: the descent through the
// halved pictures to a clear match and to nothing found, the block bound of
// a near-flat template in its own frame, the channel-sum bound of a
// near-flat template in the next frame and of a small template with no
// match, in grey and colour. The answers stay the full search's.
TEST(TemplateSearch, SearchesOnTheCallingThreadAlone) {
  SimulatedScene chips(1280, 1024, 20.0, {0, 0});
  for (int i = 0; i < 6; ++i) chips.AddChip({-24.0 + 9.0 * i, -8.0}, 4.0, 2.0, 0.8, 2.0 * i);
  for (int c = 0; c < 8; ++c) chips.AddRect({-26.0 + 7.5 * c, 8.0}, {2.0 + 0.2 * c, 3.0}, 5.0 * c, 120 + 15 * c);
  chips.SetNoise(6.0, 5);
  const cv::Mat chipFrame = chips.Render();
  SimulatedScene ring(1280, 1024, 20.0, {0, 0});
  ring.AddCircle({0, 0}, 1.0, 200);
  ring.AddCircle({0, 0}, 0.5, 0);
  ring.SetNoise(6.0, 23);
  const cv::Mat ringFrame = ring.Render();
  SimulatedScene board(1280, 1024, 20.0, {0, 0});
  board.SetBackground(60);
  for (int i = 0; i < 14; ++i) board.AddRect({-30.0 + 4.6 * i, 0.0}, {0.4, 50.0}, 0.0, 66);
  board.SetNoise(4.0, 31);
  const cv::Mat boardFrame = board.Render();
  board.SetNoise(4.0, 32);
  const cv::Mat nextBoardFrame = board.Render();
  struct Case {
    const char* what;
    cv::Mat frame, templ;
  };
  std::vector<Case> cases = {
      {"clear match", chipFrame, chipFrame(cv::Rect(620, 272, 160, 160)).clone()},
      {"part not there", chipFrame, ringFrame(cv::Rect(560, 432, 160, 160)).clone()},
      {"near-flat in its own frame", boardFrame, boardFrame(cv::Rect(600, 500, 160, 160)).clone()},
      {"near-flat in the next frame", nextBoardFrame, boardFrame(cv::Rect(600, 500, 160, 160)).clone()},
      {"small, no match", chipFrame, ringFrame(cv::Rect(628, 500, 24, 24)).clone()},
  };
  for (size_t k = 0, n = cases.size(); k < n; ++k) {
    Case grey{cases[k].what, {}, {}};
    cv::cvtColor(cases[k].frame, grey.frame, cv::COLOR_BGR2GRAY);
    cv::cvtColor(cases[k].templ, grey.templ, cv::COLOR_BGR2GRAY);
    cases.push_back(grey);
  }
  std::vector<TemplateMatch> found;
  const auto loops = std::make_shared<CountingLoops>();
  cv::parallel::setParallelForBackend(loops);
  {
    // The counting sees what the library shares out.
    cv::Mat halved;
    cv::resize(chipFrame, halved, cv::Size(640, 512), 0, 0, cv::INTER_AREA);
    EXPECT_GT(loops->calls.load(), 0);
  }
  for (const Case& c : cases) {
    loops->calls = 0;
    found.push_back(SearchTemplate(c.frame, c.templ));
    EXPECT_EQ(loops->calls.load(), 0) << c.what << ", " << c.frame.channels() << " channels";
  }
  // The library's own threads again (the serial counting only slows what
  // follows where that fails).
  cv::parallel::setParallelForBackend(std::string("tbb"));
  int foundCount = 0;
  for (size_t k = 0; k < cases.size(); ++k) {
    const TemplateMatch full = SearchTemplateFull(cases[k].frame, cases[k].templ);
    const std::string what = std::string(cases[k].what) + ", " + std::to_string(cases[k].frame.channels()) + " channels";
    if (!HasTemplateContrast(cases[k].templ)) {
      // (The grey near-flat patch: the channels' average leaves too little.)
      EXPECT_FALSE(found[k].Found()) << what;
    } else if (full.score >= kTemplateAcceptScore) {
      EXPECT_EQ(found[k].topLeft, full.topLeft) << what;
      EXPECT_EQ(found[k].score, full.score) << what;
      ++foundCount;
    } else {
      EXPECT_FALSE(found[k].Found()) << what;
    }
  }
  // Both answers occur.
  EXPECT_GE(foundCount, 2);
  EXPECT_LE(foundCount, static_cast<int>(cases.size()) - 2);
}

// The search halves frame and template by 2 x 2 averages on the calling
// thread: to the last bit what the library's area resize gives (the averages
// the level bounds speak of), for every width and height (odd ones left to
// the library), one, two, three and four channels, widths that leave every
// remainder of the wide loops' groups, bright and dark pixels (the sums'
// extremes and every rounding), a camera-sized frame; with the plain loops
// and with the AVX2 ones.
TEST(TemplateSearch, HalvingIsTheLibrarysAreaResize) {
  cv::RNG rng(11);
  int checked = 0;
  for (const bool plain : {false, true})
    for (const int channels : {1, 2, 3, 4})
      for (int width = 2; width <= 75; ++width)
        for (const int height : {2, 3, 6, 17}) {
          std::optional<PlainTemplateLoops> loops;
          if (plain) loops.emplace();
          cv::Mat picture(height, width, CV_8UC(channels));
          rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
          picture.row(0).setTo(cv::Scalar::all(255));
          picture.col(width - 1).setTo(cv::Scalar::all(0));
          cv::Mat expected;
          cv::resize(picture, expected, cv::Size(width / 2, height / 2), 0, 0, cv::INTER_AREA);
          const cv::Mat half = HalvedByAverages(picture);
          ASSERT_EQ(half.size(), expected.size());
          ASSERT_EQ(half.type(), expected.type());
          ASSERT_EQ(cv::norm(half, expected, cv::NORM_INF), 0)
              << channels << " channels, " << width << "x" << height << (plain ? ", plain loops" : "");
          ++checked;
        }
  SimulatedScene scene(1280, 1024, 20.0, {0, 0});
  scene.AddChip({-3.0, 1.0}, 4.0, 2.0, 0.8, 10.0);
  scene.SetNoise(6.0, 9);
  const cv::Mat frame = scene.Render();
  cv::Mat expected;
  cv::resize(frame, expected, cv::Size(640, 512), 0, 0, cv::INTER_AREA);
  EXPECT_EQ(cv::norm(HalvedByAverages(frame), expected, cv::NORM_INF), 0);
  EXPECT_GE(checked, 2000);
}

// The search labels the coarse places that pass on the calling thread: the
// same parts with the same bounding boxes as the library's labelling (8
// neighbours), numbered in the order their first places come in reading
// order, over masks of every density from scattered places to one part
// filling the map, thin diagonal chains (joined only through corners) and
// parts that meet only below where they start (labels joined late).
TEST(TemplateSearch, LabellingOfPassingPlacesIsTheLibrarys) {
  cv::RNG rng(12);
  int checked = 0;
  auto check = [&](const cv::Mat& mask, const std::string& what) {
    cv::Mat mine, theirs, stats, centroids;
    const std::vector<cv::Rect> boxes = ConnectedPartsOf(mask, mine);
    const int n = cv::connectedComponentsWithStats(mask, theirs, stats, centroids, 8, CV_32S);
    ASSERT_EQ(static_cast<int>(boxes.size()), n - 1) << what;
    // One to one: each of the library's parts is one of ours, whole.
    std::vector<int> ours(static_cast<size_t>(n), -1);
    int last = 0;
    for (int y = 0; y < mask.rows; ++y)
      for (int x = 0; x < mask.cols; ++x) {
        const int a = mine.at<int>(y, x), b = theirs.at<int>(y, x);
        ASSERT_EQ(a == 0, b == 0) << what << " at " << x << "," << y;
        if (b == 0) continue;
        if (ours[static_cast<size_t>(b)] < 0) {
          ours[static_cast<size_t>(b)] = a;
          // Numbered as the first places come.
          ASSERT_EQ(a, last + 1) << what << " at " << x << "," << y;
          last = a;
        }
        ASSERT_EQ(ours[static_cast<size_t>(b)], a) << what << " at " << x << "," << y;
      }
    for (int i = 1; i < n; ++i) {
      const cv::Rect box(stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                         stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
      EXPECT_EQ(boxes[static_cast<size_t>(ours[static_cast<size_t>(i)] - 1)], box) << what << " part " << i;
    }
    ++checked;
  };
  for (int trial = 0; trial < 400; ++trial) {
    const cv::Size size(1 + trial % 97, 1 + (trial * 7) % 83);
    cv::Mat field(size, CV_32F);
    rng.fill(field, cv::RNG::UNIFORM, 0, 1);
    if (trial % 2) cv::GaussianBlur(field, field, cv::Size(3, 3), 0);
    const double level = 0.2 + 0.6 * (trial % 7) / 6.0;
    check(field >= level, "trial " + std::to_string(trial) + " level " + std::to_string(level));
  }
  // Diagonal chains and a U whose arms meet only at the bottom.
  cv::Mat chains = cv::Mat::zeros(40, 60, CV_8U);
  for (int k = 0; k < 35; ++k) {
    chains.at<uchar>(k, k) = 255;
    chains.at<uchar>(k, 59 - k) = 255;
  }
  check(chains, "diagonal chains");
  cv::Mat u = cv::Mat::zeros(30, 30, CV_8U);
  u(cv::Rect(2, 0, 3, 25)).setTo(255);
  u(cv::Rect(20, 0, 3, 25)).setTo(255);
  u(cv::Rect(2, 24, 21, 3)).setTo(255);
  u(cv::Rect(10, 5, 4, 4)).setTo(255);
  check(u, "U and a block");
  EXPECT_GE(checked, 402);
}

}  // namespace
