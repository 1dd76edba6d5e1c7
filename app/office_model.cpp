/*
 * Presents the batch rows to Qt views as a flat, read-only table. The shared column table decides
 * which field of a row a column shows and whether it has a numeric amount, and data answers each
 * role from that one description. Changes go through Append, SetFiling and Clear, which wrap them
 * in the notifications that keep attached views and proxies in step.
 */
#include "app/office_model.h"

#include <QBrush>
#include <QString>
#include <algorithm>

namespace vat7 {
namespace {

QString Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Finds a column by the field it shows, so the positions follow the column table when columns are
// moved.
int ColumnOf(std::string BatchRow::*text) { return static_cast<int>(BatchColumnOf(text)); }

}  // namespace

int OfficeTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells have no children; returning the full count there would
  // make the table look like a tree.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OfficeTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(BatchColumns().size());
}

int OfficeTableModel::ResultColumn() {
  // Looked up once and kept, as data asks for it on many calls.
  static const int column = ColumnOf(&BatchRow::result);
  return column;
}

QColor OfficeTableModel::KindColour(BatchRow::Kind kind) {
  switch (kind) {
    case BatchRow::Kind::kReady:
      return QColor(0xC8, 0xF0, 0xC8);  // green: nothing to do
    case BatchRow::Kind::kSchemaMismatch:
      return QColor(0xFF, 0xD8, 0x90);  // orange: written, but the gateway would reject it
    case BatchRow::Kind::kNoPeriod:
      return QColor(0xD8, 0xE4, 0xFF);  // blue: nothing for that month
    case BatchRow::Kind::kError:
      return QColor(0xFF, 0xB8, 0xB8);  // red: nothing usable written
    case BatchRow::Kind::kNotDone:
      return QColor(0xE0, 0xE0, 0xE0);  // grey: the run was stopped first
  }
  return {};
}

int OfficeTableModel::FilingColumn() {
  static const int column = ColumnOf(&BatchRow::filingText);
  return column;
}

int OfficeTableModel::UpoColumn() {
  static const int column = ColumnOf(&BatchRow::upoText);
  return column;
}

QColor OfficeTableModel::FilingColour(RowFiling::State state) {
  switch (state) {
    case RowFiling::State::kNone:
    case RowFiling::State::kRefused:  // no row is refused: it is not ready instead
      return {};
    case RowFiling::State::kNotSent:
      return QColor(0xE0, 0xE0, 0xE0);  // grey: still to be sent
    case RowFiling::State::kSending:
    case RowFiling::State::kProcessing:
      return QColor(0xFF, 0xF0, 0xA0);  // yellow: sent, the receipt still to come
    case RowFiling::State::kAccepted:
      return QColor(0xC8, 0xF0, 0xC8);  // green: filed, the receipt beside the declaration
    case RowFiling::State::kRejected:
      return QColor(0xFF, 0xB8, 0xB8);  // red: the gateway refused it
    case RowFiling::State::kFailed:
      return QColor(0xFF, 0xD8, 0x90);  // orange: this run could not file it
  }
  return {};
}

QVariant OfficeTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const BatchRow& row = rows_[static_cast<std::size_t>(index.row())];
  const auto column = static_cast<std::size_t>(index.column());
  if (column >= BatchColumnTable().size()) return {};
  const BatchColumn& shown = BatchColumnTable()[column];
  // The column holds a pointer to a member, applied here to this row.
  const std::string& field = row.*shown.text;
  switch (role) {
    case Qt::DisplayRole:
      return Text(field);
    case Qt::ToolTipRole:
      // Tooltips repeat the text only for the first, result, filing and receipt columns.
      return index.column() == ResultColumn() || index.column() == 0 || index.column() == FilingColumn() ||
                     index.column() == UpoColumn()
                 ? Text(field)
                 : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(Qt::AlignVCenter | (shown.amount ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::BackgroundRole:
      if (index.column() == ResultColumn()) return QBrush(KindColour(row.kind));
      // An invalid colour stands for no colour, so the cell keeps the view's own background.
      if (index.column() == FilingColumn() && FilingColour(row.filing.state).isValid())
        return QBrush(FilingColour(row.filing.state));
      return {};
    case kSortRole:
      // Returned as a number so that 9 sorts before 100; as text, "100" would come first.
      if (shown.amount) return row.*shown.amount;
      return Text(field);
    case kKindRole:
      return static_cast<int>(row.kind);
    default:
      return {};
  }
}

QVariant OfficeTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return QAbstractTableModel::headerData(section, orientation, role);
  // Qt may ask for sections outside the table, and the cast below must not see a negative one.
  if (section < 0 || section >= static_cast<int>(BatchColumns().size())) return {};
  return Text(BatchColumns()[static_cast<std::size_t>(section)]);
}

void OfficeTableModel::Append(std::vector<BatchRow> rows) {
  // Without rows the range below would end before it starts, which beginInsertRows does not allow.
  if (rows.empty()) return;
  const int first = static_cast<int>(rows_.size());
  // The last index is inclusive: 3 rows added to 5 are announced as 5 to 7.
  beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
  for (BatchRow& row : rows) rows_.push_back(std::move(row));
  endInsertRows();
}

void OfficeTableModel::SetFiling(std::size_t row, RowFiling filing) {
  // An index past the end is ignored, with no signal.
  if (row >= rows_.size()) return;
  SetRowFiling(rows_[row], std::move(filing));
  const int at = static_cast<int>(row);
  // The range needs its left column first, whichever of the two that is; columns lying between
  // them are refreshed too.
  emit dataChanged(index(at, std::min(FilingColumn(), UpoColumn())),
                   index(at, std::max(FilingColumn(), UpoColumn())));
}

void OfficeTableModel::Clear() {
  // A reset makes views drop their selection and every index they hold into the old rows.
  beginResetModel();
  rows_.clear();
  endResetModel();
}

}  // namespace vat7
