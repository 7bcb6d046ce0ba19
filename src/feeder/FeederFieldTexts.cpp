/*
 * Puts the feeder readers' field names and cell refusals into the window's language. Each text is
 * looked up by key in section FeederMessagesConfig, with a built-in Chinese text also handed to
 * WindowText. Refusals are built from templates whose %1 and %2 FillText replaces;
 * FeederCellProblemText wraps a field refusal in FeederLineText's line template.
 */
#include "feeder/FeederFieldTexts.h"

#include <array>
#include <utility>

#include "platform/RefusalTexts.h"

namespace smt::feeder {
namespace {

constexpr const char* kSection = "FeederMessagesConfig";

// The readers' field name, its key and its built-in Chinese name.
struct FieldWord {
  const char* field;
  const char* key;
  const char* chinese;
};

// The field strings are those the readers pass: the 30 names of FeederFieldNames plus light, tray
// and group names.
constexpr FieldWord kFields[] = {
    {"feeder number", "FeederField.c_Number", "料架编号"},
    {"part type", "FeederField.c_PartType", "元件类型"},
    {"package", "FeederField.c_Package", "元件封装"},
    {"value", "FeederField.c_Value", "元件数值"},
    {"X", "FeederField.c_X", "X"},
    {"Y", "FeederField.c_Y", "Y"},
    {"length", "FeederField.c_Length", "长度"},
    {"width", "FeederField.c_Width", "宽度"},
    {"height", "FeederField.c_Height", "高度"},
    {"angle", "FeederField.c_Angle", "角度"},
    {"head", "FeederField.c_Head", "贴装头"},
    {"vacuum", "FeederField.c_Vacuum", "真空值"},
    {"vision camera", "FeederField.c_VisionCamera", "视觉相机"},
    {"flying centring", "FeederField.c_FlyingCentring", "飞行对中"},
    {"feed mode", "FeederField.c_FeedMode", "送料方式"},
    {"pick delay", "FeederField.c_PickDelay", "吸料延时"},
    {"place delay", "FeederField.c_PlaceDelay", "贴装延时"},
    {"feed coordinate", "FeederField.c_FeedCoordinate", "送料坐标"},
    {"feed count", "FeederField.c_FeedCount", "送料次数"},
    {"feed time", "FeederField.c_FeedTime", "送料时间"},
    {"slack length", "FeederField.c_SlackLength", "松带长度"},
    {"tension length", "FeederField.c_TensionLength", "拉紧长度"},
    {"pick height", "FeederField.c_PickHeight", "吸料高度"},
    {"own speed", "FeederField.c_OwnSpeed", "单独速度"},
    {"early vacuum off", "FeederField.c_EarlyVacuumOff", "提前关真空"},
    {"image feature", "FeederField.c_ImageFeature", "图像特征"},
    {"quantity", "FeederField.c_Quantity", "数量"},
    {"XY accuracy", "FeederField.c_XyAccuracy", "XY 精度"},
    {"angle accuracy", "FeederField.c_AngleAccuracy", "角度精度"},
    {"capture time", "FeederField.c_CaptureTime", "拍照时间"},
    {"light contrast", "FeederField.c_LightContrast", "光源对比度"},
    {"light brightness", "FeederField.c_LightBrightness", "光源亮度"},
    {"tray rows", "FeederField.c_TrayRows", "托盘行数"},
    {"tray columns", "FeederField.c_TrayColumns", "托盘列数"},
    {"tray next row", "FeederField.c_TrayNextRow", "托盘下一行"},
    {"tray next column", "FeederField.c_TrayNextColumn", "托盘下一列"},
    {"tray row pitch", "FeederField.c_TrayRowPitch", "托盘行间距"},
    {"tray column pitch", "FeederField.c_TrayColumnPitch", "托盘列间距"},
    {"group count", "FeederField.c_GroupCount", "料架组数量"},
    {"row count", "FeederField.c_RowCount", "行数"},
};

}  // namespace

// Linear search with an exact, case-sensitive match, e.g. "pick delay" gives the text of
// FeederField.c_PickDelay; an unmatched name comes back unchanged.
std::string FeederFieldText(const std::string& field) {
  for (const FieldWord& w : kFields)
    if (field == w.field) return smt::platform::WindowText(kSection, w.key, w.chinese);
  return field;
}

std::string FeederLineText(int line, const std::string& what) {
  // %1 takes the line number, %2 the already translated description.
  return smt::platform::FillText(smt::platform::WindowText(kSection, "FeederMessages.c_FileLine", "第 %1 行：%2"),
                                 {std::to_string(line), what});
}

std::string FeederCellProblemText(int line, const std::string& field, const std::string& text) {
  const std::string what =
      text.empty() ? smt::platform::FillText(
                         smt::platform::WindowText(kSection, "FeederMessages.c_CellEmpty", "字段“%1”为空"),
                         {FeederFieldText(field)})
                   : smt::platform::FillText(smt::platform::WindowText(kSection, "FeederMessages.c_CellNotNumber",
                                                                       "字段“%1”：“%2”不是可用的数值"),
                                             {FeederFieldText(field), text});
  // Both descriptions go into the line template, so either refusal starts with the line number.
  return FeederLineText(line, what);
}

}  // namespace smt::feeder
