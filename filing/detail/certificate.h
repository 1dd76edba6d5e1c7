#pragma once
// What both kinds of key check on their certificate.

#include <openssl/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace vat7::filing_detail {

// Throws SigningError kExpired when the certificate is outside its validity now, naming
// its subject and its validity period.
void CheckValidNow(X509* certificate);

// The subject's common name (or the whole subject) in code page 1250, for messages.
std::string SubjectName(X509* certificate);

// The first value of nid in name, UTF-8; when it has none, the whole name (RFC 2253, as
// OpenSSL prints it) if whole, else "".
std::string NameEntry(const X509_NAME* name, int nid, bool whole);

// "2026-12-17" of an ASN.1 time, UTC; "?" when it cannot be read.
std::string DateText(const ASN1_TIME* time);

// A distinguished name as RFC 2253 writes it, in UTF-8: the last RDN first, the keywords
// of RFC 2253 (CN, L, ST, O, OU, C, STREET, DC, UID) for their attributes and every other
// attribute as its dotted OID with the hex of its DER value ("2.5.4.97=#0C10..."), which
// any reader of RFC 2253 parses back.
std::string Rfc2253Name(const X509_NAME* name);

// The DER form of the certificate.
std::string CertificateDer(X509* certificate);

// The certificate of DER bytes, parsed once for the process and shared (a run signs every
// declaration with one certificate, and the gateway's receipts carry one): parsing one
// decodes its public key, which costs OpenSSL 3 more than the rest of a signature's check.
// The certificate is only read, never changed. Null when the bytes are no certificate.
std::shared_ptr<X509> ParsedCertificate(std::string_view der);

}  // namespace vat7::filing_detail
