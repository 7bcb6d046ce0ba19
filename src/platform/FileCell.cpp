/*
 * Turns the text of file cells into checked numbers or refusals. A line split by SplitTabCellViews
 * is wrapped in a CellReader with its file name and line. Each field is then read by cell index,
 * trimmed, and parsed by ParseCellNumber or ParseCellInteger. A failure throws a FileCellError
 * that keeps the file, line, field, text and range for FileCellRefusalText to restate.
 */
#include "platform/FileCell.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace smt::platform {

namespace {

// The front loses only spaces and tabs, while the back also loses CR and LF, so a line ending left
// on the last cell does not spoil it.
std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

// A leading '+' is taken (hand-edited files); from_chars does not.
std::string_view WithoutPlus(std::string_view t) {
  // A '+' before another sign, or a lone '+', is kept and then fails to parse.
  if (t.size() > 1 && t.front() == '+' && t[1] != '-' && t[1] != '+') t.remove_prefix(1);
  return t;
}

std::string Compact(double v) {
  char buf[64];
  // %.10g keeps range ends short: 10000 prints as 10000 and 0.5 as 0.5.
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

std::string Message(const std::string& file, int line, const std::string& field, const std::string& text,
                    const std::string& need) {
  // The log text holds the refusal twice, Chinese then English, split by CRLF.
  return "文件 \"" + file + "\" 第 " + std::to_string(line) + " 行, 字段 \"" + field + "\": \"" + text +
         "\" 不可用\r\nFile \"" + file + "\", line " + std::to_string(line) + ", field \"" + field + "\": \"" + text +
         "\" is not " + need;
}

}  // namespace

std::optional<double> ParseCellNumber(std::string_view text, double lo, double hi) {
  const std::string_view t = WithoutPlus(Trim(text));
  if (t.empty()) return std::nullopt;
  // Only decimal digits, one sign, point and exponent: no "nan", "inf", hex.
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == 'e' || c == 'E' || c == '+')) return std::nullopt;
  double v = 0;
  // Only malformed text such as "1e" or "1.2.3" ends early, and "1e400" gives result_out_of_range.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
  if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  // Example: "  +12.5\r\n" in 0..100 trims to "+12.5", drops the plus and returns 12.5.
  if (!(v >= lo && v <= hi)) return std::nullopt;
  return v;
}

std::optional<long long> ParseCellInteger(std::string_view text, long long lo, long long hi) {
  const std::string_view t = WithoutPlus(Trim(text));
  if (t.empty()) return std::nullopt;
  long long v = 0;
  // Base-10 from_chars stops at '.' or 'e', so "1.5" and "1e3" end early and are refused.
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 10);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  if (v < lo || v > hi) return std::nullopt;
  return v;
}

FileCellError::FileCellError(std::string file, int line, std::string field, std::string text, std::string need)
    : std::runtime_error(Message(file, line, field, text, need)),
      file_(std::move(file)),
      line_(line),
      field_(std::move(field)),
      text_(std::move(text)) {}

char UnfitCellChar(std::string_view text, CellSeparators separators) {
  // Returns the first offender in text order: "a,b\tc" gives ',' with TabAndComma and TAB with
  // Tab.
  for (char c : text)
    if (c == '\t' || c == '\r' || c == '\n' || (c == ',' && separators == CellSeparators::TabAndComma)) return c;
  return 0;
}

void SplitTabCellViews(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  // Cells are short: one pass over the bytes beats a search call per cell.
  const char* const data = line.data();
  const size_t n = line.size();
  size_t start = 0;
  // Each TAB closes a cell, so "a\t\tb\t" gives "a", "" and "b"; bytes after the last TAB, or a
  // line without a TAB, give no cell.
  for (size_t i = 0; i < n; ++i) {
    if (data[i] != '\t') continue;
    out.emplace_back(data + start, i - start);
    start = i + 1;
  }
}

std::string RangeText(double lo, double hi) { return Compact(lo) + ".." + Compact(hi); }

FileCellError::FileCellError(std::string file, int line, std::string field, std::string text, bool whole, double lo,
                             double hi)
    : FileCellError(std::move(file), line, std::move(field), std::move(text),
                    std::string(whole ? "a whole number in " : "a number in ") + RangeText(lo, hi)) {
  // These are set after delegation, because the delegated constructor leaves them at their
  // defaults.
  ranged_ = true;
  whole_ = whole;
  lo_ = lo;
  hi_ = hi;
}

void CellReader::Refuse(std::string_view field, std::string_view text, std::string_view need) const {
  throw FileCellError(std::string(file_), line_, std::string(field), std::string(text), std::string(need));
}

double CellReader::NumberIn(std::string_view text, std::string_view field, double lo, double hi) const {
  if (auto v = ParseCellNumber(text, lo, hi)) return *v;
  throw FileCellError(std::string(file_), line_, std::string(field), std::string(text), false, lo, hi);
}

long long CellReader::IntegerIn(std::string_view text, std::string_view field, long long lo, long long hi) const {
  if (auto v = ParseCellInteger(text, lo, hi)) return *v;
  throw FileCellError(std::string(file_), line_, std::string(field), std::string(text), true, static_cast<double>(lo),
                      static_cast<double>(hi));
}

double CellReader::Number(size_t cell, std::string_view field, double lo, double hi) const {
  return NumberIn(Text(cell), field, lo, hi);
}

double CellReader::NumberOr(size_t cell, std::string_view field, double lo, double hi, double whenEmpty) const {
  // A cell of blanks only, or a cell past the line's end, gives whenEmpty with no range check.
  if (Trim(Text(cell)).empty()) return whenEmpty;
  return NumberIn(Text(cell), field, lo, hi);
}

long long CellReader::Integer(size_t cell, std::string_view field, long long lo, long long hi) const {
  return IntegerIn(Text(cell), field, lo, hi);
}

long long CellReader::IntegerOr(size_t cell, std::string_view field, long long lo, long long hi,
                                long long whenEmpty) const {
  if (Trim(Text(cell)).empty()) return whenEmpty;
  return IntegerIn(Text(cell), field, lo, hi);
}

}  // namespace smt::platform
