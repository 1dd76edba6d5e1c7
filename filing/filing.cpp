#include "filing/filing.h"

#include <libxml/parser.h>
#include <openssl/evp.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <system_error>
#include <thread>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "filing/amount_mask.h"
#include "filing/filing_lock.h"
#include "filing/gateway_status.h"
#include "filing/secret.h"
#include "filing/soap.h"

namespace vat7 {
namespace {

using std::chrono::milliseconds;
using Outcome = FilingResult::Outcome;

// The wait before a request is repeated (1xx, or no answer after it may have reached).
constexpr milliseconds kResendWait{2000};

// The amount of authorization data as the document sent holds it (the text of its Kwota
// element), known by its salted digests only, so that the gateway's texts can hide it in
// any spelling once the document is gone; empty when there is none.
AmountSpellings AmountIn(std::string_view document) {
  const std::size_t end = document.rfind("DaneAutoryzujace>");
  if (end == std::string_view::npos) return {};
  const std::size_t close = document.rfind("Kwota>", end);
  const std::size_t open = close == std::string_view::npos ? close : document.rfind("Kwota>", close - 1);
  if (open == std::string_view::npos) return {};
  const std::size_t from = open + 6;
  const std::size_t to = document.find('<', from);
  if (to == std::string_view::npos || to > close) return {};
  return AmountSpellings(document.substr(from, to - from));
}

struct Flow {
  const FilingOptions& options;
  std::filesystem::path dir;
  std::string xmlName;
  // A filing with authorization data: the gateway quotes what it finds wrong, and a
  // complaint about authorization data quotes the income amount, so every text of the
  // gateway has it hidden before anything shows or keeps it.
  bool hideAmounts = false;
  AmountSpellings amount;  // the amount of the document sent, once it was made in this run

  std::string Mask(std::string_view utf8) const {
    return hideAmounts ? HideAmounts(utf8, amount) : std::string(utf8);
  }

  // One exchange: reached is set once the gateway's answer came back (so the request
  // reached it), before the answer is read. A SOAP fault or an unreadable answer is a
  // FilingError with the gateway's words hidden as Mask does.
  GatewayAnswer Answer(std::string_view action, std::string_view body, bool* reached = nullptr) const {
    const std::string raw = Post(action, body);
    if (reached != nullptr) *reached = true;
    GatewayAnswer answer;
    try {
      answer = ParseAnswer(raw);
    } catch (const FilingError& e) {
      throw FilingError(Utf8ToCp1250Lossy(Mask(Cp1250ToUtf8(e.what()))));
    }
    answer.statusText = Mask(answer.statusText);
    return answer;
  }

  std::string Post(std::string_view action, std::string_view body) const {
    return options.transport ? options.transport(options.gateway, action, body)
                             : PostSoap(options.gateway, action, body);
  }
  void Sleep(milliseconds ms) const {
    if (options.clock.sleep)
      options.clock.sleep(ms);
    else
      std::this_thread::sleep_for(ms);
  }
  void Tell(std::string_view utf8) const {
    if (options.progress) options.progress(Utf8ToCp1250Lossy(utf8));
  }
  std::string Now() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(options.clock.now());
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
  }
  void Save(FilingRecord& record) const {
    record.time = Now();
    WriteRecord(dir, xmlName, record);
  }
};

std::string ReadDeclaration(const std::filesystem::path& dir, const std::string& name) {
  if (!IsBareFileName(name))
    throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::invalid_argument)));
  std::ifstream in(FilePath(dir, name), std::ios::binary);
  if (!in) throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::no_such_file_or_directory)));
  return ReadRest(in, name);
}

void WriteWhole(const std::filesystem::path& dir, std::string_view name, std::string_view bytes) {
  AtomicFile file(dir, name);
  file.Write(bytes);
  file.Commit();
}

void RemoveQuietly(const std::filesystem::path& dir, std::string_view name) {
  std::error_code ignored;
  if (!name.empty() && IsBareFileName(name)) std::filesystem::remove(FilePath(dir, name), ignored);
}

// The gateway's text of a duplicate ("Przesłałeś duplikat, ...").
bool IsDuplicateText(std::string_view utf8) {
  return utf8.find("duplikat") != std::string_view::npos || utf8.find("Duplikat") != std::string_view::npos;
}

FilingResult ResultOf(const GatewayAnswer& answer, const std::string& refId) {
  FilingResult result;
  result.refId = refId;
  result.status = answer.status;
  result.statusText = answer.statusText;
  result.meaning = StatusMeaning(answer.status);
  return result;
}

std::string StatusLine(const GatewayAnswer& answer) {
  return std::to_string(answer.status) + " " + Cp1250ToUtf8(StatusMeaning(answer.status)) +
         (answer.statusText.empty() ? "" : " (" + answer.statusText + ")");
}

// The receipt's texts as Mask hides them.
UpoSummary Masked(const Flow& flow, UpoSummary summary) {
  for (std::string* text : {&summary.receiver, &summary.formCode, &summary.structure, &summary.taxOffice,
                            &summary.taxpayerId, &summary.documentDigest})
    *text = flow.Mask(*text);
  for (std::string& error : summary.errors) error = flow.Mask(error);
  // With authorization data the gateway's digest of the document is a digest of a text
  // that carries the income amount: never shown (the amount could be found by trying).
  if (flow.hideAmounts) summary.documentDigest.clear();
  return summary;
}

// The receipt came: the record names it first, then it is written. One that does not
// count is kept under another name, never as the receipt.
FilingResult SaveReceipt(const Flow& flow, FilingRecord& record, const GatewayAnswer& answer) {
  FilingResult result = ResultOf(answer, record.refId);
  std::optional<UpoSummary> summary;
  std::string unreadable;
  try {
    summary = Masked(flow, ReadUpo(answer.upo));
  } catch (const FilingError& e) {
    unreadable = flow.Mask(Cp1250ToUtf8(e.what()));
  }
  // The gateway says a duplicate's status at the send or with the receipt itself.
  record.duplicate = record.duplicate || IsDuplicateText(answer.statusText);
  const ReceiptSignature signature = CheckReceiptSignature(answer.upo);
  result.upo = summary;
  result.upoSigner = signature.signer;
  result.mismatch = ReceiptMismatch(record, summary, signature, unreadable);
  if (!result.mismatch.empty()) {
    result.upoFile = MismatchedUpoFileName(flow.xmlName);
    record.mismatchedUpo = result.upoFile;
    record.mismatch = result.mismatch;
    flow.Save(record);
    WriteWhole(flow.dir, result.upoFile, answer.upo);
    result.outcome = Outcome::kReceiptMismatch;
    flow.Tell("UPO niezgodne: " + result.mismatch +
              (summary && !summary->documentDigest.empty()
                   ? "; skrót dokumentu w UPO: " + summary->documentDigest
                   : "") +
              "; zapisane osobno jako " + Cp1250ToUtf8(result.upoFile));
    return result;
  }
  result.upoFile = UpoFileName(flow.xmlName);
  record.upo = result.upoFile;
  record.mismatch.clear();
  flow.Save(record);
  WriteWhole(flow.dir, result.upoFile, answer.upo);
  if (!record.mismatchedUpo.empty()) {
    const std::string aside = record.mismatchedUpo;
    record.mismatchedUpo.clear();
    flow.Save(record);
    RemoveQuietly(flow.dir, aside);
  }
  result.outcome = Outcome::kAccepted;
  flow.Tell("Zapisano UPO " + Cp1250ToUtf8(result.upoFile) + ": przyjęto, wpłynęło " + summary->received +
            ", podpisał " + signature.signer +
            (summary->documentDigest.empty() ? "" : ", skrót dokumentu " + summary->documentDigest));
  return result;
}

// One question for the receipt. A question that got no answer is only asked again (it
// changes nothing at the gateway): nullopt while mayRepeat, else the NetworkError.
std::optional<GatewayAnswer> AskUpo(const Flow& flow, const std::string& refId, bool mayRepeat) {
  try {
    return flow.Answer(SoapAction(Operation::kRequestUpo), UpoRequest(refId));
  } catch (const NetworkError& e) {
    if (!mayRepeat) throw;
    flow.Tell("Brak odpowiedzi na pytanie o UPO (" + Cp1250ToUtf8(e.what()) +
              "): pytanie zostanie ponowione");
    return std::nullopt;
  }
}

// Asks for the receipt of record.refId until it comes, the gateway refuses, or the wait
// ends. firstWait: the pause before the first question.
FilingResult PollUpo(const Flow& flow, FilingRecord& record, milliseconds firstWait) {
  // A kept signed document the record no longer names was left by a program that ended
  // between recording the gateway's answer and removing it: the answer made it useless.
  if (record.pendingDocument.empty()) RemoveQuietly(flow.dir, PendingDocumentFileName(flow.xmlName));
  const milliseconds limit = flow.options.wait;
  milliseconds waited{0};
  milliseconds next = firstWait;
  for (;;) {
    if (next.count() > 0) {
      flow.Sleep(next);
      waited += next;
    }
    const milliseconds following = UpoWaitAfter(next);
    const std::optional<GatewayAnswer> asked = AskUpo(flow, record.refId, waited + following <= limit);
    next = following;
    if (!asked) continue;
    const GatewayAnswer& answer = *asked;
    record.status = answer.status;
    record.statusText = answer.statusText;
    const StatusKind kind = KindOf(answer.status);
    if (kind == StatusKind::kDone) return SaveReceipt(flow, record, answer);
    flow.Save(record);
    FilingResult result = ResultOf(answer, record.refId);
    if (kind == StatusKind::kRejected) {
      result.outcome = Outcome::kRejected;
      flow.Tell("Bramka odrzuciła deklarację: " + StatusLine(answer));
      return result;
    }
    if (kind != StatusKind::kProcessing && kind != StatusKind::kResend) return result;
    if (waited + next > limit) {
      result.outcome = Outcome::kProcessing;
      flow.Tell("Deklaracja nadal w przetwarzaniu: " + StatusLine(answer));
      return result;
    }
    flow.Tell("Oczekiwanie na UPO: " + StatusLine(answer) + ", następne pytanie za " +
              std::to_string((next.count() + 999) / 1000) + " s");
  }
}

// The result of a send answered without the receipt, for a caller that asks for it later.
FilingResult AnsweredSend(const GatewayAnswer& answer, const std::string& refId) {
  FilingResult result = ResultOf(answer, refId);
  switch (KindOf(answer.status)) {
    case StatusKind::kProcessing:
      result.outcome = Outcome::kProcessing;
      break;
    case StatusKind::kRejected:
      result.outcome = Outcome::kRejected;
      break;
    default:
      result.outcome = Outcome::kFailed;
      break;
  }
  return result;
}

// Sends bytes until the gateway gives an answer that is no "please resend". Throws the
// last NetworkError when the repeats ran out; reached tells whether any request may have
// reached the gateway.
GatewayAnswer SendUntilAnswered(const Flow& flow, Operation operation, std::string_view bytes,
                                bool& reached) {
  const Secret request = SendEnvelope(operation, bytes);
  for (int attempt = 0;; ++attempt) {
    GatewayAnswer answer;
    const auto started = flow.options.clock.now();
    try {
      answer = flow.Answer(SoapAction(operation), request.View(), &reached);
    } catch (const NetworkError& e) {
      reached = reached || e.mayHaveReached;
      if (!e.mayHaveReached || attempt >= kResendAttempts) throw;
      // Only a request that failed quickly is repeated at once. One that took longer than
      // connecting may (a gateway that trickles its answer, or stays silent until the
      // deadline) is left to the next filing, which sends the same bytes: a filing never
      // takes much more than its wait for the receipt and one request's deadline.
      if (flow.options.clock.now() - started >= flow.options.gateway.connectTimeout) throw;
      flow.Tell("Brak odpowiedzi bramki po wysłaniu (" + Cp1250ToUtf8(e.what()) +
                "): ponowne wysłanie tego samego dokumentu");
      flow.Sleep(kResendWait);
      continue;
    }
    reached = true;
    if (KindOf(answer.status) != StatusKind::kResend || attempt >= kResendAttempts) return answer;
    flow.Tell("Bramka prosi o ponowne przesłanie: " + StatusLine(answer));
    flow.Sleep(kResendWait * (attempt + 1));
  }
}

Operation OperationOf(FilingRecord::Signing signing) {
  return signing == FilingRecord::Signing::kAuthorization ? Operation::kSendUnsignDocument
                                                          : Operation::kSendDocument;
}

// The document to send: the kept signed bytes of a sending that got no answer, or a new
// one (prepare); a new signed one is kept beside the declaration before it goes out.
//
// While an earlier sending of this declaration may have reached the gateway, only the same
// bytes go: the kept signed document (sent as it was signed, whatever way of signing is
// chosen now, so no key is needed), or for authorization data the document made again
// with the amount typed again. A kept document that cannot be read, or another way of
// signing than the authorization data sent before, would send a different document: that
// needs the user's explicit "file anew" (options.sendAnew).
Secret DocumentToSend(const Flow& flow, const FilingDocument& document, const std::string& declaration,
                      const std::optional<FilingRecord>& pending, FilingRecord& record) {
  if (pending && !pending->pendingDocument.empty()) {
    try {
      Secret kept = Secret::Adopt(ReadDeclaration(flow.dir, pending->pendingDocument));
      record.pendingDocument = pending->pendingDocument;
      record.signing = pending->signing;
      flow.Tell("Ponowne wysłanie dokumentu podpisanego wcześniej (poprzednie wysłanie bez odpowiedzi)");
      return kept;
    } catch (const IoError& e) {
      if (!flow.options.sendAnew)
        throw FilingError(Utf8ToCp1250Lossy(
            "Poprzednie wysłanie " + Cp1250ToUtf8(flow.xmlName) + " (" + pending->time +
            ") nie dostało odpowiedzi bramki i mogło do niej dotrzeć, a zachowanego podpisanego dokumentu " +
            Cp1250ToUtf8(pending->pendingDocument) + " nie można odczytać (" + Cp1250ToUtf8(e.what()) +
            "): nowy podpis dałby inny dokument, więc nic nie wysłano; wysłanie nowego wymaga potwierdzenia "
            "(--again)"));
    }
  } else if (pending && pending->signing != document.signing && !flow.options.sendAnew) {
    throw FilingError(Utf8ToCp1250Lossy(
        "Poprzednie wysłanie " + Cp1250ToUtf8(flow.xmlName) + " (" + pending->time +
        ", dane autoryzujące) nie dostało odpowiedzi bramki i mogło do niej dotrzeć: te same dane daje tylko "
        "ponowne wysłanie z danymi autoryzującymi; podpis w inny sposób wymaga potwierdzenia (--again)"));
  }
  Secret bytes = Secret::Adopt(document.prepare(declaration));
  if (document.signing != FilingRecord::Signing::kAuthorization) {
    record.pendingDocument = PendingDocumentFileName(flow.xmlName);
    WriteWhole(flow.dir, record.pendingDocument, bytes.View());
  }
  return bytes;
}

// Puts the record back as it was before a sending that never reached the gateway.
void Restore(const Flow& flow, const std::optional<FilingRecord>& before, const FilingRecord& record) {
  if (before)
    WriteRecord(flow.dir, flow.xmlName, *before);
  else
    RemoveQuietly(flow.dir, RecordFileName(flow.xmlName));
  if (!record.pendingDocument.empty() && (!before || before->pendingDocument != record.pendingDocument))
    RemoveQuietly(flow.dir, record.pendingDocument);
}

FilingResult SendNew(Flow& flow, const FilingDocument& document, const std::string& declaration,
                     const std::optional<FilingRecord>& before) {
  FilingRecord record;
  record.signing = document.signing;
  record.gateway = flow.options.gateway.url;
  record.declarationSha256 = Sha256Hex(declaration);
  if (before) record.previousRefId = before->refId.empty() ? before->previousRefId : before->refId;
  const bool resend = before && before->state == FilingRecord::State::kSending &&
                      before->declarationSha256 == record.declarationSha256;
  Secret bytes = DocumentToSend(flow, document, declaration, resend ? before : std::nullopt, record);
  if (flow.hideAmounts) flow.amount = AmountIn(bytes.View());
  flow.Save(record);
  flow.Tell("Wysyłanie " + Cp1250ToUtf8(flow.xmlName) + " do bramki " + record.gateway);
  bool reached = false;
  GatewayAnswer answer;
  try {
    answer = SendUntilAnswered(flow, OperationOf(record.signing), bytes.View(), reached);
    bytes = Secret();  // answered: the document (with the income amount, if any) is wiped now
  } catch (const NetworkError&) {
    if (!reached) Restore(flow, before, record);
    throw;
  } catch (const FilingError& e) {
    // An answer came but it cannot be read (empty, no SOAP, a fault): the request
    // reached the gateway, which may have taken the document in. The record stays
    // "being sent" with the kept document, so the next send repeats the same bytes.
    if (!reached) {
      Restore(flow, before, record);
      throw;
    }
    throw FilingError(std::string(e.what()) +
                      Cp("; dokument mógł dotrzeć do bramki: następne wysłanie powtórzy te same dane"));
  } catch (...) {
    if (!reached) Restore(flow, before, record);
    throw;
  }
  if (answer.refId.empty()) {
    // No reference number: nothing says whether the gateway took the document in, so the
    // record stays "being sent" and the next send repeats the same bytes.
    FilingResult result = ResultOf(answer, "");
    flow.Tell("Bramka nie podała numeru referencyjnego (" + StatusLine(answer) +
              "); dokument mógł do niej dotrzeć: następne wysłanie powtórzy te same dane");
    return result;
  }
  record.state = FilingRecord::State::kAnswered;
  record.refId = answer.refId;
  record.status = answer.status;
  record.statusText = answer.statusText;
  record.duplicate = IsDuplicateText(answer.statusText);
  const std::string kept = record.pendingDocument;
  record.pendingDocument.clear();
  try {
    flow.Save(record);
  } catch (const IoError& e) {
    // The reference number is not lost: it goes to the caller with the reason. The record
    // on disk still says "being sent" with the kept document (the same bytes go again).
    FilingResult result = ResultOf(answer, record.refId);
    result.recordError = e.what();
    flow.Tell("Wysłano " + Cp1250ToUtf8(flow.xmlName) + ", numer referencyjny " + record.refId + ": " +
              StatusLine(answer) + "; nie udało się zapisać zapisu wysyłki: " + Cp1250ToUtf8(e.what()));
    return result;
  }
  RemoveQuietly(flow.dir, kept);
  flow.Tell("Wysłano " + Cp1250ToUtf8(flow.xmlName) + ", numer referencyjny " + record.refId + ": " +
            StatusLine(answer));
  if (flow.options.returnAfterSend && KindOf(answer.status) != StatusKind::kDone)
    return AnsweredSend(answer, record.refId);
  return PollUpo(flow, record, KindOf(answer.status) == StatusKind::kDone ? milliseconds{0} : kFirstUpoWait);
}

[[noreturn]] void RefuseChanged(const Flow& flow, const FilingRecord& record) {
  throw FilingError(Utf8ToCp1250Lossy(
      "Poprzednie wysłanie " + Cp1250ToUtf8(flow.xmlName) + " (" + record.time +
      ") nie dostało odpowiedzi bramki i mogło do niej dotrzeć, a deklaracja od tego czasu się zmieniła: "
      "wysłanie nowej wersji wymaga potwierdzenia (--again)"));
}

}  // namespace

std::string ReceiptMismatch(const FilingRecord& record, const std::optional<UpoSummary>& summary,
                            const ReceiptSignature& signature, const std::string& unreadable) {
  if (!summary) return unreadable;
  if (summary->refId != record.refId && !record.duplicate)
    return "numer referencyjny w UPO (" + summary->refId + ") nie jest numerem tej wysyłki (" + record.refId +
           ")";
  if (!summary->accepted) return "UPO mówi, że dokumentu nie przyjęto";
  if (!signature.intact) return "podpis UPO jest naruszony: " + signature.why;
  return {};
}

void PrepareFilingThreads() {
  // libxml2 asks for its one initialization before threads parse (OpenSSL guards its own).
  xmlInitParser();
}

milliseconds UpoWaitAfter(milliseconds previous) {
  return std::max(kFirstUpoWait, std::min(previous * 2, kLongestUpoWait));
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0xF];
  }
  return hex;
}

bool EarlierFilingStands(const FilingRecord& record) {
  return record.state == FilingRecord::State::kAnswered && !record.refId.empty() &&
         KindOf(record.status) != StatusKind::kRejected;
}

FilingOutcome OutcomeOf(const FilingResult& result) {
  using State = FilingOutcome::State;
  FilingOutcome outcome;
  outcome.status = result.status;
  outcome.statusText = result.statusText;
  outcome.refId = result.refId;
  outcome.recordError = result.recordError;
  outcome.alreadyFiled = result.alreadyFiled;
  outcome.receipt.file = result.upoFile;
  outcome.receipt.signer = result.upoSigner;
  if (result.upo) outcome.receipt.digest = result.upo->documentDigest;
  outcome.receipt.accepted = result.upo && result.upo->accepted;
  switch (result.outcome) {
    case FilingResult::Outcome::kAccepted:
      outcome.state = State::kAccepted;
      if (result.upo) outcome.received = result.upo->received;
      break;
    case FilingResult::Outcome::kProcessing:
      outcome.state = State::kProcessing;
      break;
    case FilingResult::Outcome::kRejected:
      outcome.state = State::kRejected;
      outcome.detail = result.statusText;  // the gateway's reason
      break;
    case FilingResult::Outcome::kFailed:
      outcome.state = State::kFailed;
      outcome.failure = FilingOutcome::Failure::kAnswer;
      break;
    case FilingResult::Outcome::kReceiptMismatch:
      outcome.state = State::kFailed;
      outcome.failure = FilingOutcome::Failure::kReceipt;
      outcome.mismatch = result.mismatch;
      break;
  }
  if (outcome.state == FilingOutcome::State::kFailed)
    outcome.detail = FilingWords(outcome, FilingWording::kFailure).front().text;
  return outcome;
}

FilingOutcome EarlierOutcome(const FilingRecord& record) {
  FilingOutcome outcome;
  outcome.status = record.status;
  outcome.statusText = record.statusText;
  outcome.refId = record.refId;
  outcome.time = record.time;
  outcome.alreadyFiled = true;
  return outcome;
}

FilingResult SendDeclaration(const FilingDocument& document, const FilingOptions& options) {
  Flow flow{options, document.dir, document.xmlName, false, {}};
  const FilingLock lock(document.dir, document.xmlName);
  // The secret and the document made with it are in memory from here on.
  const NoCoreDumps noDumps;
  const std::string declaration = ReadDeclaration(document.dir, document.xmlName);
  std::optional<FilingRecord> before = ReadRecord(document.dir, document.xmlName);
  flow.hideAmounts = document.signing == FilingRecord::Signing::kAuthorization;
  if (before && !options.sendAnew && EarlierFilingStands(*before)) {
    const bool changed = before->declarationSha256 != Sha256Hex(declaration);
    flow.Tell(
        "Deklaracja " + Cp1250ToUtf8(document.xmlName) + " była już wysłana (" + before->time +
        ", numer referencyjny " + before->refId + ")" +
        (changed ? "; od tego czasu się zmieniła, ponowne wysłanie wymaga potwierdzenia (--again)" : "") +
        ": pytanie o UPO");
    flow.hideAmounts = before->signing == FilingRecord::Signing::kAuthorization;  // that filing's texts
    FilingResult result = PollUpo(flow, *before, milliseconds{0});
    result.alreadyFiled = true;
    return result;
  }
  if (before && !options.sendAnew && before->state == FilingRecord::State::kSending &&
      before->declarationSha256 != Sha256Hex(declaration))
    RefuseChanged(flow, *before);
  return SendNew(flow, document, declaration, before);
}

FilingResult FetchUpo(const std::filesystem::path& dir, std::string_view xmlName,
                      const FilingOptions& options) {
  Flow flow{options, dir, std::string(xmlName), false, {}};
  const FilingLock lock(dir, xmlName);
  std::optional<FilingRecord> record = ReadRecord(dir, xmlName);
  flow.hideAmounts = record && record->signing == FilingRecord::Signing::kAuthorization;
  if (!record || record->refId.empty()) {
    const bool pending = record && record->state == FilingRecord::State::kSending;
    throw FilingError(Utf8ToCp1250Lossy(
        "Deklaracja " + Cp1250ToUtf8(std::string(xmlName)) +
        (pending
             ? " nie dostała numeru referencyjnego: bramka nie odpowiedziała na jej wysłanie (ponów wysłanie)"
             : " nie była wysłana (brak zapisu wysyłki " + Cp1250ToUtf8(RecordFileName(xmlName)) + ")")));
  }
  flow.Tell("Pytanie o UPO deklaracji " + Cp1250ToUtf8(std::string(xmlName)) + ", numer referencyjny " +
            record->refId);
  return PollUpo(flow, *record, milliseconds{0});
}

}  // namespace vat7
