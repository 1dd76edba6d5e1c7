/*
 * Converts between text and numbers and cuts texts to length, without reading the locale for
 * numbers. The readers scan byte by byte and accept a text only as a whole: one stray character
 * makes TextInt give 0 and ParseDecimal return false.
 */
#include "common/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace vat7 {

std::string Cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, n)); }

std::string IntText(std::int16_t n) { return std::to_string(static_cast<int>(n)); }

std::int32_t TextInt(std::string_view text) {
  text = text.substr(0, kMaxText);
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // A text that is empty, blank or only a sign ends here.
  if (i == text.size()) return 0;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Testing after every digit keeps the 64-bit value far from overflow. One more than the
    // largest 32-bit number may pass, because "-2147483648" needs it; the same digits without the
    // minus are turned into 0 by the check after the loop.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return 0;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min())
    return 0;
  return static_cast<std::int32_t>(value);
}

std::string ComboValue(std::string_view shown) {
  if (shown.size() <= 1) return {};
  return std::string(shown.substr(1, 99));
}

bool ParseDecimal(std::string_view s, double& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t digitsStart = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  // At least one digit must stand before the dot, so ".5" fails here, and "5." fails below for
  // want of a fraction.
  if (i == digitsStart) return false;
  if (i < s.size()) {
    if (s[i] != '.') return false;
    ++i;
    const std::size_t fractionStart = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == fractionStart || i != s.size()) return false;
  }
  // The text is now known to be plain decimal, which from_chars reads exactly
  // (correctly rounded); the sign is applied here because from_chars rejects "+".
  double value = 0;
  const char* first = s.data() + digitsStart;
  const auto result = std::from_chars(first, s.data() + s.size(), value, std::chars_format::fixed);
  // A value out of range for a double fails too; out keeps its old content on every false return.
  if (result.ec != std::errc()) return false;
  out = negative ? -value : value;
  return true;
}

std::string DurationText(double seconds) {
  // Rounding comes before the split into units, so 3599.6 becomes 3600 and shows as "1:00:00", not
  // as 60 seconds.
  const long total = std::lround(seconds);
  char text[32];
  if (total >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
  return text;
}

}  // namespace vat7
