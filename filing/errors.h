#pragma once
// The failures of filing: the program's errors (common/error.h), their messages Polish
// code page 1250 texts that never hold a secret.

#include <string>

#include "common/error.h"

namespace vat7 {

class FilingError : public Error {
 public:
  using Error::Error;
};

// A failure to open a key or to sign with it.
class SigningError : public FilingError {
 public:
  enum class Kind {
    kWrongSecret,          // wrong password or PIN: the caller may ask once more
    kLocked,               // the token's PIN is locked
    kExpired,              // the certificate is outside its validity now
    kNotFound,             // no private key with its certificate (file, slot or token)
    kModule,               // the PKCS#11 module could not be loaded or is no PKCS#11 module
    kSeveralTokens,        // no slot given and several tokens hold a key with its certificate
    kSeveralCertificates,  // a thumbprint prefix that names several certificates
    kOther,
  };
  SigningError(Kind kind, const std::string& cp1250Message) : FilingError(cp1250Message), kind(kind) {}
  Kind kind;
};

}  // namespace vat7
