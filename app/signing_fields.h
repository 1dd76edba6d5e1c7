#pragma once
// The fields of the filing dialogs that choose how a document is signed and where it
// goes: the way of signing (authorization data with the income amount, a PKCS#12 file with
// its password, a card or token with its PIN) and the gateway with an optional CA file and
// the proxy ("systemowy", "brak" or an address).
// The single declaration's dialog offers every way; the office's run only the two keys.
// The paths, the gateway and the proxy are kept as the user's settings; a secret never is,
// and is taken out of its field when it is used (a proxy address with a password is
// refused: such an address belongs in the environment).

#include <QObject>
#include <QString>

#include "filing/document_maker.h"
#include "filing/filing.h"
#include "filing/secret.h"

class QComboBox;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace vat7 {

class SigningFields : public QObject {
  Q_OBJECT

 public:
  // The fields are made as children of parent; withAuthorization offers authorization
  // data too. wayKey: the setting the chosen way is kept under (each dialog its own; the
  // paths and the gateway are shared).
  SigningFields(QWidget* parent, bool withAuthorization, const char* wayKey);

  // The group boxes "Podpis" and "Bramka" (with the proxy), to be laid out by the dialog.
  QWidget* SigningBox() const { return signing_; }
  QWidget* GatewayBox() const { return gateway_; }

  void Load();
  void Save() const;
  // Enables the fields of the chosen way when idle, none while a filing runs.
  void SetIdle(bool idle);

  FilingRecord::Signing Way() const;
  // The key chosen (file or module, and slot); for authorization data only the way.
  SigningChoice Choice() const;
  // What is missing for the chosen way (a sentence for a message box); empty when nothing.
  QString Missing() const;
  // The gateway and proxy chosen; throws FilingError for a wrong address (or a proxy
  // address with a password). wait: the receipt's.
  FilingOptions Options(std::chrono::seconds wait) const;
  // The secret of the chosen way, taken out of its field (the field is emptied).
  Secret TakeSecret();
  // The field of the chosen way's secret (to be asked again).
  QLineEdit* SecretField() const;

 signals:
  // The way or the gateway changed.
  void changed();

 private:
  void CreateSigning(QWidget* parent, bool withAuthorization);
  void CreateGateway(QWidget* parent);

  const char* wayKey_;
  QWidget* signing_ = nullptr;
  QWidget* gateway_ = nullptr;
  QRadioButton* authorization_ = nullptr;  // none when not offered
  QRadioButton* pkcs12_ = nullptr;
  QRadioButton* token_ = nullptr;
  QLineEdit* amount_ = nullptr;
  QLineEdit* pkcs12File_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* module_ = nullptr;
  QLineEdit* slot_ = nullptr;
  QLineEdit* pin_ = nullptr;
  QComboBox* where_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* ca_ = nullptr;
  QComboBox* proxy_ = nullptr;  // editable: "systemowy", "brak" or an address
};

}  // namespace vat7
