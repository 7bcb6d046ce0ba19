#pragma once
// The job's work rows as typed records: a placement (16 cells), a
// dispensing point and a drill row (15 cells each), read from their cell
// texts with every number checked once, where the file is read. A cell that
// is not a finite number in its field's range refuses the line with the
// file, the line and the field named (platform::FileCellError).
//
// The PCB table holds every board's placements as these records, read once
// when the job is opened and written from them when it is saved. The shown
// placement, dispensing and drill lists hold these records too
// (job/ShownRows.h).
#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/CellText.h"
#include "job/JobRows.h"
#include "job/PlacementRoom.h"
#include "platform/FileCell.h"
#include "platform/LargeBlock.h"

namespace smt::job {

// Largest coordinate of a board point, a pitch or an origin (mm).
inline constexpr double kMaxBoardMm = 10000.0;
// Largest angle (degrees): imports give 0..360; whole turns beyond are taken
// off by the run (900 places at 180), up to ten of them.
inline constexpr double kMaxAngle = 3600.0;
// Largest serial number a row may carry.
inline constexpr long long kMaxSerial = 10'000'000;

// How a number cell is written again. A cell read in the plain decimal form
// ("12", "-3.50") is written from the value with the same number of
// decimals, which gives the same bytes; any other text ("+5", "1e3", " 7",
// an empty cell, a cell an editor left that is not a number) is kept as it
// was and written back as it was. A record built in code writes the
// shortest decimal form of its value.
struct CellForm {
  static constexpr int8_t kShortest = -2;
  static constexpr int8_t kAsRead = -1;
  // kAsRead: the cell's text. In the plain decimal form: the text the
  // value was read from, when it was (empty otherwise), with the value's
  // bits in `readBits`. That text is the value written with its decimals,
  // so while the value is still the one read it is written as it is
  // instead of being formatted again.
  CellText text;
  uint64_t readBits = 0;
  int8_t decimals = kShortest;
  CellForm() = default;
  CellForm(const CellForm&) = default;
  CellForm(CellForm&&) = default;
  CellForm& operator=(const CellForm&) = default;
  CellForm& operator=(CellForm&&) = default;
  // As a record copies it (see CellText::ShareFrom).
  CellForm(CellText::Shared s, const CellForm& o) : text(s, o.text), readBits(o.readBits), decimals(o.decimals) {}
  // The form alone: what a plain cell was read from does not count.
  bool operator==(const CellForm& o) const { return decimals == o.decimals && (decimals != kAsRead || text == o.text); }
  // The text `value` is written as without formatting it: the cell's text
  // kept as read, or the plain text read while the value is still the one
  // read; null when the value is to be formatted.
  const CellText* TextFor(double value) const {
    if (decimals == kAsRead) return &text;
    return decimals >= 0 && !text.empty() && std::bit_cast<uint64_t>(value) == readBits ? &text : nullptr;
  }
  // As a record copies it (see CellText::ShareFrom).
  void ShareFrom(const CellForm& o) {
    text.ShareFrom(o.text);
    readBits = o.readBits;
    decimals = o.decimals;
  }
  void ShareMove(CellForm& o) noexcept {
    text.ShareMove(o.text);
    readBits = o.readBits;
    decimals = o.decimals;
  }
};

// The form a cell's text has: decimals when the text is a plain decimal of
// at most 15 digits (a sign only when `allowSign`), else kAsRead with the text.
CellForm FormOfCell(std::string_view text, bool allowSign = true);
// Appends a number in its cell form.
void AppendCellNumber(std::string& out, double value, const CellForm& form);
std::string CellNumberText(double value, const CellForm& form);

// A placement's feeder: the side letter and the number after it ("W12",
// "W+3"), read from the cell once when it is set. A cell that is no such
// reference (empty, a word, a number too large) has side 0 when it starts
// with no side letter and index 0 when no whole number follows; the
// part list sorts by the reference. The cell is written again as it was
// spelt; a reference made in code is spelt side letter and number.
struct FeederRef {
  char side = 0;   // W, N, E, S or G; 0 none
  int index = 0;   // 0 when the cell holds no number after the side
  bool operator==(const FeederRef&) const = default;
};
// The reference a feeder cell holds.
FeederRef ReadFeederRef(std::string_view cell);

class FeederCell {
 public:
  FeederCell() = default;
  explicit FeederCell(std::string_view text) : text_(text), ref_(ReadFeederRef(text)) {}
  explicit FeederCell(FeederRef ref);
  FeederCell(const FeederCell&) = default;
  FeederCell(FeederCell&&) = default;
  FeederCell& operator=(const FeederCell&) = default;
  FeederCell& operator=(FeederCell&&) = default;
  // As a record copies it (see CellText::ShareFrom).
  FeederCell(CellText::Shared s, const FeederCell& o) : text_(s, o.text_), ref_(o.ref_) {}
  FeederCell& operator=(std::string_view text) {
    text_ = text;
    ref_ = ReadFeederRef(text);
    return *this;
  }
  FeederCell& operator=(const std::string& text) { return *this = std::string_view(text); }
  FeederCell& operator=(const char* text) { return *this = std::string_view(text); }
  FeederCell& operator=(const CellText& text) { return *this = text.view(); }
  const CellText& Text() const { return text_; }
  operator std::string_view() const { return text_.view(); }  // NOLINT: the cell as it is written
  operator std::string() const { return text_.str(); }        // NOLINT
  FeederRef Ref() const { return ref_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }
  bool operator==(const FeederCell& o) const { return text_ == o.text_; }
  bool operator==(std::string_view t) const { return text_ == t; }
  // As a record copies it (see CellText::ShareFrom); the text as read from
  // a job file.
  void ShareFrom(const FeederCell& o) {
    text_.ShareFrom(o.text_);
    ref_ = o.ref_;
  }
  void ShareMove(FeederCell& o) noexcept {
    text_.ShareMove(o.text_);
    ref_ = o.ref_;
  }
  CellText& TextToSet(FeederRef ref) {
    ref_ = ref;
    return text_;
  }

 private:
  CellText text_;
  FeederRef ref_;
};

// A placement. Its texts are CellTexts: a record read from a job file
// holds those longer than a few bytes in its board's text store (which it
// keeps alive), a record made or edited in code holds its own.
//
// A board's records are most of the memory an opened job takes (and every
// page of it is cleared by the kernel when the job is read), so the record
// is laid out without holes: the integers and flags lie in the bytes a cell
// form leaves free at its end (the size is checked in WorkRecords.cpp).
struct PlacementRecord {
  double x = 0, y = 0;  // mm from the board origin
  double angle = 0;     // degrees
  CellText name, type, package;
  CellText value;
  FeederCell feeder;    // feeder number ("" none)
  CellText feederValue;
  CellText addTime;
  CellText ownMark;     // own mark's name ("" none)
  CellText spare;       // the last cell, kept as it is
  // The words of the two flag cells after their "1/" or "0/" ("Yes", "No").
  CellText placeWord = CellText::Short("Yes"), visionWord = CellText::Short("No");
  // How the number cells are written again; each form's last bytes hold a
  // number or the flags.
  [[no_unique_address]] CellForm serialForm;
  int serial = 0;
  [[no_unique_address]] CellForm headForm;
  int head = 0;         // the feeder's head (0 any); a cell that is no head number reads as 0
  [[no_unique_address]] CellForm xForm;
  bool place = false;   // stored "1/..." (list image "Yes")
  bool vision = false;
  CellForm yForm, angleForm;
  // The board's text store the texts above may be in.
  CellTextHold texts;

  PlacementRecord() = default;
  // A new record holding `hold` on a board's store (one the caller may have
  // counted already for many records, see CellTextHold::Counted).
  explicit PlacementRecord(CellTextHold&& hold) : texts(std::move(hold)) {}
  PlacementRecord(const PlacementRecord& o) : PlacementRecord(o, CellTextHold(o.texts)) {}
  // A copy that takes `hold` on `o`'s store (one the caller may have
  // counted already for many records, see CellTextHold::Counted).
  PlacementRecord(const PlacementRecord& o, CellTextHold&& hold);
  PlacementRecord(PlacementRecord&& o) noexcept { ShareMove(o); }
  PlacementRecord& operator=(const PlacementRecord& o) {
    if (this != &o) ShareFrom(o);
    return *this;
  }
  PlacementRecord& operator=(PlacementRecord&& o) noexcept {
    if (this != &o) ShareMove(o);
    return *this;
  }
  bool operator==(const PlacementRecord&) const = default;

 private:
  void ShareFrom(const PlacementRecord& o);
  void ShareMove(PlacementRecord& o) noexcept;
  void CopyNumbers(const PlacementRecord& o);
};

// A board's placements: a board of five hundred rows or more holds them in
// a block of its own with huge pages (see platform/LargeBlock.h), so that
// opening or showing it does not wait on a fault for every few records.
// The block is taken from the size on which the C library would map it on
// its own anyway (platform::kLargeBlockMin): one fault where small pages
// take 32 or more. The boards of a job file being read share one block (see
// PlacementRoom).
// The place in a list for a record that is made there afterwards (a job
// file's board read in stretches on several threads, see PcbTable.cpp):
// taking it makes nothing. Whoever takes such places makes a record in each
// of them before the list is used or let go of, also when the reading fails.
struct UnmadeRecord {};

template <class T>
struct PlacementAllocator {
  using value_type = T;
  static constexpr size_t kMapFrom = platform::kLargeBlockMin;
  PlacementAllocator() = default;
  template <class U>
  PlacementAllocator(const PlacementAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    // A job file being read: its boards' lists share one room.
    if (void* p = PlacementRoom::Take(bytes)) return static_cast<T*>(p);
    if (bytes >= kMapFrom) return static_cast<T*>(platform::MapLargeBlock(bytes));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (PlacementRoom::GiveBack(p)) return;
    if (bytes >= kMapFrom) platform::UnmapLargeBlock(p, bytes);
    else std::allocator<T>().deallocate(p, n);
  }
  // emplace_back(UnmadeRecord{}) takes a place and makes nothing in it.
  template <class U>
  void construct(U*, UnmadeRecord) noexcept {}
  template <class U>
  bool operator==(const PlacementAllocator<U>&) const noexcept {
    return true;
  }
};
using PlacementList = std::vector<PlacementRecord, PlacementAllocator<PlacementRecord>>;

// A placement's cell `k` as the job file stores it (cells 7 and 10 with
// "1/" or "0/") and as the list shows it (the flag words alone).
std::string StoredPlacementCell(const PlacementRecord& r, int k);
std::string ListPlacementCell(const PlacementRecord& r, int k);
// Appends the record as a job file line: 16 cells, each followed by a TAB.
void AppendStoredPlacement(std::string& out, const PlacementRecord& r);
// At least the bytes of that line.
size_t PlacementLineBound(const PlacementRecord& r);
// Writes that line as one archive string at `out` (the same bytes as
// platform::PutArchiveString of the line), which has room for
// platform::ArchiveStringBound(PlacementLineBound(r)) bytes; returns the
// bytes written.
size_t PutStoredPlacement(const PlacementRecord& r, uint8_t* out);
// The same for a line of a placement's usual length, at `out` with room for
// kShortPlacementRoom bytes, without a look at its bound first; 0, with
// nothing written, for a line longer than that (then PutStoredPlacement).
inline constexpr size_t kShortPlacementRoom = 2 * 1024 + 10;
size_t PutShortPlacement(const PlacementRecord& r, uint8_t* out);
// Sets cell `k` from a text in stored form (flag cells "1/..."): a number
// cell whose text is not a number keeps the text and reads as 0, so what was
// there is written back unchanged and the run refuses it when it takes the
// rows. Never throws.
void SetStoredPlacementCell(PlacementRecord& r, int k, std::string_view text);
// A record from stored cells (an import, a test) without refusing anything.
PlacementRecord PlacementFromStoredCells(const std::vector<std::string>& cells);

// A dispensing point. Each number cell keeps how it was spelt (`forms`, by
// cell; the dispense cell's entry is not used), the dispense cell its word
// and the four spare cells their texts, so a point read from a side file
// writes the same cells again. A cell that does not read as its field needs
// keeps its text and reads as 0 here; the run refuses it when it takes the
// points (TakeDispensePoint). A point made in code writes the shortest
// decimal form of its numbers.
struct DispensePoint {
  int serial = 0;
  double x = 0, y = 0, z = 0;
  bool dispense = false;  // cell text "Yes"
  double valveOpen = 0, valveClose = 0;
  int closeDelay = 0, bottomDelay = 0, suckBack = 0;
  std::string note;
  // The dispense cell as spelt ("" for a point made in code: "Yes" or "No"
  // from the flag).
  CellText dispenseWord;
  std::array<CellForm, kDisNote> forms{};
  std::array<CellText, kDispenseCells - kDisNote - 1> spare{};
  bool operator==(const DispensePoint&) const = default;
};

// A drill row, its cells kept as DispensePoint keeps its own (`forms` by
// cell; the name cell's entry is not used; one spare cell).
struct DrillRecord {
  int serial = 0;
  std::string name;
  double diameter = 0, x = 0, y = 0, z = 0, depth = 0, feed = 0, lift = 0;
  bool liftToTop = false;
  int feedStart = 0, feedRun = 0, liftStart = 0, liftRun = 0;
  std::array<CellForm, kDrillLiftRun + 1> forms{};
  CellText spare;
  bool operator==(const DrillRecord&) const = default;
};

// Cell `k` of a dispensing point or drill row as its side file spells it
// and the list shows it.
std::string DispenseCell(const DispensePoint& p, int k);
std::string DrillCell(const DrillRecord& d, int k);
// Appends the record as its side file's line: 15 cells, each followed by
// a TAB.
void AppendDispenseLine(std::string& out, const DispensePoint& p);
void AppendDrillLine(std::string& out, const DrillRecord& d);
std::string DispenseLine(const DispensePoint& p);
std::string DrillLine(const DrillRecord& d);
// Sets cell `k` from a text as a side file, the operator or a command
// gives it. A number cell in the plain decimal form within its field's
// range keeps its spelling with the value; any other text is kept as it is
// and reads as the number it is when it is one in range, else as 0 (the
// run refuses it). Never throws.
void SetDispenseCell(DispensePoint& p, int k, std::string_view text);
void SetDrillCell(DrillRecord& d, int k, std::string_view text);
// A side file's line as a record (the cells before each of its first 15
// TABs; text after them is not a cell): every cell set as above. Never
// throws.
DispensePoint DispenseFromLine(std::string_view line);
DrillRecord DrillFromLine(std::string_view line);
// The same into a record where it is kept: every cell is set.
void SetDispenseCells(DispensePoint& p, std::string_view line);
void SetDrillCells(DrillRecord& d, std::string_view line);
// A dispensing file's line read in one pass into a record just made, when
// it holds 15 TABs and each of its number cells is a plain decimal in its
// field's range (the common line): the same record as SetDispenseCells,
// one that CheckDispenseLine takes as it is. False for any other line,
// whose record is then to be made afresh.
bool ReadPlainDispenseLine(std::string_view line, DispensePoint& p);
// The record the run takes of a list's row (`line`, from 1), its numbers
// read as the side file's reader reads them. Throws platform::FileCellError
// naming the dispensing or drill list, the row and the field.
DispensePoint TakeDispensePoint(const DispensePoint& shown, int line);
DrillRecord TakeDrillRecord(const DrillRecord& shown, int line);

// Field names as refusals give them.
const std::vector<std::string>& PlacementFieldNames();
const std::vector<std::string>& DispenseFieldNames();
const std::vector<std::string>& DrillFieldNames();

// Placement cells in stored form (cells 7 and 10 "1/..." or "0/...") or in
// list form (no prefix: "Yes" / "No").
PlacementRecord ReadPlacement(const platform::CellReader& in);
// A job file's placement line: the flag cells are on only as "1/...".
PlacementRecord ReadStoredPlacement(const platform::CellReader& in);
// The same into a record just made (a list's new element, filled where it
// stays): every field is set.
void ReadPlacementInto(const platform::CellReader& in, PlacementRecord& r);
void ReadStoredPlacementInto(const platform::CellReader& in, PlacementRecord& r);
// A job file's placement line read in one pass into a record just made,
// when its serial, X, Y and angle are plain decimals in their ranges (the
// common line): the same record as ReadStoredPlacementInto of its cells.
// False for any other line, which then goes to ReadStoredPlacementInto
// (whose refusal names the field); the record is then to be made afresh.
bool ReadPlainStoredPlacementLine(std::string_view line, PlacementRecord& r);
// The same with the record's longer texts put in `store`, which the record
// then holds (a board's placements share one store). `readable` is how
// many bytes may be read from the line's first on (at least its size):
// with kPlacementLineRoomAfter more than the line holds, its TABs are
// found and its short cells taken a whole block or word at a time (the
// bytes after the line are read, never kept).
inline constexpr size_t kPlacementLineRoomAfter = 16;
bool ReadPlainStoredPlacementLine(std::string_view line, PlacementRecord& r, CellTextStore& store,
                                  size_t readable = 0);
// The numbers of a side file's line as its reader takes them (the record's
// spelling is not set).
DispensePoint ReadDispensePoint(const platform::CellReader& in);
DrillRecord ReadDrillRecord(const platform::CellReader& in);

// Convenience for rows held as cell texts (the lists, the run's copies):
// the refusal names `file` and `line`.
PlacementRecord PlacementFromCells(const std::vector<std::string>& cells, std::string_view file = "placement list",
                                   int line = 0);

// The shown list's rows <-> the PCB table's records. A row becomes a record
// without refusing anything (see SetStoredPlacementCell).
ListRow PlacementListRow(const PlacementRecord& r);
PlacementRecord PlacementFromListRow(const ListRow& row);
// The same into a record that is there already (the one the row was shown
// from, say): every field is set, the record's memory kept.
void PlacementFromListRowInto(const ListRow& row, PlacementRecord& r);
// True only when PlacementFromListRowInto(row, r) would leave `r` exactly as
// it is (every field, and each number cell the plain decimal it was read
// from): a row shown from its record and not edited since.
bool ListRowHoldsPlacement(const ListRow& row, const PlacementRecord& r);
// Whether a placement row's serial, X or Y cell reads as its field needs
// (X and Y of a row never filled in, all empty, read as 0).
bool PlacementCellReads(const ListRow& row, int k);
// The records of placement rows given as cell texts, as the run takes them
// at its start. A row that cannot be read leaves `refusal` naming the
// list, the row and the field, and gives no records (nothing is placed from
// a list that holds a bad number).
std::vector<PlacementRecord> PlacementRecordsOf(const std::vector<ListRow>& rows, std::string& refusal);
// A dispensing or drill row of the list as its editor works with it, its
// record's numbers read as the side file's reader reads them: the values,
// the reader's refusal when the row does not read ("" when it does) and the
// cells that did not read. Such a cell is 0 in `point` / `drill` and keeps
// its text in the list's record: the editor writes it only when the
// operator sets that field, so a damaged row goes back to the file as it
// was and the run refuses it, naming the field.
struct DispenseRowRecord {
  DispensePoint point;
  std::string problem;
  std::array<bool, kDispenseCells> unread{};
};
struct DrillRowRecord {
  DrillRecord drill;
  std::string problem;
  std::array<bool, kDrillCells> unread{};
};
// `line` is the row's 1-based number in the list (for the refusal).
DispenseRowRecord ReadDispenseRow(const DispensePoint& shown, int line);
DrillRowRecord ReadDrillRow(const DrillRecord& shown, int line);

// Which fields an editor's OK on one row writes: the ones the operator
// touched (`touched`) and, of the cells that read, those whose value is
// not the one the row held.
std::array<bool, 11> DispenseFieldsToWrite(const DispenseRowRecord& held, const DispensePoint& edited,
                                           const std::array<bool, 11>& touched);
std::array<bool, 14> DrillFieldsToWrite(const DrillRowRecord& held, const DrillRecord& edited,
                                        const std::array<bool, 14>& touched);
// Writes the fields marked in `fields` (cells 0..10, 0..13) of the
// editor's values `p` / `d` into the list's record, each as the editor
// spells it ("%g" for a number with a fraction); the other cells keep their
// spelling.
void WriteDispenseFields(DispensePoint& row, const DispensePoint& p, const std::array<bool, 11>& fields);
void WriteDrillFields(DrillRecord& row, const DrillRecord& d, const std::array<bool, 14>& fields);

// The board point of a list row (placement, dispensing or drill) as the
// point tests take it: X and Y must be numbers in the board's range (both
// empty: a row never filled in, 0); the other cells are not looked at.
// Throws platform::FileCellError naming the list, the row and the field.
struct RowPoint {
  double x = 0, y = 0;
};
RowPoint ReadRowPoint(RowKind kind, const ListRow& row, int line);
// The same of a dispensing or drill list's record.
RowPoint DispenseRowPoint(const DispensePoint& p, int line);
RowPoint DrillRowPoint(const DrillRecord& d, int line);

// Checks every line of a side file (".dis" or ".drill") as rows of that
// kind; throws platform::FileCellError for the first bad cell.
void CheckDispenseLines(const std::vector<std::string>& lines, std::string_view file);
void CheckDrillLines(const std::vector<std::string>& lines, std::string_view file);
// Checks one such line (`lineNumber` from 1) as the above do, given the
// record DispenseFromLine or DrillFromLine made of it: a line whose number
// cells are all plain decimals in their fields' ranges is not read again.
void CheckDispenseLine(const DispensePoint& read, std::string_view line, std::string_view file, int lineNumber);
void CheckDrillLine(const DrillRecord& read, std::string_view line, std::string_view file, int lineNumber);
// The lamp point table's row texts (machine type 4): a used row (cell 1
// set and any value filled in) must hold numbers in cells 2..34.
void CheckLampRows(const std::vector<std::string>& rows, std::string_view file);

}  // namespace smt::job
