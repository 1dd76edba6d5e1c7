#pragma once
// The XAdES-BES signature of a declaration, enveloping: one ds:Signature holding the
// declaration in ds:Object Id="Dokument", signed with c14n 1.0, rsa-sha256 and sha256
// digests, the certificate in ds:KeyInfo and the signed properties (the signing time and
// the signing certificate), as the gateway's interface description shows it.

#include <chrono>
#include <string>
#include <string_view>

#include "filing/signer.h"

namespace vat7 {

// The signed document (UTF-8, with its XML declaration). Throws FilingError when the
// declaration is not a well-formed document, SigningError when the signer fails.
std::string SignXades(std::string_view declarationUtf8, Signer& signer,
                      std::chrono::system_clock::time_point signingTime);

}  // namespace vat7
