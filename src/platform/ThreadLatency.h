#pragma once
// Threads that wait for the machine most of the time and have little to do
// when it answers (the run's threads, the link's readers) ask the scheduler
// for a short time slice: woken by a reply, such a thread runs at once even
// beside programs that keep every processor busy, instead of waiting for
// one of them to use up its slice (milliseconds of standstill per reply).
// It changes only when the thread runs, not how much: a thread with a short
// slice that keeps working is simply switched out more often.
namespace smt::platform {

// For the calling thread; a system that does not know the request ignores
// it. Returns whether it was taken.
bool AskShortTimeSlice();

// Names the calling thread as the system's tools show it (top, perf, a
// debugger), when the name fits the system's field (15 bytes on Linux); a
// longer name is not cut but left unset. Returns whether it was set.
bool NameThisThread(const char* name);

}  // namespace smt::platform
