/*
 * Checks a certificate's validity period and turns its subject, dates and DER encoding into
 * strings through OpenSSL. The validity check returns silently or throws a message that joins the
 * subject name with both dates. Buffers that OpenSSL allocates are copied into a std::string
 * before they are freed.
 */
#include "detail/certificate.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>

#include "common/cp1250.h"
#include "filing/errors.h"

namespace vat7::filing_detail {
namespace {

// "2026-12-17" of an ASN.1 time.
std::string DateText(const ASN1_TIME* time) {
  std::tm parts{};
  if (ASN1_TIME_to_tm(time, &parts) != 1) return "?";
  char text[48];
  // tm_year counts from 1900 and tm_mon from 0: 126, 11 and 17 print as "2026-12-17".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
  return text;
}

}  // namespace

std::string SubjectName(X509* certificate) {
  X509_NAME* subject = X509_get_subject_name(certificate);
  const int at = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (at >= 0) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, at)));
    if (length >= 0) {
      std::string name(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
      OPENSSL_free(utf8);
      return Utf8ToCp1250Lossy(name);
    }
  }
  BIO* out = BIO_new(BIO_s_mem());
  // Without the ESC_MSB flag, letters beyond ASCII stay UTF-8 instead of becoming backslash
  // escapes, so the conversion below can read them.
  X509_NAME_print_ex(out, subject, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  char* data = nullptr;
  const long size = BIO_get_mem_data(out, &data);
  std::string name(data, size > 0 ? static_cast<std::size_t>(size) : 0);
  BIO_free(out);
  return Utf8ToCp1250Lossy(name);
}

void CheckValidNow(X509* certificate) {
  const ASN1_TIME* from = X509_get0_notBefore(certificate);
  const ASN1_TIME* to = X509_get0_notAfter(certificate);
  // X509_cmp_current_time returns 0 for a time it cannot read, which fails either comparison, so
  // such a certificate is refused as well.
  if (X509_cmp_current_time(from) < 0 && X509_cmp_current_time(to) > 0) return;
  throw SigningError(SigningError::Kind::kExpired, Cp("Certyfikat \"") + SubjectName(certificate) +
                                                       Cp("\" jest teraz nieważny (ważny od ") +
                                                       DateText(from) + Cp(" do ") + DateText(to) + ")");
}

std::string CertificateDer(X509* certificate) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(certificate, &der);
  if (length <= 0) throw SigningError(SigningError::Kind::kOther, Cp("Nie można odczytać certyfikatu"));
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

}  // namespace vat7::filing_detail
