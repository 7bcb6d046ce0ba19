#include "vision/AutomaticLevelLooks.h"

#include <utility>

namespace smt::vision {

void AutomaticLevelLooks::Keep(const Way& way, Verdict verdict) {
  // One writer: the count it reads is its own last store.
  const size_t n = count_.load(std::memory_order_relaxed);
  if (n >= kMost || Find(way)) return;
  kept_[n] = Kept{way, std::move(verdict)};
  // The look is written before the count that shows it to the readers.
  count_.store(n + 1, std::memory_order_release);
}

const AutomaticLevelLooks::Verdict* AutomaticLevelLooks::Find(const Way& way) const {
  const size_t n = count_.load(std::memory_order_acquire);
  for (size_t i = 0; i < n; ++i)
    if (kept_[i].way == way) return &kept_[i].verdict;
  return nullptr;
}

}  // namespace smt::vision
