#pragma once
// Text fields whose text goes into a cell of a separated file (a name, a
// value, a note): a text holding a character the file cannot keep in one
// cell (see UnfitCellChar) is refused at OK with a message naming the field
// by its label and the character, in the window's language; the field gets
// the focus and the caller keeps nothing.
#include <initializer_list>
#include <string>

#include "platform/FileCell.h"

class QWidget;

namespace smt::platform {

// The refusal's text: `field` cannot hold `c` (TAB, line end, comma).
std::string CellTextRefusalText(const std::string& field, char c);

// The text of a line edit or of a combo box (the text shown), or "".
std::string FieldText(const QWidget* field);

// True when every field's text fits a cell; else the first that does not
// is refused (message, focus) and false.
bool CheckCellTextFields(std::initializer_list<QWidget*> fields, CellSeparators separators = CellSeparators::Tab);

}  // namespace smt::platform
