/*
 * Pure text filters between the line table and the XML file, with no shared state and no errors
 * raised for odd input: what does not fit is shortened, reduced to its digits or left empty.
 * XmlAmount is the only real parser and falls back to DigitsOnly when the display format does not
 * match.
 */
#include "export/xml_values.h"

#include "common/text.h"

namespace vat7 {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Adds one to a text of decimal digits ("999" gives "1000").
void Increment(std::string& digits) {
  // Works from the last digit and carries over nines: "199" gives "200". Only a text of nothing
  // but nines leaves the loop and grows by a digit.
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return;
    }
    *it = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

std::string DropLeadingZero(std::string_view text) {
  const std::string cut = Cut(text);
  if (!cut.empty() && cut.front() == '0') return cut.substr(1);
  return cut;
}

std::string DigitsOnly(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, kMaxText))
    if (IsDigit(c)) out += c;
  return out;
}

std::string XmlDate(std::string_view text) {
  std::string packed;
  for (const char c : text.substr(0, kMaxText))
    if (c != ' ') packed += c;
  const auto range = [&packed](std::size_t from, std::size_t count) {
    // The check is needed because substr throws when the start lies beyond the end.
    return from < packed.size() ? packed.substr(from, count) : std::string();
  };
  return range(6, 4) + range(2, 4) + range(0, 2);
}

std::uint8_t XmlVersionNumber(std::string_view formVersion) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(TextInt(formVersion)) & 0xFFu);
}

bool MustWriteZero(std::uint8_t versionNumber, int field) {
  static constexpr int kVariant16[] = {39, 40, 49, 52, 54, 55, 59};
  static constexpr int kVariant17[] = {40, 41, 51, 54, 56, 57, 61};
  const auto listed = [field](const auto& list) {
    for (const int f : list)
      if (f == field) return true;
    return false;
  };
  if (versionNumber == 16) return listed(kVariant16);
  if (versionNumber == 17) return listed(kVariant17);
  return false;
}

std::string XmlAmount(std::string_view value) {
  const std::string_view s = value.substr(0, kMaxText);
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  std::string digits;
  bool ok = false;
  // A leading zero must be the whole integer part, so "012" fails the end check and takes the
  // fallback.
  if (i < s.size() && s[i] == '0') {
    digits = "0";
    ++i;
    ok = true;
  } else if (i < s.size() && IsDigit(s[i])) {
    // A first group of one to three digits, then groups of "." and three digits.
    std::size_t group = 0;
    while (i < s.size() && IsDigit(s[i]) && group < 3) {
      digits += s[i++];
      ++group;
    }
    ok = true;
    while (ok && i < s.size() && s[i] == '.') {
      if (i + 3 < s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2]) && IsDigit(s[i + 3])) {
        digits.append(s.substr(i + 1, 3));
        i += 4;
      } else {
        ok = false;
      }
    }
  }
  bool roundUp = false;
  if (ok && i < s.size() && s[i] == ',') {
    if (i + 3 == s.size() && IsDigit(s[i + 1]) && IsDigit(s[i + 2])) {
      // The first decimal alone settles rounding to whole units.
      roundUp = s[i + 1] >= '5';
      i += 3;
    } else {
      ok = false;
    }
  }
  if (!ok || i != s.size()) return DigitsOnly(value);
  // Rounding acts on the digits without the sign, so "-1,50" becomes "-2". It must precede the
  // zero test, or "-0,50" would lose its "-1".
  if (roundUp) Increment(digits);
  if (digits == "0") return digits;
  return negative ? "-" + digits : digits;
}

}  // namespace vat7
