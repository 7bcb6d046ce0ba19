/*
 * Checks the fields whose text goes into a file cell. FieldText reads each field's text,
 * UnfitCellChar finds a character the cell cannot keep, and the first hit shows a warning from
 * CellTextRefusalText and focuses that field. Null fields are skipped, and widgets that are
 * neither line edits nor combo boxes give "", so they pass.
 */
#include "platform/TextFieldCheck.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWidget>

#include "platform/MessageService.h"
#include "platform/RangeRefusal.h"
#include "platform/RefusalTexts.h"

namespace smt::platform {

std::string CellTextRefusalText(const std::string& field, char c) {
  // Any character other than TAB or comma is named as a line end.
  const std::string what = c == '\t'  ? CommonText("Common.c_CharTab", "制表符")
                           : c == ',' ? CommonText("Common.c_CharComma", "逗号")
                                      : CommonText("Common.c_CharLineEnd", "换行符");
  return FillText(CommonText("Common.c_TextCellRefusal", "“%1”：不能含有%2（文件用它分隔各项）。"), {field, what});
}

std::string FieldText(const QWidget* field) {
  if (auto* e = qobject_cast<const QLineEdit*>(field)) return e->text().toStdString();
  if (auto* c = qobject_cast<const QComboBox*>(field)) return c->currentText().toStdString();
  return {};
}

bool CheckCellTextFields(std::initializer_list<QWidget*> fields, CellSeparators separators) {
  for (QWidget* field : fields) {
    if (!field) continue;
    const char c = UnfitCellChar(FieldText(field), separators);
    if (c == 0) continue;
    ShowMessage(CellTextRefusalText(FieldLabelOf(field), c), MsgButtons::Ok, MsgIcon::Warning);
    field->setFocus();
    // Only a line edit gets its text selected; a combo box only takes the focus.
    if (auto* e = qobject_cast<QLineEdit*>(field)) e->selectAll();
    return false;
  }
  return true;
}

}  // namespace smt::platform
