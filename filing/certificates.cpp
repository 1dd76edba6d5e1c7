/*
 * Lists the certificates that can be signed with and picks one of them. ListCertificates gathers
 * the modules, takes each one's certificates from ListTokenCertificates, lets DescribeCertificate
 * fill in the details, and drops authorities and repeats; on Windows the user's store follows when
 * registered is true. ChooseCertificate and DefaultCertificate then work on the resulting vector,
 * the first by a thumbprint prefix, the second by the remembered thumbprint and validity. A module
 * that fails with a FilingError leaves a message in problems and the listing goes on.
 */
#include "filing/certificates.h"

#ifdef VAT7_WITH_P11_KIT
#include <p11-kit/p11-kit.h>
#endif

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include "common/cp1250.h"
#include "common/files.h"
#include "detail/certificate.h"
#include "filing/errors.h"
#include "filing/windows_store.h"

namespace vat7 {
namespace {

using filing_detail::DateText;
using filing_detail::NameEntry;

using CertificatePtr = std::unique_ptr<X509, decltype(&X509_free)>;

// The hexadecimal digits of a prefix, upper case; empty when it holds anything but
// digits, blanks and colons.
std::string PrefixDigits(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c == ' ' || c == ':') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    // DescribeCertificate writes thumbprints in upper case, so the digits can be compared
    // directly: "ab:cd 12" becomes "ABCD12".
    digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return digits;
}

// Short, so that several fit on one status line.
std::string Described(const SigningCertificate& certificate) {
  // The leading blank separates the entries ChooseCertificate appends one after another. place is
  // UTF-8 and is converted because the message is in code page 1250.
  return " " + certificate.info.thumbprint + " " + Utf8ToCp1250Lossy(certificate.place);
}

}  // namespace

std::optional<CertificateInfo> DescribeCertificate(std::string_view der) {
  const auto* at = reinterpret_cast<const unsigned char*>(der.data());
  const CertificatePtr cert(d2i_X509(nullptr, &at, static_cast<long>(der.size())), X509_free);
  if (!cert) return std::nullopt;
  CertificateInfo info;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (X509_digest(cert.get(), EVP_sha1(), digest, &length) != 1) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 gives "A7", and the 20 bytes of SHA-1 give 40 digits.
    info.thumbprint += kHex[digest[i] >> 4];
    info.thumbprint += kHex[digest[i] & 15];
  }
  info.subjectName = NameEntry(X509_get_subject_name(cert.get()), NID_commonName, true);
  // Unlike the two names, a missing organisation stays empty instead of repeating the whole
  // subject.
  info.organisation = NameEntry(X509_get_subject_name(cert.get()), NID_organizationName, false);
  info.issuerName = NameEntry(X509_get_issuer_name(cert.get()), NID_commonName, true);
  info.validFrom = DateText(X509_get0_notBefore(cert.get()));
  info.validTo = DateText(X509_get0_notAfter(cert.get()));
  // The comparisons include 0, the result for a time that cannot be read, so such a certificate is
  // never marked kValid, in line with CheckValidNow.
  if (X509_cmp_current_time(X509_get0_notBefore(cert.get())) >= 0)
    info.validity = CertificateInfo::Validity::kNotYetValid;
  else if (X509_cmp_current_time(X509_get0_notAfter(cert.get())) <= 0)
    info.validity = CertificateInfo::Validity::kExpired;
  // Only the presence of the extension is tested; the statements in it are not read.
  info.qualified = X509_get_ext_by_NID(cert.get(), NID_qcStatements, -1) >= 0;
  // X509_check_ca also counts a version 1 self-signed certificate as an authority.
  info.authority = X509_check_ca(cert.get()) != 0;
  return info;
}

std::vector<std::filesystem::path> RegisteredPkcs11Modules() {
  std::vector<std::filesystem::path> files;
#ifdef VAT7_WITH_P11_KIT
  // Loaded only to learn their files (p11-kit reads the configuration and the modules'
  // "enable-in"/"disable-in"); not initialised here.
  CK_FUNCTION_LIST** modules = p11_kit_modules_load(nullptr, P11_KIT_MODULE_UNMANAGED);
  if (modules == nullptr) return files;
  // The array ends with a null pointer.
  for (CK_FUNCTION_LIST** m = modules; *m != nullptr; ++m) {
    char* file = p11_kit_module_get_filename(*m);
    if (file == nullptr) continue;
    files.emplace_back(file);
    // p11-kit hands over an allocated string, freed here once the path has copied it; the paths
    // therefore outlive the release of the modules below.
    std::free(file);
  }
  p11_kit_modules_release(modules);
#endif
  return files;
}

CertificateList ListCertificates(const std::vector<std::filesystem::path>& modules, bool registered) {
  std::vector<std::filesystem::path> all = modules;
  if (registered)
    for (std::filesystem::path& file : RegisteredPkcs11Modules()) all.push_back(std::move(file));
  CertificateList list;
  // Holds resolved paths, so a link and its target count as one module. The caller's modules come
  // first in all, so their spelling is the one kept.
  std::set<std::filesystem::path> read;
  // Keyed by thumbprint and token label: the same certificate on a token with another label stays
  // a separate entry.
  std::set<std::string> seen;
  for (const std::filesystem::path& module : all) {
    std::error_code error;
    std::filesystem::path key = std::filesystem::weakly_canonical(module, error);
    if (error) key = module;
    if (!read.insert(key).second) continue;
    try {
      for (TokenCertificate& token : ListTokenCertificates(module)) {
        std::optional<CertificateInfo> info = DescribeCertificate(token.der);
        if (!info || info->authority) continue;
        // One token seen through two modules (a vendor's and a proxy of it): once.
        if (!seen.insert(info->thumbprint + '\n' + token.tokenLabel).second) continue;
        SigningCertificate certificate;
        certificate.info = std::move(*info);
        // Built before tokenLabel is moved away below; likewise der was described before its move.
        certificate.place = "pkcs11:" + token.tokenLabel;
        certificate.module = module;
        certificate.slot = token.slot;
        certificate.tokenLabel = std::move(token.tokenLabel);
        certificate.id = std::move(token.id);
        certificate.der = std::move(token.der);
        list.certificates.push_back(std::move(certificate));
      }
    } catch (const FilingError& e) {
      list.problems.push_back(e.what());
    }
  }
#ifdef _WIN32
  // The current user's personal store, after the tokens.
  if (registered)
    for (std::string& der : WindowsStoreCertificates()) {
      std::optional<CertificateInfo> info = DescribeCertificate(der);
      if (!info || info->authority) continue;
      SigningCertificate certificate;
      certificate.info = std::move(*info);
      // OpenSigningKey recognises a store certificate by this place; module, slot and id keep
      // their defaults.
      certificate.place = kWindowsStorePlace;
      certificate.der = std::move(der);
      list.certificates.push_back(std::move(certificate));
    }
#endif
  return list;
}

bool IsThumbprintPrefix(std::string_view text) {
  const std::string digits = PrefixDigits(text);
  // Separators are not counted: "12:34:56:78" has 8 digits. Text with a wrong character gives no
  // digits and fails here.
  return digits.size() >= 8 && digits.size() <= 40;
}

const SigningCertificate& ChooseCertificate(const std::vector<SigningCertificate>& certificates,
                                            std::string_view prefix) {
  const std::string digits = PrefixDigits(prefix);
  // Must come before the search, since empty digits would match every thumbprint.
  if (!IsThumbprintPrefix(prefix))
    throw SigningError(SigningError::Kind::kNotFound,
                       Cp("Certyfikat wskazuje się co najmniej 8 pierwszymi cyframi szesnastkowymi jego "
                          "odcisku SHA-1 (vat7-cli certificates je pokazuje)"));
  std::vector<const SigningCertificate*> matching;
  for (const SigningCertificate& certificate : certificates)
    if (certificate.info.thumbprint.compare(0, digits.size(), digits) == 0) matching.push_back(&certificate);
  // Refers to an element of the caller's vector, so it is valid only while that vector is
  // unchanged.
  if (matching.size() == 1) return *matching.front();
  if (matching.empty())
    throw SigningError(SigningError::Kind::kNotFound,
                       Cp("Żaden certyfikat z kluczem prywatnym nie ma odcisku zaczynającego się od ") +
                           digits + Cp(" (vat7-cli certificates pokazuje dostępne)"));
  std::string list;
  for (const SigningCertificate* certificate : matching) list += Described(*certificate);
  throw SigningError(SigningError::Kind::kSeveralCertificates,
                     Cp("Odcisk ") + digits + Cp(" wskazuje kilka certyfikatów (podaj więcej cyfr):") + list);
}

std::optional<std::size_t> DefaultCertificate(const std::vector<SigningCertificate>& certificates,
                                              std::string_view rememberedThumbprint) {
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < certificates.size(); ++i) {
    // Checked before the thumbprint, so an expired remembered certificate is passed over. With 0
    // expired and 1 and 2 valid, remembering 2 gives 2, remembering 0 gives 1. The validity is the
    // one recorded at listing.
    if (certificates[i].info.validity != CertificateInfo::Validity::kValid) continue;
    if (!rememberedThumbprint.empty() && certificates[i].info.thumbprint == rememberedThumbprint) return i;
    if (!first) first = i;
  }
  return first;
}

}  // namespace vat7
