#include "filing/upo.h"

#include "common/cp1250.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using filing_detail::ChildElement;
using filing_detail::Collapse;
using filing_detail::NodeText;

[[noreturn]] void NoReceipt(std::string_view utf8Why) {
  throw FilingError(Cp("To nie jest urzędowe poświadczenie odbioru: ") + Cp(utf8Why));
}

std::string Field(const xmlNode* receipt, std::string_view name) {
  const xmlNode* node = ChildElement(receipt, name);
  return node == nullptr ? std::string() : Collapse(NodeText(node));
}

}  // namespace

UpoSummary ReadUpo(std::string_view upoXml) {
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(upoXml);
  if (!doc) NoReceipt("dokument nie jest poprawnym XML");
  // The receipt stands alone or inside the gateway's enveloping signature (ds:Object).
  const xmlNode* receipt = filing_detail::FindElement(xmlDocGetRootElement(doc.get()), "Potwierdzenie");
  if (receipt == nullptr) NoReceipt("brak elementu Potwierdzenie");
  UpoSummary summary;
  summary.refId = Field(receipt, "NumerReferencyjny");
  summary.received = Field(receipt, "DataWplyniecia");
  summary.formCode = Field(receipt, "KodFormularza");
  summary.taxOffice = Field(receipt, "KodUrzedu");
  summary.documentDigest = Field(receipt, "SkrotDokumentu");
  for (const std::string_view id : {"NIP1", "PESEL1", "NumerIdentyfikacyjny"})
    if (summary.taxpayerId.empty()) summary.taxpayerId = Field(receipt, id);
  for (const xmlNode* node = receipt->children; node != nullptr; node = node->next)
    if (filing_detail::IsElement(node, "Blad")) summary.errors.push_back(Collapse(NodeText(node)));
  if (summary.refId.empty()) NoReceipt("brak numeru referencyjnego");
  if (summary.received.empty()) NoReceipt("brak daty wpłynięcia");
  const std::string accepted = Field(receipt, "Przyjeto");
  if (accepted != "true" && accepted != "false" && accepted != "1" && accepted != "0")
    NoReceipt("brak rozstrzygnięcia, czy dokument przyjęto");
  summary.accepted = accepted == "true" || accepted == "1";
  return summary;
}

}  // namespace vat7
