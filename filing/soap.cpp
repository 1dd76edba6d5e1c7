/*
 * Builds the SOAP 1.1 requests for the gateway and reads its answers. Requests share one frame,
 * made by Envelope; SendEnvelope puts the document into it as base64, writing straight into a
 * buffer that ends up in a Secret, while UpoRequest carries only a reference number. ParseAnswer
 * goes from the envelope through the body to its first element and either fills a GatewayAnswer or
 * throws FilingError, for a SOAP fault as for an answer it cannot understand. The functions keep
 * no state between calls.
 */
#include "filing/soap.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

#include "common/cp1250.h"
#include "detail/crypto.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using filing_detail::ChildElement;
using filing_detail::FirstChildElement;
using filing_detail::IsElement;
using filing_detail::LocalName;
using filing_detail::NodeText;

constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
// Accepted in answers only; requests are written with kSoap11.
constexpr std::string_view kSoap12 = "http://www.w3.org/2003/05/soap-envelope";
// An identifier compared as text, both for the elements sent and for those accepted in answers.
constexpr std::string_view kGate = "https://bramka.e-deklaracje.mf.gov.pl/xsd";

// The name of the request's element in the body; SoapAction gives the same name after "urn:", and
// the two have to agree.
std::string_view OperationName(Operation operation) {
  switch (operation) {
    case Operation::kSendDocument:
      return "sendDocument";
    case Operation::kSendUnsignDocument:
      return "sendUnsignDocument";
    case Operation::kRequestUpo:
      return "requestUPO";
  }
  return "sendDocument";
}

// Puts content in as it stands, so callers pass finished XML with its text already escaped.
std::string Envelope(std::string_view operation, std::string_view content) {
  std::string out;
  // The fixed text with the longest operation name stays under 400 bytes, so out is allocated
  // once.
  out.reserve(content.size() + 400);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<soapenv:Envelope xmlns:soapenv=\"";
  out += kSoap11;
  out += "\" xmlns:ns=\"";
  out += kGate;
  out += "\"><soapenv:Header/><soapenv:Body><ns:";
  out += operation;
  out += '>';
  out += content;
  out += "</ns:";
  out += operation;
  out += "></soapenv:Body></soapenv:Envelope>";
  return out;
}

// Being noreturn, it lets callers use a pointer right after the test that led here.
[[noreturn]] void Malformed(std::string_view utf8Why) {
  throw FilingError(Cp("Odpowiedź bramki jest niezrozumiała: ") + Cp(utf8Why));
}

// The faultstring of SOAP 1.1, the Reason text of SOAP 1.2.
std::string FaultText(const xmlNode* fault) {
  if (const xmlNode* text = ChildElement(fault, "faultstring")) return NodeText(text);
  if (const xmlNode* reason = ChildElement(fault, "Reason")) return NodeText(ChildElement(reason, "Text"));
  // ParseAnswer replaces an empty text with "(bez opisu)".
  return {};
}

// Both the name and the gateway's namespace must match. Which operation was sent is not compared:
// any name in the list will do.
bool IsAnswer(const xmlNode* node) {
  static constexpr std::string_view kAnswers[] = {"sendDocumentResponse", "sendUnsignDocumentResponse",
                                                  "requestUPOResponse", "sendDocumentWithAttachmentResponse"};
  for (const std::string_view name : kAnswers)
    if (IsElement(node, name, kGate)) return true;
  return false;
}

int StatusNumber(const xmlNode* answer) {
  const xmlNode* status = ChildElement(answer, "status");
  if (status == nullptr) Malformed("brak numeru statusu");
  const std::string text = filing_detail::Collapse(NodeText(status));
  int number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops at the first character that is no digit, so the end is tested as well: "200"
  // gives 200, but "200x" is refused. A number too large for int sets error.
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    Malformed("numer statusu nie jest liczbą");
  return number;
}

}  // namespace

std::string_view SoapAction(Operation operation) {
  switch (operation) {
    case Operation::kSendDocument:
      return "urn:sendDocument";
    case Operation::kSendUnsignDocument:
      return "urn:sendUnsignDocument";
    case Operation::kRequestUpo:
      return "urn:requestUPO";
  }
  return "urn:sendDocument";
}

// The temporary Secret is wiped when the statement ends; the string returned is an ordinary copy
// of the envelope.
std::string SendRequest(Operation operation, std::string_view documentBytes) {
  return std::string(SendEnvelope(operation, documentBytes).View());
}

Secret SendEnvelope(Operation operation, std::string_view documentBytes) {
  if (operation == Operation::kRequestUpo) throw FilingError(Cp("Prośba o UPO nie wysyła dokumentu"));
  // The envelope around an empty document, split where the base64 goes.
  const std::string_view language =
      operation == Operation::kSendUnsignDocument ? "<ns:language>pl</ns:language>" : "";
  // The line break between the document tags only marks the place of the base64 and is not sent.
  const std::string frame = Envelope(OperationName(operation),
                                     std::string("<ns:document>\n</ns:document>") + std::string(language));
  // Searches for the tag together with the break, because the XML declaration ends with a line
  // break too. cut is the position of the break itself.
  const std::size_t cut = frame.find("<ns:document>\n") + std::string_view("<ns:document>").size();
  // Four characters for each three bytes begun: 10 bytes give 4 * (12 / 3) = 16, an empty document
  // gives 0.
  const std::size_t encoded = 4 * ((documentBytes.size() + 2) / 3);
  std::string out;
  out.reserve(frame.size() - 1 + encoded);  // exact: the buffer never moves, no copy is left behind
  out.append(frame, 0, cut);
  const std::size_t at = out.size();
  // Makes the room EVP_EncodeBlock writes into. It also puts a NUL after each piece: the next
  // piece overwrites it, and the last one falls on the string's own terminator.
  out.resize(at + encoded);
  const auto* in = reinterpret_cast<const unsigned char*>(documentBytes.data());
  auto* to = reinterpret_cast<unsigned char*>(out.data() + at);
  // EVP_EncodeBlock takes an int length: long inputs go in pieces of whole triples.
  constexpr std::size_t kPiece = 3 * (1u << 20);
  std::size_t written = 0;
  // Since kPiece is a multiple of three, only the last piece can end in "=" padding. A document of
  // 4000000 bytes goes as 3145728 and 854272.
  for (std::size_t from = 0; from < documentBytes.size(); from += kPiece) {
    const std::size_t n = std::min(kPiece, documentBytes.size() - from);
    written += static_cast<std::size_t>(EVP_EncodeBlock(to + written, in + from, static_cast<int>(n)));
  }
  // Skips the marking line break, which is why the reserved size has the -1.
  out.append(frame, cut + 1, std::string::npos);
  return Secret::Adopt(std::move(out));
}

// The reference number is escaped here because Envelope does not do it.
std::string UpoRequest(std::string_view refId) {
  return Envelope("requestUPO", "<ns:refId>" + filing_detail::XmlEscape(refId) +
                                    "</ns:refId><ns:language>pl</ns:language>");
}

GatewayAnswer ParseAnswer(std::string_view soapResponse) {
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(soapResponse);
  if (!doc) Malformed("to nie jest dokument XML");
  const xmlNode* envelope = xmlDocGetRootElement(doc.get());
  if (!IsElement(envelope, "Envelope", kSoap11) && !IsElement(envelope, "Envelope", kSoap12))
    Malformed("to nie jest koperta SOAP");
  const xmlNode* body = ChildElement(envelope, "Body");
  const xmlNode* answer = FirstChildElement(body);
  if (answer == nullptr) Malformed("koperta SOAP jest pusta");
  // Tested before IsAnswer, which would refuse it, and by local name alone, as a fault's namespace
  // differs between the two SOAP versions.
  if (LocalName(answer) == "Fault") {
    const std::string text = filing_detail::Collapse(FaultText(answer));
    throw FilingError(Cp("Bramka zgłosiła błąd SOAP: ") +
                      Utf8ToCp1250Lossy(text.empty() ? "(bez opisu)" : text));
  }
  if (!IsAnswer(answer)) Malformed("nieznany rodzaj odpowiedzi");
  GatewayAnswer result;
  // The status is the one field an answer must have; the elements read below may be missing and
  // then leave their defaults.
  result.status = StatusNumber(answer);
  if (const xmlNode* refId = ChildElement(answer, "refId"))
    result.refId = filing_detail::Collapse(NodeText(refId));
  if (const xmlNode* text = ChildElement(answer, "statusOpis"))
    result.statusText = filing_detail::Collapse(NodeText(text));
  // Taken without Collapse, unlike the fields above, so the receipt's text keeps its white space
  // as NodeText gives it.
  if (const xmlNode* upo = ChildElement(answer, "upo")) result.upo = NodeText(upo);
  return result;
}

}  // namespace vat7
