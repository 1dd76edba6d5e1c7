/*
 * Keeps one ordered table pairing each column's header with pointers to BatchRow members, and
 * derives headers, row texts, amount flags and CSV records from it. Reordering the table therefore
 * changes all of them together. The filing texts are copies made by SetRowFiling, so changing a
 * row's filing directly leaves its columns stale.
 */
#include "session/batch_row.h"

#include <string_view>

namespace vat7 {

// Entries without a third member keep amount null, so BatchAmountColumn is true just for columns 6
// to 8, counted from 0.
const std::vector<BatchColumn>& BatchColumnTable() {
  static const std::vector<BatchColumn> columns = {
      {"katalog", &BatchRow::dir},
      {"NIP", &BatchRow::nip},
      {"nazwa", &BatchRow::name},
      {"okres", &BatchRow::period},
      {"korekta", &BatchRow::correction},
      {"wersja", &BatchRow::version},
      {"do zapłaty", &BatchRow::toPay, &BatchRow::toPayAmount},
      {"do zwrotu", &BatchRow::toRefund, &BatchRow::toRefundAmount},
      {"do przeniesienia", &BatchRow::carryForward, &BatchRow::carryForwardAmount},
      {"plik XML", &BatchRow::xml},
      {"wynik", &BatchRow::result},
      {"wysyłka", &BatchRow::filingText},
      {"UPO", &BatchRow::upoText},
  };
  return columns;
}

std::size_t BatchColumnOf(std::string BatchRow::*text) {
  const auto& columns = BatchColumnTable();
  for (std::size_t column = 0; column < columns.size(); ++column)
    if (columns[column].text == text) return column;
  // No match gives the column count, an index BatchField and BatchAmountColumn reject by throwing
  // std::out_of_range.
  return columns.size();
}

void SetRowFiling(BatchRow& row, RowFiling filing) {
  const std::vector<FilingLine> words = FilingWords(filing, FilingWording::kRowColumn);
  row.filingText = words.empty() ? std::string() : words.front().text;
  row.upoText = filing.refId;
  if (!filing.received.empty()) row.upoText += ", " + filing.received;
  // The move comes last because both texts above are read from filing.
  row.filing = std::move(filing);
}

const std::vector<std::string>& BatchColumns() {
  static const std::vector<std::string> headers = [] {
    std::vector<std::string> texts;
    for (const BatchColumn& column : BatchColumnTable()) texts.emplace_back(column.header);
    return texts;
  }();
  return headers;
}

const std::string& BatchField(const BatchRow& row, std::size_t column) {
  return row.*BatchColumnTable().at(column).text;
}

std::vector<std::string> BatchFields(const BatchRow& row) {
  std::vector<std::string> fields;
  for (const BatchColumn& column : BatchColumnTable()) fields.push_back(row.*column.text);
  return fields;
}

bool BatchAmountColumn(std::size_t column) { return BatchColumnTable().at(column).amount != nullptr; }

namespace {

// Appends to out directly: a;"b" comes out as "a;""b""", while a field with none of the four
// characters goes in unchanged.
void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

// Without rows the result is still the byte-order mark and the header record.
std::string FormatCsv(const std::vector<BatchRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  const auto record = [&out](const std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) out += ';';
      AppendCsvField(out, fields[c]);
    }
    out += "\r\n";
  };
  record(BatchColumns());
  for (const BatchRow& row : rows) record(BatchFields(row));
  return out;
}

}  // namespace vat7
