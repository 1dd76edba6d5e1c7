#pragma once
// "Wysyłka deklaracji": the dialog that files the written declaration with the gateway.
// The user picks the way of signing (authorization data with the income amount, a
// PKCS#12 file with its password, a card or token with its PIN) and the gateway; the
// filing runs on a thread of its own while the dialog shows its steps, and every step
// also goes to the window's history. "Przerwij" (the close button while a filing runs)
// abandons the request under way within a second and closes the dialog once the filing
// ended; what it leaves is what a cut connection leaves. Secrets typed here are taken out
// of their fields when the filing starts, held only for it and never stored; the paths,
// the gateway and the proxy are kept as settings.

#include <QByteArray>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "app/worker.h"

class QPushButton;

namespace vat7 {

class MessageBoxes;
class SigningFields;
class Status;
struct SigningChoice;

// The token to sign with when no slot is chosen and several tokens of the module hold a
// key with its certificate (ListTokens, nothing logged into): the user picks one from
// their list (slot, label, certificate). Leaves choice as it is when a slot is chosen,
// the way of signing is no token, the module cannot be listed or at most one token is a
// candidate; false when the user cancelled.
bool ChooseToken(QWidget* parent, SigningChoice& choice);
struct FilingOptions;
struct FilingOutcome;

class FilingDialog : public BusyDialog {
  Q_OBJECT

 public:
  // dir and xmlName (a bare code page 1250 name): the declaration just written and
  // checked. status: the window's status line and history. messages: the window's
  // message boxes (a test answers them).
  FilingDialog(std::filesystem::path dir, std::string xmlName, Status& status, MessageBoxes& messages,
               QWidget* parent = nullptr);
  // Abandons a filing under way and waits for its end (within a second).
  ~FilingDialog() override;

  bool Running() const { return WorkRunning(); }
  // The outcome's line as the dialog shows it, once a filing ended.
  QString Outcome() const;

  // The longest wait for the receipt while the gateway is still processing.
  static constexpr int kReceiptWaitSeconds = 120;

 signals:
  // A filing (or a receipt's fetch) has ended, whatever its outcome.
  void filingEnded();

 protected:
  // "Przerwij", Esc or the window's close button while a filing runs: Abandon.
  void CloseWhileRunning() override { Abandon(); }

 private:
  struct Run;

  void CreateControls();
  // What the record says of an earlier filing, before anything is sent.
  void ShowEarlierFiling();
  void UpdateEnabled();
  void SendClicked();
  void UpoClicked();
  // False (and says why) when the chosen way lacks something it needs.
  bool InputsComplete();
  // A run with the options of the dialog's fields; none (and says why) for a wrong address.
  std::unique_ptr<Run> NewRun();
  void Start(std::unique_ptr<Run> run);
  void Progress(const QByteArray& cp1250Message);
  // Abandons the filing under way; the dialog closes when it ended.
  void Abandon();
  void Ended(const FilingOutcome* result, const std::string& cp1250Error);

  std::filesystem::path dir_;
  std::string xmlName_;
  Status& status_;
  MessageBoxes& messages_;

  SigningFields* fields_ = nullptr;
  QPushButton* send_ = nullptr;
  QPushButton* upo_ = nullptr;
  QPushButton* close_ = nullptr;

  // Set to abandon the run under way (its requests and its waits).
  std::shared_ptr<std::atomic<bool>> abandon_;
  bool closeWhenEnded_ = false;
  QString outcome_;
};

}  // namespace vat7
