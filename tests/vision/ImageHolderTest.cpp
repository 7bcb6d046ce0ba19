// The image holder: create, load, save, copy and painting into a widget.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <functional>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgcodecs.hpp>

#include "core/Machine.h"
#include "vision/CvvMat.h"
#include "vision/PartRecognizers.h"
#include "vision/VisionSlots.h"

namespace fs = std::filesystem;

namespace {
fs::path TempFile(const std::string& name) {
  return fs::temp_directory_path() / ("cvvmat-" + std::to_string(::getpid()) + "-" + name);
}
cv::Mat Gradient(int w, int h) {
  cv::Mat m(h, w, CV_8UC3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(x % 256, y % 256, (x + y) % 256);
  return m;
}
}  // namespace

TEST(CvvMat, CreateChecksItsArgumentsAndKeepsAMatchingImage) {
  CvvMat m;
  ASSERT_TRUE(m.Create(100, 50, 24, 0));
  EXPECT_EQ(m.Height(), 50);
  EXPECT_EQ(m.Width(), 100);
  EXPECT_EQ(m.Channels(), 3);
  m.Image().at<cv::Vec3b>(3, 4) = cv::Vec3b(9, 8, 7);
  ASSERT_TRUE(m.Create(100, 50, 24, 1));
  EXPECT_EQ(m.Image().at<cv::Vec3b>(3, 4), cv::Vec3b(9, 8, 7));  // same pixels kept
  EXPECT_FALSE(m.Create(100, 50, 16, 0));
  EXPECT_FALSE(m.Create(10000, 50, 24, 0));
  EXPECT_FALSE(m.Create(100, 50, 24, 2));
  EXPECT_FALSE(m.Create(-1, 50, 8, 0));
  ASSERT_TRUE(m.Create(20, 10, 8, 0));
  EXPECT_EQ(m.Channels(), 1);
}

TEST(CvvMat, LoadRectClipsAndStoresBottomRowFirst) {
  const fs::path file = TempFile("src.png");
  const cv::Mat src = Gradient(640, 480);
  ASSERT_TRUE(cv::imwrite(file.string(), src));
  CvvMat m;
  ASSERT_TRUE(m.LoadRect(file.string(), false, cv::Rect(-10, -10, 50, 50)));
  ASSERT_EQ(m.Width(), 40);
  ASSERT_EQ(m.Height(), 40);
  cv::Mat expect;
  cv::flip(src(cv::Rect(0, 0, 40, 40)), expect, 0);
  EXPECT_EQ(cv::norm(m.Image(), expect, cv::NORM_INF), 0.0);
  // Window-rectangle form and refusals.
  ASSERT_TRUE(m.LoadRect(file.string(), false, 600, 400, 700, 500, true));
  EXPECT_EQ(m.Width(), 40);
  EXPECT_EQ(m.Height(), 80);
  EXPECT_FALSE(m.LoadRect(file.string(), false, cv::Rect(0, 0, -5, 10)));
  EXPECT_FALSE(m.LoadRect(file.string(), false, cv::Rect(700, 0, 10, 10)));
  ASSERT_TRUE(m.LoadRect(file.string(), false, cv::Rect(5, 5, 0, 0)));  // size 0: the whole image
  EXPECT_EQ(m.Width(), 640);
  EXPECT_FALSE(m.Load((file.string() + ".none")));
  fs::remove(file);
}

TEST(CvvMat, SaveCopyFillAndDestroy) {
  CvvMat a;
  EXPECT_FALSE(a.Save(TempFile("empty.png").string()));
  a.CopyOf(Gradient(30, 20));
  CvvMat b;
  b.CopyOf(a);
  cv::Mat twice;
  cv::flip(a.Image(), twice, 0);
  EXPECT_EQ(cv::norm(b.Image(), twice, cv::NORM_INF), 0.0);  // every copy flips
  b.Fill(0x00332211u);
  EXPECT_EQ(b.Image().at<cv::Vec3b>(5, 5), cv::Vec3b(0x11, 0x22, 0x33));
  const fs::path file = TempFile("saved.png");
  ASSERT_TRUE(b.Save(file.string()));
  EXPECT_TRUE(fs::exists(file));
  fs::remove(file);
  b.Destroy();
  EXPECT_TRUE(b.IsEmpty());
}

TEST(CvvMat, PaintsUprightScaledAndWithReversedRectangles) {
  CvvMat m;
  cv::Mat top(40, 60, CV_8UC3, cv::Scalar(0, 0, 0));
  top(cv::Rect(0, 0, 60, 10)).setTo(cv::Scalar(0, 0, 255));  // red band at the top of the frame
  m.CopyOf(top);
  auto paint = [&](QRect r) {
    QImage canvas(120, 80, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    m.DrawToPainter(p, r);
    p.end();
    return canvas;
  };
  const QImage same = paint(QRect(0, 0, 60, 40));
  EXPECT_EQ(same.pixelColor(30, 2), QColor(255, 0, 0));  // shown upright
  EXPECT_EQ(same.pixelColor(30, 30), QColor(0, 0, 0));
  EXPECT_EQ(same.pixelColor(100, 70), QColor(255, 255, 255));
  const QImage stretched = paint(QRect(0, 0, 120, 80));
  EXPECT_EQ(stretched.pixelColor(60, 5), QColor(255, 0, 0));
  EXPECT_EQ(stretched.pixelColor(100, 70), QColor(0, 0, 0));
  // Edges given right-to-left and bottom-to-top: the same area.
  EXPECT_EQ(paint(QRect(120, 80, -120, -80)), stretched);
  EXPECT_EQ(paint(QRect(60, 0, -60, 40)), same);
  CvvMat empty;
  QImage canvas(10, 10, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  empty.DrawToPainter(p, QRect(0, 0, 10, 10));
  p.end();
  EXPECT_EQ(canvas.pixelColor(5, 5), QColor(255, 255, 255));
}

// The window's picture of a camera frame: every pixel in the window's order
// of colours, also where the picture's rows are padded (widths that are not
// a multiple of four bytes) and where the frame is a cut of a larger one.
TEST(CvvMat, WindowPictureHasEveryPixelOfTheFrame) {
  for (const cv::Size size : {cv::Size(1, 1), cv::Size(3, 5), cv::Size(61, 7), cv::Size(640, 480)})
    for (const int channels : {1, 3, 4}) {
      cv::Mat whole(size.height + 4, size.width + 6, CV_8UC(channels));
      cv::randu(whole, 0, 256);
      const cv::Mat frame = whole(cv::Rect(3, 2, size.width, size.height));
      const QImage q = MatToQImage(frame);
      ASSERT_EQ(q.width(), size.width);
      ASSERT_EQ(q.height(), size.height);
      for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
          const uchar* p = frame.ptr<uchar>(y) + x * channels;
          const QColor c = q.pixelColor(x, y);
          const QColor want = channels == 1   ? QColor(p[0], p[0], p[0])
                              : channels == 3 ? QColor(p[2], p[1], p[0])
                                              : QColor(p[2], p[1], p[0], p[3]);
          ASSERT_EQ(c, want) << size << " channels " << channels << " at " << x << "," << y;
        }
    }
  EXPECT_TRUE(MatToQImage(cv::Mat()).isNull());
  EXPECT_TRUE(MatToQImage(cv::Mat(4, 4, CV_16UC1, cv::Scalar(7))).isNull());
}

TEST(VisionSlots, PublishTakeAndBadSlots) {
  using namespace smt::vision;
  ResetVisionSlots(smt::CurrentMachine());
  EXPECT_FALSE(PublishVisionResult(smt::CurrentMachine(), 9, cv::Mat::zeros(2, 2, CV_8UC3)));
  EXPECT_FALSE(PublishVisionResult(smt::CurrentMachine(), -1, cv::Mat::zeros(2, 2, CV_8UC3)));
  cv::Mat pic(4, 4, CV_8UC3, cv::Scalar::all(50));
  ASSERT_TRUE(PublishVisionResult(smt::CurrentMachine(), 8, pic));
  pic.setTo(cv::Scalar::all(0));  // the slot holds its own copy
  EXPECT_TRUE(VisionResultEvent(smt::CurrentMachine()).Wait(std::chrono::milliseconds(100)));
  cv::Mat got;
  ASSERT_TRUE(TakeVisionResult(smt::CurrentMachine(), 8, got));
  EXPECT_EQ(got.at<cv::Vec3b>(1, 1), cv::Vec3b(50, 50, 50));
  EXPECT_FALSE(TakeVisionResult(smt::CurrentMachine(), 8, got));
  EXPECT_TRUE(VisionSlotImage(smt::CurrentMachine(), 99).empty());
}

// A slot keeps the memory its pictures are written in from one picture to
// the next: pictures that grow past it, shrink, change their kind at the
// same size, a mark that enlarges the picture and draws on it, and a
// picture of the slot published back; each time the slot holds exactly
// the picture (and its mark), and a copy taken before keeps its own.
TEST(VisionSlots, PicturesOfEverySizeInTurn) {
  using namespace smt::vision;
  smt::Machine& machine = smt::CurrentMachine();
  ResetVisionSlots(machine);
  cv::RNG rng(99);
  struct Step {
    int rows, cols, type;
    bool enlarge;
  };
  const Step steps[] = {{40, 30, CV_8UC3, false}, {80, 90, CV_8UC3, false}, {20, 10, CV_8UC1, false},
                        {80, 90, CV_8UC1, false}, {30, 80, CV_8UC3, false}, {30, 80, CV_8UC1, false},
                        {50, 40, CV_8UC3, true},  {300, 260, CV_8UC3, false}, {7, 5, CV_8UC3, true},
                        {300, 260, CV_8UC3, false}};
  cv::Mat before;
  for (const Step& st : steps) {
    SCOPED_TRACE(std::to_string(st.rows) + "x" + std::to_string(st.cols) + " type " + std::to_string(st.type));
    cv::Mat pic(st.rows, st.cols, st.type);
    rng.fill(pic, cv::RNG::UNIFORM, 0, 256);
    auto mark = [&](cv::Mat& m) {
      if (st.enlarge) cv::resize(m, m, cv::Size(m.cols * 3, m.rows * 3), 0, 0, cv::INTER_NEAREST);
      cv::line(m, {0, 0}, {m.cols - 1, m.rows - 1}, cv::Scalar::all(255));
    };
    cv::Mat want = pic.clone();
    mark(want);
    const cv::Mat kept = before.clone();
    const cv::Mat earlier = VisionSlotImage(machine, 2);
    ASSERT_TRUE(PublishVisionResult(machine, 2, pic, mark));
    const cv::Mat got = VisionSlotImage(machine, 2);
    ASSERT_EQ(got.size(), want.size());
    ASSERT_EQ(got.type(), want.type());
    EXPECT_EQ(cv::norm(got, want, cv::NORM_INF), 0.0);
    if (!earlier.empty()) {
      EXPECT_EQ(cv::norm(earlier, kept, cv::NORM_INF), 0.0);
    }
    before = got;
  }
  // The slot's own picture published back into it.
  const cv::Mat again = VisionSlotImage(machine, 2);
  ASSERT_TRUE(PublishVisionResult(machine, 2, again));
  EXPECT_EQ(cv::norm(VisionSlotImage(machine, 2), again, cv::NORM_INF), 0.0);
}

// Each machine has its own slots and result event: a result published while
// another machine is in use is that machine's alone.
TEST(VisionSlots, EachMachineHasItsOwnSlotsAndResultEvent) {
  using namespace smt::vision;
  smt::Machine& mine = smt::CurrentMachine();
  ResetVisionSlots(mine);
  const cv::Mat pic(4, 4, CV_8UC3, cv::Scalar::all(70));
  smt::Machine other;
  ASSERT_TRUE(PublishVisionResult(other, 3, pic));
  EXPECT_TRUE(VisionResultReady(other, 3));
  EXPECT_TRUE(VisionResultEvent(other).IsSet());
  EXPECT_FALSE(VisionResultReady(mine, 3));
  EXPECT_FALSE(VisionResultEvent(mine).IsSet());
  EXPECT_TRUE(VisionSlotImage(mine, 3).empty());
  ASSERT_TRUE(PublishVisionResult(mine, 3, cv::Mat(2, 2, CV_8UC3, cv::Scalar::all(10))));
  cv::Mat got;
  ASSERT_TRUE(TakeVisionResult(other, 3, got));
  EXPECT_EQ(got.at<cv::Vec3b>(1, 1), cv::Vec3b(70, 70, 70));
  ASSERT_TRUE(TakeVisionResult(mine, 3, got));
  EXPECT_EQ(got.at<cv::Vec3b>(1, 1), cv::Vec3b(10, 10, 10));
}

// Every recogniser leaves its result picture with the machine it was handed,
// not with the machine the program has in use: a second machine's camera
// view shows its own results only.
TEST(VisionSlots, RecognisersLeaveTheirPictureWithTheHandedMachine) {
  using namespace smt::vision;
  smt::Machine& inUse = smt::CurrentMachine();
  smt::Machine handed;
  // A light round target on a dark ground; a dark 6 x 3 mm label on a light
  // one (10 pixels per mm).
  cv::Mat round(200, 200, CV_8UC3, cv::Scalar::all(20));
  cv::circle(round, {100, 100}, 20, cv::Scalar::all(230), cv::FILLED);
  cv::Mat label(200, 200, CV_8UC3, cv::Scalar::all(240));
  cv::rectangle(label, cv::Rect(70, 85, 60, 30), cv::Scalar::all(10), cv::FILLED);
  const cv::Mat templ = round(cv::Rect(70, 70, 60, 60)).clone();
  struct Case {
    const char* name;
    int slot;
    std::function<void(smt::Machine&)> look;
  };
  const std::vector<Case> cases = {
      {"RecognizePart", 0,
       [&](smt::Machine& m) {
         double dx = 0, dy = 0;
         EXPECT_TRUE(RecognizePart(m, round, 0, false, 10.0, 10.0, dx, dy).found);
       }},
      {"RecognizeSpecialPart", 4,
       [&](smt::Machine& m) {
         double dx = 0, dy = 0, da = 0;
         RecognizeSpecialPart(m, 4, round, 0, false, 0, "", 10.0, 10.0, 0, 0, dx, dy, da);
       }},
      {"RecognizeLabel", 0,
       [&](smt::Machine& m) { EXPECT_EQ(RecognizeLabel(m, label, 128, 10, 18.0, 10.0, 6.0, 3.0).size(), 1u); }},
      {"MatchTemplateFind", 0,
       [&](smt::Machine& m) {
         double score = 0;
         int ox = 0, oy = 0;
         MatchTemplateFind(m, round, templ, score, ox, oy);
       }},
  };
  for (const Case& c : cases) {
    ResetVisionSlots(inUse);
    ResetVisionSlots(handed);
    c.look(handed);
    EXPECT_TRUE(VisionResultReady(handed, c.slot)) << c.name << ": no picture with the handed machine";
    EXPECT_FALSE(VisionResultReady(inUse, c.slot)) << c.name << ": picture left with the machine in use";
    EXPECT_FALSE(VisionResultEvent(inUse).IsSet()) << c.name;
  }
}
