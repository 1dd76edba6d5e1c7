#pragma once
// A small public-key infrastructure made in the test: a CA, and signer certificates it
// issues, written as PEM, PKCS#8 and PKCS#12 files with OpenSSL's own API.

#include <openssl/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vat7::test {

struct KeyFree {
  void operator()(EVP_PKEY* key) const;
};
struct CertificateFree {
  void operator()(X509* cert) const;
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertificatePtr = std::unique_ptr<X509, CertificateFree>;

// A new RSA key of bits bits.
KeyPtr MakeRsaKey(int bits = 2048);

struct CertificateFields {
  CertificateFields(std::string commonName, std::string serial,
                    std::chrono::hours validFrom = std::chrono::hours(-24),
                    std::chrono::hours validTo = std::chrono::hours(24 * 365), bool ca = false)
      : commonName(std::move(commonName)),
        serial(std::move(serial)),
        validFrom(validFrom),
        validTo(validTo),
        ca(ca) {}
  std::string commonName;
  // Decimal, may exceed 64 bits.
  std::string serial;
  // Validity relative to now.
  std::chrono::hours validFrom;
  std::chrono::hours validTo;
  bool ca;
  // The subject's attributes in order (short names and UTF-8 values); when empty, C=PL,
  // an organisation whose name needs escaping, and CN=commonName.
  std::vector<std::pair<std::string, std::string>> subject;
  // A QcStatements extension stating a qualified certificate (QcCompliance).
  bool qualified = false;
};

// A certificate for key signed by issuerKey as issuer (self-signed when issuer is null).
CertificatePtr MakeCertificate(const CertificateFields& fields, EVP_PKEY* key, X509* issuer,
                               EVP_PKEY* issuerKey);

std::string DerOf(X509* cert);
void WriteCertificatePem(const std::filesystem::path& file, X509* cert);
void WriteCertificateDer(const std::filesystem::path& file, X509* cert);
void WritePrivateKeyPkcs8(const std::filesystem::path& file, EVP_PKEY* key);
void WritePkcs12(const std::filesystem::path& file, EVP_PKEY* key, X509* cert, std::string_view password);

// RSASSA-PKCS1-v1_5 with SHA-256 over data, with OpenSSL directly: the reference the
// signers are compared with (the scheme is deterministic).
std::string ReferenceSignature(EVP_PKEY* key, std::string_view data);

// A CA and one signer it issued, made once per test program (RSA keys take time), with
// the CA's PEM file and the signer's PKCS#12 file in a folder of their own.
struct TestPki {
  KeyPtr caKey;
  CertificatePtr ca;
  KeyPtr signerKey;
  CertificatePtr signer;
  KeyPtr expiredKey;
  CertificatePtr expired;
  std::filesystem::path dir;
  std::filesystem::path caPem;
  std::filesystem::path p12;
  std::filesystem::path expiredP12;
  std::string password;
};
const TestPki& SharedPki();

// The signer's serial number: above 64 bits, so that it is written as a big number.
inline constexpr const char* kSignerSerial = "123509069214614686816240172418164744195";

}  // namespace vat7::test
