/*
 * Finds the settings in config.ini that fall outside the machine's X and Y travel and words them
 * for the operator. KeptValuesOutsideTravel walks every ConfigKeyRange and keeps those with an
 * axis, plus eight fixed-range station positions whose axis is their key's last letter. For each
 * one it reads the text, parses it as a number, and collects values beyond -travel..travel with
 * their captions. DescribeOutsideTravel then turns that list into one line per value in the
 * window's language.
 */
#include "settings/TravelKeys.h"

#include "platform/OperatorNumber.h"
#include "platform/RefusalTexts.h"
#include "platform/SettingsSection.h"
#include "settings/ConfigKeyRanges.h"
#include "settings/TravelCaptions.h"

namespace smt::settings {

namespace {
std::string Bound(double v) { return platform::RangeBoundText(v); }
}  // namespace

namespace {
// Kept positions of the stations: on the table, though their ranges are
// fixed (their axis by the key's last letter).
bool StationPosition(const ConfigKeyRange& r) {
  // Each of these keys ends in X or Y, which KeptValuesOutsideTravel takes as the axis.
  static constexpr std::string_view kKeys[] = {"m_DippingStation_X", "m_DippingStation_Y", "m_StartX", "m_StartY",
                                               "m_EndX",             "m_EndY",             "m_ThimbleX", "m_ThimbleY"};
  // The section check comes first, so keys of the same name in other sections are not treated as
  // stations.
  if (r.section != "DippingStationConfig" && r.section != "LabelingSetConfig") return false;
  for (std::string_view k : kKeys)
    if (r.key == k) return true;
  return false;
}
}  // namespace

std::vector<OutsideTravel> KeptValuesOutsideTravel(const std::string& configPath, double travelX, double travelY) {
  std::vector<OutsideTravel> out;
  for (const ConfigKeyRange& r : ConfigKeyRanges()) {
    const bool station = StationPosition(r);
    // A travel of 0 means the range has no axis; such keys are skipped unless they are station
    // positions.
    if (r.travel == 0 && !station) continue;
    const char axis = station ? r.key.back() : r.travel;
    const platform::SettingsSection s(configPath, std::string(r.section));
    const auto v = platform::ParseOperatorNumber(s.ReadText(r.key, ""));
    // Empty or non-numeric text is skipped here rather than reported.
    if (!v) continue;
    const double travel = axis == 'X' ? travelX : travelY;
    // Bounds are inclusive: with travelX 400, an X value of 400 or -400 stays, and 400.5 is
    // reported.
    if (*v >= -travel && *v <= travel) continue;
    out.push_back({std::string(r.section), std::string(r.key), TravelKeyCaption(r.section, r.key), axis, *v});
  }
  return out;
}

std::string DescribeOutsideTravel(const std::vector<OutsideTravel>& values, double travelX, double travelY) {
  std::string lines;
  for (const OutsideTravel& v : values) {
    const double t = v.axis == 'X' ? travelX : travelY;
    // Fills %1..%5 with caption, value, axis letter, -travel and +travel. Each line ends in CRLF,
    // so an empty list gives an empty string.
    lines += platform::FillText(platform::WindowText("SettingsMessagesConfig", "SettingsMessages.c_OutsideTravelLine",
                                                     "“%1”：%2（%3 轴行程 %4..%5）"),
                                {v.caption, Bound(v.value), std::string(1, v.axis), Bound(-t), Bound(t)}) +
             "\r\n";
  }
  return lines;
}

}  // namespace smt::settings
