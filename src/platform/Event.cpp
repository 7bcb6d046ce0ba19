#include "platform/Event.h"

#include "platform/PollWake.h"

namespace smt::platform {

void Event::Set() {
  {
    std::lock_guard lock(m_);
    set_ = true;
    if (wake_) wake_->Wake();
  }
  if (manual_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::Reset() {
  std::lock_guard lock(m_);
  set_ = false;
}

bool Event::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(m_);
  // An event already set is taken without reading the clock (the pause
  // gate is looked at several times a placement).
  if (!set_.load() && !cv_.wait_for(lock, timeout, [this] { return set_.load(); })) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::TryWait() {
  // Sequentially consistent: a PollWake armed before this look is woken by
  // any Set this look misses.
  if (!set_.load()) return false;
  std::lock_guard lock(m_);
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::SetWake(PollWake* wake) {
  std::lock_guard lock(m_);
  if (wake && wake_ && wake_ != wake) return false;
  wake_ = wake;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_);
  return set_;
}

}  // namespace smt::platform
