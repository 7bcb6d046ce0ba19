// Opening reads the common placement line in one pass, and storing the shown
// rows leaves a record alone when its row still shows it: both must give
// exactly the record the cell reader gives (every field, and how each number
// cell is written again), or the saved bytes and the run's values drift.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "job/JobFile.h"
#include "job/JobFileError.h"
#include "job/JobModel.h"
#include "job/JobRows.h"
#include "job/PcbTable.h"
#include "job/PlacementRoom.h"
#include "job/WorkRecords.h"
#include "platform/Archive.h"
#include "platform/FileCell.h"

using namespace smt::job;

namespace {

void ExpectSameForm(const CellForm& a, const CellForm& b, const char* what) {
  EXPECT_EQ(a.decimals, b.decimals) << what;
  EXPECT_EQ(a.text, b.text) << what;
  EXPECT_EQ(a.readBits, b.readBits) << what;
}

// Every field, the kept texts and bits of the number cells included
// (PlacementRecord's == looks at a plain cell's form alone).
void ExpectSameRecord(const PlacementRecord& a, const PlacementRecord& b, const std::string& line) {
  SCOPED_TRACE(line);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.feeder.Ref(), b.feeder.Ref());
  ExpectSameForm(a.serialForm, b.serialForm, "serial");
  ExpectSameForm(a.xForm, b.xForm, "X");
  ExpectSameForm(a.yForm, b.yForm, "Y");
  ExpectSameForm(a.angleForm, b.angleForm, "angle");
  ExpectSameForm(a.headForm, b.headForm, "head");
}

PlacementRecord ByCellReader(const std::string& line) {
  std::vector<std::string_view> cells;
  smt::platform::SplitTabCellViews(line, cells);
  PlacementRecord r;
  ReadStoredPlacementInto(smt::platform::CellReader("job file", 1, cells), r);
  return r;
}

std::string Line(std::vector<std::string> cells, const std::string& after = "") {
  return JoinTabCells(cells) + after;
}

const std::vector<std::string> kCommon = {"12", "1.25", "-30.5", "90", "R7", "电阻", "0603", "1/Yes",
                                          "10k", "W3", "0/No", "10k", "1", "2024-3-5  9:7:2", "", ""};

std::vector<std::string> With(int k, const std::string& text) {
  auto c = kCommon;
  c[static_cast<size_t>(k)] = text;
  return c;
}

// The lines of a job file's table of one board "B" (a 1 x 1 panel) whose
// placement lines are `parts`.
std::vector<std::string> BoardLines(const std::vector<std::string>& parts) {
  PcbTable t;
  t.m_strCurPcbName = "B";
  PcbRecord rec;
  rec.m_strName = "B";
  rec.m_PanelGrid = FullPanelGrid(1, 1);
  for (size_t i = 0; i < parts.size(); ++i) rec.m_Parts.push_back(PlacementFromStoredCells(kCommon));
  t.m_Records.push_back(std::move(rec));
  std::vector<std::string> lines = t.SaveToLines();
  std::copy(parts.begin(), parts.end(), lines.end() - static_cast<std::ptrdiff_t>(parts.size()));
  return lines;
}

}  // namespace

TEST(PlacementLineRead, OnePassGivesTheCellReadersRecordOrLeavesTheLineToIt) {
  struct Case {
    std::string what;
    std::string line;
    bool onePass;  // the common form, which must not fall to the slow reader
  };
  std::vector<Case> cases = {
      {"common line", Line(kCommon), true},
      {"text after the 16th TAB", Line(kCommon, "extra\tcells\t"), true},
      {"text after the last TAB", Line(kCommon, "tail"), true},
      {"fifteen cells", Line({kCommon.begin(), kCommon.end() - 1}), false},
      {"limits", Line(With(kSmtX, "-10000")), true},
      {"angle at its limit", Line(With(kSmtAngle, "3600.000")), true},
      {"serial 0", Line(With(kSmtSerial, "0")), true},
      {"serial with sign", Line(With(kSmtSerial, "+5")), false},
      {"serial leading zero", Line(With(kSmtSerial, "007")), false},
      {"X with exponent", Line(With(kSmtX, "1e3")), false},
      {"X with blank", Line(With(kSmtX, " 7")), false},
      {"X, Y and angle empty", Line([] {
         auto c = kCommon;
         c[kSmtX] = c[kSmtY] = c[kSmtAngle] = "";
         return c;
       }()),
       false},
      {"flags without prefix", Line([] {
         auto c = With(kSmtPlace, "Yes");
         c[kSmtVision] = "1";
         return c;
       }()),
       true},
      {"flag prefix 11/", Line(With(kSmtPlace, "11/Yes")), true},
      {"flag 1/ only", Line(With(kSmtVision, "1/")), true},
      {"feeder with plus", Line(With(kSmtFeeder, "W+3")), true},
      {"feeder word", Line(With(kSmtFeeder, "E7x")), true},
      {"head not a number", Line(With(kSmtHead, "abc")), true},
      {"head negative", Line(With(kSmtHead, "-1")), true},
      {"head empty", Line(With(kSmtHead, "")), true},
      {"sixteen-digit X", Line(With(kSmtX, "1.234567890123456")), false},
      {"fifteen-digit X", Line(With(kSmtX, "1234.56789012345")), true},
      {"X point last", Line(With(kSmtX, "5.")), false},
      {"X point first", Line(With(kSmtX, ".5")), false},
      {"X minus point", Line(With(kSmtX, "-.5")), false},
      {"X two points", Line(With(kSmtX, "1.2.3")), false},
      {"X minus alone", Line(With(kSmtX, "-")), false},
      {"X leading zeros", Line(With(kSmtX, "00.5")), false},
      {"X minus zero", Line(With(kSmtX, "-0.25")), true},
      {"serial with point", Line(With(kSmtSerial, "5.0")), false},
      {"Y with letter", Line(With(kSmtY, "12a")), false},
      {"every cell empty", std::string(16, '\t'), false},
      {"TABs across sixteen-byte steps", Line([] {
         auto c = With(kSmtName, "R1234567");
         c[kSmtType] = "12345678901234";
         c[kSmtPackage] = "0";
         return c;
       }()),
       true},
      {"long texts", Line([] {
         auto c = With(kSmtName, std::string(300, 'N'));
         c[kSmtSpare] = "备注备注备注备注备注";
         return c;
       }()),
       true},
  };
  // The 16th TAB about byte 128 of the line (where the first search of the
  // TABs ends), and TABs after it beyond that byte.
  const size_t common = Line(kCommon).size();
  for (size_t last : {size_t{100}, size_t{126}, size_t{127}, size_t{128}, size_t{129}, size_t{143}, size_t{144}}) {
    const std::string spare(last + 1 - common, 'S');
    cases.push_back({"16th TAB at byte " + std::to_string(last), Line(With(kSmtSpare, spare)), true});
    cases.push_back({"16th TAB at byte " + std::to_string(last) + ", more cells after it",
                     Line(With(kSmtSpare, spare), std::string(40, '\t') + "x"), true});
  }
  cases.push_back({"fifteen TABs in 200 bytes", Line({kCommon.begin(), kCommon.end() - 1}) + std::string(150, 'x'), false});
  // Short cells of every length up to the one no longer held in place, and
  // the line ending in them, in each block of sixteen bytes.
  for (size_t lead : {size_t{0}, size_t{9}, size_t{21}, size_t{60}}) {
    auto c = With(kSmtName, std::string(lead + 1, 'R'));
    c[kSmtType] = "ab";
    c[kSmtPackage] = "abc";
    c[kSmtValue] = "abcd";
    c[kSmtFeeder] = "W1234";
    c[kSmtFeederValue] = "abcdef";
    c[kSmtOwnMark] = "abcdefg";
    c[kSmtSpare] = "abcdefgh";
    cases.push_back({"short cells after a name of " + std::to_string(lead + 1), Line(c), true});
    cases.push_back({"short cells, the line ending in one of seven", Line(c, "1234567"), true});
    c[kSmtTime] = "";
    c[kSmtSpare] = "";
    cases.push_back({"short cells, the last ones empty", Line(c), true});
  }
  // Numbers of every count of digits before and after the point, each way
  // of reading them (eight digits or fewer at once, more in two parts, or
  // digit by digit) giving the cell reader's value; and numbers just out of
  // the plain form or the range.
  for (const char* x : {"0", "7", "12", "9999", "-9999.5", "1.2345678", "12.34567890", "1234.5678901",
                        "9999.99999999999", "0.000000001", "-0.00000000012345", "-1234.56789012345",
                        "1234.567890123456", "0.12345678", "98765432.1", "-0", "5.00000000", "10000.000"}) {
    const std::string_view v(x);
    cases.push_back({"X " + std::string(v), Line(With(kSmtX, x)), v != "1234.567890123456" && v != "98765432.1"});
    cases.push_back({"angle " + std::string(v), Line(With(kSmtAngle, x)),
                     v != "1234.567890123456" && v != "98765432.1" && v != "9999" && v != "-9999.5" &&
                         v != "9999.99999999999" && v != "10000.000"});
  }
  for (const char* serial : {"1", "12345678", "10000000", "10000001", "99999999", "123456789"})
    cases.push_back({"serial " + std::string(serial), Line(With(kSmtSerial, serial)),
                     std::atoll(serial) <= 10'000'000});
  for (const char* head : {"12345678", "123456789", "9", "10000000", "10000001"})
    cases.push_back({"head " + std::string(head), Line(With(kSmtHead, head)), true});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlacementRecord fast;
    const bool read = ReadPlainStoredPlacementLine(c.line, fast);
    EXPECT_EQ(read, c.onePass);
    if (read) ExpectSameRecord(fast, ByCellReader(c.line), c.line);
    // The same with the longer texts in a board's store, which the record
    // keeps after the reader's own hold is gone.
    PlacementRecord stored;
    {
      CellTextStore* store = CellTextStore::Make();
      store->Hold();
      const CellTextHold reading = CellTextHold::Counted(store);
      EXPECT_EQ(ReadPlainStoredPlacementLine(c.line, stored, *store), c.onePass);
    }
    if (read) ExpectSameRecord(stored, ByCellReader(c.line), c.line);
    // The same with room after the line that may be read (as a line decoded
    // into a reader's buffer has): what lies there, TABs, digits or other
    // bytes, is no part of any cell.
    for (const char after : {'\t', '7', 'x', '\xFF', '\0'}) {
      SCOPED_TRACE(std::string("room after the line filled with byte ") + std::to_string(static_cast<int>(after)));
      const std::string buffer = c.line + std::string(kPlacementLineRoomAfter, after);
      PlacementRecord roomy;
      {
        CellTextStore* store = CellTextStore::Make();
        store->Hold();
        const CellTextHold reading = CellTextHold::Counted(store);
        EXPECT_EQ(ReadPlainStoredPlacementLine(std::string_view(buffer).substr(0, c.line.size()), roomy, *store,
                                               buffer.size()),
                  c.onePass);
      }
      if (read) ExpectSameRecord(roomy, ByCellReader(c.line), c.line);
    }
  }
}

TEST(PlacementLineRead, AnOpenedTableHoldsTheRecordsAndRefusalsOfTheCellReader) {
  // The same table through the opening reader and line by line through the
  // cell reader; a bad cell is refused with its line and field either way.
  const std::vector<std::string> parts = {Line(kCommon), Line(With(kSmtSerial, "+5")), Line([] {
                                            auto c = kCommon;
                                            c[kSmtX] = c[kSmtY] = c[kSmtAngle] = "";
                                            return c;
                                          }()),
                                          Line(With(kSmtHead, "x")), Line(With(kSmtX, "2.50"))};
  std::vector<std::string> lines = BoardLines(parts);
  const PcbTable t = PcbTable::FromLines("B", 1, lines, "job file");
  ASSERT_EQ(t.Count(), 1);
  ASSERT_EQ(t.m_Records[0].m_Parts.size(), parts.size());
  for (size_t i = 0; i < parts.size(); ++i) ExpectSameRecord(t.m_Records[0].m_Parts[i], ByCellReader(parts[i]), parts[i]);

  lines.back() = Line(With(kSmtY, "10000.5"));
  try {
    (void)PcbTable::FromLines("B", 1, lines, "job file");
    ADD_FAILURE() << "a Y beyond the board was taken";
  } catch (const JobCellError& e) {
    EXPECT_EQ(e.line(), static_cast<int>(lines.size()));
    EXPECT_EQ(e.field(), "Y");
  }
}

TEST(PlacementLineRead, StoringTheShownRowsGivesWhatRebuildingThemGives) {
  // Rows shown from an opened board, some edited the ways the list edits
  // them (a number spelt otherwise, a text, a flag's image, a feeder), are
  // stored back: each record must be the one the row gives afresh.
  std::vector<std::string> parts;
  for (int i = 0; i < 12; ++i) parts.push_back(Line(With(kSmtSerial, std::to_string(i + 1))));
  parts[3] = Line(With(kSmtX, "+5"));  // kept as it was spelt
  const std::vector<std::string> lines = BoardLines(parts);
  JobModel job;
  job.ApplyTable(PcbTable::FromLines("B", 1, lines, "job file"), {}, 0);
  ASSERT_EQ(job.placementRows.size(), parts.size());

  auto& rows = job.placementRows;
  SetShownPlacementCell(rows[0].record, kSmtX, "1.250");      // the same value, other decimals
  SetShownPlacementCell(rows[1].record, kSmtY, "-30.50000");  // the same
  SetShownPlacementCell(rows[2].record, kSmtName, "C9");
  rows[4].record.place = false;
  SetShownPlacementCell(rows[5].record, kSmtVision, "Yes");
  SetShownPlacementCell(rows[6].record, kSmtFeeder, "W+3");
  SetShownPlacementCell(rows[7].record, kSmtHead, "2");
  SetShownPlacementCell(rows[8].record, kSmtSerial, "x");
  SetShownPlacementCell(rows[9].record, kSmtAngle, "");
  // Each row as the list shows it: its cells and flag images.
  std::vector<ListRow> shown;
  for (const auto& r : rows) {
    ListRow row(kPlacementCells);
    for (int k = 0; k < kPlacementCells; ++k) {
      row.cells[static_cast<size_t>(k)] = r.Cell(k);
      row.SetImage(k, r.Image(k));
    }
    shown.push_back(row);
  }
  job.StoreShownRows();
  const PcbRecord* rec = job.ShownRecord();
  ASSERT_NE(rec, nullptr);
  ASSERT_EQ(rec->m_Parts.size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    // The board holds what the list held, and what its texts give afresh.
    ExpectSameRecord(rec->m_Parts[i], rows[i].record, "row " + std::to_string(i + 1));
    EXPECT_EQ(rec->m_Parts[i], PlacementFromListRow(shown[i])) << "row " << i + 1;
    EXPECT_EQ(PlacementListRow(rec->m_Parts[i]).cells, shown[i].cells) << "row " << i + 1;
  }
  // A second store of rows not touched since changes nothing.
  const PlacementList before = rec->m_Parts;
  job.StoreShownRows();
  for (size_t i = 0; i < shown.size(); ++i) ExpectSameRecord(rec->m_Parts[i], before[i], "again " + std::to_string(i + 1));
}

TEST(PlacementLineRead, BoardsReadIntoOneBlockKeepTheirRowsWhileOthersGoOrGrow) {
  // Three boards of 1,000 rows: their lists are cut from one block. A board
  // deleted, another grown out of its part, the table copied: the rows left
  // in the block stay as read, and the block goes when its last list does.
  constexpr int kBoards = 3, kRows = 1000;
  PcbTable written;
  written.m_strCurPcbName = "B0";
  for (int b = 0; b < kBoards; ++b) {
    PcbRecord rec;
    rec.m_strName = "B" + std::to_string(b);
    rec.m_PanelGrid = FullPanelGrid(1, 1);
    for (int i = 0; i < kRows; ++i)
      rec.m_Parts.push_back(PlacementFromStoredCells(With(kSmtSerial, std::to_string(b * kRows + i))));
    written.m_Records.push_back(std::move(rec));
  }
  const std::vector<std::string> lines = written.SaveToLines();
  const size_t roomsBefore = PlacementRoom::Held();
  PcbTable copy;
  {
    PcbTable t = PcbTable::FromLines("B0", kBoards, lines, "job file");
    EXPECT_EQ(PlacementRoom::Held(), roomsBefore + 1);
    ASSERT_EQ(t.Count(), kBoards);
    t.m_Records.erase(t.m_Records.begin() + 1);
    PlacementList& grown = t.m_Records[0].m_Parts;
    grown.shrink_to_fit();
    for (int i = 0; i < 10; ++i) grown.push_back(PlacementFromStoredCells(With(kSmtSerial, "99" + std::to_string(i))));
    copy = t;
    // The third board's rows, still in the block, read as they were written.
    const PlacementList& kept = t.m_Records[1].m_Parts;
    ASSERT_EQ(kept.size(), static_cast<size_t>(kRows));
    for (int i = 0; i < kRows; i += 97)
      EXPECT_EQ(kept[static_cast<size_t>(i)], written.m_Records[2].m_Parts[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(PlacementRoom::Held(), roomsBefore);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.m_Records[0].m_Parts.size(), static_cast<size_t>(kRows + 10));
  EXPECT_EQ(copy.m_Records[1].m_Parts, written.m_Records[2].m_Parts);
  written.m_Records.erase(written.m_Records.begin() + 1);
  for (int i = 0; i < 10; ++i)
    written.m_Records[0].m_Parts.push_back(PlacementFromStoredCells(With(kSmtSerial, "99" + std::to_string(i))));
  EXPECT_EQ(copy.SaveToLines(), written.SaveToLines());
}

namespace {

struct TableRead {
  std::vector<std::string> lines;  // as read again; empty when refused
  std::string refusal;             // what a refusal says, with its line and field
  bool unicode = true;
  // The shown rows made as the table was read: -1 when none were, else
  // whether they are the shown board's records.
  int shownIndex = -1;
  bool shownSame = false;
};

// A file's bytes handed out `part` at a time after the first `first`; the
// bytes not handed out yet read as 0xFF (a line length there would say
// something else than the file).
class PartFeed final : public ArchiveFeed {
 public:
  PartFeed(const std::vector<uint8_t>& bytes, size_t first, size_t part)
      : all_(bytes), there_(bytes.size(), 0xFF), part_(part) {
    Load(first);
  }
  std::span<const uint8_t> bytes() const override { return there_; }
  size_t loaded() const override { return loaded_; }
  bool More() override {
    if (loaded_ == all_.size()) return false;
    Load(part_);
    return true;
  }

 private:
  void Load(size_t n) {
    n = std::min(n, all_.size() - loaded_);
    std::copy_n(all_.begin() + static_cast<std::ptrdiff_t>(loaded_), n,
                there_.begin() + static_cast<std::ptrdiff_t>(loaded_));
    loaded_ += n;
  }
  const std::vector<uint8_t>& all_;
  std::vector<uint8_t> there_;
  size_t part_, loaded_ = 0;
};

// The job file of `lines` read with `readers` threads; with `feedPart` its
// bytes come in parts of that many while they are read.
TableRead ReadWith(const std::vector<std::string>& lines, uint32_t boards, unsigned readers, size_t feedPart = 0) {
  JobFileContent c;
  c.curPcbName = "B0";
  c.pcbCount = boards;
  c.pcbLines = lines;
  const std::vector<uint8_t> bytes = EncodeJobFile(c);
  smt::platform::ArchiveReader head(bytes);
  (void)head.ReadString();
  const uint32_t count = head.ReadU32();
  const uint32_t n = head.ReadU32();
  std::optional<PartFeed> feed;
  if (feedPart > 0) feed.emplace(bytes, head.offset(), feedPart);
  smt::platform::ArchiveReader in(feed ? feed->bytes() : std::span<const uint8_t>(bytes));
  in.ReadBytes(head.offset());
  TableRead r;
  ShownBoardRows shown;
  try {
    const PcbTable t = PcbTable::FromArchive("B0", count, n, in, r.unicode, "job file", readers, &shown,
                                             feed ? &*feed : nullptr);
    EXPECT_TRUE(in.AtEnd());
    r.lines = t.SaveToLines();
    r.shownIndex = shown.index;
    if (shown.index >= 0) {
      const PlacementList& parts = t.m_Records[static_cast<size_t>(shown.index)].m_Parts;
      r.shownSame = shown.rows.size() == parts.size() && shown.index == t.ShownIndexAfterLoad();
      for (size_t i = 0; r.shownSame && i < parts.size(); ++i)
        r.shownSame = shown.rows[i].record == parts[i] && shown.rows[i].progress == kImgNone;
    }
  } catch (const JobCellError& e) {
    r.refusal = std::string(e.what()) + " @" + std::to_string(e.line()) + " " + e.field();
  } catch (const JobFileError& e) {
    r.refusal = e.what();
  }
  if (feed) {
    EXPECT_EQ(feed->loaded(), bytes.size());
  }
  return r;
}

}  // namespace

TEST(PlacementLineRead, BoardsReadOnSeveralThreadsGiveTheTableAndRefusalsOfOneReader) {
  constexpr uint32_t kBoards = 6;
  constexpr int kRows = 300;
  PcbTable written;
  for (uint32_t b = 0; b < kBoards; ++b) {
    PcbRecord rec;
    rec.m_strName = "B" + std::to_string(b);
    rec.m_nRows = 2;
    rec.m_nCols = 1;
    rec.m_PanelGrid = FullPanelGrid(2, 1);
    for (int i = 0; i < kRows; ++i)
      rec.m_Parts.push_back(PlacementFromStoredCells(With(kSmtSerial, std::to_string(i))));
    written.m_Records.push_back(std::move(rec));
  }
  const std::vector<std::string> good = written.SaveToLines();
  // The first placement line of board `b` (1 header and 2 grid lines each).
  auto partLine = [](uint32_t b, int i) { return static_cast<size_t>(b) * (3 + kRows) + 3 + static_cast<size_t>(i); };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  cases.push_back({"every line plain", good});
  {
    auto l = good;
    l[partLine(1, 7)] = Line(With(kSmtX, " 7"));  // read by the cell reader, taken
    l[partLine(4, 0)] = Line(With(kSmtHead, "x"));
    cases.push_back({"lines for the cell reader", l});
  }
  {
    auto l = good;
    l[partLine(2, 5)] = Line(With(kSmtY, "10000.5"));
    l[partLine(4, 9)] = Line(With(kSmtX, "abc"));
    cases.push_back({"bad cells in two boards", l});
  }
  {
    auto l = good;
    l[partLine(1, 3)] = Line(With(kSmtAngle, "x"));
    l.resize(partLine(4, 10));  // board 4 runs short, board 5 is missing
    cases.push_back({"a bad cell before the file runs short", l});
  }
  {
    auto l = good;
    l.push_back("left over");
    cases.push_back({"a line after the last board", l});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TableRead one = ReadWith(c.lines, kBoards, 1);
    // Read whole, and as the bytes come in (a line cut by every part).
    for (size_t part : {size_t{0}, size_t{997}}) {
      for (unsigned readers : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(std::to_string(readers) + " readers, parts of " + std::to_string(part));
        const TableRead many = ReadWith(c.lines, kBoards, readers, part);
        EXPECT_EQ(many.refusal, one.refusal);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.unicode, one.unicode);
        // The shown board's rows made by the readers are its records.
        if (readers > 1 && one.refusal.empty()) {
          EXPECT_EQ(many.shownIndex, 0);
        }
        if (many.shownIndex >= 0) {
          EXPECT_TRUE(many.shownSame);
        }
      }
    }
  }
  // The cases above read or refuse as expected with one reader too.
  EXPECT_EQ(ReadWith(good, kBoards, 1).lines, good);
  EXPECT_NE(ReadWith(cases[2].lines, kBoards, 1).refusal.find("@" + std::to_string(partLine(2, 5) + 1) + " Y"),
            std::string::npos);
  EXPECT_NE(ReadWith(cases[3].lines, kBoards, 1).refusal.find(" angle"), std::string::npos)
      << ReadWith(cases[3].lines, kBoards, 1).refusal;
}

TEST(PlacementLineRead, ALargeBoardReadInStretchesOnSeveralThreadsGivesTheTableAndRefusalsOfOneReader) {
  // A board of some thousands of rows is read in stretches side by side;
  // the small board after it whole.
  constexpr int kLargeRows = 13000;
  constexpr int kSmallRows = 40;
  PcbTable written;
  for (int rows : {kLargeRows, kSmallRows}) {
    PcbRecord rec;
    rec.m_strName = "B" + std::to_string(written.Count());
    rec.m_nRows = 1;
    rec.m_nCols = 1;
    rec.m_PanelGrid = FullPanelGrid(1, 1);
    for (int i = 0; i < rows; ++i)
      rec.m_Parts.push_back(PlacementFromStoredCells(With(kSmtSerial, std::to_string(i))));
    written.m_Records.push_back(std::move(rec));
  }
  const std::vector<std::string> good = written.SaveToLines();
  // Row `i` of board `b` (a header and a grid line each).
  auto partLine = [](int b, int i) {
    return static_cast<size_t>(b == 0 ? 2 + i : 2 + kLargeRows + 2 + i);
  };
  struct Case {
    const char* what;
    std::vector<std::string> lines;
  };
  std::vector<Case> cases;
  cases.push_back({"every line plain", good});
  {
    auto l = good;
    l[partLine(0, 0)] = Line(With(kSmtX, " 7"));  // read by the cell reader, taken
    // (13,000 rows are read in seven stretches of 1,857 or 1,858: 3,713 is
    // the last row of the second, 3,714 the first of the third)
    l[partLine(0, 3713)] = Line(With(kSmtX, "+1"));
    l[partLine(0, 3714)] = Line(With(kSmtHead, "x"));
    l[partLine(0, kLargeRows - 1)] = Line(With(kSmtY, "+5"));
    l[partLine(1, 3)] = Line(With(kSmtAngle, " 90"));
    cases.push_back({"lines for the cell reader at the stretches' ends", l});
  }
  {
    auto l = good;
    l[partLine(0, 11000)] = Line(With(kSmtY, "10000.5"));
    l[partLine(0, 4100)] = Line(With(kSmtX, "abc"));
    l[partLine(1, 0)] = Line(With(kSmtSerial, "-1"));
    cases.push_back({"bad cells in three stretches", l});
  }
  {
    auto l = good;
    l[partLine(0, kLargeRows - 1)] = Line(With(kSmtAngle, "x"));
    cases.push_back({"a bad cell in the last line of the large board", l});
  }
  {
    auto l = good;
    l[partLine(0, 9000)] = Line(With(kSmtAngle, "x"));
    l.resize(partLine(1, 10));  // the small board runs short
    cases.push_back({"a bad cell before the file runs short", l});
  }
  {
    auto l = good;
    l.push_back("left over");
    cases.push_back({"a line after the last board", l});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TableRead one = ReadWith(c.lines, 2, 1);
    for (size_t part : {size_t{0}, size_t{64} << 10}) {
      for (unsigned readers : {2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(readers) + " readers, parts of " + std::to_string(part));
        const TableRead many = ReadWith(c.lines, 2, readers, part);
        EXPECT_EQ(many.refusal, one.refusal);
        EXPECT_EQ(many.lines, one.lines);
        EXPECT_EQ(many.unicode, one.unicode);
        // The large board's rows, made stretch by stretch, are its records.
        if (one.refusal.empty()) {
          EXPECT_EQ(many.shownIndex, 0);
        }
        if (many.shownIndex >= 0) {
          EXPECT_TRUE(many.shownSame);
        }
      }
    }
  }
  // The cases above read or refuse as expected with one reader too.
  EXPECT_EQ(ReadWith(good, 2, 1).lines, good);
  EXPECT_EQ(ReadWith(cases[1].lines, 2, 1).lines, cases[1].lines);
  EXPECT_NE(ReadWith(cases[2].lines, 2, 1).refusal.find("@" + std::to_string(partLine(0, 4100) + 1) + " X"),
            std::string::npos)
      << ReadWith(cases[2].lines, 2, 1).refusal;
  EXPECT_NE(ReadWith(cases[3].lines, 2, 1).refusal.find("@" + std::to_string(partLine(0, kLargeRows - 1) + 1) + " angle"),
            std::string::npos)
      << ReadWith(cases[3].lines, 2, 1).refusal;
  // The bad cell comes first, before the short board.
  EXPECT_NE(ReadWith(cases[4].lines, 2, 1).refusal.find("@" + std::to_string(partLine(0, 9000) + 1) + " angle"),
            std::string::npos)
      << ReadWith(cases[4].lines, 2, 1).refusal;
}
