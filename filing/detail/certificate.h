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

// A distinguished name as RFC 2253 writes it, in UTF-8: the last RDN first, the keywords
// of RFC 2253 (CN, L, ST, O, OU, C, STREET, DC, UID) for their attributes and every other
// attribute as its dotted OID with the hex of its DER value ("2.5.4.97=#0C10..."), which
// any reader of RFC 2253 parses back.
std::string Rfc2253Name(const X509_NAME* name);

// The DER form of the certificate.
std::string CertificateDer(X509* certificate);

}  // namespace vat7::filing_detail
