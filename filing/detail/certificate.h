#pragma once
// What both kinds of key check on their certificate.

#include <openssl/types.h>

#include <string>

namespace vat7::filing_detail {

// Throws SigningError kExpired when the certificate is outside its validity now, naming
// its subject and its validity period.
void CheckValidNow(X509* certificate);

// The subject's common name (or the whole subject) in code page 1250, for messages.
std::string SubjectName(X509* certificate);

// The DER form of the certificate.
std::string CertificateDer(X509* certificate);

}  // namespace vat7::filing_detail
