#pragma once
// Which inner loops the template search runs on. Where the processor has
// AVX2 the search scores eight places at a time and sums a window's products
// 32 bytes at a time; elsewhere it takes the plain 128-bit loops every x86-64
// processor has. Both do the same operations in the same order, so every
// place gets the same score to the last bit and the search the same answer.
//
// The program never chooses: the processor does. The switch below is for
// the tests, which hold the two loops to the same answers on one processor.

#include <opencv2/core.hpp>
#include <vector>

namespace smt::vision {

// True when searches on this thread take the AVX2 loops.
bool TemplateSearchTakesAvx2();

// While an object of this class lives, searches on the thread that made it
// take the plain loops (the AVX2 ones are not used even where the processor
// has them). Scopes nest; each restores what was before it.
class PlainTemplateLoops {
 public:
  PlainTemplateLoops();
  ~PlainTemplateLoops();
  PlainTemplateLoops(const PlainTemplateLoops&) = delete;
  PlainTemplateLoops& operator=(const PlainTemplateLoops&) = delete;

 private:
  bool before_;
};

// The correlation of a frame's channel sums `sums` (CV_32F) with `pattern`
// (CV_32F, not larger) at every place (a map of the places' size), by the
// transforms the search bounds its scores with; and the rounding the search
// allows for in each value, as a share of the two pictures' norms
// multiplied. The tests hold the one to the other.
cv::Mat CorrelationByTransforms(const cv::Mat& sums, const cv::Mat& pattern);
double CorrelationRoundingAllowed();

// Every place's window energies as the channel-sum bound takes them (a map
// of the places' size each, CV_32F): `total` the window's energy about each
// channel's mean (|W|^2), `diff` what of it lies in the channels'
// differences from their mean (|Wd|^2). The tests hold them to sums in
// double.
void WindowEnergies(const cv::Mat& image, cv::Size templ, cv::Mat& total, cv::Mat& diff);

// A picture of 8-bit channels halved by 2 x 2 averages as the search halves
// frame and template on the calling thread: the tests hold it to the
// library's area resize.
cv::Mat HalvedByAverages(const cv::Mat& picture);

// The 8-connected parts of the set places of `mask` (CV_8U) as the search
// labels the coarse places that pass, on the calling thread: `labels`
// (CV_32S) numbers them from 1, 0 elsewhere; returns each part's bounding
// box, [0] for part 1. The tests hold it to the library's labelling.
std::vector<cv::Rect> ConnectedPartsOf(const cv::Mat& mask, cv::Mat& labels);

}  // namespace smt::vision
