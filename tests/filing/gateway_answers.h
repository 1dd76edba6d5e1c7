#pragma once
// The gateway's answers as its interface description shows them (SOAP 1.1 envelopes of
// sendDocumentResponse and requestUPOResponse, a receipt), for tests that play the gateway.

#include <string>

namespace vat7::test::answers {

inline std::string Envelope(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
         "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>" +
         inner + "</soapenv:Body></soapenv:Envelope>";
}

inline std::string SendAnswer(const std::string& refId, int status, const std::string& text) {
  return Envelope("<ns:sendDocumentResponse xmlns:ns=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\">" +
                  (refId.empty() ? "" : "<ns:refId>" + refId + "</ns:refId>") + "<ns:status>" +
                  std::to_string(status) + "</ns:status><ns:statusOpis>" + text +
                  "</ns:statusOpis></ns:sendDocumentResponse>");
}

inline std::string Receipt(const std::string& refId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Potwierdzenie>"
         "<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>"
         "<NumerReferencyjny>" +
         refId +
         "</NumerReferencyjny><SkrotDokumentu>abc</SkrotDokumentu><SkrotZlozonejStruktury>def"
         "</SkrotZlozonejStruktury><NazwaStrukturyLogicznej>VAT-7(17)</NazwaStrukturyLogicznej>"
         "<DataWplyniecia>2026-12-17T16:31:15</DataWplyniecia><StempelCzasu>x</"
         "StempelCzasu><NIP1>7251801126</NIP1>"
         "<KodUrzedu>1228</KodUrzedu><KodFormularza>VAT-7</KodFormularza><Przyjeto>true</Przyjeto></"
         "Potwierdzenie>";
}

inline std::string UpoAnswer(int status, const std::string& text, const std::string& upo = "") {
  return Envelope("<ns:requestUPOResponse xmlns:ns=\"https://bramka.e-deklaracje.mf.gov.pl/xsd\">" +
                  (upo.empty() ? "" : "<ns:upo><![CDATA[" + upo + "]]></ns:upo>") + "<ns:status>" +
                  std::to_string(status) + "</ns:status><ns:statusOpis>" + text +
                  "</ns:statusOpis></ns:requestUPOResponse>");
}

// A whole HTTP answer with a body.
inline std::string Http(const std::string& body, const std::string& statusLine = "200 OK") {
  return "HTTP/1.1 " + statusLine +
         "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

}  // namespace vat7::test::answers
