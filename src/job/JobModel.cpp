#include "job/JobModel.h"

#include "job/JobFileError.h"
#include "job/WorkRecords.h"
#include "platform/FileCell.h"

namespace smt::job {

namespace {

// The same record to the last kept text and bits of its number cells (the
// record's == looks at a plain cell's form alone).
bool SameForm(const CellForm& a, const CellForm& b) {
  return a.decimals == b.decimals && a.text == b.text && a.readBits == b.readBits;
}
bool SameRecord(const PlacementRecord& a, const PlacementRecord& b) {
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

void JobModel::ShowRecord(int index) {
  if (index < 0 || index >= pcbs.Count()) return;
  const PcbRecord& rec = pcbs.m_Records[static_cast<size_t>(index)];
  placementRows.clear();
  placementRows.reserve(rec.m_Parts.size());
  // The records read from the file share their board's text store: its
  // holds for them are counted at once, not one by one.
  CellTextStore* const store = rec.m_Parts.empty() ? nullptr : rec.m_Parts.front().texts.store();
  if (store) {
    const size_t all = rec.m_Parts.size();
    store->Hold(all);
    size_t given = 0;
    struct DropUnused {
      CellTextStore* store;
      size_t all;
      const size_t& given;
      ~DropUnused() {
        if (all > given) store->Drop(all - given);
      }
    } dropUnused{store, all, given};
    for (const auto& p : rec.m_Parts) {
      if (p.texts.store() == store) {
        // Given out before the copy: a copy that throws drops it itself.
        ++given;
        placementRows.emplace_back(p, CellTextHold::Counted(store));
      } else {
        placementRows.emplace_back(p);
      }
    }
  } else {
    for (const auto& p : rec.m_Parts) placementRows.emplace_back(p);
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

}  // namespace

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
  JobFileContent sides;
  sides.dispenseLines = StoreDispenseLines();
  if (machineType == kMachineDrill) sides.drillLines = StoreDrillLines();
  if (machineType == kMachineLampDispenser && getLampRows) sides.lampRows = getLampRows();
  return EncodeJobFiles(sides, machineType, &dispenseRoom_);
}

JobFileBytes JobModel::EncodeFiles(int machineType) {
  JobFileBytes f = SideFileBytes(machineType);
  f.job = EncodeJobTable(pcbs, nullptr, &saveRoom_);
  return f;
}

JobFileBytes JobModel::SaveFiles(const std::filesystem::path& jobPath, int machineType) {
  StoreShownRows();
  JobFileContent sides;
  sides.dispenseLines = StoreDispenseLines();
  if (machineType == kMachineDrill) sides.drillLines = StoreDrillLines();
  if (machineType == kMachineLampDispenser && getLampRows) sides.lampRows = getLampRows();
  // Nothing is written that the open would refuse: the same checks as the
  // open, with the same ranges, before any file changes.
  const JobFileNames names = JobFileNames::Of(jobPath);
  pcbs.CheckOpensAgain(names.job);
  try {
    if (sides.dispenseLines && !sides.dispenseLines->empty()) CheckDispenseLines(*sides.dispenseLines, names.dispense);
    if (sides.drillLines && !sides.drillLines->empty()) CheckDrillLines(*sides.drillLines, names.drill);
    if (sides.lampRows) CheckLampRows(*sides.lampRows, names.lamp);
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field());
  }
  return WriteJobFiles(jobPath, pcbs, EncodeJobFiles(sides, machineType, &dispenseRoom_), machineType, &saveRoom_);
}

void JobModel::ApplyContent(const JobFileContent& c, int machineType, const JobFileNames& names) {
  // Build everything first: a throw here leaves the open job untouched.
  ApplyTable(PcbTable::FromLines(c.curPcbName, c.pcbCount, c.pcbLines, names.job), c, machineType, names);
}

void JobModel::ApplyTable(PcbTable table, const JobFileContent& c, int machineType, const JobFileNames& names) {
  const bool drillMachine = machineType == kMachineDrill;
  ShownDispenses dis;
  ShownDrills drill;
  try {
    // Every number of the side files is checked before anything changes,
    // as their rows are read.
    if (c.dispenseLines) dis = ShownDispensesOfLines(*c.dispenseLines, names.dispense);
    if (drillMachine && c.drillLines) drill = ShownDrillsOfLines(*c.drillLines, names.drill);
    if (machineType == kMachineLampDispenser && c.lampRows) CheckLampRows(*c.lampRows, names.lamp);
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field());
  }

  pcbs = std::move(table);
  placementRows.clear();
  shownPcbName.clear();
  const int shown = pcbs.ShownIndexAfterLoad();
  if (shown >= 0)
    ShowRecord(shown);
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
  placementRows.clear();
  dispenseRows.clear();
  drillRows.clear();
  dispenseKept_.clear();
  drillKept_.clear();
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
