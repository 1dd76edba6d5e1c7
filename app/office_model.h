#pragma once
// The office window's table: one row per client's folder, the columns of vat7-cli
// batch's table, rows added as their folders finish and their filing brought up to date
// in place as a filing run goes.

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "session/batch_row.h"

namespace vat7 {

class OfficeTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // What a view sorts by: amounts as numbers, every other column as its text.
  static constexpr int kSortRole = Qt::UserRole + 1;
  // The row's BatchRow::Kind as an int.
  static constexpr int kKindRole = Qt::UserRole + 2;

  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Rows added at the end, in the order given.
  void Append(std::vector<BatchRow> rows);
  void Clear();
  // The filing of a row (its index in Rows()) as it stands now: its columns "wysyłka" and
  // "UPO" change in place (a view sorted by them sorts the row anew).
  void SetFiling(std::size_t row, RowFiling filing);
  const std::vector<BatchRow>& Rows() const { return rows_; }

  // The column of the result.
  static int ResultColumn();
  // The column of the filing ("wysyłka"), and of the receipt ("UPO").
  static int FilingColumn();
  static int UpoColumn();
  // The colour the result of a kind is drawn on.
  static QColor KindColour(BatchRow::Kind kind);
  // The colour the filing of a state is drawn on; none (invalid) for kNone.
  static QColor FilingColour(RowFiling::State state);

 private:
  std::vector<BatchRow> rows_;
};

}  // namespace vat7
