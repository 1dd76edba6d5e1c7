#pragma once
// The office window "VAT-7 Biuro": one month prepared for every client of a bookkeeping
// office at once. The office's folder holds one folder per client; "Przygotuj
// deklaracje" works them all exactly as vat7-cli batch does (WorkInDirectory, on worker
// threads through BatchRunner) while the window stays responsive, and shows one row per
// client as it finishes. A row opens its client in the main window TF with the row's
// period picked there as a user picks it. "Wyślij gotowe" files the ready declarations
// with one key for the whole run and "Pobierz UPO" asks for the receipts still to come
// (OfficeFilingRun, on worker threads), each row's filing shown in place as it goes.

#include <QString>
#include <QWidget>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/message_boxes.h"
#include "app/office_start.h"
#include "common/date.h"
#include "session/batch_row.h"
#include "session/filing/office_filing.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QPoint;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace vat7 {

class DeclarationSchema;
class OfficeFilingRun;
class OfficeRun;
class OfficeUpoRun;
class Printer;
class OfficeTableModel;
class TF;

// The office window's title, also the title of its message boxes.
inline constexpr char kOfficeTitle[] = "VAT-7 Biuro";

class OfficeWindow : public QWidget {
  Q_OBJECT

 public:
  // today: the date the declarations carry (and whose previous month is offered);
  // schema: checked against by every variant-17 declaration (none: no check).
  OfficeWindow(Date today, std::shared_ptr<DeclarationSchema> schema);
  ~OfficeWindow() override;

  // The office's folder: its clients are listed at once (nothing is prepared yet). A
  // folder that cannot be listed is a message box and leaves no client.
  void SetFolder(const std::filesystem::path& folder);
  // Asks for the office's folder with the platform's folder dialog; false when none was
  // chosen.
  bool ChooseFolder();
  const std::filesystem::path& Folder() const { return folder_; }
  // The month to prepare (bare values); a year the chooser lacks is added to it.
  void SetPeriod(const QString& year, const QString& month);
  // "ostatnia" (empty) or a form version ("17").
  void SetVersion(const QString& version);
  void SetPdf(bool pdf);
  // Worker threads of a run (default: the processors).
  void SetJobs(std::size_t jobs) { jobs_ = jobs; }

  // "Przygotuj deklaracje": starts the run over the listed clients. Nothing when one runs.
  void Prepare();
  // "Przerwij": no further client is taken; those in work finish, the rest are "nie
  // wykonano".
  void Stop();
  bool Running() const { return run_ != nullptr || filing_ != nullptr || upoRun_ != nullptr; }

  // "Wyślij gotowe": asks for the key and the gateway (OfficeSendDialog) and sends every
  // ready declaration of the table not filed yet, each with that key. Nothing when a run
  // goes on.
  void SendReady();
  // "Pobierz UPO": asks for the gateway and the receipt of every row still being
  // processed.
  void FetchReceipts();
  // "UPO do PDF": for the selected rows, the page of each accepted receipt as
  // "<declaration without .XML>-UPO.pdf" beside the client's declaration; "Drukuj UPO":
  // their pages as one print job (the system's default printer unless SetUpoPrinter gave
  // another). The rows without a receipt to show are named, with the reason, in one
  // message and skipped. The work goes on while the window answers (OfficeUpoRun).
  // Nothing when a run goes on or no row is selected (a message says so).
  void WriteUpoPdfs();
  void PrintUpos();
  // The printer "Drukuj UPO" prints on, made for each job (a test's own).
  void SetUpoPrinter(std::function<std::unique_ptr<Printer>()> make) { makeUpoPrinter_ = std::move(make); }

  // How long a filing run waits for each receipt from its send (default 120 s).
  void SetReceiptWait(std::chrono::seconds wait) { receiptWait_ = wait; }

  // The rows as they came, in the clients' order; the table shows them sorted as asked.
  const std::vector<BatchRow>& Rows() const;
  // The clients listed for the folder, and the subfolders skipped for lack of data.
  const std::vector<std::string>& Clients() const { return clients_; }
  std::size_t Skipped() const { return skipped_; }

  // Opens the client of the table's row (as shown, sorted) in a main window of its own,
  // with the row's year and month picked as a user picks them. Gives the window, which
  // deletes itself when closed; null when the row's folder is gone.
  TF* OpenClient(int viewRow);
  // Writes the rows as vat7-cli batch --csv writes them; a message box and false when the
  // file cannot be written (any previous file stays).
  bool SaveCsv(const std::filesystem::path& file);

  MessageBoxes& Messages() { return messages_; }
  QTableView* Table() const { return table_; }
  // Where "Otwórz folder" and "Pokaż plik XML" go: the platform's file manager unless a
  // test gives its own (path, and whether the file is to be shown selected in its folder).
  void SetFileManager(std::function<void(const QString& path, bool select)> show) {
    fileManager_ = std::move(show);
  }
  void ShowInFileManager(int viewRow, bool xml);
  // "Pokaż UPO": the row's receipt shown selected in its folder; nothing when it has none.
  void ShowReceipt(int viewRow);
  // The context menu of the table's row (as shown, sorted); none for no row.
  std::unique_ptr<QMenu> RowMenu(int viewRow);

 signals:
  // A run has ended, in whatever way (all done, stopped, failed).
  void runFinished();
  // The user chose an office folder (to be remembered for the next start).
  void folderChosen(const QString& folder);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void SetUpTable();
  void LayOut();
  void ConnectHandlers();
  // The context menu of the table's row at the point at.
  void ShowRowMenu(const QPoint& at);
  void ChooseCsv();
  void Finish(const QString& failure);
  // "Wyślij gotowe" (kSend) or "Pobierz UPO" (kFetchUpo): the rows the runner takes, the
  // dialog that asks for the key and the gateway, then the run.
  void OfferFiling(OfficeFilingRunner::Mode mode);
  void StartFiling(OfficeFilingRunner::Job job);
  void StartUpoRun(bool print);
  void UpoRunFinished(const QString& done, const QString& skipped, const QString& failure);
  void FilingFinished(const QString& stopped);
  void ShowPath(const QString& path, bool select);
  // The table's columns sized to their texts, the filing columns no wider than a limit.
  void FitColumns();
  void SetBusy(bool busy);
  void ShowProgress(std::size_t done, std::size_t count, qint64 elapsed);
  void ShowSummary();
  const BatchRow* RowAt(int viewRow) const;

  Date today_;
  std::shared_ptr<DeclarationSchema> schema_;
  std::filesystem::path folder_;
  std::vector<std::string> clients_;
  std::size_t skipped_ = 0;
  std::size_t jobs_;
  bool pdf_ = false;

  QLineEdit* folderText_ = nullptr;
  QPushButton* folderButton_ = nullptr;
  QComboBox* year_ = nullptr;
  QComboBox* month_ = nullptr;
  QComboBox* version_ = nullptr;
  QCheckBox* pdfBox_ = nullptr;
  QPushButton* prepare_ = nullptr;
  QPushButton* stop_ = nullptr;
  QPushButton* csv_ = nullptr;
  QPushButton* sendReady_ = nullptr;
  QPushButton* fetchUpo_ = nullptr;
  QPushButton* upoPdf_ = nullptr;
  QPushButton* upoPrint_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QLabel* timeLeft_ = nullptr;
  QTableView* table_ = nullptr;
  QLabel* summary_ = nullptr;
  OfficeTableModel* model_ = nullptr;
  QSortFilterProxyModel* sorted_ = nullptr;

  MessageBoxes messages_;
  std::function<void(const QString&, bool)> fileManager_;

  OfficeRun* run_ = nullptr;           // the preparation going on, none between runs
  OfficeFilingRun* filing_ = nullptr;  // the filing run going on, none between runs
  OfficeUpoRun* upoRun_ = nullptr;     // the receipts' pages being made, none between runs
  std::function<std::unique_ptr<Printer>()> makeUpoPrinter_;
  std::chrono::seconds receiptWait_{120};
};

}  // namespace vat7
