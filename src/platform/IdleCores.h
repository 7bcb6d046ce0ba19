#pragma once
// How many cores work may spread over right now, from the system's load.
#include <cstddef>
#include <string_view>

namespace smt::platform {

// The cores this process may run on (its affinity's; the machine's where
// that cannot be read), at least 1.
unsigned ProcessCores();

// The cores no other work is using right now (all of them when the
// system's load cannot be read); at least 1.
unsigned IdleCores();

// The cores work of `pieces` pieces may spread over, the caller's included:
// the idle ones, and for work of at least `beyondLoad` pieces every core of
// the machine whatever else is running (at least 1). Such work is cut into
// so many pieces that a helper waiting for a core holds up only the piece
// it has taken (the caller takes every piece no helper has taken yet),
// while the whole of it on the caller's thread alone, beside busy cores,
// takes tens of milliseconds.
unsigned CoresForWork(size_t pieces, size_t beyondLoad);
// The same with `idle` of the machine's `cores` idle now.
unsigned CoresForWorkOf(unsigned idle, unsigned cores, size_t pieces, size_t beyondLoad);

// The same from the text of /proc/loadavg ("0.52 0.58 0.59 3/812 4242":
// the load averages of the last 1, 5 and 15 minutes, the tasks running now
// of all tasks, the last process id) on `cores` cores. The load average
// takes a minute or so to follow a change (busy work started seconds ago
// hardly shows in it), the tasks running now show it at once but only at
// that moment: the larger of the two is taken as the cores in use, less
// the one the caller runs on. 0 when the text is not in that form.
unsigned IdleCoresOf(std::string_view loadavg, unsigned cores);

// The tasks running at this moment beside the caller, from /proc/loadavg
// alone (no average): for work that is only worth starting on a core idle
// now. -1 when that text cannot be read or is not in its form.
int OthersRunningNow();
// The same from the text of /proc/loadavg.
int OthersRunningNowOf(std::string_view loadavg);

}  // namespace smt::platform
