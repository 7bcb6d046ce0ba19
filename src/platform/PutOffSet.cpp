/*
 * A thread-local slot holds this thread's put-off event; SetNow empties it before setting, so each
 * put-off event is set once.
 */
#include "platform/PutOffSet.h"

#include "platform/Event.h"

namespace smt::platform {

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
