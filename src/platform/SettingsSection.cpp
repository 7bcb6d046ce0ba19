/*
 * These functions read and write the keys of one section of a settings file through the profile
 * functions. A number outside its range, or text that is no number, is reported through
 * ReportReadRefusal, and the caller gets the default. Writes go into a profile batch: the first
 * WriteText opens it, and Flush closes it and reports the outcome once. Each failed write is
 * counted, and the first failure of a file after a success raises one message box on the window
 * thread.
 */
#include "platform/SettingsSection.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>

#include "platform/GuiDispatcher.h"
#include "platform/MessageService.h"
#include "platform/FileCell.h"
#include "platform/OperatorNumber.h"
#include "platform/ProfileFile.h"
#include "platform/ReadRefusals.h"

namespace smt::platform {

std::string ConfigPath(std::string_view appDir) { return std::string(appDir) + "/config.ini"; }

int TextToInt(std::string_view text) {
  std::string s(text);
  return std::atoi(s.c_str());
}

double TextToDouble(std::string_view text) {
  std::string s(text);
  return std::atof(s.c_str());
}

std::string FormatInt(long long value) { return std::to_string(value); }

// The first call measures the text; for example, 1e20 with 2 decimals needs 24 characters. The
// buffer size passed is size + 1, which lets snprintf put its terminator at the string's end.
std::string FormatDouble(double value, int decimals) {
  // Sized by the number: a large value is never cut short.
  const int n = std::snprintf(nullptr, 0, "%0.*f", decimals, value);
  std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
  std::snprintf(out.data(), out.size() + 1, "%0.*f", decimals, value);
  return out;
}

std::string SettingsSection::ReadText(std::string_view key, std::string_view def) const {
  return GetProfileString(path_, section_, key, def);
}

namespace {

std::string_view TrimBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

// The `%.10g` format keeps at most ten significant digits: 0.1 prints as "0.1".
std::string CompactNumber(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

}  // namespace

double SettingsSection::ReadNumber(std::string_view key, double lo, double hi, double def, bool zeroIsUnset,
                                   std::string_view caption) const {
  const std::string raw = ReadText(key);
  // A key absent from the file, or a blank value, gives the default without any refusal.
  if (raw == kMissingSetting) return def;
  const std::string_view t = TrimBlanks(raw);
  if (t.empty()) return def;
  const auto v = ParseCellNumber(t, -kAnyNumber, kAnyNumber);
  // With zeroIsUnset, a stored 0 means "not set" and gives the default, even when 0 lies outside
  // [lo, hi].
  if (v && zeroIsUnset && *v == 0.0) return def;
  if (v && *v >= lo && *v <= hi) return *v;
  // Bounds at or beyond ±kAnyNumber count as no range, so the refusal asks only for a number.
  const bool anyRange = lo <= -kAnyNumber && hi >= kAnyNumber;
  const std::string where = "[" + section_ + "] " + std::string(key);
  // The fields are filled in order as file, where, text, need and used; `used` is the default,
  // which is what the caller gets back.
  ReadRefusal r{path_, caption.empty() ? where : "\"" + std::string(caption) + "\" (" + where + ")", std::string(t),
                anyRange ? std::string("a number") : "a number in " + RangeText(lo, hi), CompactNumber(def)};
  r.number = true;
  r.anyRange = anyRange;
  r.lo = lo;
  r.hi = hi;
  r.caption = caption;
  r.key = where;
  ReportReadRefusal(r);
  return def;
}

long long SettingsSection::ReadInteger(std::string_view key, long long lo, long long hi, long long def,
                                       bool zeroIsUnset) const {
  const std::string raw = ReadText(key);
  if (raw == kMissingSetting) return def;
  const std::string_view t = TrimBlanks(raw);
  if (t.empty()) return def;
  const auto v = ParseCellNumber(t, -kAnyNumber, kAnyNumber);
  // A value counts as whole only if it is integral and within about ±9.2e18, which keeps the cast
  // below in range; "3.5" and "1e19" are both refused.
  const bool whole = v && std::trunc(*v) == *v && std::fabs(*v) <= 9.2e18;
  if (whole && zeroIsUnset && *v == 0.0) return def;
  if (whole && *v >= static_cast<double>(lo) && *v <= static_cast<double>(hi)) return static_cast<long long>(*v);
  ReadRefusal r{path_, "[" + section_ + "] " + std::string(key), std::string(t),
                "a whole number in " + std::to_string(lo) + ".." + std::to_string(hi), std::to_string(def)};
  r.number = true;
  r.whole = true;
  r.lo = static_cast<double>(lo);
  r.hi = static_cast<double>(hi);
  // There is no caption here, so the described text names `[Section] key` alone.
  r.key = r.where;
  ReportReadRefusal(r);
  return def;
}

std::optional<double> SettingsSection::ReadAnyNumber(std::string_view key, bool integer, double lo, double hi) const {
  const std::string raw = ReadText(key);
  if (raw == kMissingSetting || TrimBlanks(raw).empty()) return std::nullopt;
  const auto v = ParseCellNumber(TrimBlanks(raw), -kAnyNumber, kAnyNumber);
  // An integer must be whole and fit in a 32-bit int, so "2147483648" is refused; `lo` and `hi`
  // only shape the refusal's text.
  if (v && (!integer || (std::trunc(*v) == *v && std::fabs(*v) <= 2147483647.0))) return v;
  TellRefused(key, TrimBlanks(raw), integer, lo, hi, "");
  return std::nullopt;
}

void SettingsSection::TellRefused(std::string_view key, std::string_view text, bool integer, double lo, double hi,
                                  std::string_view used) const {
  const bool anyRange = lo <= -kAnyNumber && hi >= kAnyNumber;
  const std::string what = integer ? "a whole number" : "a number";
  ReadRefusal r{path_, "[" + section_ + "] " + std::string(key), std::string(text),
                anyRange ? what : what + " in " + RangeText(lo, hi), std::string(used)};
  r.number = true;
  r.whole = integer;
  r.anyRange = anyRange;
  r.lo = lo;
  r.hi = hi;
  r.key = r.where;
  ReportReadRefusal(r);
}

int SettingsSection::ReadInt(std::string_view key) const {
  return static_cast<int>(ReadInteger(key, INT32_MIN, INT32_MAX, 0));
}

double SettingsSection::ReadDouble(std::string_view key) const { return ReadNumber(key, -kAnyNumber, kAnyNumber, 0); }

bool SettingsSection::Has(std::string_view key) const {
  // The default is a control-byte sentinel; getting it back means the key is absent from the file.
  static const std::string kAbsent = std::string("\x01" "absent" "\x01");
  return GetProfileString(path_, section_, key, kAbsent) != kAbsent;
}

bool SettingsSection::WriteText(std::string_view key, std::string_view value) const {
  // The first write after a Flush opens the batch and remembers its key, so that Flush can name
  // the batch as that key plus a count of the others.
  if (!batchOpen_) {
    BeginProfileBatch(path_);
    batchOpen_ = true;
    firstKey_ = key;
    keysWritten_ = 0;
  }
  ++keysWritten_;
  const bool ok = WriteProfileString(path_, section_, key, value);
  // A failed write is reported at once; a success waits for Flush, which reports the whole batch.
  if (!ok) ReportSettingsWrite(path_, section_, key, ok);
  return ok;
}

bool SettingsSection::Flush() const {
  if (!batchOpen_) return true;
  batchOpen_ = false;
  const bool ok = EndProfileBatch(path_);
  std::string keys = firstKey_;
  // For example, three keys written with "Speed" first are reported as "Speed and 2 more".
  if (keysWritten_ > 1) keys += " and " + std::to_string(keysWritten_ - 1) + " more";
  ReportSettingsWrite(path_, section_, keys, ok);
  return ok;
}

namespace {
struct FailedWrites {
  std::mutex m;
  std::set<std::string> failingFiles;  // files whose last write failed (one box per run of failures)
  std::atomic<uint64_t> count{0};
} g_failedWrites;
}  // namespace

void ReportSettingsWrite(const std::string& path, std::string_view section, std::string_view key, bool ok) {
  bool first = false;
  {
    std::lock_guard lk(g_failedWrites.m);
    // A success clears the file's failing mark, so its next failure shows a box again.
    if (ok) {
      g_failedWrites.failingFiles.erase(path);
      return;
    }
    // Only the first failure since that path's last success raises a box; every failure is counted
    // and printed to stderr.
    first = g_failedWrites.failingFiles.insert(path).second;
  }
  ++g_failedWrites.count;
  const std::string what = "\"" + path + "\" [" + std::string(section) + "] " + std::string(key);
  std::fprintf(stderr, "settings not written: %s\n", what.c_str());
  if (first) {
    // Shown without holding up the writer (writers may be worker threads).
    const std::string text = "设置未能保存 !\r\nThe settings could not be written to " + what +
                             ": the value is lost. Check the disk and save again.";
    PostToGui([text] { ShowMessage(text); });
  }
}

uint64_t FailedSettingsWrites() { return g_failedWrites.count.load(); }

}  // namespace smt::platform
