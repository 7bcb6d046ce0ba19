// Events, and the put-off setting of one (PutOffSet, a close family: an
// event wait sets what its thread put off).
#include "platform/Event.h"

namespace smt::platform {

void Event::Set() {
  {
    std::lock_guard lock(m_);
    set_ = true;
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
  // A wake-up this thread put off is not held back by its own sleep.
  if (!set_.load()) PutOffSet::SetNow();
  std::unique_lock lock(m_);
  // An event already set is taken without reading the clock (the pause
  // gate is looked at several times a placement).
  if (!set_.load() && !cv_.wait_for(lock, timeout, [this] { return set_.load(); })) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::TryWait() {
  if (!set_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(m_);
  if (!set_) return false;
  if (!manual_) set_ = false;
  return true;
}

bool Event::IsSet() const {
  std::lock_guard lock(m_);
  return set_;
}

// The event this thread put off, not set yet.
namespace {
thread_local Event* t_putOff = nullptr;
}  // namespace

PutOffSet::PutOffSet(Event& e) : event_(e) {
  SetNow();
  t_putOff = &e;
}

PutOffSet::~PutOffSet() {
  if (t_putOff == &event_) SetNow();
}

void PutOffSet::SetNow() {
  Event* e = t_putOff;
  if (!e) return;
  t_putOff = nullptr;
  e->Set();
}

}  // namespace smt::platform
