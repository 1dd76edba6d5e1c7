/*
 * Turns an accepted receipt into the texts of a page, converting from UTF-8 to code page 1250 on
 * the way. One overload reads the receipt from a folder and hands it to the other, which only
 * formats and touches no shared state. Values come from the receipt first, with the declaration's
 * heading filling some gaps.
 */
#include "session/filing/upo_page_text.h"

#include "common/cp1250.h"

namespace vat7 {
namespace {

std::string Shown(const std::string& utf8) { return Utf8ToCp1250Lossy(utf8); }

// "2016-10-03T14:05:09.123+02:00" as "2016-10-03 14:05:09 (+02:00)"; a text of another
// shape as it stands.
std::string ReceivedText(const std::string& dateTime) {
  const std::size_t dateEnd = dateTime.find('T');
  // Guarantees that the eight characters of the time exist: 19 characters pass, while a missing T
  // gives npos and fails the first test.
  if (dateEnd != 10 || dateTime.size() < dateEnd + 9) return Shown(dateTime);
  std::string text = dateTime.substr(0, 10) + " " + dateTime.substr(dateEnd + 1, 8);
  // Searching from index 19 skips the date's own hyphens; a fraction such as .123 is dropped.
  const std::size_t zone = dateTime.find_first_of("+-Z", dateEnd + 9);
  if (zone != std::string::npos) {
    const std::string zoneText = dateTime.substr(zone);
    text += zoneText == "Z" ? " (UTC)" : " (" + zoneText + ")";
  }
  return Shown(text);
}

}  // namespace

UpoPageText UpoPageOf(const AcceptedReceipt& receipt, std::string_view xmlName) {
  const UpoSummary& upo = receipt.upo;
  const DeclarationHeading& declaration = receipt.declaration;
  UpoPageText page;
  page.receiver = Shown(upo.receiver);
  page.refId = Shown(upo.refId);
  page.received = ReceivedText(upo.received);
  page.taxOffice = Shown(upo.taxOffice);
  page.formCode = Shown(upo.formCode);
  page.structure = Shown(upo.structure.empty() ? "wariant " + declaration.variant : upo.structure);
  page.taxpayerId = Shown(upo.taxpayerId.empty() ? declaration.nip : upo.taxpayerId);
  page.taxpayerName = Shown(declaration.name);
  // Month 3 of 2024 gives 03.2024; a two-digit month stays as it is.
  page.period =
      Shown((declaration.month.size() == 1 ? "0" : "") + declaration.month + "." + declaration.year);
  // Any code but 00, even an empty one, is worded as a correction.
  page.correction = receipt.correction +
                    (receipt.correction == "00" ? Cp(" (złożenie deklaracji)") : Cp(" (korekta deklaracji)"));
  page.digest = receipt.record.signing == FilingRecord::Signing::kAuthorization
                    ? Cp("nie pokazany (deklaracja z danymi autoryzującymi)")
                    : Shown(upo.documentDigest);
  page.accepted = Cp("tak - dokument przyjęty");
  page.signer = Shown(receipt.signer) + Cp(" (podpis UPO sprawdzony)");
  page.source = UpoFileName(xmlName);
  return page;
}

UpoPageText UpoPageOf(const std::filesystem::path& dir, std::string_view xmlName) {
  return UpoPageOf(ReadAcceptedReceipt(dir, xmlName), xmlName);
}

}  // namespace vat7
