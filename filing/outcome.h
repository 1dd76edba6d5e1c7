#pragma once
// What a filing came to, as values: the state a declaration's filing is in, the gateway's
// status and reference number, the receipt, or why nothing was sent. Its words are made
// here, in one place (FilingWords), for every place that shows them: vat7-cli's status
// line, the window's dialog, the office's history and the rows' column "wysyłka" (and so
// the CSV file). Callers that must know what happened read the values, never the words.
// Built with every configuration (it needs no library of the network or the keys), so
// that the rows of the office's month have it also where filing is not built.

#include <string>
#include <vector>

namespace vat7 {

// Why a written declaration may not be filed: nothing was sent.
struct SendRefusal {
  enum class Reason {
    kNone,        // it may be filed
    kNotWritten,  // the rebuild wrote no file
    kSchema,      // the schema rejects the file, or could not check it (schema says which)
    kBuildError,  // the build showed an error
  };
  Reason reason = Reason::kNone;
  std::string schema;  // kSchema: the verdict as the status line says it, code page 1250

  bool Refused() const { return reason != Reason::kNone; }
};

// The receipt (UPO) a filing saved, or kept aside as one that does not count.
struct FilingReceipt {
  std::string file;      // its bare name beside the declaration, code page 1250; empty: none
  std::string signer;    // the name of whoever signed it (its certificate's CN), UTF-8
  std::string digest;    // the document's digest it names, UTF-8
  bool accepted = true;  // it says the document was accepted
};

struct FilingOutcome {
  enum class State {
    kNone,        // nothing to file: the row is not ready, or filing is not known here
    kRefused,     // not sent, for the refusal's reason
    kNotSent,     // ready, never sent (or sent and refused before the declaration changed)
    kSending,     // a request went out and no answer came: it is sent again, same bytes
    kProcessing,  // sent, the gateway is processing it: its receipt is asked for later
    kAccepted,    // status 200: the receipt is saved beside the declaration
    kRejected,    // the gateway refused the document (4xx)
    kFailed,      // the filing ended with an error: detail, a receipt that does not count
                  // (mismatch), or the gateway's last status
  };
  State state = State::kNone;
  int status = 0;          // the gateway's last status, 0 before any answer
  std::string statusText;  // the gateway's own text of it, UTF-8
  std::string refId;       // the reference number, empty before the gateway gave one
  std::string received;    // kAccepted: when the gateway received the document (its receipt)
  // kFailed: what failed.
  enum class Failure {
    kError,    // an error ended it: detail says which
    kAnswer,   // the gateway's answer (its last status) ended it
    kReceipt,  // a receipt came that does not count: mismatch says why
  };
  Failure failure = Failure::kError;
  // The reason of a refusal by the gateway (its text), or of a failure in the words of
  // kFailure (an error's own text), UTF-8; never a secret.
  std::string detail;
  FilingReceipt receipt;
  // kReceipt: why the receipt does not count (another reference number, not accepted, its
  // signature broken), UTF-8; receipt.file is where it was kept aside.
  std::string mismatch;
  // The gateway's answer came but the record could not be saved: why, code page 1250.
  std::string recordError;
  bool alreadyFiled = false;  // an earlier filing was found and its receipt asked for
  std::string time;           // of an earlier filing: its record's last change
  SendRefusal refusal;        // kRefused
};

// The places that show an outcome; each has its words and its encoding.
enum class FilingWording {
  kCommandLine,      // vat7-cli send and upo: the status line, code page 1250
  kDialog,           // the window's dialog "Wysyłka deklaracji": its status line, code page 1250
  kDialogStep,       // the same as the dialog shows it, "! " and all, code page 1250
  kEarlierNote,      // an earlier filing, before anything is sent, code page 1250
  kEarlierQuestion,  // the question whether to file it anew, code page 1250
  kOfficeAfterSend,  // the office's history after a send, UTF-8
  kOfficeLine,       // the office's history after a question or a look at the files, UTF-8
  kRowColumn,        // the row's column "wysyłka" (the table and the CSV file), UTF-8
  kFailure,          // a failure's reason (kFailed) as a row keeps it in detail, UTF-8
};

// One line of words: an error is shown as one (the status line's "! " is its caller's).
struct FilingLine {
  bool error = false;
  std::string text;
};

// The words of an outcome at a place, in the order they are shown: none when there is
// nothing to say; vat7-cli's status line may have two (a record not saved, then the
// outcome), every other place one. A refusal (kRefused) has the same words everywhere:
// "Nic nie wysłano: " and its reason, code page 1250.
std::vector<FilingLine> FilingWords(const FilingOutcome& outcome, FilingWording where);

}  // namespace vat7
