/*
 * Converts a board's header between its record fields and the TAB line it has in the job file, and
 * builds and counts panel grids. PcbHeaderLine writes the 30 cells of the current layout.
 * ParsePcbHeaderLine reads that layout, the older 26-cell one or a shorter one, and checks each
 * number against the range that PcbHeaderRange finds by name in kHeaderRanges. FullPanelGrid makes
 * a grid with every board enabled, and CountEnabledBoards counts its enabled cells; both work on
 * cells of the form prefix/label.
 */
#include "job/PcbRecord.h"

#include <cstdio>
#include <stdexcept>

#include "job/JobRows.h"
#include "platform/FileCell.h"
#include "platform/SettingsSection.h"
#include "job/WorkRecords.h"

namespace smt::job {

namespace {

// Every real field of the header is written with four decimals.
std::string F4(double v) {
  return smt::platform::FormatDouble(v, 4);  // never cut short
}
std::string I(long long v) { return std::to_string(v); }

}  // namespace

// The order here must match the indices ParsePcbHeaderLine reads. Cells 0 and 1 are the name and
// note, 2 to 13 the panel and mark geometry, 14 to 24 the Mark camera values and 25 marks per
// board. Cells 26 to 28 are three "-" placeholders and cell 29 is the part count, 30 cells in all
// (kHeaderTabsCurrent). Flags are written as 0 or 1 through I.
std::string PcbHeaderLine(const PcbRecord& r) {
  std::vector<std::string> f = {
      r.m_strName,          r.m_strNote,           I(r.m_nRows),
      I(r.m_nCols),         F4(r.m_dRowSpace),     F4(r.m_dColSpace),
      F4(r.m_dThickness),   F4(r.m_dOriginX),      F4(r.m_dOriginY),
      I(r.m_bMarkEnable),   F4(r.m_dMark1X),       F4(r.m_dMark1Y),
      F4(r.m_dMark2X),      F4(r.m_dMark2Y),       F4(r.m_dVisualZoom),
      I(r.m_bImageColorReversal), F4(r.m_dVisualBox), F4(r.m_dMarkDiameter),
      I(r.m_nLightContrast), I(r.m_nLightBrightness), I(r.m_nVisualTimes),
      I(r.m_nMarkCollectTime), I(r.m_bSpecialMark2), I(r.m_nMark2LightContrast),
      I(r.m_nMark2LightBrightness), I(r.m_bEachMark), "-", "-", "-", I(r.PartCount())};
  return JoinTabCells(f);
}

namespace {
constexpr bool kWhole = true, kDecimal = false;
// There is one entry for each number of the header, named exactly as ParsePcbHeaderLine names it;
// a name that differs makes PcbHeaderRange throw. The name and note are text and have no entry.
constexpr PcbFieldRange kHeaderRanges[] = {
    {"rows", 0, kMaxPanelRowsOrCols, kWhole},
    {"columns", 0, kMaxPanelRowsOrCols, kWhole},
    {"row pitch", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"column pitch", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"thickness", -1000, 1000, kDecimal},
    {"origin X", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"origin Y", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"marks on", 0, 1, kWhole},
    {"Mark 1 X", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"Mark 1 Y", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"Mark 2 X", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"Mark 2 Y", -kMaxBoardMm, kMaxBoardMm, kDecimal},
    {"Mark camera zoom", 0, 1000, kDecimal},
    {"image reversal", 0, 1, kWhole},
    {"Mark search box", 0, kMaxBoardMm, kDecimal},
    {"Mark diameter", 0, kMaxBoardMm, kDecimal},
    {"light contrast", 0, 255, kWhole},
    {"light brightness", 0, 255, kWhole},
    {"Mark repetitions", 0, 10, kWhole},
    {"Mark take time", 0, 10000, kWhole},
    {"Mark 2 own light", 0, 1, kWhole},
    {"Mark 2 light contrast", 0, 255, kWhole},
    {"Mark 2 light brightness", 0, 255, kWhole},
    {"marks per board", 0, 1, kWhole},
    {"part count", 0, kMaxPartsPerBoard, kWhole},
};
}  // namespace

std::span<const PcbFieldRange> PcbHeaderRanges() { return kHeaderRanges; }

// A linear search over the 25 entries, run for every number of every header read. An unknown name
// throws instead of falling back to a default range.
const PcbFieldRange& PcbHeaderRange(std::string_view field) {
  for (const auto& r : kHeaderRanges)
    if (r.field == field) return r;
  throw std::out_of_range("no range for the board header field " + std::string(field));
}

int ParsePcbHeaderLine(std::string_view line, PcbRecord& r, std::string_view file, int lineNo) {
  std::vector<std::string_view> f;
  smt::platform::SplitTabCellViews(line, f);
  // The number of cells the split produced; it selects which layout the reader follows below.
  const int tabs = static_cast<int>(f.size());
  const smt::platform::CellReader in(file, lineNo, f);
  // Each field in its range of the table above.
  auto num = [&](size_t i, std::string_view name) {
    const PcbFieldRange& g = PcbHeaderRange(name);
    return in.Number(i, name, g.lo, g.hi);
  };
  auto whole = [&](size_t i, std::string_view name) {
    const PcbFieldRange& g = PcbHeaderRange(name);
    // The integer bounds come from the table's doubles by truncation toward zero; for example,
    // rows take 0 to 1000 from kMaxPanelRowsOrCols.
    return static_cast<int>(in.Integer(i, name, static_cast<long long>(g.lo), static_cast<long long>(g.hi)));
  };
  // Any nonzero value is true; since every flag's range is 0 to 1, only 1 reads as true.
  auto flag = [&](size_t i, std::string_view name) { return whole(i, name) != 0; };
  r.m_strName = std::string(in.Text(0));
  r.m_strNote = std::string(in.Text(1));
  r.m_nRows = whole(2, "rows");
  r.m_nCols = whole(3, "columns");
  r.m_dRowSpace = num(4, "row pitch");
  r.m_dColSpace = num(5, "column pitch");
  r.m_dThickness = num(6, "thickness");
  r.m_dOriginX = num(7, "origin X");
  r.m_dOriginY = num(8, "origin Y");
  r.m_bMarkEnable = flag(9, "marks on");
  r.m_dMark1X = num(10, "Mark 1 X");
  r.m_dMark1Y = num(11, "Mark 1 Y");
  r.m_dMark2X = num(12, "Mark 2 X");
  r.m_dMark2Y = num(13, "Mark 2 Y");
  // countFrom is the index of the first cell that may hold the part count. Cells 0 to 13 are
  // present in every layout.
  size_t countFrom = 14;
  // Fields 14 to 24 are read only from a line of at least 26 cells. From a shorter line they keep
  // whatever `r` already held, since `r` is not reset here.
  if (tabs >= kHeaderTabsOld) {
    r.m_dVisualZoom = num(14, "Mark camera zoom");
    r.m_bImageColorReversal = flag(15, "image reversal");
    r.m_dVisualBox = num(16, "Mark search box");
    r.m_dMarkDiameter = num(17, "Mark diameter");
    r.m_nLightContrast = whole(18, "light contrast");
    r.m_nLightBrightness = whole(19, "light brightness");
    r.m_nVisualTimes = whole(20, "Mark repetitions");
    r.m_nMarkCollectTime = whole(21, "Mark take time");
    r.m_bSpecialMark2 = flag(22, "Mark 2 own light");
    r.m_nMark2LightContrast = whole(23, "Mark 2 light contrast");
    r.m_nMark2LightBrightness = whole(24, "Mark 2 light brightness");
    countFrom = 25;
    // Only a line longer than the old layout carries marks per board. The current layout's three
    // placeholders at cells 26 to 28 are not read.
    if (tabs > kHeaderTabsOld) {
      r.m_bEachMark = flag(25, "marks per board");
      countFrom = 29;  // three placeholders skipped unread
    }
  }
  // The part count is the last TAB-terminated field of what is left.
  if (f.size() <= countFrom) return 0;
  return whole(f.size() - 1, "part count");
}

std::vector<std::vector<std::string>> FullPanelGrid(int rows, int cols) {
  std::vector<std::vector<std::string>> grid;
  // Zero or fewer rows, or a negative column count, gives an empty grid, which HasGrid reads as no
  // grid. With cols = 0 each row still gets its label cell.
  if (rows <= 0 || cols < 0) return grid;
  grid.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    auto& row = grid[static_cast<size_t>(r)];
    row.resize(static_cast<size_t>(cols) + 1);
    row[0] = "0/" + std::to_string(r + 1);  // the row label
    // Boards are numbered row by row from 1. For example, with rows = 2 and cols = 3, row index 1
    // becomes 0/2, 1/4, 1/5, 1/6.
    for (int c = 1; c <= cols; ++c) row[static_cast<size_t>(c)] = "1/" + std::to_string(r * cols + c);
  }
  return grid;
}

int CountEnabledBoards(const std::vector<std::vector<std::string>>& grid, int cols) {
  int n = 0;
  // Cell 0, the row label, is skipped. The row's size also bounds c, so a row shorter than cols +
  // 1 is never read past its end.
  for (const auto& row : grid)
    for (int c = 1; c <= cols && static_cast<size_t>(c) < row.size(); ++c) {
      auto p = SplitPrefix(row[static_cast<size_t>(c)]);
      // A cell counts only when SplitPrefix finds a slash and the prefix is exactly "1": 1/5
      // counts, 0/5 does not.
      n += (p.hasSlash && p.prefix == "1");
    }
  return n;
}

}  // namespace smt::job
