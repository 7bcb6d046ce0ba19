#include "job/IdleCores.h"

#include <stdlib.h>

#include <algorithm>
#include <thread>

namespace smt::job {

unsigned IdleCores() {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  double load[1];
  if (::getloadavg(load, 1) != 1) return cores;
  const double idle = static_cast<double>(cores) - load[0];
  return idle < 1 ? 1u : static_cast<unsigned>(idle);
}

}  // namespace smt::job
