// vat7-cli batch --send: the office's key opened once (its password or PIN read once from
// standard input), then every ready declaration of the month filed through the office's
// filing runner (session/filing/office_filing.h), which sends those never sent and asks the
// receipts of those still being processed, at most four requests at once. Each row
// brought up to date is a history line on standard error; a terminal also shows the
// progress.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <ostream>

#include "cli/batch.h"
#include "cli/filing_commands.h"
#include "cli/gateway_options.h"
#include "cli/progress_bar.h"
#include "cli/secret_input.h"
#include "cli/settings_used.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "filing/errors.h"
#include "filing/signer.h"
#include "session/filing/office_filing.h"

namespace vat7::cli {
namespace {

using Signing = FilingRecord::Signing;

// The key of args, asked for its secret; a person at a terminal gets one more try after a
// wrong password or PIN. Throws SigningError or FilingError (nothing could be read).
std::unique_ptr<Signer> OpenKey(Context& context, const BatchSendArgs& args, Signing signing) {
  const bool byCertificate = args.key.kind == KeyArgs::Kind::kCertificate;
  SigningChoice choice{signing, byCertificate ? std::filesystem::path() : PathFromUtf8(args.key.value),
                       args.key.slot};
  if (byCertificate) {
    choice.certificate = args.key.value;
    // Also on the module the dialogs used, where no p11-kit registers the modules.
    if (const auto usedBefore = Pkcs11ModuleUsedBefore()) choice.key = *usedBefore;
  }
  return OpenSigningKey(choice, PromptedSecret(context), AskAgainAtTerminal(context));
}

bool IsFailure(const RowFiling& filing) {
  return filing.state == RowFiling::State::kRejected || filing.state == RowFiling::State::kFailed;
}

class CliBatchSender : public BatchSender {
 public:
  CliBatchSender(std::shared_ptr<Signer> signer, Signing signing, FilingOptions options)
      : signer_(std::move(signer)), signing_(signing), options_(std::move(options)) {}

  bool File(Context& context, std::vector<BatchRow>& rows) override {
    OfficeFilingRunner::Job job;
    job.mode = OfficeFilingRunner::Mode::kSendAndFetch;
    job.targets = ReadyTargets(rows, context.dir);
    job.signer = signer_;
    job.signing = signing_;
    job.options = options_;
    job.requests = OfficeFilingRunner::kMaxRequests;
    OfficeFilingRunner runner(std::move(job), [this] {
      const std::lock_guard lock(mutex_);
      woken_ = true;
      wake_.notify_one();
    });
    std::optional<ProgressBar> progress;
    if (context.errIsTerminal) progress.emplace(context.err, runner.Count());
    while (!runner.Done()) {
      WaitForUpdates();
      for (OfficeFilingRunner::Update& update : runner.Take()) Show(context, progress, rows, update);
      if (progress) progress->Update(runner.Finished());
    }
    if (progress) progress->Finish();
    // Why it stopped came with the update of the row that met it: said once.
    return runner.Stopped().empty();
  }

 private:
  void WaitForUpdates() {
    std::unique_lock lock(mutex_);
    // The wake-up may come between Done() and the wait: a short bound keeps it from being lost.
    wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return woken_; });
    woken_ = false;
  }

  // The row brought up to date, and its history line, which names the row's folder
  // (between redraws of the progress).
  static void Show(Context& context, std::optional<ProgressBar>& progress, std::vector<BatchRow>& rows,
                   OfficeFilingRunner::Update& update) {
    if (update.row >= rows.size()) return;
    BatchRow& row = rows[update.row];
    const bool failure = IsFailure(update.filing);
    SetRowFiling(row, std::move(update.filing));
    if (update.message.empty()) return;
    if (progress) progress->Finish();
    const std::string text = Utf8ToCp1250Lossy(row.dir + ": " + update.message);
    if (failure)
      context.status.status.ShowError(text);
    else
      context.status.status.ShowStatus(text);
  }

  std::shared_ptr<Signer> signer_;
  Signing signing_;
  FilingOptions options_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
};

std::unique_ptr<BatchSender> OpenSender(Context& context, const BatchSendArgs& args) {
  const Signing signing = args.key.kind == KeyArgs::Kind::kPkcs12File ? Signing::kPkcs12 : Signing::kPkcs11;
  try {
    FilingOptions options = GatewayOptions(args.gateway);
    std::shared_ptr<Signer> signer = OpenKey(context, args, signing);
    if (signer->AsksForPinAtEverySignature()) context.status.status.ShowStatus(Cp(kPinAtEverySignature));
    return std::make_unique<CliBatchSender>(std::move(signer), signing, std::move(options));
  } catch (const FilingError& e) {
    context.status.status.ShowError("! " + std::string(e.what()));
    return nullptr;
  }
}

}  // namespace

BatchFilingHooks BatchFilingHooksOfThisBuild() { return {ReadRowFiling, OpenSender}; }

}  // namespace vat7::cli
