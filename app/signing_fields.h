#pragma once
// The fields of the filing dialogs that choose how a document is signed and where it
// goes: the way of signing (a certificate picked from the list of those this machine can
// sign with, authorization data with the income amount, a PKCS#12 file with its password,
// a card or token's module with its PIN) and the gateway with an optional CA file and the
// proxy ("systemowy", "brak" or an address). The list is made on a thread of its own
// (tokens may answer slowly); the certificate picked is kept by its thumbprint.
// The single declaration's dialog offers every way; the office's run only the two keys.
// The paths, the gateway and the proxy are kept as the user's settings; a secret never is,
// and is taken out of its field when it is used (a proxy address with a password is
// refused: such an address belongs in the environment).

#include <QObject>
#include <QString>
#include <vector>

#include "app/worker.h"
#include "filing/certificates.h"
#include "filing/document_maker.h"
#include "filing/filing.h"
#include "filing/secret.h"

class QComboBox;
class QLineEdit;
class QPushButton;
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
  ~SigningFields() override;

  // The group boxes "Podpis" and "Bramka" (with the proxy), to be laid out by the dialog.
  QWidget* SigningBox() const { return signing_; }
  QWidget* GatewayBox() const { return gateway_; }

  void Load();
  void Save() const;
  // Enables the fields of the chosen way when idle, none while a filing runs, and shows
  // the chosen gateway's address: the production one is written into the address field,
  // which only another gateway lets the user edit.
  void SetIdleAndShowGateway(bool idle);

  FilingRecord::Signing Way() const;
  // Whether the chosen way is a certificate from the list (Way() then says kPkcs11).
  bool FromList() const;
  // Whether the certificate chosen from the list is one of the Windows store: its key's
  // provider asks for the PIN in its own window, the PIN field is not needed.
  bool FromWindowsStore() const;
  // Lists the certificates anew (the "Odśwież" button); certificatesListed when done.
  void ListCertificatesAgain();
  // Whether the list is being made.
  bool Listing() const { return lister_.Running(); }
  // The key chosen (file or module, or the certificate by its thumbprint); for
  // authorization data only the way.
  SigningChoice Choice() const;
  // What is missing for the chosen way (a sentence for a message box); empty when nothing.
  QString Missing() const;
  // The gateway and proxy chosen, with the environment's test gateway and proxy
  // variables read now; throws FilingError for a wrong address (or a proxy address with a
  // password). wait: the receipt's.
  FilingOptions Options(std::chrono::seconds wait) const;
  // The secret of the chosen way, taken out of its field (the field is emptied).
  Secret TakeSecret();
  // The field of the chosen way's secret (to be asked again).
  QLineEdit* SecretField() const;

 signals:
  // The way or the gateway changed.
  void changed();
  // The list of certificates was made (again).
  void certificatesListed();

 private:
  void CreateSigning(QWidget* parent, bool withAuthorization);
  void CreateGateway(QWidget* parent);
  void ShowCertificates(CertificateList list);

  const char* wayKey_;
  QWidget* signing_ = nullptr;
  QWidget* gateway_ = nullptr;
  QRadioButton* fromList_ = nullptr;
  QComboBox* certificate_ = nullptr;  // each item's data: its thumbprint
  QPushButton* refresh_ = nullptr;
  std::vector<SigningCertificate> listed_;
  QString remembered_;                     // the thumbprint kept in the settings
  Worker lister_{this};                    // makes the list of certificates
  QRadioButton* authorization_ = nullptr;  // none when not offered
  QRadioButton* pkcs12_ = nullptr;
  QRadioButton* token_ = nullptr;
  QLineEdit* amount_ = nullptr;
  QLineEdit* pkcs12File_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* module_ = nullptr;
  QLineEdit* pin_ = nullptr;
  QComboBox* where_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* ca_ = nullptr;
  QComboBox* proxy_ = nullptr;  // editable: "systemowy", "brak" or an address
};

}  // namespace vat7
