#pragma once
// Small helpers over OpenSSL inside the filing module.

#include <string>
#include <string_view>

namespace vat7::filing_detail {

// Base64 without line breaks.
std::string Base64(std::string_view bytes);

// The SHA-256 digest (32 bytes).
std::string Sha256(std::string_view bytes);

// The text of OpenSSL's oldest queued error, and the queue cleared; empty when none.
std::string TakeOpenSslError();

}  // namespace vat7::filing_detail
