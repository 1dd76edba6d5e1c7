#pragma once
// The gateway's answers as its interface description shows them (SOAP 1.1 envelopes of
// sendDocumentResponse and requestUPOResponse, a receipt), for tests that play the gateway.

#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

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

// What a receipt of the tests says and how its signature is left.
struct ReceiptShape {
  bool accepted = true;          // Przyjeto
  bool brokenSignature = false;  // a byte of the signed receipt changed after signing
};

namespace detail {

inline std::string ReceiptBase64(const unsigned char* bytes, std::size_t size) {
  std::string out(4 * ((size + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes, static_cast<int>(size));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// The key and self-signed certificate the tests' gateway signs receipts with (made once).
struct ReceiptSigner {
  EVP_PKEY* key = nullptr;
  std::string certificateDer;
  ReceiptSigner() {
    key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Bramka testowa UPO"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    certificateDer.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    X509_free(cert);
  }
};

inline const ReceiptSigner& TheReceiptSigner() {
  static const ReceiptSigner signer;
  return signer;
}

}  // namespace detail

// The receipt (a Potwierdzenie of refId) in the gateway's enveloping signature: its
// ds:Object digested in canonical form and the canonical SignedInfo signed with RSA and
// SHA-256. Written so that each signed element is already in canonical form but for
// the ds namespace its apex inherits. The same bytes for the same arguments within a test
// program (its one key).
inline std::string Receipt(const std::string& refId, ReceiptShape shape = {}) {
  static constexpr const char* kDs = "http://www.w3.org/2000/09/xmldsig#";
  const std::string potwierdzenie =
      "<Potwierdzenie>"
      "<NazwaPodmiotuPrzyjmujacego>Ministerstwo Finansów</NazwaPodmiotuPrzyjmujacego>"
      "<NumerReferencyjny>" +
      refId +
      "</NumerReferencyjny><SkrotDokumentu>abc</SkrotDokumentu><SkrotZlozonejStruktury>def"
      "</SkrotZlozonejStruktury><NazwaStrukturyLogicznej>VAT-7(17)</NazwaStrukturyLogicznej>"
      "<DataWplyniecia>2026-12-17T16:31:15</DataWplyniecia><StempelCzasu>x</"
      "StempelCzasu><NIP1>7251801126</NIP1>"
      "<KodUrzedu>1228</KodUrzedu><KodFormularza>VAT-7</KodFormularza><Przyjeto>" +
      std::string(shape.accepted ? "true" : "false") + "</Przyjeto></Potwierdzenie>";
  const auto object = [&](bool apex) {
    return std::string("<ds:Object") + (apex ? " xmlns:ds=\"" + std::string(kDs) + "\"" : "") +
           " Id=\"o-id-1\">" + potwierdzenie + "</ds:Object>";
  };
  unsigned char digest[32];
  const std::string canonicalObject = object(true);
  SHA256(reinterpret_cast<const unsigned char*>(canonicalObject.data()), canonicalObject.size(), digest);
  const auto signedInfo = [&](bool apex) {
    return std::string("<ds:SignedInfo") + (apex ? " xmlns:ds=\"" + std::string(kDs) + "\"" : "") +
           "><ds:CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\">"
           "</ds:CanonicalizationMethod><ds:SignatureMethod "
           "Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"></ds:SignatureMethod>"
           "<ds:Reference URI=\"#o-id-1\"><ds:Transforms><ds:Transform "
           "Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"></ds:Transform></ds:Transforms>"
           "<ds:DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"></ds:DigestMethod>"
           "<ds:DigestValue>" +
           detail::ReceiptBase64(digest, sizeof digest) + "</ds:DigestValue></ds:Reference></ds:SignedInfo>";
  };
  const detail::ReceiptSigner& signer = detail::TheReceiptSigner();
  const std::string canonicalInfo = signedInfo(true);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, signer.key);
  EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(canonicalInfo.data()),
                 canonicalInfo.size());
  std::string signature(length, '\0');
  EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                 reinterpret_cast<const unsigned char*>(canonicalInfo.data()), canonicalInfo.size());
  EVP_MD_CTX_free(context);
  signature.resize(length);
  std::string receipt =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ds:Signature xmlns:ds=\"" + std::string(kDs) + "\">" +
      signedInfo(false) + "<ds:SignatureValue>" +
      detail::ReceiptBase64(reinterpret_cast<const unsigned char*>(signature.data()), signature.size()) +
      "</ds:SignatureValue><ds:KeyInfo><ds:X509Data><ds:X509Certificate>" +
      detail::ReceiptBase64(reinterpret_cast<const unsigned char*>(signer.certificateDer.data()),
                            signer.certificateDer.size()) +
      "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>" + object(false) + "</ds:Signature>";
  if (shape.brokenSignature) receipt.replace(receipt.find("<KodUrzedu>1228"), 15, "<KodUrzedu>1229");
  return receipt;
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
