#pragma once
// "Wysyłka deklaracji": the dialog that files the written declaration with the gateway.
// The user picks the way of signing (authorization data with the income amount, a
// PKCS#12 file with its password, a card or token with its PIN) and the gateway; the
// filing runs on a thread of its own while the dialog shows its steps, and every step
// also goes to the window's history. Secrets typed here are taken out of their fields
// when the filing starts, held only for it and never stored; the paths and the gateway
// are kept as settings.

#include <QByteArray>
#include <QDialog>
#include <filesystem>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QThread;

namespace vat7 {

class MessageBoxes;
class Status;
struct FilingOptions;
struct FilingResult;

class FilingDialog : public QDialog {
  Q_OBJECT

 public:
  // dir and xmlName (a bare code page 1250 name): the declaration just written and
  // checked. status: the window's status line and history. messages: the window's
  // message boxes (a test answers them).
  FilingDialog(std::filesystem::path dir, std::string xmlName, Status& status, MessageBoxes& messages,
               QWidget* parent = nullptr);
  // Waits for a filing under way: a request is never left half-done.
  ~FilingDialog() override;

  bool Running() const { return worker_ != nullptr; }
  // The outcome's line as the dialog shows it, once a filing ended.
  QString Outcome() const;

  // The longest wait for the receipt while the gateway is still processing.
  static constexpr int kReceiptWaitSeconds = 120;

 signals:
  // A filing (or a receipt's fetch) has ended, whatever its outcome.
  void filingEnded();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Run;

  void CreateControls();
  QWidget* CreateSigning();
  QWidget* CreateGateway();
  void LoadSettings();
  // What the record says of an earlier filing, before anything is sent.
  void ShowEarlierFiling();
  void UpdateEnabled();
  void SendClicked();
  void UpoClicked();
  // False (and says why) when the chosen way lacks something it needs.
  bool InputsComplete();
  // The gateway and the options of a run; throws FilingError for a wrong address.
  FilingOptions Options();
  // A run with the options of the dialog's fields; none (and says why) for a wrong address.
  std::unique_ptr<Run> NewRun();
  void Start(std::unique_ptr<Run> run);
  void Progress(const QByteArray& cp1250Message);
  void Ended(const FilingResult* result, const QByteArray& cp1250Error);
  void SaveSettings() const;

  std::filesystem::path dir_;
  std::string xmlName_;
  Status& status_;
  MessageBoxes& messages_;

  QRadioButton* authorization_ = nullptr;
  QRadioButton* pkcs12_ = nullptr;
  QRadioButton* token_ = nullptr;
  QLineEdit* amount_ = nullptr;
  QLineEdit* pkcs12File_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLineEdit* module_ = nullptr;
  QLineEdit* slot_ = nullptr;
  QLineEdit* pin_ = nullptr;
  QComboBox* gateway_ = nullptr;
  QLineEdit* address_ = nullptr;
  QLineEdit* ca_ = nullptr;
  QLabel* step_ = nullptr;
  QProgressBar* busy_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* upo_ = nullptr;
  QPushButton* close_ = nullptr;

  QThread* worker_ = nullptr;
  QString outcome_;
};

}  // namespace vat7
