#pragma once
// The register file "VAT.7QM": register records of every period, one a line, in fixed
// columns. The records of one period are added into the declaration fields through
// three fixed mapping tables, one per record type (H, S, Z), keyed by the sub-code.
//
// Record columns, counted from 1: 1-2 two blanks, 3-4 year (last two digits), 5-6 month,
// 7 record type, 15 sub-code, and four amount fields of 15 characters at 16, 31, 46, 76.

#include <array>
#include <filesystem>
#include <string_view>

namespace vat7 {

class Status;

inline constexpr int kFirstField = 8;
inline constexpr int kLastField = 88;

// Amounts of the declaration fields, indexed by the field number 8 to 88 (entries 0 to 7
// are never used).
using Amounts = std::array<double, kLastField + 1>;

// Reads the 15-character amount field that starts at column (16, 31, 46 or 76) of line:
// every blank and every dot removed, the first comma made the decimal point, the rest
// read as a number ("1.234,56" and "1 234,56" give 1234.56). A field that is not a
// number, or lies beyond the end of the line, gives 0.
double RegisterAmount(int column, std::string_view line);

// Adds the records of the period year + month (the lists' values, "2016" and "09") into
// fieldAmounts (S and Z records) and hRecordAmounts (H records).
// - A period text shorter than 6 characters: nothing is read or reported.
// - No "VAT.7QM": reported missing; both arrays keep what they hold.
// - Otherwise both arrays are first set to 0 (so the register alone gives the amounts),
//   the lines beginning with the period key (the period text with its characters 1 and
//   2 made blanks: "  1609") are applied in file order, and the file is reported loaded.
// Throws IoError when the register is there but cannot be opened or read.
void ReadRegister(const std::filesystem::path& dir, std::string_view year, std::string_view month,
                  Amounts& fieldAmounts, Amounts& hRecordAmounts, Status& status);

}  // namespace vat7
