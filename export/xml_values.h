#pragma once
// The small filters that turn values of the line table into the values of the XML
// declaration. Each takes a text cut to its first 250 characters and gives at most 250.

#include <cstdint>
#include <string>
#include <string_view>

namespace vat7 {

// The text without its first character when that is "0" ("03" gives "3", "00" gives
// "0"); otherwise unchanged. Removes one character at most.
std::string DropLeadingZero(std::string_view text);

// Only the digits "0" to "9" of the text ("111-222-33-44" gives "1112223344").
std::string DigitsOnly(std::string_view text);

// A date "dd-mm-yyyy" as "yyyy-mm-dd": every blank (byte 32) is removed first, then
// characters 7 to 10, 3 to 6 and 1 to 2 of the rest are joined, each range taking only
// the characters that exist ("0 9 - 0 3 - 2 0 1 7" gives "2017-03-09", "0" gives "0").
std::string XmlDate(std::string_view text);

// The version number a form version text selects: its number (TextInt) in 8 bits
// without sign. 16 and 17 select the two variants of the file; any other, neither.
std::uint8_t XmlVersionNumber(std::string_view formVersion);

// True for the fields written even when zero: 39, 40, 49, 52, 54, 55 and 59 in variant
// 16; 40, 41, 51, 54, 56, 57 and 61 in variant 17; never for another version number.
bool MustWriteZero(std::uint8_t versionNumber, int field);

// The written value of a declaration field: the amount of a display-format value
// ("-1.234", "1.234,56"; see the line table's amount lines) in whole units, rounded
// half away from zero, with "-" when negative and no separators ("1.234,56" gives
// "1235", "-230" gives "-230", "-0,40" gives "0"). A value not in the display format
// gives its DigitsOnly.
std::string XmlAmount(std::string_view value);

}  // namespace vat7
