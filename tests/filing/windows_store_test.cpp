// Windows: the certificates of the current user's personal store. A PKCS#12 file made by
// the test is imported into the store with its key (as a user's double click on it does),
// then listed (place "windows", the thumbprint computed here with OpenSSL), signed with
// through the store (the bytes of OpenSSL's own RSASSA-PKCS1-v1_5 with the same key, and
// no secret asked for), refused once its key or the certificate itself is gone, and, with
// the stand-in's certificate, filed by vat7-cli send --certificate. What a test imported
// is removed from the store again, key container too.

// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include "filing/windows_store.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "demo.h"
#include "filing/certificates.h"
#include "filing/document_maker.h"
#include "filing/errors.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "host_shell.h"
#include "test_pki.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

// The SHA-1 of the certificate, as OpenSSL computes it, upper-case hexadecimal.
std::string Thumbprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(X509_digest(cert, EVP_sha1(), digest, &length), 1);
  std::string hex;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned int i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

std::string ThumbprintOfPem(const fs::path& pem) {
  const std::string text = test::ReadBytes(pem);
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  if (cert == nullptr) return {};
  std::string hex = Thumbprint(cert);
  X509_free(cert);
  return hex;
}

HCERTSTORE OpenMy() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
}

// A PKCS#12 file imported into the current user's "My" store with its key, as long as it
// lives; an encoded certificate added without a key, likewise.
class Imported {
 public:
  Imported(const fs::path& p12, const std::string& password) {
    std::string bytes = test::ReadBytes(p12);
    CRYPT_DATA_BLOB blob{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(bytes.data())};
    // A container of its own at each import (wine refuses PKCS12_ALLOW_OVERWRITE_KEY).
    const HCERTSTORE pfx = PFXImportCertStore(&blob, Wide(password).c_str(), CRYPT_USER_KEYSET);
    if (pfx == nullptr) {
      ADD_FAILURE() << "PFXImportCertStore: 0x" << std::hex << GetLastError();
      return;
    }
    const HCERTSTORE my = OpenMy();
    for (const CERT_CONTEXT* c = CertEnumCertificatesInStore(pfx, nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(pfx, c)) {
      DWORD size = 0;
      if (!CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) continue;
      std::vector<BYTE> buffer(size);
      CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size);
      const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
      container_ = info->pwszContainerName;
      provider_ = info->pwszProvName != nullptr ? info->pwszProvName : L"";
      providerType_ = info->dwProvType;
      if (!CertAddCertificateContextToStore(my, c, CERT_STORE_ADD_REPLACE_EXISTING, &added_))
        ADD_FAILURE() << "CertAddCertificateContextToStore: 0x" << std::hex << GetLastError();
      else
        der_.assign(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
    }
    // Kept at once for every other opening of the store.
    EXPECT_TRUE(CertControlStore(my, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    CertCloseStore(my, 0);
    CertCloseStore(pfx, 0);
    EXPECT_NE(added_, nullptr) << "no certificate with a key in " << p12.string();
  }
  explicit Imported(const std::string& der) {
    const HCERTSTORE my = OpenMy();
    if (!CertAddEncodedCertificateToStore(my, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                          static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING,
                                          &added_))
      ADD_FAILURE() << "CertAddEncodedCertificateToStore: 0x" << std::hex << GetLastError();
    else
      der_ = der;
    EXPECT_TRUE(CertControlStore(my, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    CertCloseStore(my, 0);
  }
  ~Imported() {
    RemoveCertificate();
    RemoveKey();
  }
  Imported(const Imported&) = delete;
  Imported& operator=(const Imported&) = delete;

  // Deleted through a store opened anew, the change committed at once (wine writes its
  // registry store only then).
  void RemoveCertificate() {
    if (der_.empty()) return;
    const HCERTSTORE my = OpenMy();
    const CERT_CONTEXT* c =
        CertFindCertificateInStore(my, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, added_, nullptr);
    EXPECT_NE(c, nullptr);
    if (c != nullptr) EXPECT_TRUE(CertDeleteCertificateFromStore(c));  // frees c
    EXPECT_TRUE(CertControlStore(my, 0, CERT_STORE_CTRL_COMMIT, nullptr));
    CertCloseStore(my, 0);
    CertFreeCertificateContext(added_);
    added_ = nullptr;
    der_.clear();
  }
  void RemoveKey() {
    if (container_.empty()) return;
    HCRYPTPROV gone = 0;
    EXPECT_TRUE(CryptAcquireContextW(&gone, container_.c_str(),
                                     provider_.empty() ? nullptr : provider_.c_str(), providerType_,
                                     CRYPT_DELETEKEYSET));
    container_.clear();
  }

 private:
  const CERT_CONTEXT* added_ = nullptr;
  std::string der_;
  std::wstring container_, provider_;
  DWORD providerType_ = 0;
};

// The shared signer's key and certificate in a PKCS#12 file with a password of ASCII
// letters: wine's import (GnuTLS) derives another key than OpenSSL from a password with
// Polish letters, which real Windows imports.
struct SignerFile {
  test::TempDir dir;
  fs::path p12 = dir.path() / "signer.p12";
  std::string password = "haslo testowe";
  SignerFile() {
    const test::TestPki& pki = test::SharedPki();
    test::WritePkcs12(p12, pki.signerKey.get(), pki.signer.get(), password);
  }
};
const SignerFile& SignerPkcs12() {
  static const SignerFile file;
  return file;
}

std::vector<const SigningCertificate*> InStore(const CertificateList& list) {
  std::vector<const SigningCertificate*> found;
  for (const SigningCertificate& c : list.certificates)
    if (c.place == kWindowsStorePlace) found.push_back(&c);
  return found;
}

// No secret is ever asked for a store certificate.
const SecretSource kNoSecret = [](FilingRecord::Signing) -> Secret {
  ADD_FAILURE() << "a secret was asked for";
  std::string none;
  return Secret::Take(none);
};

std::unique_ptr<Signer> OpenByPrefix(const std::string& prefix) {
  SigningChoice choice;
  choice.signing = FilingRecord::Signing::kPkcs11;
  choice.certificate = prefix;
  return OpenSigningKey(choice, kNoSecret);
}

// The store's certificate with its key is listed with the nine fields of a token's; a
// certificate without a key and a CA certificate are not.
TEST(WindowsStore, ListsACertificateWithItsKeyAndNoOther) {
  const test::TestPki& pki = test::SharedPki();
  const Imported signer(SignerPkcs12().p12, SignerPkcs12().password);
  const Imported keyless(test::DerOf(pki.expired.get()));
  const Imported authority(test::DerOf(pki.ca.get()));
  const CertificateList list = ListCertificates({});
  const std::vector<const SigningCertificate*> store = InStore(list);
  ASSERT_EQ(store.size(), 1u);
  const SigningCertificate& c = *store.front();
  EXPECT_EQ(c.info.thumbprint, Thumbprint(pki.signer.get()));
  EXPECT_EQ(c.der, test::DerOf(pki.signer.get()));
  const std::optional<CertificateInfo> described = DescribeCertificate(c.der);
  ASSERT_TRUE(described);
  EXPECT_EQ(c.info.subjectName, described->subjectName);
  EXPECT_EQ(c.info.issuerName, described->issuerName);
  EXPECT_EQ(c.info.validity, CertificateInfo::Validity::kValid);
  EXPECT_FALSE(c.info.authority);
}

// Signed through the store by a thumbprint prefix: the bytes of OpenSSL's signature with
// the same key, for short and long data, one signer used several times; no secret asked.
TEST(WindowsStore, SignsLikeOpenSslWithoutAskingForASecret) {
  const test::TestPki& pki = test::SharedPki();
  const Imported signer(SignerPkcs12().p12, SignerPkcs12().password);
  std::string prefix = Thumbprint(pki.signer.get()).substr(0, 8);
  for (char& ch : prefix) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::unique_ptr<Signer> key = OpenByPrefix(prefix);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->CertificateDer(), test::DerOf(pki.signer.get()));
  for (const std::string& data : {std::string(), std::string("<SignedInfo/>"), std::string(100000, 'x')})
    EXPECT_EQ(key->SignSha256(data), test::ReferenceSignature(pki.signerKey.get(), data)) << data.size();
}

// A certificate whose key container is gone, and one no longer in the store: a
// SigningError naming the certificate's subject.
TEST(WindowsStore, ACertificateThatCannotSignIsRefusedByName) {
  const test::TestPki& pki = test::SharedPki();
  Imported signer(SignerPkcs12().p12, SignerPkcs12().password);
  const CertificateList list = ListCertificates({});
  ASSERT_EQ(InStore(list).size(), 1u);
  const SigningCertificate listed = *InStore(list).front();
  const std::string subject = Utf8ToCp1250Lossy(listed.info.subjectName);  // as messages spell it

  signer.RemoveKey();
  try {
    const std::unique_ptr<Signer> key = OpenStoreCertificate(listed);
    key->SignSha256("data");
    ADD_FAILURE() << "signed without its key";
  } catch (const SigningError& e) {
    EXPECT_NE(std::string(e.what()).find(subject), std::string::npos) << e.what();
  }

  signer.RemoveCertificate();
  try {
    OpenStoreCertificate(listed);
    ADD_FAILURE() << "opened a certificate no longer in the store";
  } catch (const SigningError& e) {
    EXPECT_EQ(e.kind, SigningError::Kind::kNotFound);
    EXPECT_NE(std::string(e.what()).find(subject), std::string::npos) << e.what();
  }
  EXPECT_TRUE(InStore(ListCertificates({})).empty());
}

// vat7-cli send --certificate with a prefix of the stand-in's certificate in the store:
// filed, the stand-in finds the signature valid, with standard input at its end (nothing
// read from it).
TEST(WindowsStore, SendFilesWithTheStoreCertificate) {
  if (std::getenv("VAT7_STANDIN_STATE") == nullptr)
    GTEST_SKIP() << "no gateway stand-in (VAT7_STANDIN_STATE)";
  test::GatewayStandin standin;
  const Imported signer(standin.Pkcs12(), standin.Pkcs12Password());
  const std::string thumbprint = ThumbprintOfPem(standin.SignerCertificate());
  ASSERT_EQ(thumbprint.size(), 40u);
  test::TempDir dir;
  test::CopyDemo(dir.path());
  const std::size_t before = standin.Requests().size();
  std::string err;
  const int status =
      test::RunProgram(VAT7_CLI,
                       {"--dir", dir.path().string(), "--date", "14-01-2017", "send", "2016", "12", "00",
                        "17", "--again", "--gateway", standin.Url("delay0"), "--ca", standin.Ca().string(),
                        "--certificate", thumbprint.substr(0, 10)},
                       err);
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("PIN"), std::string::npos) << err;
  const std::vector<test::StandinRequest> requests = standin.Requests();
  ASSERT_GT(requests.size(), before) << err;
  EXPECT_EQ(requests[before].kind, "signed");
  EXPECT_TRUE(requests[before].errors.empty()) << requests[before].errors.front();
}

}  // namespace
}  // namespace vat7
