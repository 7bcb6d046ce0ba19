/*
 * Reads, writes and reports on the eight library list files. ListFiles fixes the order in which
 * every step walks the files. LibraryLists sends each id to its holder vector, and the camera
 * table goes through the vision reader and writer. LoadLibraryLists first settles an interrupted
 * save, then resets and reads each file and collects a problem for each missing file, unreadable
 * file and refused row. SaveLibraryLists encodes every list, adds the backups, and writes them all
 * as one journaled set; DescribeListProblems turns the problems into operator text.
 */
#include "library/LibraryLists.h"

#include <ctime>
#include <system_error>
#include <utility>

#include "core/LogFile.h"
#include "core/Machine.h"
#include "job/DropDownLists.h"
#include "library/MarkRecord.h"
#include "library/NozzleRecord.h"
#include "library/PackRecord.h"
#include "platform/DamagedFileCopy.h"
#include "platform/FileCellText.h"
#include "platform/FileSet.h"
#include "platform/ListFile.h"
#include "platform/RefusalTexts.h"

namespace smt::library {

using platform::ListFileContent;

LibraryLists& LibraryLists::Of(smt::Machine& machine) { return machine.Part<LibraryLists>(); }

const std::array<ListFileInfo, kListFileCount>& ListFiles() {
  // Load and save both walk this order, and the backup loop in SaveLibraryLists pairs entry i here
  // with entry i of its own vector. Only the speed file has a leading line.
  static const std::array<ListFileInfo, kListFileCount> files = {{
      {ListFileId::Feed, "config_feed.fig", false},
      {ListFileId::Strip, "config_strip.fig", false},
      {ListFileId::Speed, "config_speed.fig", true},
      {ListFileId::Camera, "config_camera.fig", false},
      {ListFileId::Nozzle, "config_nozzle.fig", false},
      {ListFileId::Pack, "config_pack.fig", false},
      {ListFileId::Mark, "config_mark.fig", false},
      {ListFileId::DropDown, "config_dropdown.fig", false},
  }};
  return files;
}

std::vector<std::string>* LibraryLists::TextRows(ListFileId id) {
  // The const overload holds the one switch; this overload only removes the const from the pointer
  // it returns.
  return const_cast<std::vector<std::string>*>(std::as_const(*this).TextRows(id));
}

const std::vector<std::string>* LibraryLists::TextRows(ListFileId id) const {
  switch (id) {
    case ListFileId::Feed: return &feedLines;
    case ListFileId::Strip: return &stripRows;
    case ListFileId::Speed: return &speedRows;
    // The camera table has no text holder, so RowTexts and SetRowTexts handle Camera before they
    // ask for one.
    case ListFileId::Camera: return nullptr;
    case ListFileId::Nozzle: return &nozzleRows;
    case ListFileId::Pack: return &packRows;
    case ListFileId::Mark: return &markRows;
    case ListFileId::DropDown: return &dropDownLists;
  }
  // Reached only for a value outside the enumerators: RowTexts then gives an empty list and
  // SetRowTexts drops the rows.
  return nullptr;
}

std::vector<std::string> LibraryLists::RowTexts(ListFileId id) const {
  if (id == ListFileId::Camera) return vision::CameraRowTexts(cameraRows);
  const auto* rows = TextRows(id);
  return rows ? *rows : std::vector<std::string>{};
}

void LibraryLists::SetRowTexts(ListFileId id, std::vector<std::string> rows) {
  if (id == ListFileId::Camera) {
    cameraRows = vision::ReadCameraRows(rows, "config_camera.fig");
    return;
  }
  if (auto* held = TextRows(id)) *held = std::move(rows);
}

namespace {

// Local time as "%Y%m%d-%H%M%S", 15 characters, well inside the 32-byte buffer; localtime_r leaves
// no shared static result behind.
std::string TimeStamp() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

// The rows of a list that its row reader refuses (the feeder table's lines
// are read by the feeder list itself).
std::vector<platform::FileCellError> RowRefusals(ListFileId id, const std::vector<std::string>& rows) {
  // Strip, speed and camera rows are not checked here, so those files only ever give whole-file
  // problems.
  switch (id) {
    case ListFileId::Pack: return library::CheckPackLines(rows);
    case ListFileId::Mark: return library::CheckMarkLines(rows);
    case ListFileId::Nozzle: return library::CheckNozzleLines(rows);
    case ListFileId::DropDown: return job::CheckDropDownLines(rows);
    default: return {};
  }
}

}  // namespace

std::vector<ListLoadProblem> LoadLibraryLists(const std::filesystem::path& appDir, LibraryLists& lists) {
  std::vector<ListLoadProblem> problems;
  // A save that was interrupted is completed or undone first.
  try {
    // A failure here is logged only, and the files are then read as they stand.
    FinishLibraryListsSave(appDir);
  } catch (const std::exception& e) {
    CLogFile::Instance().Write(true, "library lists: an interrupted save could not be completed: %s", e.what());
  }
  for (const ListFileInfo& info : ListFiles()) {
    std::filesystem::path path = appDir / info.name;
    // Each holder, its damaged flag and the speed leading line are reset first, so a missing or
    // unreadable file leaves an empty list rather than the earlier contents.
    lists.SetRowTexts(info.id, {});
    lists.fromDamagedFile[static_cast<size_t>(info.id)] = false;
    if (info.hasLeading) lists.speedUsageLine.clear();
    std::error_code ec;
    // An error while checking counts as missing; that problem has no line and no kept-aside path.
    if (!std::filesystem::exists(path, ec)) {
      problems.push_back({info.name, "the file is missing", "", 0, "", true, std::nullopt});
      continue;
    }
    try {
      ListFileContent c = platform::ReadListFile(path, info.hasLeading);
      // The rows are checked before they are moved into the holder, because the move empties
      // c.rows.
      const std::vector<platform::FileCellError> refused = RowRefusals(info.id, c.rows);
      lists.SetRowTexts(info.id, std::move(c.rows));
      if (info.hasLeading) lists.speedUsageLine = c.leading.value_or("");
      if (!refused.empty()) {
        // Refused rows are still stored as they were. One damaged copy per file is shared by the
        // problems of all its refused lines.
        lists.MarkDamaged(info.id);
        const std::string copy = platform::KeepDamagedCopy(path);
        for (const platform::FileCellError& e : refused) {
          CLogFile::Instance().Write(true, "list file %s, line %d not used: %s", info.name, e.line(), e.what());
          problems.push_back({info.name, e.what(), copy, e.line(), e.field(), false, e});
        }
      }
    } catch (const std::exception& e) {
      // The holder stays empty from the reset above. If the rename fails, keptAsidePath stays
      // empty and the file keeps its name.
      ListLoadProblem p{info.name, e.what(), "", 0, "", false, std::nullopt};
      lists.MarkDamaged(info.id);
      std::filesystem::path aside = path;
      aside += ".damaged-" + TimeStamp();
      std::filesystem::rename(path, aside, ec);
      if (!ec) p.keptAsidePath = aside.string();
      CLogFile::Instance().Write(true, "list file %s not loaded: %s", info.name, e.what());
      problems.push_back(std::move(p));
    }
  }
  return problems;
}

std::filesystem::path LibraryListsJournal(const std::filesystem::path& appDir) {
  return appDir / "config_lists.journal";
}

namespace {
// Every file of the set: the eight lists and their backups.
std::vector<std::filesystem::path> ListSetFiles(const std::filesystem::path& appDir) {
  std::vector<std::filesystem::path> files;
  // 16 paths: the eight main files, then the eight backups in the same order.
  for (const ListFileInfo& info : ListFiles()) files.push_back(appDir / info.name);
  for (const ListFileInfo& info : ListFiles()) files.push_back(appDir / "ConfigBackup" / info.name);
  return files;
}
}  // namespace

void FinishLibraryListsSave(const std::filesystem::path& appDir) {
  platform::FinishFileSet(LibraryListsJournal(appDir), ListSetFiles(appDir));
}

void SaveLibraryLists(const std::filesystem::path& appDir, const LibraryLists& lists) {
  std::filesystem::path backup = appDir / "ConfigBackup";
  std::error_code ec;
  // Errors here are ignored; a folder that could not be made shows up when the set is written.
  std::filesystem::create_directories(backup, ec);
  // The eight lists and their backups change as one set: a save that is
  // interrupted leaves every old file or every new one.
  std::vector<platform::FileSetItem> files;
  for (const ListFileInfo& info : ListFiles()) {
    ListFileContent c;
    if (info.hasLeading) c.leading = lists.speedUsageLine;
    c.rows = lists.RowTexts(info.id);
    files.push_back({appDir / info.name, platform::EncodeListFile(c)});
  }
  files.reserve(2 * files.size());
  // For example, a pack file with one refused row gives 8 main entries and 7 backups. The bytes
  // are copied out before push_back because push_back adds to this same vector.
  for (size_t i = 0; i < ListFiles().size(); ++i) {
    // The backup of a damaged file stays the last good copy.
    if (lists.FromDamagedFile(ListFiles()[i].id)) continue;
    std::vector<uint8_t> bytes = files[i].bytes;
    files.push_back({backup / ListFiles()[i].name, std::move(bytes)});
  }
  // Every main file and backup in the vector is written through the one journal.
  platform::WriteFileSet(LibraryListsJournal(appDir), files);
}

namespace {
// A field of the package, mark, nozzle and drop-down lists as the window's
// language names it ("angle N" of the drop-down angles by its number; the
// reader's name where the language file has none).
std::string ListFieldCaption(const std::string& field) {
  // "angle 12" passes the digit test and fills "12" into the angle text. "angle " alone or "angle
  // x" falls through to the key "ListField.angle_x".
  static const std::string angle = "angle ";
  if (field.size() > angle.size() && field.compare(0, angle.size(), angle) == 0 &&
      field.find_first_not_of("0123456789", angle.size()) == std::string::npos)
    return platform::FillText(platform::WindowText("LibraryFieldsConfig", "ListField.angle", "角度 %1"),
                              {field.substr(angle.size())});
  // Spaces become underscores, so "pack width" looks up "ListField.pack_width", and the field name
  // itself is the fallback text.
  std::string key = "ListField." + field;
  for (char& c : key)
    if (c == ' ') c = '_';
  return platform::WindowText("LibraryFieldsConfig", key, field);
}
}  // namespace

std::string DescribeListProblems(const std::vector<ListLoadProblem>& problems) {
  using platform::WindowText;
  std::string text;
  // With lines true the section takes per-line problems (line > 0), otherwise whole-file ones. Its
  // heading goes in only before its first problem, after a blank line when text already holds
  // something.
  auto section = [&](bool lines, const std::string& heading) {
    bool any = false;
    for (const auto& p : problems) {
      if ((p.line > 0) != lines) continue;
      if (!any) text += std::string(text.empty() ? "" : "\r\n\r\n") + heading;
      any = true;
      // A refused cell gets the refusal text with the field's caption; other problems give the
      // file name and say whether it is missing or damaged.
      std::string said =
          p.cell ? platform::FileCellRefusalText(*p.cell, ListFieldCaption(p.cell->field()))
                 : p.file + ": " +
                       (p.missing ? WindowText("LibraryListsConfig", "LibraryLists.c_FileMissing", "文件不存在")
                                  : WindowText("LibraryListsConfig", "LibraryLists.c_FileDamaged", "文件已损坏或无法读取"));
      if (!p.keptAsidePath.empty())
        said = platform::FillText(WindowText("LibraryListsConfig", "LibraryLists.c_KeptAs", "%1（已保留为“%2”）"),
                                  {said, p.keptAsidePath});
      text += "\r\n" + said;
    }
  };
  // Whole-file problems come before line problems; with no problems the result is empty.
  section(false, WindowText("LibraryListsConfig", "LibraryLists.c_FilesNotLoaded", "以下库文件未能读入，相应列表为空："));
  section(true, WindowText("LibraryListsConfig", "LibraryLists.c_LinesNotRead",
                           "以下库文件的行未能读入，已原样保留，不使用："));
  return text;
}

}  // namespace smt::library
