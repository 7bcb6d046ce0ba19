// The feeder table's line form and the CSV parse on a large table. Absolute
// times, no baseline; each checks the program's result (the load taken
// whole, the lines saved, the rows parsed).
#include <benchmark/benchmark.h>

#include "feeder/FeederCsv.h"
#include "feeder/FeederTable.h"

using namespace smt::feeder;

namespace {

// Builds the table's line form: a first line naming the group count and "G0", then for each group
// a header line with its row count, one line of kFeederCells cells per row, and five more lines
// per row (one of six fields, four of five "Yes/n" cells). For example, MakeLines(1, 100) gives 1
// + 1 + 100 + 100 * 5 = 602 lines, and MakeLines(20, 100) gives 1 + 20 * 601 = 12,021.
std::vector<std::string> MakeLines(int groups, int rows) {
  FeederTable t;
  const FeederNameTables names = BuiltInNameTables(0);
  std::vector<std::string> lines = {std::to_string(groups) + "\tG0\t"};
  for (int g = 0; g < groups; ++g) {
    lines.push_back("G" + std::to_string(g) + "\tdescription\t" + std::to_string(rows) + "\t");
    for (int r = 0; r < rows; ++r) {
      std::string s = "W" + std::to_string(r + 1) + "\t";
      // Every cell after the number holds its column number as text, except the feed mode cell,
      // which takes the first mode's name from the same built-in tables the load is given.
      for (int c = 1; c < kFeederCells; ++c) s += (c == kCellFeedMode ? names.Mode(0) : std::to_string(c)) + "\t";
      lines.push_back(s);
    }
    for (int r = 0; r < rows; ++r) {
      lines.push_back("4\t5\t0\t0\t1.0000\t2.0000\t");
      for (int k = 0; k < 4; ++k) lines.push_back("Yes/1\tYes/2\tYes/3\tYes/4\tYes/5\t");
    }
  }
  return lines;
}

void BM_LoadFeederTable(benchmark::State& state) {
  const auto lines = MakeLines(static_cast<int>(state.range(0)), 100);
  const FeederNameTables names = BuiltInNameTables(0);
  bool right = true;
  for (auto _ : state) {
    FeederTable t;
    // Each iteration loads from a fresh copy of the lines, and the copy's time counts in the
    // figure.
    auto copy = lines;
    // Once any iteration fails, `right` stays false for the rest of the run.
    right = right && t.LoadFromLines(copy, names).ok;
  }
  if (!right) state.SkipWithError("the table was not loaded whole");
  state.SetLabel("no baseline (absolute time)");
  // Items are the input lines, for example 12,021 per iteration for Arg(20).
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lines.size()));
}
BENCHMARK(BM_LoadFeederTable)->Arg(1)->Arg(20);

void BM_SaveFeederTable(benchmark::State& state) {
  auto lines = MakeLines(static_cast<int>(state.range(0)), 100);
  const size_t given = lines.size();
  FeederTable t;
  // The load runs once, untimed, so the loop measures SaveToLines alone.
  t.LoadFromLines(lines, BuiltInNameTables(0));
  size_t saved = 0;
  for (auto _ : state) saved = t.SaveToLines().size();
  // A whole round trip gives back as many lines as were made, for example 602 for Arg(1).
  if (saved != given)
    state.SkipWithError(("saved " + std::to_string(saved) + " lines of " + std::to_string(given)).c_str());
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_SaveFeederTable)->Arg(1)->Arg(20);

// A file of 500 rows of numbers 1, 2, 3 ...: refused at its first data
// line (a pick height of 22 is out of range), so the parse stops there.
void BM_ParseFeederCsvRefusedAtFirstLine(benchmark::State& state) {
  // The text is a header line and then 500 data rows; each row's cells after the number hold their
  // column numbers, followed by six more fields.
  std::string text = "header\r\n";
  for (int r = 0; r < 500; ++r) {
    text += "W" + std::to_string(r + 1);
    for (int c = 1; c < kFeederCells; ++c) text += "," + std::to_string(c);
    text += ",10,10,2,3,1.0000,1.0000\r\n";
  }
  const FeederNameTables names = BuiltInNameTables(0);
  std::vector<FeederRow> rows;
  std::vector<TrayRecord> trays;
  std::string refusal;
  for (auto _ : state) {
    // The rows and trays vectors are reused across iterations.
    refusal = ParseFeederCsv(text, names, rows, trays);
    benchmark::DoNotOptimize(rows.data());
  }
  if (refusal.rfind("line 2:", 0) != 0) state.SkipWithError(("not refused at line 2: " + refusal).c_str());
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_ParseFeederCsvRefusedAtFirstLine);

// A file of 500 tape feeders as the program exports them, read whole.
void BM_ParseFeederCsv(benchmark::State& state) {
  const FeederNameTables names = BuiltInNameTables(0);
  FeederTable table;
  // One group "A" is added, made current and shown, so that ReplaceCurrentRows below fills that
  // group.
  table.AddGroup("A", "");
  table.SetCurrentName("A");
  table.ShowGroupInList("A", names);
  std::vector<FeederRow> given;
  for (int r = 0; r < 500; ++r) {
    FeederCells c;
    c[kCellNumber] = "W" + std::to_string(r + 1);
    c[kCellPackage] = "0603";
    // X grows by half a millimetre per row, for example row 499 gives 10 + 249.5 = 259.5.
    c[kCellX] = std::to_string(10 + r * 0.5);
    c[kCellY] = "-20";
    c[kCellLength] = "1.6";
    c[kCellWidth] = "0.8";
    c[kCellHeight] = "0.5";
    c[kCellAngle] = "0";
    c[kCellHead] = "1";
    c[kCellVacuum] = "0";
    c[kCellCamera] = "No/Camera 1";
    c[kCellFly] = "No/60/80";
    c[kCellFeedMode] = names.Mode(0);
    c[kCellFeedCoord] = "5";
    c[kCellFeedCount] = "1";
    c[kCellFeedTime] = "0";
    c[kCellPickHeight] = "-5";
    c[kCellQuantity] = "1000";
    c[kCellFeature] = "01:R";
    given.push_back(c);
  }
  // Each of the 500 rows gets the default tray record.
  table.ReplaceCurrentRows(given, std::vector<TrayRecord>(given.size(), TrayRecord::Default()));
  std::array<std::string, kFeederCells> titles;
  for (int i = 0; i < kFeederCells; ++i) titles[static_cast<size_t>(i)] = "T" + std::to_string(i);
  bool complete = false;
  // The CSV is built once, untimed, with titles T0, T1, ...; `complete` reports whether the build
  // was whole.
  const std::string text = BuildFeederCsv(table, titles, &complete);
  std::vector<FeederRow> rows;
  std::vector<TrayRecord> trays;
  std::string refusal;
  for (auto _ : state) {
    refusal = ParseFeederCsv(text, names, rows, trays);
    benchmark::DoNotOptimize(rows.data());
  }
  // rows[499] is read only when exactly 500 rows were parsed.
  if (!complete || !refusal.empty()) state.SkipWithError(("the file was refused: " + refusal).c_str());
  else if (rows.size() != 500 || rows[499].Cell(kCellNumber) != "W500")
    state.SkipWithError(("rows parsed: " + std::to_string(rows.size())).c_str());
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_ParseFeederCsv);

}  // namespace
