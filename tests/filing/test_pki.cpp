/*
 * Builds RSA keys and X.509 certificates in memory with OpenSSL, writes them to files, and makes
 * the RSA signature that others are compared with. MakeCertificate does the central work; the CA
 * must exist before the certificates it issues, since its name and key go into them. A step
 * checked through Require throws std::runtime_error on failure, so a broken set-up ends the test
 * with the name of the step. SharedPki builds one set on its first call and removes its folder
 * when the program ends.
 */
#include "test_pki.h"

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>

namespace vat7::test {

namespace fs = std::filesystem;

void KeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
void CertificateFree::operator()(X509* cert) const { X509_free(cert); }

namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

// value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". A null issuer means
// self-signed, so cert then stands on both sides of the context. X509_add_ext stores a copy, which
// is why the extension is freed here.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer != nullptr ? issuer : cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Require(extension != nullptr && X509_add_ext(cert, extension, -1) == 1, "extension");
  X509_EXTENSION_free(extension);
}

void WriteWith(const fs::path& file, const std::function<int(BIO*)>& write) {
  BIO* out = BIO_new_file(file.string().c_str(), "wb");
  Require(out != nullptr, "open output");
  // The BIO is freed before the result is checked, so the file is closed even when the write
  // failed and Require throws.
  const int done = write(out);
  BIO_free(out);
  Require(done == 1, "write");
}

fs::path FreshDir() {
  std::random_device random;
  const fs::path dir = fs::temp_directory_path() / ("vat7-pki-" + std::to_string(random()));
  fs::create_directories(dir);
  return dir;
}

}  // namespace

KeyPtr MakeRsaKey(int bits) {
  KeyPtr key(EVP_RSA_gen(static_cast<unsigned>(bits)));
  Require(key != nullptr, "RSA key");
  return key;
}

CertificatePtr MakeCertificate(const CertificateFields& fields, EVP_PKEY* key, X509* issuer,
                               EVP_PKEY* issuerKey) {
  CertificatePtr cert(X509_new());
  // The field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  BIGNUM* serial = nullptr;
  // BN_dec2bn allocates the number and takes any length of decimal digits, so a serial beyond 64
  // bits survives. The next call writes it into the certificate's own serial field.
  Require(BN_dec2bn(&serial, fields.serial.c_str()) > 0, "serial");
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // The offset is added to the current time in seconds: -24 hours becomes -86400, a day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), std::chrono::seconds(fields.validFrom).count());
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), std::chrono::seconds(fields.validTo).count());
  X509_NAME* name = X509_get_subject_name(cert.get());
  std::vector<std::pair<std::string, std::string>> subject = fields.subject;
  if (subject.empty()) subject = {{"C", "PL"}, {"O", "Próba & <Test>"}, {"CN", fields.commonName}};
  for (const auto& [field, value] : subject)
    Require(X509_NAME_add_entry_by_txt(name, field.c_str(), MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char*>(value.c_str()), -1, -1, 0) == 1,
            "name");
  // Self-signed, the issuer is the certificate's own subject, so the name must be complete by now;
  // it is copied.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  // The key must be set before the subject key identifier below, whose "hash" is computed from it.
  X509_set_pubkey(cert.get(), key);
  if (fields.ca) {
    AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), issuer, NID_key_usage, "critical,digitalSignature,nonRepudiation");
  }
  AddExtension(cert.get(), issuer, NID_subject_key_identifier, "hash");
  if (fields.qualified) {
    // SEQUENCE { SEQUENCE { OID 0.4.0.1862.1.1 } }: the statement of a qualified certificate.
    static const unsigned char kQcCompliance[] = {0x30, 0x0A, 0x30, 0x08, 0x06, 0x06,
                                                  0x04, 0x00, 0x8E, 0x46, 0x01, 0x01};
    // The extension takes a copy of value, so both are freed here; the 0 marks it as not critical.
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(value, kQcCompliance, sizeof kQcCompliance);
    X509_EXTENSION* extension = X509_EXTENSION_create_by_NID(nullptr, NID_qcStatements, 0, value);
    Require(extension != nullptr && X509_add_ext(cert.get(), extension, -1) == 1, "qcStatements");
    X509_EXTENSION_free(extension);
    ASN1_OCTET_STRING_free(value);
  }
  // Signing comes last because the signature covers every field and extension set above. X509_sign
  // returns the signature's length, hence the test for more than 0.
  Require(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0,
          "sign certificate");
  return cert;
}

std::string DerOf(X509* cert) {
  // With a null pointer i2d_X509 allocates the buffer itself, to be released with OPENSSL_free.
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  Require(length > 0, "DER");
  std::string bytes(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

void WriteCertificatePem(const fs::path& file, X509* cert) {
  WriteWith(file, [cert](BIO* out) { return PEM_write_bio_X509(out, cert); });
}

void WriteCertificateDer(const fs::path& file, X509* cert) {
  WriteWith(file, [cert](BIO* out) { return i2d_X509_bio(out, cert); });
}

void WritePrivateKeyPkcs8(const fs::path& file, EVP_PKEY* key) {
  WriteWith(file, [key](BIO* out) {
    // No cipher is given, so the key is written unencrypted.
    return PEM_write_bio_PKCS8PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
}

void WritePkcs12(const fs::path& file, EVP_PKEY* key, X509* cert, std::string_view password) {
  // A string_view need not end with a zero, which PKCS12_create expects.
  const std::string pass(password);
  PKCS12* p12 = PKCS12_create(pass.c_str(), "signer", key, cert, nullptr, 0, 0, 0, 0, 0);
  Require(p12 != nullptr, "PKCS#12");
  WriteWith(file, [p12](BIO* out) { return i2d_PKCS12_bio(out, p12); });
  PKCS12_free(p12);
}

std::string ReferenceSignature(EVP_PKEY* key, std::string_view data) {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  std::size_t length = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  // The call without an output buffer only reports the largest size, 256 bytes for a 2048-bit key;
  // the second call signs and sets the actual length.
  Require(EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
              EVP_DigestSign(context, nullptr, &length, in, data.size()) == 1,
          "reference signature");
  std::string signature(length, '\0');
  Require(EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length, in,
                         data.size()) == 1,
          "reference signature");
  EVP_MD_CTX_free(context);
  signature.resize(length);
  return signature;
}

namespace {

TestPki Make() {
  TestPki pki;
  pki.dir = FreshDir();
  pki.caKey = MakeRsaKey();
  pki.ca =
      MakeCertificate({"vat7 Test CA", "7", std::chrono::hours(-48), std::chrono::hours(24 * 3650), true},
                      pki.caKey.get(), nullptr, nullptr);
  pki.signerKey = MakeRsaKey();
  pki.signer =
      MakeCertificate({"Jan Próbny", kSignerSerial}, pki.signerKey.get(), pki.ca.get(), pki.caKey.get());
  pki.expiredKey = MakeRsaKey();
  // Valid from 400 days ago until 30 days ago, so it has already expired whenever the tests run.
  pki.expired =
      MakeCertificate({"Ewa Dawna", "4242", std::chrono::hours(-24 * 400), std::chrono::hours(-24 * 30)},
                      pki.expiredKey.get(), pki.ca.get(), pki.caKey.get());
  pki.password = "h4sło testowe";
  pki.caPem = pki.dir / "ca.pem";
  pki.p12 = pki.dir / "signer.p12";
  pki.expiredP12 = pki.dir / "expired.p12";
  WriteCertificatePem(pki.caPem, pki.ca.get());
  WritePkcs12(pki.p12, pki.signerKey.get(), pki.signer.get(), pki.password);
  WritePkcs12(pki.expiredP12, pki.expiredKey.get(), pki.expired.get(), pki.password);
  return pki;
}

struct Holder {
  TestPki pki = Make();
  ~Holder() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    // pki is destroyed after this body, so its path is still valid here.
    fs::remove_all(pki.dir, ignored);
  }
};

}  // namespace

const TestPki& SharedPki() {
  // Initialisation of a local static is thread-safe, and if Make throws, the next call tries
  // again.
  static Holder holder;
  return holder.pki;
}

}  // namespace vat7::test
