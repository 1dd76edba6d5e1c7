#pragma once
// The official receipt (UPO, "Potwierdzenie" of schema version 6-0), alone or inside the
// gateway's enveloping signature.

#include <string>
#include <string_view>
#include <vector>

namespace vat7 {

// UTF-8 texts, whitespace collapsed as the schema's token type does.
struct UpoSummary {
  std::string refId;                // NumerReferencyjny
  std::string received;             // DataWplyniecia (date and time)
  std::string formCode;             // KodFormularza
  std::string taxOffice;            // KodUrzedu
  std::string taxpayerId;           // NIP1, PESEL1 or NumerIdentyfikacyjny
  std::string documentDigest;       // SkrotDokumentu
  std::vector<std::string> errors;  // Blad
  bool accepted = false;            // Przyjeto is true
};

// Throws FilingError when upoXml is no receipt (no Potwierdzenie, or without its
// NumerReferencyjny, DataWplyniecia or Przyjeto).
UpoSummary ReadUpo(std::string_view upoXml);

}  // namespace vat7
