#pragma once
// The report of vat7-cli batch: one row per working directory, as a table aligned for a
// terminal and as CSV for a spreadsheet. Every text here is UTF-8.

#include <filesystem>
#include <string>
#include <vector>

namespace vat7::cli {

// The results a row can end with; the details follow the text after ": ".
inline constexpr const char* kResultReady = "gotowa";
inline constexpr const char* kResultSchemaMismatch = "niezgodna ze schematem";
inline constexpr const char* kResultNoPeriod = "okres niedostępny";
inline constexpr const char* kResultError = "błąd";

struct BatchRow {
  std::string dir;         // as given on the command line
  std::string nip;         // empty when unknown
  std::string name;        // the taxpayer's name
  std::string period;      // "2016-09"
  std::string correction;  // "00"
  std::string version;     // "17"
  std::string toPay;       // the amounts as the declaration holds them ("1.234")
  std::string toRefund;
  std::string carryForward;
  std::string xml;     // the XML file written, empty when none
  std::string result;  // "gotowa", "okres niedostępny", "błąd: ..." and so on

  bool Ready() const { return result == kResultReady; }
};

// The table for a terminal: a header row, then one line per row, columns two blanks
// apart and as wide as their widest text counted in characters, the amounts aligned
// right, no blanks at a line's end. Control characters of a text show as "?".
std::string FormatTable(const std::vector<BatchRow>& rows);

// The rows as CSV the way Polish spreadsheets open it: a UTF-8 byte-order mark, ";"
// between fields, a header row, CR LF after every record; a field holding ";", a
// quotation mark or a line break is quoted, its quotation marks doubled.
std::string FormatCsv(const std::vector<BatchRow>& rows);

// Writes text as the file at path, replacing a previous file in one step: a reader sees
// the old file or the complete new one. Throws IoError when it cannot be written (the
// previous file stays) and std::invalid_argument for a name the program cannot write.
void ReplaceFileContents(const std::filesystem::path& path, const std::string& text);

}  // namespace vat7::cli
