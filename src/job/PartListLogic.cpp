/*
 * Carries out the part list's commands on the open job's three row lists. It keeps a selection per
 * list, handles clicks that toggle the place and dispense flags, finds and compares rows,
 * refreshes placement rows from the machine's feeder tables, sorts, reassigns feeders and imports
 * drill CSV. It also adds, modifies, deletes and copies rows through the view's editor dialogs,
 * and marks the run's progress. Each list's ListState holds its selection vector, the clicked row
 * (testRow) that most commands act on, the copied row and the focus. SyncSelection and
 * InsertRow/EraseRow keep selection index i naming row i. Commands that change rows end with
 * Notify so the view redraws.
 */
#include "job/PartListLogic.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <numeric>

#include "core/MachineState.h"
#include "job/PartListTexts.h"
#include "job/WorkRecords.h"
#include "platform/FileCell.h"
#include "platform/MessageService.h"
#include "platform/TextCodec.h"
#include "settings/SettingsStores.h"

namespace smt::job {

using smt::platform::MsgAnswer;
using smt::platform::MsgButtons;
using smt::platform::MsgIcon;
using smt::platform::ShowMessage;

// Local time as year-month-day, two spaces, then hour:minute:second, with no zero padding.
// WriteSmtRow uses it for the time cell when no timeStamp hook is set.
std::string RowTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%d-%d  %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
  return buf;
}

// Machine type to the highest head number a row may use. Unlisted types give 0, which makes
// OnUpdate skip the head check. Example: type 6 gives 4, so a row with head 5 is refused.
int HeadLimitOfType(int t) {
  switch (t) {
    case 0: case 1: return 1;
    case 2: case 5: case 10: return 2;
    case 3: case 4: case 6: return 4;
    case 7: case 8: return 8;
    default: return 0;
  }
}

namespace {

// Cell `k` of a list's record set as the operator or a command gives it.
void SetCell(DispensePoint& r, int k, const std::string& text) { SetDispenseCell(r, k, text); }
void SetCell(DrillRecord& r, int k, const std::string& text) { SetDrillCell(r, k, text); }
void SetCell(PlacementRecord& r, int k, const std::string& text) { SetShownPlacementCell(r, k, text); }
void SetYesNo(PlacementRecord& r, int k, bool yes) { SetPlacementFlag(r, k, yes); }
std::string Int(int v) { return std::to_string(v); }

// Text before the first "/" (false when there is none).
bool BeforeSlash(const std::string& s, std::string& out) {
  const auto p = s.find('/');
  if (p == std::string::npos) return false;
  out = s.substr(0, p);
  return true;
}

// Exact match on the feeder number, first hit wins. The pointer points into `rows`, so callers
// keep the vector alive in a local while they use it.
const FeederRowView* FindFeeder(const std::vector<FeederRowView>& rows, const std::string& number) {
  for (const auto& r : rows)
    if (r.Number() == number) return &r;
  return nullptr;
}

// The vision cell of a row from a feeder of the current group, as the row
// writer decides it: the camera cell, then flying centring "Yes" wins.
void VisionFromGroupFeeder(PlacementRecord& row, const FeederRowView& f) {
  // Example: camera "No/…" and fly "Yes/…" give vision yes. A fly value other than "Yes" never
  // clears the flag, and a camera cell without "/" leaves it as it was.
  std::string t;
  if (BeforeSlash(f.Camera(), t)) SetYesNo(row, kSmtVision, t == "Yes");
  if (BeforeSlash(f.Fly(), t) && t == "Yes") SetYesNo(row, kSmtVision, true);
}

}  // namespace

// Keeps references only, so the machine and the job must outlive this object.
PartListLogic::PartListLogic(smt::Machine& machine, JobModel& j) : job(j), machine_(machine) {}

int PartListLogic::RowCount(RowKind k) const {
  switch (k) {
    case RowKind::Placement: return static_cast<int>(job.placementRows.size());
    case RowKind::Dispense: return static_cast<int>(job.dispenseRows.size());
    default: return static_cast<int>(job.drillRows.size());
  }
}

// The map is read under the same mutex that SetTexts takes. A key missing from the loaded texts
// falls back to the built-in text.
std::string PartListLogic::Text(const std::string& key) const {
  std::lock_guard lk(textsMutex_);
  const auto it = texts_.find(key);
  return it == texts_.end() ? PartListBuiltinText(key) : it->second;
}

void PartListLogic::SetTexts(std::map<std::string, std::string> texts) {
  std::lock_guard lk(textsMutex_);
  texts_ = std::move(texts);
}

// The machine type is loaded anew on each call, so two calls in one command may differ if it is
// changed meanwhile.
int PartListLogic::Type() const { return machine_.machineType.load(); }

// --- selection ---

void PartListLogic::SyncSelection(RowKind k) {
  // Grows with unselected entries or drops trailing entries to match the row count. It runs before
  // every selection write, so rows loaded or changed elsewhere still line up with their flags.
  auto& s = State(k).selected;
  s.resize(static_cast<size_t>(RowCount(k)), false);
}

bool PartListLogic::IsSelected(RowKind k, int row) const {
  // Reads without syncing: a row past the vector's end counts as unselected.
  const auto& s = states_[static_cast<int>(k)].selected;
  return row >= 0 && row < static_cast<int>(s.size()) && s[static_cast<size_t>(row)];
}

void PartListLogic::Select(RowKind k, int row, bool on) {
  SyncSelection(k);
  auto& s = State(k).selected;
  if (row >= 0 && row < static_cast<int>(s.size())) s[static_cast<size_t>(row)] = on;
}

void PartListLogic::SelectOnly(RowKind k, int row) {
  SyncSelection(k);
  auto& s = State(k).selected;
  // Clears first, so the given row ends up the only selected one. An out-of-range row leaves
  // nothing selected.
  std::fill(s.begin(), s.end(), false);
  Select(k, row, true);
}

int PartListLogic::SelectedCount(RowKind k) const {
  const auto& s = states_[static_cast<int>(k)].selected;
  return static_cast<int>(std::count(s.begin(), s.end(), true));
}

int PartListLogic::FirstSelected(RowKind k) const {
  const auto& s = states_[static_cast<int>(k)].selected;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i]) return static_cast<int>(i);
  return -1;
}

std::vector<int> PartListLogic::SelectedRows(RowKind k) const {
  std::vector<int> out;
  const auto& s = states_[static_cast<int>(k)].selected;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i]) out.push_back(static_cast<int>(i));
  return out;
}

// Runs of consecutive selected rows as inclusive pairs. Example: flags 0,1,1,0,1 give {1,2} and
// {4,4}.
std::vector<std::pair<int, int>> PartListLogic::SelectedRanges(RowKind k) const {
  std::vector<std::pair<int, int>> out;
  const auto& s = states_[static_cast<int>(k)].selected;
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n;) {
    if (!s[static_cast<size_t>(i)]) {
      ++i;
      continue;
    }
    const int first = i;
    while (i < n && s[static_cast<size_t>(i)]) ++i;
    out.emplace_back(first, i - 1);
  }
  return out;
}

void PartListLogic::SetSelectedRanges(RowKind k, const std::vector<std::pair<int, int>>& ranges) {
  SyncSelection(k);
  auto& s = State(k).selected;
  std::fill(s.begin(), s.end(), false);
  const int n = static_cast<int>(s.size());
  for (const auto& [a, b] : ranges) {
    // Each pair is clamped to the rows: {-3,1} with 5 rows selects rows 0 and 1. A reversed or
    // fully outside pair selects nothing.
    const int from = std::max(a, 0), to = std::min(b, n - 1);
    if (from <= to) std::fill(s.begin() + from, s.begin() + to + 1, true);
  }
}

void PartListLogic::FocusRow(RowKind k, int row) {
  // Adds to the selection without clearing other rows. The view must be set, because it is asked
  // to scroll to the row.
  Select(k, row, true);
  State(k).focused = row;
  view->ShowRow(k, row);
}

template <class Row>
void PartListLogic::InsertRow(RowKind k, int at, Row row) {
  SyncSelection(k);
  WithRows(k, [&](auto& rows) {
    // The branch is compiled for every list's row type, so passing a row of the wrong list throws
    // at run time instead of failing to compile.
    if constexpr (std::is_same_v<typename std::decay_t<decltype(rows)>::value_type, Row>) {
      // `at` is captured by reference, so the selection entry below goes in at the same clamped
      // index as the row.
      at = std::clamp(at, 0, static_cast<int>(rows.size()));
      rows.insert(rows.begin() + at, std::move(row));
    } else {
      throw std::invalid_argument("a row of another list");
    }
  });
  auto& s = State(k).selected;
  s.insert(s.begin() + at, false);
}

void PartListLogic::EraseRow(RowKind k, int at) {
  SyncSelection(k);
  // An index out of range is ignored, after the selection has been synced.
  if (at < 0 || at >= RowCount(k)) return;
  WithRows(k, [&](auto& rows) { rows.erase(rows.begin() + at); });
  auto& s = State(k).selected;
  s.erase(s.begin() + at);
}

// --- clicks ---

void PartListLogic::RefillFeederChooser() {
  // Adds only: entries "number-value" already present are kept, and entries of removed feeders
  // stay until UpdateRowsForFeeder drops them.
  for (const auto& f : FeederListRows(machine_)) {
    const std::string entry = f.Number() + "-" + f.Value();
    if (std::find(feederChooser.begin(), feederChooser.end(), entry) == feederChooser.end())
      feederChooser.push_back(entry);
  }
}

void PartListLogic::ClickPlacement(int row, int col) {
  // The chooser is refreshed before the row check, so even a click outside the rows updates it.
  RefillFeederChooser();
  auto& rows = job.placementRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  // testRow and clickCol record the clicked cell for later Find, Modify, Delete, Copy and Paste.
  State(RowKind::Placement).testRow = row;
  State(RowKind::Placement).clickCol = col;
  if (col == kSmtPlace) {
    PlacementRecord& r = rows[static_cast<size_t>(row)].record;
    // Toggles the place flag: any word other than "Yes", empty included, becomes yes.
    SetYesNo(r, kSmtPlace, r.placeWord != "Yes");
    Notify(RowKind::Placement);
  }
}

void PartListLogic::ClickDispense(int row, int col) {
  auto& rows = job.dispenseRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  State(RowKind::Dispense).testRow = row;
  State(RowKind::Dispense).clickCol = col;
  if (col == kDisEnable) {
    ShownDispense& r = rows[static_cast<size_t>(row)];
    SetDispenseFlag(r, r.record.dispenseWord != "Yes");
    Notify(RowKind::Dispense);
  }
}

void PartListLogic::ClickDrill(int row, int col) {
  if (row < 0 || row >= RowCount(RowKind::Drill)) return;
  State(RowKind::Drill).testRow = row;
  State(RowKind::Drill).clickCol = col;
}

// An exact entry match wins; otherwise an entry whose feeder number equals the cell matches, so a
// bare number finds its "number-value" entry. An empty cell gives -1.
int PartListLogic::ChooserIndexFor(const std::string& cell) const {
  if (cell.empty()) return -1;
  for (size_t i = 0; i < feederChooser.size(); ++i)
    if (feederChooser[i] == cell) return static_cast<int>(i);
  for (size_t i = 0; i < feederChooser.size(); ++i)
    if (FeederNumberOf(feederChooser[i]) == cell) return static_cast<int>(i);
  return -1;
}

void PartListLogic::ApplyFeederChoice(int row, const std::string& choice) {
  auto& rows = job.placementRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  PlacementRecord& r = rows[static_cast<size_t>(row)].record;
  // The whole choice is written first. If the feeder is not in the list, that text stays in the
  // cell; if it is, the cell is replaced by the bare number and the feeder's value, vision and
  // head are copied.
  SetCell(r, kSmtFeeder, choice);
  const std::string number = FeederNumberOf(choice);
  const auto list = FeederListRows(machine_);
  const FeederRowView* f = FindFeeder(list, number);
  if (f) {
    SetCell(r, kSmtFeederValue, f->Value());
    SetYesNo(r, kSmtVision, f->cameraImage == 1);
    if (f->flyImage == 2) SetYesNo(r, kSmtVision, true);
    SetCell(r, kSmtHead, f->Head());
    SetCell(r, kSmtFeeder, number);
  }
  Notify(RowKind::Placement);
}

bool PartListLogic::SelectAll(RowKind k) {
  // The drill list has no flag to set.
  if (RowCount(k) == 0 || k == RowKind::Drill) return false;
  // The flags are set to the list's current toggle, which then flips, so repeated calls alternate
  // between all yes and all no.
  bool& toggle = selectAllToggle[static_cast<int>(k)];
  if (k == RowKind::Placement) {
    for (auto& r : job.placementRows) SetYesNo(r.record, kSmtPlace, toggle);
  } else {
    for (auto& r : job.dispenseRows) SetDispenseFlag(r, toggle);
  }
  toggle = !toggle;
  Notify(k);
  return true;
}

// --- find ---

PartListLogic::FindResult PartListLogic::FindFrom(const std::string& what, int startRow) const {
  const auto& rows = job.placementRows;
  // Scans in row-major order for a whole-cell exact match. A negative start is read as 0, and a
  // start past the end gives the default (not found) result.
  for (int r = std::max(0, startRow); r < static_cast<int>(rows.size()); ++r)
    for (int c = 0; c < kPlacementCells; ++c)
      if (rows[static_cast<size_t>(r)].Cell(c) == what) return {true, r, c};
  return {};
}

bool PartListLogic::Find(const std::string& what, std::string& rowText, std::string& colText) {
  if (what.empty()) return false;
  if (job.placementRows.empty()) {
    ShowMessage(Text("PartList.c_Message_01"));
    return false;
  }
  ListState& s = State(RowKind::Placement);
  // Searching starts at the clicked row itself, or at row 0 when none is clicked. That row is
  // deselected so focus moves to the hit.
  const int start = s.testRow < 0 ? 0 : s.testRow;
  Select(RowKind::Placement, start, false);
  const FindResult f = FindFrom(what, start);
  if (f.found) {
    FocusRow(RowKind::Placement, f.row);
    s.testRow = f.row;
    rowText = Int(f.row + 1);
    colText = Int(f.col + 1);
  } else {
    rowText.clear();
    colText.clear();
    // When nothing is found, the texts are cleared and the search position goes back to row 0, so
    // the next Find starts from the top.
    s.testRow = 0;
  }
  // Returns true whenever a search ran, found or not. It returns false only for empty text or an
  // empty list.
  return true;
}

bool PartListLogic::FindNext(const std::string& what, std::string& rowText, std::string& colText) {
  if (what.empty()) return false;
  if (job.placementRows.empty()) {
    ShowMessage(Text("PartList.c_Message_01"));
    return false;
  }
  ListState& s = State(RowKind::Placement);
  if (s.testRow < 0) return false;
  Select(RowKind::Placement, s.testRow, false);
  // Continues after the last hit: a hit at row 4 (0-based) is shown as row "5", and the next
  // search starts at row 5.
  const FindResult f = FindFrom(what, s.testRow + 1);
  if (f.found) {
    FocusRow(RowKind::Placement, f.row);
    s.testRow = f.row;
    // Numbered from 1 like Find, so both show the same place the same way.
    rowText = Int(f.row + 1);
    colText = Int(f.col + 1);
  } else {
    rowText.clear();
    colText.clear();
    s.testRow = 0;
  }
  return true;
}

// --- list commands ---

void PartListLogic::OnCompare() {
  auto& rows = job.placementRows;
  if (rows.empty()) {
    ShowMessage(Text("PartList.c_Message_01"));
    return;
  }
  // Only rows from the clicked row down are compared. Without a clicked row nothing is checked and
  // no message appears.
  const int start = State(RowKind::Placement).testRow;
  if (start < 0) return;
  Select(RowKind::Placement, start, false);
  for (int i = start; i < static_cast<int>(rows.size()); ++i) {
    const PlacementRecord& r = rows[static_cast<size_t>(i)].record;
    // The first row whose component value differs from its feeder value is focused and reported,
    // and the check stops there.
    if (r.value != r.feederValue) {
      FocusRow(RowKind::Placement, i);
      ShowMessage(kValueNotSame);
      return;
    }
  }
  ShowMessage(kValueSameAll);
}

bool PartListLogic::OnUpdate() {
  const auto group = FeederGroupRows(machine_);
  if (group.empty()) {
    ShowMessage(Text("PartList.c_Message_18"));
    return false;
  }
  auto& rows = job.placementRows;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    PlacementRecord& r = rows[static_cast<size_t>(i)].record;
    // Only rows marked to place are refreshed, and each must find its feeder in the current group.
    // On the first miss, the rows before it are already changed, so the view is notified before
    // the message.
    if (r.placeWord != "Yes") continue;
    const FeederRowView* f = FindFeeder(group, r.feeder.Text());
    if (!f) {
      Notify(RowKind::Placement);
      ShowMessage(Int(i + 1) + Text("PartList.c_NoFeed"));
      FocusRow(RowKind::Placement, i);
      return false;
    }
    SetCell(r, kSmtPackage, f->Package());
    std::string taken;
    bool has = BeforeSlash(f->Camera(), taken);
    // Vision follows the camera prefix; a camera "No" hands the choice to the fly prefix. Example:
    // camera "No/…" with fly "Yes/…" gives yes, and a fly cell without "/" leaves the flag
    // unchanged.
    if (has && taken == "No") has = BeforeSlash(f->Fly(), taken);
    if (has) SetYesNo(r, kSmtVision, taken == "Yes");
    SetCell(r, kSmtFeederValue, f->Value());
    SetCell(r, kSmtHead, f->Head());
  }
  Notify(RowKind::Placement);
  // With automatic nozzle change off, any row whose head exceeds the type's limit stops the update
  // and is focused.
  if (!autoChangeNozzle()) {
    const int limit = HeadLimitOfType(Type());
    for (int i = 0; limit > 0 && i < static_cast<int>(rows.size()); ++i)
      if (rows[static_cast<size_t>(i)].record.head > limit) {
        ShowMessage(Int(i + 1) + Text("PartList.c_NoNozzle"));
        FocusRow(RowKind::Placement, i);
        return false;
      }
  }
  // Run progress and the selection that is not kept for selected-only runs are reset only when the
  // update succeeded.
  for (auto k : {RowKind::Placement, RowKind::Dispense, RowKind::Drill}) ResetRowStates(k);
  return true;
}

void PartListLogic::FillDispenseFromSmt() {
  const double z = smt::settings::SettingsStores::Of(machine_).machine.Basic()->m_Z_DropsGlueToPCBHeight;
  const auto& place = job.placementRows;
  for (size_t i = 0; i < place.size(); ++i) {
    const PlacementRecord& p = place[i].record;
    ShownDispense d;
    // One dispensing row per placement row. Serial, X and Y keep the placement cell's spelling
    // through their stored forms, and Z comes from the machine's basic settings.
    d.mark = 10;
    DispensePoint& r = d.record;
    SetCell(r, kDisSerial, CellNumberText(p.serial, p.serialForm));
    SetCell(r, kDisX, CellNumberText(p.x, p.xForm));
    SetCell(r, kDisY, CellNumberText(p.y, p.yForm));
    SetCell(r, kDisZ, FormatG(z));
    SetDispenseFlag(d, p.place);
    SetCell(r, kDisValveOpen, "5");
    SetCell(r, kDisValveClose, "10");
    SetCell(r, kDisCloseDelay, "50");
    SetCell(r, kDisBottomDelay, "50");
    SetCell(r, kDisSuckBack, "50");
    // Each row is inserted at the index of its placement row, so an empty dispensing list, the
    // case SwapSmtDis fills, ends up in placement order.
    InsertRow(RowKind::Dispense, static_cast<int>(i), std::move(d));
  }
  Notify(RowKind::Dispense);
}

namespace {

// Feeders sort by side (E and G, then S, W, N; a cell with no side letter
// with E) and by the number after the side letter.
int SideRank(char side) {
  switch (side) {
    case 'S': return 1;
    case 'W': return 2;
    case 'N': return 3;
    default: return 0;
  }
}

// Three-way comparison using only `<`, so it serves both numbers and strings. Values neither less
// nor greater, such as NaN, compare equal.
template <class T>
int Cmp(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

}  // namespace

namespace {

// The sort codes that compare a typed field of the placement record.
bool SortsByNumber(int code) {
  // These sort codes are the placement cell indices of serial, X, Y, angle, head and feeder, so
  // they compare typed fields and not text.
  return code == kSmtSerial || code == kSmtX || code == kSmtY || code == kSmtAngle || code == kSmtHead ||
         code == kSmtFeeder;
}

int CompareNumberField(int code, const PlacementRecord& a, const PlacementRecord& b) {
  switch (code) {
    case kSmtSerial: return Cmp(a.serial, b.serial);
    case kSmtX: return Cmp(a.x, b.x);
    case kSmtY: return Cmp(a.y, b.y);
    case kSmtAngle: return Cmp(a.angle, b.angle);
    case kSmtFeeder: {
      // Feeders compare first by side rank and then by the index, so every rank-0 feeder sorts
      // before any rank-1 feeder whatever its index.
      const FeederRef fa = a.feeder.Ref(), fb = b.feeder.Ref();
      if (const int side = Cmp(SideRank(fa.side), SideRank(fb.side))) return side;
      return Cmp(fa.index, fb.index);
    }
    default: return Cmp(a.head, b.head);
  }
}

}  // namespace

int PartListLogic::CompareRows(const PlacementRecord& a, const PlacementRecord& b) const {
  const int code = sortCode;
  if (SortsByNumber(code)) return CompareNumberField(code, a, b);
  switch (code) {
    case 7:
      // Negated, so the place column sorts descending by word: "Yes" comes before "No".
      return -Cmp(a.placeWord, b.placeWord);
    case 20: {
      // Sort code 20 compares by the listed feeder's height. A feeder not in the list counts as
      // height 0.
      const auto list = FeederListRows(machine_);
      auto height = [&](const std::string& n) {
        const FeederRowView* f = FindFeeder(list, n);
        return f ? f->height : 0.0;
      };
      return Cmp(height(a.feeder.Text()), height(b.feeder.Text()));
    }
    default:
      // Other codes compare the shown cell text as strings, so "10" sorts before "9".
      return Cmp(ListPlacementCell(a, code), ListPlacementCell(b, code));
  }
}

void PartListLogic::SortList(RowKind k) {
  // Syncing first makes the selection vector as long as the rows, which the permutation below
  // indexes.
  SyncSelection(k);
  WithRows(k, [&](auto& rows) {
    using Row = typename std::decay_t<decltype(rows)>::value_type;
    std::vector<const PlacementRecord*> records(rows.size());
    // The dispensing and drill lists sort by the placement fields of the
    // same columns, each row's cells taken once.
    std::vector<PlacementRecord> read;
    if constexpr (std::is_same_v<Row, ShownPlacement>) {
      for (size_t i = 0; i < rows.size(); ++i) records[i] = &rows[i].record;
    } else {
      // Each dispensing or drill row's first 16 cells are read as a placement record, so a sort
      // code compares that column by its placement meaning.
      read.reserve(rows.size());
      ListRow cells(kPlacementCells);
      for (const Row& r : rows) {
        for (int c = 0; c < kPlacementCells; ++c) cells.cells[static_cast<size_t>(c)] = r.Cell(c);
        read.push_back(PlacementFromListRow(cells));
      }
      for (size_t i = 0; i < rows.size(); ++i) records[i] = &read[i];
    }
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    if (SortsByNumber(sortCode)) {
      // Stable sorts of an index order: equal rows keep their relative order, and the selection
      // flags move with their rows.
      std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        return CompareNumberField(sortCode, *records[x], *records[y]) < 0;
      });
    } else {
      std::stable_sort(order.begin(), order.end(),
                       [&](size_t x, size_t y) { return CompareRows(*records[x], *records[y]) < 0; });
    }
    std::decay_t<decltype(rows)> sorted;
    std::vector<bool> sel;
    sorted.reserve(rows.size());
    auto& s = State(k).selected;
    for (size_t i : order) {
      sorted.push_back(std::move(rows[i]));
      sel.push_back(s[i]);
    }
    rows = std::move(sorted);
    s = std::move(sel);
  });
  Notify(k);
}

void PartListLogic::CheckFeederOrder() {
  auto& rows = job.placementRows;
  // Separates adjacent rows of one feeder by pulling the next row of another feeder in between.
  // Example: feeders A A A B B become A B A B A.
  for (int i = 1; i < static_cast<int>(rows.size()); ++i) {
    auto feeder = [&rows](int n) -> std::string_view { return rows[static_cast<size_t>(n)].record.feeder.Text(); };
    if (feeder(i) != feeder(i - 1)) continue;
    for (int j = i + 1; j < static_cast<int>(rows.size()); ++j)
      if (feeder(j) != feeder(i)) {
        ShownPlacement moved = rows[static_cast<size_t>(j)];
        // InsertRow adds the row unselected, so the moved row's selection is saved here and
        // restored after the move.
        const bool sel = IsSelected(RowKind::Placement, j);
        EraseRow(RowKind::Placement, j);
        InsertRow(RowKind::Placement, i, std::move(moved));
        Select(RowKind::Placement, i, sel);
        break;
      }
  }
  Notify(RowKind::Placement);
}

void PartListLogic::UpdateRowsForFeeder(const std::string& oldNumber, const std::string& newNumber, bool vision,
                                        const std::string& value, const std::string& head) {
  // Rows without a feeder belong to no feeder: a feeder without a number
  // (one being added) takes none of them.
  if (oldNumber.empty()) return;
  for (auto& row : job.placementRows) {
    PlacementRecord& r = row.record;
    if (r.feeder.Text() != oldNumber) continue;
    SetCell(r, kSmtFeeder, newNumber);
    SetYesNo(r, kSmtVision, vision);
    SetCell(r, kSmtFeederValue, value);
    SetCell(r, kSmtHead, head);
  }
  // The first chooser entry starting with the old number is dropped; the next placement click's
  // refill adds the renamed feeder.
  for (auto it = feederChooser.begin(); it != feederChooser.end(); ++it)
    if (it->rfind(oldNumber, 0) == 0) {
      feederChooser.erase(it);
      break;
    }
  Notify(RowKind::Placement);
}

int PartListLogic::AssignNewFeeder(const std::string& number, bool vision, const std::string& value,
                                   const std::string& head) {
  if (number.empty()) return 0;
  int taken = 0;
  for (size_t i = 0; i < job.placementRows.size(); ++i) {
    PlacementRecord& r = job.placementRows[i].record;
    // Only selected rows that have no feeder yet are assigned. The return value is how many rows
    // changed, and the view is notified only when at least one did.
    if (!r.feeder.empty() || !IsSelected(RowKind::Placement, static_cast<int>(i))) continue;
    SetCell(r, kSmtFeeder, number);
    SetYesNo(r, kSmtVision, vision);
    SetCell(r, kSmtFeederValue, value);
    SetCell(r, kSmtHead, head);
    ++taken;
  }
  if (taken) Notify(RowKind::Placement);
  return taken;
}

int PartListLogic::ImportDrillCsv(const std::string& content) {
  // The content is converted from GBK to UTF-8 and split on CRLF only.
  const std::string text = smt::platform::GbkToUtf8(content);
  std::vector<std::string> lines;
  for (size_t pos = 0;;) {
    const size_t e = text.find("\r\n", pos);
    lines.push_back(text.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
    if (e == std::string::npos) break;
    pos = e + 2;
  }
  if (lines.empty() || (lines.size() == 1 && lines[0].empty())) return 0;
  // Fields followed by a ",".
  auto fields = [](const std::string& line) {
    std::vector<std::string> f;
    size_t pos = 0;
    // A field counts only when a comma follows it: "a,b,c" gives {"a","b"}, and "a,b,c," gives all
    // three.
    for (size_t c; (c = line.find(',', pos)) != std::string::npos; pos = c + 1) f.push_back(line.substr(pos, c - pos));
    return f;
  };
  const auto header = fields(lines[0]);
  auto column = [&](const char* name) {
    for (size_t i = 0; i < header.size(); ++i)
      if (header[i] == name) return static_cast<int>(i);
    return -1;
  };
  // Columns are found by their header names. A missing column gives -1, which reads as an empty
  // cell, and without the name column no row is imported.
  const int cName = column("名称"), cDia = column("直径"), cX = column("中心 X"), cY = column("中心 Y"),
            cZ = column("中心 Z");
  int added = 0;
  for (size_t l = 1; l < lines.size(); ++l) {
    const auto f = fields(lines[l]);
    auto at = [&](int c) { return c >= 0 && c < static_cast<int>(f.size()) ? f[static_cast<size_t>(c)] : std::string(); };
    if (cName < 0 || at(cName) != "圆") continue;
    ShownDrill row;
    DrillRecord& r = row.record;
    const int index = static_cast<int>(job.drillRows.size());
    // The serial is the row count before insertion, so the first row of an empty list gets "0".
    // Rows are appended, and the machining cells come from the drill editor's current values.
    SetCell(r, kDrillSerial, Int(index));
    SetCell(r, kDrillName, at(cName));
    SetCell(r, kDrillDiameter, at(cDia));
    SetCell(r, kDrillX, at(cX));
    SetCell(r, kDrillY, at(cY));
    SetCell(r, kDrillZ, at(cZ));
    SetCell(r, kDrillDepth, FormatG(drillEdit.depth));
    SetCell(r, kDrillFeed, FormatG(drillEdit.feed));
    SetCell(r, kDrillLift, FormatG(drillEdit.liftHeight));
    SetCell(r, kDrillLiftToTop, Int(drillEdit.liftToTop ? 1 : 0));
    SetCell(r, kDrillFeedStart, Int(drillEdit.feedStart));
    SetCell(r, kDrillFeedRun, Int(drillEdit.feedRun));
    SetCell(r, kDrillLiftStart, Int(drillEdit.liftStart));
    SetCell(r, kDrillLiftRun, Int(drillEdit.liftRun));
    InsertRow(RowKind::Drill, index, std::move(row));
    ++added;
  }
  Notify(RowKind::Drill);
  return added;
}

void PartListLogic::SwapSmtDis() {
  const int t = Type();
  // Type 10 keeps the list as it is, and type 9 always shows the drill list.
  if (t == 10) return;
  if (t == 9) return job.SetVisible(VisibleList::Drill);
  if (job.runSelect == 1 || job.runSelect == 2) {
    // In run modes 1 and 2 the view toggles between placement and dispensing, filling an empty
    // dispensing list from the placement rows first. Other modes show placement.
    if (job.dispenseRows.empty() && !job.placementRows.empty()) FillDispenseFromSmt();
    job.SetVisible(job.visible == VisibleList::Placement ? VisibleList::Dispense : VisibleList::Placement);
  } else {
    job.SetVisible(VisibleList::Placement);
  }
}

bool PartListLogic::CheckFeedersExist() {
  // Checks against the whole feeder list, not the current group. Every row not marked "No", empty
  // included, must name a listed feeder.
  const auto list = FeederListRows(machine_);
  if (list.empty()) {
    ShowMessage(Text("PartList.c_Message_18"));
    return false;
  }
  const auto& rows = job.placementRows;
  for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
    const PlacementRecord& r = rows[static_cast<size_t>(i)].record;
    if (r.placeWord == "No") continue;
    if (!FindFeeder(list, r.feeder.Text())) {
      ShowMessage(Int(i + 1) + Text("PartList.c_NoFeed"));
      FocusRow(RowKind::Placement, i);
      return false;
    }
  }
  return true;
}

// --- row writers ---

bool PartListLogic::SmtFeederFits(const SmtEditFields& e) {
  // In a multi-row modify that left the feeder unchanged, the rows keep their feeders and the
  // check is skipped.
  if (feederCheckMulti_ && !e.changed[SmtEditFields::kFeeder]) return true;
  const auto group = FeederGroupRows(machine_);
  if (group.empty()) {
    ShowMessage(Text("PartList.c_Message_18"));
    return false;
  }
  if (!FindFeeder(group, FeederNumberOf(e.feeder))) {
    ShowMessage(Int(feederCheckRow_ + 1) + Text("PartList.c_NoFeed"));
    // A row being added is not in the list yet, so it is not focused.
    if (!feederCheckAdd_) FocusRow(RowKind::Placement, feederCheckRow_);
    return false;
  }
  return true;
}

bool PartListLogic::WriteSmtRow(int row) {
  auto& rows = job.placementRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return false;
  PlacementRecord& r = rows[static_cast<size_t>(row)].record;
  const SmtEditFields& e = smtEdit;
  SetCell(r, kSmtSerial, Int(e.serial));
  SetCell(r, kSmtX, FormatG(e.x));
  SetCell(r, kSmtY, FormatG(e.y));
  SetCell(r, kSmtAngle, e.angle);
  SetCell(r, kSmtName, e.name);
  SetCell(r, kSmtType, e.type);
  SetCell(r, kSmtPackage, e.package);
  SetYesNo(r, kSmtPlace, e.place);
  SetCell(r, kSmtValue, e.value);
  const std::string number = FeederNumberOf(e.feeder);
  SetCell(r, kSmtFeeder, number);
  // Value and head come from the feeder list. The row must also find its feeder in the current
  // group, or it stops with the cells above already written.
  if (!number.empty()) {
    const auto list = FeederListRows(machine_);
    if (const FeederRowView* f = FindFeeder(list, number)) {
      SetCell(r, kSmtFeederValue, f->Value());
      SetCell(r, kSmtHead, f->Head());
    }
  }
  const auto group = FeederGroupRows(machine_);
  if (group.empty()) {
    Notify(RowKind::Placement);
    ShowMessage(Text("PartList.c_Message_18"));
    return false;
  }
  const FeederRowView* g = FindFeeder(group, number);
  if (!g) {
    Notify(RowKind::Placement);
    ShowMessage(Int(row + 1) + Text("PartList.c_NoFeed"));
    FocusRow(RowKind::Placement, row);
    return false;
  }
  VisionFromGroupFeeder(r, *g);
  // The time and own-mark cells are written only after the group check succeeds.
  SetCell(r, kSmtTime, timeStamp ? timeStamp() : RowTimeStamp());
  SetCell(r, kSmtOwnMark, e.ownMark ? e.markName : std::string());
  Notify(RowKind::Placement);
  return true;
}

namespace {

DispensePoint DispenseOfEditor(const DisEditFields& e) {
  DispensePoint p;
  p.serial = e.serial;
  p.x = e.x;
  p.y = e.y;
  p.z = e.z;
  p.dispense = e.dispense;
  p.valveOpen = e.valveOpen;
  p.valveClose = e.valveClose;
  p.closeDelay = e.valveCloseDelay;
  p.bottomDelay = e.bottomDelay;
  p.suckBack = e.suckBack;
  p.note = e.note;
  return p;
}

DrillRecord DrillOfEditor(const DrillEditFields& e) {
  DrillRecord d;
  d.serial = e.serial;
  d.name = e.name;
  d.diameter = e.diameter;
  d.x = e.x;
  d.y = e.y;
  d.z = e.z;
  d.depth = e.depth;
  d.feed = e.feed;
  d.lift = e.liftHeight;
  d.liftToTop = e.liftToTop;
  d.feedStart = e.feedStart;
  d.feedRun = e.feedRun;
  d.liftStart = e.liftStart;
  d.liftRun = e.liftRun;
  return d;
}

}  // namespace

// `fl` holds one flag per dispensing cell 0 to 10 and is passed to WriteDispenseFields. Flag 4 is
// the enable cell, whose image is refreshed from the written flag.
void PartListLogic::WriteDispenseRow(int row, const std::array<bool, 11>& fl) {
  auto& rows = job.dispenseRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  ShownDispense& r = rows[static_cast<size_t>(row)];
  WriteDispenseFields(r.record, DispenseOfEditor(disEdit), fl);
  if (fl[4]) r.enable = static_cast<int8_t>(r.record.dispense ? kImgYes : kImgNo);
  Notify(RowKind::Dispense);
}

// `fl` holds one flag per drill cell 0 to 13.
void PartListLogic::WriteDrillRow(int row, const std::array<bool, 14>& fl) {
  auto& rows = job.drillRows;
  if (row < 0 || row >= static_cast<int>(rows.size())) return;
  WriteDrillFields(rows[static_cast<size_t>(row)].record, DrillOfEditor(drillEdit), fl);
  Notify(RowKind::Drill);
}

// --- row editing ---

bool PartListLogic::CheckType4Limit(int rowsAfter) {
  // Type 4 holds at most 10 placement rows: adding an 11th is refused with a message.
  if (Type() != 4 || rowsAfter <= 10) return true;
  ShowMessage(kType4RowLimit);
  return false;
}

void PartListLogic::OnAdd(RowKind k) {
  ListState& s = State(k);
  const int pcbs = job.pcbs.Count();
  // Placement and dispensing rows need at least one PCB record; drill rows do not.
  if (k != RowKind::Drill && pcbs < 1) {
    ShowMessage(kNoPcbFile);
    return;
  }
  s.copied = false;
  const int count = RowCount(k);
  if (k == RowKind::Placement && !CheckType4Limit(count + 1)) return;
  // The new row goes after the clicked row: row 3 of 10 gives index 4. Without a clicked row it
  // goes at the end.
  const int at = (s.testRow >= 0 && s.testRow < count) ? s.testRow + 1 : count;
  switch (k) {
    case RowKind::Placement: {
      feederCheckRow_ = at;
      feederCheckAdd_ = true;
      feederCheckMulti_ = false;
      // The feeder is checked before the row exists, so a cancelled or refused edit leaves the
      // list untouched. The editor fields are cleared either way.
      const bool ok = view->EditSmt(smtEdit) && SmtFeederFits(smtEdit);
      if (ok) {
        // A new row starts with every cell empty, as the operator sees it.
        InsertRow(k, at, ShownPlacement(PlacementFromStoredCells({})));
        WriteSmtRow(at);
        if (Type() == 4 && lampRowAdded) lampRowAdded();
      }
      smtEdit.ClearAfterEdit();
      break;
    }
    case RowKind::Dispense:
      if (view->EditDis(disEdit)) {
        InsertRow(k, at, ShownDispense());
        std::array<bool, 11> all;
        all.fill(true);
        WriteDispenseRow(at, all);
      }
      break;
    case RowKind::Drill:
      if (view->EditDrill(drillEdit)) {
        InsertRow(k, at, ShownDrill());
        std::array<bool, 14> all;
        all.fill(true);
        WriteDrillRow(at, all);
      }
      break;
  }
  Notify(k);
}

void PartListLogic::LoadSmtEditor(int row) {
  // The row must be in range, because the index is not checked here.
  const PlacementRecord& p = job.placementRows[static_cast<size_t>(row)].record;
  SmtEditFields& e = smtEdit;
  e.serial = p.serial;
  e.name = p.name;
  e.type = p.type;
  e.package = p.package;
  e.x = p.x;
  e.y = p.y;
  // The angle box is a list of texts: the cell as it is shown.
  e.angle = ListPlacementCell(p, kSmtAngle);
  e.value = p.value;
  e.feeder = p.feeder;
  const auto list = FeederListRows(machine_);
  // A listed feeder is shown as "number-value", so it matches its chooser entry.
  if (const FeederRowView* f = FindFeeder(list, e.feeder)) e.feeder = f->Number() + "-" + f->Value();
  e.place = p.placeWord == "Yes";
  e.markName = p.ownMark;
  e.ownMark = !e.markName.empty();
}

namespace {
// The camera-tracking warning is shown once in the life of the program.
}  // namespace

void PartListLogic::OnModify(RowKind k) {
  ListState& s = State(k);
  s.copied = false;
  if (s.testRow < 0 || s.testRow >= RowCount(k)) {
    ShowMessage(Text("PartList.c_Message_02"));
    return;
  }
  const int row = s.testRow;
  const int selected = SelectedCount(k);
  // A placement modify counts as one row when at most one is selected, using the clicked row. The
  // other lists need exactly one selected row.
  const bool one = k == RowKind::Placement ? selected <= 1 : selected == 1;
  if (k == RowKind::Placement) {
    auto& rows = job.placementRows;
    if (one) {
      LoadSmtEditor(row);
      if (smt::settings::SettingsStores::Of(machine_).machine.Basic()->m_bCameraTrackModify != 0) {
        // The machine's flag is swapped atomically, so only the first modify shows the warning.
        if (!machine_.trackWarningShown.exchange(true)) ShowMessage(Text("PartList.c_Message_44"));
        view->CameraTestForModify();
      }
      feederCheckRow_ = row;
      feederCheckAdd_ = false;
      feederCheckMulti_ = false;
      if (view->EditSmt(smtEdit) && SmtFeederFits(smtEdit)) {
        // A number cell keeps its spelling ("25.40") while its value stays,
        // and one that does not read keeps its text unless the operator set
        // it: an offset does not turn it into a number.
        const PlacementRecord held = rows[static_cast<size_t>(row)].record;
        const bool xReads = PlacementCellReads(held, kSmtX), yReads = PlacementCellReads(held, kSmtY);
        using F = SmtEditFields;
        // Example: a held X spelled "25.40", unchanged and with offset 0, is restored with its
        // form, where WriteSmtRow would write "25.4". An offset of 1 makes 26.4 differ, so "26.4"
        // is written.
        const bool keepX = !smtEdit.changed[F::kX] && (!xReads || smtEdit.x + smtEdit.offsetX == held.x);
        const bool keepY = !smtEdit.changed[F::kY] && (!yReads || smtEdit.y + smtEdit.offsetY == held.y);
        const bool keepSerial = smtEdit.serial == held.serial;
        smtEdit.x += smtEdit.offsetX;
        smtEdit.y += smtEdit.offsetY;
        WriteSmtRow(row);
        PlacementRecord& r = rows[static_cast<size_t>(row)].record;
        if (keepSerial) {
          r.serial = held.serial;
          r.serialForm = held.serialForm;
        }
        if (keepX) {
          r.x = held.x;
          r.xForm = held.xForm;
        }
        if (keepY) {
          r.y = held.y;
          r.yForm = held.yForm;
        }
      }
    } else {
      feederCheckRow_ = FirstSelected(k);
      feederCheckAdd_ = false;
      feederCheckMulti_ = true;
      if (view->EditSmt(smtEdit) && SmtFeederFits(smtEdit)) {
        const SmtEditFields& e = smtEdit;
        using F = SmtEditFields;
        const auto group = FeederGroupRows(machine_);
        const auto list = FeederListRows(machine_);
        for (int i : SelectedRows(k)) {
          PlacementRecord& r = rows[static_cast<size_t>(i)].record;
          if (e.changed[F::kName]) SetCell(r, kSmtName, e.name);
          if (e.changed[F::kType]) SetCell(r, kSmtType, e.type);
          if (e.changed[F::kPackage]) SetCell(r, kSmtPackage, e.package);
          if (e.changed[F::kAngle]) SetCell(r, kSmtAngle, e.angle);
          if (e.changed[F::kValue]) SetCell(r, kSmtValue, e.value);
          // X and Y are written when set or moved by an offset; a cell that
          // does not read is moved by no offset and keeps its text.
          const double wasX = r.x, wasY = r.y;
          // Example: X 10 unchanged with offset 2 becomes "12"; X set to 5 with offset 2 becomes
          // "7".
          if (e.changed[F::kX] || (e.offsetX != 0 && PlacementCellReads(r, kSmtX)))
            SetCell(r, kSmtX, FormatG((e.changed[F::kX] ? e.x : wasX) + e.offsetX));
          if (e.changed[F::kY] || (e.offsetY != 0 && PlacementCellReads(r, kSmtY)))
            SetCell(r, kSmtY, FormatG((e.changed[F::kY] ? e.y : wasY) + e.offsetY));
          if (e.changed[F::kFeeder]) {
            const std::string number = FeederNumberOf(e.feeder);
            SetCell(r, kSmtFeeder, number);
            if (group.empty()) {
              ShowMessage(Text("PartList.c_Message_18"));
              // A feeder failure stops the loop: this row keeps the new number it was given, and
              // later selected rows are not changed.
              break;
            }
            const FeederRowView* g = FindFeeder(group, number);
            if (!g) {
              ShowMessage(Int(i + 1) + Text("PartList.c_NoFeed"));
              FocusRow(k, i);
              break;
            }
            VisionFromGroupFeeder(r, *g);
            SetCell(r, kSmtTime, timeStamp ? timeStamp() : RowTimeStamp());
            if (const FeederRowView* f = FindFeeder(list, number)) {
              SetCell(r, kSmtFeederValue, f->Value());
              SetCell(r, kSmtHead, f->Head());
            }
          }
          if (e.changed[F::kPlace]) SetYesNo(r, kSmtPlace, e.place);
          if (e.changed[F::kOwnMark]) SetCell(r, kSmtOwnMark, e.ownMark ? e.markName : std::string());
        }
      }
    }
    smtEdit.ClearAfterEdit();
  } else if (k == RowKind::Dispense) {
    auto& rows = job.dispenseRows;
    if (one) {
      // The editor shows the row's record; on OK a field is written when
      // the operator set it or its value changed, so a cell keeps its
      // spelling ("1.50") and a cell that did not read keeps its text.
      const DispenseRowRecord held = ReadDispenseRow(rows[static_cast<size_t>(row)].record, row + 1);
      const DispensePoint& p = held.point;
      DisEditFields& e = disEdit;
      e.serial = p.serial;
      e.x = p.x;
      e.y = p.y;
      e.z = p.z;
      e.dispense = p.dispense;
      e.valveOpen = p.valveOpen;
      e.valveClose = p.valveClose;
      e.valveCloseDelay = p.closeDelay;
      e.bottomDelay = p.bottomDelay;
      e.suckBack = p.suckBack;
      e.note = p.note;
      if (view->EditDis(e)) {
        e.x += e.offsetX;
        e.y += e.offsetY;
        e.z += e.offsetZ;
        // The offsets are added before DispenseFieldsToWrite compares the result with the row as
        // read, which picks the fields to write.
        WriteDispenseRow(row, DispenseFieldsToWrite(held, DispenseOfEditor(e), e.changed));
      }
    } else if (view->EditDis(disEdit)) {
      // Several selected rows take only the fields the operator set, with no offsets added.
      for (int i : SelectedRows(k)) WriteDispenseRow(i, disEdit.changed);
    }
    disEdit.ResetAfterModify();
  } else {
    auto& rows = job.drillRows;
    if (one) {
      const DrillRowRecord held = ReadDrillRow(rows[static_cast<size_t>(row)].record, row + 1);
      const DrillRecord& d = held.drill;
      DrillEditFields& e = drillEdit;
      e.serial = d.serial;
      e.name = d.name;
      e.diameter = d.diameter;
      e.x = d.x;
      e.y = d.y;
      e.z = d.z;
      e.depth = d.depth;
      e.feed = d.feed;
      e.liftHeight = d.lift;
      e.liftToTop = d.liftToTop;
      e.feedStart = d.feedStart;
      e.feedRun = d.feedRun;
      e.liftStart = d.liftStart;
      e.liftRun = d.liftRun;
      if (view->EditDrill(e)) {
        e.x += e.offsetX;
        e.y += e.offsetY;
        e.z += e.offsetZ;
        // The offsets are added before DrillFieldsToWrite compares the result with the row as
        // read, which picks the fields to write.
        WriteDrillRow(row, DrillFieldsToWrite(held, DrillOfEditor(e), e.changed));
      }
    } else if (view->EditDrill(drillEdit)) {
      // Several selected rows take only the fields the operator set.
      for (int i : SelectedRows(k)) WriteDrillRow(i, drillEdit.changed);
    }
    drillEdit.ResetAfterModify();
  }
  Notify(k);
}

void PartListLogic::OnDelete(RowKind k) {
  // Only a Yes answer goes on. A clicked row is required, but the rows removed are the selected
  // ones, so with nothing selected nothing is deleted.
  if (ShowMessage(Text("PartList.c_Message_35"), MsgButtons::YesNoCancel, MsgIcon::Question) != MsgAnswer::Yes) return;
  ListState& s = State(k);
  s.copied = false;
  if (s.testRow < 0) {
    ShowMessage(Text("PartList.c_Message_03"));
    return;
  }
  const bool lamp = k == RowKind::Placement && Type() == 4;
  SyncSelection(k);
  for (int i = 0; i < RowCount(k);) {
    if (!IsSelected(k, i)) {
      ++i;
      continue;
    }
    // The index is not advanced after an erase, because the next row moves into it. The lamp hook
    // therefore gets the index in the shrinking list.
    EraseRow(k, i);
    if (lamp && lampRowDeleted) lampRowDeleted(i);
  }
  // Remembered rows past the new end are forgotten.
  if (s.testRow >= RowCount(k)) s.testRow = -1;
  if (s.copyRow >= RowCount(k)) s.copyRow = -1;
  Notify(k);
}

void PartListLogic::OnCopy(RowKind k) {
  ListState& s = State(k);
  if (s.testRow < 0) {
    ShowMessage(Text("PartList.c_Message_04"));
    return;
  }
  // Only the index is remembered, so a paste copies whatever row sits there at paste time.
  s.copyRow = s.testRow;
  s.copied = true;
}

void PartListLogic::OnPaste(RowKind k) {
  ListState& s = State(k);
  const int n = RowCount(k);
  if (s.testRow < 0 || s.testRow >= n) return;
  if (k == RowKind::Placement && !CheckType4Limit(n + 1)) return;
  // The remembered row may have been deleted since the copy.
  if (s.copyRow < 0 || s.copyRow >= n) {
    s.copied = false;
    return;
  }
  const int at = s.testRow + 1;
  WithRows(k, [&](auto& rows) {
    // The row is copied before InsertRow, which may reallocate the vector it came from.
    auto copy = rows[static_cast<size_t>(s.copyRow)];
    InsertRow(k, at, std::move(copy));
  });
  s.copied = false;
  Notify(k);
}

void PartListLogic::OnCopyPaste(RowKind k) {
  if (ShowMessage(Text("PartList.c_Message_40"), MsgButtons::YesNoCancel, MsgIcon::Question) != MsgAnswer::Yes) return;
  const auto sel = SelectedRows(k);
  // The type 4 limit counts every copy. The copies are appended, so the selected indices stay
  // valid while the list grows.
  if (k == RowKind::Placement && !CheckType4Limit(RowCount(k) + static_cast<int>(sel.size()))) return;
  WithRows(k, [&](auto& rows) {
    for (int i : sel) {
      auto copy = rows[static_cast<size_t>(i)];
      InsertRow(k, static_cast<int>(rows.size()), std::move(copy));
    }
  });
  Notify(k);
}

// --- run interface ---

void PartListLogic::SetProgress(RowKind k, int row, int image) {
  // No bounds check is made here, so callers check the row first. Dispensing rows keep this image
  // in their mark field.
  const auto img = static_cast<int8_t>(image);
  switch (k) {
    case RowKind::Placement: job.placementRows[static_cast<size_t>(row)].progress = img; break;
    case RowKind::Dispense: job.dispenseRows[static_cast<size_t>(row)].mark = img; break;
    default: job.drillRows[static_cast<size_t>(row)].progress = img; break;
  }
}

void PartListLogic::SetRunState(RowKind k, int row, int image, bool select, uint8_t selectedOnly) {
  if (row < 0 || row >= RowCount(k)) return;
  SetProgress(k, row, image);
  if (select) {
    // In selected-only mode a row is marked selected only if it already was, and it is never
    // deselected. It is still focused and scrolled to.
    if (IsSelected(k, row) || !selectedOnly) Select(k, row, true);
    State(k).focused = row;
    view->ShowRow(k, row);
  } else if (!selectedOnly) {
    Select(k, row, false);
  }
  Notify(k);
}

// The same as SetRunState without touching the view. It returns whether the row was valid, focused
// or changed selection so the caller can redraw.
PartListLogic::RunStateResult PartListLogic::ApplyRunState(RowKind k, int row, int image, bool select) {
  RunStateResult r;
  if (row < 0 || row >= RowCount(k)) return r;
  const uint8_t selectedOnly =
      k == RowKind::Placement ? m_bSelectedSmt : (k == RowKind::Dispense ? m_bSelectedDis : m_bSelectedDrill);
  r.valid = true;
  SetProgress(k, row, image);
  const bool was = IsSelected(k, row);
  if (select) {
    if (was || !selectedOnly) Select(k, row, true);
    State(k).focused = row;
    r.focused = true;
  } else if (!selectedOnly) {
    Select(k, row, false);
  }
  r.selected = IsSelected(k, row);
  r.selectionChanged = r.selected != was;
  return r;
}

void PartListLogic::SetSmtRowState(int row, int image, bool select) {
  SetRunState(RowKind::Placement, row, image, select, m_bSelectedSmt);
}
void PartListLogic::SetDispenseRowState(int row) { SetRunState(RowKind::Dispense, row, 10, true, m_bSelectedDis); }
void PartListLogic::SetDrillRowState(int row, int image) {
  SetRunState(RowKind::Drill, row, image, true, m_bSelectedDrill);
}

void PartListLogic::ResetRowStates(RowKind k) {
  // Progress is cleared on every row. The selection is kept in selected-only mode, where it
  // decides which rows run.
  const uint8_t only = k == RowKind::Placement ? m_bSelectedSmt : (k == RowKind::Dispense ? m_bSelectedDis : m_bSelectedDrill);
  const int n = RowCount(k);
  for (int i = 0; i < n; ++i) {
    SetProgress(k, i, 0);
    if (!only) Select(k, i, false);
  }
  if (n > 0) view->ShowRow(k, 0);
  Notify(k);
}

int PartListLogic::NextPlaceRow(int& row, int count, int a, int b) {
  const auto& rows = job.placementRows;
  // Advances `row` to the first row marked "Yes" (and selected, in selected-only mode) before
  // `count` and leaves it there; the caller must step past it. The feeder's pick target is
  // returned, or 0 when the scan runs out.
  for (; row < count && row < static_cast<int>(rows.size()); ++row) {
    const PlacementRecord& r = rows[static_cast<size_t>(row)].record;
    if (r.placeWord == "Yes" && (!m_bSelectedSmt || IsSelected(RowKind::Placement, row)))
      return calcFeederPickTarget(r.feeder.Text(), a, b);
  }
  return 0;
}

bool PartListLogic::NextDispenseRow(int& row, int count) {
  const auto& rows = job.dispenseRows;
  // Like NextPlaceRow, but returns only whether a dispensing row marked "Yes" was found.
  for (; row < count && row < static_cast<int>(rows.size()); ++row) {
    const DispensePoint& r = rows[static_cast<size_t>(row)].record;
    if (r.dispenseWord == "Yes" && (!m_bSelectedDis || IsSelected(RowKind::Dispense, row))) return true;
  }
  return false;
}

}  // namespace smt::job
