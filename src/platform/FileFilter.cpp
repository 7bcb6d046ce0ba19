/*
 * Rewrites file-dialog filter strings of the form "description (patterns);;..." for any language
 * other than Chinese. Each ';;'-separated filter goes through OneFilter on its own, and the
 * separators are put back between them. Filters that OneFilter leaves alone come out unchanged.
 */
#include "platform/FileFilter.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/RefusalTexts.h"

namespace smt::platform {

namespace {

bool AllAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One filter "description (patterns)": a non-ASCII description is replaced
// by the upper-case extensions of the patterns, each once, in the words of
// the language file when `language` is the window's ("TXT files").
std::string OneFilter(const std::string& f, const std::string& language) {
  // The last '(' and ')' are used, and a filter lacking either, or with ')' before '(', is
  // returned unchanged.
  const size_t open = f.rfind('(');
  const size_t close = f.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return f;
  if (AllAscii(f.substr(0, open))) return f;
  const std::string patterns = f.substr(open + 1, close - open - 1);
  std::vector<std::string> names;
  size_t at = 0;
  while (at < patterns.size()) {
    // Patterns are split on single spaces, and the empty piece from a doubled space has no
    // extension and is skipped.
    size_t end = patterns.find(' ', at);
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(at, end - at);
    at = end + 1;
    const size_t dot = p.rfind('.');
    // Example: "*.txt *.TXT *" gives TXT once, since the case fold makes the first two equal, and
    // then *.* from the '*' that has no dot.
    std::string ext = dot == std::string::npos ? p : p.substr(dot + 1);
    if (ext.empty()) continue;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    if (ext == "*") ext = "*.*";
    if (std::find(names.begin(), names.end(), ext) == names.end()) names.push_back(ext);
  }
  std::string desc;
  for (const auto& n : names) desc += (desc.empty() ? "" : ", ") + n;
  if (language == RefusalLanguage()) {
    // Only a list that is exactly *.* takes the all-files wording, and any other list, such as
    // "TXT, CSV", fills the files-of-type wording.
    desc = desc == "*.*" ? CommonText("Common.c_AllFiles", "*.*")
                         : FillText(CommonText("Common.c_FilesOfType", "%1"), {desc});
  }
  return desc + " (" + patterns + ")";
}

}  // namespace

std::string FileFilterForLanguage(const std::string& filter, const std::string& language) {
  if (language == "Chinese") return filter;
  std::string out;
  size_t at = 0;
  while (true) {
    const size_t sep = filter.find(";;", at);
    out += OneFilter(filter.substr(at, sep == std::string::npos ? std::string::npos : sep - at), language);
    if (sep == std::string::npos) break;
    out += ";;";
    at = sep + 2;
  }
  return out;
}

}  // namespace smt::platform
