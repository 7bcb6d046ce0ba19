#pragma once
// How many cores the work of the job's files may spread over right now.

namespace smt::job {

// The cores no other work is using right now, going by the load average of
// the last minute (all of them when it cannot be read); at least 1.
unsigned IdleCores();

}  // namespace smt::job
