// Windows: the certificates of the current user's personal store. A PKCS#12 file made by
// the test is imported into the store with its key (as a user's double click on it does),
// then listed (place "windows", the thumbprint computed here with OpenSSL), signed with
// through the store (the bytes of OpenSSL's own RSASSA-PKCS1-v1_5 with the same key, and
// no secret asked for), refused once its key or the certificate itself is gone, and, with
// the stand-in's certificate, filed by vat7-cli send --certificate. What a test imported
// is removed from the store again, key container too.

#include "filing/windows_store.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <windows.h>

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
#include "launcher.h"
#include "test_pki.h"
#include "windows_store_import.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// The shared signer's key and certificate in a PKCS#12 file with a password of ASCII
// letters: wine's import (GnuTLS) fails to decrypt the shared file, whose password has a
// Polish letter.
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

// The SHA-1 of the certificate as OpenSSL computes it, upper-case hexadecimal.
std::string Thumbprint(X509* cert) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(X509_digest(cert, EVP_sha1(), digest, &length), 1);
  std::string hex;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (unsigned int i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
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
  const test::StoreImport signer(SignerPkcs12().p12, SignerPkcs12().password);
  const test::StoreImport keyless(test::DerOf(pki.expired.get()));
  const test::StoreImport authority(test::DerOf(pki.ca.get()));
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
  const test::StoreImport signer(SignerPkcs12().p12, SignerPkcs12().password);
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
  test::StoreImport signer(SignerPkcs12().p12, SignerPkcs12().password);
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
  const test::StoreImport signer(standin.Pkcs12(), standin.Pkcs12Password());
  const std::string thumbprint = test::PemThumbprint(standin.SignerCertificate());
  ASSERT_EQ(thumbprint.size(), 40u);
  test::TempDir dir;
  test::CopyDemo(dir.path());
  const std::size_t before = standin.Requests().size();
  const test::Finished run =
      test::RunToEnd({"--dir", dir.path().string(), "--date", "14-01-2017", "send", "2016", "12", "00", "17",
                      "--again", "--gateway", standin.Url("delay0"), "--ca", standin.Ca().string(),
                      "--certificate", thumbprint.substr(0, 10)});
  const int status = run.status;
  const std::string& err = run.err;
  EXPECT_EQ(status, 0) << err;
  EXPECT_EQ(err.find("PIN"), std::string::npos) << err;
  const std::vector<test::StandinRequest> requests = standin.Requests();
  ASSERT_GT(requests.size(), before) << err;
  EXPECT_EQ(requests[before].kind, "signed");
  EXPECT_TRUE(requests[before].errors.empty()) << requests[before].errors.front();
}

// The PKCS#11 module the filing dialogs kept in the current user's settings is read by
// vat7-cli certificates too (Windows has no p11-kit to register it): a module that is not
// there is named as the module that could not be used.
TEST(WindowsSettings, TheDialogsModuleIsListedToo) {
  const wchar_t* const key = L"Software\\vat7\\VAT-7\\wysylka";
  wchar_t kept[2048];
  DWORD size = sizeof kept;
  const bool hadOne =
      RegGetValueW(HKEY_CURRENT_USER, key, L"pkcs11", RRF_RT_REG_SZ, nullptr, kept, &size) == ERROR_SUCCESS;
  const std::wstring module = L"C:\\nie-ma-takiego\\modul-vat7.dll";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pkcs11", REG_SZ, module.c_str(),
                            static_cast<DWORD>((module.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const test::Finished run = test::RunToEnd({"certificates"});
  const int status = run.status;
  const std::string& err = run.err;
  if (hadOne)
    RegSetKeyValueW(HKEY_CURRENT_USER, key, L"pkcs11", REG_SZ, kept, size);
  else
    RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"pkcs11");
  EXPECT_EQ(status, 1) << err;
  EXPECT_NE(err.find("modul-vat7.dll"), std::string::npos) << err;
}

}  // namespace
}  // namespace vat7
