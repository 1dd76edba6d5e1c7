/*
 * Checks how amounts travel between the text of declaration lines and an array indexed by field
 * number. A line's field number is taken from fixed character positions, its value is parsed into
 * that field, and formatting later rebuilds the line from the array and ignores the old value.
 * Rounding goes half away from zero, and for display it works on 18 significant digits rather than
 * on the exact binary value. The expected texts group digits with points and use a decimal comma.
 */
#include "declaration/amounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vat7 {
namespace {

TEST(SpreadText, PutsOneBlankBetweenNeighbours) {
  std::string cut;  // 126 characters spread: 251, cut to "x x ... x " of 250
  // 125 pairs make the 250 characters that stay: the cut drops the last x and leaves a trailing
  // blank.
  for (int i = 0; i < 125; ++i) cut += "x ";
  struct Case {
    std::string text;
    std::string spread;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"7", "7"},
      {"09", "0 9"},
      {"2016", "2 0 1 6"},
      {"14-12-2016", "1 4 - 1 2 - 2 0 1 6"},
      {"a b", "a   b"},
      {std::string(126, 'x'), cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(SpreadText(c.text), c.spread);
  }
}

// Two digits, or a blank and a digit, give a number; a digit and then a blank do not, so "  K8 =
// 5" has no field while "  K 9 = 1" has field 9. The range is not checked here: 0 and 99 come back
// as they are.
TEST(AmountLineField, CharactersFourAndFiveAreBlanksThenDigits) {
  struct Case {
    std::string entry;
    std::optional<int> field;
  };
  const std::vector<Case> cases = {
      {"  K08 = 1", 8},
      {"  K88 = 1", 88},
      {"  K 9 = 1", 9},
      {"  K20", 20},
      {"xxK45 = 1", 45},
      {"  K00 = 1", 0},
      {"  K99 = 1", 99},
      {"  K8 = 5", std::nullopt},
      {"  K+8 = 5", std::nullopt},
      {"  K-8 = 5", std::nullopt},
      {"  K  = 5", std::nullopt},
      {"  K2x = 5", std::nullopt},
      {"  Kx2 = 5", std::nullopt},
      {"  K2", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.entry + "\"");
    EXPECT_EQ(AmountLineField(c.entry), c.field);
  }
}

struct FormatCase {
  double amount;
  const char* text;
};

// Adding 0.5 and cutting off the fraction would turn 0.49999999999999994 into 1, because that sum
// rounds up to 1.0 in a double. A result of zero shows no minus sign, and NaN and infinity read as
// 0.
TEST(FormatAmount, WholeUnitsRoundHalfAwayFromZeroAndGroupByThree) {
  const std::vector<FormatCase> cases = {
      {1234567.5, "1.234.568"},
      {999, "999"},
      {-1234, "-1.234"},
      {0, "0"},
      {-0.0, "0"},
      {-0.4, "0"},
      {-0.5, "-1"},
      {0.5, "1"},
      {0.49999999999999994, "0"},
      {2.5, "3"},
      {-2.5, "-3"},
      {2.49, "2"},
      {-123, "-123"},
      {-123456, "-123.456"},
      {1000, "1.000"},
      {100000, "100.000"},
      {999999.5, "1.000.000"},
      {-999.5, "-1.000"},
      {1e20, "100.000.000.000.000.000.000"},
      // Beyond 18 significant digits the expansion carries zeros.
      {1.2345678901234569e+23, "123.456.789.012.345.686.000.000"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatAmount(c.amount, true), c.text);
  }
}

// 2.675 is held as 2.67499999999999982 and so gives 2,67, while 0.125 is held exactly and rounds
// away from zero to 0,13.
TEST(FormatAmount, TwoDecimalsUseADecimalComma) {
  const std::vector<FormatCase> cases = {
      {1234567.891, "1.234.567,89"},
      {0, "0,00"},
      {-0.0, "0,00"},
      {-0.5, "-0,50"},
      {-0.004, "0,00"},
      {0.004, "0,00"},
      {0.005, "0,01"},
      {-0.005, "-0,01"},
      {0.125, "0,13"},
      {-0.125, "-0,13"},
      {1234.56, "1.234,56"},
      {-123456, "-123.456,00"},
      {999.995, "1.000,00"},
      {2.675, "2,67"},
      // Held just below 1.005 and 1.015: the expansion to 18 digits shows it.
      {1.005, "1,00"},
      {-1.005, "-1,00"},
      {1.015, "1,01"},
      // Held just below 1000.005 too, but 18 digits read exactly 1000.00500000000000.
      {1000.005, "1.000,01"},
      {12.3, "12,30"},
      {100, "100,00"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FormatAmount(c.amount, false), c.text);
  }
}

TEST(FormatAmount, RoundingLooksAtEighteenSignificantDigits) {
  // The doubles right below 1000.005 and 2.5 expand to ...4999999999999988 and
  // 2.49999999999999956: they round down.
  EXPECT_EQ(FormatAmount(std::nextafter(1000.005, 0.0), false), "1.000,00");
  EXPECT_EQ(FormatAmount(std::nextafter(2.5, 0.0), true), "2");
  EXPECT_EQ(FormatAmount(std::nextafter(-2.5, 0.0), true), "-2");
}

TEST(RoundToWholeUnits, HalvesGoAwayFromZero) {
  const std::vector<std::pair<double, double>> cases = {
      {2.5, 3},  {-2.5, -3},     {2.49, 2},    {-2.49, -2}, {0.5, 1},
      {-0.4, 0}, {1234.5, 1235}, {1e20, 1e20}, {-7, -7},    {4503599627370495.5, 4503599627370496},
  };
  for (const auto& [amount, rounded] : cases) {
    SCOPED_TRACE(amount);
    EXPECT_EQ(RoundToWholeUnits(amount), rounded);
  }
  // -0.0 compares equal to 0, so the cases above would not notice a negative zero; the sign bit
  // has to be checked on its own.
  EXPECT_FALSE(std::signbit(RoundToWholeUnits(-0.4)));
}

struct ParseCase {
  std::string value;
  double amount;
};

double Parsed(std::string_view entry, bool wholeUnits) {
  Amounts a{};
  // No case expects -7, so a field that was never written cannot pass for one that was parsed as
  // 0.
  a.fill(-7);
  ParseAmountLine(entry, wholeUnits, a);
  return a[20];
}

// Two digits after the last separator make it the decimal mark. One digit does so only after a
// point: 12.5 stays 12.5, but 1234,5 becomes 12345. Before three digits it groups, so 1.234 is
// 1234. Unreadable values store 0.
TEST(ParseAmountLine, ValuesReadAsAmounts) {
  const std::vector<ParseCase> cases = {
      {"1 234,56", 1234.56},
      {"1.234,56", 1234.56},
      {"1,234.56", 1234.56},
      {"1234,5", 12345},
      {"1.234", 1234},
      {"12.34", 12.34},
      {"abc", 0},
      {"", 0},
      {"   ", 0},
      {"-2,50", -2.5},
      {"+7", 7},
      {"1 000 000", 1000000},
      {"1.000.000,00", 1000000},
      {"1,000,000", 1000000},
      {"1.2.3", 12.3},
      {"12.5", 12.5},
      {"5.", 0},
      {".5", 0},
      {".", 0},
      {"...", 0},
      {"....", 0},
      {"1e3", 0},
      {"0x1A", 0},
      {"= 5", 0},
      {"1 = 2", 0},
      {"12a", 0},
      {"--5", 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    EXPECT_DOUBLE_EQ(Parsed("  K20 = " + c.value, false), c.amount);
  }
}

TEST(ParseAmountLine, WholeUnitsRoundTheAmount) {
  const std::vector<ParseCase> cases = {
      {"-2,50", -3}, {"2,50", 3}, {"2,49", 2},  {"1 234,56", 1235},
      {"12.5", 13},  {"0,40", 0}, {"-0,40", 0}, {"0,4", 4},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE("\"" + c.value + "\"");
    EXPECT_EQ(Parsed("  K20 = " + c.value, true), c.amount);
  }
}

TEST(ParseAmountLine, OnlyAmountLinesOfFields8To88AreRead) {
  struct Case {
    std::string entry;
    int field;  // 0: not an amount line
    double amount;
  };
  const std::vector<Case> cases = {
      {"  K08 = 5", 8, 5}, {"  K 9 = 6", 9, 6},    {"  K88 = 7", 88, 7},   {"xxK40 = 8", 40, 8},
      {"  K20=9", 20, 9},  {"  K20 x = 1", 20, 1}, {"  K2033 = 4", 20, 4}, {"  K07 = 5", 0, 0},
      {"  K89 = 5", 0, 0}, {"  K00 = 5", 0, 0},    {"  K8 = 5", 0, 0},     {"  K+8 = 5", 0, 0},
      {"  k20 = 5", 0, 0}, {"  X20 = 5", 0, 0},    {"  K20 5", 0, 0},      {"  K2", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.entry + "\"");
    Amounts a{};
    a.fill(-7);
    ParseAmountLine(c.entry, false, a);
    Amounts expected{};
    expected.fill(-7);
    // Comparing the whole array also catches a value stored under a wrong field number.
    if (c.field) expected[c.field] = c.amount;
    EXPECT_EQ(a, expected);
  }
}

TEST(ParseAmountLine, LastLineOfAFieldCounts) {
  Amounts a{};
  ParseAmountLine("  K20 = 100", true, a);
  ParseAmountLine("  K20 = 200", true, a);
  // An unreadable value replaces the earlier 200 with 0; the line is not skipped.
  ParseAmountLine("  K20 = abc", true, a);
  EXPECT_EQ(a[20], 0);
  ParseAmountLine("  K20 = 300", true, a);
  EXPECT_EQ(a[20], 300);
}

// Rewriting drops the padding: "  K08 = 1,5" becomes "  K8 = 1.235" from a[8], and that form is no
// amount line any more, so a second pass would leave it alone.
TEST(FormatAmountLine, RewritesTheWholeEntry) {
  Amounts a{};
  a[8] = 1234.5;
  a[9] = -0.5;
  a[20] = 200;
  struct Case {
    std::string entry;
    bool wholeUnits;
    std::string finished;
  };
  const std::vector<Case> cases = {
      {"  K08 = 1,5", true, "  K8 = 1.235"},
      {"  K08 = ", false, "  K8 = 1.234,50"},
      {"  K 9 = x", true, "  K9 = -1"},
      {"  K 9 = x", false, "  K9 = -0,50"},
      {"  K20 = 100", true, "  K20 = 200"},
      {"  K20 junk = 1 = 2", true, "  K20 = 200"},
      {"  K20", true, "  K20"},
      {"  K2x = 1", true, "  K2x = 1"},
      {"  K8 = 5", true, "  K8 = 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.entry + "\"");
    std::string entry = c.entry;
    FormatAmountLine(entry, c.wholeUnits, a);
    EXPECT_EQ(entry, c.finished);
  }
}

TEST(FormatAmountLine, LongAmountIsCutTo250Characters) {
  Amounts a{};
  a[88] = 1e245;  // 18 digits 1.00000000000000004e+245, then zeros: 246 digits
  std::string expected = "  K88 = 100.000.000.000.000.004";
  while (expected.size() < 250) expected += ".000";
  // The text grows from 31 characters in steps of 4 to 251, so one zero has to go.
  expected.resize(250);
  std::string entry = "  K88 = 1";
  FormatAmountLine(entry, true, a);
  EXPECT_EQ(entry, expected);
}

}  // namespace
}  // namespace vat7
