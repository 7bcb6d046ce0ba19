#pragma once
// The work lists as the operator sees them: the shown board's placement
// records, the dispensing points and the drill rows, each with the images
// of its row kept beside it (the run's progress, the dispense cell's yes /
// no). The lists show every cell formatted from the record, spelt as the
// job or side file writes it (the placement's two flag cells without their
// "1/" or "0/"); the editors, the list commands, the run and the file
// writer work on the records.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "job/WorkRecords.h"

namespace smt::job {

struct ShownPlacement {
  PlacementRecord record;
  int8_t progress = kImgNone;  // the run's image on the serial cell (kImgNone: none yet)

  ShownPlacement() = default;
  explicit ShownPlacement(PlacementRecord&& r) : record(std::move(r)) {}
  explicit ShownPlacement(const PlacementRecord& r) : record(r) {}
  // The copy takes `hold` on the record's store (counted by the caller).
  ShownPlacement(const PlacementRecord& r, CellTextHold&& hold) : record(r, std::move(hold)) {}
  // Cell `k` as the list shows it.
  std::string Cell(int k) const { return ListPlacementCell(record, k); }
  // The image of cell `k`: the progress on the serial cell, yes / no on the
  // place and vision cells from the record's flags.
  int Image(int k) const;
  bool operator==(const ShownPlacement&) const = default;
};
// In the memory a board's placements take (see PlacementAllocator): a board
// of a thousand rows or more is shown without a fault for every few rows.
using ShownPlacements = std::vector<ShownPlacement, PlacementAllocator<ShownPlacement>>;

// `rows` made the shown rows of a board's records, a copy of each (a large
// board's copied in parts side by side when cores are idle; `copiers` (> 0)
// sets how many instead). When a copy fails `rows` is left empty and the
// exception passes on.
void FillShownPlacements(const PlacementList& records, ShownPlacements& rows, unsigned copiers = 0);

// Makes in `to` a shown row of each of the `n` records at `from` (places
// taken and not made). When a copy throws, every place left is made an
// empty row and the exception passes on.
void MakeShownRows(const PlacementRecord* from, size_t n, ShownPlacement* to);

// The shown rows of one board of a table, made where the table was read
// (see PcbTable::FromArchive); `index` -1 when none were made.
struct ShownBoardRows {
  int index = -1;
  ShownPlacements rows;
};

// A placement row given as the list's cell texts and images (cells taken
// from elsewhere, a test): its record (see PlacementFromListRow) and the
// progress image of its serial cell.
ShownPlacement ShownPlacementOf(const ListRow& row);

// Sets cell `k` of a shown placement to the text the operator or a command
// gives it, as the list shows it: a number cell keeps its spelling (one that
// is not a number keeps its text and reads as 0, so the run refuses it); a
// flag cell takes the word alone, its flag unchanged.
void SetShownPlacementCell(PlacementRecord& r, int k, std::string_view text);
// A flag cell (place or vision) set to "Yes" or "No" with its flag.
void SetPlacementFlag(PlacementRecord& r, int k, bool on);

// Whether the record's serial, X or Y cell, as the list shows it, reads as
// its field needs (see the ListRow form in WorkRecords.h).
bool PlacementCellReads(const PlacementRecord& r, int k);

// The record the run takes of a shown row, as the list's reader reads its
// cells: the place and vision flags from the words the list shows, every
// number checked against its field's range. Throws platform::FileCellError
// naming the placement list, the row (`line`, from 1) and the field.
PlacementRecord TakePlacement(const PlacementRecord& shown, int line);
// The records of the whole list at the run's start; a row that cannot be
// taken leaves `refusal` naming it and gives no records.
std::vector<PlacementRecord> TakePlacements(const ShownPlacements& rows, std::string& refusal);
// The board point of a shown row as the point tests take it (see
// ReadRowPoint).
RowPoint ShownPlacementPoint(const PlacementRecord& r, int line);

// A dispensing list's row: the point and the images of its serial cell
// (the side file's mark, then the run's progress) and of its dispense cell.
struct ShownDispense {
  DispensePoint record;
  int8_t mark = kImgNone;
  int8_t enable = kImgNone;

  ShownDispense() = default;
  explicit ShownDispense(DispensePoint p) : record(std::move(p)) {}
  std::string Cell(int k) const { return DispenseCell(record, k); }
  int Image(int k) const { return k == kDisSerial ? mark : k == kDisEnable ? enable : kImgNone; }
  bool operator==(const ShownDispense&) const = default;
};
// Like the placement lists, a list of some thousands of rows is a block of
// its own with huge pages (one fault, not one for every few rows).
using ShownDispenses = std::vector<ShownDispense, PlacementAllocator<ShownDispense>>;

// A drill list's row: the record and the run's progress image of its serial
// cell.
struct ShownDrill {
  DrillRecord record;
  int8_t progress = kImgNone;

  ShownDrill() = default;
  explicit ShownDrill(DrillRecord d) : record(std::move(d)) {}
  std::string Cell(int k) const { return DrillCell(record, k); }
  int Image(int k) const { return k == kDrillSerial ? progress : kImgNone; }
  bool operator==(const ShownDrill&) const = default;
};
using ShownDrills = std::vector<ShownDrill, PlacementAllocator<ShownDrill>>;

// A side file's line as the list shows it (see DispenseFromLine): a
// dispensing row carries the file's mark on its serial cell and yes on its
// dispense cell when that is exactly "Yes", else no; a drill row no image.
ShownDispense ShownDispenseOf(std::string_view line);
ShownDrill ShownDrillOf(std::string_view line);
// A side file's lines as the list's rows (as above), every line checked
// as CheckDispenseLines or CheckDrillLines checks it, in one pass: throws
// platform::FileCellError naming `file`, the first line that does not read
// and its field.
ShownDispenses ShownDispensesOfLines(const std::vector<std::string>& lines, std::string_view file);
ShownDrills ShownDrillsOfLines(const std::vector<std::string>& lines, std::string_view file);
// A row given as the list's cell texts and images (cells taken from
// elsewhere, a test): its record and the images of its serial and dispense
// cells.
ShownDispense ShownDispenseOf(const ListRow& row);
ShownDrill ShownDrillOf(const ListRow& row);
// The dispense cell set to "Yes" or "No" with its flag and image.
void SetDispenseFlag(ShownDispense& row, bool on);

// The records of the whole list as the run takes them at its start (see
// TakeDispensePoint); a row that cannot be taken leaves `refusal` naming
// it and gives no records.
std::vector<DispensePoint> TakeDispensePoints(const ShownDispenses& rows, std::string& refusal);
std::vector<DrillRecord> TakeDrillRecords(const ShownDrills& rows, std::string& refusal);

}  // namespace smt::job
