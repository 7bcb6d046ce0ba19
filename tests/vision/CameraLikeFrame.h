#pragma once
// A drawn frame made to look like the camera's: softened by the lens and
// with the sensor's noise (sigma 2 grey levels, or `noise`: a grainy
// camera's 6-8), the same for one seed.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace visiontest {

inline cv::Mat CameraLike(cv::Mat frame, unsigned seed, double noise = 2.0) {
  cv::GaussianBlur(frame, frame, cv::Size(0, 0), 0.9);
  cv::Mat grain(frame.size(), CV_16SC3);
  cv::RNG rng(seed);
  rng.fill(grain, cv::RNG::NORMAL, 0.0, noise);
  cv::Mat f;
  frame.convertTo(f, CV_16SC3);
  f += grain;
  f.convertTo(frame, CV_8UC3);
  return frame;
}

// A grey picture with the sensor's noise alone (no lens), the same for one
// seed.
inline cv::Mat WithGreyNoise(const cv::Mat& grey, unsigned seed, double noise = 2.0) {
  cv::Mat grain(grey.size(), CV_16SC1);
  cv::RNG rng(seed);
  rng.fill(grain, cv::RNG::NORMAL, cv::Scalar(0), cv::Scalar(noise));
  cv::Mat sum, out;
  grey.convertTo(sum, CV_16SC1);
  sum += grain;
  sum.convertTo(out, CV_8UC1);
  return out;
}

}  // namespace visiontest
