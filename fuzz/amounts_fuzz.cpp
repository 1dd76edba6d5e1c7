// Amount lines and register amount fields: every text ends, gives a finite amount, and
// the finished amount line is in the display format whenever it fits in 250 bytes.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "declaration/amounts.h"
#include "declaration/register.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static const std::regex display("  K[1-9][0-9]? = -?(0|[1-9][0-9]{0,2}(\\.[0-9]{3})*)(,[0-9]{2})?");

  for (const int column : {16, 31, 46, 76}) {
    if (!std::isfinite(vat7::RegisterAmount(column, text))) std::abort();
  }
  for (const bool wholeUnits : {true, false}) {
    vat7::Amounts amounts{};
    // As an entry of its own, and behind an amount line's key so that the value is parsed.
    for (const std::string& entry : {text, "  K20 = " + text}) {
      vat7::ParseAmountLine(entry, wholeUnits, amounts);
      for (const double a : amounts)
        if (!std::isfinite(a)) std::abort();
      std::string formatted = entry.substr(0, 250);
      vat7::FormatAmountLine(formatted, wholeUnits, amounts);
      if (formatted.size() > 250) std::abort();
      const auto field = vat7::AmountLineField(entry);
      // An amount of some 230 digits no longer fits a 250-byte line and is cut like any
      // long text; every shorter line is complete.
      if (field && *field >= 8 && *field <= 88 && entry.find('=') != std::string::npos &&
          formatted.size() < 250 && !std::regex_match(formatted, display))
        std::abort();
    }
  }
  return 0;
}
