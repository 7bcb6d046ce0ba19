#pragma once
// The feeder files' field names and the refusal of one of their cells, in the
// window's language (section [FeederMessagesConfig] of the language files):
// a refusal that names a field says it in the operator's words, not in the
// code's.
#include <string>

namespace smt::feeder {

// The shown name of the field the readers call `field` ("tray rows",
// "pick delay" ...); a name without a text of its own is shown as it is.
std::string FeederFieldText(const std::string& field);
// "line 7: <what>" in the window's language.
std::string FeederLineText(int line, const std::string& what);
// "line 7: field "pick delay": "x" is not a usable number", or "... is
// empty" for an empty cell, in the window's language.
std::string FeederCellProblemText(int line, const std::string& field, const std::string& text);

}  // namespace smt::feeder
