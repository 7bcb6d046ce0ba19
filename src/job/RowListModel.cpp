/*
 * Shows one of three job lists (placement records, dispensing points or drill rows) as a Qt table,
 * reading each cell straight from the list it was built over. Each constructor sets exactly one of
 * the three list pointers. Size, CellText and CellImage test them in the same order, placements
 * then points, and fall back to drills. Data answers the view's roles from these. RowsChanged
 * turns a batch of row numbers into as few image-only change signals as it can. Image builds its
 * coloured dots once and shares them.
 */
#include "job/RowListModel.h"

#include <QColor>
#include <algorithm>
#include <QPainter>
#include <QPixmap>

#include "platform/RefusalTexts.h"

using smt::job::RowKind;

namespace {
// The records keep the words "Yes" and "No" the files hold; the list shows
// them in the window's language.
std::string ShownCellText(const std::string& cell) {
  // Only the exact words are translated; any other text, including "yes" in another case, is shown
  // as stored.
  if (cell == "Yes") return smt::platform::CommonText("Common.c_CellYes", "Yes");
  if (cell == "No") return smt::platform::CommonText("Common.c_CellNo", "No");
  return cell;
}
}  // namespace

RowListModel::RowListModel(smt::job::ShownPlacements* placements, QObject* parent)
    : QAbstractTableModel(parent), placements_(placements), kind_(RowKind::Placement) {
  // The titles start as the kind's built-in ones; SetTitle can replace any of them later.
  for (const auto& t : smt::job::BuiltinTitles(kind_)) titles_ << QString::fromStdString(t);
}

RowListModel::RowListModel(smt::job::ShownDispenses* points, QObject* parent)
    : QAbstractTableModel(parent), points_(points), kind_(RowKind::Dispense) {
  for (const auto& t : smt::job::BuiltinTitles(kind_)) titles_ << QString::fromStdString(t);
}

RowListModel::RowListModel(smt::job::ShownDrills* drills, QObject* parent)
    : QAbstractTableModel(parent), drills_(drills), kind_(RowKind::Drill) {
  for (const auto& t : smt::job::BuiltinTitles(kind_)) titles_ << QString::fromStdString(t);
}

int RowListModel::Size() const {
  if (placements_) return static_cast<int>(placements_->size());
  if (points_) return static_cast<int>(points_->size());
  return static_cast<int>(drills_->size());
}

std::string RowListModel::CellText(size_t r, int col) const {
  if (placements_) return smt::job::ListPlacementCell((*placements_)[r].record, col);
  if (points_) return (*points_)[r].Cell(col);
  return (*drills_)[r].Cell(col);
}

int RowListModel::CellImage(size_t r, int col) const {
  if (placements_) return (*placements_)[r].Image(col);
  if (points_) return (*points_)[r].Image(col);
  return (*drills_)[r].Image(col);
}

int RowListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Size(); }

int RowListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : smt::job::CellCount(kind_);
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  // A row past the list's current size gives an empty value, not an out-of-range read.
  if (!index.isValid() || index.row() >= Size()) return {};
  const size_t r = static_cast<size_t>(index.row());
  const int col = index.column();
  // The image index is looked up once for every role; a negative index means the cell has no
  // decoration.
  const int img = CellImage(r, col);
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(ShownCellText(CellText(r, col)));
    case Qt::DecorationRole:
      return img >= 0 ? QVariant(Image(img)) : QVariant();
    case Qt::TextAlignmentRole:
      return int(Qt::AlignCenter);
    case Qt::UserRole:
      // UserRole hands out the raw image index, including negatives, so a delegate can tell states
      // apart without comparing icons.
      return img;
    default:
      return {};
  }
}

QVariant RowListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return titles_.value(section);
  // Row headers count from 1, not from the 0-based model row.
  if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
  return QAbstractTableModel::headerData(section, orientation, role);
}

void RowListModel::SetTitle(int column, const QString& title) {
  // A column out of range is ignored and sends no header signal.
  if (column < 0 || column >= titles_.size()) return;
  titles_[column] = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

void RowListModel::Refresh() {
  beginResetModel();
  // The empty reset tells every view to ask again for the row count and all cells.
  endResetModel();
}

void RowListModel::RowsChanged(std::vector<int> rows) {
  if (rows.empty()) return;
  // The rows are sorted and deduplicated so neighbours form runs. For example, {7,3,4,3,5} becomes
  // {3,4,5,7} and gives two signals: rows 3..5, then row 7.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  const int n = rowCount();
  const int last = columnCount() - 1;
  size_t i = 0;
  while (i < rows.size()) {
    size_t j = i;
    while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
    // The run's states change the rows' images, never their texts.
    if (rows[i] >= 0 && rows[j] < n) emit dataChanged(index(rows[i], 0), index(rows[j], last), {Qt::DecorationRole, Qt::UserRole});
    i = j + 1;
  }
}

QIcon RowListModel::Image(int index) {
  // Built on the first call only; later calls share the same icons.
  static const std::vector<QIcon> icons = [] {
    // Plain, yes, no, vision yes, vision no, picked, placed, vacuum failed,
    // vision failed, working, done.
    const QColor colours[] = {QColor(0, 0, 0, 0), QColor(0, 170, 0),   QColor(200, 0, 0),  QColor(0, 120, 220),
                              QColor(150, 150, 150), QColor(240, 200, 0), QColor(0, 200, 90), QColor(230, 90, 0),
                              QColor(170, 0, 170), QColor(0, 190, 190), QColor(60, 60, 60)};
    std::vector<QIcon> v;
    for (const QColor& c : colours) {
      QPixmap pm(12, 12);
      pm.fill(Qt::transparent);
      QPainter p(&pm);
      p.setRenderHint(QPainter::Antialiasing);
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      p.drawEllipse(1, 1, 10, 10);
      v.emplace_back(pm);
    }
    return v;
  }();
  // An index outside the eleven images gives a null icon.
  return index >= 0 && index < static_cast<int>(icons.size()) ? icons[static_cast<size_t>(index)] : QIcon();
}
