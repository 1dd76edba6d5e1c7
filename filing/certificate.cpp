/*
 * Reads names, dates and validity out of OpenSSL certificates, converts certificates to and from
 * DER, and keeps a small cache of parsed ones. NameEntry and DateText return UTF-8 or plain ASCII,
 * while SubjectName and the error CheckValidNow throws are in code page 1250. Rfc2253Name builds
 * its text itself, from keywords or OIDs, apart from the OpenSSL printing NameEntry falls back on.
 * The only state kept between calls is the map in ParsedCertificate, under its own mutex.
 */
#include "detail/certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>

#include "common/cp1250.h"
#include "filing/errors.h"

namespace vat7::filing_detail {

std::string DateText(const ASN1_TIME* time) {
  std::tm parts{};
  if (ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[48];
  // tm counts years from 1900 and months from 0, so 126, 11 and 17 give "2026-12-17".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

std::string NameEntry(const X509_NAME* name, int nid, bool whole) {
  const int at = X509_NAME_get_index_by_NID(name, nid, -1);
  if (at >= 0) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)));
    // A value that cannot be converted counts as missing and falls through to the whole name; an
    // empty value (length 0) is returned as it is.
    if (length >= 0) {
      std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
      OPENSSL_free(utf8);
      return text;
    }
  }
  if (!whole) return {};
  BIO* out = BIO_new(BIO_s_mem());
  // Without ESC_MSB, bytes above 127 stay UTF-8 letters instead of turning into backslash escapes.
  X509_NAME_print_ex(out, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  // data points into the BIO's own memory, so the text is copied before BIO_free.
  std::string text(data, size > 0 ? static_cast<std::size_t>(size) : 0);
  BIO_free(out);
  return text;
}

std::string SubjectName(X509* certificate) {
  return Utf8ToCp1250Lossy(NameEntry(X509_get_subject_name(certificate), NID_commonName, true));
}

void CheckValidNow(X509* certificate) {
  const ASN1_TIME* from = X509_get0_notBefore(certificate);
  const ASN1_TIME* to = X509_get0_notAfter(certificate);
  // X509_cmp_current_time returns 0 for a time it cannot read; both strict comparisons then fail
  // and the certificate is refused.
  if (X509_cmp_current_time(from) < 0 && X509_cmp_current_time(to) > 0) return;
  throw SigningError(SigningError::Kind::kExpired, Cp("Certyfikat \"") + SubjectName(certificate) +
                                                       Cp("\" jest teraz nieważny (ważny od ") +
                                                       DateText(from) + Cp(" do ") + DateText(to) + ")");
}

namespace {

// The keywords RFC 2253 defines; any other attribute is written by its OID.
const char* Rfc2253Keyword(int nid) {
  switch (nid) {
    case NID_commonName:
      return "CN";
    case NID_localityName:
      return "L";
    case NID_stateOrProvinceName:
      return "ST";
    case NID_organizationName:
      return "O";
    case NID_organizationalUnitName:
      return "OU";
    case NID_countryName:
      return "C";
    case NID_streetAddress:
      return "STREET";
    case NID_domainComponent:
      return "DC";
    case NID_userId:
      return "UID";
    default:
      return nullptr;
  }
}

std::string EscapedValue(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return {};
  const std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
  OPENSSL_free(utf8);
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool special = c == ',' || c == '+' || c == '"' || c == '\\' || c == '<' || c == '>' || c == ';';
    const bool edge = (i == 0 && (c == ' ' || c == '#')) || (i + 1 == text.size() && c == ' ');
    if (special || edge) out += '\\';
    out += c;
  }
  return out;
}

std::string HexDer(const ASN1_STRING* value) {
  ASN1_TYPE* any = ASN1_TYPE_new();
  unsigned char* der = nullptr;
  int length = -1;
  // Wrapping the value in an ASN1_TYPE makes the encoding carry its tag and length: a
  // PrintableString "AB" gives "#13024142". On failure length stays -1 and only "#" is returned.
  if (any != nullptr && ASN1_TYPE_set1(any, ASN1_STRING_type(value), value) == 1)
    length = i2d_ASN1_TYPE(any, &der);
  ASN1_TYPE_free(any);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "#";
  for (int i = 0; i < length; ++i) {
    out += kHex[der[i] >> 4];
    out += kHex[der[i] & 15];
  }
  OPENSSL_free(der);
  return out;
}

}  // namespace

std::string Rfc2253Name(const X509_NAME* name) {
  std::string out;
  int previousSet = -1;
  for (int i = X509_NAME_entry_count(name) - 1; i >= 0; --i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    // Entries with the same set number form one multi-valued RDN and are joined by "+"; a new set
    // starts after ",".
    if (!out.empty()) out += set == previousSet ? "+" : ",";
    previousSet = set;
    const ASN1_OBJECT* object = X509_NAME_ENTRY_get_object(entry);
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    if (const char* keyword = Rfc2253Keyword(OBJ_obj2nid(object))) {
      out += keyword;
      out += '=';
      out += EscapedValue(value);
    } else {
      char oid[128];
      OBJ_obj2txt(oid, sizeof oid, object, 1);
      out += oid;
      out += '=';
      out += HexDer(value);
    }
  }
  return out;
}

std::string CertificateDer(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) throw SigningError(SigningError::Kind::kOther, Cp("Nie można odczytać certyfikatu"));
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

std::shared_ptr<X509> ParsedCertificate(std::string_view der) {
  static std::mutex mutex;
  // Never destroyed, so a call while the process exits still finds it. std::less<> lets find take
  // the string_view without copying the bytes.
  static auto* const parsed = new std::map<std::string, std::shared_ptr<X509>, std::less<>>;
  constexpr std::size_t kMostKept = 16;
  // Held while parsing too, so two threads with the same bytes do not both decode them.
  const std::lock_guard lock(mutex);
  if (const auto found = parsed->find(der); found != parsed->end()) return found->second;
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  X509* read = d2i_X509(nullptr, &at, static_cast<long>(der.size()));
  if (read == nullptr) return nullptr;
  std::shared_ptr<X509> certificate(read, X509_free);
  // The seventeenth distinct certificate empties the map first; callers holding earlier ones keep
  // them alive through their shared_ptr.
  if (parsed->size() >= kMostKept) parsed->clear();
  parsed->emplace(std::string(der), certificate);
  return certificate;
}

}  // namespace vat7::filing_detail
