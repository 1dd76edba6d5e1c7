#pragma once
// Small text helpers shared by every module. Texts are single-byte code page 1250
// strings; positions in comments count from 1.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vat7 {

// The longest text the system keeps; every operation cuts longer texts to this.
inline constexpr std::size_t kMaxText = 250;

// The first n bytes of s (all of s when shorter).
std::string Cut(std::string_view s, std::size_t n = kMaxText);

// Decimal text of a 16-bit number: "-7", "0", "32767".
std::string IntText(std::int16_t n);

// The number a text holds: leading blanks (byte 32) skipped, one optional sign, then
// digits up to the end of the text. Anything else, no digit at all, or a number outside
// the 32-bit range gives 0. The text is cut to 250 characters first.
std::int32_t TextInt(std::string_view text);

// The value a selection list shows without its leading blank: characters 2 to 100 of
// the shown text (" 2016" gives "2016"; an empty text gives an empty text).
std::string ComboValue(std::string_view shown);

// True when s is a number of the grammar the system reads from text: an optional "+"
// or "-", one or more digits, optionally "." and one or more digits. On success the
// value is stored in out.
bool ParseDecimal(std::string_view s, double& out);

// A duration in minutes and seconds, hours when needed: "1:18", "2:05:09" (rounded to
// the second).
std::string DurationText(double seconds);

}  // namespace vat7
