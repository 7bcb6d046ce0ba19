#include "platform/ThreadLatency.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace smt::platform {

bool AskShortTimeSlice() {
#if defined(__linux__) && defined(SYS_sched_setattr)
  // The kernel's sched_attr (linux/sched/types.h), first version plus the
  // utilisation clamps. For the normal policy, sched_runtime is the slice
  // the thread asks for (kernels from 6.12; older ones ignore it).
  struct Attr {
    uint32_t size;
    uint32_t policy;
    uint64_t flags;
    int32_t nice;
    uint32_t priority;
    uint64_t runtime;
    uint64_t deadline;
    uint64_t period;
    uint32_t utilMin;
    uint32_t utilMax;
  };
  Attr a;
  std::memset(&a, 0, sizeof a);
  a.size = sizeof a;
  // Keep the thread's policy and niceness: only a normal thread asks.
  if (sched_getscheduler(0) != SCHED_OTHER) return false;
  a.policy = SCHED_OTHER;
  a.nice = 0;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
  if (errno == 0) a.nice = nice;
  // A tenth of a millisecond, the shortest the scheduler grants.
  a.runtime = 100'000;
  return syscall(SYS_sched_setattr, 0, &a, 0) == 0;
#else
  return false;
#endif
}

bool NameThisThread(const char* name) {
#if defined(__linux__)
  if (!name || std::strlen(name) > 15) return false;
  return pthread_setname_np(pthread_self(), name) == 0;
#else
  (void)name;
  return false;
#endif
}

}  // namespace smt::platform
