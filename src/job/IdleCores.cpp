/*
 * Estimates how many cores are free from the text of /proc/loadavg, falling back to getloadavg and
 * then to all cores. IdleCoresOf does the parsing and arithmetic, IdleCores supplies the text, and
 * CoresForWorkOf lifts the result to every core for work of beyondLoad pieces or more.
 */
#include "job/IdleCores.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <thread>

namespace smt::job {

namespace {

// The next field of `text` from `at` on (the fields are separated by
// blanks); empty at the end.
std::string_view NextField(std::string_view text, size_t& at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
  const size_t from = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
  return text.substr(from, at - from);
}

bool ReadsAsCount(std::string_view t, unsigned& n) {
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  return ec == std::errc() && end == t.data() + t.size() && !t.empty();
}

}  // namespace

// A return of 0 means the text could not be used; IdleCores then falls back to getloadavg.
unsigned IdleCoresOf(std::string_view text, unsigned cores) {
  size_t at = 0;
  const std::string_view load1 = NextField(text, at);
  double load = 0;
  const auto [loadEnd, loadEc] = std::from_chars(load1.data(), load1.data() + load1.size(), load);
  if (loadEc != std::errc() || loadEnd != load1.data() + load1.size() || load1.empty() || !std::isfinite(load) ||
      load < 0)
    return 0;
  NextField(text, at);
  NextField(text, at);
  const std::string_view tasks = NextField(text, at);
  const size_t slash = tasks.find('/');
  unsigned running = 0, all = 0;
  // The fourth field must read as running/all with 1 <= running <= all.
  if (slash == std::string_view::npos || !ReadsAsCount(tasks.substr(0, slash), running) ||
      !ReadsAsCount(tasks.substr(slash + 1), all) || running == 0 || running > all)
    return 0;
  // The caller is one of the tasks running now.
  const double busy = std::max(load, static_cast<double>(running - 1));
  const double idle = static_cast<double>(cores) - busy;
  return idle < 1 ? 1u : static_cast<unsigned>(idle);
}

unsigned CoresForWorkOf(unsigned idle, unsigned cores, size_t pieces, size_t beyondLoad) {
  // Large work takes every core however busy they are: 100000 pieces with beyondLoad 100000 gives
  // all cores.
  if (pieces >= beyondLoad) idle = std::max(idle, cores);
  return std::max(idle, 1u);
}

unsigned CoresForWork(size_t pieces, size_t beyondLoad) {
  return CoresForWorkOf(IdleCores(), std::max(1u, std::thread::hardware_concurrency()), pieces, beyondLoad);
}

unsigned IdleCores() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  char text[256];
  ssize_t n = -1;
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    n = ::read(fd, text, sizeof text);
    ::close(fd);
  }
  if (n > 0)
    if (const unsigned idle = IdleCoresOf(std::string_view(text, static_cast<size_t>(n)), cores)) return idle;
  // No such text: the load average alone.
  double load[1];
  // When the load cannot be read either, every core counts as idle.
  if (::getloadavg(load, 1) != 1) return cores;
  const double idle = static_cast<double>(cores) - load[0];
  return idle < 1 ? 1u : static_cast<unsigned>(idle);
}

}  // namespace smt::job
