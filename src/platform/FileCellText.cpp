/*
 * Builds the operator's refusal from the parts a FileCellError keeps, not from its bilingual
 * what(). An unranged error gets the unusable wording, and a ranged one gets the whole-number or
 * number wording filled with RangeText; the result is set into the CellAt text.
 */
#include "platform/FileCellText.h"

#include "platform/RefusalTexts.h"

namespace smt::platform {

std::string FileCellRefusalText(const FileCellError& e, const std::string& fieldShown) {
  const std::string need =
      !e.Ranged() ? CommonText("Common.c_CellUnusable", "不可用")
                  : FillText(e.Whole() ? CommonText("Common.c_CellNotWholeIn", "不是 %1 之间的整数")
                                       : CommonText("Common.c_CellNotNumberIn", "不是 %1 之间的数值"),
                             {RangeText(e.Low(), e.High())});
  return FillText(CommonText("Common.c_CellAt", "文件“%1”第 %2 行，字段“%3”：“%4”%5"),
                  {e.file(), std::to_string(e.line()), fieldShown.empty() ? e.field() : fieldShown, e.text(), need});
}

}  // namespace smt::platform
