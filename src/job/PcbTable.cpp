#include "job/PcbTable.h"
#include "platform/FileCellText.h"

#include "job/WorkRecords.h"
#include "platform/RefusalTexts.h"
#include "platform/FileCell.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>

#include "job/CellTextRoom.h"
#include "job/JobFileError.h"
#include "job/JobRows.h"
#include "platform/SharedWork.h"
#include "job/ShownRows.h"
#include "platform/Archive.h"

namespace smt::job {

using smt::platform::SharedWork;

// Limits of a panel as the editor allows it; a file beyond them is damaged.
static constexpr int kMaxPanelSide = 1000;

bool IsCellText(std::string_view text) { return smt::platform::UnfitCellChar(text) == 0; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

int PcbTable::FindPcbIndex(std::string_view name) const {
  for (size_t i = 0; i < m_Records.size(); ++i)
    if (m_Records[i].m_strName == name) return static_cast<int>(i);
  return -1;
}

PcbRecord* PcbTable::Find(std::string_view name) {
  int i = FindPcbIndex(name);
  return i < 0 ? nullptr : &m_Records[static_cast<size_t>(i)];
}

const PcbRecord* PcbTable::Find(std::string_view name) const {
  int i = FindPcbIndex(name);
  return i < 0 ? nullptr : &m_Records[static_cast<size_t>(i)];
}

bool PcbTable::NameTaken(std::string_view name, int except) const {
  for (size_t i = 0; i < m_Records.size(); ++i)
    if (static_cast<int>(i) != except && SameNameIgnoringCase(m_Records[i].m_strName, name)) return true;
  return false;
}

void PcbTable::FreePcbList() {
  m_Records.clear();
  m_strCurPcbName.clear();
}

size_t PcbTable::LineCount() const {
  size_t n = 0;
  for (const auto& r : m_Records) n += 1 + static_cast<size_t>(r.m_nRows > 0 ? r.m_nRows : 0) + r.m_Parts.size();
  return n;
}

void AppendGridLine(std::string& line, const PcbRecord& r, int row) {
  const size_t cells = static_cast<size_t>(r.m_nCols < 0 ? 0 : r.m_nCols) + 1;
  const std::vector<std::string>* g =
      row >= 0 && static_cast<size_t>(row) < r.m_PanelGrid.size() ? &r.m_PanelGrid[static_cast<size_t>(row)] : nullptr;
  for (size_t c = 0; c < cells; ++c) {
    if (g && c < g->size()) line += (*g)[c];
    line += '\t';
  }
}

void PcbTable::ForEachLine(const std::function<void(std::string_view)>& emit) const {
  std::string line;
  for (const auto& r : m_Records) {
    emit(PcbHeaderLine(r));
    // The grid lines follow the row count the header names.
    for (int row = 0; row < r.m_nRows; ++row) {
      line.clear();
      AppendGridLine(line, r, row);
      emit(line);
    }
    for (const auto& p : r.m_Parts) {
      line.clear();
      AppendStoredPlacement(line, p);
      emit(line);
    }
  }
}

size_t PcbTable::LineBytesBound() const {
  size_t n = 0;
  for (const auto& r : m_Records) {
    n += PcbHeaderLine(r).size();
    if (r.m_nRows > 0) {
      const size_t cells = static_cast<size_t>(r.m_nCols < 0 ? 0 : r.m_nCols) + 1;
      for (int row = 0; row < r.m_nRows; ++row) {
        n += cells;
        if (static_cast<size_t>(row) < r.m_PanelGrid.size())
          for (const auto& c : r.m_PanelGrid[static_cast<size_t>(row)]) n += c.size();
      }
    }
    for (const auto& p : r.m_Parts) n += PlacementLineBound(p);
  }
  return n;
}

std::vector<std::string> PcbTable::SaveToLines() const {
  std::vector<std::string> lines;
  lines.reserve(LineCount());
  ForEachLine([&](std::string_view l) { lines.emplace_back(l); });
  return lines;
}

PcbTable PcbTable::FromLines(std::string curName, uint32_t pcbCount, const std::vector<std::string>& lines,
                            std::string_view file) {
  size_t at = 0;
  return FromLineSource(std::move(curName), pcbCount, lines.size(), [&]() -> std::string_view { return lines[at++]; },
                        file);
}

namespace {

// How many records ahead of the one being made their memory is asked for.
constexpr size_t kRecordsAhead = 4;

// The buffer a reader decodes the lines into starts this large: a line of
// fewer than 255 characters (the common header) takes at most 765 bytes,
// so each one has room after it (see ReadableIn).
constexpr size_t kLineScratch = 1024;

// The bytes that may be read from `line` on: to the end of `scratch` when
// the line was decoded there, else the line's own.
size_t ReadableIn(const std::string& scratch, std::string_view line) {
  const auto from = reinterpret_cast<uintptr_t>(scratch.data()), at = reinterpret_cast<uintptr_t>(line.data());
  if (at < from || at - from > scratch.size()) return line.size();
  return std::max(scratch.size() - (at - from), line.size());
}

// A line handed out on its own: nothing after it is to be read.
struct NoRoomAfter {
  size_t operator()(std::string_view line) const { return line.size(); }
};

// Reads `parts` placement lines, handed out by `next()`, into the records
// `make(hold)` makes one after the other (a new record holding the store);
// the first is line `firstLine` + 1 of the file; `readable(line)` tells how
// many bytes may be read from a line's first on. Throws FileCellError for
// a line that does not read.
template <class Next, class Readable, class Make>
void ReadPartLines(int parts, size_t firstLine, Next& next, const Readable& readable, std::string_view file,
                   CellTextRoom* room, Make make) {
  // The lines' longer texts, one store for all their placements (held here
  // while they are read, then by the records alone). Every record's hold is
  // counted at once; those not given out are dropped when the lines are
  // read (or refused).
  std::vector<std::string_view> cells;
  CellTextStore* const store = CellTextStore::Make(room);
  store->Hold(static_cast<size_t>(parts) + 1);
  const CellTextHold reading = CellTextHold::Counted(store);
  size_t givenOut = 0;
  const CellTextHoldsLeft dropUnused{store, static_cast<size_t>(parts), givenOut};
  for (int i = 0; i < parts; ++i) {
    // Every number of the row is checked here, where the file is read: the
    // common line in one pass, any other by the cell reader.
    const std::string_view line = next();
    // Made holding the store (each field once, no clearing of the whole
    // record first).
    ++givenOut;
    PlacementRecord& part = make(CellTextHold::Counted(store));
    // The records lie one after the other in fresh memory, whose lines are
    // in no cache: those of the record a few lines on are asked for now,
    // so that they are there when it is made (a place past the list's end
    // is only a hint that comes to nothing).
    {
      const auto ahead = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(&part) +
                                                       kRecordsAhead * sizeof(PlacementRecord));
      for (size_t b = 0; b < sizeof(PlacementRecord); b += 64) __builtin_prefetch(ahead + b, 1);
    }
    if (ReadPlainStoredPlacementLine(line, part, *store, readable(line))) continue;
    part = PlacementRecord{};
    smt::platform::SplitTabCellViews(line, cells);
    ReadStoredPlacementInto(smt::platform::CellReader(file, static_cast<int>(firstLine + static_cast<size_t>(i) + 1), cells),
                            part);
  }
}

// A board's `parts` placement lines read into its list (room reserved for
// them), their texts in `room` while it has room.
template <class Next, class Readable>
void ReadParts(PcbRecord& rec, int parts, size_t firstLine, Next& next, const Readable& readable,
               std::string_view file, CellTextRoom* room = nullptr) {
  ReadPartLines(parts, firstLine, next, readable, file, room, [&](CellTextHold&& hold) -> PlacementRecord& {
    return rec.m_Parts.emplace_back(std::move(hold));
  });
}

// The table from `lineCount` lines handed out one after the other by
// `next()` (each view valid until the next call). The placement lines of
// each board are left to `readParts(rec, parts, firstLine, board)`, which
// takes them from `next` as well or leaves them to be read later.
template <class Next, class Parts>
PcbTable ReadBoards(std::string curName, uint32_t pcbCount, size_t lineCount, Next& next, Parts& readParts,
                    std::string_view file) {
  PcbTable t;
  t.m_strCurPcbName = std::move(curName);
  if (pcbCount > lineCount)
    throw JobFileError("the file names " + std::to_string(pcbCount) + " boards but holds only " +
                       std::to_string(lineCount) + " lines");
  size_t at = 0;
  t.m_Records.reserve(pcbCount);
  // Every line but the boards' headers may be a placement: the boards'
  // lists are cut from one block of that size, of which only the pages the
  // records fill are ever touched.
  const PlacementRoom::Reading room((lineCount - pcbCount) * sizeof(PlacementRecord) + size_t{pcbCount} * 64);
  try {
    for (uint32_t b = 0; b < pcbCount; ++b) {
      const std::string where = "board " + std::to_string(b + 1);
      if (at >= lineCount) throw JobFileError(where + ": its header line is missing");
      PcbRecord rec;
      const int parts = ParsePcbHeaderLine(next(), rec, file, static_cast<int>(at + 1));
      ++at;
      if (rec.m_nRows > kMaxPanelSide || rec.m_nCols > kMaxPanelSide)
        throw JobFileError(where + ": a panel of " + std::to_string(rec.m_nRows) + " x " +
                           std::to_string(rec.m_nCols) + " boards is out of range");
      const size_t left = lineCount - at;
      if (rec.m_nRows > 0) {
        if (static_cast<size_t>(rec.m_nRows) > left)
          throw JobFileError(where + ": " + std::to_string(rec.m_nRows) + " panel rows named, " +
                             std::to_string(left) + " lines left");
        const int gridCells = rec.m_nCols < 0 ? 0 : rec.m_nCols + 1;
        rec.m_PanelGrid.reserve(static_cast<size_t>(rec.m_nRows));
        for (int r = 0; r < rec.m_nRows; ++r, ++at) rec.m_PanelGrid.push_back(SplitTabCells(next(), gridCells));
      }
      if (parts > 0) {
        const size_t left2 = lineCount - at;
        if (static_cast<size_t>(parts) > left2)
          throw JobFileError(where + ": " + std::to_string(parts) + " placement rows named, " +
                             std::to_string(left2) + " lines left");
        rec.m_Parts.reserve(static_cast<size_t>(parts));
        readParts(rec, parts, at, static_cast<size_t>(b));
        at += static_cast<size_t>(parts);
      }
      t.m_Records.push_back(std::move(rec));
    }
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field(), e.text());
  }
  if (at != lineCount)
    throw JobFileError(std::to_string(lineCount - at) + " lines follow the last of the " +
                       std::to_string(pcbCount) + " boards");
  return t;
}

}  // namespace

PcbTable PcbTable::FromLineSource(std::string curName, uint32_t pcbCount, size_t lineCount,
                                  const std::function<std::string_view()>& next, std::string_view file) {
  auto parts = [&](PcbRecord& rec, int n, size_t firstLine, size_t) {
    ReadParts(rec, n, firstLine, next, NoRoomAfter{}, file);
  };
  return ReadBoards(std::move(curName), pcbCount, lineCount, next, parts, file);
}

namespace {

// A board's placement lines are read in stretches of at most this many, a
// board's stretches of even size: a board of twenty thousand rows keeps
// six readers busy to its end (no long last stretch read alone), and the
// boards of a couple of thousand rows are read whole.
constexpr int kPartsPerStretch = 2048;

// The room for the texts of the placement lines of the table that starts
// where `in` is, read into `stores` stores at most: no more than the
// table's bytes (a text is stored in no more bytes than it takes in the
// file, but for a few of another alphabet) and a piece each store may
// leave unfilled. Only the pages the texts reach are touched.
size_t TextRoomBytes(const platform::ArchiveReader& in, const ArchiveFeed* feed, size_t stores) {
  const size_t bytes = feed ? feed->bytes().size() - std::min(feed->bytes().size(), in.offset()) : in.remaining();
  return bytes + stores * (size_t{16} << 10);
}

// A reader of the bytes of `feed` loaded so far (of all of `in`'s without
// a feed): a step that runs short of them is taken again from where it
// started once more are there, and refused only once every byte is (the
// same refusal as reading them all at once).
class FedReader {
 public:
  FedReader(const platform::ArchiveReader& in, ArchiveFeed* feed) : feed_(feed), start_(in), r_(From(in.offset())) {}
  template <class Step>
  auto operator()(Step step) {
    for (;;) {
      const size_t at = r_.offset();
      try {
        return step(r_);
      } catch (const platform::ArchiveError&) {
        if (!feed_ || !feed_->More()) throw;
        r_ = From(at);
      }
    }
  }
  // A reader from `at` of the bytes there now (of all without a feed).
  platform::ArchiveReader From(size_t at) const {
    if (!feed_) {
      platform::ArchiveReader r = start_;
      r.ReadBytes(at - start_.offset());
      return r;
    }
    platform::ArchiveReader r(feed_->bytes().first(feed_->loaded()));
    r.ReadBytes(at);
    return r;
  }
  const platform::ArchiveReader& reader() const { return r_; }
  // Every byte brought in (what throws here comes before any refusal of
  // the bytes, as reading the file comes before reading its lines).
  void LoadAll() {
    if (feed_)
      while (feed_->More()) {
      }
  }
  // `in` at the place this reader is at, reading all the bytes.
  void PutBack(platform::ArchiveReader& in) const {
    if (!feed_) {
      in = r_;
      return;
    }
    platform::ArchiveReader all(feed_->bytes());
    all.ReadBytes(r_.offset());
    in = all;
  }

 private:
  ArchiveFeed* feed_;
  platform::ArchiveReader start_;  // where the reading started
  platform::ArchiveReader r_;
};

// The boards' placement lines read on `readers` threads, a stretch of lines
// at a time (see SharedWork). This thread walks through the lines without
// reading the placements (the headers and grids read as always), making
// each stretch ready as soon as it has stepped over it, with a place taken
// in its board's list for each of its records; helpers started for idle
// cores make the records of whole stretches in their places meanwhile, and
// this thread takes every stretch left when the walk is over. With `shown`,
// the reader of a stretch of the board a load shows also makes its shown
// rows, from the records it has just made. Empty when the walk finds
// anything wrong: the table is then read in order, which refuses the file
// as it always did, at the same line.
std::optional<PcbTable> ReadBoardsOnThreads(const std::string& curName, uint32_t pcbCount, size_t lineCount,
                                            platform::ArchiveReader& in, bool& unicode, std::string_view file,
                                            unsigned readers, ShownBoardRows* shown, ArchiveFeed* feed) {
  struct Stretch {
    platform::ArchiveReader at;  // at its first placement line
    PlacementRecord* places;     // its records' places in the board's list
    int parts;
    size_t firstLine;
    ShownPlacement* shownPlaces = nullptr;  // its shown rows' places, when shown
    bool unicode = true;
    std::exception_ptr failed;
    bool shownFailed = false;
  };
  // At most one stretch for each board and one more for each
  // kPartsPerStretch lines; they never move while they are read.
  const size_t mostStretches = size_t{pcbCount} + lineCount / kPartsPerStretch + 1;
  if (mostStretches >= (uint32_t{1} << 31)) return std::nullopt;
  std::vector<Stretch> stretches;
  stretches.reserve(mostStretches);
  Stretch* const handed = stretches.data();
  // The boards' lists while they are read (put into the table when the
  // walk is done): the readers' places stay until every reader is done,
  // whatever the walk meets.
  std::vector<PlacementList> lists(pcbCount);
  // The shown rows, made in places taken while the walk is at the board
  // shown: the first with parts named as the current board (checked
  // against the table when it is read).
  ShownPlacements shownRows;
  int shownBoard = -1;
  const CellTextRoomReading texts(TextRoomBytes(in, feed, mostStretches));
  auto read = [&](uint32_t k) {
    Stretch& s = handed[k];
    std::string scratch(kLineScratch, '\0');
    auto readable = [&](std::string_view line) { return ReadableIn(scratch, line); };
    int made = 0;
    try {
      auto next = [&]() -> std::string_view {
        bool u = true;
        const std::string_view line = s.at.ReadStringInto(scratch, &u);
        s.unicode &= u;
        return line;
      };
      try {
        ReadPartLines(s.parts, s.firstLine, next, readable, file, texts.room(),
                      [&](CellTextHold&& hold) -> PlacementRecord& {
          PlacementRecord* const r = ::new (static_cast<void*>(s.places + made)) PlacementRecord(std::move(hold));
          ++made;
          return *r;
        });
      } catch (const smt::platform::FileCellError& e) {
        throw JobCellError(e.what(), e.file(), e.line(), e.field(), e.text());
      }
    } catch (...) {
      s.failed = std::current_exception();
      // The places not read are made empty: the lists are let go of whole.
      for (; made < s.parts; ++made) ::new (static_cast<void*>(s.places + made)) PlacementRecord();
    }
    if (s.shownPlaces) {
      try {
        MakeShownRows(s.places, static_cast<size_t>(s.parts), s.shownPlaces);
      } catch (...) {
        s.shownFailed = true;  // every place made all the same; the rows are made again
      }
    }
  };
  bool walkedUnicode = true;
  bool walked = false;
  PcbTable t;
  // With a feed the walk reads the bytes loaded so far (see FedReader).
  FedReader walk(in, feed);
  {
    SharedWork work(read, readers - 1);
    try {
      std::string scratch;
      auto next = [&]() -> std::string_view {
        bool u = true;
        const std::string_view line = walk([&](platform::ArchiveReader& r) { return r.ReadStringInto(scratch, &u); });
        walkedUnicode &= u;
        return line;
      };
      auto skipParts = [&](PcbRecord& rec, int n, size_t firstLine, size_t index) {
        PlacementList& list = lists[index];
        list.swap(rec.m_Parts);  // the room reserved for the board's records
        if (!list.empty() || list.capacity() < static_cast<size_t>(n))
          throw JobFileError("board " + std::to_string(index + 1) + ": no room for its placements");
        const bool isShown = shown && shownBoard < 0 && rec.m_strName == curName;
        if (isShown) {
          shownRows.reserve(static_cast<size_t>(n));
          shownBoard = static_cast<int>(index);
        }
        // Stretches of even size, none longer than kPartsPerStretch.
        const int64_t pieces = (int64_t{n} + kPartsPerStretch - 1) / kPartsPerStretch;
        for (int i = 0, piece = 0; i < n; ++piece) {
          const int count = static_cast<int>(int64_t{n} * (piece + 1) / pieces - int64_t{n} * piece / pieces);
          if (stretches.size() == stretches.capacity())
            throw JobFileError("board " + std::to_string(index + 1) + ": more stretches than lines");
          // Its lines stepped over first: with a feed, they are all there
          // for its reader (which reads up to the bytes loaded now).
          const size_t from = walk.reader().offset();
          walk([&](platform::ArchiveReader& r) { r.SkipStrings(static_cast<size_t>(count)); });
          // Its places taken (nothing is allocated, nothing throws from
          // here on): a reader makes a record in each of them.
          PlacementRecord* const places = list.data() + list.size();
          for (int k = 0; k < count; ++k) list.emplace_back(UnmadeRecord{});
          // The same for its shown rows (room reserved above).
          ShownPlacement* const shownPlaces = isShown ? shownRows.data() + shownRows.size() : nullptr;
          if (isShown)
            for (int k = 0; k < count; ++k) shownRows.emplace_back(UnmadeRecord{});
          stretches.push_back({walk.From(from), places, count,
                               firstLine + static_cast<size_t>(i), shownPlaces, true, nullptr, false});
          work.Ready(static_cast<uint32_t>(stretches.size()));
          i += count;
        }
      };
      t = ReadBoards(curName, pcbCount, lineCount, next, skipParts, file);
      walked = true;
    } catch (const std::exception&) {
    }
    work.Finish();
  }  // every stretch made ready is read here: every place handed out is made
  // Every byte there before any refusal (one of reading the file first).
  walk.LoadAll();
  bool shownMade = shownBoard >= 0;
  for (const auto& s : stretches) shownMade &= !s.shownFailed;
  if (!walked) return std::nullopt;
  for (size_t b = 0; b < t.m_Records.size(); ++b) t.m_Records[b].m_Parts.swap(lists[b]);
  // The first stretch that does not read is refused, as reading in order
  // would (the stretches are in the file's order).
  for (const auto& s : stretches)
    if (s.failed) std::rethrow_exception(s.failed);
  for (const auto& s : stretches) walkedUnicode &= s.unicode;
  unicode &= walkedUnicode;
  walk.PutBack(in);
  if (shown && shownMade && t.ShownIndexAfterLoad() == shownBoard) {
    shown->index = shownBoard;
    shown->rows = std::move(shownRows);
  }
  return t;
}

}  // namespace

PcbTable PcbTable::FromArchive(std::string curName, uint32_t pcbCount, size_t lineCount,
                               platform::ArchiveReader& in, bool& unicode, std::string_view file, unsigned readers,
                               ShownBoardRows* shown, ArchiveFeed* feed) {
  if (readers > 1)
    if (std::optional<PcbTable> t =
            ReadBoardsOnThreads(curName, pcbCount, lineCount, in, unicode, file, readers, shown, feed))
      return std::move(*t);
  // Read in order, each line once its bytes are there (while they are still
  // in the cache the read left them in).
  FedReader reader(in, feed);
  std::string scratch(kLineScratch, '\0');
  auto next = [&]() -> std::string_view {
    bool u = true;
    const std::string_view line =
        reader([&](platform::ArchiveReader& r) { return r.ReadStringInto(scratch, &u); });
    unicode &= u;
    return line;
  };
  auto readable = [&](std::string_view line) { return ReadableIn(scratch, line); };
  const CellTextRoomReading texts(TextRoomBytes(in, feed, size_t{pcbCount}));
  auto parts = [&](PcbRecord& rec, int n, size_t firstLine, size_t) {
    ReadParts(rec, n, firstLine, next, readable, file, texts.room());
  };
  PcbTable t;
  try {
    t = ReadBoards(std::move(curName), pcbCount, lineCount, next, parts, file);
  } catch (const std::exception&) {
    reader.LoadAll();  // a failure to read the rest comes first
    throw;
  }
  reader.LoadAll();
  reader.PutBack(in);
  return t;
}

void PcbTable::CheckOpensAgain(std::string_view file) const {
  std::vector<std::string_view> cells;
  std::string line;
  try {
    for (const auto& r : m_Records) {
      const std::string where = std::string(file) + ", board \"" + r.m_strName + "\"";
      // The file and board as the operator reads them, where a row is refused.
      const std::string shownWhere = smt::platform::FillText(
          smt::platform::WindowText("SMTDocConfig", "SMTDoc.c_FileBoard", "%1，板“%2”"), {std::string(file), r.m_strName});
      PcbRecord header;
      const std::string head = PcbHeaderLine(r);
      ParsePcbHeaderLine(head, header, where, 0);
      if (r.m_nRows > kMaxPanelSide || r.m_nCols > kMaxPanelSide)
        throw JobFileError(where + ": a panel of " + std::to_string(r.m_nRows) + " x " + std::to_string(r.m_nCols) +
                           " boards is out of range");
      int row = 0;
      for (const auto& p : r.m_Parts) {
        ++row;
        // The numbers the reader checks, within its ranges: the row is
        // formatted and read as the open reads it only when one is not.
        const bool fits = p.serial >= 0 && p.serial <= kMaxSerial && p.x >= -kMaxBoardMm && p.x <= kMaxBoardMm &&
                          p.y >= -kMaxBoardMm && p.y <= kMaxBoardMm && p.angle >= -kMaxAngle &&
                          p.angle <= kMaxAngle;
        if (fits) continue;
        line.clear();
        AppendStoredPlacement(line, p);
        smt::platform::SplitTabCellViews(line, cells);
        PlacementRecord back;
        ReadStoredPlacementInto(smt::platform::CellReader(shownWhere, row, cells), back);
      }
    }
  } catch (const smt::platform::FileCellError& e) {
    throw JobCellError(e.what(), e.file(), e.line(), e.field(), e.text(), smt::platform::FileCellRefusalText(e));
  }
}

int PcbTable::ShownIndexAfterLoad() const {
  if (m_Records.empty()) return -1;
  int i = FindPcbIndex(m_strCurPcbName);
  return i < 0 ? 0 : i;
}

PcbOpResult PcbTable::Add(const std::string& name) {
  if (name.empty()) return PcbOpResult::EmptyName;
  if (!IsCellText(name)) return PcbOpResult::HasTab;
  if (NameTaken(name)) return PcbOpResult::NameInUse;
  PcbRecord rec;
  rec.m_strName = name;
  m_Records.push_back(std::move(rec));
  m_strCurPcbName = name;
  return PcbOpResult::Ok;
}

PcbOpResult PcbTable::DeleteCurrent() {
  int i = FindPcbIndex(m_strCurPcbName);
  if (i < 0) return PcbOpResult::NotFound;
  m_Records.erase(m_Records.begin() + i);
  m_strCurPcbName.clear();
  return PcbOpResult::Ok;
}

PcbOpResult PcbTable::PasteCurrent() {
  int i = FindPcbIndex(m_strCurPcbName);
  if (i < 0) return PcbOpResult::NothingChecked;
  const std::string copyName = m_strCurPcbName + "-copy";
  if (NameTaken(copyName)) return PcbOpResult::AlreadyCopied;
  PcbRecord copy = m_Records[static_cast<size_t>(i)];
  copy.m_strName = copyName;
  m_Records.insert(m_Records.begin() + i + 1, std::move(copy));
  return PcbOpResult::Ok;
}

PcbOpResult PcbTable::RenameCurrent(const std::string& newName, const std::string& note) {
  int i = FindPcbIndex(m_strCurPcbName);
  if (i < 0) return PcbOpResult::NotFound;
  if (newName.empty()) return PcbOpResult::EmptyName;
  if (!IsCellText(newName) || !IsCellText(note)) return PcbOpResult::HasTab;
  if (NameTaken(newName, i)) return PcbOpResult::NameInUse;
  m_Records[static_cast<size_t>(i)].m_strName = newName;
  m_Records[static_cast<size_t>(i)].m_strNote = note;
  m_strCurPcbName = newName;
  return PcbOpResult::Ok;
}

}  // namespace smt::job
