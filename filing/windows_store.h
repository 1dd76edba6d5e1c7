#pragma once
// Windows only: the certificates of the current user's personal store ("My") that have a
// private key, and signing with that key through the store. The key's provider (CryptoAPI
// or CNG, the card's own driver for a smart card) asks for its PIN in its own window when
// it needs one: nothing is asked for here.

#ifdef _WIN32

#include <memory>
#include <string>
#include <vector>

#include "filing/certificates.h"
#include "filing/signer.h"

namespace vat7 {

// The place (SigningCertificate::place) of a certificate of the store.
inline constexpr const char* kWindowsStorePlace = "windows";

// The DER certificates of the store with a private key (a key provider's container, a key
// context or a CNG key named in their properties), RSA ones only, in the store's order.
// An empty list when the store cannot be opened (a user who has none). Throws nothing.
std::vector<std::string> WindowsStoreCertificates();

// The key of the store's certificate (found by its DER), acquired without the silent flag
// so that the key's provider may show its PIN window. Throws SigningError naming the
// certificate's subject: kExpired outside its validity, kNotFound when the store has no
// such certificate or no private key for it, kWrongSecret or kLocked when the card
// refused the PIN or has it locked, kOther for a cancelled PIN window or a key the
// provider refuses. The Signer signs one call at a time from any thread.
std::unique_ptr<Signer> OpenStoreCertificate(const SigningCertificate& certificate);

}  // namespace vat7

#endif
