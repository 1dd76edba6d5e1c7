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
#include <QMetaObject>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>
#include <thread>

#include "app/office_model.h"
#include "app/start_directory.h"
#include "app/window.h"
#include "common/files.h"
#include "common/text.h"
#include "session/batch_runner.h"
#include "session/qt/pdf_pages.h"
#include "session/rebuild.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr char kUsage[] = "Użycie: vat7 --biuro [FOLDER [ROK MIESIĄC]]";
// The window takes the workers' results in slices: at most every kDrainInterval, as many
// as wait but for no longer than kDrainMilliseconds at a time, so that the table is
// updated a few dozen times a second, not once per client, and other events run in
// between. Up to kWaiting results may wait for it meanwhile.
constexpr int kDrainInterval = 25;
constexpr std::size_t kTakeAtOnce = 16;
constexpr qint64 kDrainMilliseconds = 15;
constexpr std::size_t kWaiting = 64;

QString Utf8Text(const std::string& utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QString PathText(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

bool IsDigits(const QString& text, int length) {
  if (text.size() != length) return false;
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Picks value in the main window's list of that name as a user picks it: the entry
// selected, then the list's own change handler, with everything it cascades into. False
// when the list does not offer it.
bool PickAsUser(QWidget* window, const char* listName, const QString& value) {
  auto* list = window->findChild<QComboBox*>(QString::fromLatin1(listName));
  if (!list) return false;
  const int index = list->findText(QStringLiteral(" ") + value);
  if (index < 0) return false;
  list->setCurrentIndex(index);
  emit list->activated(index);
  return true;
}

}  // namespace

OfficeStart OfficeStartFromArguments(const QStringList& arguments, const fs::path& current) {
  OfficeStart start;
  const auto wrong = [&](const QString& why) {
    start.error = why + QStringLiteral("\n\n") + QString::fromUtf8(kUsage);
    return start;
  };
  if (arguments.size() == 2 || arguments.size() > 3)
    return wrong(QStringLiteral("Podaj sam folder albo folder, rok i miesiąc."));
  if (arguments.isEmpty()) return start;
  const StartDirectory dir = StartDirectoryFromArguments({arguments.front()}, current);
  if (!dir.error.isEmpty()) return wrong(dir.error.section(QStringLiteral("\n\n"), 0, 0));
  start.folder = dir.dir;
  if (arguments.size() == 3) {
    if (!IsDigits(arguments[1], 4)) return wrong(QStringLiteral("Rok to cztery cyfry (2016)."));
    const int month = arguments[2].toInt();
    if (!IsDigits(arguments[2], 2) || month < 1 || month > 12)
      return wrong(QStringLiteral("Miesiąc to dwie cyfry od 01 do 12."));
    start.year = arguments[1];
    start.month = arguments[2];
    start.runAtOnce = true;
  }
  return start;
}

void DeclaredMonth(const Date& today, QString& year, QString& month) {
  const int y = today.month == 1 ? today.year - 1 : today.year;
  const int m = today.month == 1 ? 12 : today.month - 1;
  year = QString::number(y);
  month = QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
}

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

OfficeWindow::~OfficeWindow() {
  // Those in work finish before the window goes; nothing is left half-written.
  runner_.reset();
}

void OfficeWindow::CreateControls() {
  auto* layout = new QVBoxLayout(this);

  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(new QLabel(QStringLiteral("Folder biura:"), this));
  folderText_ = new QLineEdit(this);
  folderText_->setObjectName(QStringLiteral("folder"));
  folderText_->setReadOnly(true);
  folderText_->setPlaceholderText(QStringLiteral("folder, w którym każdy klient ma swój folder"));
  folderRow->addWidget(folderText_, 1);
  folderButton_ = new QPushButton(QStringLiteral("Wybierz folder…"), this);
  folderButton_->setObjectName(QStringLiteral("chooseFolder"));
  connect(folderButton_, &QPushButton::clicked, this, [this] { ChooseFolder(); });
  folderRow->addWidget(folderButton_);
  layout->addLayout(folderRow);

  auto* choiceRow = new QHBoxLayout;
  choiceRow->addWidget(new QLabel(QStringLiteral("Rok:"), this));
  year_ = new QComboBox(this);
  year_->setObjectName(QStringLiteral("year"));
  for (int y = today_.year - 5; y <= today_.year; ++y) year_->addItem(QString::number(y));
  choiceRow->addWidget(year_);
  choiceRow->addWidget(new QLabel(QStringLiteral("Miesiąc:"), this));
  month_ = new QComboBox(this);
  month_->setObjectName(QStringLiteral("month"));
  for (int m = 1; m <= 12; ++m) month_->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
  choiceRow->addWidget(month_);
  choiceRow->addWidget(new QLabel(QStringLiteral("Wersja formularza:"), this));
  version_ = new QComboBox(this);
  version_->setObjectName(QStringLiteral("version"));
  version_->addItems({QStringLiteral("ostatnia"), QStringLiteral("16"), QStringLiteral("17")});
  choiceRow->addWidget(version_);
  pdfBox_ = new QCheckBox(QStringLiteral("wydruk do PDF"), this);
  pdfBox_->setObjectName(QStringLiteral("pdf"));
  choiceRow->addWidget(pdfBox_);
  choiceRow->addStretch(1);
  prepare_ = new QPushButton(QStringLiteral("&Przygotuj deklaracje"), this);
  prepare_->setObjectName(QStringLiteral("prepare"));
  prepare_->setDefault(true);
  connect(prepare_, &QPushButton::clicked, this, [this] { Prepare(); });
  choiceRow->addWidget(prepare_);
  stop_ = new QPushButton(QStringLiteral("Prze&rwij"), this);
  stop_->setObjectName(QStringLiteral("stop"));
  connect(stop_, &QPushButton::clicked, this, [this] { Stop(); });
  choiceRow->addWidget(stop_);
  layout->addLayout(choiceRow);

  auto* progressRow = new QHBoxLayout;
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("progress"));
  progress_->setFormat(QStringLiteral("%v z %m"));
  progress_->setRange(0, 1);
  progress_->setValue(0);
  progressRow->addWidget(progress_, 1);
  timeLeft_ = new QLabel(this);
  timeLeft_->setObjectName(QStringLiteral("timeLeft"));
  timeLeft_->setMinimumWidth(
      timeLeft_->fontMetrics().horizontalAdvance(QStringLiteral("pozostało 00:00:00")));
  progressRow->addWidget(timeLeft_);
  layout->addLayout(progressRow);

  drainTimer_ = new QTimer(this);
  drainTimer_->setSingleShot(true);
  drainTimer_->setInterval(kDrainInterval);
  connect(drainTimer_, &QTimer::timeout, this, [this] { Drain(); });

  model_ = new OfficeTableModel(this);
  sorted_ = new QSortFilterProxyModel(this);
  sorted_->setSourceModel(model_);
  sorted_->setSortRole(OfficeTableModel::kSortRole);
  sorted_->setSortLocaleAware(true);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("table"));
  table_->setModel(sorted_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the clients' order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setAlternatingRowColors(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->setWordWrap(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QTableView::activated, this,
          [this](const QModelIndex& index) { OpenClient(index.row()); });
  connect(table_, &QTableView::customContextMenuRequested, this, [this](const QPoint& at) {
    const QModelIndex index = table_->indexAt(at);
    const BatchRow* row = index.isValid() ? RowAt(index.row()) : nullptr;
    if (!row) return;
    const int viewRow = index.row();
    QMenu menu(this);
    QAction* open = menu.addAction(QStringLiteral("Otwórz"), this, [this, viewRow] { OpenClient(viewRow); });
    menu.setDefaultAction(open);
    menu.addAction(QStringLiteral("Otwórz folder"), this,
                   [this, viewRow] { ShowInFileManager(viewRow, false); });
    QAction* xml = menu.addAction(QStringLiteral("Pokaż plik XML"), this,
                                  [this, viewRow] { ShowInFileManager(viewRow, true); });
    xml->setEnabled(!row->xml.empty());
    menu.exec(table_->viewport()->mapToGlobal(at));
  });
  layout->addWidget(table_, 1);

  auto* bottomRow = new QHBoxLayout;
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("summary"));
  bottomRow->addWidget(summary_, 1);
  csv_ = new QPushButton(QStringLiteral("Zapisz CSV…"), this);
  csv_->setObjectName(QStringLiteral("csv"));
  connect(csv_, &QPushButton::clicked, this, [this] { ChooseCsv(); });
  bottomRow->addWidget(csv_);
  layout->addLayout(bottomRow);

  resize(1400, 760);
}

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
  if (index < 0) {
    year_->addItem(year);
    year_->model()->sort(0);
    index = year_->findText(year);
  }
  year_->setCurrentIndex(index);
  month_->setCurrentIndex(std::max(0, month_->findText(month)));
}

void OfficeWindow::SetVersion(const QString& version) {
  version_->setCurrentIndex(version.isEmpty() ? 0 : std::max(0, version_->findText(version)));
}

void OfficeWindow::SetPdf(bool pdf) { pdfBox_->setChecked(pdf); }

const std::vector<BatchRow>& OfficeWindow::Rows() const { return model_->Rows(); }

void OfficeWindow::Prepare() {
  if (runner_) return;
  if (folder_.empty()) {
    messages_.Show(this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
                   QStringLiteral("Wybierz najpierw folder biura."));
    return;
  }
  SetFolder(folder_);  // the clients as they are now
  if (clients_.empty()) {
    messages_.Show(
        this, QMessageBox::Information, QString::fromUtf8(kOfficeTitle),
        QStringLiteral("W folderze %1 nie ma folderów klientów z danymi deklaracji.").arg(PathText(folder_)));
    return;
  }
  request_ = {};
  request_.year = year_->currentText().toStdString();
  request_.month = month_->currentText().toStdString();
  request_.version = version_->currentIndex() == 0 ? std::string() : version_->currentText().toStdString();
  request_.loadPages = pdfBox_->isChecked();
  try {
    // Read here, on the window's thread, before any worker starts.
    ReadSchemaNow(schema_);
    pdfPages_ = request_.loadPages ? MakePdfPages() : nullptr;
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(ErrorText(e)));
    return;
  }
  BatchRunner::Job job;
  job.request = request_;
  job.base = folder_;
  job.dirs = clients_;
  job.today = today_;
  job.schema = schema_;
  job.jobs = jobs_;
  job.waiting = std::max(kWaiting, 2 * jobs_);
  SetBusy(true);
  elapsed_.start();
  runner_ = std::make_unique<BatchRunner>(std::move(job), [this] {
    // On a worker's thread: only a wake-up for the window's own, one at a time; the
    // window takes what waits a moment later, with what comes meanwhile.
    if (!drainPosted_.exchange(true))
      QMetaObject::invokeMethod(
          this, [this] { drainTimer_->start(); }, Qt::QueuedConnection);
  });
  ShowProgress();
}

void OfficeWindow::Stop() {
  if (!runner_) return;
  runner_->Cancel();
  stop_->setEnabled(false);
}

void OfficeWindow::Drain() {
  drainPosted_ = false;
  if (!runner_) return;
  QElapsedTimer spent;
  spent.start();
  std::vector<BatchRow> rows;
  for (;;) {
    std::vector<std::unique_ptr<DirectoryRun>> results = runner_->Take(kTakeAtOnce);
    for (const auto& run : results) rows.push_back(FinishDirectory(*run, pdfPages_.get()));
    if (results.size() < kTakeAtOnce || spent.elapsed() >= kDrainMilliseconds) break;
  }
  model_->Append(std::move(rows));
  ShowProgress();
  if (runner_->Done()) {
    Finish();
  } else if (spent.elapsed() >= kDrainMilliseconds && !drainPosted_.exchange(true)) {
    // More may wait: the rest after the events that waited meanwhile.
    drainTimer_->start(0);
  }
}

void OfficeWindow::Finish() {
  drainTimer_->stop();
  const std::string failure = runner_->Failure();
  runner_.reset();
  pdfPages_.reset();
  SetBusy(false);
  ShowSummary();
  // The rows are what the user looks at next: every text whole, the first row current,
  // Enter opens it.
  table_->resizeColumnsToContents();
  if (sorted_->rowCount() > 0) {
    table_->setFocus();
    table_->setCurrentIndex(sorted_->index(0, 0));
  }
  if (!failure.empty())
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(failure));
  emit runFinished();
}

void OfficeWindow::SetBusy(bool busy) {
  for (QWidget* control :
       std::initializer_list<QWidget*>{folderButton_, year_, month_, version_, pdfBox_, prepare_, csv_})
    control->setEnabled(!busy);
  stop_->setEnabled(busy);
  progress_->setVisible(busy);
  timeLeft_->setVisible(busy);
  if (!busy) timeLeft_->clear();
}

void OfficeWindow::ShowProgress() {
  if (!runner_) return;
  const std::size_t count = runner_->Count();
  const std::size_t done = model_->Rows().size();
  progress_->setRange(0, static_cast<int>(count));
  progress_->setValue(static_cast<int>(done));
  if (done == 0 || done >= count) {
    timeLeft_->clear();
    return;
  }
  const double seconds = static_cast<double>(elapsed_.elapsed()) / 1000.0;
  const double left = seconds / static_cast<double>(done) * static_cast<double>(count - done);
  timeLeft_->setText(QStringLiteral("pozostało ") + QString::fromStdString(DurationText(left)));
}

void OfficeWindow::ShowSummary() {
  std::size_t ready = 0;
  std::size_t notDone = 0;
  for (const BatchRow& row : model_->Rows()) {
    ready += row.kind == BatchRow::Kind::kReady;
    notDone += row.kind == BatchRow::Kind::kNotDone;
  }
  QString text;
  if (!model_->Rows().empty()) {
    text = QStringLiteral("gotowe: %1, wymagają uwagi: %2")
               .arg(ready)
               .arg(model_->Rows().size() - ready - notDone);
    if (notDone > 0) text += QStringLiteral(", nie wykonano: %1").arg(notDone);
  } else if (!folder_.empty()) {
    text = QStringLiteral("klientów: %1").arg(clients_.size());
  }
  if (skipped_ > 0) {
    if (!text.isEmpty()) text += QStringLiteral("; ");
    text += QStringLiteral("pominięto %1 folderów bez danych deklaracji").arg(skipped_);
  }
  summary_->setText(text);
}

const BatchRow* OfficeWindow::RowAt(int viewRow) const {
  const QModelIndex index = sorted_->mapToSource(sorted_->index(viewRow, 0));
  if (!index.isValid()) return nullptr;
  return &model_->Rows().at(static_cast<std::size_t>(index.row()));
}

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
  const QString year = Utf8Text(row->period).section(u'-', 0, 0);
  const QString month = Utf8Text(row->period).section(u'-', 1, 1);
  const QString version = Utf8Text(row->version);
  auto* window = new TF(dir, today_);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->GetSession().schema = schema_;
  connect(
      window, &TF::startedUp, window,
      [window, year, month, version] {
        // As a user: the year, then the month, then the form version when it is not the one shown.
        if (!PickAsUser(window, "BCrok", year) || !PickAsUser(window, "CCmie", month)) return;
        const auto* versions = window->findChild<QComboBox*>(QStringLiteral("GCver"));
        if (!version.isEmpty() && versions && versions->currentText() != QStringLiteral(" ") + version)
          PickAsUser(window, "GCver", version);
      },
      Qt::SingleShotConnection);
  window->show();
  return window;
}

void OfficeWindow::ShowInFileManager(int viewRow, bool xml) {
  const BatchRow* row = RowAt(viewRow);
  if (!row || (xml && row->xml.empty())) return;
  fs::path path = folder_ / PathFromUtf8(row->dir);
  if (xml) path /= PathFromUtf8(row->xml);
  const QString text = PathText(path);
  if (fileManager_) {
    fileManager_(text, xml);
    return;
  }
#ifdef _WIN32
  if (xml) {
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,"), QDir::toNativeSeparators(text)});
    return;
  }
#endif
  QDesktopServices::openUrl(QUrl::fromLocalFile(xml ? QFileInfo(text).absolutePath() : text));
}

void OfficeWindow::ChooseCsv() {
  const QString name = QStringLiteral("VAT-7-%1-%2.csv").arg(year_->currentText(), month_->currentText());
  const QString start = folder_.empty() ? name : PathText(folder_ / name.toStdString());
  const QString chosen =
      QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz CSV"), start, QStringLiteral("CSV (*.csv)"));
  if (chosen.isEmpty()) return;
  SaveCsv(PathFromArgument(chosen));
}

bool OfficeWindow::SaveCsv(const fs::path& file) {
  try {
    ReplaceFileContents(file, FormatCsv(Rows()));
    return true;
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, QString::fromUtf8(kOfficeTitle), Utf8Text(ErrorText(e)));
    return false;
  }
}

void OfficeWindow::closeEvent(QCloseEvent* event) {
  if (runner_) runner_->Cancel();
  QWidget::closeEvent(event);
}

}  // namespace vat7
