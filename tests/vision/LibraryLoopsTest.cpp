// The library's loops on the program's own loop threads: every stripe of a
// loop done once, on those threads, with the answers of one thread alone;
// a loop inside a loop runs on its caller, an exception in a stripe reaches
// the caller, and setting them up again starts no thread.
#include <gtest/gtest.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/LoopThreads.h"
#include "vision/LibraryLoops.h"

using smt::platform::LoopThreads;

namespace {

int ProcessThreadCount() {
  int n = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d)) n += e->d_name[0] != '.';
    ::closedir(d);
  }
  return n;
}

// A loop body counting each index of its range.
class Counting : public cv::ParallelLoopBody {
 public:
  explicit Counting(int size) : done_(static_cast<size_t>(size)) {}
  void operator()(const cv::Range& r) const override {
    for (int k = r.start; k < r.end; ++k) done_[static_cast<size_t>(k)]++;
  }
  int Wrong() const {
    int wrong = 0;
    for (const auto& d : done_) wrong += d.load() != 1;
    return wrong;
  }

 private:
  mutable std::vector<std::atomic<int>> done_;
};

}  // namespace

TEST(LibraryLoops, SetUpTwiceTheLoopsRunOnTheProgramsThreads) {
  smt::vision::ShareLibraryLoopsOnProgramThreads();
  const int threads = ProcessThreadCount();
  smt::vision::ShareLibraryLoopsOnProgramThreads();
  EXPECT_EQ(ProcessThreadCount(), threads);
  EXPECT_GE(cv::getNumThreads(), 1);

  // Every index once, whatever the range and the stripes asked for.
  struct Case {
    int size;
    double stripes;  // -1: the library's choice
  };
  for (const Case c : {Case{1, -1}, Case{7, -1}, Case{1024, -1}, Case{1024, 8}, Case{1000, 3}, Case{100000, 64},
                       Case{5, 100}}) {
    Counting body(c.size);
    cv::parallel_for_(cv::Range(0, c.size), body, c.stripes);
    EXPECT_EQ(body.Wrong(), 0) << c.size << " in " << c.stripes << " stripes";
  }

  if (cv::getNumThreads() < 2) GTEST_SKIP() << "one core: every loop runs on its caller";
  // A stripe on one of the program's loop threads: the first stripe waits
  // (ten seconds at most) until another thread has one.
  std::atomic<bool> onLoopThread{false};
  cv::parallel_for_(
      cv::Range(0, 64),
      [&](const cv::Range& r) {
        if (LoopThreads::ThisThreadNumber() > 0) onLoopThread = true;
        if (r.start == 0)
          for (int i = 0; i < 10000 && !onLoopThread.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      64);
  EXPECT_TRUE(onLoopThread.load());
}

// The frame-wide steps give on the program's threads what they give on one
// thread alone.
TEST(LibraryLoops, FrameWideStepsGiveTheAnswersOfOneThread) {
  smt::vision::ShareLibraryLoopsOnProgramThreads();
  cv::Mat frame(1024, 1280, CV_8UC3);
  cv::randu(frame, cv::Scalar::all(0), cv::Scalar::all(256));
  cv::Mat mapX(1024, 1280, CV_32F), mapY(1024, 1280, CV_32F);
  for (int y = 0; y < mapX.rows; ++y)
    for (int x = 0; x < mapX.cols; ++x) {
      const double dx = x - 640.0, dy = y - 512.0, k = 1.0 + 2e-7 * (dx * dx + dy * dy);
      mapX.at<float>(y, x) = static_cast<float>(640.0 + dx * k);
      mapY.at<float>(y, x) = static_cast<float>(512.0 + dy * k);
    }
  struct Step {
    const char* what;
    std::function<cv::Mat()> run;
  };
  const std::vector<Step> steps = {
      {"grey", [&] { cv::Mat g; cv::cvtColor(frame, g, cv::COLOR_BGR2GRAY); return g; }},
      {"blur", [&] { cv::Mat b; cv::GaussianBlur(frame, b, cv::Size(5, 5), 1.2); return b; }},
      {"halved", [&] { cv::Mat h; cv::resize(frame, h, cv::Size(640, 512), 0, 0, cv::INTER_AREA); return h; }},
      {"lens map", [&] { cv::Mat m; cv::remap(frame, m, mapX, mapY, cv::INTER_LINEAR); return m; }},
      {"opening", [&] {
         cv::Mat o;
         cv::morphologyEx(frame, o, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
         return o;
       }},
  };
  const int all = cv::getNumThreads();
  for (const Step& s : steps) {
    const cv::Mat shared = s.run();
    cv::setNumThreads(1);
    const cv::Mat alone = s.run();
    cv::setNumThreads(all);
    ASSERT_EQ(shared.size(), alone.size()) << s.what;
    EXPECT_EQ(cv::norm(shared, alone, cv::NORM_INF), 0.0) << s.what;
  }
  EXPECT_EQ(cv::getNumThreads(), all);
}

TEST(LibraryLoops, ALoopInsideALoopRunsOnItsCaller) {
  smt::vision::ShareLibraryLoopsOnProgramThreads();
  constexpr int kOuter = 32, kInner = 300;
  std::vector<std::unique_ptr<Counting>> inner;
  for (int k = 0; k < kOuter; ++k) inner.push_back(std::make_unique<Counting>(kInner));
  std::atomic<int> away{0};
  Counting outer(kOuter);
  cv::parallel_for_(
      cv::Range(0, kOuter),
      [&](const cv::Range& r) {
        outer(r);
        const std::thread::id here = std::this_thread::get_id();
        for (int k = r.start; k < r.end; ++k)
          cv::parallel_for_(
              cv::Range(0, kInner),
              [&](const cv::Range& ri) {
                if (std::this_thread::get_id() != here) away++;
                (*inner[static_cast<size_t>(k)])(ri);
              },
              16);
      },
      kOuter);
  EXPECT_EQ(outer.Wrong(), 0);
  for (int k = 0; k < kOuter; ++k) EXPECT_EQ(inner[static_cast<size_t>(k)]->Wrong(), 0) << k;
  EXPECT_EQ(away.load(), 0);
}

TEST(LibraryLoops, AnExceptionInAStripeReachesTheCaller) {
  smt::vision::ShareLibraryLoopsOnProgramThreads();
  for (const int thrower : {0, 63, 40}) {
    bool caught = false;
    try {
      cv::parallel_for_(
          cv::Range(0, 64),
          [&](const cv::Range& r) {
            if (r.start <= thrower && thrower < r.end) throw std::runtime_error("stripe " + std::to_string(thrower));
          },
          64);
    } catch (const std::exception& e) {
      caught = true;
      EXPECT_NE(std::string(e.what()).find("stripe " + std::to_string(thrower)), std::string::npos) << e.what();
    }
    EXPECT_TRUE(caught) << thrower;
  }
  // The loops go on serving.
  Counting after(5000);
  cv::parallel_for_(cv::Range(0, 5000), after);
  EXPECT_EQ(after.Wrong(), 0);
}
