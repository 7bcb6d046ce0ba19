/*
 * Holds the feeder groups as cell texts under one mutex, reads them from and writes them back to
 * the tab-separated form, and gives the editors one current group to work on. LoadFromLines builds
 * the whole table before swapping it in; rows and trays whose numbers cannot be read, and
 * everything after a line that stops the load, are kept as their lines so SaveToLines can write
 * them back as read. ShowGroupInList picks the current group, which the row, tray and paste
 * methods then act on. Adding a row takes CopyGroupToBuffer, then AppendRowFromList; trays are
 * edited in the single work tray and moved by LoadTray and StoreTray. Methods ending in Unlocked
 * expect m_ already held.
 */
#include "feeder/FeederTable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/Machine.h"
#include "feeder/FeederRecord.h"
#include "feeder/FeederFieldTexts.h"
#include "platform/FileCell.h"
#include "platform/RefusalTexts.h"
#include "platform/MessageService.h"
#include "platform/SettingsSection.h"

namespace smt::feeder {

FeederTable& FeederTable::Of(smt::Machine& machine) { return machine.Part<FeederTable>(); }

using smt::platform::FormatDouble;
using smt::platform::FormatInt;

namespace {

constexpr int kMaxTraySide = kMaxTraySideCells;

// The three cells stored as "<flag>/<text>" (camera, flying centring, own speed); the list shows
// their flag as an icon and only the text after the slash.
bool TickedCell(int cell) { return cell == kCellCamera || cell == kCellFly || cell == kCellSpeed; }

// The icon a ticked flag cell shows: 1 for the camera, 2 for flying centring, 3 otherwise; callers
// use 4 for a flag that is off.
int OnIcon(int cell) { return cell == kCellCamera ? 1 : cell == kCellFly ? 2 : 3; }

// Rebuilds stored cells from a list row: a flag cell becomes "Yes/" or "No/" plus the list text.
// Icons 1 to 3 count as on, and icon 5 only when pastedCounts, so a camera cell with icon 5 and
// text "C1" gives "No/C1" from AppendRowFromList but "Yes/C1" from StoreListRow.
FeederCells CellsFromList(const FeederListRow& r, bool pastedCounts) {
  FeederCells row;
  for (int c = 0; c < kFeederCells; ++c) {
    if (TickedCell(c)) {
      const int i = r.icon[static_cast<size_t>(c)];
      const bool on = i == 1 || i == 2 || i == 3 || (pastedCounts && i == 5);
      row[static_cast<size_t>(c)] = (on ? "Yes/" : "No/") + r.text[static_cast<size_t>(c)];
    } else {
      row[static_cast<size_t>(c)] = r.text[static_cast<size_t>(c)];
    }
  }
  return row;
}

// Every cell, the last one included, is followed by a tab, so {"a","b"} gives "a\tb\t";
// SplitTabCells reads only cells that end in a tab.
std::string JoinTab(const std::vector<std::string>& cells) {
  std::string s;
  for (const auto& c : cells) {
    s += c;
    s += '\t';
  }
  return s;
}

// A missing cell of a short line reads as empty text instead of failing.
std::string Field(const std::vector<std::string>& f, size_t i) { return i < f.size() ? f[i] : std::string(); }

}  // namespace

// The row is read at once; a refusal names the feeder list and listLine.
FeederRow RowFromListRow(const FeederListRow& row, int listLine, bool pastedCounts) {
  return FeederRow(CellsFromList(row, pastedCounts), "feeder list", listLine);
}

// The inverse of CellsFromList: flag cells lose their "Yes/" or "No/" prefix and show it as their
// icon, 4 when off.
FeederListRow ListRowOf(const FeederRow& row) {
  FeederListRow lr;
  for (int c = 0; c < kFeederCells; ++c) lr.text[static_cast<size_t>(c)] = row.Cell(c);
  for (int c : {kCellCamera, kCellFly, kCellSpeed}) {
    auto [on, value] = SplitFlagCell(row.Cell(c));
    lr.icon[static_cast<size_t>(c)] = on ? OnIcon(c) : 4;
    lr.text[static_cast<size_t>(c)] = value;
  }
  return lr;
}

// A tray held only as its raw lines: true while lines are kept, its six values still give the key
// taken at load, and no cell has been filled since. Once any of that changes, WriteTrays writes
// the tray from its values instead.
bool TrayRecord::KeptAsRead() const {
  if (keptLines.empty() || readValues != ValuesKey()) return false;
  return std::all_of(cells.begin(), cells.end(), [](const std::string& c) { return c.empty(); });
}

// %.17g keeps each double exact, so two keys compare equal only when no value changed; four ints
// and two such doubles fit well within 160 characters.
std::string TrayRecord::ValuesKey() const {
  char key[160];
  std::snprintf(key, sizeof key, "%d %d %d %d %.17g %.17g", rows, cols, rowSerial, colSerial, rowSpace, colSpace);
  return key;
}

// A 0×0 tray; with `cell`, that one cell text ("Yes/1" fills the tray slot of a row, an empty text
// the buffer's new row).
TrayRecord TrayRecord::Default(std::optional<std::string> cell) {
  TrayRecord t;
  if (cell) t.cells.push_back(*cell);
  return t;
}

// Only text that ends in a tab becomes a cell: "a\tb\t" gives {"a","b"}, "a\tb" gives {"a"}, and a
// line without a tab gives no cells.
std::vector<std::string> SplitTabCells(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    out.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  return out;
}

// Splits at the first '/': "Yes/Cam1" gives {true, "Cam1"}, "No/" gives {false, ""}, and a bare
// "Yes" gives {true, ""}. Only the exact text "Yes" before the slash counts as on.
std::pair<bool, std::string> SplitFlagCell(const std::string& cell) {
  const size_t slash = cell.find('/');
  if (slash == std::string::npos) return {cell == "Yes", std::string()};
  return {cell.substr(0, slash) == "Yes", cell.substr(slash + 1)};
}

// Searches the whole number for W, then N, E, S, G, not just its first character: "S12W" gives
// 'W'. Gives 0 when none is present.
char FeederSideLetter(const std::string& number) {
  for (char c : {'W', 'N', 'E', 'S', 'G'})
    if (number.find(c) != std::string::npos) return c;
  return 0;
}

// --- groups -------------------------------------------------------------------

int FeederTable::FindGroupUnlocked(const std::string& name) const {
  // The first group with the name, -1 when there is none; the caller holds m_.
  for (size_t i = 0; i < groups_.size(); ++i)
    if (groups_[i].name == name) return static_cast<int>(i);
  return -1;
}

// currentIndex_ can be -1 or past the end (ShowGroupInList of an unknown name, a deleted group),
// so it is checked against groups_ each time; nullptr means there is no current group.
FeederGroup* FeederTable::CurrentUnlocked() {
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(groups_.size())) return nullptr;
  return &groups_[static_cast<size_t>(currentIndex_)];
}
const FeederGroup* FeederTable::CurrentUnlocked() const {
  if (currentIndex_ < 0 || currentIndex_ >= static_cast<int>(groups_.size())) return nullptr;
  return &groups_[static_cast<size_t>(currentIndex_)];
}

int FeederTable::FindGroupByName(const std::string& name) const {
  std::lock_guard lk(m_);
  return FindGroupUnlocked(name);
}
int FeederTable::GroupCount() const {
  std::lock_guard lk(m_);
  return static_cast<int>(groups_.size());
}
int FeederTable::CurrentIndex() const {
  std::lock_guard lk(m_);
  return currentIndex_;
}
std::string FeederTable::CurrentName() const {
  std::lock_guard lk(m_);
  return currentName_;
}
void FeederTable::SetCurrentName(const std::string& name) {
  std::lock_guard lk(m_);
  currentName_ = name;
}
// Returned by value, so the caller reads the groups without holding the lock.
std::vector<FeederGroup> FeederTable::Groups() const {
  std::lock_guard lk(m_);
  return groups_;
}
std::optional<FeederGroup> FeederTable::CurrentGroup() const {
  std::lock_guard lk(m_);
  if (const FeederGroup* g = CurrentUnlocked()) return *g;
  return std::nullopt;
}
int FeederTable::CurrentRowCount() const {
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  return g ? g->RowCount() : 0;
}
std::optional<FeederRow> FeederTable::CurrentRow(int n) const {
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return std::nullopt;
  return g->rows[static_cast<size_t>(n)];
}
// Three outcomes: a record for a readable row; nullopt with `unreadable` empty when the group or
// index n is missing; nullopt with `unreadable` holding a copy of the row when its numbers could
// not be read, so the caller can show its Problem. It is reset first so a row from an earlier call
// never remains.
std::optional<FeederRecord> FeederTable::CurrentRecord(int n, std::optional<FeederRow>& unreadable) const {
  unreadable.reset();
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return std::nullopt;
  const FeederRow& row = g->rows[static_cast<size_t>(n)];
  if (row.Problem()) {
    unreadable = row;
    return std::nullopt;
  }
  return row.Record();
}
// The index of the first row whose number cell matches `number` exactly; -1 with no current group
// or no match.
int FeederTable::FindCurrentRow(const std::string& number) const {
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  if (!g) return -1;
  for (int i = 0; i < g->RowCount(); ++i)
    if (g->rows[static_cast<size_t>(i)].Number() == number) return i;
  return -1;
}
// True means the text was stored, not that it reads: SetText reads the row again, and a refusal
// stays as its Problem.
bool FeederTable::SetCurrentCell(int n, int cell, const std::string& text) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount() || cell < 0 || cell >= kFeederCells) return false;
  g->rows[static_cast<size_t>(n)].SetText(cell, text);
  return true;
}

// False for a bad index, or when the row refuses the count (the row then stays as it was); the
// same holds for the two setters below.
bool FeederTable::SetCurrentFeedCount(int n, int count) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  return g && n >= 0 && n < g->RowCount() && g->rows[static_cast<size_t>(n)].SetFeedCount(count);
}

bool FeederTable::SetCurrentQuantity(int n, int quantity) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  return g && n >= 0 && n < g->RowCount() && g->rows[static_cast<size_t>(n)].SetQuantity(quantity);
}

bool FeederTable::SetCurrentPickHeight(int n, double mm) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  return g && n >= 0 && n < g->RowCount() && g->rows[static_cast<size_t>(n)].SetPickHeight(mm);
}

// Makes the named group current (none, -1, for an unknown name) and lists its rows up to the first
// row with an empty number; rows after that row are not shown. Showing a group also rewrites its
// stored feed-mode and speed cells in the current language.
std::vector<FeederListRow> FeederTable::ShowGroupInList(const std::string& name, const FeederNameTables& names) {
  std::lock_guard lk(m_);
  std::vector<FeederListRow> out;
  const int idx = FindGroupUnlocked(name);
  if (idx < 0) {
    currentIndex_ = -1;
    return out;
  }
  currentIndex_ = idx;
  for (FeederRow& row : groups_[static_cast<size_t>(idx)].rows) {
    if (row.Empty()) break;
    FeederListRow lr;
    for (int c = 0; c < kFeederCells; ++c) lr.text[static_cast<size_t>(c)] = row.Cell(c);
    // The feed mode is translated in the table first, so the list and the table hold the same
    // text.
    row.SetText(kCellFeedMode, TranslateFeedModeCell(row.Cell(kCellFeedMode), names));
    lr.text[kCellFeedMode] = row.Cell(kCellFeedMode);
    for (int c : {kCellCamera, kCellFly, kCellSpeed}) {
      auto [on, value] = SplitFlagCell(row.Cell(c));
      lr.icon[static_cast<size_t>(c)] = on ? OnIcon(c) : 4;
      if (c == kCellSpeed) {
        int use = 0;
        // A known speed template name is replaced by the same entry in the current language's
        // block of eight names: language 1 and entry 3 pick names.speed[11].
        if (MatchSpeedName(value, names, &use)) value = names.speed[static_cast<size_t>(names.Lang() * 8 + use)];
        // Stored back with its flag, so the speed cell keeps "Yes/" or "No/" in front of the
        // translated name.
        row.SetText(kCellSpeed, (on ? "Yes/" : "No/") + value);
      }
      lr.text[static_cast<size_t>(c)] = value;
    }
    out.push_back(std::move(lr));
  }
  return out;
}

// --- text form ---------------------------------------------------------------------

FeederLoadResult FeederTable::LoadFromLines(std::vector<std::string>& lines, const FeederNameTables& names) {
  FeederLoadResult result;
  // An empty input returns before the table is touched.
  if (lines.empty()) return result;
  using smt::platform::CellReader;
  using smt::platform::FileCellError;
  size_t pos = 0;
  // Hands out the next line's cells and advances pos; every call below follows a check that the
  // line exists.
  auto take = [&]() -> std::optional<std::vector<std::string>> {
    if (pos >= lines.size()) return std::nullopt;
    return SplitTabCells(lines[pos++]);
  };
  // Refilled by `reader` for each line it reads; refusals number lines from 1, as at + 1.
  std::vector<std::string_view> views;
  // The cells of line `at` (0-based) for a checked read.
  auto reader = [&](size_t at) {
    smt::platform::SplitTabCellViews(lines[at], views);
    return CellReader(kFeederFileName, static_cast<int>(at + 1), views);
  };
  auto problem = [&](const FileCellError& e) {
    return FeederCellProblemText(e.line(), e.field(), e.text());
  };
  std::vector<FeederGroup> groups;
  std::string error;
  long long trayCells = 0;
  // Taken from the first line's second cell, even when the count beside it cannot be read.
  const std::string currentName = Field(SplitTabCells(lines[0]), 1);
  int groupCount = 0;
  try {
    groupCount = static_cast<int>(reader(0).Integer(0, "group count", 0, 1'000'000));
  } catch (const FileCellError& e) {
    error = problem(e);
    result.stoppedAtLine = 1;
  }
  std::vector<std::string> stoppedLead, unreadTail, unreadForm;
  int unreadGroups = 0;
  std::optional<FeederGroup> stoppedGroup;
  if (!error.empty()) unreadForm = lines;
  // The load stops in group `gi`, whose line is `groupLine`, at line
  // `firstUnread`: the lines from there on are kept as read, and so are
  // the lines read of the group (`loaded`, which the table keeps marked).
  auto keepRest = [&](int gi, size_t groupLine, size_t firstUnread, FeederGroup* loaded) {
    // firstUnread is clamped into groupLine..size so both slices stay in range. Without a loaded
    // group (its own line failed) nothing of the group counts as read: the tail starts at its
    // group line.
    firstUnread = std::clamp(firstUnread, groupLine, lines.size());
    if (loaded) {
      stoppedLead.assign(lines.begin() + static_cast<std::ptrdiff_t>(groupLine),
                         lines.begin() + static_cast<std::ptrdiff_t>(firstUnread));
      loaded->loadStoppedHere = true;
      stoppedGroup = *loaded;
    } else {
      firstUnread = groupLine;
    }
    unreadTail.assign(lines.begin() + static_cast<std::ptrdiff_t>(firstUnread), lines.end());
    // The stopped group counts as unread: stopping in group 2 (gi 1) of 5 leaves 4, which
    // SaveToLines adds to the group count it writes.
    unreadGroups = groupCount - gi;
  };
  pos = 1;
  // Stops at the first error; later groups are not parsed, only kept as lines.
  for (int gi = 0; gi < groupCount && error.empty(); ++gi) {
    // Running out of lines before a group ends the load without keepRest: the groups read so far
    // stay, and the next save writes their number as the count.
    if (pos >= lines.size()) {
      error = smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_FormEndsBeforeGroup", "文件在第 %1 组之前结束"), {std::to_string(gi + 1)});
      break;
    }
    const size_t groupLine = pos;
    const auto gl = *take();
    FeederGroup g;
    g.name = Field(gl, 0);
    g.description = Field(gl, 1);
    int rowCount = 0;
    try {
      // The row count is the group line's third cell.
      rowCount = static_cast<int>(reader(groupLine).Integer(2, "row count", 0, 1'000'000));
    } catch (const FileCellError& e) {
      error = problem(e);
      result.stoppedAtLine = static_cast<int>(groupLine + 1);
      // The group line itself failed: nothing of this group is loaded, and that line and every
      // line after it are kept as read.
      keepRest(gi, groupLine, groupLine, nullptr);
      break;
    }
    // More rows than lines left: the group is kept with no rows, its group line alone as the
    // stopped lead, and everything after it as the unread tail.
    if (static_cast<size_t>(rowCount) > lines.size() - pos) {
      error = smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_GroupMoreRows", "组“%1”的行数多于文件所含的行"), {g.name});
      keepRest(gi, groupLine, pos, &g);
      groups.push_back(std::move(g));
      break;
    }
    for (int r = 0; r < rowCount; ++r) {
      // Every number of the row is read here, once. A row whose numbers
      // cannot be read keeps its text (it is written back as it was) and is
      // named; nothing is picked from it.
      const int line = static_cast<int>(pos + 1);
      const auto cells = *take();
      FeederCells text;
      // Cells past 30 are dropped and missing ones stay empty.
      for (size_t c = 0; c < kFeederCells; ++c) text[c] = Field(cells, c);
      // Feed mode and speed names are translated to the current language before the row is read,
      // so the row holds what the list shows.
      text[kCellFeedMode] = TranslateFeedModeCell(text[kCellFeedMode], names);
      text[kCellSpeed] = TranslateSpeedCell(text[kCellSpeed], names);
      FeederRow row(std::move(text), kFeederFileName, line);
      // A row that cannot be read is listed in result.skipped, and is still added so its text is
      // saved back.
      if (const FileCellError* e = row.Problem()) result.skipped.push_back({e->line(), e->field(), problem(*e)});
      g.rows.push_back(std::move(row));
    }
    // The trays follow all the rows, in row order: tray r belongs to row r.
    for (int r = 0; r < rowCount && error.empty(); ++r) {
      if (pos >= lines.size()) {
        error = smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_FormEndsBeforeTray", "文件在组“%1”的托盘之前结束"), {g.name});
        break;
      }
      const size_t trayLine = pos;
      const int trayLineNo = static_cast<int>(trayLine + 1);
      const std::string impossible = smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_TrayImpossibleSize", "组“%1”的托盘尺寸不可能"), {g.name});
      TrayLine size;
      try {
        // Only the size is read first, to learn how many cell lines the tray spans before its
        // other numbers are checked.
        size = ReadTraySize(reader(trayLine), kMaxTraySide);
      } catch (const FileCellError& e) {
        // A size that cannot be read leaves the tray's extent unknown, so the load stops; the
        // break leaves only the tray loop, and the group is finished below.
        error = problem(e) + "\r\n" + impossible;
        result.stoppedAtLine = e.line();
        break;
      }
      // The size line is at pos, so at most lines.size() - pos - 1 cell lines can follow it; a
      // tray claiming more stops the load.
      if (size.rows > 0 && static_cast<size_t>(size.rows) > lines.size() - pos - 1) {
        error = FeederLineText(trayLineNo, impossible);
        break;
      }
      // Counts rows × cols over every tray accepted so far, in long long; a tray that would pass
      // kMaxTrayCellsPerFile is skipped without stopping the load.
      if (size.rows > 0 && trayCells + static_cast<long long>(size.rows) * size.cols > kMaxTrayCellsPerFile) {
        // What one file may allocate in all: a tray past it is kept as its
        // lines (written back as read) and offers no cell; the load goes on.
        result.skipped.push_back({static_cast<int>(trayLine + 1), "tray rows",
                                  FeederLineText(trayLineNo,
                                                 smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_TrayTooManyCells",
                                                                                "组“%1”的托盘需要 %2 格：一个文件的托盘合计最多 %3 格；该托盘原样保留，不使用"),
                                                                {g.name, std::to_string(static_cast<long long>(size.rows) * size.cols),
                                                                 std::to_string(kMaxTrayCellsPerFile)}))});
        // Recorded as 0×0 with its key taken now, so KeptAsRead holds until an edit changes a
        // value; its size line and all its cell lines are kept whole and skipped over.
        TrayRecord t;
        t.rows = 0;
        t.cols = 0;
        t.readValues = t.ValuesKey();
        for (size_t k = 0; k <= static_cast<size_t>(size.rows); ++k) t.keptLines.push_back(lines[trayLine + k]);
        pos = trayLine + 1 + static_cast<size_t>(size.rows);
        g.trays.push_back(std::move(t));
        continue;
      }
      if (size.rows > 0) trayCells += static_cast<long long>(size.rows) * size.cols;
      TrayRecord t;
      try {
        const TrayLine tl = ReadTrayLine(reader(trayLine), kMaxTraySide, kMaxTraySpacingMm);
        t.rows = tl.rows;
        t.cols = tl.cols;
        // A row serial of -1 reads as 0.
        t.rowSerial = tl.rowSerial == -1 ? 0 : tl.rowSerial;
        t.colSerial = tl.colSerial;
        t.rowSpace = tl.rowSpace;
        t.colSpace = tl.colSpace;
      } catch (const FileCellError& e) {
        // The tray's extent is known: its lines are kept as they are and
        // written back unchanged; it offers no cell to pick until edited.
        result.skipped.push_back({e.line(), e.field(), smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_OfTrayOfGroup", "%1（组“%2”的托盘）"), {problem(e), g.name})});
        t = TrayRecord{};
        t.rows = 0;
        t.cols = 0;
        t.readValues = t.ValuesKey();
        // The extent was checked above, so every kept line exists.
        for (size_t k = 0; k <= static_cast<size_t>(size.rows); ++k) t.keptLines.push_back(lines[trayLine + k]);
        pos = trayLine + 1 + static_cast<size_t>(size.rows);
        g.trays.push_back(std::move(t));
        continue;
      }
      // The size line as read and its key let WriteTrays write that line back unchanged while the
      // values stay the same.
      t.readLine = lines[trayLine];
      t.readValues = t.ValuesKey();
      ++pos;
      // A tray with no rows takes no cell lines and becomes the default tray with one "Yes/1"
      // cell; its readLine goes with it.
      if (t.rows == 0) {
        t = TrayRecord::Default("Yes/1");
      } else {
        // Cell (rr, cc) lands at rr * cols + cc; a short cell line gives empty cells.
        t.cells.reserve(static_cast<size_t>(t.rows) * static_cast<size_t>(t.cols));
        for (int rr = 0; rr < t.rows; ++rr) {
          const auto cl = *take();
          for (int cc = 0; cc < t.cols; ++cc) t.cells.push_back(Field(cl, static_cast<size_t>(cc)));
        }
      }
      g.trays.push_back(std::move(t));
    }
    // Rows whose tray the load did not reach get the default tray, marked
    // with their slot: their lines are kept after the group.
    if (!g.rows.empty())
      while (g.trays.size() < g.rows.size()) {
        g.trays.push_back(TrayRecord::Default("Yes/1"));
        // Only after an error is the slot marked; the in-place save skips marked trays, because
        // their lines are still in the unread tail.
        if (!error.empty()) g.trays.back().unreadSlot = static_cast<int>(g.trays.size() - 1);
      }
    // The group is kept with what was read, and its lines from the group line up to pos become the
    // stopped lead.
    if (!error.empty()) keepRest(gi, groupLine, pos, &g);
    groups.push_back(std::move(g));
  }
  // Erases only what was read; after a stop, the lines left stay in `lines` as well as in the
  // unread tail.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(pos, lines.size())));
  // The table is replaced in one step under the lock, after the whole parse, so readers never see
  // a half-loaded form.
  std::lock_guard lk(m_);
  groups_ = std::move(groups);
  currentName_ = currentName;
  stoppedLead_ = std::move(stoppedLead);
  unreadTail_ = std::move(unreadTail);
  unreadGroups_ = unreadGroups;
  stoppedGroup_ = std::move(stoppedGroup);
  unreadForm_ = std::move(unreadForm);
  // ok is set even when the load stopped; result.error holds the texts of the skipped rows and
  // trays, one per line, then the error that stopped the load.
  result.ok = true;
  for (const auto& s : result.skipped) {
    if (!result.error.empty()) result.error += "\r\n";
    result.error += s.text;
  }
  if (!error.empty()) {
    if (!result.error.empty()) result.error += "\r\n";
    result.error += error;
  }
  return result;
}

namespace {

// The lines of the rows `which` of `g`, then of their trays, as the table
// holds them.
void WriteRows(const FeederGroup& g, const std::vector<size_t>& which, std::vector<std::string>& out) {
  // Each row's 30 cells as the table holds them, unreadable rows included, each cell followed by a
  // tab.
  for (size_t r : which) out.push_back(JoinTab(std::vector<std::string>(g.rows[r].Cells().begin(), g.rows[r].Cells().end())));
}
void WriteTrays(FeederGroup& g, const std::vector<size_t>& which, std::vector<std::string>& out) {
  for (size_t r : which) {
    // Missing trays are filled with default ones first, so every kept row has a tray to write.
    if (r >= g.trays.size()) g.trays.resize(g.rows.size(), TrayRecord::Default("Yes/1"));
    TrayRecord& t = g.trays[r];
    if (t.KeptAsRead()) {
      // A tray that could not be read goes back as it was.
      out.insert(out.end(), t.keptLines.begin(), t.keptLines.end());
      continue;
    }
    // -1 is written as 0, and the stored tray keeps that change.
    if (t.rowSerial == -1) t.rowSerial = 0;
    // The size line goes back as read while its values are unchanged, keeping its spelling;
    // otherwise it is formatted from the values.
    if (!t.readLine.empty() && t.readValues == t.ValuesKey())
      out.push_back(t.readLine);
    else
      out.push_back(JoinTab({FormatInt(t.rows), FormatInt(t.cols), FormatInt(t.rowSerial), FormatInt(t.colSerial),
                             FormatDouble(t.rowSpace, 4), FormatDouble(t.colSpace, 4)}));
    // A tray with no rows writes no cell lines.
    if (t.rows <= 0) continue;
    for (int rr = 0; rr < t.rows; ++rr) {
      std::string line;
      for (int cc = 0; cc < t.cols; ++cc) {
        // A cell missing from a short cells vector is written as empty; every cell is followed by
        // a tab.
        const size_t i = static_cast<size_t>(rr) * static_cast<size_t>(t.cols) + static_cast<size_t>(cc);
        if (i < t.cells.size()) line += t.cells[i];
        line += '\t';
      }
      out.push_back(std::move(line));
    }
  }
}

// A whole group: its line, its rows with a number, their trays.
void WriteGroup(FeederGroup& g, std::vector<std::string>& out) {
  // Rows with an empty number are left out, and the row count written counts only the kept rows,
  // so the count always matches the row and tray lines that follow.
  std::vector<size_t> kept;
  for (size_t r = 0; r < g.rows.size(); ++r)
    if (!g.rows[r].Empty()) kept.push_back(r);
  out.push_back(JoinTab({g.name, g.description, FormatInt(static_cast<long long>(kept.size()))}));
  WriteRows(g, kept, out);
  WriteTrays(g, kept, out);
}

// True when `g`, the group a load stopped in, still has the shape it was
// loaded with: the same number of rows, none without a number, and the
// trays read and not read in the same slots. Its lines then stand in the
// file as they did and the lines not read can follow them.
bool KeepsLoadedShape(const FeederGroup& g, const FeederGroup& loaded) {
  if (g.rows.size() != loaded.rows.size() || g.trays.size() != loaded.trays.size()) return false;
  for (const FeederRow& r : g.rows)
    if (r.Empty()) return false;
  for (size_t j = 0; j < g.trays.size(); ++j)
    if (g.trays[j].unreadSlot != loaded.trays[j].unreadSlot) return false;
  return true;
}

// The group line as read with the group's name and description put in.
std::string GroupLineAsRead(const std::string& read, const FeederGroup& g) {
  // Finds the first two tabs; a line with fewer gives name, description and a count of 0. When the
  // name and description are unchanged, the line goes back as read; otherwise they are replaced
  // and the rest from the second tab is kept: "A\tB\t3\t" renamed to C gives "C\tB\t3\t".
  const size_t t1 = read.find('\t');
  const size_t t2 = t1 == std::string::npos ? std::string::npos : read.find('\t', t1 + 1);
  if (t2 == std::string::npos) return JoinTab({g.name, g.description, "0"});
  if (read.compare(0, t1, g.name) == 0 && read.compare(t1 + 1, t2 - t1 - 1, g.description) == 0) return read;
  return g.name + '\t' + g.description + read.substr(t2);
}

}  // namespace

// Writes the form LoadFromLines reads, then puts back what a load could not read, after the
// groups.
std::vector<std::string> FeederTable::SaveToLines() {
  std::lock_guard lk(m_);
  // A form whose group count could not be read goes back whole; groups made
  // since are written before it (its first line then reads as a group whose
  // row count cannot be read, so the next load keeps it as it is again).
  if (!unreadForm_.empty()) {
    if (groups_.empty()) return unreadForm_;
    std::vector<std::string> out;
    // The count is the groups written here plus one for the kept form.
    out.push_back(JoinTab({FormatInt(static_cast<long long>(groups_.size()) + 1), currentName_}));
    for (FeederGroup& g : groups_) WriteGroup(g, out);
    out.insert(out.end(), unreadForm_.begin(), unreadForm_.end());
    return out;
  }
  // The group a load stopped in (it may have been deleted since).
  int stopped = -1;
  // Some lines from the last load were not read and are still held.
  const bool unread = !stoppedLead_.empty() || !unreadTail_.empty() || unreadGroups_ > 0;
  if (unread && stoppedGroup_)
    for (size_t i = 0; i < groups_.size() && stopped < 0; ++i)
      if (groups_[i].loadStoppedHere) stopped = static_cast<int>(i);
  // The stopped group still exists, its read lines are known and it keeps its loaded shape: it is
  // then written after all the other groups, directly before the unread lines, in place of its
  // position in the list.
  const bool inPlace = stopped >= 0 && !stoppedLead_.empty() &&
                       KeepsLoadedShape(groups_[static_cast<size_t>(stopped)], *stoppedGroup_);
  std::vector<std::string> out;
  const long long written = static_cast<long long>(groups_.size()) - (inPlace ? 1 : 0);
  // The groups written here plus the groups the load did not finish, the stopped one included.
  out.push_back(JoinTab({FormatInt(written + (unread ? unreadGroups_ : 0)), currentName_}));
  for (size_t gi = 0; gi < groups_.size(); ++gi) {
    if (inPlace && static_cast<int>(gi) == stopped) continue;
    WriteGroup(groups_[gi], out);
  }
  if (!unread) return out;
  if (inPlace) {
    // The stopped group at its place: its group line as read (its row
    // count included), its rows and the trays read as the table holds
    // them, then the lines not read.
    FeederGroup& g = groups_[static_cast<size_t>(stopped)];
    // The group line keeps the row count it was read with, which equals the group's rows, since
    // its shape is unchanged.
    out.push_back(GroupLineAsRead(stoppedLead_.front(), g));
    std::vector<size_t> rows, trays;
    for (size_t r = 0; r < g.rows.size(); ++r) rows.push_back(r);
    // Only trays that were read are written; the others follow in the unread tail, where they
    // stood.
    for (size_t r = 0; r < g.trays.size(); ++r)
      if (g.trays[r].unreadSlot < 0) trays.push_back(r);
    WriteRows(g, rows, out);
    WriteTrays(g, trays, out);
  } else {
    // The stopped group was reshaped or removed (or its own line could not
    // be read): its lines as read stay where they were.
    out.insert(out.end(), stoppedLead_.begin(), stoppedLead_.end());
  }
  // The unread tail always goes last; its groups were counted in the first line.
  out.insert(out.end(), unreadTail_.begin(), unreadTail_.end());
  return out;
}

// --- editing -------------------------------------------------------------------------

void FeederTable::CopyGroupToBuffer() {
  // Starts adding a row: the buffer becomes a copy of the current group (an empty group without
  // one) with one empty row and an empty-celled tray at its end, and the work tray is reset;
  // AppendRowFromList fills that last slot.
  std::lock_guard lk(m_);
  buffer_ = FeederGroup{};
  workTray_ = TrayRecord::Default(std::string());
  const FeederGroup* g = CurrentUnlocked();
  if (g) {
    buffer_ = *g;
    // Trays are filled up to the row count first, so the new tray sits at the new row's index.
    if (buffer_.trays.size() < buffer_.rows.size()) buffer_.trays.resize(buffer_.rows.size(), TrayRecord::Default("Yes/1"));
  }
  buffer_.rows.push_back(FeederRow{});
  buffer_.trays.push_back(TrayRecord::Default(std::string()));
}

// Needs CopyGroupToBuffer first: fills the buffer's last row from the list (icon 5 counts as off)
// and its tray from the work tray, then replaces the whole current group with the buffer and
// empties it. Changes made to the current group between the two calls are replaced; with no
// pending row, nothing happens.
void FeederTable::AppendRowFromList(const FeederListRow& row) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || buffer_.rows.empty()) return;
  buffer_.rows.back() = RowFromListRow(row, static_cast<int>(buffer_.rows.size()), false);
  buffer_.trays.back() = workTray_;
  buffer_.name = g->name;
  buffer_.description = g->description;
  *g = buffer_;
  buffer_ = FeederGroup{};
}

// Replaces row n from the list, with icon 5 counting as on; a refusal names list line n + 1.
void FeederTable::StoreListRow(const FeederListRow& row, int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return;
  g->rows[static_cast<size_t>(n)] = RowFromListRow(row, n + 1, true);
}

void FeederTable::StoreRow(const FeederRow& row, int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return;
  g->rows[static_cast<size_t>(n)] = row;
}

// Leaves the current group with no rows and no trays; the caller holds m_.
void FeederTable::ClearCurrentRowsUnlocked() {
  FeederGroup* g = CurrentUnlocked();
  if (!g) return;
  g->rows.clear();
  for (TrayRecord& t : g->trays) t = TrayRecord::Default();
  g->trays.clear();
}

// A group of one row is emptied whatever its number; otherwise the first row with the number is
// removed with its tray, and a pending buffer is dropped. Without a match, kFeedNumberError is
// shown.
bool FeederTable::DeleteRowByNumber(const std::string& number) {
  std::unique_lock lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g) return false;
  if (g->RowCount() == 1) {
    g->rows.clear();
    g->trays.clear();
    return true;
  }
  buffer_ = FeederGroup{};
  for (int k = 0; k < g->RowCount(); ++k) {
    if (g->rows[static_cast<size_t>(k)].Number() != number) continue;
    g->rows.erase(g->rows.begin() + k);
    if (static_cast<size_t>(k) < g->trays.size()) g->trays.erase(g->trays.begin() + k);
    return true;
  }
  // Unlocked first, so the message is shown without m_ held.
  lk.unlock();
  smt::platform::ShowMessage(kFeedNumberError);
  return false;
}

// Inserts a copy of the first row numbered sourceNumber directly after it, renamed newNumber (and
// read again), with a copy of its tray; trays are filled first so index k exists. A pending buffer
// is dropped either way.
bool FeederTable::PasteRowAfter(const std::string& sourceNumber, const std::string& newNumber) {
  std::unique_lock lk(m_);
  FeederGroup* g = CurrentUnlocked();
  buffer_ = FeederGroup{};
  if (g) {
    for (int k = 0; k < g->RowCount(); ++k) {
      if (g->rows[static_cast<size_t>(k)].Number() != sourceNumber) continue;
      if (g->trays.size() < g->rows.size()) g->trays.resize(g->rows.size(), TrayRecord::Default("Yes/1"));
      FeederRow copy = g->rows[static_cast<size_t>(k)];
      copy.SetText(kCellNumber, newNumber);
      TrayRecord tray = g->trays[static_cast<size_t>(k)];
      g->rows.insert(g->rows.begin() + k + 1, std::move(copy));
      g->trays.insert(g->trays.begin() + k + 1, std::move(tray));
      return true;
    }
  }
  lk.unlock();
  smt::platform::ShowMessage(kFeedNumberError);
  return false;
}

void FeederTable::ClearBufferGroup() {
  std::lock_guard lk(m_);
  buffer_ = FeederGroup{};
}

void FeederTable::ClearCurrentGroupRows() {
  std::lock_guard lk(m_);
  ClearCurrentRowsUnlocked();
}

// Trays are padded with default ones or cut to the row count, so each row has exactly one tray; no
// rows means no trays.
void FeederTable::ReplaceCurrentRows(std::vector<FeederRow> rows, std::vector<TrayRecord> trays) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g) return;
  trays.resize(rows.size(), TrayRecord::Default("Yes/1"));
  if (rows.empty()) trays.clear();
  g->rows = std::move(rows);
  g->trays = std::move(trays);
}

// Moves every numbered row's pick point on a copy, all or nothing: the first unreadable row, or a
// point outside ±kFeederPositionLimitMm, returns its message and leaves the group as it was. An
// empty text means done, or no current group.
std::string FeederTable::ShiftCurrentPositions(double dx, double dy) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g) return {};
  std::vector<FeederRow> moved = g->rows;
  for (FeederRow& r : moved) {
    if (r.Empty()) continue;
    if (!r.Readable())
      return smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_OfFeeder", "料架“%1”：%2"),
                                     {r.Number(), FeederCellProblemText(r.Problem()->line(), r.Problem()->field(), r.Problem()->text())});
    const double x = r.Record().x + dx, y = r.Record().y + dy;
    if (!r.SetPickPoint(x, y))
      return smt::platform::FillText(smt::platform::WindowText("FeederMessagesConfig", "FeederMessages.c_PickPointLeaves", "料架“%1”：取料点 %2, %3 超出 %4 mm"),
                                     {r.Number(), FormatDouble(x, 4), FormatDouble(y, 4),
                                      smt::platform::RangeText(-kFeederPositionLimitMm, kFeederPositionLimitMm)});
  }
  g->rows = std::move(moved);
  return {};
}

// --- working tray -----------------------------------------------------------------------

void FeederTable::AllocTrayGrid(int rows, int cols) {
  // Sizes are clamped to 0..kMaxTraySide; a 3×4 request gives twelve empty cells, with serials and
  // spacings at zero.
  std::lock_guard lk(m_);
  rows = std::clamp(rows, 0, kMaxTraySide);
  cols = std::clamp(cols, 0, kMaxTraySide);
  workTray_ = TrayRecord{};
  workTray_.rows = rows;
  workTray_.cols = cols;
  workTray_.cells.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), std::string());
}

// Only a tray with rows is reset.
void FeederTable::FreeTrayGrid() {
  std::lock_guard lk(m_);
  if (workTray_.rows == 0) return;
  workTray_ = TrayRecord::Default();
}

// Copies tray n into the work tray, keeping at least as many cells as the work tray had, so a
// larger grid the editor sized keeps its slots (the extra cells empty).
void FeederTable::LoadTray(int n) {
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || static_cast<size_t>(n) >= g->trays.size()) return;
  const TrayRecord& t = g->trays[static_cast<size_t>(n)];
  const size_t size = workTray_.cells.size();
  // A tray kept as its lines stays so while its values are not changed:
  // an editor's OK on the row keeps them.
  workTray_ = t;
  workTray_.cells.resize(std::max(size, t.cells.size()));
}

// Stores the work tray, cells included, as row n's tray; trays are padded first so index n exists.
void FeederTable::StoreTray(int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return;
  if (g->trays.size() < g->rows.size()) g->trays.resize(g->rows.size(), TrayRecord::Default("Yes/1"));
  g->trays[static_cast<size_t>(n)] = workTray_;
}

// Stores the work tray's sizes and values for row n, but replaces its cells with rows × cols empty
// texts, negative sizes counting as 0.
void FeederTable::StoreTrayWithCells(int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || n >= g->RowCount()) return;
  if (g->trays.size() < g->rows.size()) g->trays.resize(g->rows.size(), TrayRecord::Default("Yes/1"));
  TrayRecord& t = g->trays[static_cast<size_t>(n)];
  t = workTray_;
  t.cells.assign(static_cast<size_t>(std::max(0, t.rows)) * static_cast<size_t>(std::max(0, t.cols)), std::string());
}

// Resets tray n to an empty 0×0 tray; n is checked against the trays, not the rows.
void FeederTable::FreeRowTray(int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || static_cast<size_t>(n) >= g->trays.size()) return;
  g->trays[static_cast<size_t>(n)] = TrayRecord::Default();
}

TrayRecord FeederTable::WorkTray() const {
  std::lock_guard lk(m_);
  return workTray_;
}
void FeederTable::SetWorkTray(TrayRecord t) {
  std::lock_guard lk(m_);
  workTray_ = std::move(t);
}
std::optional<TrayRecord> FeederTable::CurrentTray(int n) const {
  std::lock_guard lk(m_);
  const FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || static_cast<size_t>(n) >= g->trays.size()) return std::nullopt;
  return g->trays[static_cast<size_t>(n)];
}

// The same rule the load and the writer keep: a row serial of -1 becomes 0.
void FeederTable::NormalizeTrayRowSerial(int n) {
  std::lock_guard lk(m_);
  FeederGroup* g = CurrentUnlocked();
  if (!g || n < 0 || static_cast<size_t>(n) >= g->trays.size()) return;
  if (g->trays[static_cast<size_t>(n)].rowSerial == -1) g->trays[static_cast<size_t>(n)].rowSerial = 0;
}

// Cells before the next position, rowSerial * cols + colSerial, show as taken, the rest as
// present: row serial 1 and column serial 2 on a 4-wide tray mark the first 6 cells not present.
// Texts drop their flag; negative sizes show as 0.
TrayGridView FeederTable::ShowTrayGrid() const {
  std::lock_guard lk(m_);
  TrayGridView v;
  v.rows = std::max(0, workTray_.rows);
  v.cols = std::max(0, workTray_.cols);
  v.rowSpace = workTray_.rowSpace;
  v.colSpace = workTray_.colSpace;
  const long long next = static_cast<long long>(workTray_.rowSerial) * v.cols + workTray_.colSerial;
  for (int r = 0; r < v.rows; ++r)
    for (int c = 0; c < v.cols; ++c) {
      const size_t i = static_cast<size_t>(r) * static_cast<size_t>(v.cols) + static_cast<size_t>(c);
      TrayGridCell cell;
      if (i < workTray_.cells.size()) cell.text = SplitFlagCell(workTray_.cells[i]).second;
      cell.present = static_cast<long long>(i) >= next;
      v.cells.push_back(std::move(cell));
    }
  return v;
}

// Builds the work tray from the grid: each cell becomes "Yes/" or "No/" plus its text, by
// `present`. The first present cell in row order gives the serials (row 1, column 2 gives 1 and
// 2); with none present they stay 0. Grid cells missing from `cells` count as absent and empty.
void FeederTable::StoreTrayFromGrid(int rows, int cols, double rowSpace, double colSpace,
                                    const std::vector<TrayGridCell>& cells) {
  std::lock_guard lk(m_);
  rows = std::clamp(rows, 0, kMaxTraySide);
  cols = std::clamp(cols, 0, kMaxTraySide);
  TrayRecord t;
  t.rows = rows;
  t.cols = cols;
  t.rowSpace = rowSpace;
  t.colSpace = colSpace;
  bool found = false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const size_t i = static_cast<size_t>(r) * static_cast<size_t>(cols) + static_cast<size_t>(c);
      const TrayGridCell cell = i < cells.size() ? cells[i] : TrayGridCell{};
      t.cells.push_back((cell.present ? "Yes/" : "No/") + cell.text);
      if (cell.present && !found) {
        found = true;
        t.rowSerial = r;
        t.colSerial = c;
      }
    }
  workTray_ = std::move(t);
}

// --- group manager ------------------------------------------------------------------------

void FeederTable::AddGroup(const std::string& name, const std::string& description) {
  std::lock_guard lk(m_);
  FeederGroup g;
  g.name = name;
  g.description = description;
  groups_.push_back(std::move(g));
}

// Copies the first group named `source`; an existing group with the new name is not checked for.
bool FeederTable::CopyGroup(const std::string& source, const std::string& name, const std::string& description) {
  std::lock_guard lk(m_);
  const int s = FindGroupUnlocked(source);
  if (s < 0) return false;
  FeederGroup g = groups_[static_cast<size_t>(s)];
  g.name = name;
  g.description = description;
  // A copy is a group of its own: the lines a load could not read stay
  // with the group they came from.
  g.loadStoppedHere = false;
  for (TrayRecord& t : g.trays) t.unreadSlot = -1;
  groups_.push_back(std::move(g));
  return true;
}

// Renames the first group called oldName; the current name follows the rename.
bool FeederTable::EditGroup(const std::string& oldName, const std::string& name, const std::string& description) {
  std::lock_guard lk(m_);
  const int s = FindGroupUnlocked(oldName);
  if (s < 0) return false;
  groups_[static_cast<size_t>(s)].name = name;
  groups_[static_cast<size_t>(s)].description = description;
  if (oldName == currentName_) currentName_ = name;
  return true;
}

// The group named as current cannot be deleted; a current index past the removed group moves down
// by one.
bool FeederTable::DeleteGroup(const std::string& name) {
  std::lock_guard lk(m_);
  if (name == currentName_) return false;
  const int s = FindGroupUnlocked(name);
  if (s < 0) return false;
  groups_.erase(groups_.begin() + s);
  if (currentIndex_ > s) --currentIndex_;
  return true;
}

// Drops every group and every line a load kept unread, so the next save writes only groups made
// afterwards; the current index returns to 0.
void FeederTable::Clear() {
  std::lock_guard lk(m_);
  groups_.clear();
  stoppedLead_.clear();
  unreadTail_.clear();
  unreadGroups_ = 0;
  stoppedGroup_.reset();
  unreadForm_.clear();
  buffer_ = FeederGroup{};
  workTray_ = TrayRecord::Default();
  currentIndex_ = 0;
  currentName_.clear();
}

}  // namespace smt::feeder
