/*
 * Reads the gateway's receipt and, separately, checks the XML signature around it. ReadUpo
 * extracts the fields without looking at the signature and throws FilingError when the text is no
 * usable receipt. CheckReceiptSignature reports its findings in its result instead: it takes the
 * certificate from the signature, checks the digest of every Reference, makes sure one of them
 * covers the receipt, and then verifies the signature value over SignedInfo. The two share no
 * state and each parses the text anew, so a caller who needs both answers must pass both the same
 * bytes.
 */
#include "filing/upo.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>

#include "common/cp1250.h"
#include "detail/certificate.h"
#include "detail/xml_doc.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using filing_detail::ChildElement;
using filing_detail::Collapse;
using filing_detail::NodeText;

// Never returns, so ReadUpo can use the document and the receipt element after its checks without
// a further null test.
[[noreturn]] void NoReceipt(std::string_view utf8Why) {
  throw FilingError(Cp("To nie jest urzędowe poświadczenie odbioru: ") + Cp(utf8Why));
}

// A missing element and an empty one both give an empty string, so one empty() test in ReadUpo
// covers both.
std::string Field(const xmlNode* receipt, std::string_view name) {
  const xmlNode* node = ChildElement(receipt, name);
  return node == nullptr ? std::string() : Collapse(NodeText(node));
}

}  // namespace

// The reference number, the date of receipt and the decision are required; the other fields stay
// empty when the receipt lacks them.
UpoSummary ReadUpo(std::string_view upoXml) {
  const filing_detail::XmlDocPtr doc = filing_detail::ParseXml(upoXml);
  if (!doc) NoReceipt("dokument nie jest poprawnym XML");
  // The receipt stands alone or inside the gateway's enveloping signature (ds:Object).
  const xmlNode* receipt = filing_detail::FindElement(xmlDocGetRootElement(doc.get()), "Potwierdzenie");
  if (receipt == nullptr) NoReceipt("brak elementu Potwierdzenie");
  UpoSummary summary;
  summary.receiver = Field(receipt, "NazwaPodmiotuPrzyjmujacego");
  summary.refId = Field(receipt, "NumerReferencyjny");
  summary.received = Field(receipt, "DataWplyniecia");
  summary.formCode = Field(receipt, "KodFormularza");
  summary.structure = Field(receipt, "NazwaStrukturyLogicznej");
  summary.taxOffice = Field(receipt, "KodUrzedu");
  summary.documentDigest = Field(receipt, "SkrotDokumentu");
  // The first identifier that is not empty wins, in this order; the later ones are then not looked
  // up.
  for (const std::string_view id : {"NIP1", "PESEL1", "NumerIdentyfikacyjny"})
    if (summary.taxpayerId.empty()) summary.taxpayerId = Field(receipt, id);
  // Blad may occur several times, so the children are walked here instead of using Field, which
  // gives one value.
  for (const xmlNode* node = receipt->children; node != nullptr; node = node->next)
    if (filing_detail::IsElement(node, "Blad")) summary.errors.push_back(Collapse(NodeText(node)));
  if (summary.refId.empty()) NoReceipt("brak numeru referencyjnego");
  if (summary.received.empty()) NoReceipt("brak daty wpłynięcia");
  // These are the four spellings of an XML Schema boolean. Anything else, a missing element
  // included, is refused rather than read as a rejection by the tax office.
  const std::string accepted = Field(receipt, "Przyjeto");
  if (accepted != "true" && accepted != "false" && accepted != "1" && accepted != "0")
    NoReceipt("brak rozstrzygnięcia, czy dokument przyjęto");
  summary.accepted = accepted == "true" || accepted == "1";
  return summary;
}

}  // namespace vat7

namespace vat7 {
namespace {

using filing_detail::XmlDocPtr;

constexpr std::string_view kDs = "http://www.w3.org/2000/09/xmldsig#";

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// xmlGetProp returns a copy that must be freed, or null when the attribute or the node itself is
// missing. Callers rely on this: they pass the result of ChildElement straight in and get an empty
// string when there was no such element.
std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, BAD_CAST name);
  std::string text = value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
  xmlFree(value);
  return text;
}

// The element whose Id (or ID, id) is id, at or below node.
xmlNode* ById(xmlNode* node, std::string_view id) {
  // Goes through node and its following siblings, each with its whole subtree before the next, so
  // the first match in document order is returned.
  for (; node != nullptr; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    // xmlHasProp tells an absent attribute from an empty one. Attribute gives an empty string for
    // both, so without this test the URI "#", whose id is empty, would match the first element
    // lacking an Id.
    for (const char* name : {"Id", "ID", "id"})
      if (xmlHasProp(node, BAD_CAST name) && Attribute(node, name) == id) return node;
    if (xmlNode* below = ById(node->children, id)) return below;
  }
  return nullptr;
}

std::optional<std::string> FromBase64(std::string_view text) {
  std::string clean;
  // Base64 in XML is usually wrapped over lines, and the length test below holds only for the bare
  // characters.
  for (const char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') clean += c;
  if (clean.empty() || clean.size() % 4 != 0) return std::nullopt;
  std::string out(clean.size() / 4 * 3, '\0');
  const int decoded =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (decoded < 0) return std::nullopt;
  // EVP_DecodeBlock counts padding as zero bytes. "QUI=" decodes to 3 bytes with one pad, so 2
  // remain, "AB"; without the cut no padded digest would compare equal. At least four characters
  // are present here, so the index stays in range.
  std::size_t pad = 0;
  while (pad < 2 && clean[clean.size() - 1 - pad] == '=') ++pad;
  out.resize(static_cast<std::size_t>(decoded) - pad);
  return out;
}

// Null stands for an unknown algorithm and also for a missing DigestMethod, whose URI arrives
// empty; CheckReference turns it into a reason.
const EVP_MD* DigestOf(std::string_view uri) {
  if (uri == "http://www.w3.org/2001/04/xmlenc#sha256") return EVP_sha256();
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#sha384") return EVP_sha384();
  if (uri == "http://www.w3.org/2001/04/xmlenc#sha512") return EVP_sha512();
  if (uri == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
  return nullptr;
}

// Signature algorithms have URIs of their own, which name key type and digest together. Only RSA
// ones are listed, and the key test in CheckReceiptSignature must agree with that.
const EVP_MD* RsaDigestOf(std::string_view uri) {
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256") return EVP_sha256();
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384") return EVP_sha384();
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512") return EVP_sha512();
  if (uri == "http://www.w3.org/2000/09/xmldsig#rsa-sha1") return EVP_sha1();
  return nullptr;
}

// Gives the raw bytes, not hexadecimal, to compare with a decoded DigestValue.
std::string Digest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr);
  return std::string(reinterpret_cast<char*>(out), length);
}

std::string WithoutComments(std::string algorithm) {
  constexpr std::string_view kComments = "#WithComments";
  if (algorithm.ends_with(kComments)) algorithm.resize(algorithm.size() - kComments.size());
  return algorithm;
}

// The canonical form algorithm and its prefix list of a Transform or CanonicalizationMethod.
std::string PrefixList(const xmlNode* method) {
  const xmlNode* inclusive = filing_detail::ChildElement(method, "InclusiveNamespaces");
  return inclusive == nullptr ? std::string() : Attribute(inclusive, "PrefixList");
}

// Checks one Reference; empty when its digest holds, else why not (UTF-8).
std::string CheckReference(xmlDoc* doc, xmlNode* root, const xmlNode* reference, xmlNode*& target) {
  // A missing or empty URI fails this test too, so a reference to the whole document is refused.
  // On success target is the very node that was digested, which the caller needs for its coverage
  // test.
  const std::string uri = Attribute(reference, "URI");
  if (!uri.starts_with("#")) return "odwołanie podpisu spoza dokumentu (" + uri + ")";
  target = ById(root, std::string_view(uri).substr(1));
  if (target == nullptr) return "brak elementu podpisanego odwołaniem " + uri;
  // A same-document reference is the element's subtree without comments; the transforms
  // the receipt names may only be canonical forms (the last one counts).
  std::string algorithm = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
  std::string prefixes;
  if (const xmlNode* transforms = filing_detail::ChildElement(reference, "Transforms")) {
    for (const xmlNode* transform = transforms->children; transform != nullptr; transform = transform->next) {
      if (!filing_detail::IsElement(transform, "Transform", kDs)) continue;
      // Algorithm and prefixes are replaced together, so a prefix list never outlives the
      // transform it came with.
      algorithm = WithoutComments(Attribute(transform, "Algorithm"));
      prefixes = PrefixList(transform);
    }
  }
  const EVP_MD* md = DigestOf(Attribute(filing_detail::ChildElement(reference, "DigestMethod"), "Algorithm"));
  if (md == nullptr) return "nieznany skrót odwołania " + uri;
  const std::optional<std::string> wanted =
      FromBase64(filing_detail::NodeText(filing_detail::ChildElement(reference, "DigestValue")));
  std::string canonical;
  try {
    canonical = filing_detail::CanonicalSubtree(doc, target, algorithm, prefixes);
  } catch (const FilingError&) {
    return "nieznane przekształcenie odwołania " + uri;
  }
  // The strings compare by length as well as content, so a shortened DigestValue does not pass.
  if (!wanted || Digest(md, canonical) != *wanted) return "skrót elementu " + uri + " się nie zgadza";
  return {};
}

// A node counts as below itself, so a Reference may name the receipt directly or an element around
// it, such as ds:Object.
bool IsBelow(const xmlNode* node, const xmlNode* apex) {
  for (; node != nullptr; node = node->parent)
    if (node == apex) return true;
  return false;
}

}  // namespace

ReceiptSignature CheckReceiptSignature(std::string_view upoXml) {
  ReceiptSignature result;
  const XmlDocPtr doc = filing_detail::ParseXml(upoXml);
  xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  // The signature must be the root element. A receipt standing alone, which ReadUpo accepts, ends
  // here.
  if (!filing_detail::IsElement(root, "Signature", kDs)) {
    result.why = "UPO nie jest w kopercie podpisu";
    return result;
  }
  // The certificate first, so that its signer is named even when the rest fails.
  const xmlNode* keyInfo = filing_detail::ChildElement(root, "KeyInfo");
  const xmlNode* certNode =
      filing_detail::ChildElement(filing_detail::ChildElement(keyInfo, "X509Data"), "X509Certificate");
  const std::optional<std::string> der =
      certNode == nullptr ? std::nullopt : FromBase64(filing_detail::NodeText(certNode));
  const std::shared_ptr<X509> cert = der ? filing_detail::ParsedCertificate(*der) : nullptr;
  if (!cert) {
    result.why = "brak certyfikatu podpisu UPO";
    return result;
  }
  result.signer = Cp1250ToUtf8(filing_detail::SubjectName(cert.get()));
  xmlNode* info = filing_detail::ChildElement(root, "SignedInfo");
  const xmlNode* value = filing_detail::ChildElement(root, "SignatureValue");
  if (info == nullptr || value == nullptr) {
    result.why = "podpis UPO jest niepełny";
    return result;
  }
  // Every Reference holds, and one of them covers the receipt itself.
  xmlNode* receipt = filing_detail::FindElement(root, "Potwierdzenie");
  // The receipt was found by the same search from the root that ReadUpo makes, so for the same
  // text the element proved covered is the one whose fields are read.
  bool covered = false;
  for (const xmlNode* ref = info->children; ref != nullptr; ref = ref->next) {
    if (!filing_detail::IsElement(ref, "Reference", kDs)) continue;
    xmlNode* target = nullptr;
    if (std::string why = CheckReference(doc.get(), root, ref, target); !why.empty()) {
      result.why = why;
      return result;
    }
    // One covering Reference is enough, but the others must hold as well. With no Reference at all
    // covered stays false and the signature is refused.
    covered = covered || (receipt != nullptr && IsBelow(receipt, target));
  }
  if (!covered) {
    result.why = "podpis UPO nie obejmuje potwierdzenia";
    return result;
  }
  // The signature value is made over SignedInfo, not over the receipt. SignedInfo carries the
  // digests checked above, so the two steps together tie the receipt to the key.
  const xmlNode* method = filing_detail::ChildElement(info, "CanonicalizationMethod");
  const EVP_MD* md =
      RsaDigestOf(Attribute(filing_detail::ChildElement(info, "SignatureMethod"), "Algorithm"));
  const std::optional<std::string> signature = FromBase64(filing_detail::NodeText(value));
  if (method == nullptr || md == nullptr || !signature) {
    result.why = "nieznany algorytm podpisu UPO";
    return result;
  }
  std::string canonical;
  try {
    canonical =
        filing_detail::CanonicalSubtree(doc.get(), info, Attribute(method, "Algorithm"), PrefixList(method));
  } catch (const FilingError&) {
    result.why = "nieznany algorytm postaci kanonicznej podpisu UPO";
    return result;
  }
  const std::unique_ptr<EVP_PKEY, PkeyFree> key(X509_get_pubkey(cert.get()));
  const std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
  // The null tests come first because the later calls use both pointers. The key type is tested
  // because the digest was chosen from an RSA URI, while OpenSSL would verify by whatever type the
  // key has. Only 1 means success; a mismatch gives 0 and an error may be negative.
  const bool verified =
      key && context && EVP_PKEY_base_id(key.get()) == EVP_PKEY_RSA &&
      EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, key.get()) == 1 &&
      EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->data()),
                       signature->size(), reinterpret_cast<const unsigned char*>(canonical.data()),
                       canonical.size()) == 1;
  // Failed OpenSSL calls leave entries in the thread's error queue, where later code could take
  // them for its own.
  ERR_clear_error();
  if (!verified) {
    result.why = "wartość podpisu UPO się nie zgadza";
    return result;
  }
  // Reached only after every check has passed; each earlier return sets why instead.
  result.intact = true;
  return result;
}

}  // namespace vat7
