/*
 * Builds the controls that choose how a filing is signed and where it is sent, keeps the settings
 * that are not secret in QSettings, and turns the controls into the values a filing needs. The
 * constructor makes the widgets, fills them from the settings and starts a background listing of
 * certificates, whose result comes back through ShowCertificates. The radio buttons are the only
 * record of the chosen way: Way() reads them, and Choice, Missing and SecretField branch on its
 * answer. A change only emits changed(); fields are enabled or disabled when the owner calls
 * SetIdleAndShowGateway. TakeSecret empties the field it reads, so Missing has to be asked before
 * it.
 */
#include "app/signing_fields.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "common/cp1250.h"
#include "common/files.h"
#include "filing/https.h"
#include "filing/windows_store.h"

namespace vat7 {
namespace {

constexpr char kSettingsGroup[] = "wysylka";

// The gateways the list offers, with the setting each stands for.
struct GatewayEntry {
  const char* caption;
  const char* setting;
};
// The position in this table is both the row in the combo box and the number stored under
// "bramka", so reordering or inserting entries changes what saved settings mean. Production has to
// stay first: Save treats index 0 as production, and a combo box with no selection (-1) is read as
// row 0.
constexpr GatewayEntry kGateways[] = {
    {"produkcyjna", "production"},
    {"testowa", "test"},
    {"inny adres", ""},
};

// The proxy list's entries and the settings they stand for; any other text is an address.
constexpr char kSystemProxy[] = "systemowy";
constexpr char kNoProxyCaption[] = "brak";

// The settings of filing: the way of signing, the paths, the gateway and the proxy, never
// a secret.
QSettings Settings() { return QSettings(QStringLiteral("vat7"), QStringLiteral("VAT-7")); }
// Prefixes the group, so "bramka" becomes "wysylka/bramka"; QSettings reads the slash as a group
// separator. Changing the group or a name orphans the values users have already stored.
QString Key(const char* name) {
  return QString::fromLatin1(kSettingsGroup) + '/' + QString::fromLatin1(name);
}

QString FromUtf8(const char* utf8) { return QString::fromUtf8(utf8); }

// The parent given here is only the first one: adding the field to a layout moves it under the
// widget that owns the layout.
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
  // The lambda keeps the title and filter as bare pointers, so callers must pass strings that
  // outlive the button, such as literals. Using parent as the context object drops the connection
  // when parent is destroyed.
  QObject::connect(button, &QPushButton::clicked, parent, [parent, field, title, filter] {
    const QString chosen =
        QFileDialog::getOpenFileName(parent, FromUtf8(title), field->text(), FromUtf8(filter));
    // A cancelled dialog returns an empty string, and the path already in the field is kept.
    if (!chosen.isEmpty()) field->setText(chosen);
  });
  return row;
}

// A certificate as the list shows it: the subject (and its organisation), the issuer, the
// validity (marked when it is not valid now), qualified or not, and the token.
QString CertificateCaption(const SigningCertificate& certificate) {
  // Reads as "subject (organisation) – wystawca issuer, ważny od date do date", then any marks,
  // then the place of the key. An empty organisation leaves out its parentheses, and a certificate
  // within its validity gets no mark.
  const CertificateInfo& info = certificate.info;
  QString text = QString::fromStdString(info.subjectName);
  if (!info.organisation.empty()) text += FromUtf8(" (") + QString::fromStdString(info.organisation) + ')';
  text += FromUtf8(" \u2013 wystawca ") + QString::fromStdString(info.issuerName) + FromUtf8(", ważny od ") +
          QString::fromStdString(info.validFrom) + FromUtf8(" do ") + QString::fromStdString(info.validTo);
  if (info.validity == CertificateInfo::Validity::kExpired) text += FromUtf8(" [WYGASŁ]");
  if (info.validity == CertificateInfo::Validity::kNotYetValid) text += FromUtf8(" [JESZCZE NIEWAŻNY]");
  if (info.qualified) text += FromUtf8(", kwalifikowany");
#ifdef _WIN32
  if (certificate.place == kWindowsStorePlace) return text + FromUtf8(", magazyn certyfikatów Windows");
#endif
  return text + FromUtf8(", token \u201E") + QString::fromStdString(certificate.tokenLabel) +
         FromUtf8("\u201D");
}

}  // namespace

// The order matters. Load writes into widgets, so both groups must exist first; the signals are
// connected after Load, so restoring settings does not emit changed(); and the listing comes last
// because it reads the module path Load has just filled in. wayKey is kept as a pointer, not
// copied, so it must outlive this object.
SigningFields::SigningFields(QWidget* parent, bool withAuthorization, const char* wayKey)
    : QObject(parent), wayKey_(wayKey) {
  CreateSigning(parent, withAuthorization);
  CreateGateway(parent);
  Load();
  // authorization_ is null when that way is not offered, hence the check. Switching from one radio
  // button to another toggles both, so changed() is emitted twice for one switch.
  for (QRadioButton* radio : {fromList_, authorization_, pkcs12_, token_})
    if (radio) connect(radio, &QRadioButton::toggled, this, &SigningFields::changed);
  connect(where_, &QComboBox::currentIndexChanged, this, &SigningFields::changed);
  connect(refresh_, &QPushButton::clicked, this, &SigningFields::ListCertificatesAgain);
  ListCertificatesAgain();
}

SigningFields::~SigningFields() = default;  // a list being made is waited for

void SigningFields::ListCertificatesAgain() {
  // A request made while a listing runs is dropped, not queued.
  if (lister_.Running()) return;
  std::vector<std::filesystem::path> modules;
  if (!module_->text().trimmed().isEmpty())
    modules.push_back(PathFromUtf8(module_->text().trimmed().toStdString()));
  // The work gets its own copy of the module paths, so it never touches the widgets while it runs
  // apart from them. A failed listing is turned into an empty list with one problem text, so
  // ShowCertificates runs on failure too and the refresh button does not stay disabled.
  lister_.Start<CertificateList>([modules] { return ListCertificates(modules); },
                                 [this](WorkEnd<CertificateList> listed) {
                                   CertificateList list =
                                       listed.value ? std::move(*listed.value) : CertificateList{};
                                   if (listed.error)
                                     list.problems.push_back(Utf8ToCp1250Lossy(WorkErrorText(listed.error)));
                                   ShowCertificates(std::move(list));
                                 });
  refresh_->setEnabled(false);
  certificate_->clear();
  certificate_->setPlaceholderText(FromUtf8("szukanie certyfikatów..."));
}

void SigningFields::ShowCertificates(CertificateList list) {
  // The one chosen before the list was made again stays chosen while it is there.
  if (certificate_->currentIndex() >= 0) remembered_ = certificate_->currentData().toString();
  // Row i of the combo box must be listed_[i]: DefaultCertificate returns a position in listed_
  // that is used as a row, and FromWindowsStore goes from the row back to the entry. Sorting or
  // filtering only one of them would pick the wrong certificate.
  listed_ = std::move(list.certificates);
  certificate_->clear();
  for (const SigningCertificate& certificate : listed_)
    certificate_->addItem(CertificateCaption(certificate),
                          QString::fromStdString(certificate.info.thumbprint));
  const std::optional<std::size_t> chosen = DefaultCertificate(listed_, remembered_.toStdString());
  // With no default the index is -1, which shows the placeholder text and makes Missing ask for a
  // certificate.
  certificate_->setCurrentIndex(chosen ? static_cast<int>(*chosen) : -1);
  certificate_->setPlaceholderText(listed_.empty() ? FromUtf8("brak \u2013 włóż kartę i odśwież")
                                                   : FromUtf8("wybierz certyfikat"));
  QString problems;
  // The problem texts are in CP1250, which is why the listing's own error is converted to it
  // before being added; here they all become UTF-8, one per line, for the tooltip.
  for (const std::string& problem : list.problems)
    problems += QString::fromStdString(Cp1250ToUtf8(problem)) + '\n';
  certificate_->setToolTip(problems.trimmed());
  // The idle flag is not stored anywhere; fromList_ stands in for it, since SetIdleAndShowGateway
  // enables that button exactly when idle. A listing that ends during a filing therefore leaves
  // the refresh button off.
  refresh_->setEnabled(fromList_->isEnabled());
  emit certificatesListed();
  emit changed();
}

// The radio buttons are exclusive because they share the group box as parent. One made under
// another parent would no longer be unchecked by the rest.
void SigningFields::CreateSigning(QWidget* parent, bool withAuthorization) {
  auto* way = new QGroupBox(FromUtf8("Podpis"), parent);
  auto* form = new QFormLayout(way);
  const auto radio = [way](const char* name, const char* caption) {
    auto* control = new QRadioButton(FromUtf8(caption), way);
    control->setObjectName(QString::fromLatin1(name));
    return control;
  };
  fromList_ = radio("Lista", "Certyfikat z listy");
  certificate_ = new QComboBox(way);
  certificate_->setObjectName(QStringLiteral("Certyfikat"));
  // Together with the minimum length below, this sizes the box for about 28 characters instead of
  // its longest caption, so long certificate names do not widen the dialog.
  certificate_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  certificate_->setMinimumContentsLength(28);
  refresh_ = new QPushButton(FromUtf8("Odśwież"), way);
  refresh_->setObjectName(QStringLiteral("Odswiez"));
  auto* listRow = new QWidget(way);
  auto* listBox = new QHBoxLayout(listRow);
  listBox->setContentsMargins(0, 0, 0, 0);
  listBox->addWidget(certificate_, 1);
  listBox->addWidget(refresh_);
  form->addRow(fromList_);
  form->addRow(FromUtf8("Certyfikat"), listRow);
  // authorization_ and amount_ are made together or both stay null, so a check of one covers the
  // other.
  if (withAuthorization) {
    authorization_ = radio("Autoryzacja", "Dane autoryzujące (podatnik – osoba fizyczna)");
    amount_ = Field(parent, "Kwota", false);
    // Shows the amount while it is being typed and masks it once editing ends.
    amount_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    form->addRow(authorization_);
    form->addRow(FromUtf8("Kwota przychodu"), amount_);
  }
  pkcs12_ = radio("Pkcs12", "Certyfikat w pliku PKCS#12");
  pkcs12File_ = Field(parent, "Plik", false);
  password_ = Field(parent, "Haslo", true);
  token_ = radio("Pkcs11", "Certyfikat na karcie lub w tokenie (PKCS#11)");
  module_ = Field(parent, "Modul", false);
  pin_ = Field(parent, "Pin", true);
  form->addRow(pkcs12_);
  form->addRow(FromUtf8("Plik"), WithBrowse(parent, pkcs12File_, "Plik PKCS#12", "PKCS#12 (*.p12 *.pfx);;*"));
  form->addRow(FromUtf8("Hasło"), password_);
  form->addRow(token_);
  form->addRow(FromUtf8("Biblioteka PKCS#11"),
               WithBrowse(parent, module_, "Biblioteka PKCS#11", "PKCS#11 (*.so *.dll);;*"));
  form->addRow(FromUtf8("PIN karty"), pin_);
  signing_ = way;
}

void SigningFields::CreateGateway(QWidget* parent) {
  auto* where = new QGroupBox(FromUtf8("Bramka"), parent);
  auto* form = new QFormLayout(where);
  where_ = new QComboBox(where);
  where_->setObjectName(QStringLiteral("Bramka"));
  for (const GatewayEntry& entry : kGateways) where_->addItem(FromUtf8(entry.caption));
  address_ = Field(parent, "Adres", false);
  ca_ = Field(parent, "CA", false);
  ca_->setPlaceholderText(FromUtf8("tylko zaufane certyfikaty systemu"));
  form->addRow(FromUtf8("Bramka"), where_);
  form->addRow(FromUtf8("Adres"), address_);
  form->addRow(FromUtf8("Dodatkowy urząd certyfikacji"),
               WithBrowse(parent, ca_, "Certyfikat CA", "PEM (*.pem *.crt);;*"));
  proxy_ = new QComboBox(where);
  proxy_->setObjectName(QStringLiteral("Proxy"));
  proxy_->setEditable(true);
  proxy_->addItem(FromUtf8(kSystemProxy));
  proxy_->addItem(FromUtf8(kNoProxyCaption));
  proxy_->setToolTip(
      FromUtf8("systemowy: ustawienia systemu (zmienna https_proxy); brak: połączenie bezpośrednie; "
               "albo adres http://host:port"));
  form->addRow(FromUtf8("Serwer proxy"), proxy_);
  gateway_ = where;
}

void SigningFields::Load() {
  const QSettings settings = Settings();
  // The numbers are a stored format shared with Save: 0 authorization data, 1 PKCS#12 file, 2
  // token module, 3 list. Anything else, or no value, counts as 0. Where authorization is not
  // offered, 0 gives a null button and PKCS#12 is checked instead, so Way() cannot answer
  // kAuthorization without an amount field.
  const int wayIndex = settings.value(Key(wayKey_), 0).toInt();
  QRadioButton* chosen = wayIndex == 1   ? pkcs12_
                         : wayIndex == 2 ? token_
                         : wayIndex == 3 ? fromList_
                                         : authorization_;
  (chosen ? chosen : pkcs12_)->setChecked(true);
  pkcs12File_->setText(settings.value(Key("pkcs12")).toString());
  module_->setText(settings.value(Key("pkcs11")).toString());
  remembered_ = settings.value(Key("certyfikat")).toString();
  where_->setCurrentIndex(settings.value(Key("bramka"), 0).toInt());
  address_->setText(settings.value(Key("adres")).toString());
  ca_->setText(settings.value(Key("ca")).toString());
  proxy_->setCurrentText(settings.value(Key("proxy"), FromUtf8(kSystemProxy)).toString());
}

// The password, PIN and amount are not written. The stored thumbprint is replaced only when the
// list is the chosen way and a certificate is selected; otherwise the earlier one remains.
void SigningFields::Save() const {
  QSettings settings = Settings();
  settings.setValue(Key(wayKey_), pkcs12_->isChecked()     ? 1
                                  : token_->isChecked()    ? 2
                                  : fromList_->isChecked() ? 3
                                                           : 0);
  // The certificate by its thumbprint (never the PIN).
  if (fromList_->isChecked() && certificate_->currentIndex() >= 0)
    settings.setValue(Key("certyfikat"), certificate_->currentData().toString());
  settings.setValue(Key("pkcs12"), pkcs12File_->text());
  settings.setValue(Key("pkcs11"), module_->text());
  settings.setValue(Key("bramka"), where_->currentIndex());
  // At index 0 the field shows the production address that SetIdleAndShowGateway wrote, not
  // something the user typed, so the stored address is left as it is.
  if (where_->currentIndex() != 0) settings.setValue(Key("adres"), address_->text());
  settings.setValue(Key("ca"), ca_->text());
  // An address with a password never gets here: Options refused it before the filing.
  settings.setValue(Key("proxy"), proxy_->currentText().trimmed());
}

// May be called from a handler of changed(): it only enables widgets and sets the address text,
// and neither is connected to that signal, so it does not loop.
void SigningFields::SetIdleAndShowGateway(bool idle) {
  if (authorization_) amount_->setEnabled(idle && authorization_->isChecked());
  for (QLineEdit* field : {pkcs12File_, password_}) field->setEnabled(idle && pkcs12_->isChecked());
  module_->setEnabled(idle && token_->isChecked());
  // The PIN field serves both the token module and the list, since a listed certificate may sit on
  // a token.
  pin_->setEnabled(idle && (token_->isChecked() || fromList_->isChecked()));
  certificate_->setEnabled(idle && fromList_->isChecked());
  refresh_->setEnabled(idle && fromList_->isChecked() && !lister_.Running());
  for (QWidget* control :
       std::initializer_list<QWidget*>{fromList_, authorization_, pkcs12_, token_, where_, ca_, proxy_})
    if (control) control->setEnabled(idle);
  // The combo box gives -1 when nothing is selected; std::max turns that into row 0, production,
  // instead of reading before the table.
  const std::string setting = kGateways[std::max(0, where_->currentIndex())].setting;
  if (setting == "production")
    address_->setText(
        QString::fromUtf8(kProductionGateway.data(), static_cast<int>(kProductionGateway.size())));
  address_->setEnabled(idle && setting != "production");
}

// The list and the token module both give kPkcs11; callers that must tell them apart ask
// FromList() too.
FilingRecord::Signing SigningFields::Way() const {
  if (pkcs12_->isChecked()) return FilingRecord::Signing::kPkcs12;
  if (token_->isChecked() || fromList_->isChecked()) return FilingRecord::Signing::kPkcs11;
  return FilingRecord::Signing::kAuthorization;
}

bool SigningFields::FromList() const { return fromList_->isChecked(); }

bool SigningFields::FromWindowsStore() const {
#ifdef _WIN32
  // While a new list is being made the combo box is empty but listed_ still holds the old entries;
  // the index is then -1 and the answer is false.
  const int at = certificate_->currentIndex();
  return FromList() && at >= 0 && static_cast<std::size_t>(at) < listed_.size() &&
         listed_[static_cast<std::size_t>(at)].place == kWindowsStorePlace;
#else
  return false;
#endif
}

SigningChoice SigningFields::Choice() const {
  switch (Way()) {
    case FilingRecord::Signing::kPkcs12:
      return {FilingRecord::Signing::kPkcs12, PathFromUtf8(pkcs12File_->text().toStdString()), std::nullopt};
    case FilingRecord::Signing::kPkcs11: {
      // The token of a certificate from the list is found by the certificate; the module
      // named beside is searched too.
      SigningChoice choice{FilingRecord::Signing::kPkcs11,
                           PathFromUtf8(module_->text().trimmed().toStdString()), std::nullopt};
      // Only the list sets a certificate. With the token module chosen it stays empty and the
      // choice carries just the module path.
      if (FromList() && certificate_->currentIndex() >= 0)
        choice.certificate = certificate_->currentData().toString().toStdString();
      return choice;
    }
    default:
      return {};
  }
}

// Reports the first gap only, in the order tested, so a PKCS#12 way with neither file nor password
// asks for the file first. A listed certificate needs no module, and one from the Windows store
// needs no PIN.
QString SigningFields::Missing() const {
  const FilingRecord::Signing way = Way();
  if (way == FilingRecord::Signing::kAuthorization && amount_->text().trimmed().isEmpty())
    return FromUtf8("Podaj kwotę przychodu z zeznania za rok przedostatni.");
  if (way == FilingRecord::Signing::kPkcs12 && pkcs12File_->text().isEmpty())
    return FromUtf8("Wskaż plik PKCS#12.");
  if (way == FilingRecord::Signing::kPkcs12 && password_->text().isEmpty())
    return FromUtf8("Podaj hasło pliku PKCS#12.");
  if (FromList() && certificate_->currentIndex() < 0)
    return FromUtf8(lister_.Running() ? "Lista certyfikatów jest jeszcze przygotowywana."
                                      : "Wybierz certyfikat z listy (brak certyfikatu: włóż kartę i wybierz "
                                        "\u201EOdśwież\u201D).");
  if (way == FilingRecord::Signing::kPkcs11 && !FromList() && module_->text().isEmpty())
    return FromUtf8("Wskaż bibliotekę PKCS#11 karty.");
  if (way == FilingRecord::Signing::kPkcs11 && !FromWindowsStore() && pin_->text().isEmpty())
    return FromUtf8("Podaj PIN karty.");
  return {};
}

FilingOptions SigningFields::Options(std::chrono::seconds wait) const {
  const std::string setting = kGateways[std::max(0, where_->currentIndex())].setting;
  FilingOptions options;
  // The test gateway's address is a setting of its own: the field, else the environment.
  const std::string address = address_->text().trimmed().toStdString();
  const char* testAddress = std::getenv(kTestGatewayVariable);
  // Production passes "production" whatever the field holds. For the other rows a filled address
  // field wins; when it is empty the row's own setting goes through, so "testowa" passes "test"
  // along with the environment variable's value, or "" when that is unset.
  options.gateway = GatewayFromSetting(setting == "production" || address.empty() ? setting : address,
                                       testAddress ? testAddress : "");
  if (!ca_->text().isEmpty()) options.gateway.extraCa = PathFromUtf8(ca_->text().toStdString());
  const QString proxy = proxy_->currentText().trimmed();
  // An empty box counts as "systemowy" and passes an empty string, "brak" passes kNoProxy, and
  // other text goes on as an address. The captions are compared exactly, so "Brak" would be taken
  // for an address.
  options.gateway.proxy = ProxyFromSetting(proxy.isEmpty() || proxy == FromUtf8(kSystemProxy) ? std::string()
                                           : proxy == FromUtf8(kNoProxyCaption) ? std::string(kNoProxy)
                                                                                : proxy.toStdString());
  options.gateway.environmentProxy = ProxyEnvironmentFrom(std::getenv);
  options.wait = wait;
  return options;
}

QLineEdit* SigningFields::SecretField() const {
  switch (Way()) {
    case FilingRecord::Signing::kPkcs12:
      return password_;
    case FilingRecord::Signing::kPkcs11:
      return pin_;
    default:
      // amount_ is not null here, because authorization is the answer only in a dialog that offers
      // it.
      return amount_;
  }
}

// Works once per entry: a second call finds the field empty and returns an empty secret. The field
// is picked by the way checked at this moment, so the way must not change between Choice() and
// this call. For a Windows store certificate the PIN may rightly be empty.
Secret SigningFields::TakeSecret() {
  QLineEdit* field = SecretField();
  std::string text = field->text().toStdString();
  field->clear();
  return Secret::Take(text);
}

}  // namespace vat7
