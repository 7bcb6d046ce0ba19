#pragma once
// The system's reason a file could not be written, renamed or removed (an
// errno value), in the window's language: disk full, no permission, a
// folder in the way... ("system error N" for the rare rest).
#include <string>

namespace smt::platform {

std::string SystemErrorText(int error);

}  // namespace smt::platform
