/*
 * Runs the dialog that files one declaration or fetches its receipt, one run at a time on a worker
 * thread. A click builds a Run from the fields, gives it its work, and hands it to Start, which
 * adds the abandon flag, the interruptible sleep and the progress report. Progress text is passed
 * back to the dialog's thread, and the end of the work arrives in Ended, which shows the outcome
 * and performs a close that was asked for meanwhile. The abandon flag is the state both threads
 * share; text from the filing code is code page 1250 and is converted only for display.
 */
#include "app/filing_dialog.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>
#include <optional>
#include <thread>

#include "app/message_boxes.h"
#include "app/signing_fields.h"
#include "common/cp1250.h"
#include "common/error.h"
#include "common/files.h"
#include "common/status.h"
#include "drawing/qt/qt_canvas.h"
#include "filing/document_maker.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/record.h"
#include "filing/signer.h"
#include "session/filing/declaration_filing.h"

namespace vat7 {
namespace {

QString FromCp1250(const std::string& cp1250) { return ToQString(cp1250); }
QString FromUtf8(const char* utf8) { return QString::fromUtf8(utf8); }

// The first line of an outcome's words at a place.
std::string FirstLine(const FilingOutcome& outcome, FilingWording where) {
  const std::vector<FilingLine> lines = FilingWords(outcome, where);
  return lines.empty() ? std::string() : lines.front().text;
}

// A wait of the flow (before the next question for the receipt, before a request is
// repeated) that ends early when the run is abandoned.
std::function<void(std::chrono::milliseconds)> AbandonableSleep(std::shared_ptr<std::atomic<bool>> abandon) {
  // Sleeps in pieces of at most 50 ms and looks at the flag between them: a wait of 120 ms becomes
  // about 50, 50 and 20. If the end passes between the test and the subtraction, the negative
  // duration makes sleep_for return at once.
  return [abandon](std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (!*abandon && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
          std::chrono::milliseconds(50), end - std::chrono::steady_clock::now()));
  };
}

}  // namespace

// What one run does on the worker thread.
struct FilingDialog::Run {
  // The options are passed in at the call rather than captured, because SendClicked and Start
  // still change them after the work may have been set.
  std::function<FilingOutcome(const FilingOptions&)> work;
  FilingOptions options;
};

FilingDialog::FilingDialog(std::filesystem::path dir, std::string xmlName, Status& status,
                           MessageBoxes& messages, QWidget* parent)
    : BusyDialog(parent),
      dir_(std::move(dir)),
      xmlName_(std::move(xmlName)),
      status_(status),
      messages_(messages) {
  setObjectName(QStringLiteral("Wysylka"));
  setWindowTitle(FromUtf8("Wysyłka deklaracji"));
  CreateControls();
  setMinimumWidth(560);  // a gateway's address and a file's path readable whole
  UpdateEnabled();
}

FilingDialog::~FilingDialog() {
  // The flag must be raised before the wait, or closing would last as long as the whole filing. It
  // is null when no run has started or the last one has ended. The wait keeps this object alive
  // while the worker can still use it.
  if (abandon_) *abandon_ = true;
  worker_.Wait();
}

QString FilingDialog::Outcome() const { return outcome_; }

void FilingDialog::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(FromUtf8("Deklaracja: ") + FromCp1250(xmlName_), this));
  fields_ = new SigningFields(this, true, "sposob");
  layout->addWidget(fields_->SigningBox());
  layout->addWidget(fields_->GatewayBox());

  AddStepAndBusyBar(layout);

  auto* buttons = new QHBoxLayout;
  const auto button = [this, buttons](const char* name, const char* caption) {
    auto* control = new QPushButton(FromUtf8(caption), this);
    control->setObjectName(QString::fromLatin1(name));
    buttons->addWidget(control);
    return control;
  };
  buttons->addStretch();
  send_ = button("Wyslij", "Wyślij");
  send_->setDefault(true);
  upo_ = button("PobierzUPO", "Pobierz UPO");
  close_ = button("Zamknij", "Zamknij");
  layout->addLayout(buttons);

  connect(fields_, &SigningFields::changed, this, &FilingDialog::UpdateEnabled);
  connect(send_, &QPushButton::clicked, this, &FilingDialog::SendClicked);
  connect(upo_, &QPushButton::clicked, this, &FilingDialog::UpoClicked);
  connect(close_, &QPushButton::clicked, this, &FilingDialog::reject);
  // Comes last because it writes to the step line, which AddStepAndBusyBar has to have created.
  ShowEarlierFiling();
}

bool ChooseToken(QWidget* parent, SigningChoice& choice) {
  // A named certificate settles the question as well as a chosen slot does, so the module is not
  // listed then.
  if (choice.signing != FilingRecord::Signing::kPkcs11 || choice.slot || !choice.certificate.empty())
    return true;
  std::vector<TokenChoice> tokens;
  try {
    tokens = ListTokens(choice.key);
  } catch (const std::exception&) {
    return true;  // the filing itself says what is wrong with the module
  }
  // With one candidate or none there is nothing to ask, and the slot stays unset.
  if (tokens.size() <= 1) return true;
  QStringList items;
  for (const TokenChoice& token : tokens)
    items << FromUtf8("gniazdo ") + QString::number(token.slot) + FromUtf8(": token \u201E") +
                 QString::fromUtf8(token.label.c_str()) + FromUtf8("\u201D, certyfikat ") +
                 FromCp1250(token.subject);
  bool ok = false;
  const QString picked = QInputDialog::getItem(
      parent, FromUtf8("Wybór tokenu"),
      FromUtf8("Klucz z certyfikatem jest na kilku tokenach. Którym podpisać?"), items, 0, false, &ok);
  if (!ok) return false;
  // Items were added in the order of tokens, so an item's index is its token's index. The list is
  // not editable, so the picked text is one of the items.
  choice.slot = tokens[static_cast<std::size_t>(items.indexOf(picked))].slot;
  return true;
}

void FilingDialog::ShowEarlierFiling() {
  std::optional<EarlierFiling> earlier;
  try {
    earlier = FindEarlierFiling(dir_, xmlName_);
  } catch (const std::exception& e) {
    // A record that cannot be read is only reported here and the dialog stays usable; SendClicked
    // reads it again and refuses to send if that still fails.
    step_->setText(QString::fromStdString(ErrorText(e)));
  }
  if (earlier) step_->setText(FromCp1250(FirstLine(earlier->outcome, FilingWording::kEarlierNote)));
}

// Must be called after each change of the running state or of closeWhenEnded_, since the controls
// are derived from both.
void FilingDialog::UpdateEnabled() {
  const bool idle = !WorkRunning();
  fields_->SetIdleAndShowGateway(idle);
  send_->setEnabled(idle);
  upo_->setEnabled(idle);
  close_->setText(FromUtf8(idle ? "Zamknij" : "Przerwij"));
  // While a run goes on, the button works until the first abandon sets closeWhenEnded_; after that
  // it stays disabled until the run has ended.
  close_->setEnabled(idle || !closeWhenEnded_);
  busy_->setVisible(!idle);
}

bool FilingDialog::InputsComplete() {
  const QString missing = fields_->Missing();
  if (missing.isEmpty()) return true;
  messages_.Show(this, QMessageBox::Warning, windowTitle(), missing);
  return false;
}

// A null result means the user has already been told why, so callers just return.
std::unique_ptr<FilingDialog::Run> FilingDialog::NewRun() {
  auto run = std::make_unique<Run>();
  try {
    run->options = fields_->Options(std::chrono::seconds{kReceiptWaitSeconds});
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(ErrorText(e)));
    return nullptr;
  }
  return run;
}

void FilingDialog::SendClicked() {
  if (!InputsComplete()) return;
  // Built before any question is asked, so that a wrong address is reported first.
  std::unique_ptr<Run> run = NewRun();
  if (!run) return;
  std::optional<EarlierFiling> earlier;
  try {
    earlier = FindEarlierFiling(dir_, xmlName_);
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, windowTitle(), QString::fromStdString(ErrorText(e)));
    return;
  }
  if (earlier && earlier->stands) {
    const auto answer =
        messages_.Show(this, QMessageBox::Question, windowTitle(),
                       FromCp1250(FirstLine(earlier->outcome, FilingWording::kEarlierQuestion)),
                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    // The receipt's fetch builds its own run; the one made above is dropped unused.
    if (answer == QMessageBox::No) return UpoClicked();
    // Set only after an explicit Yes, for an earlier filing that still stands.
    run->options.sendAnew = true;
  }
  SigningChoice choice = fields_->Choice();
  if (!ChooseToken(this, choice)) return;
  // Taken from its field only after the last question, so a cancelled token choice leaves what was
  // typed in place. Held by shared pointer because a std::function must be copyable, and its
  // copies then share one Secret.
  auto secret = std::make_shared<Secret>(fields_->TakeSecret());
  // The secret lives only as long as the run's work: a copy goes to the signing.
  run->work = [dir = dir_, name = xmlName_, choice, secret](const FilingOptions& options) {
    return FileDeclaration(
        dir, name, choice, [secret](FilingRecord::Signing) { return Secret(secret->View()); }, {}, options);
  };
  fields_->Save();
  Start(std::move(run));
}

void FilingDialog::UpoClicked() {
  // InputsComplete is not asked here: fetching a receipt uses no signing choice and no secret.
  std::unique_ptr<Run> run = NewRun();
  if (!run) return;
  run->work = [dir = dir_, name = xmlName_](const FilingOptions& options) {
    return FetchReceipt(dir, name, options);
  };
  Start(std::move(run));
}

void FilingDialog::Start(std::unique_ptr<Run> run) {
  outcome_.clear();
  closeWhenEnded_ = false;
  // Each run gets a flag of its own. The callbacks below hold it by shared pointer, so it outlives
  // the reset in Ended.
  abandon_ = std::make_shared<std::atomic<bool>>(false);
  run->options.gateway.cancel = [abandon = abandon_] { return abandon->load(); };
  run->options.clock.sleep = AbandonableSleep(abandon_);
  run->options.progress = [this](const std::string& message) {
    // This callback runs on the worker thread, so the message is copied into bytes that travel to
    // the dialog's thread, where widgets may be touched.
    const QByteArray bytes(message.data(), static_cast<qsizetype>(message.size()));
    CallOnThreadOf(this, [this, bytes] { Progress(bytes); });
  };
  worker_.Start<FilingOutcome>(
      [shared = std::shared_ptr<Run>(std::move(run))] { return shared->work(shared->options); },
      [this](WorkEnd<FilingOutcome> end) {
        // No value means that the work threw; the null pointer sends Ended down its error branch.
        Ended(end.value ? &*end.value : nullptr,
              Utf8ToCp1250Lossy(WorkErrorText(end.error)));  // for the history
      });
  // Comes after the worker's start, as it reads whether work is running.
  UpdateEnabled();
  step_->setText(FromUtf8("Wysyłanie..."));
}

void FilingDialog::Progress(const QByteArray& cp1250Message) {
  const std::string message = cp1250Message.toStdString();
  step_->setText(FromCp1250(message));
  status_.ShowStatus(message);
}

void FilingDialog::Ended(const FilingOutcome* result, const std::string& cp1250Error) {
  if (result) {
    for (const FilingLine& line : FilingWords(*result, FilingWording::kDialog))
      if (line.error)
        status_.ShowError("! " + line.text);
      else
        status_.ShowStatus(line.text);
    // Kept apart from the history lines above: the step line has a wording of its own.
    outcome_ = FromCp1250(FirstLine(*result, FilingWording::kDialogStep));
  } else {
    const std::string line = "! " + cp1250Error;
    status_.ShowError(line);
    outcome_ = FromCp1250(line);
  }
  step_->setText(outcome_);
  abandon_.reset();
  // Copied and cleared before the signal, so the decision to close belongs to this run even if a
  // slot changes the dialog's state.
  const bool close = closeWhenEnded_;
  closeWhenEnded_ = false;
  UpdateEnabled();
  emit filingEnded();
  if (close) QDialog::reject();
}

// Only asks for the end: the dialog stays open until Ended runs. Without a run under way it does
// nothing.
void FilingDialog::Abandon() {
  if (!WorkRunning() || !abandon_) return;
  *abandon_ = true;
  closeWhenEnded_ = true;
  step_->setText(FromUtf8("Przerywanie..."));
  UpdateEnabled();
}

}  // namespace vat7
