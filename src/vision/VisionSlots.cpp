#include "vision/VisionSlots.h"

#include <array>
#include <mutex>

#include "core/Machine.h"

namespace smt::vision {

namespace {
// The machine's vision result slots and the event set when one is published.
struct Slots {
  std::mutex m;
  std::array<cv::Mat, kVisionSlotCount> images;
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
    if (picture.empty())
      own.release();
    else
      picture.copyTo(own);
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
