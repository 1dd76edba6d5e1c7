#include "declaration/amounts.h"

#include <charconv>
#include <cmath>

#include "common/text.h"

namespace vat7 {
namespace {

constexpr int kSignificantDigits = 18;

// The magnitude of amount rounded half away from zero to `decimals` places, as decimal
// digits in units of 10^-decimals without leading zeros ("0" for zero). The decision is
// taken on the amount's expansion to 18 significant digits.
std::string RoundedUnits(double amount, int decimals, bool& negative) {
  negative = false;
  if (!std::isfinite(amount)) return "0";
  char buffer[48];
  // d.ddddddddddddddddde±XX: the 18 significant digits and the decimal exponent (what
  // printf's "%.17e" gives, but independent of the locale).
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific,
                                     kSignificantDigits - 1);
  std::string_view text(buffer, static_cast<std::size_t>(written.ptr - buffer));
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::string digits;
  digits += text[0];
  digits += text.substr(2, kSignificantDigits - 1);
  const std::size_t e = text.find('e');
  std::string_view exponentText = text.substr(e + 1);
  if (exponentText.front() == '+') exponentText.remove_prefix(1);
  int exponent = 0;
  std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

  // Digit i stands for 10^(exponent - i); the kept ones reach down to 10^-decimals.
  const int kept = exponent + decimals + 1;
  std::string units;
  if (kept <= 0) {
    units = (kept == 0 && digits[0] >= '5') ? "1" : "0";
  } else if (kept >= kSignificantDigits) {
    units = digits + std::string(static_cast<std::size_t>(kept - kSignificantDigits), '0');
  } else {
    units = digits.substr(0, static_cast<std::size_t>(kept));
    if (digits[static_cast<std::size_t>(kept)] >= '5') {
      std::size_t i = units.size();
      while (i > 0 && units[i - 1] == '9') units[--i] = '0';
      if (i == 0) {
        units.insert(units.begin(), '1');
      } else {
        ++units[i - 1];
      }
    }
  }
  const std::size_t firstNonZero = units.find_first_not_of('0');
  units.erase(0, firstNonZero == std::string::npos ? units.size() - 1 : firstNonZero);
  if (units == "0") negative = false;
  return units;
}

}  // namespace

std::string SpreadText(std::string_view text) {
  if (text.size() <= 1) return std::string(text);
  std::string spread;
  spread.reserve(text.size() * 2 - 1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) spread += ' ';
    spread += text[i];
  }
  return Cut(spread);
}

std::optional<int> AmountLineField(std::string_view entry) {
  if (entry.size() < 5) return std::nullopt;
  const char tens = entry[3];
  const char ones = entry[4];
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (!isDigit(ones)) return std::nullopt;
  if (tens == ' ') return ones - '0';
  if (!isDigit(tens)) return std::nullopt;
  return (tens - '0') * 10 + (ones - '0');
}

std::string FormatAmount(double amount, bool wholeUnits) {
  const std::size_t decimals = wholeUnits ? 0 : 2;
  bool negative = false;
  std::string units = RoundedUnits(amount, static_cast<int>(decimals), negative);
  if (units.size() < decimals + 1) units.insert(0, decimals + 1 - units.size(), '0');
  const std::size_t integerLength = units.size() - decimals;

  std::string result;
  result.reserve(units.size() + units.size() / 3 + 2);
  if (negative) result += '-';
  for (std::size_t i = 0; i < integerLength; ++i) {
    if (i > 0 && (integerLength - i) % 3 == 0) result += '.';
    result += units[i];
  }
  if (decimals > 0) {
    result += ',';
    result.append(units, integerLength, decimals);
  }
  return result;
}

double RoundToWholeUnits(double amount) {
  bool negative = false;
  const std::string units = RoundedUnits(amount, 0, negative);
  double value = 0;
  ParseDecimal(units, value);
  return negative ? -value : value;
}

void ParseAmountLine(std::string_view entry, bool wholeUnits, Amounts& fieldAmounts) {
  if (entry.size() < 3 || entry[2] != 'K') return;
  const std::optional<int> field = AmountLineField(entry);
  if (!field || *field < kFirstField || *field > kLastField) return;
  const std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return;

  std::string text;
  for (const char c : entry.substr(equals + 1)) {
    if (c != ' ') text += c;
  }
  if (text.size() > 2 && text[text.size() - 3] == ',') text[text.size() - 3] = '.';
  std::erase(text, ',');
  // Dots before the last three characters separate thousands. A first dot among the last
  // two characters ends the removal too, so that "12.5" reads as 12.5.
  for (std::size_t dot = text.find('.'); dot != std::string::npos && dot + 3 < text.size();
       dot = text.find('.')) {
    text.erase(dot, 1);
  }
  double amount = 0;
  if (!ParseDecimal(text, amount)) amount = 0;
  if (wholeUnits) amount = RoundToWholeUnits(amount);
  fieldAmounts[static_cast<std::size_t>(*field)] = amount;
}

void FormatAmountLine(std::string& entry, bool wholeUnits, const Amounts& fieldAmounts) {
  const std::optional<int> field = AmountLineField(entry);
  if (!field || entry.find('=') == std::string::npos) return;
  // Every caller's entry lies in the range "  K08" to "  K89"; the guard keeps the index
  // inside the array for any other.
  if (*field < kFirstField || *field > kLastField) return;
  std::string line = "  K";
  line += IntText(static_cast<std::int16_t>(*field));
  line += " = ";
  line += FormatAmount(fieldAmounts[static_cast<std::size_t>(*field)], wholeUnits);
  entry = Cut(line);
}

}  // namespace vat7
