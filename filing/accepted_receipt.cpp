/*
 * Gathers, from the files beside a declaration, the receipt that may be shown for it, and refuses
 * with a reason when a link in the chain is missing. The filing record comes first and names the
 * receipt file. That file is parsed and its signature checked, and both results go to
 * ReceiptMismatch with the record. The declaration's own heading is read last and compared with
 * the receipt by NIP.
 */
#include "filing/accepted_receipt.h"

#include <fstream>
#include <optional>
#include <system_error>

#include "common/cp1250.h"
#include "common/files.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"
#include "filing/filing.h"

namespace vat7 {
namespace {

using filing_detail::ChildElement;
using filing_detail::Collapse;
using filing_detail::NodeText;

// Takes the name in code page 1250 but the reason in UTF-8, so callers convert stored texts such
// as record->upo first. It never returns, which lets them dereference an optional right after the
// check.
[[noreturn]] void Refuse(std::string_view xmlName, std::string_view utf8Why) {
  throw FilingError(Cp("Brak przyjętego UPO deklaracji ") + std::string(xmlName) + ": " +
                    Utf8ToCp1250Lossy(utf8Why));
}

// An absent element and an empty one both give an empty text.
std::string Text(const xmlNode* parent, std::string_view name) {
  const xmlNode* node = ChildElement(parent, name);
  return node == nullptr ? std::string() : Collapse(NodeText(node));
}

// The whole file name in dir; nullopt when there is none.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& dir, const std::string& name) {
  // A name that is not a bare file name counts as an absent file, before a path is built from it.
  if (!IsBareFileName(name)) return std::nullopt;
  const std::filesystem::path path = FilePath(dir, name);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error && !IsNoSuchFile(error)) throw IoError(ReadErrorMessage(name, error));
  if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::io_error)));
  return ReadRest(in, name);
}

// The correction number a declaration's name ends with ("VAT-7(17)-2016-09-00.XML": "00").
std::string CorrectionOfName(std::string_view xmlName) {
  std::string_view stem = xmlName;
  if (const std::size_t dot = stem.rfind('.'); dot != std::string_view::npos) stem = stem.substr(0, dot);
  const std::size_t dash = stem.rfind('-');
  return dash == std::string_view::npos ? std::string() : std::string(stem.substr(dash + 1));
}

}  // namespace

DeclarationHeading ReadDeclarationHeading(std::string_view declarationUtf8) {
  // doc owns the nodes used below, so it must live until the last Text call; result holds copies.
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(declarationUtf8);
  const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  const xmlNode* heading = ChildElement(root, "Naglowek");
  if (heading == nullptr) throw FilingError(Cp("Deklaracja nie ma nagłówka (Naglowek)"));
  DeclarationHeading result;
  result.year = Text(heading, "Rok");
  result.month = Text(heading, "Miesiac");
  result.variant = Text(heading, "WariantFormularza");
  // The first child is taken whatever its name, so one path serves both PelnaNazwa and the
  // two-part personal name.
  const xmlNode* person = filing_detail::FirstChildElement(ChildElement(root, "Podmiot1"));
  result.nip = Text(person, "NIP");
  result.name = Text(person, "PelnaNazwa");
  if (result.name.empty()) {
    const std::string first = Text(person, "ImiePierwsze");
    const std::string surname = Text(person, "Nazwisko");
    // The blank goes in only between two present parts: "Anna" without a surname stays "Anna".
    result.name = first.empty() || surname.empty() ? first + surname : first + " " + surname;
  }
  return result;
}

AcceptedReceipt ReadAcceptedReceipt(const std::filesystem::path& dir, std::string_view xmlName) {
  AcceptedReceipt result;
  const std::optional<FilingRecord> record = ReadRecord(dir, xmlName);
  if (!record) Refuse(xmlName, "deklaracji nie wysłano (brak zapisu wysyłki)");
  result.record = *record;
  if (record->state != FilingRecord::State::kAnswered) Refuse(xmlName, "wysyłka czeka na odpowiedź bramki");
  // The order picks the most specific reason: a recorded mismatch wins over the status, 302 reads
  // as still processing, 404 as refused, and 200 falls through to the last message.
  if (record->upo.empty()) {
    if (!record->mismatch.empty()) Refuse(xmlName, "UPO niezgodne: " + record->mismatch);
    if (record->status >= 300 && record->status < 400) Refuse(xmlName, "bramka jeszcze przetwarza dokument");
    if (record->status >= 400)
      Refuse(xmlName, "bramka odrzuciła dokument (status " + std::to_string(record->status) + ")");
    Refuse(xmlName, "zapis wysyłki nie wskazuje UPO");
  }
  const std::optional<std::string> upoXml = ReadWholeFile(dir, record->upo);
  if (!upoXml) Refuse(xmlName, "brak pliku UPO " + Cp1250ToUtf8(record->upo));
  std::optional<UpoSummary> summary;
  std::string unreadable;
  // A parse failure is kept as text, so ReceiptMismatch judges it together with the signature.
  try {
    summary = ReadUpo(*upoXml);
  } catch (const FilingError& e) {
    unreadable = Cp1250ToUtf8(e.what());
  }
  const ReceiptSignature signature = CheckReceiptSignature(*upoXml);
  if (const std::string why = ReceiptMismatch(*record, summary, signature, unreadable); !why.empty())
    Refuse(xmlName, "UPO niezgodne: " + why);
  // Relies on ReceiptMismatch giving a reason whenever summary is empty.
  result.upo = *summary;
  result.signer = signature.signer;
  const std::string name(xmlName);
  const std::optional<std::string> declaration = ReadWholeFile(dir, name);
  if (!declaration) Refuse(xmlName, "brak pliku deklaracji");
  result.declaration = ReadDeclarationHeading(*declaration);
  // The declaration beside the receipt may have been rebuilt since; one of another
  // taxpayer would put its name on this receipt.
  if (result.upo.taxpayerId.size() == 10 && result.declaration.nip != result.upo.taxpayerId)
    Refuse(xmlName, "deklaracja obok UPO ma inny NIP (" + result.declaration.nip + ") niż UPO (" +
                        result.upo.taxpayerId + ")");
  result.correction = CorrectionOfName(xmlName);
  return result;
}

}  // namespace vat7
