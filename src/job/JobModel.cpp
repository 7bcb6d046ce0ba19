#include "job/JobModel.h"
#include "platform/FileCellText.h"

#include <algorithm>
#include <cstring>

#include "job/JobFileError.h"
#include "job/WorkRecords.h"
#include "platform/Archive.h"
#include "platform/FileCell.h"

namespace smt::job {

namespace {

// The same record to the last kept text and bits of its number cells (the
// record's == looks at a plain cell's form alone).
bool SameForm(const CellForm& a, const CellForm& b) {
  return a.decimals == b.decimals && a.text == b.text && a.readBits == b.readBits;
}
// A shown row copied from its record and not edited since holds the same
// words as the record (its texts shared, see CellText::ShareFrom): such a
// row is known to be the same without looking field by field.
bool SameRecord(const PlacementRecord& a, const PlacementRecord& b) {
  if (std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof a) == 0) return true;
  return a == b && SameForm(a.serialForm, b.serialForm) && SameForm(a.xForm, b.xForm) && SameForm(a.yForm, b.yForm) &&
         SameForm(a.angleForm, b.angleForm) && SameForm(a.headForm, b.headForm);
}

}  // namespace

void JobModel::StoreShownRows() {
  PcbRecord* rec = pcbs.Find(shownPcbName);
  if (!rec) return;
  if (rec->m_Parts.size() == placementRows.size()) {
    // As many rows as the record holds (the rows it was shown from, edited
    // or not): a record the list changed is stored where it is.
    for (size_t i = 0; i < placementRows.size(); ++i)
      if (!SameRecord(placementRows[i].record, rec->m_Parts[i])) rec->m_Parts[i] = placementRows[i].record;
    return;
  }
  rec->m_Parts.clear();
  rec->m_Parts.reserve(placementRows.size());
  for (const auto& row : placementRows) rec->m_Parts.push_back(row.record);
}

void JobModel::ShowRecord(int index) { ShowRecordWith(index, nullptr); }

void JobModel::ShowRecordWith(int index, ShownBoardRows* made) {
  if (index < 0 || index >= pcbs.Count()) return;
  const PcbRecord& rec = pcbs.m_Records[static_cast<size_t>(index)];
  placementRows.clear();
  if (made && made->index == index && made->rows.size() == rec.m_Parts.size()) {
    placementRows = std::move(made->rows);
    made->index = -1;
  } else {
    FillShownPlacements(rec.m_Parts, placementRows);
  }
  shownPcbName = rec.m_strName;
  NotifyRows(RowKind::Placement);
  if (onLoadCurrentBoard) onLoadCurrentBoard(index, rec);
}

bool JobModel::ApplyCurrentRecord() {
  if (pcbs.FindPcbIndex(pcbs.m_strCurPcbName) < 0) return false;
  StoreShownRows();
  ShowRecord(pcbs.FindPcbIndex(pcbs.m_strCurPcbName));
  return true;
}

void JobModel::ClearPlacementList() {
  placementRows.clear();
  shownPcbName.clear();
  NotifyRows(RowKind::Placement);
}

namespace {

// The rows' lines, each row that still writes the text a kept line's row
// wrote given that line back (each kept line once).
template <class Rows, class LineOf>
std::vector<std::string> StoreRows(const Rows& rows, const std::vector<std::pair<std::string, std::string>>& kept,
                                   LineOf lineOf) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows) out.push_back(lineOf(r.record));
  if (kept.empty()) return out;
  std::vector<bool> used(kept.size());
  for (auto& text : out)
    for (size_t k = 0; k < kept.size(); ++k)
      if (!used[k] && kept[k].first == text) {
        text = kept[k].second;
        used[k] = true;
        break;
      }
  return out;
}

// The lines whose rows write them otherwise, with the text their row writes
// (`rows[i]` the row read from `lines[i]`).
template <class Rows, typename LineOf>
std::vector<std::pair<std::string, std::string>> KeepLines(const std::vector<std::string>& lines, const Rows& rows,
                                                           int cells, LineOf lineOf) {
  std::vector<std::pair<std::string, std::string>> kept;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    // A line of exactly the row's cells, each followed by a TAB, is what
    // its row writes: nothing to keep, and no line to write to know it.
    if (!l.empty() && l.back() == '\t' && CountTabs(l) == cells) continue;
    if (std::string text = lineOf(rows[i].record); text != l) kept.emplace_back(std::move(text), l);
  }
  return kept;
}

std::string DispenseLineOf(const DispensePoint& p) { return DispenseLine(p); }
std::string DrillLineOf(const DrillRecord& d) { return DrillLine(d); }

// Room for a side file's line in the file: most lines take well under
// this; a longer one makes the block grow.
constexpr size_t kRowRoomGuess = 192;

// A side file's bytes (the same as EncodeRowFile of StoreRows' lines),
// formatted straight from the rows into the file's block (from `room` when
// given, the one of the last save when it fits), each line through one
// string used for all of them. With `file`, each line is checked as the
// open checks it (naming `file`) before it goes into the block: a row's
// own line whose number cells are all plain is not read again (see
// CheckDispenseLine); a kept line is. (A string for each line and a list
// of them, every line read again and copied into the file, were most of a
// small job's save.)
template <class Rows, class AppendLine, class CheckOwn, class CheckRead>
FileBytes RowFileBytes(const Rows& rows, const std::vector<std::pair<std::string, std::string>>& kept,
                       AppendLine appendLine, const std::string* file, CheckOwn checkOwn, CheckRead checkRead,
                       SaveRoom* room) {
  size_t cap = 0;
  auto take = [&](size_t bytes) {
    if (room) return room->Take(bytes, &cap);
    cap = bytes;
    return std::shared_ptr<uint8_t[]>(smt::platform::NewByteBlock(bytes));
  };
  std::shared_ptr<uint8_t[]> block = take(4 + rows.size() * kRowRoomGuess);
  const auto n = static_cast<uint32_t>(rows.size());
  for (int b = 0; b < 4; ++b) block[b] = static_cast<uint8_t>(n >> (8 * b));
  size_t at = 4;
  std::vector<bool> used(kept.size());
  std::string line;
  for (size_t i = 0; i < rows.size(); ++i) {
    line.clear();
    appendLine(line, rows[i].record);
    const std::string* written = &line;
    for (size_t k = 0; k < kept.size(); ++k)
      if (!used[k] && kept[k].first == line) {
        written = &kept[k].second;
        used[k] = true;
        break;
      }
    if (file) {
      const int lineNumber = static_cast<int>(i + 1);
      if (written == &line) checkOwn(rows[i].record, line, *file, lineNumber);
      else checkRead(*written, *file, lineNumber);
    }
    const size_t need = smt::platform::ArchiveStringBound(written->size());
    if (cap - at < need) {
      std::shared_ptr<uint8_t[]> grown = take(std::max(2 * cap, at + need + cap / 2));
      std::memcpy(grown.get(), block.get(), at);
      block = std::move(grown);
    }
    at += smt::platform::PutArchiveString(*written, block.get() + at);
  }
  return FileBytes(std::shared_ptr<const uint8_t[]>(std::move(block)), at);
}

void CheckReadDispenseLine(std::string_view line, std::string_view file, int lineNumber) {
  std::vector<std::string_view> cells;
  platform::SplitTabCellViews(line, cells);
  ReadDispensePoint(platform::CellReader(file, lineNumber, cells));
}

void CheckReadDrillLine(std::string_view line, std::string_view file, int lineNumber) {
  std::vector<std::string_view> cells;
  platform::SplitTabCellViews(line, cells);
  ReadDrillRecord(platform::CellReader(file, lineNumber, cells));
}

}  // namespace

std::optional<FileBytes> JobModel::DispenseFileBytes(const std::string* checkAs) {
  if (dispenseRows.empty()) return std::nullopt;
  return RowFileBytes(dispenseRows, dispenseKept_, AppendDispenseLine, checkAs, CheckDispenseLine,
                      CheckReadDispenseLine, &dispenseRoom_);
}

std::optional<FileBytes> JobModel::DrillFileBytes(const std::string* checkAs) const {
  if (drillRows.empty()) return std::nullopt;
  return RowFileBytes(drillRows, drillKept_, AppendDrillLine, checkAs, CheckDrillLine, CheckReadDrillLine, nullptr);
}

std::vector<std::string> JobModel::StoreDispenseLines() const {
  return StoreRows(dispenseRows, dispenseKept_, [](const DispensePoint& p) { return DispenseLine(p); });
}

std::vector<std::string> JobModel::StoreDrillLines() const {
  return StoreRows(drillRows, drillKept_, [](const DrillRecord& d) { return DrillLine(d); });
}

void JobModel::LoadDispenseLines(const std::vector<std::string>& lines) {
  dispenseRows.clear();
  dispenseRows.reserve(lines.size());
  for (const auto& l : lines) dispenseRows.push_back(ShownDispenseOf(l));
  dispenseKept_ = KeepLines(lines, dispenseRows, kDispenseCells, DispenseLineOf);
  NotifyRows(RowKind::Dispense);
  SetVisible(runSelect == 1 || runSelect == 2 ? VisibleList::Dispense : VisibleList::Placement);
}

void JobModel::LoadDrillLines(const std::vector<std::string>& lines) {
  drillRows.clear();
  drillRows.reserve(lines.size());
  for (const auto& l : lines) drillRows.push_back(ShownDrillOf(l));
  drillKept_ = KeepLines(lines, drillRows, kDrillCells, DrillLineOf);
  NotifyRows(RowKind::Drill);
  SetVisible(VisibleList::Drill);
}

JobFileContent JobModel::ToContent(int machineType) {
  StoreShownRows();
  JobFileContent c;
  c.curPcbName = pcbs.m_strCurPcbName;
  c.pcbCount = static_cast<uint32_t>(pcbs.Count());
  c.pcbLines = pcbs.SaveToLines();
  c.dispenseLines = StoreDispenseLines();
  if (machineType == kMachineDrill) c.drillLines = StoreDrillLines();
  if (machineType == kMachineLampDispenser && getLampRows) c.lampRows = getLampRows();
  return c;
}

JobFileBytes JobModel::SideFileBytes(int machineType) {
  StoreShownRows();
  JobFileContent lamp;
  if (machineType == kMachineLampDispenser && getLampRows) lamp.lampRows = getLampRows();
  JobFileBytes f = EncodeJobFiles(lamp, machineType);
  f.dispense = DispenseFileBytes(nullptr);
  if (machineType == kMachineDrill) f.drill = DrillFileBytes(nullptr);
  return f;
}

JobFileBytes JobModel::EncodeFiles(int machineType) {
  JobFileBytes f = SideFileBytes(machineType);
  f.job = EncodeJobTable(pcbs, nullptr, &saveRoom_);
  return f;
}

JobFileBytes JobModel::SaveFiles(const std::filesystem::path& jobPath, int machineType) {
  StoreShownRows();
  JobFileContent lamp;
  if (machineType == kMachineLampDispenser && getLampRows) lamp.lampRows = getLampRows();
  // Nothing is written that the open would refuse: the same checks as the
  // open, with the same ranges, before any file changes (the side files'
  // lines as they are formatted).
  const JobFileNames names = JobFileNames::Of(jobPath);
  pcbs.CheckOpensAgain(names.job);
  std::optional<FileBytes> dispense, drill;
  try {
    dispense = DispenseFileBytes(&names.dispense);
    if (machineType == kMachineDrill) drill = DrillFileBytes(&names.drill);
    if (lamp.lampRows) CheckLampRows(*lamp.lampRows, names.lamp);
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field(), e.text(), smt::platform::FileCellRefusalText(e));
  }
  JobFileBytes sides = EncodeJobFiles(lamp, machineType);
  sides.dispense = std::move(dispense);
  sides.drill = std::move(drill);
  return WriteJobFiles(jobPath, pcbs, std::move(sides), machineType, &saveRoom_);
}

void JobModel::ApplyContent(const JobFileContent& c, int machineType, const JobFileNames& names) {
  // Build everything first: a throw here leaves the open job untouched.
  ApplyTable(PcbTable::FromLines(c.curPcbName, c.pcbCount, c.pcbLines, names.job), c, machineType, names);
}

void JobModel::ApplyTable(PcbTable table, const JobFileContent& c, int machineType, const JobFileNames& names) {
  ApplyTableWith(std::move(table), c, machineType, names, nullptr, nullptr);
}

void JobModel::ApplyOpened(OpenedJobFiles& opened, int machineType, const JobFileNames& names) {
  ApplyTableWith(std::move(opened.table), opened.sides, machineType, names, &opened.dispenseRows, &opened.shownRows);
}

void JobModel::ApplyTableWith(PcbTable table, const JobFileContent& c, int machineType, const JobFileNames& names,
                              std::optional<MadeDispenseRows>* made, ShownBoardRows* shownRows) {
  const bool drillMachine = machineType == kMachineDrill;
  ShownDispenses dis;
  ShownDrills drill;
  // Rows made where the file was read, under the name a refusal gives it.
  MadeDispenseRows* const madeDis =
      c.dispenseLines && made && *made && (*made)->file == names.dispense ? &**made : nullptr;
  try {
    // Every number of the side files is checked before anything changes,
    // as their rows are read.
    if (madeDis) {
      if (madeDis->refusal) std::rethrow_exception(madeDis->refusal);
      dis = std::move(madeDis->rows);
    } else if (c.dispenseLines) {
      dis = ShownDispensesOfLines(*c.dispenseLines, names.dispense);
    }
    if (drillMachine && c.drillLines) drill = ShownDrillsOfLines(*c.drillLines, names.drill);
    if (machineType == kMachineLampDispenser && c.lampRows) CheckLampRows(*c.lampRows, names.lamp);
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field(), e.text());
  }

  pcbs = std::move(table);
  placementRows.clear();
  shownPcbName.clear();
  const int shown = pcbs.ShownIndexAfterLoad();
  if (shown >= 0)
    ShowRecordWith(shown, shownRows);
  else
    NotifyRows(RowKind::Placement);
  // A job without a side file has no such rows: the lists of the job that
  // was open before are not carried over.
  dispenseRows = std::move(dis);
  dispenseKept_ = c.dispenseLines ? KeepLines(*c.dispenseLines, dispenseRows, kDispenseCells, DispenseLineOf) : KeptLines{};
  NotifyRows(RowKind::Dispense);
  VisibleList v = (!dispenseRows.empty() && (runSelect == 1 || runSelect == 2)) ? VisibleList::Dispense
                                                                                : VisibleList::Placement;
  if (drillMachine) {
    drillRows = std::move(drill);
    drillKept_ = c.drillLines ? KeepLines(*c.drillLines, drillRows, kDrillCells, DrillLineOf) : KeptLines{};
    NotifyRows(RowKind::Drill);
    if (!drillRows.empty()) v = VisibleList::Drill;
  }
  SetVisible(v);
  if (machineType == kMachineLampDispenser && c.lampRows && setLampRows) setLampRows(*c.lampRows);
}

void JobModel::Clear() {
  pcbs.FreePcbList();
  // The lists' memory goes back too: an empty job holds none, and the next
  // job opened does not wait to give back this one's.
  ShownPlacements().swap(placementRows);
  ShownDispenses().swap(dispenseRows);
  ShownDrills().swap(drillRows);
  KeptLines().swap(dispenseKept_);
  KeptLines().swap(drillKept_);
  shownPcbName.clear();
  NotifyRows(RowKind::Placement);
  NotifyRows(RowKind::Dispense);
  NotifyRows(RowKind::Drill);
}

PcbOpResult JobModel::PasteCurrentBoard() {
  StoreShownRows();
  return pcbs.PasteCurrent();
}

PcbOpResult JobModel::RenameCurrentBoard(const std::string& newName, const std::string& note) {
  const std::string old = pcbs.m_strCurPcbName;
  PcbOpResult r = pcbs.RenameCurrent(newName, note);
  if (r == PcbOpResult::Ok && !shownPcbName.empty() && shownPcbName == old) shownPcbName = newName;
  return r;
}

PcbOpResult JobModel::DeleteCurrentBoard() {
  const std::string old = pcbs.m_strCurPcbName;
  PcbOpResult r = pcbs.DeleteCurrent();
  if (r == PcbOpResult::Ok && shownPcbName == old) shownPcbName.clear();
  return r;
}

void JobModel::TransformShownBoard(BoardTransform t, bool withCopy, const std::string& firstTag,
                                   const std::string& secondTag) {
  TransformRows(placementRows, t, withCopy, firstTag, secondTag);
  NotifyRows(RowKind::Placement);
}

bool JobModel::MergeShownPanels() {
  const int index = pcbs.FindPcbIndex(shownPcbName);
  if (shownPcbName.empty() || index < 0) return false;
  PcbRecord& rec = pcbs.m_Records[static_cast<size_t>(index)];
  MergePanelRows(placementRows, rec.m_nRows, rec.m_nCols, rec.m_dRowSpace, rec.m_dColSpace);
  rec.m_nRows = 1;
  rec.m_nCols = 1;
  // The grid keeps its first board so that it still matches the 1 x 1 size.
  if (rec.m_PanelGrid.size() > 1) rec.m_PanelGrid.resize(1);
  if (!rec.m_PanelGrid.empty() && rec.m_PanelGrid[0].size() > 2) rec.m_PanelGrid[0].resize(2);
  NotifyRows(RowKind::Placement);
  if (onLoadCurrentBoard) onLoadCurrentBoard(index, rec);
  return true;
}

}  // namespace smt::job
