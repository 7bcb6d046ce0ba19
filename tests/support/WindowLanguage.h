#pragma once
// The window's language for the texts of a logic test: the source tree's
// language fragments put together as the build does, in a folder of the
// test's own, and the refusal texts read from it for the life of the object
// (then the built-in Chinese texts again).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RefusalTexts.h"
#include "support/TempDir.h"

namespace smt::test {

inline std::string MergedLanguageFile(const std::string& language) {
  namespace fs = std::filesystem;
  std::vector<fs::path> parts;
  for (const auto& e : fs::directory_iterator(fs::path(SMT_SOURCE_DIR) / "resources" / "lang"))
    if (fs::exists(e.path() / (language + ".ini"))) parts.push_back(e.path() / (language + ".ini"));
  std::sort(parts.begin(), parts.end());
  std::string all;
  for (const auto& p : parts) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
    if (!all.empty() && all.back() != '\n') all += '\n';
  }
  return all;
}

class ScopedWindowLanguage {
 public:
  explicit ScopedWindowLanguage(const std::string& language) {
    dir_.Write(language + ".ini", MergedLanguageFile(language));
    smt::platform::SetRefusalLanguage(dir_.str(), language);
  }
  ~ScopedWindowLanguage() { smt::platform::SetRefusalLanguage(".", "Chinese"); }
  ScopedWindowLanguage(const ScopedWindowLanguage&) = delete;
  ScopedWindowLanguage& operator=(const ScopedWindowLanguage&) = delete;

 private:
  TempDir dir_;
};

}  // namespace smt::test
