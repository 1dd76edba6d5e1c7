/*
 * Wraps a declaration in an enveloping XAdES signature and returns the whole signed document as
 * text. SignXades first builds that text with markers in place of the two digests and the
 * signature value, then parses it and computes the values from the tree in canonical form. Both
 * digests have to be in SignedInfo before it is canonicalized and signed. The values are finally
 * written over the markers in the text, not serialized from the tree, so the declaration's root
 * keeps its own bytes.
 */
#include "filing/xades.h"

#include <openssl/bn.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstdio>
#include <memory>

#include "common/cp1250.h"
#include "detail/certificate.h"
#include "detail/crypto.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using filing_detail::Base64;
using filing_detail::Sha256;
using filing_detail::XmlEscape;

constexpr std::string_view kDsig = "http://www.w3.org/2000/09/xmldsig#";
constexpr std::string_view kXades = "http://uri.etsi.org/01903/v1.3.2#";
// The algorithm names here and below are promises about what SignXades computes with
// CanonicalSubtree, Sha256 and the signer. Change a name and its computation together, or the
// signature will not verify.
constexpr std::string_view kC14n = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view kRsaSha256 = "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256";
constexpr std::string_view kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr std::string_view kSignedPropertiesType = "http://uri.etsi.org/01903#SignedProperties";
// Where the computed values go. The declaration follows them in the text, so the first
// occurrence of each is the marker itself.
constexpr std::string_view kDocumentDigest = "@DOCUMENT-DIGEST@";
constexpr std::string_view kPropertiesDigest = "@PROPERTIES-DIGEST@";
constexpr std::string_view kSignatureValue = "@SIGNATURE-VALUE@";

[[noreturn]] void NotSignable(std::string_view utf8Why) {
  throw FilingError(Cp("Nie można podpisać deklaracji: ") + Cp(utf8Why));
}

// The declaration's root element and what follows it: the document without its XML
// declaration, comments and processing instructions before the root.
std::string_view RootPart(std::string_view document) {
  // A byte order mark belongs at the start of a file; kept, it would become a character inside the
  // Object.
  if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
  for (;;) {
    const std::size_t at = document.find('<');
    if (at == std::string_view::npos) NotSignable("dokument nie ma elementu głównego");
    document.remove_prefix(at);
    std::string_view close;
    // The order of tests matters, as a comment also begins like a document type. A DOCTYPE cannot
    // stand inside an element, so it is refused, not skipped. Anything else is taken as the root's
    // start tag, which holds because SignXades has already parsed the document. An XML
    // declaration, a comment and the root take three rounds.
    if (document.substr(0, 2) == "<?")
      close = "?>";
    else if (document.substr(0, 4) == "<!--")
      close = "-->";
    else if (document.substr(0, 2) == "<!")
      NotSignable("dokument zawiera deklarację typu dokumentu");
    else
      return document;
    const std::size_t end = document.find(close);
    if (end == std::string_view::npos) NotSignable("dokument nie jest poprawnym XML");
    document.remove_prefix(end + close.size());
  }
}

std::string RandomId() {
  unsigned char bytes[12];
  if (RAND_bytes(bytes, sizeof bytes) != 1)
    throw SigningError(SigningError::Kind::kOther, Cp("Brak liczb losowych"));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (const unsigned char b : bytes) {
    // High half first: twelve bytes become 24 digits, 0xA7 giving a7. The result needs a prefix to
    // serve as an Id, since an XML Id cannot begin with a digit.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
}

// UTC as xsd:dateTime, "2019-01-02T10:58:08Z".
std::string UtcTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // Rounded down, so 10:58:08.9 is written as 10:58:08. What is left after the whole day, here
  // 39488 seconds, splits into 10 h 58 min 8 s.
  const auto seconds = floor<std::chrono::seconds>(time);
  const auto day = floor<days>(seconds);
  const year_month_day date(day);
  const hh_mm_ss clock(seconds - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

struct CertificateFacts {
  std::string issuer;  // RFC 2253
  std::string serial;  // decimal
};

CertificateFacts ReadCertificate(const std::string& der) {
  const std::shared_ptr<X509> cert = filing_detail::ParsedCertificate(der);
  if (!cert) throw SigningError(SigningError::Kind::kOther, Cp("Certyfikat podpisu jest nieczytelny"));
  CertificateFacts facts;
  facts.issuer = filing_detail::Rfc2253Name(X509_get_issuer_name(cert.get()));
  // Goes through a big number because a certificate's serial can be far longer than 64 bits. A
  // serial of 0x1F4 is written as 500. The decimal text is allocated by OpenSSL and has to be
  // freed by it.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert.get()), nullptr), BN_free);
  char* decimal = serial ? BN_bn2dec(serial.get()) : nullptr;
  if (decimal == nullptr)
    throw SigningError(SigningError::Kind::kOther, Cp("Certyfikat podpisu jest nieczytelny"));
  facts.serial = decimal;
  OPENSSL_free(decimal);
  return facts;
}

// Names that have to agree in several places: a Reference or Target points at an Id written
// elsewhere. All end in the same random part; the Object's Id, Dokument, is fixed and not among
// them.
struct Ids {
  std::string signature, signedInfo, documentReference, propertiesReference, signatureValue, keyInfo,
      signedProperties;
};

// SignXades relies on this layout: the document's Reference first, the properties' one directly
// after it with no white space between, because it steps from one to the other by the next
// sibling.
std::string SignedInfo(const Ids& ids) {
  std::string out = "<ds:SignedInfo Id=\"" + ids.signedInfo + "\">";
  out += "<ds:CanonicalizationMethod Algorithm=\"" + std::string(kC14n) + "\"/>";
  out += "<ds:SignatureMethod Algorithm=\"" + std::string(kRsaSha256) + "\"/>";
  // Points at the Object that Template writes around the declaration, so the digest covers the
  // Object element with its attributes, not just the declaration.
  out += "<ds:Reference Id=\"" + ids.documentReference + "\" URI=\"#Dokument\">";
  out += "<ds:Transforms><ds:Transform Algorithm=\"" + std::string(kC14n) + "\"/></ds:Transforms>";
  out += "<ds:DigestMethod Algorithm=\"" + std::string(kSha256) + "\"/>";
  out += "<ds:DigestValue>" + std::string(kDocumentDigest) + "</ds:DigestValue></ds:Reference>";
  // Without transforms, as the description's example: the signed properties go into the
  // digest in the canonical form (c14n 1.0) by default.
  out += "<ds:Reference Id=\"" + ids.propertiesReference + "\" Type=\"" + std::string(kSignedPropertiesType) +
         "\" URI=\"#" + ids.signedProperties + "\">";
  out += "<ds:DigestMethod Algorithm=\"" + std::string(kSha256) + "\"/>";
  out += "<ds:DigestValue>" + std::string(kPropertiesDigest) + "</ds:DigestValue></ds:Reference>";
  out += "</ds:SignedInfo>";
  return out;
}

std::string QualifyingProperties(const Ids& ids, const std::string& certificateDer,
                                 std::string_view signingTime) {
  const CertificateFacts facts = ReadCertificate(certificateDer);
  std::string out = "<ds:Object><xades:QualifyingProperties xmlns:xades=\"" + std::string(kXades) +
                    "\" Target=\"#" + ids.signature + "\">";
  out += "<xades:SignedProperties Id=\"" + ids.signedProperties + "\"><xades:SignedSignatureProperties>";
  out += "<xades:SigningTime>" + std::string(signingTime) + "</xades:SigningTime>";
  out += "<xades:SigningCertificate><xades:Cert><xades:CertDigest>";
  out += "<ds:DigestMethod Algorithm=\"" + std::string(kSha256) + "\"/>";
  out += "<ds:DigestValue>" + Base64(Sha256(certificateDer)) + "</ds:DigestValue></xades:CertDigest>";
  out += "<xades:IssuerSerial><ds:X509IssuerName>" + XmlEscape(facts.issuer) + "</ds:X509IssuerName>";
  out += "<ds:X509SerialNumber>" + facts.serial + "</ds:X509SerialNumber></xades:IssuerSerial>";
  out += "</xades:Cert></xades:SigningCertificate></xades:SignedSignatureProperties>";
  // Refers to the Id of the document's Reference in SignedInfo, not to that of the Object.
  out += "<xades:SignedDataObjectProperties><xades:DataObjectFormat ObjectReference=\"#" +
         ids.documentReference +
         "\"><xades:MimeType>text/xml</xades:MimeType></xades:DataObjectFormat></"
         "xades:SignedDataObjectProperties>";
  out += "</xades:SignedProperties></xades:QualifyingProperties></ds:Object>";
  return out;
}

// The whole signature with the three computed values left as their markers.
std::string Template(const Ids& ids, const std::string& certificateDer, std::string_view signingTime,
                     std::string_view rootPart) {
  std::string out;
  out.reserve(rootPart.size() + 2 * certificateDer.size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ds:Signature xmlns:ds=\"" + std::string(kDsig) +
         "\" Id=\"" + ids.signature + "\">";
  out += SignedInfo(ids);
  out += "<ds:SignatureValue Id=\"" + ids.signatureValue + "\">" + std::string(kSignatureValue) +
         "</ds:SignatureValue>";
  out += "<ds:KeyInfo Id=\"" + ids.keyInfo + "\"><ds:X509Data><ds:X509Certificate>" + Base64(certificateDer) +
         "</ds:X509Certificate></ds:X509Data></ds:KeyInfo>";
  out += QualifyingProperties(ids, certificateDer, signingTime);
  out += "<ds:Object Id=\"Dokument\" MimeType=\"text/xml\">";
  out += rootPart;
  out += "</ds:Object></ds:Signature>";
  return out;
}

void Replace(std::string& text, std::string_view marker, std::string_view value) {
  // The marker must be present: with none found, replace gets npos and throws std::out_of_range.
  const std::size_t at = text.find(marker);
  text.replace(at, marker.size(), value);
}

void SetContent(xmlNode* node, std::string_view text) {
  xmlNodeSetContentLen(node, reinterpret_cast<const xmlChar*>(text.data()), static_cast<int>(text.size()));
}

}  // namespace

std::string SignXades(std::string_view declarationUtf8, Signer& signer,
                      std::chrono::system_clock::time_point signingTime) {
  {
    // Parsed alone before it is embedded: text that is well formed by itself cannot close the
    // surrounding Object. UTF-8 is required because RootPart drops the declaration's own encoding
    // line and the result states UTF-8.
    const filing_detail::XmlDocPtr declaration = filing_detail::ParseXml(declarationUtf8);
    if (!declaration) NotSignable("dokument nie jest poprawnym XML");
    if (!filing_detail::IsUtf8(declaration.get())) NotSignable("dokument nie jest zapisany w UTF-8");
  }
  const std::string_view rootPart = RootPart(declarationUtf8);
  const std::string id = RandomId();
  const Ids ids{"Signature-" + id,          "SignedInfo-" + id,
                "Reference-Dokument-" + id, "Reference-SignedProperties-" + id,
                "SignatureValue-" + id,     "KeyInfo-" + id,
                "SignedProperties-" + id};
  std::string text = Template(ids, signer.CertificateDer(), UtcTime(signingTime), rootPart);

  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(text);
  if (!doc) NotSignable("dokument nie daje się osadzić w podpisie");
  xmlNode* root = xmlDocGetRootElement(doc.get());
  xmlNode* signedInfo = filing_detail::ChildElement(root, "SignedInfo");
  xmlNode* document = nullptr;
  // Two Objects are direct children of the root, and only the document's one has an Id attribute.
  // An Object inside the declaration is not reached, since the loop stays at this level.
  for (xmlNode* node = root->children; node != nullptr; node = node->next)
    if (filing_detail::IsElement(node, "Object", kDsig) && xmlHasProp(node, BAD_CAST "Id")) document = node;
  xmlNode* properties = filing_detail::FindElement(root->children, "SignedProperties");
  if (signedInfo == nullptr || document == nullptr || properties == nullptr)
    NotSignable("błąd budowy podpisu");

  // Taken from the tree, where the ds namespace declared on the root is in scope. Inclusive
  // canonicalization writes it on the subtree's first element, so hashing the bare text of the
  // Object would give another digest.
  const std::string documentDigest = Base64(Sha256(filing_detail::CanonicalSubtree(doc.get(), document)));
  const std::string propertiesDigest = Base64(Sha256(filing_detail::CanonicalSubtree(doc.get(), properties)));
  xmlNode* documentValue = filing_detail::FindElement(signedInfo->children, "DigestValue");
  SetContent(documentValue, documentDigest);
  xmlNode* propertiesValue = filing_detail::FindElement(documentValue->parent->next, "DigestValue");
  SetContent(propertiesValue, propertiesDigest);
  // SignedInfo does not contain SignatureValue, so that marker can still stand in the tree. The
  // key is used last, after the checks of the document have passed.
  const std::string signature =
      Base64(signer.SignSha256(filing_detail::CanonicalSubtree(doc.get(), signedInfo)));

  // The text has to say what the tree said when it was digested and signed: besides these three
  // values nothing in it may change any more.
  Replace(text, kDocumentDigest, documentDigest);
  Replace(text, kPropertiesDigest, propertiesDigest);
  Replace(text, kSignatureValue, signature);
  return text;
}

}  // namespace vat7
