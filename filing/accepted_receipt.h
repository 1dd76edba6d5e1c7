#pragma once
// The receipt of a declaration as it may be shown to the taxpayer: read back from the
// files beside the declaration, believed only as the filing believed it (ReceiptMismatch),
// with the declaration's own heading (period, taxpayer) beside it.

#include <filesystem>
#include <string>
#include <string_view>

#include "filing/record.h"
#include "filing/upo.h"

namespace vat7 {

// What the declaration the program wrote says of itself, UTF-8 texts as they stand in it.
struct DeclarationHeading {
  std::string year;     // Rok
  std::string month;    // Miesiac ("1" to "12")
  std::string variant;  // WariantFormularza
  std::string nip;      // Podmiot1's NIP
  std::string name;     // PelnaNazwa, or ImiePierwsze and Nazwisko
};

// Throws FilingError when the document is no declaration (not well-formed, no Naglowek).
DeclarationHeading ReadDeclarationHeading(std::string_view declarationUtf8);

struct AcceptedReceipt {
  FilingRecord record;
  UpoSummary upo;
  std::string signer;  // the receipt signer's name, UTF-8
  DeclarationHeading declaration;
  std::string correction;  // the correction number of the declaration's name ("00"), code page 1250
};

// The accepted receipt of the declaration xmlName (a bare code page 1250 name) in dir.
// Throws FilingError, its message code page 1250 naming why, when there is no filing
// record, the record names no receipt (not sent, still processing, refused, a receipt
// that did not count), the receipt file is gone or no receipt, the receipt does not count
// for the record (ReceiptMismatch: another reference number, not accepted, its signature
// broken), or the declaration beside it is gone or names another taxpayer than the
// receipt. Throws IoError when a file is there but cannot be read.
AcceptedReceipt ReadAcceptedReceipt(const std::filesystem::path& dir, std::string_view xmlName);

}  // namespace vat7
