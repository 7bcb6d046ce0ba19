#pragma once
// The middle square of a real camera picture in grey, at most `most` pixels
// a side, as a look's search square round the nozzle takes it. Where the
// picture is not there, `missing` says so (for a visible skip); where it is
// there but unreadable, the square is empty and `missing` too.
#include <algorithm>
#include <filesystem>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>

#include "tests/support/CameraPictures.h"

namespace visiontest {

struct CameraSquare {
  cv::Mat square;
  std::string missing;
};

inline CameraSquare MiddleSquareOfPicture(const std::string& file, int most = 492) {
  const std::filesystem::path path = smt::test::CameraPicture(file);
  if (path.empty()) return {cv::Mat(), smt::test::CameraPictureMissing(file)};
  const cv::Mat picture = cv::imread(path.string(), cv::IMREAD_GRAYSCALE);
  if (picture.empty()) return {};
  const int side = std::min({picture.cols, picture.rows, most});
  return {picture(cv::Rect((picture.cols - side) / 2, (picture.rows - side) / 2, side, side)), std::string()};
}

}  // namespace visiontest
