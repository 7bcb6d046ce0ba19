#include "job/ShownRows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/IdleCores.h"
#include "platform/FileCell.h"

namespace smt::job {

int ShownPlacement::Image(int k) const {
  switch (k) {
    case kSmtSerial: return progress;
    case kSmtPlace: return record.place ? kImgYes : kImgNo;
    case kSmtVision: return record.vision ? kImgVisionYes : kImgVisionNo;
    default: return kImgNone;
  }
}

ShownPlacement ShownPlacementOf(const ListRow& row) {
  ShownPlacement s(PlacementFromListRow(row));
  s.progress = static_cast<int8_t>(row.Image(kSmtSerial));
  return s;
}

// The records read from a job file share their text stores (one for each
// stretch of a board's lines, see PcbTable::FromArchive): the holds of a run
// of records on the same store are counted at once, not one by one.
void MakeShownRows(const PlacementRecord* from, size_t n, ShownPlacement* to) {
  size_t made = 0;
  try {
    while (made < n) {
      CellTextStore* const store = from[made].texts.store();
      if (!store) {
        ::new (static_cast<void*>(to + made)) ShownPlacement(from[made]);
        ++made;
        continue;
      }
      size_t end = made + 1;
      while (end < n && from[end].texts.store() == store) ++end;
      store->Hold(end - made);
      size_t given = 0;
      const CellTextHoldsLeft dropUnused{store, end - made, given};
      for (; made < end; ++made) {
        // Given out before the copy: a copy that throws drops it itself.
        ++given;
        ::new (static_cast<void*>(to + made)) ShownPlacement(from[made], CellTextHold::Counted(store));
      }
    }
  } catch (...) {
    for (; made < n; ++made) ::new (static_cast<void*>(to + made)) ShownPlacement();
    throw;
  }
}

namespace {

// A board of at least twice this many rows is copied into the shown list
// in parts side by side when cores are idle (the copy of some tens of
// megabytes takes milliseconds on one thread).
constexpr size_t kRowsPerCopier = 25000;
constexpr unsigned kMostCopiers = 4;

}  // namespace

void FillShownPlacements(const PlacementList& parts, ShownPlacements& rows, unsigned copiers) {
  const size_t n = parts.size();
  rows.clear();
  rows.reserve(n);
  // A place for each row (nothing is allocated, nothing throws): from here
  // on a copier makes a row in every place, whatever happens.
  for (size_t i = 0; i < n; ++i) rows.emplace_back(UnmadeRecord{});
  if (copiers == 0)
    copiers = n < 2 * kRowsPerCopier
                  ? 1u
                  : static_cast<unsigned>(std::min<size_t>(n / kRowsPerCopier, std::min(platform::IdleCores(), kMostCopiers)));
  copiers = static_cast<unsigned>(std::clamp<size_t>(copiers, 1, std::max<size_t>(n, 1)));
  std::vector<std::exception_ptr> failed(copiers);
  auto copy = [&](unsigned k) {
    const size_t first = n * k / copiers, last = n * (k + 1) / copiers;
    try {
      MakeShownRows(parts.data() + first, last - first, rows.data() + first);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> helpers;
    unsigned started = 1;
    for (; started < copiers; ++started) {
      try {
        helpers.emplace_back(copy, started);
      } catch (const std::system_error&) {
        break;  // no thread to be had: the parts left are copied here
      }
    }
    copy(0);
    for (unsigned k = started; k < copiers; ++k) copy(k);
  }  // every helper joined here: every place is made
  for (const auto& f : failed) {
    if (!f) continue;
    rows.clear();
    std::rethrow_exception(f);
  }
}

void SetShownPlacementCell(PlacementRecord& r, int k, std::string_view text) {
  if (k == kSmtPlace) {
    r.placeWord.assign(text);
  } else if (k == kSmtVision) {
    r.visionWord.assign(text);
  } else {
    // A number cell that is no plain decimal leaves the bits read
    // untouched: they start as a new record's.
    CellForm* form = k == kSmtSerial ? &r.serialForm
                     : k == kSmtX    ? &r.xForm
                     : k == kSmtY    ? &r.yForm
                     : k == kSmtAngle ? &r.angleForm
                     : k == kSmtHead ? &r.headForm
                                     : nullptr;
    if (form) form->readBits = 0;
    SetStoredPlacementCell(r, k, text);
  }
}

void SetPlacementFlag(PlacementRecord& r, int k, bool on) {
  if (k == kSmtPlace) {
    r.place = on;
    r.placeWord = on ? "Yes" : "No";
  } else if (k == kSmtVision) {
    r.vision = on;
    r.visionWord = on ? "Yes" : "No";
  }
}

namespace {

// The number is shown as the plain decimal it was read from, with the value
// still the one read: reading the cell again gives this value.
bool ShownAsRead(double value, const CellForm& f) { return f.decimals >= 0 && f.TextFor(value) != nullptr; }

bool Within(double v, double limit) { return std::fabs(v) <= limit; }

// The record's cells read by the list's reader (any cell that is not in the
// plain decimal form, or a flag word with a "/" in it).
PlacementRecord ReadShownCells(const PlacementRecord& shown, int line) {
  std::array<std::string, kPlacementCells> cells;
  std::array<std::string_view, kPlacementCells> views;
  for (int k = 0; k < kPlacementCells; ++k) {
    cells[static_cast<size_t>(k)] = ListPlacementCell(shown, k);
    views[static_cast<size_t>(k)] = cells[static_cast<size_t>(k)];
  }
  const std::vector<std::string_view> v(views.begin(), views.end());
  return ReadPlacement(platform::CellReader("placement list", line, v));
}

}  // namespace

PlacementRecord TakePlacement(const PlacementRecord& shown, int line) {
  const bool plain = ShownAsRead(shown.serial, shown.serialForm) && ShownAsRead(shown.x, shown.xForm) &&
                     ShownAsRead(shown.y, shown.yForm) && ShownAsRead(shown.angle, shown.angleForm) &&
                     Within(shown.x, kMaxBoardMm) && Within(shown.y, kMaxBoardMm) && Within(shown.angle, kMaxAngle) &&
                     shown.serial >= 0 && shown.serial <= kMaxSerial &&
                     shown.placeWord.find('/') == std::string::npos && shown.visionWord.find('/') == std::string::npos;
  if (!plain) return ReadShownCells(shown, line);
  // The list's reader takes the flags from the words it shows.
  PlacementRecord r = shown;
  r.place = shown.placeWord == "Yes";
  r.vision = shown.visionWord == "Yes";
  return r;
}

std::vector<PlacementRecord> TakePlacements(const ShownPlacements& rows, std::string& refusal) {
  refusal.clear();
  std::vector<PlacementRecord> out;
  out.reserve(rows.size());
  try {
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(TakePlacement(rows[i].record, static_cast<int>(i + 1)));
  } catch (const platform::FileCellError& e) {
    refusal = e.what();
    out.clear();
  }
  return out;
}

bool PlacementCellReads(const PlacementRecord& r, int k) {
  ListRow row(kPlacementCells);
  for (int c : {kSmtSerial, kSmtX, kSmtY, kSmtAngle}) row.cells[static_cast<size_t>(c)] = ListPlacementCell(r, c);
  return PlacementCellReads(row, k);
}

RowPoint ShownPlacementPoint(const PlacementRecord& r, int line) {
  if (ShownAsRead(r.x, r.xForm) && ShownAsRead(r.y, r.yForm) && Within(r.x, kMaxBoardMm) && Within(r.y, kMaxBoardMm))
    return {r.x, r.y};
  ListRow row(kPlacementCells);
  row.cells[kSmtX] = ListPlacementCell(r, kSmtX);
  row.cells[kSmtY] = ListPlacementCell(r, kSmtY);
  return ReadRowPoint(RowKind::Placement, row, line);
}

ShownDispense ShownDispenseOf(std::string_view line) {
  ShownDispense s(DispenseFromLine(line));
  s.mark = static_cast<int8_t>(kImgDispenseMark);
  s.enable = static_cast<int8_t>(s.record.dispense ? kImgYes : kImgNo);
  return s;
}

ShownDrill ShownDrillOf(std::string_view line) { return ShownDrill(DrillFromLine(line)); }

ShownDispenses ShownDispensesOfLines(const std::vector<std::string>& lines, std::string_view file) {
  ShownDispenses rows;
  rows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ShownDispense& s = rows.emplace_back();
    // The common line in one pass; any other cell by cell, and checked as
    // the reader reads it (naming the line and field it refuses).
    if (!ReadPlainDispenseLine(lines[i], s.record)) {
      s.record = DispensePoint{};
      SetDispenseCells(s.record, lines[i]);
      CheckDispenseLine(s.record, lines[i], file, static_cast<int>(i + 1));
    }
    s.mark = static_cast<int8_t>(kImgDispenseMark);
    s.enable = static_cast<int8_t>(s.record.dispense ? kImgYes : kImgNo);
  }
  return rows;
}

ShownDrills ShownDrillsOfLines(const std::vector<std::string>& lines, std::string_view file) {
  ShownDrills rows;
  rows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    ShownDrill& d = rows.emplace_back();
    SetDrillCells(d.record, lines[i]);
    CheckDrillLine(d.record, lines[i], file, static_cast<int>(i + 1));
  }
  return rows;
}

ShownDispense ShownDispenseOf(const ListRow& row) {
  ShownDispense s;
  for (int k = 0; k < kDispenseCells; ++k) SetDispenseCell(s.record, k, row.Cell(k));
  s.mark = static_cast<int8_t>(row.Image(kDisSerial));
  s.enable = static_cast<int8_t>(row.Image(kDisEnable));
  return s;
}

ShownDrill ShownDrillOf(const ListRow& row) {
  ShownDrill s;
  for (int k = 0; k < kDrillCells; ++k) SetDrillCell(s.record, k, row.Cell(k));
  s.progress = static_cast<int8_t>(row.Image(kDrillSerial));
  return s;
}

void SetDispenseFlag(ShownDispense& row, bool on) {
  SetDispenseCell(row.record, kDisEnable, on ? "Yes" : "No");
  row.enable = static_cast<int8_t>(on ? kImgYes : kImgNo);
}

namespace {

template <class Record, class Rows, class Take>
std::vector<Record> TakeRecords(const Rows& rows, std::string& refusal, Take take) {
  refusal.clear();
  std::vector<Record> out;
  out.reserve(rows.size());
  try {
    for (size_t i = 0; i < rows.size(); ++i) out.push_back(take(rows[i].record, static_cast<int>(i + 1)));
  } catch (const platform::FileCellError& e) {
    refusal = e.what();
    out.clear();
  }
  return out;
}

}  // namespace

std::vector<DispensePoint> TakeDispensePoints(const ShownDispenses& rows, std::string& refusal) {
  return TakeRecords<DispensePoint>(rows, refusal, TakeDispensePoint);
}

std::vector<DrillRecord> TakeDrillRecords(const ShownDrills& rows, std::string& refusal) {
  return TakeRecords<DrillRecord>(rows, refusal, TakeDrillRecord);
}

}  // namespace smt::job
