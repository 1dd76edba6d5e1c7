// The office window's receipts' pages: "UPO do PDF" and "Drukuj UPO" for the selected rows.

#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>

#include "app/office_upo_run.h"
#include "app/office_window.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "drawing/qt/qt_printer.h"

namespace vat7 {
namespace {

// The system's default printer, owned with its device.
struct HeldSystemPrinter {
  std::unique_ptr<QPrinter> device = MakeSystemPrinter(QString());
};
// HeldSystemPrinter stands first among the bases so that device exists before QtPrinter is given
// it and is destroyed after QtPrinter; as a member of this class it would be made too late.
class SystemPrinter : private HeldSystemPrinter, public QtPrinter {
 public:
  SystemPrinter() : QtPrinter(*device) {}
};

}  // namespace

void OfficeWindow::WriteUpoPdfs() { StartUpoRun(false); }

void OfficeWindow::PrintUpos() { StartUpoRun(true); }

void OfficeWindow::StartUpoRun(bool print) {
  if (Running()) return;
  std::vector<int> viewRows;
  for (const QModelIndex& index : table_->selectionModel()->selectedRows()) viewRows.push_back(index.row());
  // selectedRows promises no order, so the sort puts the targets in the order the table shows:
  // rows picked as 5, 2, 3 go as 2, 3, 5.
  std::sort(viewRows.begin(), viewRows.end());
  std::vector<UpoTarget> targets;
  for (const int viewRow : viewRows) {
    const BatchRow* row = RowAt(viewRow);
    if (row) targets.push_back({folder_ / PathFromUtf8(row->dir), row->xml, row->dir});
  }
  if (targets.empty()) {
    messages_.Show(this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
                   QStringLiteral("Zaznacz wiersze klientów, których UPO ma być wydrukowane."));
    return;
  }
  std::unique_ptr<Printer> printer;
  // Stays null for a PDF run; a printer is made only once there is a target to print.
  if (print) printer = makeUpoPrinter_ ? makeUpoPrinter_() : std::make_unique<SystemPrinter>();
  // Month 09 and year 2016 give "UPO 09-2016"; toStdString yields UTF-8, hence the conversion to
  // code page 1250 below.
  const std::string title =
      "UPO " + month_->currentText().toStdString() + "-" + year_->currentText().toStdString();
  upoRun_ =
      new OfficeUpoRun(std::move(targets), print ? OfficeUpoRun::Mode::kPrint : OfficeUpoRun::Mode::kPdf,
                       std::move(printer), Utf8ToCp1250Lossy(title), this);
  connect(upoRun_, &OfficeUpoRun::progress, this, &OfficeWindow::ShowProgress);
  connect(upoRun_, &OfficeUpoRun::finished, this, &OfficeWindow::UpoRunFinished);
  SetBusy(true);
  upoRun_->Start();
}

void OfficeWindow::UpoRunFinished(const QString& done, const QString& skipped, const QString& failure) {
  // The run ends inside its own signal: it goes once that has returned.
  upoRun_->deleteLater();
  // Cleared before the message boxes and runFinished because Running() reads it: a handler of
  // runFinished can then start the next run at once.
  upoRun_ = nullptr;
  SetBusy(false);
  summary_->setText(done);
  // At most one message comes up: a failure takes precedence over the list of skipped rows, while
  // the summary line shows done either way.
  if (!failure.isEmpty()) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), failure);
  } else if (!skipped.isEmpty()) {
    messages_.Show(this, QMessageBox::Warning, QString::fromUtf8(kOfficeTitle),
                   done + QStringLiteral("\nPominięte, bez przyjętego UPO:\n") + skipped.trimmed());
  }
  emit runFinished();
}

}  // namespace vat7
