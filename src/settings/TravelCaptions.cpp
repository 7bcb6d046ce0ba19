/*
 * Turns a travel-limited setting, named by its config section and key, into the caption the
 * operator sees for it. Each row of kCaptions gives the language section, the key and default text
 * of the setting's group or dialog title, and a label: either a language key with a default, or a
 * literal text. TravelKeyCaption scans the rows in order and looks both texts up through
 * platform::WindowText in the window's language. It joins them as "group: label", and a pair not
 * in the table comes back as the bare key.
 */
#include "settings/TravelCaptions.h"

#include "platform/RefusalTexts.h"

namespace smt::settings {

namespace {

// A travel key's caption: its dialog's group (or title) and the label of
// its box there.
struct Caption {
  // Both fields must equal the caller's section and key exactly, so the same key under another
  // section finds no row.
  std::string_view section, key;
  // Language-file section in which groupKey and labelKey are looked up; here it is always the
  // config section's own name.
  const char* langSection;
  const char* groupKey;
  // Text shown when the language file has no entry for groupKey.
  const char* groupDefault;
  const char* labelKey;  // nullptr: `label` is the text itself
  // The default for labelKey, or the caption itself when labelKey is null, as with the detour
  // bounds "X <" and "Y >".
  const char* label;
};
// Serves as both config section and language section of the detour rows; each corner (WS, ES, EN)
// has its own group key.
constexpr const char* kDetour = "PositionLimitDetourConfig";
constexpr const char* kDetourWS = "PositionLimitDetour.c_W_S_PositionLimitDetour";
constexpr const char* kDetourES = "PositionLimitDetour.c_E_S_PositionLimitDetour";
constexpr const char* kDetourEN = "PositionLimitDetour.c_E_N_PositionLimitDetour";
// TravelKeyCaption compares row sections with this name to add an axis suffix, so every row under
// it needs a key ending in X or Y.
constexpr const char* kMarkTest = "DoubleMarkTestConfig";
constexpr const char* kMarkTestTitle = "DoubleMarkTest.c_DoubleMarkTest";
// Only the first matching row is ever used, so a repeated (section, key) pair would hide its later
// rows.
const Caption kCaptions[] = {
    {kDetour, "m_W_S_LessPosition_dX", kDetour, kDetourWS, "西南位置受限绕行", nullptr, "X <"},
    {kDetour, "m_W_S_LessPosition_dY", kDetour, kDetourWS, "西南位置受限绕行", nullptr, "Y <"},
    {kDetour, "m_E_S_LessPosition_dX", kDetour, kDetourES, "东南位置受限绕行", nullptr, "X >"},
    {kDetour, "m_E_S_LessPosition_dY", kDetour, kDetourES, "东南位置受限绕行", nullptr, "Y <"},
    {kDetour, "m_E_N_LessPosition_dX", kDetour, kDetourEN, "东北位置受限绕行", nullptr, "X >"},
    {kDetour, "m_E_N_LessPosition_dY", kDetour, kDetourEN, "东北位置受限绕行", nullptr, "Y >"},
    {kDetour, "m_W_S_Detour_dX", kDetour, kDetourWS, "西南位置受限绕行", "PositionLimitDetour.c_DetourPosition_X", "绕行坐标X"},
    {kDetour, "m_W_S_Detour_dY", kDetour, kDetourWS, "西南位置受限绕行", "PositionLimitDetour.c_DetourPosition_Y", "绕行坐标Y"},
    {kDetour, "m_E_S_Detour_dX", kDetour, kDetourES, "东南位置受限绕行", "PositionLimitDetour.c_DetourPosition_X", "绕行坐标X"},
    {kDetour, "m_E_S_Detour_dY", kDetour, kDetourES, "东南位置受限绕行", "PositionLimitDetour.c_DetourPosition_Y", "绕行坐标Y"},
    {kMarkTest, "m_Origin_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Origin", "原点"},
    {kMarkTest, "m_Origin_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Origin", "原点"},
    {kMarkTest, "m_Mark1_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark1", "Mark1"},
    {kMarkTest, "m_Mark1_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark1", "Mark1"},
    {kMarkTest, "m_Mark2_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark2", "Mark2"},
    {kMarkTest, "m_Mark2_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark2", "Mark2"},
    {kMarkTest, "m_Coordinate_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Coordinate", "元件坐标"},
    {kMarkTest, "m_Coordinate_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Coordinate", "元件坐标"},
    {kMarkTest, "m_SetMark1Offset_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_SetMark1Offset", "预设Mark1偏差"},
    {kMarkTest, "m_SetMark1Offset_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_SetMark1Offset", "预设Mark1偏差"},
    {kMarkTest, "m_SetMark2Offset_X", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark2Test", "Mark2测试"},
    {kMarkTest, "m_SetMark2Offset_Y", kMarkTest, kMarkTestTitle, "两个Mark点坐标修改测试", "DoubleMarkTest.c_Mark2Test", "Mark2测试"},
    // Positions of the stations, on the table though their own ranges are fixed.
    {"DippingStationConfig", "m_DippingStation_X", "DippingStationConfig", "DippingStation.c_DippingStationSet", "浸渍站设置",
     "DippingStation.c_DippingStation_X", "坐标X"},
    {"DippingStationConfig", "m_DippingStation_Y", "DippingStationConfig", "DippingStation.c_DippingStationSet", "浸渍站设置",
     "DippingStation.c_DippingStation_Y", "坐标Y"},
    {"LabelingSetConfig", "m_StartX", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_StartX", "起始点X"},
    {"LabelingSetConfig", "m_StartY", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_StartY", "起始点Y"},
    {"LabelingSetConfig", "m_EndX", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_EndX", "结束点X"},
    {"LabelingSetConfig", "m_EndY", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_EndY", "结束点Y"},
    {"LabelingSetConfig", "m_ThimbleX", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_ThimbleX", "顶针中心X"},
    {"LabelingSetConfig", "m_ThimbleY", "LabelingSetConfig", "LabelingSet.c_LabelingSet", "贴标机器设置", "LabelingSet.c_ThimbleY", "顶针中心Y"},
};

}  // namespace

// For [DoubleMarkTestConfig] m_Mark1_Y with the defaults in force, the group is "两个Mark点坐标修改测试"
// and the label "Mark1" plus " Y", giving "两个Mark点坐标修改测试: Mark1 Y".
std::string TravelKeyCaption(std::string_view section, std::string_view key) {
  for (const Caption& c : kCaptions) {
    // Section is checked as well as key, because the same key names could appear in other
    // sections.
    if (c.section != section || c.key != key) continue;
    const std::string group = platform::WindowText(c.langSection, c.groupKey, c.groupDefault);
    // With no labelKey the label skips the language lookup, so the detour bounds read the same in
    // every language.
    std::string label = c.labelKey ? platform::WindowText(c.langSection, c.labelKey, c.label) : std::string(c.label);
    // The two-mark test's rows name X and Y by one label.
    if (c.section == kMarkTest) label += key.back() == 'X' ? " X" : " Y";
    return group + ": " + label;
  }
  // Fallback for unknown pairs: the key alone, without its section.
  return std::string(key);
}

}  // namespace smt::settings
