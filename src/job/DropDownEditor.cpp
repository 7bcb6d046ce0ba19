/*
 * Edits the drop-down lists of parts, one per tab, held in `lists`; `tab` picks the list and
 * `selected` is the chosen row. Each list is read from and written to one string, with every item
 * followed by a TAB. Store puts the lists into the machine and writes them to config_dropdown.fig
 * in appDir. Add, Modify and Delete refuse empty, duplicate or TAB-holding items. They report each
 * change to panelBox as (tab, old, new), with an empty old text for an addition and an empty new
 * text for a deletion.
 */
#include "job/DropDownEditor.h"

#include <algorithm>

#include "job/DropDownLists.h"
#include "platform/FileIo.h"
#include "platform/ListFile.h"
#include "platform/MessageService.h"
#include "platform/RefusalTexts.h"

namespace smt::job {

using smt::platform::MsgAnswer;
using smt::platform::MsgButtons;
using smt::platform::MsgIcon;
using smt::platform::ShowMessage;

const std::vector<std::pair<std::string, std::string>>& DropDownEditor::TextTable() {
  static const std::vector<std::pair<std::string, std::string>> t = {
      {"DropDownParameter.c_DropDownParameter", "常用下拉列表参数"},
      {"DropDownParameter.c_DataAdd", "添加数据"},
      {"DropDownParameter.c_DataEdit", "修改数据"},
      {"DropDownParameter.c_DataDelete", "删除数据"},
      {"DropDownParameter.c_IDOK", "确定"},
      {"DropDownParameter.c_IDCANCEL", "取消"},
      {"DropDownParameter.c_ImportData", "导入数据"},
      {"DropDownParameter.c_EmptyData", "清空数据"},
      {"DropDownParameter.c_CheckImportData", "导入PCB文件时数据是否添加到此表单中"},
      {"DropDownParameter.c_TabList_01", "元件名称"},
      {"DropDownParameter.c_TabList_02", "元件类型"},
      {"DropDownParameter.c_TabList_03", "元件封装"},
      {"DropDownParameter.c_TabList_04", "元件角度"},
      {"DropDownParameter.c_Message_01", "添加框中没有内容 !"},
      {"DropDownParameter.c_Message_02", "列表中已存在添加项，请重新输入 !"},
      {"DropDownParameter.c_Message_03", "修改框中没有内容 !"},
      {"DropDownParameter.c_Message_04", "没有选中要修改的行 !"},
      {"DropDownParameter.c_Message_05", "元件名称重复，请修改 !"},
      {"DropDownParameter.c_Message_06", "元件类型重复，请修改 !"},
      {"DropDownParameter.c_Message_07", "元件封装重复，请修改 !"},
      {"DropDownParameter.c_Message_08", "元件角度重复，请修改 !"},
      {"DropDownParameter.c_Message_09", "没有选定要删除的项 !"},
      {"DropDownParameter.c_Message_10", "是否确定从元件清单中导入元件名称数据 ?"},
      {"DropDownParameter.c_Message_11", "导入元件名称提示"},
  };
  return t;
}

// A text callback, when set, answers every key. Otherwise the built-in table is searched, and an
// unknown key gives an empty text.
std::string DropDownEditor::Text(const std::string& key) const {
  if (text) return text(key);
  for (const auto& [k, v] : TextTable())
    if (k == key) return v;
  return {};
}

void DropDownEditor::InsertSorted(std::vector<std::string>& l, const std::string& item) {
  // upper_bound keeps the list ascending and places an item after any items equal to it.
  l.insert(std::upper_bound(l.begin(), l.end(), item), item);
}

void DropDownEditor::LoadListsFromArray(const std::vector<std::string>& array) {
  // All lists are cleared first, so an array of fewer than four strings leaves the rest empty.
  // Strings past the fourth are ignored.
  for (auto& l : lists) l.clear();
  for (size_t i = 0; i < 4 && i < array.size(); ++i) {
    lists[i] = DropDownItems(array[i]);
    std::sort(lists[i].begin(), lists[i].end());
  }
  // Indexes into the old lists no longer hold, so the selection is cleared.
  selected = -1;
}

std::vector<std::string> DropDownEditor::SaveListsToArray() const {
  std::vector<std::string> out;
  for (const auto& l : lists) {
    std::string s;
    // Every item is followed by a TAB, the last one too; an empty list gives an empty string.
    for (const auto& item : l) s += item + "\t";
    out.push_back(s);
  }
  return out;
}

// An angle must be a number (a word is refused naming the field and its
// range); 360 or more is not taken, without a message.
bool DropDownEditor::AngleAccepted(const std::string& item) const {
  const auto v = DropDownAngle(item);
  if (!v) {
    ShowMessage(smt::platform::RangeRefusalText(Text("DropDownParameter.c_TabList_04"), -kDropDownAngleMax,
                                                kDropDownAngleMax));
    return false;
  }
  // A parsed negative value is accepted here; only the upper bound is checked.
  return *v < 360;
}

bool DropDownEditor::Add(const std::string& item) {
  // `tab` indexes the lists without a check, and in Modify it also indexes the four message keys.
  auto& l = lists[static_cast<size_t>(tab)];
  if (item.empty()) {
    ShowMessage(Text("DropDownParameter.c_Message_01"));
    return false;
  }
  // A TAB would split the item into two when the list is read back.
  if (item.find('\t') != std::string::npos) return false;
  if (std::find(l.begin(), l.end(), item) != l.end()) {
    ShowMessage(Text("DropDownParameter.c_Message_02"));
    return false;
  }
  if (tab == kAngles && !AngleAccepted(item)) return false;
  // A new item goes to the top of the list, not to its sorted place.
  l.insert(l.begin(), item);
  if (panelBox) panelBox(tab, "", item);
  return true;
}

bool DropDownEditor::Modify(const std::string& item) {
  auto& l = lists[static_cast<size_t>(tab)];
  if (item.empty()) {
    ShowMessage(Text("DropDownParameter.c_Message_03"));
    return false;
  }
  if (selected < 0 || selected >= static_cast<int>(l.size())) {
    ShowMessage(Text("DropDownParameter.c_Message_04"));
    return false;
  }
  if (item.find('\t') != std::string::npos) return false;
  // The selected item itself is part of the search, so setting it to its own text is refused as a
  // duplicate.
  if (std::find(l.begin(), l.end(), item) != l.end()) {
    static const char* keys[4] = {"DropDownParameter.c_Message_05", "DropDownParameter.c_Message_06",
                                  "DropDownParameter.c_Message_07", "DropDownParameter.c_Message_08"};
    ShowMessage(Text(keys[tab]));
    return false;
  }
  if (tab == kAngles && !AngleAccepted(item)) return false;
  // The old text is copied before it is overwritten, so panelBox can be given it.
  const std::string old = l[static_cast<size_t>(selected)];
  l[static_cast<size_t>(selected)] = item;
  if (panelBox) panelBox(tab, old, item);
  selected = -1;
  return true;
}

bool DropDownEditor::Delete() {
  auto& l = lists[static_cast<size_t>(tab)];
  if (selected < 0 || selected >= static_cast<int>(l.size())) {
    ShowMessage(Text("DropDownParameter.c_Message_09"));
    return false;
  }
  // panelBox is told of the deletion before the item is erased, while its text still exists.
  if (panelBox) panelBox(tab, l[static_cast<size_t>(selected)], "");
  l.erase(l.begin() + selected);
  selected = -1;
  return true;
}

bool DropDownEditor::ImportNames(const ShownPlacements& rows) {
  // Only the names tab imports, and only after the user confirms.
  if (rows.empty() || tab != kNames) return false;
  if (ShowMessage(Text("DropDownParameter.c_Message_10"), MsgButtons::OkCancel, MsgIcon::Question,
                  Text("DropDownParameter.c_Message_11")) != MsgAnswer::Ok)
    return false;
  auto& l = lists[kNames];
  for (const auto& r : rows) {
    const std::string& name = r.record.name;
    // Empty names and names already listed are skipped, and panelBox is not told of imported
    // names. Once confirmed, the method returns true even if nothing was added.
    if (name.empty() || std::find(l.begin(), l.end(), name) != l.end()) continue;
    InsertSorted(l, name);
  }
  return true;
}

bool DropDownEditor::Store(smt::Machine& machine, const std::filesystem::path& appDir) {
  // The machine's lists are set before the file is written, so after a failed write the machine
  // still holds the new lists.
  smt::job::SetDropDownLists(machine, SaveListsToArray());
  try {
    smt::platform::ListFileContent c;
    c.rows = smt::job::DropDownLists(machine);
    smt::platform::WriteListFile(appDir / "config_dropdown.fig", c);
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return false;
  }
  return true;
}

}  // namespace smt::job
