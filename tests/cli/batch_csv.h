#pragma once
// The CSV file of vat7-cli batch read back as the tests check it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vat7::test {

// The CSV's records as fields: ";" between them, a quoted field's quotation marks
// doubled, CR LF after each record.
inline std::vector<std::vector<std::string>> CsvRecords(const std::string& csv) {
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 3; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      records.back().push_back(std::move(field));
      field.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      records.back().push_back(std::move(field));
      field.clear();
      records.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  EXPECT_TRUE(records.back().empty() && field.empty()) << "the last record ends in CR LF";
  records.pop_back();
  return records;
}

}  // namespace vat7::test
