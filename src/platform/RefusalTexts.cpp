#include "platform/RefusalTexts.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/LanguageSection.h"

namespace smt::platform {

namespace {

// The folder and language the refusal texts are read from, set by the shell,
// and the texts of that language read so far. A language file is a shipped
// file the program never writes: a text is read from it once per language
// set (a list repaints its "Yes" and "No" cells many times a second during a
// run, each read otherwise a look at the file's date and a parse).
struct RefusalTextPlace {
  std::mutex m;
  std::string appDir = ".";
  std::string language = "Chinese";
  std::unordered_map<std::string, std::string> read;  // section \n key \n built-in text -> text
};
// Built on first use: texts are read by static initialisers of other files.
RefusalTextPlace& Place() {
  static RefusalTextPlace place;
  return place;
}

std::string PlaceText(const std::string& section, const std::string& key, const std::string& chineseDefault) {
  std::string id;
  id.reserve(section.size() + key.size() + chineseDefault.size() + 2);
  id.append(section).append(1, '\n').append(key).append(1, '\n').append(chineseDefault);
  std::string dir, language;
  {
    std::lock_guard lk(Place().m);
    if (const auto it = Place().read.find(id); it != Place().read.end()) return it->second;
    dir = Place().appDir;
    language = Place().language;
  }
  std::string text = LanguageSection(dir, language, section).Text(key, chineseDefault);
  std::lock_guard lk(Place().m);
  // Kept only when the language was not switched meanwhile.
  if (Place().appDir == dir && Place().language == language) Place().read.emplace(std::move(id), text);
  return text;
}

std::string Fill(std::string text, const std::string (&values)[3], int count) {
  // No field name: the text without it and the marks around it.
  if (values[0].empty())
    if (auto at = text.find("%1"); at != std::string::npos) {
      size_t from = at, to = at + 2;
      for (const char* q : {"“", "„", "\""})
        if (from >= std::strlen(q) && text.compare(from - std::strlen(q), std::strlen(q), q) == 0) from -= std::strlen(q);
      for (bool more = true; more;) {
        more = false;
        for (const char* q : {"”", "“", "\"", "：", ":", " "})
          if (text.compare(to, std::strlen(q), q) == 0) {
            to += std::strlen(q);
            more = true;
          }
      }
      text.erase(from, to - from);
    }
  for (int k = 0; k < count; ++k) {
    const std::string mark = "%" + std::to_string(k + 1);
    if (const auto at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), values[k]);
  }
  return text;
}

}  // namespace

std::string RangeBoundText(double v) {
  char buf[48];
  if (std::isfinite(v) && std::fabs(v) < 1e15 && v == std::trunc(v))
    std::snprintf(buf, sizeof buf, "%.0f", v);
  else
    std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

std::string RangeRefusalText(const std::string& appDir, const std::string& language, const std::string& field,
                             double min, double max) {
  const std::string text = LanguageSection(appDir, language, "CommonConfig")
                               .Text("Common.c_RangeRefusal", "“%1”：请输入一个介于 %2 和 %3 之间的数。");
  const std::string values[3] = {field, RangeBoundText(min), RangeBoundText(max)};
  return Fill(text, values, 3);
}

void SetRefusalLanguage(const std::string& appDir, const std::string& language) {
  std::lock_guard lk(Place().m);
  Place().appDir = appDir;
  Place().language = language;
  Place().read.clear();
}

std::string RefusalLanguage() {
  std::lock_guard lk(Place().m);
  return Place().language;
}

std::string RangeRefusalText(const std::string& field, double min, double max) {
  std::string dir, language;
  {
    std::lock_guard lk(Place().m);
    dir = Place().appDir;
    language = Place().language;
  }
  return RangeRefusalText(dir, language, field, min, max);
}

std::string FillText(std::string text, std::initializer_list<std::string> values) {
  // One pass, so that a value holding "%2" is not filled in turn.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const size_t k = i + 1 < text.size() && text[i] == '%' ? static_cast<size_t>(text[i + 1] - '1') : values.size();
    if (k < values.size()) {
      out += *(values.begin() + k);
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string WindowText(const std::string& section, const std::string& key, const std::string& chineseDefault) {
  return PlaceText(section, key, chineseDefault);
}

std::string CommonText(const std::string& key, const std::string& chineseDefault) {
  return PlaceText("CommonConfig", key, chineseDefault);
}

std::string NumberRefusalText(const std::string& field) {
  std::string dir, language;
  {
    std::lock_guard lk(Place().m);
    dir = Place().appDir;
    language = Place().language;
  }
  return NumberRefusalText(dir, language, field);
}

std::string NumberRefusalText(const std::string& dir, const std::string& language, const std::string& field) {
  const std::string text =
      LanguageSection(dir, language, "CommonConfig").Text("Common.c_NumberRefusal", "“%1”：请输入一个数字。");
  const std::string values[3] = {field, "", ""};
  return Fill(text, values, 1);
}

}  // namespace smt::platform
