#pragma once
// The one message of a run that a reply out of turn stopped: while a run
// goes on, what the link would tell the operator about it is kept for the
// run's end, which tells it once, together with what the run's end has to
// say (parts still held on the nozzles), instead of a second message.
#include <string>

namespace smt {
class Machine;
}

namespace smt::link {

// A run starts: notices of a stopped run are kept from now.
void CollectRunNotices(smt::Machine& machine);
// Kept for the run's end (true) while a run collects and still goes on;
// otherwise false, and the caller tells it now.
bool KeepForRunEnd(smt::Machine& machine, const std::string& text);
// The run's end: collecting stops; returns what was kept (empty: nothing).
std::string TakeRunNotice(smt::Machine& machine);

}  // namespace smt::link
