#pragma once
// The office window's question before a filing run: for "Wyślij gotowe" the one key every
// declaration of the run is signed with (a PKCS#12 file or a card or token, its password
// or PIN asked here once for the whole run) and the gateway; for "Pobierz UPO" only the
// gateway. The key is opened on a thread of its own while the dialog waits; a password or
// PIN the key refuses is asked once more, then the dialog ends without a key, as it does
// for an expired certificate or a key that cannot be opened (said once in a message box).
// The secret is taken out of its field when the key is opened and goes with the opening.

#include <chrono>
#include <cstddef>
#include <memory>

#include "app/worker.h"
#include "filing/filing.h"
#include "filing/record.h"
#include "filing/signer.h"

class QPushButton;

namespace vat7 {

class MessageBoxes;
class SigningFields;

class OfficeSendDialog : public BusyDialog {
  Q_OBJECT

 public:
  enum class Mode { kSend, kFetchUpo };

  // count: the declarations of the run; wait: how long each receipt is waited for.
  OfficeSendDialog(Mode mode, std::size_t count, std::chrono::seconds wait, MessageBoxes& messages,
                   QWidget* parent = nullptr);
  // Waits for a key being opened.
  ~OfficeSendDialog() override;

  // Once accepted: the gateway, and for kSend the key opened and its kind.
  const FilingOptions& Options() const { return options_; }
  std::shared_ptr<Signer> TakeSigner() { return std::move(signer_); }
  FilingRecord::Signing Signing() const { return signing_; }
  bool Opening() const { return WorkRunning(); }

 private:
  void GoClicked();
  void OpenKey();
  void KeyOpened(WorkEnd<std::shared_ptr<Signer>> opened);
  void SetIdle(bool idle);

  Mode mode_;
  std::chrono::seconds wait_;
  MessageBoxes& messages_;
  SigningFields* fields_ = nullptr;
  QPushButton* go_ = nullptr;
  QPushButton* cancel_ = nullptr;

  bool askedAgain_ = false;
  FilingOptions options_;
  std::shared_ptr<Signer> signer_;
  FilingRecord::Signing signing_ = FilingRecord::Signing::kPkcs12;
};

}  // namespace vat7
