/*
 * One process-wide record, guarded by one mutex, keeps the refusals: `told` holds the (file,
 * where, text) keys that filter out repeats, `all` keeps every reported refusal in order, and
 * `pending` collects those not yet shown. ReportReadRefusal describes a refusal, drops it if it is
 * a repeat, and logs it. When `pending` was empty, it also posts one window-thread task, which
 * empties `pending` into a single message box. Reports that arrive before that task runs join the
 * same box.
 */
#include "platform/ReadRefusals.h"

#include <mutex>
#include <set>
#include <tuple>

#include "platform/FileCell.h"
#include "platform/GuiDispatcher.h"
#include "platform/Hooks.h"
#include "platform/MessageService.h"
#include "platform/RefusalTexts.h"

namespace smt::platform {

namespace {
struct Refusals {
  std::mutex m;
  std::set<std::tuple<std::string, std::string, std::string>> told;
  std::vector<ReadRefusal> all;
  std::vector<ReadRefusal> pending;  // refusals waiting for the box
} g_refusals;
}  // namespace

// A settings key read as a number is described through CommonText templates, so it follows the
// window's language at the time of the call. Any other refusal gets a fixed Chinese line and a
// fixed English line, joined by CR LF.
std::string DescribeReadRefusal(const ReadRefusal& r) {
  if (r.number) {
    const std::string where =
        r.caption.empty() ? r.where
                          : FillText(CommonText("Common.c_SettingNamed", "“%1”（%2）"), {r.caption, r.key});
    const std::string need =
        r.anyRange ? (r.whole ? CommonText("Common.c_CellNotWhole", "不是整数") : CommonText("Common.c_CellNotNumber", "不是数值"))
                   : FillText(r.whole ? CommonText("Common.c_CellNotWholeIn", "不是 %1 之间的整数")
                                      : CommonText("Common.c_CellNotNumberIn", "不是 %1 之间的数值"),
                              {RangeText(r.lo, r.hi)});
    if (r.used.empty())
      return FillText(CommonText("Common.c_SettingRefused", "文件“%1”，%2：“%3”%4（文件保持不变）。"),
                      {r.file, where, r.text, need});
    return FillText(CommonText("Common.c_SettingRefusedUsed", "文件“%1”，%2：“%3”%4，改用 %5（文件保持不变）。"),
                    {r.file, where, r.text, need, r.used});
  }
  std::string zh = "文件 \"" + r.file + "\" " + r.where + ": \"" + r.text + "\" 不可用";
  std::string en = "File \"" + r.file + "\", " + r.where + ": \"" + r.text + "\" is not " + r.need;
  if (!r.used.empty()) {
    zh += ", 使用 " + r.used;
    en += "; " + r.used + " is used (the file is left as it is)";
  }
  return zh + "\r\n" + en + ".";
}

bool ReportReadRefusal(const ReadRefusal& r) {
  const std::string text = DescribeReadRefusal(r);
  bool post = false;
  {
    std::lock_guard lk(g_refusals.m);
    // The key leaves out `need` and `used`, so the same file, place and text reported again
    // returns false and is neither logged nor shown.
    if (!g_refusals.told.insert({r.file, r.where, r.text}).second) return false;
    g_refusals.all.push_back(r);
    // Only the report that finds `pending` empty posts a task; a task already queued will also
    // take this refusal.
    post = g_refusals.pending.empty();
    g_refusals.pending.push_back(r);
  }
  std::string line = text;
  for (auto& c : line)
    if (c == '\r' || c == '\n') c = ' ';
  HookLog("value refused: " + line);
  if (post) {
    PostToGui([] {
      std::vector<ReadRefusal> refusals;
      {
        std::lock_guard lk(g_refusals.m);
        // The swap under the lock empties `pending`, so the next report after this point posts a
        // new task.
        refusals.swap(g_refusals.pending);
      }
      if (refusals.empty()) return;
      // Told in the language the window has when the box is shown.
      std::string all = CommonText("Common.c_SettingsRefusedHeading", "以下设置值不可用，已使用默认值：");
      for (const auto& r : refusals) all += "\r\n\r\n" + DescribeReadRefusal(r);
      ShowMessage(all);
    });
  }
  return true;
}

std::vector<ReadRefusal> ReadRefusalsSoFar() {
  std::lock_guard lk(g_refusals.m);
  return g_refusals.all;
}

uint64_t ReadRefusalCount() {
  std::lock_guard lk(g_refusals.m);
  return g_refusals.all.size();
}

void ForgetReadRefusals() {
  std::lock_guard lk(g_refusals.m);
  g_refusals.told.clear();
  g_refusals.all.clear();
  g_refusals.pending.clear();
}

}  // namespace smt::platform
