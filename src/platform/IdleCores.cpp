#include "platform/IdleCores.h"

#include <sched.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <thread>

namespace smt::platform {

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

// The load of the last minute and the tasks running now of `text` in the
// form of /proc/loadavg; false when it is not in that form.
bool ReadLoad(std::string_view text, double& load, unsigned& running) {
  size_t at = 0;
  const std::string_view load1 = NextField(text, at);
  const auto [loadEnd, loadEc] = std::from_chars(load1.data(), load1.data() + load1.size(), load);
  if (loadEc != std::errc() || loadEnd != load1.data() + load1.size() || load1.empty() || !std::isfinite(load) ||
      load < 0)
    return false;
  NextField(text, at);
  NextField(text, at);
  const std::string_view tasks = NextField(text, at);
  const size_t slash = tasks.find('/');
  unsigned all = 0;
  return slash != std::string_view::npos && ReadsAsCount(tasks.substr(0, slash), running) &&
         ReadsAsCount(tasks.substr(slash + 1), all) && running != 0 && running <= all;
}

// The text of /proc/loadavg in `text`; its length, or 0 when it cannot be read.
size_t ReadLoadavg(char (&text)[256]) {
  const int fd = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, text, sizeof text);
  ::close(fd);
  return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

unsigned IdleCoresOf(std::string_view text, unsigned cores) {
  double load = 0;
  unsigned running = 0;
  if (!ReadLoad(text, load, running)) return 0;
  // The caller is one of the tasks running now.
  const double busy = std::max(load, static_cast<double>(running - 1));
  const double idle = static_cast<double>(cores) - busy;
  return idle < 1 ? 1u : static_cast<unsigned>(idle);
}

int OthersRunningNowOf(std::string_view text) {
  double load = 0;
  unsigned running = 0;
  if (!ReadLoad(text, load, running) || running > static_cast<unsigned>(INT_MAX)) return -1;
  // The caller is one of them.
  return static_cast<int>(running) - 1;
}

int OthersRunningNow() {
  char text[256];
  const size_t n = ReadLoadavg(text);
  return n ? OthersRunningNowOf(std::string_view(text, n)) : -1;
}

unsigned CoresForWorkOf(unsigned idle, unsigned cores, size_t pieces, size_t beyondLoad) {
  if (pieces >= beyondLoad) idle = std::max(idle, cores);
  return std::max(idle, 1u);
}

unsigned CoresForWork(size_t pieces, size_t beyondLoad) {
  return CoresForWorkOf(IdleCores(), std::max(1u, std::thread::hardware_concurrency()), pieces, beyondLoad);
}

unsigned ProcessCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned IdleCores() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  char text[256];
  if (const size_t n = ReadLoadavg(text))
    if (const unsigned idle = IdleCoresOf(std::string_view(text, n), cores)) return idle;
  // No such text: the load average alone.
  double load[1];
  if (::getloadavg(load, 1) != 1) return cores;
  const double idle = static_cast<double>(cores) - load[0];
  return idle < 1 ? 1u : static_cast<unsigned>(idle);
}

}  // namespace smt::platform
