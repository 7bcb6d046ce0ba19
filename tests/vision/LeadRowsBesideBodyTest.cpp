// The lead rows beside a body found alone (LeadRowsBesideBody) as one
// recognition asks about them: several bodies at several levels of one
// grey square, in any order, another square between. The squares it split
// before for the same grey are taken again: each verdict (and its reason)
// is the one a first look at the square gives.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <string>
#include <thread>
#include <vector>

#include "vision/PartRecognizersInternal.h"
#include "vision/SquareEvidence.h"
#include "CameraLikeFrame.h"

using namespace smt::vision;

namespace {

// A dark body (grey 40) with a row of eight leads beside each long side,
// a little noise over it all: bright leads on a grey ground, each lead a
// little brighter than the one before, or leads of nearly the body's grey
// on a light ground.
cv::Mat BodyWithLeadRows(bool brightLeads) {
  cv::Mat grey(240, 240, CV_8UC1, cv::Scalar(brightLeads ? 170 : 210));
  cv::rectangle(grey, cv::Rect(60, 90, 120, 60), cv::Scalar(40), cv::FILLED);
  for (int i = 0; i < 8; ++i) {
    const int x = 66 + 15 * i;
    const cv::Scalar lead(brightLeads ? 185 + 9 * i : 70);
    cv::rectangle(grey, cv::Rect(x, 72, 7, 14), lead, cv::FILLED);
    cv::rectangle(grey, cv::Rect(x, 154, 7, 14), lead, cv::FILLED);
  }
  return visiontest::WithGreyNoise(grey, 7);
}

TEST(LeadRowsBesideBody, EachVerdictIsAFirstLooksWhateverWasAskedBefore) {
  const cv::RotatedRect body(cv::Point2f(119.5f, 119.5f), cv::Size2f(120, 60), 0.0f);
  struct Case {
    const char* what;
    cv::RotatedRect body;
    int level;
    bool fourSides;
  } cases[] = {
      {"the body at the level between body and ground", body, 105, false},
      {"the same at a level nearer the ground", body, 140, false},
      {"the same as a type of four sides", body, 105, true},
      {"a type of four sides at a level among the leads' greys", body, 190, true},
      {"a type of four sides at a brighter level among them", body, 215, true},
      {"a level beyond the ground's grey", body, 200, false},
      {"a level between the body's grey and the leads'", body, 55, false},
      {"a level below the body's grey", body, 20, false},
      {"the body moved along its rows", cv::RotatedRect(cv::Point2f(131.5f, 119.5f), body.size, 0.0f), 105, false},
      {"the body turned", cv::RotatedRect(body.center, body.size, 8.0f), 140, false},
      {"no level", body, -1, false},
  };
  struct Verdict {
    bool rows;
    std::string why;
  };
  for (const bool brightLeads : {true, false}) {
    const char* scene = brightLeads ? "bright leads" : "leads of the body's grey";
    const cv::Mat grey = BodyWithLeadRows(brightLeads);
    const GreyHistogram h = CountGreyLevels(grey);
    // Another square of the same size and greys, the part moved along its
    // rows.
    cv::Mat other;
    const cv::Mat moved = (cv::Mat_<double>(2, 3) << 1, 0, 7, 0, 1, 0);
    cv::warpAffine(grey, other, moved, grey.size(), cv::INTER_NEAREST, cv::BORDER_REPLICATE);
    const GreyHistogram otherH = CountGreyLevels(other);
    auto ask = [&](const cv::Mat& square, const GreyHistogram& counts, const Case& c) {
      Verdict v;
      v.rows = detail::LeadRowsBesideBody(square, counts, c.body, true, c.fourSides, 20.0, c.level, v.why);
      return v;
    };
    // A first look at each square, on a thread of its own (nothing split
    // before there).
    auto askFirst = [&](const cv::Mat& square, const GreyHistogram& counts, const Case& c) {
      Verdict v;
      std::thread([&] { v = ask(square, counts, c); }).join();
      return v;
    };
    std::vector<Verdict> first, otherFirst;
    for (const Case& c : cases) {
      first.push_back(askFirst(grey, h, c));
      otherFirst.push_back(askFirst(other, otherH, c));
    }
    // The verdicts differ between the cases and the squares: each is the
    // level's, body's and square's.
    EXPECT_TRUE(first[0].rows) << scene << ": " << first[0].why;
    bool someRefused = false, someOther = false;
    for (size_t i = 0; i < first.size(); ++i) {
      someRefused = someRefused || !first[i].rows;
      someOther = someOther || first[i].rows != otherFirst[i].rows || first[i].why != otherFirst[i].why;
    }
    EXPECT_TRUE(someRefused) << scene;
    EXPECT_TRUE(someOther) << scene;
    // Asked one after the other on one thread, forwards and backwards, the
    // other square between the rounds.
    for (int round = 0; round < 4; ++round) {
      for (size_t k = 0; k < std::size(cases); ++k) {
        const size_t i = round % 2 == 0 ? k : std::size(cases) - 1 - k;
        const Verdict v = ask(grey, h, cases[i]);
        EXPECT_EQ(v.rows, first[i].rows) << scene << ": " << cases[i].what << ", round " << round;
        EXPECT_EQ(v.why, first[i].why) << scene << ": " << cases[i].what << ", round " << round;
      }
      const size_t i = static_cast<size_t>(round) % std::size(cases);
      const Verdict v = ask(other, otherH, cases[i]);
      EXPECT_EQ(v.rows, otherFirst[i].rows) << scene << ": the other square, " << cases[i].what;
      EXPECT_EQ(v.why, otherFirst[i].why) << scene << ": the other square, " << cases[i].what;
    }
  }
}

}  // namespace
