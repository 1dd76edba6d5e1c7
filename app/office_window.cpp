/*
 * Shows an office's client folders as a table and drives the runs over them. A chosen folder is
 * listed into clients_; Prepare turns that list and the form's choices into a job for an
 * OfficeRun, whose signals append rows to the model, move the progress bar and at last call
 * Finish. The table shows the model through a sorting proxy, so whatever starts from a row on the
 * screen goes through RowAt to find its BatchRow. SetBusy switches the controls between idle and
 * running, and the run pointers tell which run is going on.
 */
#include "app/office_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <thread>

#include "app/office_filing_run.h"
#include "app/office_model.h"
#include "app/office_run.h"
#include "app/office_send_dialog.h"
#include "app/office_upo_run.h"
#include "app/start_directory.h"
#include "app/window.h"
#include "common/atomic_file.h"
#include "common/files.h"
#include "common/text.h"
#include "filing/record.h"
#include "session/office_clients.h"
#include "session/qt/pdf_pages.h"
#include "session/rebuild.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

QString Utf8Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The path goes through UTF-16, so on Windows a name outside the system's narrow code page comes
// out whole.
QString PathText(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

// The rows' filing counted by state ("przyjęte: 3, odrzucone: 1"); empty while no row has
// been sent (a month just prepared).
QString FilingCounts(const std::vector<BatchRow>& rows) {
  using State = RowFiling::State;
  // This is also true for no rows at all, so an empty table gives an empty text.
  if (std::all_of(rows.begin(), rows.end(), [](const BatchRow& row) {
        return row.filing.state == State::kNone || row.filing.state == State::kNotSent;
      }))
    return {};
  // The order here is the order in the text. Rows in state kNone have no entry and are left out of
  // the counts, so the numbers may add up to less than the rows.
  static constexpr std::pair<State, const char*> kShown[] = {
      {State::kAccepted, "przyjęte"},
      {State::kProcessing, "czekają na UPO"},
      {State::kSending, "bez odpowiedzi bramki"},
      {State::kRejected, "odrzucone"},
      {State::kFailed, "błąd wysyłki"},
      {State::kNotSent, "niewysłane"},
  };
  QStringList parts;
  for (const auto& [state, caption] : kShown) {
    const auto count = std::count_if(rows.begin(), rows.end(),
                                     [state](const BatchRow& row) { return row.filing.state == state; });
    if (count > 0) parts << QStringLiteral("%1: %2").arg(QString::fromUtf8(caption)).arg(count);
  }
  return parts.join(QStringLiteral(", "));
}

}  // namespace

// The number of workers is kept between 1 and 64, since hardware_concurrency may answer 0 when it
// cannot tell. CreateControls must come first in the body: SetPeriod, SetBusy and ShowSummary use
// the widgets and the model it makes.
OfficeWindow::OfficeWindow(Date today, std::shared_ptr<DeclarationSchema> schema)
    : QWidget(nullptr, Qt::Window),
      today_(today),
      schema_(std::move(schema)),
      jobs_(std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 64)) {
  setObjectName(QStringLiteral("Biuro"));
  setWindowTitle(QString::fromUtf8(kOfficeTitle));
  setWindowIcon(ProgramIcon());
  CreateControls();
  QString year, month;
  DeclaredMonth(today_, year, month);
  SetPeriod(year, month);
  SetBusy(false);
  ShowSummary();
}

// The runs are deleted here, while the window's members still stand; left to QObject's clean-up of
// children they would go only after those members. Deleting a null pointer does nothing, so an
// idle window needs no check.
OfficeWindow::~OfficeWindow() {
  // Those in work finish before the window goes; nothing is left half-written.
  delete run_;
  delete filing_;
}

// Makes the widgets first and only then sets up the table, lays the controls out and connects
// them, since those three steps use the pointers filled in here.
void OfficeWindow::CreateControls() {
  // Gives the control its object name and hands back the same pointer with its own type, so that
  // making, naming and storing fit in one line.
  const auto named = [](auto* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  const auto button = [this, &named](const char* name, const char* caption) {
    return named(new QPushButton(QString::fromUtf8(caption), this), name);
  };
  const auto list = [this, &named](const char* name, const QStringList& entries) {
    auto* control = named(new QComboBox(this), name);
    control->addItems(entries);
    return control;
  };
  QStringList years, months;
  // Six years, the current one last: 2012 to 2017 when today is in 2017. SetPeriod adds a year
  // outside these when it is asked for one.
  for (int y = today_.year - 5; y <= today_.year; ++y) years << QString::number(y);
  // Two digits with a leading zero ("09"), the form in which SetPeriod looks a month up and
  // Prepare puts it into the request.
  for (int m = 1; m <= 12; ++m) months << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));

  folderText_ = named(new QLineEdit(this), "folder");
  folderText_->setReadOnly(true);
  folderText_->setPlaceholderText(QStringLiteral("folder, w którym każdy klient ma swój folder"));
  folderButton_ = button("chooseFolder", "Wybierz folder…");
  year_ = list("year", years);
  month_ = list("month", months);
  // The first entry stands for no fixed version: Prepare recognises it by its index 0 and sends an
  // empty string. Another entry put before it would break that, and SetVersion's fallback too.
  version_ = list("version", {QStringLiteral("ostatnia"), QStringLiteral("16"), QStringLiteral("17")});
  pdfBox_ = named(new QCheckBox(QStringLiteral("wydruk do PDF"), this), "pdf");
  prepare_ = button("prepare", "&Przygotuj deklaracje");
  prepare_->setDefault(true);
  stop_ = button("stop", "Prze&rwij");
  progress_ = named(new QProgressBar(this), "progress");
  progress_->setFormat(QStringLiteral("%v z %m"));
  // Not 0 to 0, which Qt shows as a bar moving without end.
  progress_->setRange(0, 1);
  progress_->setValue(0);
  timeLeft_ = named(new QLabel(this), "timeLeft");
  // Room for a full time is kept from the start, so the bar beside the label does not change its
  // width as the text comes and goes.
  timeLeft_->setMinimumWidth(
      timeLeft_->fontMetrics().horizontalAdvance(QStringLiteral("pozostało 00:00:00")));
  table_ = named(new QTableView(this), "table");
  summary_ = named(new QLabel(this), "summary");
  // A long line (a filing step with the gateway's text) is cut, never widens the window.
  summary_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  csv_ = button("csv", "Zapisz CSV…");
  sendReady_ = button("sendReady", "&Wyślij gotowe…");
  fetchUpo_ = button("fetchUpo", "Pobierz &UPO…");
  upoPdf_ = button("upoPdf", "UPO do PDF");
  upoPrint_ = button("upoPrint", "Drukuj UPO");
  SetUpTable();
  LayOut();
  ConnectHandlers();
  resize(1400, 760);
}

void OfficeWindow::SetUpTable() {
  model_ = new OfficeTableModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  // From here on a row's number in the view and its number in the model may differ; RowAt turns
  // the first into the second.
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(OfficeTableModel::kSortRole);
  sorted_->setSortLocaleAware(true);
  table_->setModel(sorted_);
  table_->setSortingEnabled(true);
  // Column -1 makes the proxy keep the source model's order.
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the clients' order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows at once for the receipts' pages ("UPO do PDF", "Drukuj UPO").
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setWordWrap(false);
  // The result, the column a bookkeeper reads, takes the width the others leave; a text
  // longer than that is whole in its tool tip. The filing's two columns after it keep a
  // width of their own (FitColumns), so the result is never pushed out of sight.
  table_->horizontalHeader()->setStretchLastSection(false);
  table_->horizontalHeader()->setSectionResizeMode(OfficeTableModel::ResultColumn(), QHeaderView::Stretch);
  const int em = table_->fontMetrics().horizontalAdvance(QLatin1Char('m'));
  table_->setColumnWidth(OfficeTableModel::FilingColumn(), 16 * em);
  table_->setColumnWidth(OfficeTableModel::UpoColumn(), 16 * em);
  // Without this policy the table would not emit customContextMenuRequested, to which ShowRowMenu
  // is connected.
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
}

void OfficeWindow::LayOut() {
  // Builds one line of controls, each with its stretch factor; a null control stands for empty
  // space that stretches.
  const auto row = [](std::initializer_list<std::pair<QWidget*, int>> controls) {
    auto* line = new QHBoxLayout;
    for (const auto& [control, stretch] : controls) {
      if (control) {
        line->addWidget(control, stretch);
      } else {
        line->addStretch(stretch);
      }
    }
    return line;
  };
  const auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row({{label("Folder biura:"), 0}, {folderText_, 1}, {folderButton_, 0}}));
  layout->addLayout(row({{label("Rok:"), 0},
                         {year_, 0},
                         {label("Miesiąc:"), 0},
                         {month_, 0},
                         {label("Wersja formularza:"), 0},
                         {version_, 0},
                         {pdfBox_, 0},
                         {nullptr, 1},
                         {prepare_, 0},
                         {stop_, 0}}));
  layout->addLayout(row({{progress_, 1}, {timeLeft_, 0}}));
  layout->addWidget(table_, 1);
  layout->addLayout(
      row({{summary_, 1}, {sendReady_, 0}, {fetchUpo_, 0}, {upoPdf_, 0}, {upoPrint_, 0}, {csv_, 0}}));
}

void OfficeWindow::ConnectHandlers() {
  connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  connect(prepare_, &QPushButton::clicked, this, [this] { Prepare(); });
  connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
  connect(csv_, &QPushButton::clicked, this, [this] { ChooseCsv(); });
  connect(sendReady_, &QPushButton::clicked, this, [this] { SendReady(); });
  connect(fetchUpo_, &QPushButton::clicked, this, [this] { FetchReceipts(); });
  connect(upoPdf_, &QPushButton::clicked, this, [this] { WriteUpoPdfs(); });
  connect(upoPrint_, &QPushButton::clicked, this, [this] { PrintUpos(); });
  connect(table_, &QTableView::activated, this,
          [this](const QModelIndex& index) { OpenClient(index.row()); });
  connect(table_, &QTableView::customContextMenuRequested, this, &OfficeWindow::ShowRowMenu);
}

void OfficeWindow::ShowRowMenu(const QPoint& at) {
  const QModelIndex index = table_->indexAt(at);
  // A click below the last row hits no index, and no menu is shown.
  if (!index.isValid()) return;
  // exec returns only when the menu has closed, so the menu may be owned by this block. The
  // position comes in the viewport's coordinates and is mapped from there.
  if (const std::unique_ptr<QMenu> menu = RowMenu(index.row()))
    menu->exec(table_->viewport()->mapToGlobal(at));
}

// Builds the menu without showing it; null when there is no such row. The actions keep the row's
// number in the view and not the BatchRow pointer, which a change of the model's rows could leave
// dangling; their handlers look the row up again.
std::unique_ptr<QMenu> OfficeWindow::RowMenu(int viewRow) {
  const BatchRow* row = RowAt(viewRow);
  if (!row) return nullptr;
  auto menu = std::make_unique<QMenu>(this);
  QAction* open = menu->addAction(QStringLiteral("Otwórz"), this, [this, viewRow] { OpenClient(viewRow); });
  menu->setDefaultAction(open);
  menu->addAction(QStringLiteral("Otwórz folder"), this,
                  [this, viewRow] { ShowInFileManager(viewRow, false); });
  QAction* xml = menu->addAction(QStringLiteral("Pokaż plik XML"), this,
                                 [this, viewRow] { ShowInFileManager(viewRow, true); });
  // A row without a declaration file has an empty name here, so there is nothing to point at.
  xml->setEnabled(!row->xml.empty());
  QAction* upo =
      menu->addAction(QStringLiteral("Pokaż UPO"), this, [this, viewRow] { ShowReceipt(viewRow); });
  // With an error code a folder that cannot be read counts as having no receipt, where the other
  // overload would throw.
  std::error_code error;
  upo->setEnabled(
      !row->xml.empty() &&
      fs::is_regular_file(folder_ / PathFromUtf8(row->dir) / PathFromUtf8(UpoFileName(row->xml)), error));
  return menu;
}

// Makes the folder current and lists its clients. The old clients, the skipped count and the
// table's rows go first, so when the listing fails the window shows the new folder with no
// clients, not the clients of the previous one.
void OfficeWindow::SetFolder(const fs::path& folder) {
  folder_ = folder;
  folderText_->setText(PathText(folder));
  clients_.clear();
  skipped_ = 0;
  model_->Clear();
  try {
    OfficeClients clients = ListOfficeClients(folder);
    clients_ = std::move(clients.dirs);
    skipped_ = clients.skipped;
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(ErrorText(e)));
  }
  ShowSummary();
}

// Returns false when the user cancels or the folder is refused, and the folder chosen before then
// stays. folderChosen is emitted here and not by SetFolder, so listing the same folder again in
// Prepare does not announce a choice.
bool OfficeWindow::ChooseFolder() {
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder biura"),
                                                           folder_.empty() ? QString() : PathText(folder_));
  if (chosen.isEmpty()) return false;
  const StartDirectory dir = StartDirectoryFromArguments({chosen}, fs::current_path());
  if (!dir.error.isEmpty()) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), dir.error);
    return false;
  }
  SetFolder(dir.dir);
  emit folderChosen(PathText(dir.dir));
  return true;
}

void OfficeWindow::SetPeriod(const QString& year, const QString& month) {
  int index = year_->findText(year);
  // A year not in the list is added and the list sorted: 2005 added to 2012 to 2017 moves from the
  // end to the front. That is why its index is looked up again after the sort.
  if (index < 0) {
    year_->addItem(year);
    year_->model()->sort(0);
    index = year_->findText(year);
  }
  year_->setCurrentIndex(index);
  // findText gives -1 for an unknown month, which becomes 0, the first month.
  month_->setCurrentIndex(std::max(0, month_->findText(month)));
}

void OfficeWindow::SetVersion(const QString& version) {
  // Both an empty and an unknown version select the first entry, the latest form.
  version_->setCurrentIndex(version.isEmpty() ? 0 : std::max(0, version_->findText(version)));
}

void OfficeWindow::SetPdf(bool pdf) { pdfBox_->setChecked(pdf); }

// The rows are in the model's order, which sorting by a header does not change; SaveCsv therefore
// writes that order too and not the one on the screen.
const std::vector<BatchRow>& OfficeWindow::Rows() const { return model_->Rows(); }

// Checks the folder, lists the clients afresh, fills the job from the controls and starts the run.
// A return before the run is made leaves the controls enabled, because SetBusy(true) comes only
// after it. Does nothing while a preparing run is still there.
void OfficeWindow::Prepare() {
  if (run_) return;
  if (folder_.empty()) {
    messages_.Show(this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
                   QStringLiteral("Wybierz najpierw folder biura."));
    return;
  }
  // This also empties the table, so the rows appended by the new run do not follow those of the
  // last one.
  SetFolder(folder_);  // the clients as they are now
  if (clients_.empty()) {
    messages_.Show(
        this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
        QStringLiteral("W folderze %1 nie ma folderów klientów z danymi deklaracji.").arg(PathText(folder_)));
    return;
  }
  BatchRunner::Job job;
  job.request.year = year_->currentText().toStdString();
  job.request.month = month_->currentText().toStdString();
  job.request.version = version_->currentIndex() == 0 ? std::string() : version_->currentText().toStdString();
  job.request.loadPages = pdfBox_->isChecked();
  job.base = folder_;
  // Copied and not moved: the number of clients is still needed below for the progress and later
  // for the summary.
  job.dirs = clients_;
  job.today = today_;
  job.schema = schema_;
  job.workers = jobs_;
  // Each ready row's filing as its record and receipt tell it.
  job.request.filingState = ReadRowFiling;
  std::unique_ptr<BatchPdf> pdf;
  try {
    // Read here, on the window's thread, before any worker starts.
    ReadSchemaNow(schema_);
    if (job.request.loadPages) pdf = MakePdfPages("");  // the window's application object draws
  } catch (const std::exception& e) {
    // No run exists yet at this point, so a message and a return are enough.
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(ErrorText(e)));
    return;
  }
  run_ = new OfficeRun(std::move(job), std::move(pdf), this);
  connect(run_, &OfficeRun::rowsReady, this,
          [this](const std::vector<BatchRow>& rows) { model_->Append(rows); });
  connect(run_, &OfficeRun::progress, this, &OfficeWindow::ShowProgress);
  connect(run_, &OfficeRun::finished, this, &OfficeWindow::Finish);
  SetBusy(true);
  ShowProgress(0, clients_.size(), 0);
  // Started last, when the signals have their receivers and the controls are disabled.
  run_->Start();
}

// Only asks the runs to stop. The window stays busy until the run's last signal, so folders
// already in work still bring their rows.
void OfficeWindow::Stop() {
  if (!Running()) return;
  if (run_) run_->Cancel();
  if (filing_) filing_->Cancel();
  if (upoRun_) upoRun_->Cancel();
  // One request is enough; SetBusy enables the button again when the next run starts.
  stop_->setEnabled(false);
}

void OfficeWindow::Finish(const QString& failure) {
  // The run ends inside its own signal: it goes once that has returned.
  run_->deleteLater();
  // Cleared before anything below can let events run, such as the message box, so that Prepare and
  // Stop no longer see the ended run.
  run_ = nullptr;
  SetBusy(false);
  ShowSummary();
  // The rows are what the user looks at next: every text whole, the first row current,
  // Enter opens it.
  FitColumns();
  // A run may end without a row, for example when it failed at once; there is then no first row to
  // select.
  if (sorted_->rowCount() > 0) {
    table_->setFocus();
    table_->setCurrentIndex(sorted_->index(0, 0));
  }
  if (!failure.isEmpty())
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), failure);
  // Emitted last, when the table, the summary and the controls already show the end of the run.
  emit runFinished();
}

// The stop button is enabled exactly when the listed controls are not. The table is not among
// them, so clients can be opened and rows sorted during a run.
void OfficeWindow::SetBusy(bool busy) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{folderButton_, year_, month_, version_, pdfBox_, prepare_, csv_,
                                       sendReady_, fetchUpo_, upoPdf_, upoPrint_})
    control->setEnabled(!busy);
  stop_->setEnabled(busy);
  progress_->setVisible(busy);
  timeLeft_->setVisible(busy);
  if (!busy) timeLeft_->clear();
}

void OfficeWindow::ShowProgress(std::size_t done, std::size_t count, qint64 elapsed) {
  progress_->setRange(0, static_cast<int>(count));
  progress_->setValue(static_cast<int>(done));
  // With nothing done there is no pace to judge by and the division below would be by zero; with
  // everything done no time is left to show.
  if (done == 0 || done >= count) {
    timeLeft_->clear();
    return;
  }
  const double seconds = static_cast<double>(elapsed) / 1000.0;
  // Assumes the rest goes at the average pace so far: 10 of 40 done in 5000 ms is 0.5 s each, so
  // the 30 left give 15 s.
  const double left = seconds / static_cast<double>(done) * static_cast<double>(count - done);
  timeLeft_->setText(QStringLiteral("pozostało ") + QString::fromStdString(DurationText(left)));
}

// Writes the line under the table from the model's rows, or from the number of clients while there
// are no rows. It shows the state at the moment of the call, so it has to be called again after
// the rows or the clients change.
void OfficeWindow::ShowSummary() {
  std::size_t ready = 0;
  std::size_t notDone = 0;
  for (const BatchRow& row : model_->Rows()) {
    // The comparison adds 1 or 0.
    ready += row.kind == BatchRow::Kind::kReady;
    notDone += row.kind == BatchRow::Kind::kNotDone;
  }
  QString text;
  if (!model_->Rows().empty()) {
    // What needs attention is the remainder: of 10 rows with 6 ready and 1 not done it is 3. A row
    // has one kind, so the unsigned subtraction cannot go below zero.
    text = QStringLiteral("gotowe: %1, wymagają uwagi: %2")
               .arg(ready)
               .arg(model_->Rows().size() - ready - notDone);
    if (notDone > 0) text += QStringLiteral(", nie wykonano: %1").arg(notDone);
  } else if (!folder_.empty()) {
    text = QStringLiteral("klientów: %1").arg(clients_.size());
  }
  if (const QString filing = FilingCounts(model_->Rows()); !filing.isEmpty())
    text += QStringLiteral("; wysyłka – ") + filing;
  if (skipped_ > 0) {
    // The skipped folders may be all there is to say, and then no separator comes before them.
    if (!text.isEmpty()) text += QStringLiteral("; ");
    text += QStringLiteral("pominięto %1 folderów bez danych deklaracji").arg(skipped_);
  }
  summary_->setText(text);
}

// Finds the batch row behind a row on the screen, whatever the sorting; null when the number is
// out of range. The pointer leads into the model's own rows, so use it before they change and do
// not keep it.
const BatchRow* OfficeWindow::RowAt(int viewRow) const {
  const QModelIndex index = sorted_->mapToSource(sorted_->index(viewRow, 0));
  if (!index.isValid()) return nullptr;
  return &model_->Rows().at(static_cast<std::size_t>(index.row()));
}

// Opens the client's own window at the row's period and form version; null when the row or its
// folder is no longer there.
TF* OfficeWindow::OpenClient(int viewRow) {
  const BatchRow* row = RowAt(viewRow);
  if (!row) return nullptr;
  const fs::path dir = folder_ / PathFromUtf8(row->dir);
  std::error_code error;
  if (!fs::is_directory(dir, error)) {
    messages_.Show(this, QMessageBox::Warning, QString::fromUtf8(kOfficeTitle),
                   QStringLiteral("Nie ma folderu %1.").arg(PathText(dir)));
    return nullptr;
  }
  // The period is copied into strings because the handler below runs later, when the row pointer
  // may no longer hold.
  const QString year = QString::number(row->year);
  const QString month = QStringLiteral("%1").arg(row->month, 2, 10, QLatin1Char('0'));
  const QString version = Utf8Text(row->version);
  auto* window = new TF(dir, today_);
  // The window has no parent and deletes itself when closed, so a caller must not use the returned
  // pointer after that.
  window->setAttribute(Qt::WA_DeleteOnClose);
  // The schema already held here is shared with the new window, and set before the window is
  // shown.
  window->GetSession().schema = schema_;
  // As a user: the year, then the month, then the form version when it is not the one shown.
  connect(
      window, &TF::startedUp, window,
      [window, year, month, version] { window->PickPeriod(year, month, version); }, Qt::SingleShotConnection);
  window->show();
  return window;
}

// With xml the declaration file is pointed out in its folder, without it the folder itself is
// opened.
void OfficeWindow::ShowInFileManager(int viewRow, bool xml) {
  const BatchRow* row = RowAt(viewRow);
  if (!row || (xml && row->xml.empty())) return;
  fs::path path = folder_ / PathFromUtf8(row->dir);
  if (xml) path /= PathFromUtf8(row->xml);
  ShowPath(PathText(path), xml);
}

void OfficeWindow::ShowReceipt(int viewRow) {
  const BatchRow* row = RowAt(viewRow);
  if (!row || row->xml.empty()) return;
  const fs::path path = folder_ / PathFromUtf8(row->dir) / PathFromUtf8(UpoFileName(row->xml));
  std::error_code error;
  // Looked for again here, since the file may have gone after the menu was built.
  if (fs::is_regular_file(path, error)) ShowPath(PathText(path), true);
}

// Shows a path in the file manager: with select the file marked in its folder where that can be
// done, else the path itself opened. A fileManager_ that is set takes the call over and nothing is
// launched.
void OfficeWindow::ShowPath(const QString& text, bool select) {
  if (fileManager_) {
    fileManager_(text, select);
    return;
  }
#ifdef _WIN32
  if (select) {
    // Explorer takes the path to mark with backslashes, while Qt's paths use forward slashes.
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,"), QDir::toNativeSeparators(text)});
    return;
  }
#endif
  // There is no common way to mark a file, so its folder is opened: for "/biuro/abc/plik.xml" that
  // is "/biuro/abc".
  QDesktopServices::openUrl(QUrl::fromLocalFile(select ? QFileInfo(text).absolutePath() : text));
}

void OfficeWindow::ChooseCsv() {
  // Offers for example "VAT-7-2017-01.csv", named after the period now chosen in the lists, inside
  // the office's folder when there is one.
  const QString name = QStringLiteral("VAT-7-%1-%2.csv").arg(year_->currentText(), month_->currentText());
  const QString start = folder_.empty() ? name : PathText(folder_ / name.toStdString());
  const QString chosen =
      QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz CSV"), start, QStringLiteral("CSV (*.csv)"));
  if (chosen.isEmpty()) return;
  SaveCsv(PathFromArgument(chosen));
}

// Returns whether the file was written; a failure has already been shown to the user, so the
// caller need not report it.
bool OfficeWindow::SaveCsv(const fs::path& file) {
  try {
    ReplaceFileContents(file, FormatCsv(Rows()));
    return true;
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(ErrorText(e)));
    return false;
  }
}

// The runs are asked to stop, but the close is neither refused nor held back until they have
// ended. A preparing run still finishes the folders in work when the window is destroyed.
void OfficeWindow::closeEvent(QCloseEvent* event) {
  if (run_) run_->Cancel();
  if (filing_) filing_->Cancel();
  if (upoRun_) upoRun_->Cancel();
  QWidget::closeEvent(event);
}

}  // namespace vat7
