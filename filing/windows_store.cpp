/*
 * Lists the RSA certificates with a private key in the current user's Windows store and signs
 * SHA-256 digests with such a key. OpenStoreCertificate finds the chosen certificate again by its
 * DER bytes and hands its context to a StoreSigner, which acquires the key in its constructor.
 * Each signature takes the CNG or the CryptoAPI path by the kind of handle acquired, and both
 * return a PKCS#1 v1.5 signature, most significant byte first. A provider's error code goes
 * through Why and Refused and leaves as a SigningError.
 */
#include "filing/windows_store.h"

// clang-format off
#include <windows.h>
#include <wincrypt.h>
#include <ncrypt.h>
// clang-format on

#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "common/cp1250.h"
#include "detail/certificate.h"
#include "detail/crypto.h"
#include "filing/errors.h"

namespace vat7 {
namespace {

using Kind = SigningError::Kind;

struct StoreClose {
  // Flag 0 does not force the store's contexts out of memory: a context still referenced, such as
  // the one a StoreSigner holds, outlives the closed store.
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
using StorePtr = std::unique_ptr<void, StoreClose>;
struct ContextFree {
  void operator()(const CERT_CONTEXT* context) const { CertFreeCertificateContext(context); }
};
using ContextPtr = std::unique_ptr<const CERT_CONTEXT, ContextFree>;

// The current user's personal store, read only; null when it cannot be opened.
StorePtr OpenPersonalStore() {
  return StorePtr(CertOpenStore(
      CERT_STORE_PROV_SYSTEM_W, 0, 0,
      CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_OPEN_EXISTING_FLAG | CERT_STORE_READONLY_FLAG, L"MY"));
}

bool HasProperty(const CERT_CONTEXT* context, DWORD property) {
  DWORD size = 0;
  return CertGetCertificateContextProperty(context, property, nullptr, &size) != FALSE;
}

// Looks at the certificate's properties without opening the key. A key named there may still fail
// to open; that shows in StoreSigner's constructor.
bool HasPrivateKey(const CERT_CONTEXT* context) {
  return HasProperty(context, CERT_KEY_PROV_INFO_PROP_ID) || HasProperty(context, CERT_KEY_CONTEXT_PROP_ID) ||
         HasProperty(context, CERT_NCRYPT_KEY_HANDLE_PROP_ID);
}

// Tests the algorithm of the certificate's own public key, not the one its issuer signed it with:
// an EC key certified by an RSA issuer is left out.
bool IsRsa(const CERT_CONTEXT* context) {
  const char* oid = context->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
  return oid != nullptr && std::strcmp(oid, szOID_RSA_RSA) == 0;
}

std::string DerOf(const CERT_CONTEXT* context) {
  return std::string(reinterpret_cast<const char*>(context->pbCertEncoded), context->cbCertEncoded);
}

// Why a key was refused, in Polish, from the provider's code.
std::string Why(DWORD code, Kind* kind) {
  *kind = Kind::kOther;
  // The error constants are a mix of signed HRESULTs and plain Win32 numbers, so both sides are
  // cast to LONG to compare. A cancelled window can come as ERROR_CANCELLED itself (1223) or
  // wrapped as 0x800704C7; both land in the first group, which keeps kOther.
  switch (static_cast<LONG>(code)) {
    case static_cast<LONG>(NTE_USER_CANCELLED):
    case static_cast<LONG>(SCARD_W_CANCELLED_BY_USER):
    case static_cast<LONG>(HRESULT_FROM_WIN32(ERROR_CANCELLED)):
    case ERROR_CANCELLED:
      return Cp("okno PIN-u zamknięto bez podania PIN-u (anulowano)");
    case static_cast<LONG>(SCARD_W_WRONG_CHV):
    case static_cast<LONG>(NTE_INCORRECT_PASSWORD):
      *kind = Kind::kWrongSecret;
      return Cp("karta odrzuciła PIN");
    case static_cast<LONG>(SCARD_W_CHV_BLOCKED):
      *kind = Kind::kLocked;
      return Cp("PIN karty jest zablokowany");
    case static_cast<LONG>(NTE_NO_KEY):
    case static_cast<LONG>(NTE_BAD_KEYSET):
    case static_cast<LONG>(NTE_BAD_KEY):
    case static_cast<LONG>(CRYPT_E_NO_KEY_PROPERTY):
      *kind = Kind::kNotFound;
      return Cp("magazyn nie ma jego klucza prywatnego");
    case static_cast<LONG>(SCARD_E_NO_SMARTCARD):
    case static_cast<LONG>(SCARD_W_REMOVED_CARD):
      *kind = Kind::kNotFound;
      return Cp("karty z jego kluczem nie ma w czytniku");
    default:
      break;
  }
  char text[64];
  std::snprintf(text, sizeof text, " (kod 0x%08lX)", static_cast<unsigned long>(code));
  return Cp("dostawca klucza odmówił podpisu") + text;
}

[[noreturn]] void Refused(const std::string& subject, const std::string& doing, DWORD code) {
  Kind kind = Kind::kOther;
  const std::string why = Why(code, &kind);
  throw SigningError(kind, Cp("Certyfikat \"") + subject + Cp("\" z magazynu certyfikatów Windows: ") +
                               doing + Cp(" nie powiodło się, ") + why);
}

// The key of a store certificate: a CNG key, or a CryptoAPI provider with the key pair it
// names (signature or exchange).
// The store keeps the key (CRYPT_ACQUIRE_CACHE_FLAG) while its certificate context lives.
class StoreSigner final : public Signer {
 public:
  StoreSigner(ContextPtr context, std::string subject)
      : context_(std::move(context)), der_(DerOf(context_.get())), subject_(std::move(subject)) {
    // One handle type serves both key kinds, and pair tells which came back: CERT_NCRYPT_KEY_SPEC
    // for a CNG key, otherwise the CryptoAPI key pair. Code that uses key_ has to go by keyPair_.
    HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
    DWORD pair = 0;
    BOOL callerFrees = FALSE;
    // Not silent: the provider (the card's driver) may show its PIN window here or when
    // signing.
    if (!CryptAcquireCertificatePrivateKey(context_.get(),
                                           CRYPT_ACQUIRE_CACHE_FLAG | CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG,
                                           nullptr, &key, &pair, &callerFrees))
      Refused(subject_, Cp("otwarcie klucza prywatnego"), GetLastError());
    key_ = key;
    keyPair_ = pair;
    callerFrees_ = callerFrees != FALSE;
    if (keyPair_ == CERT_NCRYPT_KEY_SPEC) pinEachTime_ = CngAsksForPinEachTime(key_);
  }
  ~StoreSigner() override {
    if (!callerFrees_) return;
    if (keyPair_ == CERT_NCRYPT_KEY_SPEC)
      NCryptFreeObject(key_);
    else
      CryptReleaseContext(key_, 0);
    if (aesProvider_ != 0) CryptReleaseContext(aesProvider_, 0);
  }
  StoreSigner(const StoreSigner&) = delete;
  StoreSigner& operator=(const StoreSigner&) = delete;

  const std::string& CertificateDer() const override { return der_; }
  bool AsksForPinAtEverySignature() const override { return pinEachTime_; }

  std::string SignSha256(std::string_view data) override {
    const std::string digest = filing_detail::Sha256(data);
    // Held through the whole key operation, any PIN window included; it also guards aesProvider_,
    // which a signature may set.
    std::lock_guard lock(mutex_);
    return keyPair_ == CERT_NCRYPT_KEY_SPEC ? SignCng(digest) : SignCryptoApi(digest);
  }

 private:
  // Signs in two calls: the first, with no buffer, asks for the length, the second writes the
  // signature (256 bytes for a 2048-bit key). The algorithm name in the padding info makes the
  // provider put the SHA-256 identifier in front of the digest, as PKCS#1 v1.5 requires.
  std::string SignCng(const std::string& digest) {
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    auto* hash = reinterpret_cast<PBYTE>(const_cast<char*>(digest.data()));
    DWORD size = 0;
    SECURITY_STATUS status = NCryptSignHash(key_, &padding, hash, static_cast<DWORD>(digest.size()), nullptr,
                                            0, &size, BCRYPT_PAD_PKCS1);
    std::string signature;
    if (status == ERROR_SUCCESS) {
      signature.resize(size);
      status = NCryptSignHash(key_, &padding, hash, static_cast<DWORD>(digest.size()),
                              reinterpret_cast<PBYTE>(signature.data()), size, &size, BCRYPT_PAD_PKCS1);
    }
    if (status != ERROR_SUCCESS) Refused(subject_, Cp("podpisanie"), static_cast<DWORD>(status));
    signature.resize(size);
    return signature;
  }

  // The hash object of SHA-256 in the key's provider. A key imported into a provider of
  // the RSA_FULL type (which has no SHA-256) is opened once more, by its container, in
  // the AES provider, which has it.
  HCRYPTHASH Sha256Hash() {
    HCRYPTHASH hash = 0;
    if (CryptCreateHash(aesProvider_ != 0 ? aesProvider_ : key_, CALG_SHA_256, 0, 0, &hash)) return hash;
    const DWORD code = GetLastError();
    // Only an unknown algorithm in the key's own provider is worth a second try. Any other error,
    // or the same one from the AES provider, ends here.
    if (code != static_cast<DWORD>(NTE_BAD_ALGID) || aesProvider_ != 0)
      Refused(subject_, Cp("podpisanie"), code);
    DWORD size = 0;
    if (!CertGetCertificateContextProperty(context_.get(), CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size))
      Refused(subject_, Cp("podpisanie"), code);
    // The buffer holds the structure and the strings it points to, so it must stay alive until the
    // container has been opened.
    std::vector<BYTE> buffer(size);
    if (!CertGetCertificateContextProperty(context_.get(), CERT_KEY_PROV_INFO_PROP_ID, buffer.data(), &size))
      Refused(subject_, Cp("podpisanie"), GetLastError());
    const auto* info = reinterpret_cast<const CRYPT_KEY_PROV_INFO*>(buffer.data());
    HCRYPTPROV aes = 0;
    // The container name stays while the provider name and type change to the AES ones. Of the
    // original flags only the machine key set is carried over, as it decides where the container
    // is looked for.
    if (!CryptAcquireContextW(&aes, info->pwszContainerName, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                              info->dwFlags & CRYPT_MACHINE_KEYSET))
      Refused(subject_, Cp("podpisanie"), GetLastError());
    aesProvider_ = aes;
    if (!CryptCreateHash(aesProvider_, CALG_SHA_256, 0, 0, &hash))
      Refused(subject_, Cp("podpisanie"), GetLastError());
    return hash;
  }

  std::string SignCryptoApi(const std::string& digest) {
    const HCRYPTHASH hash = Sha256Hash();
    struct HashGuard {
      HCRYPTHASH h;
      ~HashGuard() { CryptDestroyHash(h); }
    } guard{hash};
    // The key pair it names; one that names both (wine's import of a PKCS#12 file says
    // 3) or none is an imported key, kept as the exchange pair.
    const DWORD pair = keyPair_ == AT_SIGNATURE ? AT_SIGNATURE : AT_KEYEXCHANGE;
    DWORD size = 0;
    std::string signature;
    // The finished digest is set as the hash's value instead of hashing the data again. No length
    // is passed, so digest must have exactly the 32 bytes of CALG_SHA_256. The first
    // CryptSignHashW only asks for the signature's length.
    if (!CryptSetHashParam(hash, HP_HASHVAL, reinterpret_cast<const BYTE*>(digest.data()), 0) ||
        !CryptSignHashW(hash, pair, nullptr, 0, nullptr, &size))
      Refused(subject_, Cp("podpisanie"), GetLastError());
    signature.resize(size);
    if (!CryptSignHashW(hash, pair, nullptr, 0, reinterpret_cast<BYTE*>(signature.data()), &size))
      Refused(subject_, Cp("podpisanie"), GetLastError());
    // Cut to the written length before reversing; otherwise spare bytes at the end would move to
    // the front of the signature.
    signature.resize(size);
    // CryptoAPI gives the signature least significant byte first.
    std::reverse(signature.begin(), signature.end());
    return signature;
  }

  // A CNG key says so by its UI policy (strong protection: the user confirms every use)
  // or, a smart card's key, by its PIN cache's policy (a PIN for every operation). A
  // CryptoAPI key has no such property: false.
  static bool CngAsksForPinEachTime(NCRYPT_KEY_HANDLE key) {
    // Both queries are silent, so finding out shows no window, and a property that cannot be read
    // counts as no.
    NCRYPT_UI_POLICY policy{};
    DWORD size = 0;
    if (NCryptGetProperty(key, NCRYPT_UI_POLICY_PROPERTY, reinterpret_cast<PBYTE>(&policy), sizeof policy,
                          &size, NCRYPT_SILENT_FLAG) == ERROR_SUCCESS &&
        (policy.dwFlags & NCRYPT_UI_FORCE_HIGH_PROTECTION_FLAG) != 0)
      return true;
    DWORD gesture = 0;
    return NCryptGetProperty(key, L"PinCacheIsGestureRequired", reinterpret_cast<PBYTE>(&gesture),
                             sizeof gesture, &size, NCRYPT_SILENT_FLAG) == ERROR_SUCCESS &&
           gesture != 0;
  }

  // Declared before der_, which the constructor reads from it: members are initialized in the
  // order of declaration, whatever the initializer list says.
  ContextPtr context_;
  std::string der_;
  std::string subject_;  // code page 1250
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key_ = 0;
  DWORD keyPair_ = 0;
  bool callerFrees_ = false;
  HCRYPTPROV aesProvider_ = 0;
  bool pinEachTime_ = false;
  std::mutex mutex_;
};

}  // namespace

std::vector<std::string> WindowsStoreCertificates() {
  std::vector<std::string> ders;
  const StorePtr store = OpenPersonalStore();
  if (!store) return ders;
  // Each call frees the context passed in, so a loop that runs to null needs no release of its
  // own; DerOf copies the bytes out before that.
  for (const CERT_CONTEXT* c = CertEnumCertificatesInStore(store.get(), nullptr); c != nullptr;
       c = CertEnumCertificatesInStore(store.get(), c))
    if (IsRsa(c) && HasPrivateKey(c)) ders.push_back(DerOf(c));
  return ders;
}

std::unique_ptr<Signer> OpenStoreCertificate(const SigningCertificate& certificate) {
  const auto* at = reinterpret_cast<const unsigned char*>(certificate.der.data());
  const std::unique_ptr<X509, decltype(&X509_free)> parsed(
      d2i_X509(nullptr, &at, static_cast<long>(certificate.der.size())), X509_free);
  const std::string subject =
      parsed ? filing_detail::SubjectName(parsed.get()) : Utf8ToCp1250Lossy(certificate.info.subjectName);
  // Checked before the store is searched, so an expired certificate is reported as expired even
  // when the store no longer holds it.
  if (parsed) filing_detail::CheckValidNow(parsed.get());
  const StorePtr store = OpenPersonalStore();
  ContextPtr found;
  if (store)
    for (const CERT_CONTEXT* c = CertEnumCertificatesInStore(store.get(), nullptr); c != nullptr;
         c = CertEnumCertificatesInStore(store.get(), c))
      if (DerOf(c) == certificate.der) {
        // Leaving the loop early means no further enumeration call frees c. The duplicate takes a
        // reference of its own for found, then the enumeration's is released.
        found.reset(CertDuplicateCertificateContext(c));
        CertFreeCertificateContext(c);
        break;
      }
  if (!found)
    throw SigningError(Kind::kNotFound,
                       Cp("Certyfikatu \"") + subject + Cp("\" nie ma już w magazynie certyfikatów Windows"));
  if (!HasPrivateKey(found.get()))
    throw SigningError(
        Kind::kNotFound,
        Cp("Certyfikat \"") + subject + Cp("\" z magazynu certyfikatów Windows nie ma klucza prywatnego"));
  // The constructor acquires the key, so a PIN window or a SigningError can come from here. The
  // store closes on return; the context moved into the signer stays valid.
  return std::make_unique<StoreSigner>(std::move(found), subject);
}

}  // namespace vat7
