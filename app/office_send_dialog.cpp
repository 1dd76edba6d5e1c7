/*
 * Asks for what a filing run needs and closes accepted once it has it. A click checks the fields,
 * builds the gateway's options and saves the fields; fetching receipts is then accepted at once,
 * while sending goes on to open the key on the worker, which reports back through KeyOpened. While
 * the key is being opened SetIdle(false) keeps the fields and buttons disabled, so one opening
 * runs at a time.
 */
#include "app/office_send_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/filing_dialog.h"
#include "app/message_boxes.h"
#include "app/signing_fields.h"
#include "common/error.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

QString QCp(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

OfficeSendDialog::OfficeSendDialog(Mode mode, std::size_t count, std::chrono::seconds wait,
                                   MessageBoxes& messages, QWidget* parent)
    : BusyDialog(parent), mode_(mode), wait_(wait), messages_(messages) {
  const bool send = mode_ == Mode::kSend;
  setObjectName(QStringLiteral("WysylkaBiura"));
  setWindowTitle(send ? QCp("Wysyłka deklaracji biura") : QCp("Pobranie UPO"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(
      new QLabel((send ? QCp("Deklaracje do wysłania: %1, każda podpisana tym samym certyfikatem.")
                       : QCp("Deklaracje czekające na UPO: %1."))
                     .arg(count),
                 this));
  fields_ = new SigningFields(this, false, "sposobBiuro");
  fields_->SigningBox()->setVisible(send);
  layout->addWidget(fields_->SigningBox());
  layout->addWidget(fields_->GatewayBox());
  AddStepAndBusyBar(layout);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  go_ = new QPushButton(send ? QCp("Wyślij") : QCp("Pobierz UPO"), this);
  go_->setObjectName(send ? QStringLiteral("Wyslij") : QStringLiteral("PobierzUPO"));
  go_->setDefault(true);
  cancel_ = new QPushButton(QCp("Anuluj"), this);
  cancel_->setObjectName(QStringLiteral("Anuluj"));
  buttons->addWidget(go_);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  // SetIdle is run again with the state as it is, so a change in the fields refreshes them without
  // enabling the buttons while a key is being opened.
  connect(fields_, &SigningFields::changed, this, [this] { SetIdle(!WorkRunning()); });
  connect(go_, &QPushButton::clicked, this, &OfficeSendDialog::GoClicked);
  connect(cancel_, &QPushButton::clicked, this, &OfficeSendDialog::reject);
  setMinimumWidth(560);  // a gateway's address and a file's path readable whole
  SetIdle(true);
}

OfficeSendDialog::~OfficeSendDialog() { worker_.Wait(); }

void OfficeSendDialog::SetIdle(bool idle) {
  fields_->SetIdleAndShowGateway(idle);
  go_->setEnabled(idle);
  cancel_->setEnabled(idle);
  busy_->setVisible(!idle);
}

void OfficeSendDialog::GoClicked() {
  if (mode_ == Mode::kSend) {
    // Only sending signs anything, so a fetch is not held up by empty signing fields.
    if (const QString missing = fields_->Missing(); !missing.isEmpty()) {
      messages_.Show(this, QMessageBox::Warning, windowTitle(), missing);
      return;
    }
  }
  try {
    options_ = fields_->Options(wait_);
  } catch (const FilingError& e) {
    messages_.Show(this, QMessageBox::Warning, windowTitle(), QString::fromStdString(ErrorText(e)));
    return;
  }
  fields_->Save();
  if (mode_ == Mode::kFetchUpo) {
    accept();
    return;
  }
  OpenKey();
}

void OfficeSendDialog::OpenKey() {
  SigningChoice choice = fields_->Choice();
  // When no token is chosen the dialog stays open and idle, and the secret is still in its field.
  if (!ChooseToken(this, choice)) return;
  signing_ = choice.signing;
  // The secret goes with the opening and is wiped on the opening's thread as soon as the
  // opening ended (the key has taken it).
  worker_.Start<std::shared_ptr<Signer>>(
      [choice, secret = std::make_shared<Secret>(fields_->TakeSecret())]() -> std::shared_ptr<Signer> {
        return OpenSigningKey(choice, [&secret](FilingRecord::Signing) { return std::move(*secret); });
      },
      [this](WorkEnd<std::shared_ptr<Signer>> opened) { KeyOpened(std::move(opened)); });
  SetIdle(false);
  step_->setText(QCp("Otwieranie klucza..."));
}

void OfficeSendDialog::KeyOpened(WorkEnd<std::shared_ptr<Signer>> opened) {
  SetIdle(true);
  step_->clear();
  if (!opened.error) {
    signer_ = std::move(*opened.value);
    accept();
    return;
  }
  const QString error = QString::fromStdString(WorkErrorText(opened.error));
  bool wrongSecret = false;
  // The kind of error can be read only by throwing it again; whatever is not a SigningError leaves
  // wrongSecret false.
  try {
    std::rethrow_exception(opened.error);
  } catch (const SigningError& e) {
    wrongSecret = e.kind == SigningError::Kind::kWrongSecret;
  } catch (...) {
  }
  // askedAgain_ is not cleared here, so a second refusal falls through to the message box and ends
  // the dialog.
  if (wrongSecret && !askedAgain_) {
    // Once more: the field is empty and waits for it.
    askedAgain_ = true;
    step_->setText(error + QCp(" Podaj je jeszcze raz."));
    fields_->SecretField()->setFocus();
    return;
  }
  messages_.Show(this, QMessageBox::Critical, windowTitle(), error + QCp("\n\nNic nie zostało wysłane."));
  // The qualified call goes straight to QDialog's version, past an override in between.
  QDialog::reject();
}

}  // namespace vat7
