/*
 * Builds the gateway's SOAP requests and parses them back with libxml2, then feeds recorded and
 * made-up answers to ParseAnswer. A request passes through Parse and CheckedOperation, which
 * checks the envelope and validates the operation element, and the test then walks on from the
 * element returned. Answers that carry a status come back as a GatewayAnswer, whether the document
 * was accepted or not, while faults and unintelligible texts must end in a FilingError with
 * fitting words.
 */
#include "filing/soap.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <openssl/evp.h>

#include <memory>

#include "common/cp1250.h"
#include "filing/errors.h"
#include "filing_checks.h"

namespace vat7 {
namespace {

constexpr std::string_view kSoap11 = "http://schemas.xmlsoap.org/soap/envelope/";
// Namespace of the operation elements and of their children. It is compared as text and never
// fetched.
constexpr std::string_view kGate = "https://bramka.e-deklaracje.mf.gov.pl/xsd";

// The document owns its whole tree. The xmlNode pointers the helpers return are borrowed from it,
// so a test keeps its Doc in a variable for as long as it uses them.
struct DocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Gives null for text that is not well-formed, which is why the tests assert on the result before
// they walk it. The length is passed along, so the view needs no terminating zero, and the tree
// keeps its own copies of the text.
Doc Parse(std::string_view text) {
  return Doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET));
}

// Starts with the node given, not with the one after it, so callers pass children or next. Text
// between elements, such as line breaks, is skipped. Null goes in and comes out, which means that
// no element is left.
xmlNode* FirstElement(xmlNode* node) {
  while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
  return node;
}

std::string Name(const xmlNode* node) {
  return std::string(node->ns != nullptr ? reinterpret_cast<const char*>(node->ns->href) : "") + " " +
         reinterpret_cast<const char*>(node->name);
}

std::string Content(const xmlNode* node) {
  // libxml2 hands over a fresh copy with entities resolved, so "a&lt;b" reads as "a<b". It belongs
  // to the caller and goes back through xmlFree once the string is built.
  xmlChar* text = xmlNodeGetContent(node);
  std::string out(reinterpret_cast<char*>(text));
  xmlFree(text);
  return out;
}

// EVP_DecodeBlock turns each 4 characters into 3 bytes and counts the padding as zero bytes, so
// these are cut off afterwards. For "YQ==" it returns 3, two are taken away, and "a" is left. Text
// it cannot decode gives -1, which becomes a size too large for resize, and the exception fails
// the test.
std::string Unbase64(const std::string& text) {
  std::string out(text.size(), '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  out.resize(static_cast<std::size_t>(n) - (text.size() >= 2 && text[text.size() - 2] == '=' ? 2
                                            : !text.empty() && text.back() == '='            ? 1
                                                                                             : 0));
  return out;
}

// The envelope of SOAP 1.1 with one operation element in its body, that element valid
// against the gateway's schema.
xmlNode* CheckedOperation(xmlDoc* doc, std::string_view operation) {
  xmlNode* envelope = xmlDocGetRootElement(doc);
  EXPECT_EQ(Name(envelope), std::string(kSoap11) + " Envelope");
  xmlNode* header = FirstElement(envelope->children);
  EXPECT_EQ(Name(header), std::string(kSoap11) + " Header");
  // The search goes on from the header's next sibling, so a body placed before the header is not
  // found.
  xmlNode* body = FirstElement(header->next);
  EXPECT_EQ(Name(body), std::string(kSoap11) + " Body");
  xmlNode* element = FirstElement(body->children);
  EXPECT_EQ(Name(element), std::string(kGate) + " " + std::string(operation));
  // Nothing may follow the operation element in the body.
  EXPECT_EQ(FirstElement(element->next), nullptr);
  // The schema describes the operation, not the SOAP envelope, so the element is validated as a
  // document of its own. An empty string means that no problem was found.
  EXPECT_EQ(test::SchemaProblem(test::GatewayDir() / "GateService.xsd", test::ElementAsDocument(element)),
            "");
  return element;
}

TEST(SoapAction, IsTheWsdlsActionOfEachOperation) {
  EXPECT_EQ(SoapAction(Operation::kSendDocument), "urn:sendDocument");
  EXPECT_EQ(SoapAction(Operation::kSendUnsignDocument), "urn:sendUnsignDocument");
  EXPECT_EQ(SoapAction(Operation::kRequestUpo), "urn:requestUPO");
}

TEST(SendRequest, CarriesTheDocumentInBase64WithinTheGatewaysSchema) {
  // Bytes of every value, a document of a size that needs padding.
  std::string document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><d>Żółć &amp; \x01</d>";
  // Includes the zero byte, so a request that treated the document as a C string would lose the
  // rest. The document comes to 61 + 256 = 317 bytes, two more than a multiple of 3: its Base64
  // has 424 characters, and the last is one "=".
  for (int b = 0; b < 256; ++b) document += static_cast<char>(b);
  const struct {
    Operation operation;
    const char* name;
    const char* language;  // nullptr: none
  } cases[] = {
      {Operation::kSendDocument, "sendDocument", nullptr},
      {Operation::kSendUnsignDocument, "sendUnsignDocument", "pl"},
  };
  for (const auto& c : cases) {
    // The same document goes through both operations. They differ in the element's name and in the
    // language, which the unsigned one alone carries.
    const Doc doc = Parse(SendRequest(c.operation, document));
    ASSERT_TRUE(doc) << c.name;
    xmlNode* element = CheckedOperation(doc.get(), c.name);
    xmlNode* documentElement = FirstElement(element->children);
    EXPECT_EQ(Name(documentElement), std::string(kGate) + " document");
    EXPECT_EQ(Unbase64(Content(documentElement)), document) << c.name;
    xmlNode* language = FirstElement(documentElement->next);
    if (c.language == nullptr) {
      // Without a language, the document must be the operation's only child element.
      EXPECT_EQ(language, nullptr);
    } else {
      ASSERT_NE(language, nullptr);
      EXPECT_EQ(Name(language), std::string(kGate) + " language");
      EXPECT_EQ(Content(language), c.language);
    }
  }
  // Asking for a receipt sends no document, so this operation is refused here; UpoRequest builds
  // its request.
  EXPECT_THROW(SendRequest(Operation::kRequestUpo, document), FilingError);
}

TEST(UpoRequest, AsksForTheReceiptInPolish) {
  const Doc doc = Parse(UpoRequest("3be2b2540e9b5d106833000a78e3404d"));
  ASSERT_TRUE(doc);
  xmlNode* element = CheckedOperation(doc.get(), "requestUPO");
  // The schema check has already passed at this point, so the children are taken by position: the
  // reference number first, the language after it.
  xmlNode* refId = FirstElement(element->children);
  EXPECT_EQ(Content(refId), "3be2b2540e9b5d106833000a78e3404d");
  EXPECT_EQ(Content(FirstElement(refId->next)), "pl");
  // A reference number is text, whatever it holds.
  const Doc odd = Parse(UpoRequest("a<b&c"));
  ASSERT_TRUE(odd);
  // The characters must be escaped in the request for it to parse at all, and reading the content
  // undoes the escaping. This odd number passes the schema check as well.
  EXPECT_EQ(Content(FirstElement(CheckedOperation(odd.get(), "requestUPO")->children)), "a<b&c");
}

// The answers of the description's examples (section 4), their quotation marks mended.
constexpr std::string_view kSendAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">
 <soapenv:Body>
   <ns:sendDocumentResponse xmlns:ns="https://bramka.e-deklaracje.mf.gov.pl/xsd">
         <ns:refId>40cf32ef75d875aed13300041abe21e2</ns:refId>
     <ns:status>301</ns:status>
     <ns:statusOpis>Dokument w trakcie przetwarzania, sprawdź wynik następnej weryfikacji
dokumentu</ns:statusOpis>
   </ns:sendDocumentResponse>
 </soapenv:Body>
</soapenv:Envelope>)";

constexpr std::string_view kUnsignAnswerEnglish = R"(<?xml version="1.0" encoding="UTF-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">
<soapenv:Body>
   <ns:sendUnsignDocumentResponse xmlns:ns="https://bramka.e-deklaracje.mf.gov.pl/xsd">
     <ns:refId>e14b887e5b9152514033000afecedfba</ns:refId>
     <ns:status>301</ns:status>
     <ns:statusOpis>Document was subject to ongoing processing, check results of the next
verification</ns:statusOpis>
   </ns:sendUnsignDocumentResponse>
</soapenv:Body>
</soapenv:Envelope>)";

// The receipt stands in a CDATA section, as its own XML declaration could not appear inside an
// element otherwise. It holds line breaks and a space after the reference number, which must
// survive, while the line break in the status text must not. There is no refId element.
constexpr std::string_view kUpoAnswer =
    R"(<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">
   <soapenv:Body>
      <ns:requestUPOResponse xmlns:ns="https://bramka.e-deklaracje.mf.gov.pl/xsd">
         <ns:upo><![CDATA[<?xml version="1.0" encoding="UTF-8"?><ds:Signature xmlns:ds="http://www.w3.org/2000/09/xmldsig#" Id="id-382d03774dad9ae0d1638f9790619ba3"><ds:Object Id="o-id-1"><Potwierdzenie wersjaSchemy="6-0">
    <NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>
    <NumerReferencyjny>3be2b2540e9b5d106833000a78e3404d </NumerReferencyjny>
</Potwierdzenie></ds:Object></ds:Signature>]]></ns:upo>
         <ns:status>200</ns:status>
         <ns:statusOpis>Przetwarzanie dokumentu zakończone poprawnie, pobierz
UPO</ns:statusOpis>
      </ns:requestUPOResponse>
   </soapenv:Body>
</soapenv:Envelope>)";

// A refusal is an ordinary answer with a status and a text, but without receipt or reference
// number.
constexpr std::string_view kRejectedAnswer = R"(<?xml version="1.0" encoding="UTF-8"?>
<soapenv:Envelope xmlns:soapenv="http://schemas.xmlsoap.org/soap/envelope/">
   <soapenv:Body>
      <ns:requestUPOResponse xmlns:ns="https://bramka.e-deklaracje.mf.gov.pl/xsd">
         <ns:status>419</ns:status>
         <ns:statusOpis>Default in ticking the purpose of submitting the form as a correction
return (tax return) or default in providing justification of submitting the correction
return(tax return).</ns:statusOpis>
      </ns:requestUPOResponse>
   </soapenv:Body>
</soapenv:Envelope>)";

TEST(ParseAnswer, ReadsTheDescriptionsAnswers) {
  const GatewayAnswer send = ParseAnswer(kSendAnswer);
  EXPECT_EQ(send.refId, "40cf32ef75d875aed13300041abe21e2");
  EXPECT_EQ(send.status, 301);
  // The answer breaks the line between "weryfikacji" and "dokumentu"; the text read has a single
  // space there.
  EXPECT_EQ(send.statusText,
            "Dokument w trakcie przetwarzania, sprawdź wynik następnej weryfikacji dokumentu");
  EXPECT_EQ(send.upo, "");

  const GatewayAnswer unsign = ParseAnswer(kUnsignAnswerEnglish);
  EXPECT_EQ(unsign.refId, "e14b887e5b9152514033000afecedfba");
  EXPECT_EQ(unsign.status, 301);

  const GatewayAnswer upo = ParseAnswer(kUpoAnswer);
  EXPECT_EQ(upo.status, 200);
  EXPECT_EQ(upo.refId, "");
  EXPECT_EQ(upo.statusText, "Przetwarzanie dokumentu zakończone poprawnie, pobierz UPO");
  // The receipt as the gateway sent it, byte for byte.
  const std::size_t from = kUpoAnswer.find("<![CDATA[") + 9;
  EXPECT_EQ(upo.upo, kUpoAnswer.substr(from, kUpoAnswer.find("]]>") - from));

  // Status 419 is returned to the caller and not thrown. The elements that are absent leave their
  // fields empty.
  const GatewayAnswer rejected = ParseAnswer(kRejectedAnswer);
  EXPECT_EQ(rejected.status, 419);
  EXPECT_EQ(rejected.refId, "");
  EXPECT_EQ(rejected.upo, "");
}

TEST(ParseAnswer, TurnsAFaultAndAnythingElseIntoAFilingError) {
  // The words tell the reasons apart, so a case cannot pass with the message of another. Faults
  // must pass on the gateway's own text, with "&lt;x&gt;" read as "<x>", and the SOAP 1.2 form is
  // understood although requests use 1.1. The status "30x" must not be taken for 30, and the right
  // element name in a foreign namespace is not enough.
  const struct {
    const char* what;
    std::string answer;
    const char* words;  // UTF-8, part of the message
  } cases[] = {
      {"SOAP 1.1 fault",
       std::string(R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><s:Fault>)") +
           "<faultcode>s:Client</faultcode><faultstring>Nieprawidłowy dokument &lt;x&gt;</faultstring>" +
           "</s:Fault></s:Body></s:Envelope>",
       "Nieprawidłowy dokument <x>"},
      {"SOAP 1.2 fault",
       R"(<e:Envelope xmlns:e="http://www.w3.org/2003/05/soap-envelope"><e:Body><e:Fault><e:Code><e:Value>e:Receiver)"
       R"(</e:Value></e:Code><e:Reason><e:Text xml:lang="en">Server busy</e:Text></e:Reason></e:Fault></e:Body>)"
       R"(</e:Envelope>)",
       "Server busy"},
      {"an HTML page", "<html><body>502 Bad Gateway</body></html>", "niezrozumiała"},
      {"not XML", "HTTP/1.1 500", "niezrozumiała"},
      {"no status",
       R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><n:requestUPOResponse )"
       R"(xmlns:n="https://bramka.e-deklaracje.mf.gov.pl/xsd"><n:statusOpis>x</n:statusOpis>)"
       R"(</n:requestUPOResponse></s:Body></s:Envelope>)",
       "statusu"},
      {"a status that is no number",
       R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><n:sendDocumentResponse )"
       R"(xmlns:n="https://bramka.e-deklaracje.mf.gov.pl/xsd"><n:status>30x</n:status>)"
       R"(</n:sendDocumentResponse></s:Body></s:Envelope>)",
       "statusu"},
      {"an answer of another service",
       R"(<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body><n:sendDocumentResponse )"
       R"(xmlns:n="urn:other"><n:status>200</n:status></n:sendDocumentResponse></s:Body></s:Envelope>)",
       "nieznany rodzaj"},
  };
  for (const auto& c : cases) {
    try {
      ParseAnswer(c.answer);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const FilingError& error) {
      // The message is in code page 1250 and the expected words are in UTF-8. Without the
      // conversion, a word such as "niezrozumiała" would not be found, as its "ł" has other bytes.
      EXPECT_NE(Cp1250ToUtf8(error.what()).find(c.words), std::string::npos)
          << c.what << ": " << error.what();
    }
  }
}

}  // namespace
}  // namespace vat7
