#pragma once
// One row of the office's month: what one directory's work ended with, the columns the
// batch's table, its CSV file and the office window show of it (one table of header and
// member), and the CSV file. Every text of a row is UTF-8.

#include <cstddef>
#include <string>
#include <vector>

#include "filing/outcome.h"

namespace vat7 {

// The results a row can end with; the details follow the text after ": ".
inline constexpr const char* kResultReady = "gotowa";
inline constexpr const char* kResultSchemaMismatch = "niezgodna ze schematem";
inline constexpr const char* kResultNoPeriod = "okres niedostępny";
inline constexpr const char* kResultError = "błąd";
inline constexpr const char* kResultNotDone = "nie wykonano";

// What a ready row's declaration has come to with the gateway: the columns "wysyłka" and
// "UPO". Read from its filing record and receipt beside the declaration, and brought up to
// date by a filing run of the office (kNone: the row is not ready, or filing is not known
// here; never kRefused).
using RowFiling = FilingOutcome;

struct BatchRow {
  enum class Kind {
    kReady,           // the declaration built, its XML file written and, for variant 17, matching the schema
    kSchemaMismatch,  // written, but the schema check found a difference
    kNoPeriod,        // the directory does not offer the year or the month
    kError,           // anything else: nothing usable was written
    kNotDone,         // the run was stopped before the directory was taken
  };

  std::string dir;         // as given (the command line, or the folder's name)
  std::string nip;         // empty when unknown
  std::string name;        // the taxpayer's name
  std::string period;      // "2016-09", as shown
  std::string correction;  // "00"
  std::string version;     // "17"
  std::string toPay;       // the amounts as the declaration shows them ("1.234")
  std::string toRefund;
  std::string carryForward;
  std::string xml;         // the XML file written, empty when none
  std::string result;      // "gotowa", "okres niedostępny", "błąd: ..." and so on
  std::string filingText;  // the column "wysyłka" (SetRowFiling)
  std::string upoText;     // the column "UPO": the reference number, and the date received
  Kind kind = Kind::kError;
  RowFiling filing;

  // The period asked for as values (2016, 9).
  int year = 0;
  int month = 0;
  // The amounts as the declaration's amount lines hold them (0 where none).
  double toPayAmount = 0;
  double toRefundAmount = 0;
  double carryForwardAmount = 0;

  bool Ready() const { return kind == Kind::kReady; }
};

// A column of the table and the CSV file: its header, the row's text it shows and, for an
// amount (aligned right, sorted as a number), the row's value of it.
struct BatchColumn {
  const char* header;
  std::string BatchRow::*text;
  double BatchRow::*amount = nullptr;
};

// The columns in the order of the table and the CSV file: the declaration's, its result,
// then its filing ("wysyłka", "UPO").
const std::vector<BatchColumn>& BatchColumnTable();
// The column that shows a row's text (&BatchRow::result, say).
std::size_t BatchColumnOf(std::string BatchRow::*text);

// Sets the row's filing and the texts of its two columns.
void SetRowFiling(BatchRow& row, RowFiling filing);

// The columns' headers, in the order of the table.
const std::vector<std::string>& BatchColumns();
// A row's texts in the order of the columns; one of them by its column.
std::vector<std::string> BatchFields(const BatchRow& row);
const std::string& BatchField(const BatchRow& row, std::size_t column);
// The columns that hold amounts (aligned right).
bool BatchAmountColumn(std::size_t column);

// The rows as CSV the way Polish spreadsheets open it: a UTF-8 byte-order mark, ";"
// between fields, a header row, CR LF after every record; a field holding ";", a
// quotation mark or a line break is quoted, its quotation marks doubled.
std::string FormatCsv(const std::vector<BatchRow>& rows);

}  // namespace vat7
