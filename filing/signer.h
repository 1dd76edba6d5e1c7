#pragma once
// The key a signed declaration is signed with: a PKCS#12 file or a PKCS#11 token (the
// smart card of a qualified certificate, through its vendor's module).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filing/secret.h"

namespace vat7 {

// What a run of many signatures says before it starts when its key asks for the PIN at
// every signature (UTF-8).
inline constexpr const char* kPinAtEverySignature =
    "Sterownik karty prosi o PIN przy każdym podpisie: jego okno pojawi się przy każdej wysyłanej "
    "deklaracji.";

class Signer {
 public:
  virtual ~Signer() = default;
  // The signing certificate, DER.
  virtual const std::string& CertificateDer() const = 0;
  // RSASSA-PKCS1-v1_5 with SHA-256 over data; throws SigningError.
  virtual std::string SignSha256(std::string_view data) = 0;
  // Whether the key's own driver asks for its PIN at every signature (as far as it says
  // so when the key is opened), so that a run of many says so before it starts.
  virtual bool AsksForPinAtEverySignature() const { return false; }
};

// The first private key of the file with the certificate that belongs to it. Throws
// SigningError: kWrongSecret for a wrong password, kExpired for a certificate outside its
// validity now, kNotFound when the file has no key with its certificate, kOther for a
// file that cannot be read or is no PKCS#12 file.
std::unique_ptr<Signer> OpenPkcs12(const std::filesystem::path& file, const Secret& password);

// The module (a .so or a .dll) loaded at run time. Without slot: the first slot whose
// token holds an RSA private key with its certificate (matched by CKA_ID). Slot numbers
// are arbitrary unsigned longs. Logs in with the PIN: kWrongSecret on a wrong PIN,
// kLocked on a locked one, kModule when the module cannot be loaded, kNotFound when no
// slot (or not the given one) holds a key with its certificate, kExpired as for PKCS#12.
// The Signer keeps the module loaded and its session open; one call at a time from any
// thread (it holds a mutex).
std::unique_ptr<Signer> OpenPkcs11(const std::filesystem::path& module, std::optional<unsigned long> slot,
                                   const Secret& pin);
// Without a slot the PIN is offered to one token only: the one that shows (before the
// login) a private or public key with the CKA_ID of a certificate valid now; when no
// token shows its keys, the one with a valid certificate. Several such tokens: nothing is
// logged into, SigningError kSeveralTokens names them (slot, label, certificate subject).

// A token a PIN may be offered to, for a choice shown to the user.
struct TokenChoice {
  unsigned long slot = 0;
  std::string label;    // UTF-8
  std::string subject;  // the certificate's subject (its CN), code page 1250
};
// The candidates of OpenPkcs11 without a slot, without logging in. Throws SigningError
// kModule when the module cannot be loaded.
std::vector<TokenChoice> ListTokens(const std::filesystem::path& module);

}  // namespace vat7
