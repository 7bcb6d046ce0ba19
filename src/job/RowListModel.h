#pragma once
// A Qt table model over one of the job's lists: the shown placement
// records, dispensing points or drill rows, each cell formatted from its
// record as the job or side file spells it; the row images and the column
// titles.
// The lists stay in the JobModel; the model only shows them, so a list of
// thousands of rows is shown without copying it into widget items.
#include <QAbstractTableModel>
#include <QIcon>
#include <vector>

#include "job/JobRows.h"
#include "job/ShownRows.h"

class RowListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit RowListModel(smt::job::ShownPlacements* placements, QObject* parent = nullptr);
  explicit RowListModel(smt::job::ShownDispenses* points, QObject* parent = nullptr);
  explicit RowListModel(smt::job::ShownDrills* drills, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  void SetTitle(int column, const QString& title);
  QString Title(int column) const { return titles_.value(column); }
  // The rows changed in the JobModel.
  void Refresh();
  // These rows' run states (their images) changed, not their texts, number
  // or order: one change per run of neighbouring rows.
  void RowsChanged(std::vector<int> rows);
  smt::job::RowKind Kind() const { return kind_; }

  // The 11 images of the part list (0 plain, 1/2 yes/no, 3/4 vision
  // yes/no, 5..10 run progress).
  static QIcon Image(int index);

 private:
  // The list shown (one of the three).
  smt::job::ShownPlacements* placements_ = nullptr;
  smt::job::ShownDispenses* points_ = nullptr;
  smt::job::ShownDrills* drills_ = nullptr;
  int Size() const;
  // Cell `col` of row `r` as its file spells it, and its image.
  std::string CellText(size_t r, int col) const;
  int CellImage(size_t r, int col) const;
  smt::job::RowKind kind_;
  QStringList titles_;
};
