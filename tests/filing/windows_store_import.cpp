/*
 * Puts test certificates into the current user's store and takes them out again. Both import
 * constructors keep a certificate context and its DER bytes; the one for PKCS#12 also keeps the
 * key container's name, provider and type, which the removal needs later. The removals clear what
 * they have used, so a test may call one early and the destructor then passes over it. The
 * thumbprint helper works through OpenSSL alone and never touches the store.
 */
#include "windows_store_import.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <vector>

#include "fixture.h"

namespace vat7::test {
namespace {

// UTF-16 never needs more units than UTF-8 has bytes, so one conversion call is enough: "ł" is two
// bytes and becomes one unit. Empty or failed conversion gives an empty string.
std::wstring Wide(const std::string& utf8) {
  std::wstring wide(utf8.size() + 1, L'\0');
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return wide;
}

HCERTSTORE OpenMy() {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"MY");
}

}  // namespace

// A Windows mutex may be taken again by the thread that owns it, so one test can hold several
// imports at once; each lock then needs its own release, on that same thread.
StoreLock::StoreLock() : mutex_(CreateMutexW(nullptr, FALSE, L"vat7-tests-current-user-store")) {
  // WAIT_ABANDONED (a test ended holding it) gives it too.
  if (mutex_ != nullptr) WaitForSingleObject(mutex_, INFINITE);
}

StoreLock::~StoreLock() {
  if (mutex_ == nullptr) return;
  ReleaseMutex(mutex_);
  CloseHandle(mutex_);
}

StoreImport::StoreImport(const std::filesystem::path& p12, const std::string& password) {
  std::string bytes = ReadBytes(p12);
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
    // The first call only asks for the size. A certificate without this property has no key
    // attached and is skipped; the enumeration itself frees the previous context, so continue
    // leaks nothing.
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size)) continue;
    std::vector<BYTE> buffer(size);
    CertGetCertificateContextProperty(c, CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size);
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    // The name pointers lead into buffer, so the texts are copied before it goes.
    container_ = info->pwszContainerName;
    provider_ = info->pwszProvName != nullptr ? info->pwszProvName : L"";
    providerType_ = info->dwProvType;
    if (!CertAddCertificateContextToStore(my, c, CERT_STORE_ADD_REPLACE_EXISTING, &added_))
      ADD_FAILURE() << "CertAddCertificateContextToStore: 0x" << std::hex << GetLastError();
    else
      der_.assign(reinterpret_cast<const char*>(c->pbCertEncoded), c->cbCertEncoded);
  }
  // Kept at once for every other opening of the store (wine writes its registry store
  // only then).
  EXPECT_TRUE(CertControlStore(my, 0, CERT_STORE_CTRL_COMMIT, nullptr));
  CertCloseStore(my, 0);
  CertCloseStore(pfx, 0);
  EXPECT_NE(added_, nullptr) << "no certificate with a key in " << p12.string();
}

StoreImport::StoreImport(const std::string& der) {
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

StoreImport::~StoreImport() {
  RemoveCertificate();
  RemoveKey();
}

void StoreImport::RemoveCertificate() {
  // Empty DER means nothing was added or it is already removed.
  if (der_.empty()) return;
  const HCERTSTORE my = OpenMy();
  const CERT_CONTEXT* c =
      CertFindCertificateInStore(my, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, added_, nullptr);
  EXPECT_NE(c, nullptr);
  if (c != nullptr) EXPECT_TRUE(CertDeleteCertificateFromStore(c));  // frees c
  EXPECT_TRUE(CertControlStore(my, 0, CERT_STORE_CTRL_COMMIT, nullptr));
  CertCloseStore(my, 0);
  // added_ is a reference of its own, needed by the search above and therefore freed last.
  CertFreeCertificateContext(added_);
  added_ = nullptr;
  der_.clear();
}

void StoreImport::RemoveKey() {
  if (container_.empty()) return;
  HCRYPTPROV gone = 0;
  // With CRYPT_DELETEKEYSET no usable handle comes back, so there is nothing to release.
  EXPECT_TRUE(CryptAcquireContextW(&gone, container_.c_str(), provider_.empty() ? nullptr : provider_.c_str(),
                                   providerType_, CRYPT_DELETEKEYSET));
  container_.clear();
}

std::string PemThumbprint(const std::filesystem::path& pem) {
  const std::string text = ReadBytes(pem);
  // The BIO reads text in place, so text must outlive it.
  BIO* in = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  if (cert == nullptr) return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  const bool made = X509_digest(cert, EVP_sha1(), digest, &length) == 1;
  X509_free(cert);
  if (!made) return {};
  std::string hex;
  static constexpr char kHex[] = "0123456789ABCDEF";
  // High half first: byte 0x3A becomes "3A".
  for (unsigned int i = 0; i < length; ++i) hex += {kHex[digest[i] >> 4], kHex[digest[i] & 15]};
  return hex;
}

}  // namespace vat7::test
