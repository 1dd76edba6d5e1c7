#include "app/filing_dialog.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QThread>
#include <QVBoxLayout>
#include <optional>

#include "app/message_boxes.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "drawing/qt/qt_canvas.h"
#include "filing/document_maker.h"
#include "filing/errors.h"
#include "filing/filing.h"
#include "filing/https.h"
#include "filing/record.h"

namespace vat7 {
namespace {

constexpr char kSettingsGroup[] = "wysylka";

// The gateways the list offers, with the setting each stands for.
struct GatewayEntry {
  const char* caption;
  const char* setting;
};
constexpr GatewayEntry kGateways[] = {
    {"produkcyjna", "production"},
    {"testowa", "test"},
    {"inny adres", ""},
};

// The dialog's settings: the way of signing, the paths and the gateway, never a secret.
QSettings Settings() { return QSettings(QStringLiteral("vat7"), QStringLiteral("VAT-7")); }

QString Q(const std::string& cp1250) { return ToQString(cp1250); }
QString QCp(const char* utf8) { return QString::fromUtf8(utf8); }

std::string Cp1250Of(const QString& text) { return Utf8ToCp1250Lossy(text.toStdString()); }

// The code page 1250 text of a failure: the program's own errors are code page 1250
// already; anything else (a library's message) is UTF-8.
std::string FailureText(const std::exception& error) {
  if (dynamic_cast<const FilingError*>(&error) || dynamic_cast<const IoError*>(&error)) return error.what();
  return Utf8ToCp1250Lossy(error.what());
}

// A secret taken out of its field: the field is emptied at once.
Secret TakeSecret(QLineEdit* field) {
  std::string text = field->text().toStdString();
  field->clear();
  return Secret::Take(text);
}

std::string OutcomeLine(const FilingResult& result) {
  const std::string ref = result.refId.empty() ? std::string() : Cp(" (nr ref. ") + result.refId + ")";
  const std::string said = Cp("status ") + std::to_string(result.status) + ": " + result.meaning +
                           (result.statusText.empty() ? "" : " - " + Utf8ToCp1250Lossy(result.statusText));
  switch (result.outcome) {
    case FilingResult::Outcome::kAccepted:
      if (result.upo && !result.upo->accepted)
        return Cp("! UPO zapisane w \"") + result.upoFile + Cp("\", dokument nie przyjęty") + ref;
      return Cp("UPO zapisane w \"") + result.upoFile + "\"" + ref;
    case FilingResult::Outcome::kProcessing:
      return Cp("UPO jeszcze nie gotowe (") + said + Cp("); pobierz je później") + ref;
    default:
      return "! " + said + ref;
  }
}

}  // namespace

// What one run does on the worker thread, and what it ended with.
struct FilingDialog::Run {
  std::function<FilingResult(const FilingOptions&)> work;
  FilingOptions options;
  std::optional<FilingResult> result;
  std::string error;  // code page 1250
};

FilingDialog::FilingDialog(std::filesystem::path dir, std::string xmlName, Status& status,
                           MessageBoxes& messages, QWidget* parent)
    : QDialog(parent),
      dir_(std::move(dir)),
      xmlName_(std::move(xmlName)),
      status_(status),
      messages_(messages) {
  setObjectName(QStringLiteral("Wysylka"));
  setWindowTitle(QCp("Wysyłka deklaracji"));
  CreateControls();
  setMinimumWidth(560);  // a gateway's address and a file's path readable whole
  UpdateEnabled();
}

FilingDialog::~FilingDialog() {
  if (worker_) worker_->wait();
}

QString FilingDialog::Outcome() const { return outcome_; }

namespace {

QLineEdit* Field(QWidget* parent, const char* name, bool secret) {
  auto* field = new QLineEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  if (secret) field->setEchoMode(QLineEdit::Password);
  return field;
}

// The field with a "..." button beside it that picks a file into it.
QWidget* WithBrowse(QWidget* parent, QLineEdit* field, const char* title, const char* filter) {
  auto* row = new QWidget(parent);
  auto* box = new QHBoxLayout(row);
  box->setContentsMargins(0, 0, 0, 0);
  auto* button = new QPushButton(QStringLiteral("..."), row);
  button->setFixedWidth(30);
  box->addWidget(field);
  box->addWidget(button);
  QObject::connect(button, &QPushButton::clicked, parent, [parent, field, title, filter] {
    const QString chosen = QFileDialog::getOpenFileName(parent, QCp(title), field->text(), QCp(filter));
    if (!chosen.isEmpty()) field->setText(chosen);
  });
  return row;
}

}  // namespace

void FilingDialog::CreateControls() {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QCp("Deklaracja: ") + Q(xmlName_), this));
  layout->addWidget(CreateSigning());
  layout->addWidget(CreateGateway());

  step_ = new QLabel(this);
  step_->setObjectName(QStringLiteral("Krok"));
  step_->setWordWrap(true);
  step_->setTextFormat(Qt::PlainText);
  busy_ = new QProgressBar(this);
  busy_->setRange(0, 0);
  busy_->setVisible(false);
  layout->addWidget(step_);
  layout->addWidget(busy_);

  auto* buttons = new QHBoxLayout;
  const auto button = [this, buttons](const char* name, const char* caption) {
    auto* control = new QPushButton(QCp(caption), this);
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

  LoadSettings();
  for (QRadioButton* radio : {authorization_, pkcs12_, token_})
    connect(radio, &QRadioButton::toggled, this, &FilingDialog::UpdateEnabled);
  connect(gateway_, &QComboBox::currentIndexChanged, this, &FilingDialog::UpdateEnabled);
  connect(send_, &QPushButton::clicked, this, &FilingDialog::SendClicked);
  connect(upo_, &QPushButton::clicked, this, &FilingDialog::UpoClicked);
  connect(close_, &QPushButton::clicked, this, &FilingDialog::reject);
  ShowEarlierFiling();
}

QWidget* FilingDialog::CreateSigning() {
  auto* way = new QGroupBox(QCp("Podpis"), this);
  auto* form = new QFormLayout(way);
  const auto radio = [way](const char* name, const char* caption) {
    auto* control = new QRadioButton(QCp(caption), way);
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  authorization_ = radio("Autoryzacja", "Dane autoryzujące (podatnik – osoba fizyczna)");
  amount_ = Field(this, "Kwota", false);
  amount_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  pkcs12_ = radio("Pkcs12", "Certyfikat w pliku PKCS#12");
  pkcs12File_ = Field(this, "Plik", false);
  password_ = Field(this, "Haslo", true);
  token_ = radio("Pkcs11", "Certyfikat na karcie lub w tokenie (PKCS#11)");
  module_ = Field(this, "Modul", false);
  slot_ = Field(this, "Gniazdo", false);
  slot_->setPlaceholderText(QCp("pierwsze z kluczem"));
  pin_ = Field(this, "Pin", true);
  form->addRow(authorization_);
  form->addRow(QCp("Kwota przychodu"), amount_);
  form->addRow(pkcs12_);
  form->addRow(QCp("Plik"), WithBrowse(this, pkcs12File_, "Plik PKCS#12", "PKCS#12 (*.p12 *.pfx);;*"));
  form->addRow(QCp("Hasło"), password_);
  form->addRow(token_);
  form->addRow(QCp("Biblioteka PKCS#11"),
               WithBrowse(this, module_, "Biblioteka PKCS#11", "PKCS#11 (*.so *.dll);;*"));
  form->addRow(QCp("Gniazdo"), slot_);
  form->addRow(QCp("PIN"), pin_);
  return way;
}

QWidget* FilingDialog::CreateGateway() {
  auto* where = new QGroupBox(QCp("Bramka"), this);
  auto* form = new QFormLayout(where);
  gateway_ = new QComboBox(where);
  gateway_->setObjectName(QStringLiteral("Bramka"));
  for (const GatewayEntry& entry : kGateways) gateway_->addItem(QCp(entry.caption));
  address_ = Field(this, "Adres", false);
  ca_ = Field(this, "CA", false);
  ca_->setPlaceholderText(QCp("tylko zaufane certyfikaty systemu"));
  form->addRow(QCp("Bramka"), gateway_);
  form->addRow(QCp("Adres"), address_);
  form->addRow(QCp("Dodatkowy urząd certyfikacji"),
               WithBrowse(this, ca_, "Certyfikat CA", "PEM (*.pem *.crt);;*"));
  return where;
}

void FilingDialog::LoadSettings() {
  const QSettings settings = Settings();
  const QString group = QString::fromLatin1(kSettingsGroup);
  const int wayIndex = settings.value(group + "/sposob", 0).toInt();
  (wayIndex == 1 ? pkcs12_ : wayIndex == 2 ? token_ : authorization_)->setChecked(true);
  pkcs12File_->setText(settings.value(group + "/pkcs12").toString());
  module_->setText(settings.value(group + "/pkcs11").toString());
  gateway_->setCurrentIndex(settings.value(group + "/bramka", 0).toInt());
  address_->setText(settings.value(group + "/adres").toString());
  ca_->setText(settings.value(group + "/ca").toString());
}

void FilingDialog::ShowEarlierFiling() {
  std::optional<FilingRecord> record;
  try {
    record = ReadRecord(dir_, xmlName_);
  } catch (const std::exception& e) {
    step_->setText(Q(FailureText(e)));
  }
  if (record && !record->refId.empty())
    step_->setText(Q(Cp("Wysłana ") + record->time + Cp(", nr ref. ") + record->refId + ", status " +
                     std::to_string(record->status)));
}

void FilingDialog::UpdateEnabled() {
  const bool idle = worker_ == nullptr;
  amount_->setEnabled(idle && authorization_->isChecked());
  for (QLineEdit* field : {pkcs12File_, password_}) field->setEnabled(idle && pkcs12_->isChecked());
  for (QLineEdit* field : {module_, slot_, pin_}) field->setEnabled(idle && token_->isChecked());
  for (QWidget* control : std::initializer_list<QWidget*>{authorization_, pkcs12_, token_, gateway_, ca_})
    control->setEnabled(idle);
  const std::string setting = kGateways[std::max(0, gateway_->currentIndex())].setting;
  if (setting == "production")
    address_->setText(
        QString::fromUtf8(kProductionGateway.data(), static_cast<int>(kProductionGateway.size())));
  address_->setEnabled(idle && setting != "production");
  send_->setEnabled(idle);
  upo_->setEnabled(idle);
  close_->setEnabled(idle);
  busy_->setVisible(!idle);
}

bool FilingDialog::InputsComplete() {
  const auto missing = [this](const char* what) {
    messages_.Show(this, QMessageBox::Warning, windowTitle(), QCp(what));
    return false;
  };
  if (authorization_->isChecked() && amount_->text().trimmed().isEmpty())
    return missing("Podaj kwotę przychodu z zeznania za rok przedostatni.");
  if (pkcs12_->isChecked() && pkcs12File_->text().isEmpty()) return missing("Wskaż plik PKCS#12.");
  if (pkcs12_->isChecked() && password_->text().isEmpty()) return missing("Podaj hasło pliku PKCS#12.");
  if (token_->isChecked() && module_->text().isEmpty()) return missing("Wskaż bibliotekę PKCS#11 karty.");
  if (token_->isChecked() && pin_->text().isEmpty()) return missing("Podaj PIN karty.");
  bool number = true;
  if (token_->isChecked() && !slot_->text().isEmpty()) slot_->text().toULong(&number);
  if (!number) return missing("Gniazdo to liczba (albo puste: pierwsze gniazdo z kluczem).");
  return true;
}

FilingOptions FilingDialog::Options() {
  const std::string setting = kGateways[std::max(0, gateway_->currentIndex())].setting;
  FilingOptions options;
  // The test gateway's address is a setting of its own: the field, else the environment.
  const std::string address = address_->text().trimmed().toStdString();
  options.gateway = GatewayFromSetting(setting == "production" || address.empty() ? setting : address);
  if (!ca_->text().isEmpty()) options.gateway.extraCa = PathFromUtf8(ca_->text().toStdString());
  options.wait = std::chrono::seconds{kReceiptWaitSeconds};
  return options;
}

std::unique_ptr<FilingDialog::Run> FilingDialog::NewRun() {
  auto run = std::make_unique<Run>();
  try {
    run->options = Options();
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Warning, windowTitle(), Q(FailureText(e)));
    return nullptr;
  }
  return run;
}

void FilingDialog::SendClicked() {
  if (!InputsComplete()) return;
  std::unique_ptr<Run> run = NewRun();
  if (!run) return;
  std::optional<FilingRecord> record;
  try {
    record = ReadRecord(dir_, xmlName_);
  } catch (const std::exception& e) {
    messages_.Show(this, QMessageBox::Critical, windowTitle(), Q(FailureText(e)));
    return;
  }
  if (record && !record->refId.empty() && record->status < 400) {
    const QString earlier = QCp("Ta deklaracja została już wysłana: ") + Q(record->time) + QCp(", nr ref. ") +
                            Q(record->refId) + QCp(", status ") + QString::number(record->status) +
                            QCp(".\n\nWysłać ją ponownie jako nowy dokument? (Nie: tylko pobierz UPO)");
    const auto answer = messages_.Show(this, QMessageBox::Question, windowTitle(), earlier,
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel) return;
    if (answer == QMessageBox::No) return UpoClicked();
    run->options.again = true;
  }
  SigningChoice choice;
  auto secret = std::make_shared<Secret>();
  if (authorization_->isChecked()) {
    *secret = TakeSecret(amount_);
  } else if (pkcs12_->isChecked()) {
    choice = {FilingRecord::Signing::kPkcs12, PathFromUtf8(pkcs12File_->text().toStdString()), std::nullopt};
    *secret = TakeSecret(password_);
  } else {
    choice = {FilingRecord::Signing::kPkcs11, PathFromUtf8(module_->text().toStdString()), std::nullopt};
    if (!slot_->text().isEmpty()) choice.slot = slot_->text().toULong();
    *secret = TakeSecret(pin_);
  }
  FilingDocument document{dir_, xmlName_, choice.signing, {}};
  // The secret lives only as long as the run's maker: a copy goes to the signing.
  document.prepare =
      DocumentMaker(choice, [secret](FilingRecord::Signing) { return Secret(secret->View()); });
  run->work = [document](const FilingOptions& options) { return SendDeclaration(document, options); };
  SaveSettings();
  Start(std::move(run));
}

void FilingDialog::UpoClicked() {
  std::unique_ptr<Run> run = NewRun();
  if (!run) return;
  run->work = [dir = dir_, name = xmlName_](const FilingOptions& options) {
    return FetchUpo(dir, name, options);
  };
  Start(std::move(run));
}

void FilingDialog::Start(std::unique_ptr<Run> run) {
  outcome_.clear();
  run->options.progress = [this](const std::string& message) {
    const QByteArray bytes(message.data(), static_cast<qsizetype>(message.size()));
    QMetaObject::invokeMethod(
        this, [this, bytes] { Progress(bytes); }, Qt::QueuedConnection);
  };
  worker_ = QThread::create([this, shared = std::shared_ptr<Run>(std::move(run))] {
    try {
      shared->result = shared->work(shared->options);
    } catch (const std::exception& e) {
      shared->error = FailureText(e);
    }
    // The dialog learns the end on its own thread; the run stays alive for it.
    QMetaObject::invokeMethod(
        this,
        [this, shared] {
          Ended(shared->result ? &*shared->result : nullptr,
                QByteArray(shared->error.data(), static_cast<qsizetype>(shared->error.size())));
        },
        Qt::QueuedConnection);
  });
  UpdateEnabled();
  step_->setText(QCp("Wysyłanie..."));
  worker_->start();
}

void FilingDialog::Progress(const QByteArray& cp1250Message) {
  const std::string message = cp1250Message.toStdString();
  step_->setText(Q(message));
  status_.ShowStatus(message);
}

void FilingDialog::Ended(const FilingResult* result, const QByteArray& cp1250Error) {
  worker_->wait();
  worker_->deleteLater();
  worker_ = nullptr;
  std::string line = result ? OutcomeLine(*result) : "! " + cp1250Error.toStdString();
  if (line.starts_with("! "))
    status_.ShowError(line);
  else
    status_.ShowStatus(line);
  if (result && result->alreadyFiled) line = Cp("Deklaracja była już wysłana; ") + line;
  outcome_ = Q(line);
  step_->setText(outcome_);
  UpdateEnabled();
  emit filingEnded();
}

void FilingDialog::reject() {
  // A filing under way ends by itself (every wait is bounded); the dialog stays till then.
  if (!worker_) QDialog::reject();
}

void FilingDialog::closeEvent(QCloseEvent* event) {
  if (worker_)
    event->ignore();
  else
    QDialog::closeEvent(event);
}

void FilingDialog::SaveSettings() const {
  QSettings settings = Settings();
  const QString group = QString::fromLatin1(kSettingsGroup);
  settings.setValue(group + "/sposob", pkcs12_->isChecked() ? 1 : token_->isChecked() ? 2 : 0);
  settings.setValue(group + "/pkcs12", pkcs12File_->text());
  settings.setValue(group + "/pkcs11", module_->text());
  settings.setValue(group + "/bramka", gateway_->currentIndex());
  if (gateway_->currentIndex() != 0) settings.setValue(group + "/adres", address_->text());
  settings.setValue(group + "/ca", ca_->text());
}

}  // namespace vat7
