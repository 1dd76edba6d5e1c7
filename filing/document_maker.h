#pragma once
// The document a filing sends, made from the written declaration by the chosen way of
// signing: the authorization data added, or an XAdES signature made with the key of a
// PKCS#12 file or of a token. The window's dialog and vat7-cli send make it the same way;
// only where the secret comes from differs (a dialog, a prompt).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "filing/errors.h"
#include "filing/record.h"
#include "filing/secret.h"
#include "filing/signer.h"

namespace vat7 {

struct SigningChoice {
  FilingRecord::Signing signing = FilingRecord::Signing::kAuthorization;
  std::filesystem::path key;          // the PKCS#12 file or the PKCS#11 module
  std::optional<unsigned long> slot;  // the token's slot; none: the first holding a key
  // With kPkcs11: the certificate to sign with, by a prefix of its SHA-1 thumbprint
  // (filing/certificates.h), looked for on the tokens of the modules registered with p11-kit
  // and of key when it is given; empty: the module key's token.
  std::string certificate;
};

// Gives the secret of the way of signing (the income amount as typed, the file's
// password, the token's PIN) when the document is made, and only then.
using SecretSource = std::function<Secret(FilingRecord::Signing signing)>;

// Says whether a password or PIN the key refused (the error says which) is asked for
// once more; none: never.
using AskAgain = std::function<bool(const SigningError& refused)>;

// The key of choice (a PKCS#12 file or a token; not authorization data), opened with the
// secret that secret gives; a password or PIN the key refuses is asked once more when
// askAgain says so. A certificate chosen by its thumbprint is found before the secret is
// asked for. Throws SigningError.
std::unique_ptr<Signer> OpenSigningKey(const SigningChoice& choice, const SecretSource& secret,
                                       const AskAgain& askAgain = {});

// The maker FilingDocument::prepare takes. Throws FilingError for an income amount that is
// no amount, and what the signing throws.
std::function<std::string(const std::string& declarationUtf8)> DocumentMaker(SigningChoice choice,
                                                                             SecretSource secret,
                                                                             AskAgain askAgain = {});

}  // namespace vat7
