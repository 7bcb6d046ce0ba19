#pragma once
// The captions of the values kept in config.ini that lie on the machine's
// table, as the operator reads them in their dialogs (the position-limit
// detours, the two-mark test, the dipping station, the labeling machine).
#include <string>
#include <string_view>

namespace smt::settings {

// The caption of a travel key (a key whose ConfigKeyRange has an axis) in
// the window's language, e.g. "东南位置受限绕行: X >" for
// [PositionLimitDetourConfig] m_E_S_LessPosition_dX; the key itself for
// any other.
std::string TravelKeyCaption(std::string_view section, std::string_view key);

}  // namespace smt::settings
