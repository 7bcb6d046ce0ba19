#include "platform/PollWake.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace smt::platform {

PollWake::PollWake() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PollWake::~PollWake() {
  if (fd_ >= 0) ::close(fd_);
}

PollWake& PollWake::OfThisThread() {
  thread_local PollWake wake;
  return wake;
}

void PollWake::Wake() {
  int armed = kArmed;
  // At most one write an arming: the owner empties it once.
  if (!state_.compare_exchange_strong(armed, kWoken)) return;
  const uint64_t one = 1;
  if (fd_ >= 0) (void)!::write(fd_, &one, sizeof one);
}

int PollWake::SleepOn(int fd, short events, std::chrono::steady_clock::time_point until,
                      std::chrono::steady_clock::duration lookAgain) {
  auto now = std::chrono::steady_clock::now();
  if (lookAgain < until - now) until = now + lookAgain;
  const auto left = std::max<std::chrono::nanoseconds>(until - now, std::chrono::nanoseconds(0)).count();
  const timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  pollfd p[2] = {{fd, events, 0}, {fd_, POLLIN, 0}};
  const int r = ::ppoll(p, fd_ >= 0 ? 2 : 1, &ts, nullptr);
  const int error = errno;
  if (state_.exchange(kIdle) == kWoken) owed_ = true;
  if (r > 0 && (p[1].revents & POLLIN)) {
    // Emptied now (all that was written: the count goes back to 0).
    uint64_t n = 0;
    (void)!::read(fd_, &n, sizeof n);
    owed_ = false;
  }
  if (r < 0) {
    errno = error;
    return error == EINTR ? 0 : -1;
  }
  return r > 0 ? p[0].revents : 0;
}

void PollWake::Disarm() {
  if (state_.exchange(kIdle) == kWoken) owed_ = true;
  if (!owed_ || fd_ < 0) return;
  // The waker writes while it holds the event's lock, and the event no
  // longer points here: what it wrote is there to be read.
  uint64_t n = 0;
  (void)!::read(fd_, &n, sizeof n);
  owed_ = false;
}

}  // namespace smt::platform
