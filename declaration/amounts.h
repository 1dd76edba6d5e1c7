#pragma once
// Amounts in declaration lines: reading an amount line's value, the one display format
// every finished amount line carries, and the spread texts of the period and date lines.
// Amount lines are entries "  Knn = value" of the line table, nn the field number 8 to 88.
//
// Why doubles rounded at 18 significant digits: a declaration must agree to the grosz
// with the figures the bookkeeping side computes from the same register, and those are
// sums of IEEE doubles, turned into decimal text at 18 significant digits and rounded
// half away from zero on that text. Doing exactly the same keeps every disputed case
// equal: 2.5 gives 3, and an amount held just below 1.005 gives 1,00. A decimal type
// would give other sums for long registers, and rounding the binary value directly
// would decide some halves differently. Amounts therefore stay doubles while the
// register is summed and are rounded only when they are shown (FormatAmount).

#include <optional>
#include <string>
#include <string_view>

#include "declaration/register.h"

namespace vat7 {

// One blank between every two neighbouring characters ("09" gives "0 9"); a text of 0
// or 1 characters stays as it is. The result is cut to 250 characters.
std::string SpreadText(std::string_view text);

// The field number that characters 4 and 5 of an entry hold: two digits, or a blank and
// a digit (no sign, nothing else). std::nullopt when they hold anything else or the
// entry is shorter.
std::optional<int> AmountLineField(std::string_view entry);

// An amount in the display format. Rounding is half away from zero, to whole units or
// to two decimals, judged on the amount's decimal expansion correctly rounded to 18
// significant digits (so 2.5 gives 3 while the double nearest 1.005, which lies just
// below it, gives 1,00). The integer digits are grouped in threes with "." between
// groups; with two decimals a decimal comma follows. The minus sign stands right before
// the first digit, and a result that rounds to zero has none ("0", "0,00"). Amounts are
// finite in every build; a non-finite one is written as 0.
//   wholeUnits: 1234567.5 -> "1.234.568", -1234 -> "-1.234"
//   two decimals: 1234567.891 -> "1.234.567,89", -0.5 -> "-0,50"
std::string FormatAmount(double amount, bool wholeUnits);

// The amount rounded half away from zero to a whole number, by the rule of FormatAmount.
double RoundToWholeUnits(double amount);

// If entry is an amount line (character 3 "K", characters 4 and 5 a field number 8 to 88,
// an "=" somewhere), stores its value in fieldAmounts[n], replacing what was there. The
// value is the text after the first "=" with blanks removed; a comma third from the end
// is the decimal point, other commas go; dots go one at a time from the left while the
// first one stands before the third character from the end; the rest is read as a
// number, and anything that is not one gives 0 ("1 234,56", "1.234,56" and "1,234.56"
// give 1234.56; "1234,5" gives 12345; "12.5" gives 12.5). With wholeUnits the amount is
// rounded to whole units.
void ParseAmountLine(std::string_view entry, bool wholeUnits, Amounts& fieldAmounts);

// Rewrites an entry whose characters 4 and 5 hold a field number n and which holds an
// "=" as "  K" + n (no leading zero) + " = " + the display format of fieldAmounts[n].
// Any other entry stays as it is.
void FormatAmountLine(std::string& entry, bool wholeUnits, const Amounts& fieldAmounts);

}  // namespace vat7
