#include "vision/VisionSlots.h"

#include <array>
#include <limits>
#include <mutex>

#include "core/Machine.h"

namespace smt::vision {

namespace {
// The machine's vision result slots and the event set when one is published.
struct Slots {
  std::mutex m;
  std::array<cv::Mat, kVisionSlotCount> images;
  // The memory each slot's picture is written in, kept from one picture to
  // the next whatever their sizes (as large as the largest so far): a
  // fresh block of a picture's size would be fresh pages every time.
  std::array<cv::Mat, kVisionSlotCount> memory;
  std::array<bool, kVisionSlotCount> ready{};
  smt::platform::Event resultEvent{false, false};
};
Slots& S(smt::Machine& machine) { return machine.Part<Slots>(); }
bool Valid(int slot) { return slot >= 0 && slot < kVisionSlotCount; }
}  // namespace

smt::platform::Event& VisionResultEvent(smt::Machine& machine) { return S(machine).resultEvent; }

bool PublishVisionResult(smt::Machine& machine, int slot, const cv::Mat& picture) {
  return PublishVisionResult(machine, slot, picture, nullptr);
}

bool PublishVisionResult(smt::Machine& machine, int slot, const cv::Mat& picture,
                         const std::function<void(cv::Mat&)>& mark) {
  if (!Valid(slot)) return false;
  Slots& s = S(machine);
  {
    std::lock_guard<std::mutex> lock(s.m);
    s.ready[slot] = true;
    // The slot's picture is never shared (readers get clones), so its
    // memory is reused when the size repeats.
    cv::Mat& own = s.images[slot];
    if (picture.empty()) {
      own.release();
    } else {
      const size_t bytes = picture.total() * picture.elemSize();
      if ((own.size() != picture.size() || own.type() != picture.type()) &&
          bytes <= static_cast<size_t>(std::numeric_limits<int>::max())) {
        cv::Mat& memory = s.memory[slot];
        if (memory.empty() || memory.total() < bytes) memory.create(1, static_cast<int>(bytes), CV_8UC1);
        own = cv::Mat(picture.rows, picture.cols, picture.type(), memory.data);
      }
      // (A picture of more bytes than one block is counted in gets memory
      // of its own.)
      picture.copyTo(own);
    }
    if (mark && !own.empty()) mark(own);
  }
  s.resultEvent.Set();
  return true;
}

bool TakeVisionResult(smt::Machine& machine, int slot, cv::Mat& picture) {
  if (!Valid(slot)) return false;
  Slots& s = S(machine);
  std::lock_guard<std::mutex> lock(s.m);
  if (!s.ready[slot]) return false;
  s.ready[slot] = false;
  picture = s.images[slot].clone();
  return true;
}

cv::Mat VisionSlotImage(smt::Machine& machine, int slot) {
  if (!Valid(slot)) return {};
  Slots& s = S(machine);
  std::lock_guard<std::mutex> lock(s.m);
  return s.images[slot].clone();
}

bool VisionResultReady(smt::Machine& machine, int slot) {
  if (!Valid(slot)) return false;
  Slots& s = S(machine);
  std::lock_guard<std::mutex> lock(s.m);
  return s.ready[slot];
}

void ResetVisionSlots(smt::Machine& machine) {
  Slots& s = S(machine);
  std::lock_guard<std::mutex> lock(s.m);
  for (int i = 0; i < kVisionSlotCount; ++i) {
    s.images[i].release();
    s.ready[i] = false;
  }
  s.resultEvent.Reset();
}

}  // namespace smt::vision
