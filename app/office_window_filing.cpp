// The office window's filing: "Wyślij gotowe", "Pobierz UPO" and the run that does them.

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <algorithm>

#include "app/office_filing_run.h"
#include "app/office_model.h"
#include "app/office_send_dialog.h"
#include "app/office_window.h"

namespace vat7 {

void OfficeWindow::SendReady() { OfferFiling(OfficeFilingRunner::Mode::kSend); }

void OfficeWindow::FetchReceipts() { OfferFiling(OfficeFilingRunner::Mode::kFetchUpo); }

void OfficeWindow::OfferFiling(OfficeFilingRunner::Mode mode) {
  if (Running()) return;
  const bool send = mode == OfficeFilingRunner::Mode::kSend;
  // The runner says which rows a run takes.
  std::vector<FilingTarget> targets = OfficeFilingRunner::TargetsOf(mode, Rows(), folder_);
  if (targets.empty()) {
    messages_.Show(this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
                   send ? QStringLiteral("Nie ma gotowych deklaracji do wysłania.")
                        : QStringLiteral("Żadna deklaracja nie czeka na UPO."));
    return;
  }
  OfficeSendDialog dialog(send ? OfficeSendDialog::Mode::kSend : OfficeSendDialog::Mode::kFetchUpo,
                          targets.size(), receiptWait_, messages_, this);
  if (dialog.exec() != QDialog::Accepted) return;
  OfficeFilingRunner::Job job;
  job.mode = mode;
  job.targets = std::move(targets);
  job.options = dialog.Options();
  if (send) {
    job.signer = dialog.TakeSigner();
    job.signing = dialog.Signing();
    if (job.signer && job.signer->AsksForPinAtEverySignature())
      messages_.Show(this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
                     QString::fromUtf8(kPinAtEverySignature));
  }
  StartFiling(std::move(job));
}

void OfficeWindow::StartFiling(OfficeFilingRunner::Job job) {
  const std::size_t count = job.targets.size();
  filing_ = new OfficeFilingRun(std::move(job), this);
  connect(filing_, &OfficeFilingRun::updated, this,
          [this](const std::vector<OfficeFilingRunner::Update>& updates) {
            // The rows in place; the summary line shows the last step of the slice.
            std::string last;
            for (const OfficeFilingRunner::Update& update : updates) {
              model_->SetFiling(update.row, update.filing);
              if (!update.message.empty()) last = update.message;
            }
            if (!last.empty()) summary_->setText(QString::fromStdString(last));
          });
  connect(filing_, &OfficeFilingRun::progress, this, &OfficeWindow::ShowProgress);
  connect(filing_, &OfficeFilingRun::finished, this, &OfficeWindow::FilingFinished);
  SetBusy(true);
  ShowProgress(0, count, 0);
  filing_->Start();
}

void OfficeWindow::FilingFinished(const QString& stopped) {
  // The run ends inside its own signal: it goes once that has returned.
  filing_->deleteLater();
  filing_ = nullptr;
  SetBusy(false);
  ShowSummary();
  FitColumns();
  if (!stopped.isEmpty())
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), stopped);
  emit runFinished();
}

void OfficeWindow::FitColumns() {
  table_->resizeColumnsToContents();
  // A refusal's reason may be long, the receipt's reference number and date are: each is
  // whole in the cell's tool tip, and the result keeps the width they leave.
  const int most = 22 * table_->fontMetrics().horizontalAdvance(QLatin1Char('m'));
  for (const int column : {OfficeTableModel::FilingColumn(), OfficeTableModel::UpoColumn()})
    table_->setColumnWidth(column, std::min(table_->columnWidth(column), most));
}

}  // namespace vat7
