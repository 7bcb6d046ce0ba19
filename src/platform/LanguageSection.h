#pragma once
// The window's texts in "<dir>/<language>.ini", one section at a time. Read
// straight from the profile file: a language file is only ever read here,
// so nothing of the settings stores (their refusals, their batched writes)
// stands between a text and the reader that shows a refusal in it.
#include <string>
#include <string_view>

#include "platform/ProfileFile.h"

namespace smt::platform {

// "<dir>/<language>.ini"
inline std::string LanguagePath(std::string_view appDir, std::string_view language) {
  return std::string(appDir) + "/" + std::string(language) + ".ini";
}

// Texts of one dialog from "<dir>/<language>.ini": Text(key, chineseDefault).
class LanguageSection {
 public:
  LanguageSection(std::string_view appDir, std::string_view language, std::string section)
      : path_(LanguagePath(appDir, language)), section_(std::move(section)) {}
  // A line break cannot stand in a line of the file: a text writes it as
  // the four characters \r\n, read back as CR LF.
  std::string Text(std::string_view key, std::string_view chineseDefault) const {
    std::string t = GetProfileString(path_, section_, key, chineseDefault);
    for (size_t at = t.find("\\r\\n"); at != std::string::npos; at = t.find("\\r\\n", at + 2)) t.replace(at, 4, "\r\n");
    return t;
  }

 private:
  std::string path_;
  std::string section_;
};

}  // namespace smt::platform
