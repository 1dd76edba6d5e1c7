#pragma once
// The official receipt (UPO, "Potwierdzenie" of schema version 6-0), alone or inside the
// gateway's enveloping signature.

#include <string>
#include <string_view>
#include <vector>

namespace vat7 {

// UTF-8 texts, whitespace collapsed as the schema's token type does.
struct UpoSummary {
  std::string receiver;             // NazwaPodmiotuPrzyjmujacego
  std::string refId;                // NumerReferencyjny
  std::string received;             // DataWplyniecia (date and time)
  std::string formCode;             // KodFormularza
  std::string structure;            // NazwaStrukturyLogicznej (the form's schema and variant)
  std::string taxOffice;            // KodUrzedu
  std::string taxpayerId;           // NIP1, PESEL1 or NumerIdentyfikacyjny
  std::string documentDigest;       // SkrotDokumentu
  std::vector<std::string> errors;  // Blad
  bool accepted = false;            // Przyjeto is true
};

// What the receipt's own enveloping signature says: intact when every same-document
// Reference of its SignedInfo (the Object with the Potwierdzenie among them) digests to
// its DigestValue after its transforms, and the SignatureValue over the canonical
// SignedInfo verifies with the public key of the certificate in its KeyInfo. The
// certificate is not checked against any authority: the receipt is believed for what it
// carries, and the signer is shown.
struct ReceiptSignature {
  bool intact = false;
  std::string signer;  // the certificate subject's common name, UTF-8 (empty: no certificate)
  std::string why;     // why it is not intact, UTF-8 (Polish)
};
ReceiptSignature CheckReceiptSignature(std::string_view upoXml);

// Throws FilingError when upoXml is no receipt (no Potwierdzenie, or without its
// NumerReferencyjny, DataWplyniecia or Przyjeto).
UpoSummary ReadUpo(std::string_view upoXml);

}  // namespace vat7
