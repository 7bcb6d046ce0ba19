#pragma once
// The further levels' looks taken ahead, held where they stand while the
// automatic level's look measures the part it found (its last steps, which
// mostly take the part, and then every further look is given up): the
// helpers' cores are idle meanwhile, and a look given up there ends at once
// instead of at its next step. Where the automatic look's part is refused
// after all, the held looks go on from where they stood, as if never held
// (a look held changes nothing it gives).
//
// A look waits only at its given-up checks (LevelTry::Stopped), and never
// longer than kMostHeldMs at one of them: past that it goes on, held or not
// (a hold is an idle wait, nothing waits on it).
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace smt::vision {

inline constexpr int kMostHeldMs = 20;

class FurtherLooksHold {
 public:
  // The looks wait at their next check (the automatic look's thread).
  void Hold();
  // The looks held go on (or end, where given up meanwhile).
  void LetGo();
  // At a look's check: waits while the looks are held, until they are let
  // go, `stop` is set, or kMostHeldMs have passed.
  void WaitWhileHeld(const std::atomic<bool>* stop) const;
  bool Held() const { return held_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> held_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable letGo_;
};

}  // namespace smt::vision
