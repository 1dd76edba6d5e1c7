/*
 * Turns a finished or pending FilingOutcome into Polish text for each place that shows it: the
 * command line, a dialog, the office's history and a row's column. FilingWords is the way in; it
 * deals with a refusal first, then picks a helper by FilingWording. CommandLineWords, DialogWords
 * and EarlierWords build code page 1250 text, while FailureWords, OfficeWords and ColumnWords
 * build UTF-8, so a field must be converted for the helper that quotes it. The helpers only read
 * the outcome and keep no state between calls.
 */
#include "filing/outcome.h"

#include "common/cp1250.h"
#include "filing/gateway_status.h"

namespace vat7 {
namespace {

using State = FilingOutcome::State;
using Failure = FilingOutcome::Failure;

// Code page 1250. The schema text is appended as it stands, so it must already be in that code
// page; kNone falls through to the empty string.
std::string RefusalWords(const SendRefusal& refusal) {
  switch (refusal.reason) {
    case SendRefusal::Reason::kNone:
      break;
    case SendRefusal::Reason::kNotWritten:
      return Cp("Nic nie wysłano: deklaracja nie została zapisana");
    case SendRefusal::Reason::kSchema:
      return Cp("Nic nie wysłano: ") + refusal.schema;
    case SendRefusal::Reason::kBuildError:
      return Cp("Nic nie wysłano: budowa deklaracji zakończyła się błędem");
  }
  return {};
}

// The gateway's status with its meaning and its own text, code page 1250: "status 200:
// meaning - text" (capitalised for vat7-cli).
std::string SaidCp(const FilingOutcome& outcome, const char* status) {
  // statusText is UTF-8 and is converted here, while the meaning is already code page 1250. With
  // an empty statusText the " - " goes too, leaving "status 200: meaning".
  return Cp(status) + std::to_string(outcome.status) + ": " + StatusMeaning(outcome.status) +
         (outcome.statusText.empty() ? "" : " - " + Utf8ToCp1250Lossy(outcome.statusText));
}

// The same in UTF-8 as the office says it: "200 meaning (text)".
std::string StatusWords(int status, const std::string& statusText) {
  // The conversions run opposite to SaidCp's: here the meaning is converted and statusText goes in
  // unchanged.
  return std::to_string(status) + " " + Cp1250ToUtf8(StatusMeaning(status)) +
         (statusText.empty() ? "" : " (" + statusText + ")");
}

// Both tests are needed: failure counts only under kFailed, and this file consults it in no other
// state.
bool Mismatched(const FilingOutcome& outcome) {
  return outcome.state == State::kFailed && outcome.failure == Failure::kReceipt;
}

std::vector<FilingLine> CommandLineWords(const FilingOutcome& outcome) {
  std::vector<FilingLine> lines;
  // The record error gets a line of its own ahead of the result, so a filing can give two lines,
  // and an accepted one can still carry an error line.
  if (!outcome.recordError.empty())
    lines.push_back({true, Cp("Numer referencyjny ") + outcome.refId + Cp(" nie trafił do zapisu wysyłki: ") +
                               outcome.recordError});
  const FilingReceipt& receipt = outcome.receipt;
  const std::string said = SaidCp(outcome, "Status ");
  // The state and receipt.accepted are separate facts: a UPO can be saved for a document that was
  // not accepted. Here that only adds a note and the line stays a non-error; DialogWords marks the
  // same case as an error.
  if (outcome.state == State::kAccepted)
    lines.push_back(
        {false, Cp("UPO zapisane w \"") + receipt.file + "\"" +
                    (receipt.signer.empty() ? "" : Cp(", podpisał: ") + Utf8ToCp1250Lossy(receipt.signer)) +
                    (receipt.accepted ? "" : Cp(" (dokument nie przyjęty)"))});
  else if (Mismatched(outcome))
    lines.push_back(
        {true,
         Cp("UPO niezgodne: ") + Utf8ToCp1250Lossy(outcome.mismatch) +
             (receipt.digest.empty() ? ""
                                     : Cp("; skrót dokumentu w UPO: ") + Utf8ToCp1250Lossy(receipt.digest)) +
             (receipt.signer.empty() ? "" : Cp("; podpisał: ") + Utf8ToCp1250Lossy(receipt.signer)) +
             Cp("; zapisane osobno w \"") + receipt.file + "\""});
  else if (outcome.state == State::kProcessing)
    lines.push_back({false, said + Cp("; UPO później: vat7-cli upo")});
  else
    lines.push_back({true, said});
  return lines;
}

// Same cases as CommandLineWords, but folded into a single line, with the reference number put in
// brackets at the end when there is one.
FilingLine DialogWords(const FilingOutcome& outcome) {
  const FilingReceipt& receipt = outcome.receipt;
  const std::string ref = outcome.refId.empty() ? std::string() : Cp(" (nr ref. ") + outcome.refId + ")";
  const std::string said = SaidCp(outcome, "status ");
  if (outcome.state == State::kAccepted) {
    if (!receipt.accepted)
      return {true, Cp("UPO zapisane w \"") + receipt.file + Cp("\", dokument nie przyjęty") + ref};
    return {false,
            Cp("UPO zapisane w \"") + receipt.file + "\"" +
                (receipt.signer.empty() ? "" : Cp(", podpisał: ") + Utf8ToCp1250Lossy(receipt.signer)) + ref};
  }
  if (Mismatched(outcome))
    return {true, Cp("UPO niezgodne: ") + Utf8ToCp1250Lossy(outcome.mismatch) +
                      (receipt.digest.empty()
                           ? ""
                           : Cp("; skrót dokumentu w UPO: ") + Utf8ToCp1250Lossy(receipt.digest)) +
                      Cp("; zapisane osobno w \"") + receipt.file + "\"" + ref};
  if (outcome.state == State::kProcessing)
    return {false, Cp("UPO jeszcze nie gotowe (") + said + Cp("); pobierz je później") + ref};
  // recordError is already code page 1250 and goes in unconverted; FailureWords has to convert the
  // same field.
  const std::string lost = outcome.recordError.empty()
                               ? std::string()
                               : Cp("; numer referencyjny ") + outcome.refId +
                                     Cp(" nie trafił do zapisu wysyłki: ") + outcome.recordError;
  return {true, said + ref + lost};
}

// "time, nr ref. X, status N" of an earlier filing, code page 1250.
std::string EarlierWords(const FilingOutcome& outcome) {
  // Plain ASCII literals such as ", status " need no Cp, since their bytes are the same in both
  // encodings.
  return outcome.time + Cp(", nr ref. ") + outcome.refId + ", status " + std::to_string(outcome.status);
}

// What failed, as a row says it (UTF-8).
std::string FailureWords(const FilingOutcome& outcome) {
  switch (outcome.failure) {
    case Failure::kError:
      return outcome.detail;
    case Failure::kReceipt:
      // The digest follows in brackets only when the receipt gave one, so the text may end right
      // after the mismatch.
      return "UPO niezgodne: " + outcome.mismatch +
             (outcome.receipt.digest.empty() ? ""
                                             : " (skrót dokumentu w UPO: " + outcome.receipt.digest + ")");
    case Failure::kAnswer:
      return StatusWords(outcome.status, outcome.statusText) +
             (outcome.recordError.empty()
                  ? ""
                  : "; numer referencyjny " + outcome.refId +
                        " nie trafił do zapisu wysyłki: " + Cp1250ToUtf8(outcome.recordError));
  }
  // Reached for a failure value without a case above; ColumnWords then shows "błąd wysyłki" with
  // no colon after it.
  return {};
}

// The office's history line; empty when there is nothing to say.
std::string OfficeWords(const FilingOutcome& outcome, bool afterSend) {
  const std::string status = StatusWords(outcome.status, "");
  switch (outcome.state) {
    case State::kAccepted:
      return "Przyjęta: zapisano UPO, wpłynęło " + outcome.received;
    case State::kRejected:
      // The bracketed part is outcome.detail here, not statusText: status 401 with detail "x"
      // reads "401 meaning (x)".
      return "Odrzucona przez bramkę: " + StatusWords(outcome.status, outcome.detail);
    case State::kProcessing:
      // Straight after sending, the line gives the reference number; a later look at the same
      // state says only that it is being processed.
      return afterSend ? "Wysłano, numer referencyjny " + outcome.refId + ": " + status
                       : "W przetwarzaniu: " + status;
    case State::kFailed:
      // The receipt text already opens with "UPO niezgodne", so it takes no "Błąd wysyłki" prefix.
      return outcome.failure == Failure::kReceipt ? FailureWords(outcome)
                                                  : "Błąd wysyłki: " + FailureWords(outcome);
    // kNone, kRefused, kNotSent and kSending end here, and FilingWords turns the empty text into
    // no line.
    default:
      return "";
  }
}

// The column "wysyłka"; empty for a row with nothing to file.
std::string ColumnWords(const FilingOutcome& outcome) {
  // A status of 0 or less is left out instead of being shown as "(0)". An outcome rejected with
  // status 401 and detail "x" becomes "odrzucona (401): x"; with no detail it stops at "odrzucona
  // (401)".
  const std::string status = outcome.status > 0 ? " (" + std::to_string(outcome.status) + ")" : "";
  const auto reason = [](const std::string& text) { return text.empty() ? "" : ": " + text; };
  switch (outcome.state) {
    case State::kNone:
    case State::kRefused:
      return "";
    case State::kNotSent:
      return "niewysłana" + reason(outcome.detail);
    case State::kSending:
      return "wysłana, bez odpowiedzi bramki" + reason(outcome.detail);
    case State::kProcessing:
      return "wysłana, czeka na UPO" + status;
    case State::kAccepted:
      return "przyjęta" + status;
    case State::kRejected:
      return "odrzucona" + status + reason(outcome.detail);
    case State::kFailed:
      return "błąd wysyłki" + reason(FailureWords(outcome));
  }
  return "";
}

}  // namespace

std::vector<FilingLine> FilingWords(const FilingOutcome& outcome, FilingWording where) {
  // Checked before the wording is looked at, so a refusal gives the same single error line
  // wherever it is shown, and the helpers below need no words for it.
  if (outcome.state == State::kRefused) return {{true, RefusalWords(outcome.refusal)}};
  switch (where) {
    case FilingWording::kCommandLine:
      return CommandLineWords(outcome);
    case FilingWording::kDialog:
      return {DialogWords(outcome)};
    case FilingWording::kDialogStep: {
      const FilingLine line = DialogWords(outcome);
      // The "already sent" note comes before the "! " mark, and the error flag is carried over
      // from the dialog's line. An error on a declaration filed earlier reads "Deklaracja była już
      // wysłana; ! status ...".
      return {{line.error, (outcome.alreadyFiled ? Cp("Deklaracja była już wysłana; ") : std::string()) +
                               (line.error ? "! " : "") + line.text}};
    }
    case FilingWording::kEarlierNote:
      return {{false, Cp("Wysłana ") + EarlierWords(outcome)}};
    case FilingWording::kEarlierQuestion:
      // The question spells out what "no" does: the document is not sent again and only its UPO is
      // fetched. It is not flagged as an error.
      return {{false, Cp("Ta deklaracja została już wysłana: ") + EarlierWords(outcome) +
                          Cp(".\n\nWysłać ją ponownie jako nowy dokument? (Nie: tylko pobierz UPO)")}};
    case FilingWording::kOfficeAfterSend:
    case FilingWording::kOfficeLine: {
      std::string text = OfficeWords(outcome, where == FilingWording::kOfficeAfterSend);
      // An empty list, not a blank line, tells the caller there is nothing to show.
      if (text.empty()) return {};
      // Only a rejection or a failure is an error here; the row column below uses the same test.
      return {{outcome.state == State::kRejected || outcome.state == State::kFailed, std::move(text)}};
    }
    case FilingWording::kFailure:
      // Other states give no line, a rejection by the gateway included, because kRejected is a
      // state apart from kFailed.
      if (outcome.state != State::kFailed) return {};
      return {{true, FailureWords(outcome)}};
    case FilingWording::kRowColumn: {
      std::string text = ColumnWords(outcome);
      if (text.empty()) return {};
      return {{outcome.state == State::kRejected || outcome.state == State::kFailed, std::move(text)}};
    }
  }
  return {};
}

}  // namespace vat7
