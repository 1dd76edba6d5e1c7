#pragma once
// The filing of one written declaration: the record checked, the document sent to the
// gateway, the receipt (UPO) asked for until it comes or the wait ends, the record kept
// up to date at every step and the receipt saved beside the declaration. The window's
// dialog and vat7-cli's send and upo run this; they rebuild and check the declaration
// first and supply the way of signing.
//
// Order of writes, so that nothing is lost and nothing claimed: the record says "being
// sent" (and a signed document is kept) before the first byte goes out; it says what the
// gateway answered only after an answer came; on status 200 the record names the
// receipt before the receipt is written. A request that may have reached the gateway is
// repeated with the same bytes, never made anew.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "filing/https.h"
#include "filing/outcome.h"
#include "filing/record.h"
#include "filing/upo.h"

namespace vat7 {

// One SOAP exchange with the gateway (PostSoap unless a test puts in its own).
using Transport =
    std::function<std::string(const Gateway& gateway, std::string_view soapAction, std::string_view body)>;

// The time the flow reads (for the record) and its waits; tests put in their own so they
// never wait.
struct FilingClock {
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
  std::function<void(std::chrono::milliseconds)> sleep;  // empty: std::this_thread::sleep_for
};

struct FilingOptions {
  Gateway gateway;
  // How long to keep asking for the receipt while the gateway is still processing.
  std::chrono::seconds wait{120};
  // Send anew although the record shows an earlier filing of this declaration (vat7-cli's
  // --again, the dialog's "Yes" to its question).
  bool sendAnew = false;
  // SendDeclaration returns as soon as the gateway answered the send, without waiting
  // for the receipt: kProcessing with the reference number while the gateway processes
  // it (the caller asks later, FetchUpo), kRejected when the send's answer refuses it;
  // only an answer that says the receipt is there has it asked for at once. For a caller
  // that keeps its own schedule of the questions (UpoWaitAfter), such as an office's run.
  bool returnAfterSend = false;
  Transport transport;  // empty: PostSoap
  FilingClock clock;
  // Each step as one code page 1250 line for the status line and the history
  // ("Wysłano ...", "Oczekiwanie na UPO ...").
  std::function<void(const std::string& cp1250Message)> progress;
};

// The declaration to send.
struct FilingDocument {
  std::filesystem::path dir;
  std::string xmlName;  // the written declaration, a bare code page 1250 name in dir
  FilingRecord::Signing signing = FilingRecord::Signing::kAuthorization;
  // Makes the document to send from the declaration's bytes (UTF-8 XML): adds the
  // authorization data or signs it. Called at most once and only when a new document
  // must be made (never for a receipt of an earlier filing, never to repeat a request
  // that may have reached the gateway), so the caller may ask for the secret inside it.
  // Throws what signing throws (SigningError, FilingError).
  std::function<std::string(const std::string& declarationUtf8)> prepare;
};

struct FilingResult {
  enum class Outcome {
    kAccepted,    // status 200: the receipt saved (upoFile)
    kProcessing,  // still 3xx when the wait ended: ask again later (FetchUpo)
    kRejected,    // 4xx: the gateway refused the document
    kFailed,      // any other end: 1xx after the retries, an unknown status, an answer
                  // without a reference number, the record not saved (recordError)
    // status 200, but the receipt does not count (mismatch): another reference number,
    // not accepted, its signature broken, or no receipt at all; kept aside as upoFile
    // (MismatchedUpoFileName), never as the receipt
    kReceiptMismatch,
  };
  Outcome outcome = Outcome::kFailed;
  std::string refId;
  int status = 0;
  std::string statusText;  // the gateway's own text, UTF-8
  std::string meaning;     // what the status means (StatusMeaning), code page 1250
  std::optional<UpoSummary> upo;
  std::string upoFile;        // the receipt's name (code page 1250) once saved
  bool alreadyFiled = false;  // SendDeclaration found an earlier filing and asked its receipt
  std::string upoSigner;      // the receipt signer's name (its certificate's CN), UTF-8
  std::string mismatch;       // kReceiptMismatch: why the receipt does not count, UTF-8
  // The gateway's answer (refId) came but the record could not be saved: why, code page
  // 1250. The reference number is still in the result for the caller to show.
  std::string recordError;
};

// A receipt counts (kAccepted) only when its NumerReferencyjny is the record's (or the
// send was answered as a duplicate, whose receipt is the original's), its Przyjeto is
// true and its own signature is intact (CheckReceiptSignature). Every text of the gateway
// (status text, SOAP fault, the receipt's fields) of a filing with authorization data has
// the amount hidden (HideAmounts) before it is shown or kept.
//
// Once any byte of a send may have left, the record stays "being sent" with the kept
// signed document whatever the answer turns out to be (unreadable, empty, a SOAP fault,
// cut, without a reference number): only a readable answer with a reference number
// changes it. One filing of a declaration runs at a time (FilingLock, taken before the
// secret is asked).
//
// Sends the declaration and waits for its receipt. A declaration whose earlier filing
// stands (EarlierFilingStands) is not sent again unless options.sendAnew: its
// receipt is asked for instead (alreadyFiled). A record left "being sent" (no answer came,
// the request may have reached the gateway) makes the same document be sent again: the
// kept signed bytes, or for authorization data the same document made again; when the
// declaration changed since, only with sendAnew. Throws NetworkError when no answer came
// (the record then says "being sent" if the request may have reached the gateway, and is
// as it was before otherwise), FilingError for a SOAP fault or a malformed answer,
// SigningError from prepare, IoError when the declaration cannot be read or a file cannot
// be written (never a receipt without its record).
FilingResult SendDeclaration(const FilingDocument& document, const FilingOptions& options);

// The one rule of a filing that stands: the gateway answered it with a reference number and
// did not reject it (a 4xx). Such a declaration is filed anew only when its user says so.
bool EarlierFilingStands(const FilingRecord& record);

// The result as the values of a filing's outcome (filing/outcome.h), for its words.
FilingOutcome OutcomeOf(const FilingResult& result);

// An earlier filing as its record says it, for its words (kEarlierNote, kEarlierQuestion).
FilingOutcome EarlierOutcome(const FilingRecord& record);

// Asks for the receipt of a declaration already sent (its record's reference number),
// until it comes or options.wait ends; saves it as SendDeclaration does. Throws
// FilingError when the declaration has no reference number.
FilingResult FetchUpo(const std::filesystem::path& dir, std::string_view xmlName,
                      const FilingOptions& options);

// The schedule of the questions for the receipt: the first one this long after the send;
// while the gateway is still processing, each wait is twice the one before, up to the
// longest. FetchUpo with a wait of 0 asks exactly once, at once.
inline constexpr std::chrono::milliseconds kFirstUpoWait{1500};
inline constexpr std::chrono::milliseconds kLongestUpoWait{30000};
// The wait before the next question after one that came previous after the one before it
// (0 for a first question asked at once).
std::chrono::milliseconds UpoWaitAfter(std::chrono::milliseconds previous);

// Why a receipt does not count for the filing record (the rules above), UTF-8; empty
// when it counts. summary: the receipt as ReadUpo read it, nullopt when it could not be
// read (unreadable says why).
std::string ReceiptMismatch(const FilingRecord& record, const std::optional<UpoSummary>& summary,
                            const ReceiptSignature& signature, const std::string& unreadable);

// Readies the libraries of the flow for filings on several threads at once: called once
// on the thread that starts them, before they start.
void PrepareFilingThreads();

// The SHA-256 of bytes, lower-case hexadecimal.
std::string Sha256Hex(std::string_view bytes);

// How many times a 1xx "please resend" answer, and a request that may have reached the
// gateway without an answer, is repeated before the flow gives up.
inline constexpr int kResendAttempts = 3;

}  // namespace vat7
