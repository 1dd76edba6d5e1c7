#pragma once
// The office files its month: the ready declarations of the office's rows sent to the
// gateway with one key (the office's qualified certificate, opened once for the run), and
// their receipts asked for, on a few worker threads, at most four requests at once, while
// the thread that started the run (a window's, or vat7-cli batch's) stays free. Each
// declaration goes through the filing flow of filing/filing.h, so its filing record is
// written before its request leaves and after its answer comes: a run killed at any
// point and started again sends nothing twice but the same bytes of a request that may
// have reached the gateway. Qt-free, so that the thread sanitizer build covers it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "filing/filing.h"
#include "filing/record.h"
#include "filing/signer.h"
#include "session/batch_row.h"

namespace vat7 {

// What a ready row's declaration has come to, read from its filing record and receipt
// (BatchRequest::filingState). xmlName: the bare code page 1250 name. Never throws: a
// record that cannot be read is kFailed with the reason.
RowFiling ReadRowFiling(const std::filesystem::path& dir, const std::string& xmlName);

// One declaration of a run: the row it belongs to (the caller's index), its folder and
// its written declaration's bare code page 1250 name.
struct FilingTarget {
  std::size_t row = 0;
  std::filesystem::path dir;
  std::string xmlName;
};

// The targets of the ready rows (folders as base / row.dir), in the rows' order.
std::vector<FilingTarget> ReadyTargets(const std::vector<BatchRow>& rows, const std::filesystem::path& base);

class OfficeFilingRunner {
 public:
  enum class Mode {
    kSend,          // "Wyślij gotowe": each declaration never sent (or whose request got no
                    // answer: the same bytes again) is sent and its receipt asked for; one
                    // filed already, or refused as it stands, is left as it is
    kFetchUpo,      // "Pobierz UPO": the receipt of each declaration sent and still being
                    // processed, or accepted without its receipt on disk
    kSendAndFetch,  // both (vat7-cli batch --send)
  };

  struct Job {
    Mode mode = Mode::kSend;
    std::vector<FilingTarget> targets;
    // kSend, kSendAndFetch: the key every document is signed with, opened already (its
    // password or PIN asked once, before the run); shared by the workers.
    std::shared_ptr<Signer> signer;
    FilingRecord::Signing signing = FilingRecord::Signing::kPkcs12;
    // The gateway, how long each declaration's receipt is waited for from its send, and
    // for the tests the transport and the clock. Its progress is not called.
    FilingOptions options;
    std::size_t requests = 4;  // requests at once, 1 to kMaxRequests
  };

  static constexpr std::size_t kMaxRequests = 4;

  // Whether a run of mode takes a ready row whose filing shows shown (as it was read when
  // the month was prepared or last brought up to date). The run reads each row's files
  // again before it sends or asks (a row left as it is then has nothing to do).
  static bool Takes(Mode mode, RowFiling::State shown);
  // The targets of the ready rows a run of mode takes (folders as base / row.dir), in the
  // rows' order: what the office window offers to send or to fetch.
  static std::vector<FilingTarget> TargetsOf(Mode mode, const std::vector<BatchRow>& rows,
                                             const std::filesystem::path& base);

  // One row brought up to date: its filing as it stands now, and a line for the history
  // (UTF-8, never a secret; empty when there is nothing to say).
  struct Update {
    std::size_t row = 0;
    RowFiling filing;
    std::string message;
  };

  // Starts at once. notify is called on a worker each time updates come to wait; it must
  // only post a wake-up to the taking thread.
  OfficeFilingRunner(Job job, std::function<void()> notify);
  // Cancels, abandoning the requests under way at once, and waits for their end; nothing
  // is left half-written.
  ~OfficeFilingRunner();
  OfficeFilingRunner(const OfficeFilingRunner&) = delete;
  OfficeFilingRunner& operator=(const OfficeFilingRunner&) = delete;

  // Nothing new is sent or asked; a request under way that has not ended kAbandonAfter
  // later is abandoned (as a cut connection: its row keeps what its files say), so that
  // all have ended within a second; their rows come.
  void Cancel();
  static constexpr std::chrono::milliseconds kAbandonAfter{700};

  // The updates that wait, in the order they came.
  std::vector<Update> Take();

  std::size_t Count() const;     // the targets
  std::size_t Finished() const;  // targets with nothing more to do in this run
  // Every target finished (or the run stopped) and every update taken.
  bool Done() const;
  // Why the run stopped before its end for a cause all the rows share (the key refused,
  // the gateway unreachable or not trusted), UTF-8, said once; empty when it did not.
  std::string Stopped() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vat7
