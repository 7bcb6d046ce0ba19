// The dispensing and drill lists hold records: each cell shown and saved as
// the side file spells it, the run taking what the side file's reader gives
// of the same line, and an editor's change leaving the other cells' bytes.
#include <array>
#include <vector>

#include "PartListTestSupport.h"
#include "job/ListNumbers.h"
#include "job/RowListModel.h"
#include "job/ShownRows.h"
#include "job/WorkRecords.h"
#include "platform/FileCell.h"

using namespace smt::job;
using namespace smt::job::testing;

namespace {

const std::string kDot = "3\t1.5\t2\t-1\tYes\t5\t10\t50\t50\t50\tn\t\t\t\t\t";
const std::string kHole = "2\thole\t1.2\t10\t-4\t-1\t3\t0.5\t2\t1\t10\t30\t20\t40\t\t";

std::string WithCell(const std::string& line, int k, const std::string& text) {
  std::vector<std::string> cells = SplitTabCells(line, kDispenseCells);
  cells[static_cast<size_t>(k)] = text;
  return JoinTabCells(cells);
}

// The numbers and texts the run works with.
std::vector<double> ValuesOf(const DispensePoint& p) {
  return {double(p.serial), p.x, p.y, p.z, double(p.dispense), p.valveOpen, p.valveClose, double(p.closeDelay),
          double(p.bottomDelay), double(p.suckBack)};
}
std::vector<double> ValuesOf(const DrillRecord& d) {
  return {double(d.serial), d.diameter, d.x, d.y, d.z, d.depth, d.feed, d.lift, double(d.liftToTop),
          double(d.feedStart), double(d.feedRun), double(d.liftStart), double(d.liftRun)};
}

// What the side file's reader gives of a line: the record, or its refusal.
template <class Record, class Read>
std::pair<Record, std::string> ReaderOf(const std::string& line, std::string_view list, Read read) {
  std::vector<std::string_view> views;
  smt::platform::SplitTabCellViews(line, views);
  try {
    return {read(smt::platform::CellReader(list, 1, views)), ""};
  } catch (const smt::platform::FileCellError& e) {
    return {Record{}, e.what()};
  }
}

// Cell spellings a side file or an operator may leave: plain decimals with
// and without trailing zeros, signs, blanks, exponents, leading zeros,
// values out of a field's range, words and damaged numbers.
const char* const kSpellings[] = {"1.50", "+5",  " 7 ", "1e3",  "",     "007",  "-0",    "0",    "1",
                                  "-1",   "1.0", "5.",  ".5",   "255",  "256",  "-2.5",  "abc",  "nan",
                                  "inf",  "3e999", "12abc", "0x10", "99999999999", "20000", "-0.000",
                                  "3.14159265358979", "1234567890123456", "点", "yes"};

TEST(ShownWorkRows, EveryCellSpellingShowsSavesAndRunsAsTheSideFileGivesIt) {
  int judged = 0;
  for (int k = 0; k < kDispenseCells; ++k)
    for (const char* spelling : kSpellings) {
      const std::string line = WithCell(kDot, k, spelling);
      SCOPED_TRACE("dispensing cell " + std::to_string(k) + " = \"" + spelling + "\"");
      JobModel job;
      job.LoadDispenseLines({line});
      RowListModel model(&job.dispenseRows);
      // Shown and saved as the file spells it.
      EXPECT_EQ(model.data(model.index(0, k), Qt::DisplayRole).toString().toStdString(), spelling);
      EXPECT_EQ(job.StoreDispenseLines(), std::vector<std::string>{line});
      // The run takes what the side file's reader gives, or its refusal.
      std::string refusal;
      const auto taken = TakeDispensePoints(job.dispenseRows, refusal);
      const auto [want, wantRefusal] = ReaderOf<DispensePoint>(line, "dispensing list", ReadDispensePoint);
      EXPECT_EQ(refusal, wantRefusal);
      if (wantRefusal.empty()) {
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(ValuesOf(taken[0]), ValuesOf(want));
        EXPECT_EQ(taken[0].note, want.note);
      } else {
        EXPECT_TRUE(taken.empty());
      }
      ++judged;
    }
  for (int k = 0; k < kDrillCells; ++k)
    for (const char* spelling : kSpellings) {
      const std::string line = WithCell(kHole, k, spelling);
      SCOPED_TRACE("drill cell " + std::to_string(k) + " = \"" + spelling + "\"");
      JobModel job;
      job.LoadDrillLines({line});
      RowListModel model(&job.drillRows);
      EXPECT_EQ(model.data(model.index(0, k), Qt::DisplayRole).toString().toStdString(), spelling);
      EXPECT_EQ(job.StoreDrillLines(), std::vector<std::string>{line});
      std::string refusal;
      const auto taken = TakeDrillRecords(job.drillRows, refusal);
      const auto [want, wantRefusal] = ReaderOf<DrillRecord>(line, "drill list", ReadDrillRecord);
      EXPECT_EQ(refusal, wantRefusal);
      if (wantRefusal.empty()) {
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(ValuesOf(taken[0]), ValuesOf(want));
        EXPECT_EQ(taken[0].name, want.name);
      } else {
        EXPECT_TRUE(taken.empty());
      }
      ++judged;
    }
  std::printf("[ figures  ] %d cell spellings judged\n", judged);
}

// The dispensing file's rows as the open makes them (the common line in
// one pass): the same records as made cell by cell, and the same refusal,
// for every spelling of every cell, lines short of cells and lines with
// text after their last cell.
TEST(ShownWorkRows, DispensingLinesOpenAsTheirCellsSetOneByOne) {
  std::vector<std::string> lines = {kDot, "3\t1.5\t2", "", "3\t1.5\t2\t-1\tYes\t5\t10\t50\t50\t50\tn\t\t\t\t",
                                    kDot + "more\t", "3\t1.5\t2\t-1\tNo\t5\t10\t50\t50\t50\t胶水\ta\tbb\tlonger spare\td\t"};
  for (int k = 0; k < kDispenseCells; ++k)
    for (const char* spelling : kSpellings) lines.push_back(WithCell(kDot, k, spelling));
  int onePass = 0;
  for (const std::string& line : lines) {
    SCOPED_TRACE("line \"" + line + "\"");
    const DispensePoint cellByCell = DispenseFromLine(line);
    std::string wantRefusal;
    try {
      CheckDispenseLine(cellByCell, line, "dispensing file", 1);
    } catch (const smt::platform::FileCellError& e) {
      wantRefusal = e.what();
    }
    DispensePoint read;
    if (ReadPlainDispenseLine(line, read)) {
      ++onePass;
      EXPECT_EQ(read, cellByCell);
      EXPECT_EQ(wantRefusal, "");
    }
    std::string refusal;
    ShownDispenses rows;
    try {
      rows = ShownDispensesOfLines({line}, "dispensing file");
    } catch (const smt::platform::FileCellError& e) {
      refusal = e.what();
    }
    EXPECT_EQ(refusal, wantRefusal);
    if (wantRefusal.empty()) {
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0].record, cellByCell);
      EXPECT_EQ(rows[0], ShownDispenseOf(line));
    }
  }
  // The common lines took the one pass.
  EXPECT_GE(onePass, 3 * kDispenseCells);
}

// A point test drives to what the side file's reader gives of X and Y.
TEST(ShownWorkRows, PointTestsTakeXAndYAsTheReaderDoes) {
  for (const char* spelling : kSpellings) {
    SCOPED_TRACE(std::string("X = \"") + spelling + "\"");
    for (RowKind kind : {RowKind::Dispense, RowKind::Drill}) {
      const bool dis = kind == RowKind::Dispense;
      const int cx = dis ? kDisX : kDrillX;
      const std::string line = WithCell(dis ? kDot : kHole, cx, spelling);
      ListRow row(kDispenseCells);
      row.cells = SplitTabCells(line, kDispenseCells);
      std::string want, got;
      std::vector<double> p, q;
      try {
        const RowPoint r = ReadRowPoint(kind, row, 4);
        p = {r.x, r.y};
      } catch (const smt::platform::FileCellError& e) {
        want = e.what();
      }
      try {
        const RowPoint r =
            dis ? DispenseRowPoint(ShownDispenseOf(line).record, 4) : DrillRowPoint(ShownDrillOf(line).record, 4);
        q = {r.x, r.y};
      } catch (const smt::platform::FileCellError& e) {
        got = e.what();
      }
      EXPECT_EQ(got, want);
      EXPECT_EQ(q, p);
    }
  }
}

class ShownRowEdits : public PartListFixture {
 protected:
  void SetUp() override {
    PartListFixture::SetUp();
    logic.view.Connect(editors);
  }
  std::shared_ptr<smt::testing::QuietPartListView> editors = std::make_shared<smt::testing::QuietPartListView>();
};

// Lines whose every cell is in a spelling the program would not write
// itself (the dispensing line's suck-back and the drill line's last speed
// do not read at all).
const std::string kOddDot = "+3\t1.50\t 2 \t-0.50\tYes\t5.0\t1e1\t007\t\tabc\t点\ts1\t\ts3\t\t";
const std::string kOddHole = "02\thole\t1.20\t+10\t-4.0\t\t3.\t0.50\t2\t1\t010\t30\t 20\tbad\tsp\t";

TEST_F(ShownRowEdits, AnEditorsChangeToOneFieldLeavesEveryOtherCellAsSpelt) {
  // Field k set by the operator to a new value: that cell takes the
  // editor's spelling, every other cell keeps its bytes.
  const std::array<std::string, 11> disNew = {"9", "4.25", "-3", "-2", "No", "6", "7", "8", "9", "10", "new"};
  for (int k = 0; k < 11; ++k) {
    SCOPED_TRACE("dispensing field " + std::to_string(k));
    job.dispenseRows = {ShownDispenseOf(kOddDot)};
    editors->editDis = [k](DisEditFields& f) {
      switch (k) {
        case 0: f.serial = 9; break;
        case 1: f.x = 4.25; break;
        case 2: f.y = -3; break;
        case 3: f.z = -2; break;
        case 4: f.dispense = false; break;
        case 5: f.valveOpen = 6; break;
        case 6: f.valveClose = 7; break;
        case 7: f.valveCloseDelay = 8; break;
        case 8: f.bottomDelay = 9; break;
        case 9: f.suckBack = 10; break;
        default: f.note = "new"; break;
      }
      f.changed[static_cast<size_t>(k)] = true;
      return true;
    };
    logic.State(RowKind::Dispense).testRow = 0;
    logic.SelectOnly(RowKind::Dispense, 0);
    logic.OnModify(RowKind::Dispense);
    const std::string want = WithCell(kOddDot, k, disNew[static_cast<size_t>(k)]);
    EXPECT_EQ(job.StoreDispenseLines(), std::vector<std::string>{want});
    RowListModel model(&job.dispenseRows);
    for (int c = 0; c < kDispenseCells; ++c) {
      if (c != kDisEnable) {
        EXPECT_EQ(model.data(model.index(0, c), Qt::DisplayRole).toString().toStdString(),
                  SplitTabCells(want, kDispenseCells)[static_cast<size_t>(c)])
            << "cell " << c;
      }
    }
    EXPECT_EQ(job.dispenseRows[0].Image(kDisEnable), k == kDisEnable ? kImgNo : kImgYes);
  }
  const std::array<std::string, 14> drillNew = {"9", "pin", "0.8", "11", "-5", "-2", "4", "0.75", "3", "0",
                                                 "11", "31", "21", "41"};
  for (int k = 0; k < 14; ++k) {
    SCOPED_TRACE("drill field " + std::to_string(k));
    job.drillRows = {ShownDrillOf(kOddHole)};
    editors->editDrill = [k](DrillEditFields& f) {
      switch (k) {
        case 0: f.serial = 9; break;
        case 1: f.name = "pin"; break;
        case 2: f.diameter = 0.8; break;
        case 3: f.x = 11; break;
        case 4: f.y = -5; break;
        case 5: f.z = -2; break;
        case 6: f.depth = 4; break;
        case 7: f.feed = 0.75; break;
        case 8: f.liftHeight = 3; break;
        case 9: f.liftToTop = false; break;
        case 10: f.feedStart = 11; break;
        case 11: f.feedRun = 31; break;
        case 12: f.liftStart = 21; break;
        default: f.liftRun = 41; break;
      }
      f.changed[static_cast<size_t>(k)] = true;
      return true;
    };
    logic.State(RowKind::Drill).testRow = 0;
    logic.SelectOnly(RowKind::Drill, 0);
    logic.OnModify(RowKind::Drill);
    EXPECT_EQ(job.StoreDrillLines(), std::vector<std::string>{WithCell(kOddHole, k, drillNew[static_cast<size_t>(k)])});
  }
}

TEST_F(ShownRowEdits, ListCommandsChangeOnlyTheirCells) {
  // Renumbering sets the serial cells alone; the dispense cell's click and
  // select-all set its word alone; a copy pasted is the same bytes.
  job.dispenseRows = {ShownDispenseOf(kOddDot), ShownDispenseOf(kOddDot)};
  job.drillRows = {ShownDrillOf(kOddHole)};
  RenumberLists(job);
  EXPECT_EQ(job.StoreDispenseLines(), (std::vector<std::string>{WithCell(kOddDot, 0, "1"), WithCell(kOddDot, 0, "2")}));
  EXPECT_EQ(job.StoreDrillLines(), std::vector<std::string>{WithCell(kOddHole, 0, "1")});
  logic.ClickDispense(1, kDisEnable);
  EXPECT_EQ(job.StoreDispenseLines()[1], WithCell(WithCell(kOddDot, 0, "2"), kDisEnable, "No"));
  EXPECT_EQ(job.dispenseRows[1].Image(kDisEnable), kImgNo);
  logic.State(RowKind::Drill).testRow = 0;
  logic.OnCopy(RowKind::Drill);
  logic.OnPaste(RowKind::Drill);
  EXPECT_EQ(job.StoreDrillLines(), std::vector<std::string>(2, WithCell(kOddHole, 0, "1")));
}

}  // namespace
