// A work record's cell texts: held in place when short, in a block of their
// own or in the board's text store when longer. Whatever way a text is held,
// it reads back as it was set, and a record or cell copied out of a board
// keeps its texts after the board is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "job/CellText.h"
#include "job/CellTextRoom.h"
#include "job/JobFile.h"
#include "job/JobFileError.h"
#include "job/JobModel.h"
#include "job/JobRows.h"
#include "job/PcbTable.h"
#include "job/WorkRecords.h"
#include "platform/Archive.h"

using namespace smt::job;

namespace {

const std::vector<std::string> kTexts = {"", "a", "1/Yes", "1234567", "12345678", "电阻", "电阻电阻",
                                         "2024-3-5  9:7:2", std::string("a\0b", 3), std::string(300, 'N')};

// A one-board table read from its lines, each placement's texts `long`.
PcbTable OpenedBoard(int parts, const std::string& longText) {
  PcbTable t;
  t.m_strCurPcbName = "B";
  PcbRecord rec;
  rec.m_strName = "B";
  rec.m_PanelGrid = FullPanelGrid(1, 1);
  for (int i = 0; i < parts; ++i)
    rec.m_Parts.push_back(PlacementFromStoredCells({std::to_string(i + 1), "1.25", "-3.5", "90", longText + std::to_string(i),
                                                    "电阻电阻电阻", "0603", "1/Yes", "10k", "W3", "0/No", "10k", "1",
                                                    "2024-3-5  9:7:2", "", longText}));
  t.m_Records.push_back(std::move(rec));
  return PcbTable::FromLines("B", 1, t.SaveToLines(), "job file");
}

// The same board of `parts` placements read from the job file's bytes on
// `readers` threads (a large board in stretches, each with a store of its
// own).
PcbTable OpenedBoardOnThreads(int parts, const std::string& longText, unsigned readers) {
  const PcbTable t = OpenedBoard(parts, longText);
  JobFileContent c;
  c.curPcbName = "B";
  c.pcbCount = 1;
  c.pcbLines = t.SaveToLines();
  const std::vector<uint8_t> bytes = EncodeJobFile(c);
  smt::platform::ArchiveReader in(bytes);
  (void)in.ReadString();
  const uint32_t count = in.ReadU32();
  const uint32_t lines = in.ReadU32();
  bool unicode = true;
  return PcbTable::FromArchive("B", count, lines, in, unicode, "job file", readers);
}

// Fills freed memory with other bytes: a text still read from it shows.
void Scribble() {
  std::vector<std::unique_ptr<char[]>> blocks;
  for (size_t size : {64u << 10, 128u << 10, 4096u, 100u, 40u})
    for (int i = 0; i < 8; ++i) {
      blocks.emplace_back(new char[size]);
      std::fill_n(blocks.back().get(), size, 'X');
    }
}

}  // namespace

TEST(CellText, EveryTextReadsBackAsSetHoweverItIsCopiedOrAssigned) {
  for (const auto& text : kTexts) {
    SCOPED_TRACE(text.size());
    CellText t(text);
    EXPECT_EQ(t.view(), text);
    EXPECT_EQ(t.size(), text.size());
    EXPECT_EQ(t.empty(), text.empty());
    EXPECT_EQ(std::string(t), text);
    EXPECT_TRUE(t == text);
    CellText copy = t;
    CellText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    CellText assigned = "x";
    assigned = moved;
    EXPECT_EQ(assigned.view(), text);
    // A part of its own text.
    if (!text.empty()) {
      assigned = assigned.view().substr(1);
      EXPECT_EQ(assigned.view(), text.substr(1));
    }
    assigned = text;
    assigned.clear();
    EXPECT_TRUE(assigned.empty());
    EXPECT_EQ(assigned.view(), "");
  }
  EXPECT_LT(CellText("abc"), CellText("abd"));
  EXPECT_LT(CellText("12345678"), CellText("2"));
}

// A short text known when the program is built (a record's default flag
// words) is the same cell as the text set when the program runs: it reads,
// copies, moves and compares the same.
TEST(CellText, AShortTextKnownWhenBuiltIsTheCellOfTheSameTextSetAtRunTime) {
  const std::pair<CellText, std::string> cases[] = {
      {CellText::Short(""), ""},         {CellText::Short("N"), "N"},       {CellText::Short("No"), "No"},
      {CellText::Short("Yes"), "Yes"},   {CellText::Short("1/No"), "1/No"}, {CellText::Short("1/Yes"), "1/Yes"},
      {CellText::Short("电阻"), "电阻"}, {CellText::Short("1234567"), "1234567"},
  };
  for (const auto& [known, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(known.view(), text);
    EXPECT_EQ(known.size(), text.size());
    EXPECT_EQ(known.empty(), text.empty());
    EXPECT_TRUE(known == CellText(text));
    CellText copy = known;
    CellText moved = std::move(copy);
    EXPECT_EQ(moved.view(), text);
    CellText shared(CellText::Shared{}, known);
    EXPECT_EQ(shared.view(), text);
  }
  const PlacementRecord fresh;
  EXPECT_EQ(fresh.placeWord.view(), "Yes");
  EXPECT_EQ(fresh.visionWord.view(), "No");
}

TEST(CellText, RecordsAndCellsCopiedFromAnOpenedBoardOutliveIt) {
  const std::string longText = "long name of a part, more than seven bytes ";
  std::vector<PlacementRecord> copies;
  PlacementList moved;
  CellText cell, movedCell;
  PlacementRecord assigned;
  {
    PcbTable t = OpenedBoard(300, longText);
    ASSERT_EQ(t.m_Records[0].m_Parts.size(), 300u);
    auto& parts = t.m_Records[0].m_Parts;
    copies.assign(parts.begin(), parts.begin() + 10);
    assigned = parts[20];
    cell = parts[30].name;
    movedCell = std::move(parts[40].spare);
    moved = std::move(parts);
  }
  Scribble();
  for (size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(copies[i].name, longText + std::to_string(i));
    EXPECT_EQ(copies[i].type, "电阻电阻电阻");
    EXPECT_EQ(copies[i].addTime, "2024-3-5  9:7:2");
    EXPECT_EQ(copies[i].spare, longText);
  }
  EXPECT_EQ(assigned.name, longText + "20");
  EXPECT_EQ(cell, longText + "30");
  EXPECT_EQ(movedCell, longText);
  ASSERT_EQ(moved.size(), 300u);
  EXPECT_EQ(moved[299].name, longText + "299");
  // Written again with the same bytes after the board that read them is gone.
  std::string line;
  AppendStoredPlacement(line, moved[7]);
  EXPECT_EQ(line, JoinTabCells({"8", "1.25", "-3.5", "90", longText + "7", "电阻电阻电阻", "0603", "1/Yes", "10k", "W3",
                                "0/No", "10k", "1", "2024-3-5  9:7:2", "", longText}) );
  // A field edited in a copy leaves the board's record alone.
  PlacementRecord edited = moved[1];
  edited.name = "C1";
  edited.addTime = "2025-1-1  0:0:0 and more";
  EXPECT_EQ(moved[1].name, longText + "1");
  EXPECT_EQ(moved[1].addTime, "2024-3-5  9:7:2");
  EXPECT_EQ(edited.addTime, "2025-1-1  0:0:0 and more");
}

// Showing a board copies its records into the placement list, taking the
// holds on the board's text store for all of them at once: the shown rows
// keep their texts after the table is gone, whether a record's texts are in
// that store, in another board's store or its own.
TEST(CellText, ShownRowsOutliveTheTableTheyWereShownFrom) {
  const std::string longText = "long name of a part, more than seven bytes ";
  const std::string otherText = "a text of another board's store, long ";
  for (int firstKind = 0; firstKind < 3; ++firstKind) {
    SCOPED_TRACE(firstKind);
    JobModel job;
    {
      PcbTable t = OpenedBoard(300, longText);
      PcbTable other = OpenedBoard(5, otherText);
      auto& parts = t.m_Records[0].m_Parts;
      // A record of another board's store and one whose texts are its own,
      // in the middle or first.
      parts[firstKind == 1 ? 0 : 100] = other.m_Records[0].m_Parts[3];
      PlacementRecord own;
      own.name = "a name set in code, longer than seven";
      own.addTime = "2025-1-1  0:0:0 and more";
      parts[firstKind == 2 ? 0 : 200] = own;
      job.pcbs = std::move(t);
    }
    job.ShowRecord(0);
    ASSERT_EQ(job.placementRows.size(), 300u);
    job.pcbs.FreePcbList();
    Scribble();
    const size_t otherAt = firstKind == 1 ? 0 : 100, ownAt = firstKind == 2 ? 0 : 200;
    for (size_t i = 0; i < job.placementRows.size(); ++i) {
      const PlacementRecord& r = job.placementRows[i].record;
      if (i == otherAt) {
        EXPECT_EQ(r.name, otherText + "3");
        EXPECT_EQ(r.spare, otherText);
      } else if (i == ownAt) {
        EXPECT_EQ(r.name, "a name set in code, longer than seven");
        EXPECT_EQ(r.addTime, "2025-1-1  0:0:0 and more");
      } else {
        EXPECT_EQ(r.name, longText + std::to_string(i)) << i;
        EXPECT_EQ(r.type, "电阻电阻电阻") << i;
        EXPECT_EQ(r.addTime, "2024-3-5  9:7:2") << i;
        EXPECT_EQ(r.spare, longText) << i;
      }
    }
    // Written again with the same bytes.
    std::string line;
    AppendStoredPlacement(line, job.placementRows[250].record);
    EXPECT_EQ(line, JoinTabCells({"251", "1.25", "-3.5", "90", longText + "250", "电阻电阻电阻", "0603", "1/Yes", "10k",
                                  "W3", "0/No", "10k", "1", "2024-3-5  9:7:2", "", longText}));
  }
}

// A large board read on several threads holds its texts in a store for each
// stretch of its lines: the shown rows take the holds on each of them and
// keep every text after the table is gone, copied on one thread as on
// several (whose parts do not begin where the stores do).
TEST(CellText, ShownRowsOfABoardReadInStretchesOutliveTheTable) {
  const std::string longText = "long name of a part, more than seven bytes ";
  constexpr int kParts = 13000;
  for (unsigned copiers : {0u, 1u, 3u, 7u}) {
    SCOPED_TRACE(copiers);
    ShownPlacements rows;
    {
      PcbTable t = OpenedBoardOnThreads(kParts, longText, 4);
      ASSERT_EQ(t.Count(), 1);
      auto& parts = t.m_Records[0].m_Parts;
      ASSERT_EQ(parts.size(), static_cast<size_t>(kParts));
      // A record whose texts are its own among them.
      PlacementRecord own;
      own.name = "a name set in code, longer than seven";
      parts[5000] = own;
      FillShownPlacements(parts, rows, copiers);
    }
    ASSERT_EQ(rows.size(), static_cast<size_t>(kParts));
    Scribble();
    for (size_t i = 0; i < rows.size(); ++i) {
      const PlacementRecord& r = rows[i].record;
      if (i == 5000) {
        EXPECT_EQ(r.name, "a name set in code, longer than seven");
        continue;
      }
      ASSERT_EQ(r.name, longText + std::to_string(i)) << i;
      ASSERT_EQ(r.type, "电阻电阻电阻") << i;
      ASSERT_EQ(r.addTime, "2024-3-5  9:7:2") << i;
      ASSERT_EQ(r.spare, longText) << i;
    }
    std::string line;
    AppendStoredPlacement(line, rows[kParts - 1].record);
    EXPECT_EQ(line, JoinTabCells({std::to_string(kParts), "1.25", "-3.5", "90", longText + std::to_string(kParts - 1),
                                  "电阻电阻电阻", "0603", "1/Yes", "10k", "W3", "0/No", "10k", "1", "2024-3-5  9:7:2", "",
                                  longText}));
  }
  // The model shows a board so too.
  JobModel job;
  job.pcbs = OpenedBoardOnThreads(kParts, longText, 4);
  job.ShowRecord(0);
  job.pcbs.FreePcbList();
  Scribble();
  ASSERT_EQ(job.placementRows.size(), static_cast<size_t>(kParts));
  for (size_t i = 0; i < job.placementRows.size(); ++i)
    ASSERT_EQ(job.placementRows[i].record.name, longText + std::to_string(i)) << i;
}

// The room a job file's texts are read into is cut by the stores of several
// threads at once: no two pieces share a byte, each lies inside the room at
// a 64-byte bound, and once the room is full no more is given out.
TEST(CellTextRoom, PiecesTakenOnManyThreadsNeverOverlapAndStopAtItsEnd) {
  constexpr size_t kRoom = size_t{1} << 20;
  const size_t roomsBefore = CellTextRoom::Held();
  CellTextRoom* room = CellTextRoom::Make(kRoom);
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(CellTextRoom::Held(), roomsBefore + 1);
  struct Piece {
    char* at;
    size_t bytes;
  };
  constexpr int kThreads = 8;
  std::vector<std::vector<Piece>> taken(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      for (size_t i = 0;; ++i) {
        const size_t bytes = 1 + (i * 7919 + static_cast<size_t>(k) * 104729) % 20000;
        char* p = room->Take(bytes);
        if (!p) break;
        std::memset(p, 'a' + k, bytes);  // a piece written over by another shows below
        taken[static_cast<size_t>(k)].push_back({p, bytes});
      }
    });
  for (auto& t : threads) t.join();
  std::vector<Piece> all;
  for (int k = 0; k < kThreads; ++k)
    for (const Piece& p : taken[static_cast<size_t>(k)]) {
      EXPECT_EQ(std::count(p.at, p.at + p.bytes, static_cast<char>('a' + k)), static_cast<std::ptrdiff_t>(p.bytes));
      all.push_back(p);
    }
  std::sort(all.begin(), all.end(), [](const Piece& a, const Piece& b) { return a.at < b.at; });
  ASSERT_FALSE(all.empty());
  size_t used = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(all[i].at) % 64, 0u);
    if (i + 1 < all.size()) {
      EXPECT_LE(all[i].at + all[i].bytes, all[i + 1].at);
    }
    used += (all[i].bytes + 63) & ~size_t{63};
  }
  EXPECT_LE(static_cast<size_t>(all.back().at + all.back().bytes - all.front().at), kRoom);
  // Full to within the largest piece asked for.
  EXPECT_GT(used, kRoom - 20000 - 64);
  EXPECT_EQ(room->Take(1 << 20), nullptr);
  room->Drop();
  EXPECT_EQ(CellTextRoom::Held(), roomsBefore);
}

// A store cut from a room keeps its texts after the reading lets the room
// go, takes its blocks from the heap once the room is full, and the room
// goes back to the system with the last store that took a piece of it.
TEST(CellTextRoom, StoresKeepTheirTextsPastTheRoomsEndAndTheReading) {
  const size_t roomsBefore = CellTextRoom::Held();
  std::vector<CellTextHold> holds;
  std::vector<std::pair<std::string_view, std::string>> stored;
  {
    const CellTextRoomReading reading(size_t{512} << 10);
    ASSERT_NE(reading.room(), nullptr);
    for (int s = 0; s < 3; ++s) {
      CellTextStore* store = CellTextStore::Make(reading.room());
      store->Hold();
      holds.push_back(CellTextHold::Counted(store));
      // 3 x 400 KiB of texts: the room holds about a third of them.
      for (int i = 0; i < 4000; ++i) {
        const std::string text = std::to_string(s) + ":" + std::to_string(i) + std::string(90 + i % 13, 'x');
        CellText cell;
        cell.SetStored(store->Put(text));
        if (i % 97 == 0) stored.emplace_back(cell.view(), text);
      }
    }
  }
  // The stores hold the room past the reading.
  EXPECT_EQ(CellTextRoom::Held(), roomsBefore + 1);
  Scribble();
  for (const auto& [view, text] : stored) EXPECT_EQ(view, text);
  holds.clear();
  EXPECT_EQ(CellTextRoom::Held(), roomsBefore);
}

// A job file's texts read in a room, on one thread and on several: the room
// lives while any record read into it does, and goes with the last.
TEST(CellTextRoom, ARoomOfAnOpenedBoardGoesWithItsLastRecord) {
  const std::string longText = "long name of a part, more than seven bytes ";
  for (unsigned readers : {1u, 4u}) {
    SCOPED_TRACE(readers);
    const size_t roomsBefore = CellTextRoom::Held();
    std::vector<PlacementRecord> copies;
    {
      PcbTable t = OpenedBoardOnThreads(6000, longText, readers);
      ASSERT_EQ(t.m_Records[0].m_Parts.size(), 6000u);
      EXPECT_EQ(CellTextRoom::Held(), roomsBefore + 1);
      copies.assign(t.m_Records[0].m_Parts.begin() + 5990, t.m_Records[0].m_Parts.end());
    }
    EXPECT_EQ(CellTextRoom::Held(), roomsBefore + 1);
    Scribble();
    for (size_t i = 0; i < copies.size(); ++i) {
      EXPECT_EQ(copies[i].name, longText + std::to_string(5990 + i));
      EXPECT_EQ(copies[i].spare, longText);
    }
    copies.clear();
    EXPECT_EQ(CellTextRoom::Held(), roomsBefore);
  }
}

// A file refused at a line late in it lets its room go with the records
// read before that line, on one thread and on several.
TEST(CellTextRoom, ARefusedFileLetsItsRoomGo) {
  const std::string longText = "long name of a part, more than seven bytes ";
  const PcbTable t = OpenedBoard(6000, longText);
  JobFileContent c;
  c.curPcbName = "B";
  c.pcbCount = 1;
  c.pcbLines = t.SaveToLines();
  // Line 5801 of the board: X out of any board's range.
  std::string& bad = c.pcbLines[5801];
  const size_t x = bad.find('\t');
  bad.replace(x + 1, bad.find('\t', x + 1) - x - 1, "999999999");
  const std::vector<uint8_t> bytes = EncodeJobFile(c);
  for (unsigned readers : {1u, 4u}) {
    SCOPED_TRACE(readers);
    const size_t roomsBefore = CellTextRoom::Held();
    smt::platform::ArchiveReader in(bytes);
    (void)in.ReadString();
    const uint32_t count = in.ReadU32();
    const uint32_t lines = in.ReadU32();
    bool unicode = true;
    EXPECT_THROW(PcbTable::FromArchive("B", count, lines, in, unicode, "job file", readers), JobCellError);
    EXPECT_EQ(CellTextRoom::Held(), roomsBefore);
  }
}
