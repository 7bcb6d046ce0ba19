#pragma once
// The refusal of a file's cell in the window's language, for the operator:
// the file, the line, the field, what the cell held and what the field
// needs (FileCellError::what() is the log's text, in Chinese and English).
#include <string>

#include "platform/FileCell.h"

namespace smt::platform {

// `fieldShown`: the field as the window's language names it (the reader's
// name when empty).
std::string FileCellRefusalText(const FileCellError& e, const std::string& fieldShown = {});

}  // namespace smt::platform
