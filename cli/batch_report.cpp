/*
 * Lays out the batch rows in two passes, first collecting the cleaned fields and the widest text
 * of each column, then padding each field to that width.
 */
#include "cli/batch_report.h"

#include <algorithm>
#include <string_view>

#include "common/cp1250.h"

namespace vat7::cli {
namespace {

// A terminal line stays one line: a directory name may hold any byte but "/" and NUL.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  return out;
}

}  // namespace

std::string FormatTable(const std::vector<BatchRow>& rows) {
  const std::size_t columns = BatchColumns().size();
  std::vector<std::vector<std::string>> lines;
  lines.reserve(rows.size() + 1);
  lines.push_back(BatchColumns());
  for (const BatchRow& row : rows) {
    std::vector<std::string> fields = BatchFields(row);
    for (std::string& field : fields) field = Printable(field);
    lines.push_back(std::move(fields));
  }
  std::vector<std::size_t> widths(columns, 0);
  for (const auto& line : lines)
    for (std::size_t c = 0; c < columns; ++c) widths[c] = std::max(widths[c], Utf8Width(line[c]));

  std::string out;
  for (const auto& line : lines) {
    std::string text;
    for (std::size_t c = 0; c < columns; ++c) {
      // The width is the maximum over these same lines, header included, so the unsigned
      // subtraction can't wrap.
      const std::string padding(widths[c] - Utf8Width(line[c]), ' ');
      if (c > 0) text += "  ";
      if (BatchAmountColumn(c)) text += padding;
      text += line[c];
      if (!BatchAmountColumn(c)) text += padding;
    }
    // For a line of blanks only, npos + 1 is 0 and the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    out += '\n';
  }
  return out;
}

}  // namespace vat7::cli
