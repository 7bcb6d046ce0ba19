#pragma once
// The values kept in config.ini that lie on the machine's table (the
// position-limit detours' bounds and points, the two-mark test's positions,
// the dipping station's and the labeling machine's positions):
// their captions as the operator reads them in their dialogs, and which of
// them a travel leaves outside.
#include <string>
#include <string_view>
#include <vector>

#include "settings/TravelCaptions.h"

namespace smt::settings {

struct OutsideTravel {
  std::string section, key;
  std::string caption;  // TravelKeyCaption
  char axis;            // 'X' or 'Y'
  double value;         // mm, as kept
};
// The kept values of the settings file at `configPath` that lie outside a
// travel of `travelX` along X and `travelY` along Y (mm, positive): beyond
// -travel..travel of their axis. Values that are not numbers are left to
// their reader's refusal.
std::vector<OutsideTravel> KeptValuesOutsideTravel(const std::string& configPath, double travelX, double travelY);

// The operator's account of `values` against the travel (one line each:
// caption, value, axis range), in the window's language.
std::string DescribeOutsideTravel(const std::vector<OutsideTravel>& values, double travelX, double travelY);

}  // namespace smt::settings
