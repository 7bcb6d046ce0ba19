// The automatic threshold's further levels: where the look at Otsu's level
// is refused (the level inside a band of grey between the body's and the
// ground's, lead roots along one side), the levels a third of the way from
// each group towards the other are looked at, the part's side first. What
// they find on real pictures is judged by the picture-set tables
// (PictureSetTablesTest.cpp).
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <vector>

#include "vision/AutomaticLevels.h"

using namespace smt::vision;

namespace {

// A square of two greys: `partGrey` over `share` of its rows, the rest
// `groundGrey`, with a little noise.
cv::Mat TwoGreys(int partGrey, int groundGrey, double share) {
  cv::Mat grey(200, 200, CV_8UC1, cv::Scalar(groundGrey));
  grey.rowRange(0, static_cast<int>(share * grey.rows)).setTo(partGrey);
  cv::Mat noise(grey.size(), CV_16SC1);
  cv::RNG rng(3);
  rng.fill(noise, cv::RNG::NORMAL, cv::Scalar(0), cv::Scalar(2.0));
  cv::Mat sum;
  grey.convertTo(sum, CV_16SC1);
  sum += noise;
  sum.convertTo(grey, CV_8UC1);
  return grey;
}

TEST(AutomaticLevels, ThirdOfTheWayFromEachGroupThePartsFirst) {
  struct Case {
    const char* what;
    int part, ground;
    double share;
    bool dark;
    std::vector<int> levels;  // expected, within 2 grey levels; empty: none
  } cases[] = {
      {"a dark body on a bright ground", 40, 205, 0.3, true, {95, 150}},
      {"a bright body on a dark ground", 205, 40, 0.3, false, {150, 95}},
      {"the side set the wrong way: the ground's group first", 40, 205, 0.3, false, {150, 95}},
      {"a small body", 30, 220, 0.1, true, {93, 157}},
      {"groups too close for a level apart from the automatic one", 100, 125, 0.4, true, {}},
      {"one grey", 120, 120, 0.5, true, {}},
  };
  for (const Case& c : cases) {
    const std::vector<int> got = AutomaticRetryLevels(TwoGreys(c.part, c.ground, c.share), c.dark);
    ASSERT_EQ(got.size(), c.levels.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.levels[i], 2) << c.what << " level " << i;
  }
  EXPECT_TRUE(AutomaticRetryLevels(cv::Mat(), true).empty());
  EXPECT_TRUE(AutomaticRetryLevels(cv::Mat(50, 50, CV_16UC1, cv::Scalar(3)), true).empty());
}

}  // namespace
