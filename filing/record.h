#pragma once
// The filing record: what the program knows of a declaration's sending, kept beside the
// declaration so that nothing is filed twice by accident and nothing is lost after a
// crash. A text file of "key=value" lines in UTF-8 (CR LF), replaced as a whole
// (AtomicFile); its format is described in docs/filing.md. It never holds a secret, nor
// the document sent with authorization data: of the declaration only its SHA-256.
//
// Files beside the declaration "<stem>.XML" (stem: the name without ".XML"):
//   <stem>-WYSYLKA.TXT  the record
//   <stem>-UPO.XML      the receipt, written only after the record names it
//   <stem>-UPO.pdf      the receipt's page for the client (upo --pdf, batch --upo-pdf, the windows)
//   <stem>-UPO-NIEZGODNE.XML a receipt that does not count (another reference number, not
//                       accepted, its signature broken, no receipt at all), kept to be seen
//   <stem>-WYSYLKA.LCK  the lock of a filing running now (FilingLock), gone after it
//   <stem>-DOKUMENT.XML the signed document while the gateway has not answered it (not
//                       secret: a signed declaration), so that a run after a crash sends
//                       the same bytes again; removed once the gateway answered.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vat7 {

struct FilingRecord {
  enum class State {
    kSending,   // the request may be on its way; no answer of the gateway yet
    kAnswered,  // the gateway answered with a reference number; status is its last word
  };
  enum class Signing { kAuthorization, kPkcs12, kPkcs11 };

  State state = State::kSending;
  Signing signing = Signing::kAuthorization;
  std::string refId;              // empty while sending
  std::string gateway;            // the gateway's address
  std::string time;               // of the last change, "YYYY-MM-DDTHH:MM:SSZ"
  int status = 0;                 // the gateway's last status; 0 before any answer
  std::string statusText;         // the gateway's own text of it, UTF-8
  std::string declarationSha256;  // of the declaration as written, lower-case hexadecimal
  std::string pendingDocument;    // the name of the kept signed document while sending; else empty
  std::string upo;                // the receipt's file name once saved (code page 1250)
  std::string previousRefId;      // the reference number of a filing this one replaced (--again)
  // The gateway answered the send as a duplicate of a document it had already: its
  // receipt is the original's and names the original's reference number.
  bool duplicate = false;
  std::string mismatchedUpo;  // the file of a receipt that does not count (code page 1250)
  std::string mismatch;       // why it does not count, UTF-8
};

// The names of the files beside the declaration xmlName (a bare code page 1250 name, its
// ".XML" suffix in any case).
std::string RecordFileName(std::string_view xmlName);
std::string UpoFileName(std::string_view xmlName);
std::string UpoPdfFileName(std::string_view xmlName);
std::string PendingDocumentFileName(std::string_view xmlName);
std::string MismatchedUpoFileName(std::string_view xmlName);
std::string LockFileName(std::string_view xmlName);

// The record's text and back. Parsing ignores unknown keys and lines that are no
// "key=value", and takes defaults for missing keys, so an older record reads.
std::string FormatRecord(const FilingRecord& record);
FilingRecord ParseRecord(std::string_view text);

// The record of xmlName in dir; nullopt when there is none. Throws IoError when it is
// there but cannot be read.
std::optional<FilingRecord> ReadRecord(const std::filesystem::path& dir, std::string_view xmlName);

// Replaces the record of xmlName in dir atomically. Throws IoError (the previous record
// as it was).
void WriteRecord(const std::filesystem::path& dir, std::string_view xmlName, const FilingRecord& record);

// Text forms of the enumerations, as the record writes them.
std::string_view SigningName(FilingRecord::Signing signing);

}  // namespace vat7
