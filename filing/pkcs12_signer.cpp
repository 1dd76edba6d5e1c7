// The key of a PKCS#12 file, read with OpenSSL.

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "common/cp1250.h"
#include "common/files.h"
#include "detail/certificate.h"
#include "filing/errors.h"
#include "filing/signer.h"

namespace vat7 {
namespace {

using Kind = SigningError::Kind;

// Deleters that let unique_ptr call OpenSSL's own free functions, so a throw at any step still
// releases what was read.
struct Pkcs12Free {
  void operator()(PKCS12* p) const { PKCS12_free(p); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* p) const { X509_free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Only the bare file name is shown, without its directories, and in code page 1250 like the rest
// of the message.
std::string FileLabel(const std::filesystem::path& file) {
  return "\"" + Utf8ToCp1250Lossy(Utf8FromPath(file.filename())) + "\"";
}

class Pkcs12Signer final : public Signer {
 public:
  Pkcs12Signer(KeyPtr key, std::string certificateDer)
      : key_(std::move(key)), der_(std::move(certificateDer)) {}

  const std::string& CertificateDer() const override { return der_; }

  // RSA with EVP_sha256 and no padding set gives a PKCS#1 v1.5 signature, the same kind the
  // token's signer makes. It takes the data itself, not its digest: EVP_DigestSign hashes it.
  std::string SignSha256(std::string_view data) override {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t length = 0;
    std::string signature;
    std::lock_guard lock(mutex_);
    const auto* in = reinterpret_cast<const unsigned char*>(data.data());
    // The first EVP_DigestSign has no buffer and only asks for the greatest length, 256 bytes for
    // a 2048-bit key; the second one signs.
    if (context && EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
        EVP_DigestSign(context.get(), nullptr, &length, in, data.size()) == 1) {
      signature.resize(length);
      if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, in,
                         data.size()) == 1) {
        // The second call sets length to the bytes really written, so the string is cut to them.
        signature.resize(length);
        return signature;
      }
    }
    // OpenSSL's error queue belongs to the thread: entries left here could be taken for the
    // failure of a later, unrelated call.
    ERR_clear_error();
    throw SigningError(Kind::kOther, Cp("Podpisanie kluczem z pliku PKCS#12 nie powiodło się"));
  }

 private:
  KeyPtr key_;
  std::string der_;
  std::mutex mutex_;
};

// Throws kNotFound when the file does not open and kOther when reading fails or the bytes are not
// PKCS#12; never returns null.
std::unique_ptr<PKCS12, Pkcs12Free> ReadPkcs12(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw SigningError(Kind::kNotFound, Cp("Nie można otworzyć pliku PKCS#12 ") + FileLabel(file));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw SigningError(Kind::kOther, Cp("Błąd odczytu pliku PKCS#12 ") + FileLabel(file));
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &at, static_cast<long>(bytes.size())));
  if (!p12) {
    ERR_clear_error();
    throw SigningError(Kind::kOther, Cp("Plik ") + FileLabel(file) + Cp(" nie jest plikiem PKCS#12"));
  }
  return p12;
}

// The password as OpenSSL takes it: an empty password may have been stored as none.
bool MacMatches(PKCS12* p12, std::string_view password, const char*& pass) {
  // Without a MAC there is nothing to check the password against here, so the decision is left to
  // the parsing.
  if (!PKCS12_mac_present(p12)) return true;
  if (PKCS12_verify_mac(p12, pass, static_cast<int>(password.size())) == 1) return true;
  if (password.empty() && PKCS12_verify_mac(p12, nullptr, 0) == 1) {
    // The caller's pointer is changed too, so that the parsing uses the form of the empty password
    // that matched.
    pass = nullptr;
    return true;
  }
  return false;
}

// Files written by older programs protect the certificate with algorithms OpenSSL 3 keeps
// in its legacy provider; it is loaded once, when such a file comes.
bool ParseWithLegacyFallback(PKCS12* p12, const char* pass, EVP_PKEY** key, X509** cert) {
  // On failure PKCS12_parse leaves key and cert null, so the second attempt starts afresh.
  if (PKCS12_parse(p12, pass, key, cert, nullptr) == 1) return true;
  // The static keeps the result, a failed load included, for the whole process. The last argument,
  // 1, keeps OpenSSL's fallback to the default provider, which loading a provider explicitly would
  // otherwise turn off.
  static const bool legacy = OSSL_PROVIDER_try_load(nullptr, "legacy", 1) != nullptr;
  ERR_clear_error();
  return legacy && PKCS12_parse(p12, pass, key, cert, nullptr) == 1;
}

}  // namespace

std::unique_ptr<Signer> OpenPkcs12(const std::filesystem::path& file, const Secret& password) {
  const std::unique_ptr<PKCS12, Pkcs12Free> p12 = ReadPkcs12(file);
  // OpenSSL wants a NUL-terminated password: the Secret's view is one.
  const char* pass = password.View().data();
  // Checked before the parsing, so that a wrong password is reported as kWrongSecret and not as
  // unreadable contents.
  if (!MacMatches(p12.get(), password.View(), pass)) {
    ERR_clear_error();
    throw SigningError(Kind::kWrongSecret, Cp("Błędne hasło pliku PKCS#12 ") + FileLabel(file));
  }
  EVP_PKEY* rawKey = nullptr;
  X509* rawCert = nullptr;
  const bool parsed = ParseWithLegacyFallback(p12.get(), pass, &rawKey, &rawCert);
  // Owned before parsed is looked at, so each throw below frees them.
  KeyPtr key(rawKey);
  CertPtr cert(rawCert);
  ERR_clear_error();
  if (!parsed)
    throw SigningError(Kind::kOther, Cp("Nie można odczytać zawartości pliku PKCS#12 ") + FileLabel(file));
  // Parsing can succeed on a file with certificates alone, which leaves the key null.
  if (!key || !cert || X509_check_private_key(cert.get(), key.get()) != 1) {
    ERR_clear_error();
    throw SigningError(Kind::kNotFound, Cp("W pliku PKCS#12 ") + FileLabel(file) +
                                            Cp(" nie ma klucza prywatnego z jego certyfikatem"));
  }
  if (EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_RSA)
    throw SigningError(Kind::kNotFound,
                       Cp("Klucz w pliku PKCS#12 ") + FileLabel(file) + Cp(" nie jest kluczem RSA"));
  // Throws SigningError for a certificate outside its validity, so no signer is made for it.
  filing_detail::CheckValidNow(cert.get());
  return std::make_unique<Pkcs12Signer>(std::move(key), filing_detail::CertificateDer(cert.get()));
}

}  // namespace vat7
