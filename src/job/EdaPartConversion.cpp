/*
 * Turns an imported part list into the placement rows of the current board. ImportPartRows checks
 * that the list has rows and that the current board name finds a record. BuildPlacementRows then
 * makes one cell vector per imported row: serial, designator, package, coordinate and rotation
 * texts, comment, a feeder found by MatchImportFeeder, and one add time shared by all rows. The
 * board's parts are replaced by those rows. The shown placement rows are rebuilt and announced
 * only when that board is the one shown.
 */
#include "job/EdaPartConversion.h"

#include <cmath>
#include <cstdio>

#include "job/JobRows.h"
#include "job/WorkRecords.h"

namespace smt::job {

namespace {

// Always four decimals, so 1.5 gives "1.5000".
std::string Fixed4(double v) {
  if (std::fabs(v) < 0.00005) v = 0;  // no "-0.0000"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%0.4f", v);
  return buf;
}

std::string TrimText(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::string ImportCoordinateText(const ImportRow& row, int column) {
  const bool x = column == kImpX;
  // A coordinate marked as written is kept as its cell text, trimmed of blanks and tabs; otherwise
  // the millimetre value is printed with four decimals.
  if (x ? row.xAsWritten : row.yAsWritten) return TrimText(row.Cell(column));
  return Fixed4(x ? row.xMm : row.yMm);
}

std::string ImportRotationText(const ImportRow& row) {
  // The angle is brought into [0, 360): -90.5 gives fmod -90.5, plus 360 gives 269.5, printed
  // "269.5000" and trimmed to "269.5"; 359.99999 rounds to 360 and becomes 0; 90 prints as "90".
  double a = std::fmod(row.rotation, 360.0);
  if (a < 0) a += 360.0;
  a = std::round(a * 10000.0) / 10000.0;  // four decimals at most
  if (a >= 360.0) a = 0;
  if (a == std::floor(a)) return std::to_string(static_cast<int>(a));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%0.4f", a);
  std::string s = buf;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

const ImportFeederRow* MatchImportFeeder(const std::vector<ImportFeederRow>& feeders, const std::string& package,
                                         const std::string& value, const ImportFitOptions& options) {
  // The first feeder in list order that equals every enabled criterion wins; with neither
  // criterion enabled, no row is matched.
  const bool byPackage = options.m_FitPartPacking != 0;
  const bool byValue = options.m_FitPartValue != 0;
  if (!byPackage && !byValue) return nullptr;
  for (const auto& f : feeders) {
    if (byPackage && f.package != package) continue;
    if (byValue && f.value != value) continue;
    return &f;
  }
  return nullptr;
}

// Fields are not zero-padded, and two spaces part the date from the time.
std::string FormatAddTime(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d-%d-%d  %d:%d:%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min, t.tm_sec);
  return buf;
}

std::vector<std::vector<std::string>> BuildPlacementRows(const ImportList& list,
                                                         const std::vector<ImportFeederRow>& feeders,
                                                         const ImportFitOptions& options, const std::tm& now,
                                                         const ImportProgress& progress) {
  const int n = list.Count();
  // One time text serves every row of the import.
  const std::string time = FormatAddTime(now);
  std::vector<std::vector<std::string>> rows;
  rows.reserve(static_cast<size_t>(n));
  for (int r = 0; r < n; ++r) {
    const ImportRow& in = list.Row(r);
    std::vector<std::string> cells(kPlacementCells);
    cells[kSmtSerial] = std::to_string(r + 1);
    cells[kSmtName] = in.Cell(kImpDesignator);
    cells[6] = in.Cell(kImpPackage);
    cells[kSmtX] = ImportCoordinateText(in, kImpX);
    cells[kSmtY] = ImportCoordinateText(in, kImpY);
    cells[kSmtAngle] = ImportRotationText(in);
    cells[8] = in.Cell(kImpComment);
    // A matched row is placed and takes the feeder's number and head; an unmatched one is not
    // placed and its feeder cell stays empty.
    if (const ImportFeederRow* f = MatchImportFeeder(feeders, in.Cell(kImpPackage), in.Cell(kImpComment), options)) {
      cells[kSmtPlace] = "1/Yes";
      cells[kSmtFeeder] = f->number;
      cells[kSmtVision] = f->flyingCentre ? "1/Yes" : "0/No";
      cells[11] = in.Cell(kImpComment);
      cells[12] = f->head;
    } else {
      cells[kSmtPlace] = "0/No";
      cells[kSmtVision] = "0/No";
    }
    cells[kSmtTime] = time;
    rows.push_back(std::move(cells));
    if (progress) progress(r + 1, n);
  }
  return rows;
}

ImportOutcome ImportPartRows(JobModel& job, const ImportList& list, const std::vector<ImportFeederRow>& feeders,
                             const ImportFitOptions& options, const std::tm& now, const ImportProgress& progress) {
  if (list.Empty()) return ImportOutcome::EmptyList;
  // A missing board is refused before anything is built, so a refusal leaves the board's parts as
  // they were.
  const int index = job.pcbs.FindPcbIndex(job.pcbs.m_strCurPcbName);
  if (job.pcbs.m_strCurPcbName.empty() || index < 0) return ImportOutcome::NoTargetBoard;
  // All rows are built before the board is touched.
  std::vector<std::vector<std::string>> rows = BuildPlacementRows(list, feeders, options, now, progress);
  PcbRecord& rec = job.pcbs.m_Records[static_cast<size_t>(index)];
  // The import replaces the board's parts rather than adding to them.
  rec.m_Parts.clear();
  rec.m_Parts.reserve(rows.size());
  for (const auto& cells : rows) rec.m_Parts.push_back(PlacementFromStoredCells(cells));
  if (job.shownPcbName == rec.m_strName) {
    job.placementRows.clear();
    job.placementRows.reserve(rec.m_Parts.size());
    for (const auto& p : rec.m_Parts) job.placementRows.emplace_back(p);
    job.NotifyRows(RowKind::Placement);
  }
  return ImportOutcome::Imported;
}

}  // namespace smt::job
