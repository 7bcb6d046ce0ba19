/*
 * Keeps the first notice of a run for each machine, under that machine's mutex, between
 * CollectRunNotices and TakeRunNotice. KeepForRunEnd stores a notice only while collecting.
 */
#include "link/RunNotice.h"

#include <mutex>

#include "core/Machine.h"

namespace smt::link {
namespace {

struct RunNoticeSlot {
  std::mutex mutex;
  bool collecting = false;
  std::string text;
};

}  // namespace

void CollectRunNotices(smt::Machine& m) {
  auto& slot = m.Part<RunNoticeSlot>();
  std::lock_guard lk(slot.mutex);
  slot.collecting = true;
  slot.text.clear();
}

bool KeepForRunEnd(smt::Machine& m, const std::string& text) {
  auto& slot = m.Part<RunNoticeSlot>();
  std::lock_guard lk(slot.mutex);
  if (!slot.collecting) return false;
  // Only the first notice is kept; later ones still return true and are dropped.
  if (slot.text.empty()) slot.text = text;
  return true;
}

std::string TakeRunNotice(smt::Machine& m) {
  auto& slot = m.Part<RunNoticeSlot>();
  std::lock_guard lk(slot.mutex);
  slot.collecting = false;
  std::string text;
  text.swap(slot.text);
  return text;
}

}  // namespace smt::link
