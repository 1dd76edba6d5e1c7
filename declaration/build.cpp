/*
 * Builds a declaration in one pass over a shared line table and two arrays of amounts. Text lines
 * are gathered first, since they decide the marks, the name line and the rounding unit. Amounts
 * are then parsed out of the table, replaced or completed by the register, merged, and used for
 * the derived fields. Only at the end are they written back as text, so sums run on unrounded
 * register figures.
 */
#include "declaration/build.h"

#include <string>
#include <string_view>

#include "common/cp1250.h"
#include "common/status.h"
#include "declaration/amounts.h"
#include "declaration/input_files.h"
#include "declaration/line_table.h"
#include "declaration/register.h"

namespace vat7 {
namespace {

// Alternative marks: when neither key of a pair is set by the taxpayer file, the second
// one is marked "X".
constexpr std::string_view kDefaultMarks[][2] = {
    {"pno", "osf"},
    {"kor",
     "z\xB3"
     "d"},
    {"oZT", "oZN"},
    {"oPT", "oPN"},
    {"oST", "oSN"},
};

// Fields 40 to 61 of form version 17, computed from the summed inputs in this order.
void ComputeVersion17(Amounts& k, LineTable& table) {
  k[40] = k[10] + k[11] + k[13] + k[15] + k[17] + k[19] + k[21] + k[22] + k[23] + k[25] + k[27] + k[29] +
          k[31] + k[32] + k[34];
  k[41] =
      k[16] + k[18] + k[20] + k[24] + k[26] + k[28] + k[30] + k[33] + k[35] + k[36] + k[37] - k[38] - k[39];
  k[51] = k[42] + k[44] + k[46] + k[47] + k[48] + k[49] + k[50];
  // Fields 52 and 53 are each limited to what is left of field 41 after the deductions before
  // them, so the order matters. With 41 = 100, 51 = 30, 52 = 50 and 53 = 40, 70 is left: 52 stays
  // 50, 53 drops to 20 and 54 becomes 0.
  if (k[41] - k[51] < k[52]) k[52] = k[41] - k[51];
  if (k[52] < 0) k[52] = 0;
  if (k[41] - k[51] - k[52] < k[53]) k[53] = k[41] - k[51] - k[52];
  if (k[53] < 0) k[53] = 0;
  k[54] = k[41] - k[51] - k[52] - k[53];
  if (k[54] < 0) k[54] = 0;
  // Field 55 counts only when 51 exceeds 41: 130 against 100 with 55 = 20 gives 50, while equal
  // amounts give 0.
  k[56] = k[51] - k[41] > 0 ? k[51] - k[41] + k[55] : 0;
  k[61] = k[56] - k[57];  // may be negative
  // These lines must exist even when their amount is zero; the caller adds lines for nonzero
  // amounts only, and before this computation.
  for (const int field : {40, 41, 51, 54, 56, 61}) table.EnsureAmountLine(field);
}

// The entries the final pass rewrites: those that sort after "  K08" and before "  K89"
// byte by byte, a text sorting before any longer text it begins.
bool InAmountRange(std::string_view entry) {
  // The longer text sorts later, so "  K08 = 5" is inside the range and "  K89 = 5" is outside it.
  return entry.compare("  K08") > 0 && entry.compare("  K89") < 0;
}

}  // namespace

void BuildDeclaration(const std::filesystem::path& dir, const PeriodChoice& selection, const Date& today,
                      LineTable& table, Status& status) {
  // Besides meaning that no version is selected, a shorter text would make the read of version[2]
  // below invalid. The table keeps its former content.
  if (selection.version.size() < 3) return;
  table.Reset();

  // The general period file stands in only when the taxpayer file is missing.
  if (ReadTaxpayerFile(dir, table, status) != 0) ReadPeriodFile(dir, "VAT-7", table, status);

  for (const auto& [first, second] : kDefaultMarks) {
    if (table.FindValue(first) == "0" && table.FindValue(second) == "0") table.AddLine(second, "X");
  }

  const std::string year = selection.Year();
  const std::string month = selection.Month();
  // FindValue takes the last entry of a key, so a line from this file overrides the same key
  // appended earlier.
  ReadPeriodFile(dir, "VAT-7-" + year + "-" + month + "-" + selection.Correction(), table, status);

  table.AddLine("Mie", SpreadText(month));
  table.AddLine("Rok", SpreadText(year));
  table.AddLine("oDa", SpreadText(FormatDate(today)));

  bool wholeUnits = true;
  for (const std::string& entry : table.Entries()) {
    if (entry == "  USk = LOK") wholeUnits = false;
  }

  if (table.FindValue("NIU") == "0") {
    if (table.FindValue("osf") == "X") {
      table.AddLine("NIU",
                    table.FindValue("Naz") + ", " + table.FindValue("PIm") + ", " + table.FindValue("DUr"));
    } else {
      table.AddLine("NIU", table.FindValue("PNa") + ", " + table.FindValue("Reg"));
    }
  }

  Amounts fieldAmounts{};
  Amounts hRecordAmounts{};
  // This must precede ReadRegister, which zeroes both arrays once the register is open. Amounts
  // from the text files therefore survive only when no register is read.
  for (const std::string& entry : table.Entries()) ParseAmountLine(entry, wholeUnits, fieldAmounts);

  ReadRegister(dir, year, month, fieldAmounts, hRecordAmounts, status);

  // H records are summed apart until here, so that a clearing record of one kind cannot wipe the
  // sums of the other.
  for (int n = kFirstField; n <= kLastField; ++n) fieldAmounts[n] += hRecordAmounts[n];

  for (int n = kFirstField; n <= kLastField; ++n) {
    if (fieldAmounts[n] != 0) table.EnsureAmountLine(n);
  }

  if (selection.version[2] == '7') ComputeVersion17(fieldAmounts, table);

  for (int i = 1; i <= table.Count(); ++i) {
    if (!InAmountRange(table.Entry(i))) continue;
    std::string entry = table.Entry(i);
    FormatAmountLine(entry, wholeUnits, fieldAmounts);
    table.Replace(i, entry);
  }

  if (table.Dropped() > 0)
    status.ShowError(Cp("! Pełna tabela deklaracji, pominięte wiersze: ") + std::to_string(table.Dropped()));
}

}  // namespace vat7
