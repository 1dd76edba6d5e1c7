#pragma once
// The certificates this machine can sign with, each named by its SHA-1 thumbprint: those
// on the tokens of the PKCS#11 modules registered with p11-kit (Linux) and of modules the
// caller names, each with its private key on the same token, and on Windows those of the
// current user's personal store with their key (filing/windows_store.h). Listing logs
// into nothing: no PIN is asked for and none can be used up.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filing/secret.h"
#include "filing/signer.h"

namespace vat7 {

// What the list shows of a certificate. Texts UTF-8.
struct CertificateInfo {
  enum class Validity { kValid, kExpired, kNotYetValid };
  std::string thumbprint;    // SHA-1 of the DER, 40 upper-case hexadecimal digits
  std::string subjectName;   // the subject's CN (the whole subject when it has none)
  std::string organisation;  // the subject's O, empty when it has none
  std::string issuerName;    // the issuer's CN (the whole issuer when it has none)
  std::string validFrom;     // YYYY-MM-DD, UTC
  std::string validTo;
  Validity validity = Validity::kValid;  // now
  bool qualified = false;                // the QcStatements extension is present
  bool authority = false;                // a CA certificate (basic constraints CA:TRUE)
};

// The description of a DER certificate; nullopt when der is none.
std::optional<CertificateInfo> DescribeCertificate(std::string_view der);

// A certificate on a token, with the private key that belongs to it.
struct SigningCertificate {
  CertificateInfo info;
  std::string place;             // "pkcs11:<token label>", or "windows" (the store; no module)
  std::filesystem::path module;  // the PKCS#11 module of the token
  unsigned long slot = 0;        // where the token was when listed
  std::string tokenLabel;        // UTF-8, blanks at its end cut
  std::string id;                // CKA_ID shared by the certificate and its key
  std::string der;
};

// The modules registered with p11-kit (its system and user configuration, as any p11-kit
// program reads them), each file once; empty where p11-kit is not built in (Windows).
std::vector<std::filesystem::path> RegisteredPkcs11Modules();

struct CertificateList {
  std::vector<SigningCertificate> certificates;
  // Modules that could not be used, one code page 1250 message each; the others are
  // listed all the same.
  std::vector<std::string> problems;
};

// The certificates of the tokens of modules and, when registered is true, of the modules
// registered with p11-kit (a module named twice is read once). A certificate counts when
// the token shows, before the login, a public or private key with its CKA_ID; only when
// no token of the module shows a key at all, every certificate of a token that asks for a
// login counts (its keys are seen only after the login). CA certificates never count. The
// same certificate seen through two modules is listed once. Order: modules, slots, the
// token's order of objects.
CertificateList ListCertificates(const std::vector<std::filesystem::path>& modules, bool registered = true);

// The one certificate whose thumbprint begins with prefix (hexadecimal digits, at least 8,
// either case; blanks and colons between them ignored). Throws SigningError: kNotFound when
// none does (or the prefix is too short or no hexadecimal number), kSeveralCertificates
// when several do, naming them.
const SigningCertificate& ChooseCertificate(const std::vector<SigningCertificate>& certificates,
                                            std::string_view prefix);

// Whether text is a thumbprint prefix ChooseCertificate takes (8 to 40 hexadecimal digits,
// blanks and colons between them).
bool IsThumbprintPrefix(std::string_view text);

// The certificate to show chosen in a list: the remembered one (by its thumbprint) when it
// is there and valid now, otherwise the first one valid now; nullopt when none is valid.
std::optional<std::size_t> DefaultCertificate(const std::vector<SigningCertificate>& certificates,
                                              std::string_view rememberedThumbprint);

// The key of the certificate, logged into with the PIN (an empty PIN: the reader's keypad).
// Looks in the slot it was listed in first, then in every other slot of its module.
// Throws SigningError as OpenPkcs11 does: kExpired for a certificate outside its validity,
// kNotFound when no token of the module holds it with its key any more.
std::unique_ptr<Signer> OpenCertificate(const SigningCertificate& certificate, const Secret& pin);

// The tokens of one module and the certificates counted on them (see ListCertificates),
// without logging in. Throws SigningError kModule when the module cannot be loaded.
struct TokenCertificate {
  unsigned long slot = 0;
  std::string tokenLabel;  // UTF-8
  std::string id;
  std::string der;
};
std::vector<TokenCertificate> ListTokenCertificates(const std::filesystem::path& module);

}  // namespace vat7
