/*
 * Sums the amounts of one period from a register with fixed columns. ReadRegister picks the lines
 * by their period key, ApplyRecord finds the receiving fields in a table chosen by record type and
 * sub-code, and RegisterAmount reads the figures. H records go into an array of their own, the
 * others into the main one. Records take effect in file order, because a "#" record clears what
 * was summed before it.
 */
#include "declaration/register.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/line_reader.h"
#include "common/status.h"
#include "common/text.h"

namespace vat7 {
namespace {

constexpr std::string_view kRegisterName = "VAT.7QM";
// The amount columns 16, 31, 46 and 76 lie whole multiples of this width apart, so neighbouring
// amounts do not overlap.
constexpr std::size_t kAmountWidth = 15;
constexpr std::size_t kTypeColumn = 7;
constexpr std::size_t kSubCodeColumn = 15;

// What one sub-code of a record type does: the fields that receive the record's first
// and second amount (0: none). A sub-code with neither is ignored.
struct Row {
  std::uint8_t first = 0;
  std::uint8_t second = 0;
};

// One record type: its rows by sub-code byte, and the range a "#" record clears.
struct Mapping {
  // One row for every byte value, so a sub-code can index the array without a range check; rows
  // never set stay at 0 and are ignored.
  std::array<Row, 256> rows{};
  int clearFrom = 0;
  int clearTo = 0;

  constexpr void Set(char from, char to, int first, int second) {
    // The counter is an int, so a range ending at byte 255 would still terminate.
    for (int c = static_cast<unsigned char>(from); c <= static_cast<unsigned char>(to); ++c)
      rows[c] = Row{static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second)};
  }
};

// The rows H and S records share.
constexpr void SetCommonRows(Mapping& m) {
  m.clearFrom = 10;
  m.clearTo = 35;
  m.Set('A', 'A', 19, 20);
  m.Set('B', 'B', 17, 18);
  m.Set('C', 'C', 15, 16);
  m.Set('D', 'D', 13, 0);
  m.Set('E', 'E', 14, 0);
  m.Set('F', 'F', 11, 0);
  m.Set('G', 'G', 12, 0);
  m.Set('H', 'H', 10, 0);
  m.Set('K', 'K', 21, 0);
  m.Set('L', 'L', 22, 0);
  m.Set('O', 'O', 31, 0);
}

constexpr Mapping MakeH() {
  Mapping m;
  SetCommonRows(m);
  return m;
}

constexpr Mapping MakeS() {
  Mapping m;
  SetCommonRows(m);
  m.Set('I', 'I', 27, 28);
  m.Set('J', 'J', 29, 30);
  m.Set('M', 'M', 25, 26);
  m.Set('N', 'N', 23, 24);
  m.Set('P', 'P', 34, 35);
  m.Set('Q', 'Q', 32, 33);
  m.Set('R', 'R', 0, 36);
  m.Set('S', 'S', 0, 37);
  m.Set('T', 'T', 0, 38);
  return m;
}

constexpr Mapping MakeZ() {
  Mapping m;
  m.clearFrom = 43;
  m.clearTo = 46;
  m.Set('A', 'H', 45, 46);
  m.Set('M', 'R', 43, 44);
  m.Set('U', 'V', 45, 46);
  return m;
}

constexpr Mapping kH = MakeH();
constexpr Mapping kS = MakeS();
constexpr Mapping kZ = MakeZ();

// Applies one record line of the selected period.
void ApplyRecord(std::string_view line, Amounts& fieldAmounts, Amounts& hRecordAmounts) {
  if (line.size() < kSubCodeColumn) return;  // no sub-code: nothing the tables list
  const Mapping* mapping = nullptr;
  Amounts* target = &fieldAmounts;
  switch (line[kTypeColumn - 1]) {
    case 'H':
      mapping = &kH;
      target = &hRecordAmounts;
      break;
    case 'S':
      mapping = &kS;
      break;
    case 'Z':
      mapping = &kZ;
      break;
    default:
      return;
  }
  const unsigned char subCode = static_cast<unsigned char>(line[kSubCodeColumn - 1]);
  if (subCode == '#') {
    // The end of std::fill is exclusive, hence the + 1: an H or S record clears fields 10 to 35
    // inclusive.
    std::fill(target->begin() + mapping->clearFrom, target->begin() + mapping->clearTo + 1, 0.0);
    return;
  }
  const Row row = mapping->rows[subCode];
  if (row.first == 0 && row.second == 0) return;

  Amounts& a = *target;
  if (mapping == &kH) {
    if (row.first) a[row.first] += RegisterAmount(16, line);
    if (row.second) a[row.second] += RegisterAmount(31, line);
    return;
  }
  // S and Z: the amounts at 76 and 46, unless the one at 76 is 0; then those at 16 and 31.
  double x = RegisterAmount(76, line);
  double y = 0;
  // A line that ends before column 76 also gives 0 here and so falls back to columns 16 and 31.
  // For sub-codes without a first field, such as R of an S record, x only decides which column y
  // comes from.
  if (x == 0) {
    x = RegisterAmount(16, line);
    if (row.second) y = RegisterAmount(31, line);
  } else if (row.second) {
    y = RegisterAmount(46, line);
  }
  if (row.first) a[row.first] += x;
  if (row.second) a[row.second] += y;
}

}  // namespace

double RegisterAmount(int column, std::string_view line) {
  if (column < 1 || static_cast<std::size_t>(column) > line.size()) return 0;
  const std::string_view field = line.substr(static_cast<std::size_t>(column) - 1, kAmountWidth);
  // At most 15 characters are visited and each stores at most one, so the buffer cannot overflow.
  char text[kAmountWidth];
  std::size_t length = 0;
  bool commaSeen = false;
  for (char c : field) {
    if (c == ' ' || c == '.') continue;
    // Only the first comma becomes the decimal point: "1.234,56" turns into "1234.56". A second
    // comma stays in the text, ParseDecimal refuses it and the amount is 0.
    if (c == ',' && !commaSeen) {
      c = '.';
      commaSeen = true;
    }
    text[length++] = c;
  }
  double value = 0;
  return ParseDecimal(std::string_view(text, length), value) ? value : 0;
}

void ReadRegister(const std::filesystem::path& dir, std::string_view year, std::string_view month,
                  Amounts& fieldAmounts, Amounts& hRecordAmounts, Status& status) {
  std::string periodKey = std::string(year) + std::string(month);
  // The two bytes overwritten below must exist; on this return, as with a missing file, the
  // caller's amounts stay untouched.
  if (periodKey.size() < 6) return;
  LineReader reader;
  if (!reader.Open(dir, kRegisterName)) {
    status.ReportMissing(kRegisterName);
    return;
  }
  // Register lines carry two blanks in place of the century: year 2016 and month 09 give "201609",
  // which becomes "  1609". The record type follows in column 7.
  periodKey[0] = ' ';
  periodKey[1] = ' ';
  fieldAmounts.fill(0);
  hRecordAmounts.fill(0);
  std::string_view line;
  while (reader.Next(line)) {
    if (line.starts_with(periodKey)) ApplyRecord(line, fieldAmounts, hRecordAmounts);
  }
  reader.Close();
  status.ReportLoaded(kRegisterName, "kwoty");
}

}  // namespace vat7
