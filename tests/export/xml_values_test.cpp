/*
 * Tables of input and expected text pin down the conversions that turn displayed values into the
 * text of the XML declaration. The functions under test are called without any set-up, so each row
 * stands alone and a failing row is identified by its input. Malformed input has rows of its own,
 * which makes the fallback results as binding as the normal ones.
 */
#include "export/xml_values.h"

#include <gtest/gtest.h>

#include <string>

namespace vat7 {
namespace {

struct TextCase {
  std::string input;
  std::string expected;
};

TEST(DropLeadingZero, RemovesOneZeroAtMost) {
  const TextCase cases[] = {
      {"03", "3"}, {"00", "0"}, {"10", "10"}, {"", ""}, {"0", ""}, {"003", "03"}, {" 03", " 03"},
  };
  for (const auto& c : cases) EXPECT_EQ(DropLeadingZero(c.input), c.expected) << c.input;
}

TEST(DigitsOnly, KeepsTheDigitsAndNothingElse) {
  // The literal with high bytes is split because a hex escape takes all hex digits after it:
  // "\xB2" "2" written as one would be a single escape. In the last row 241 fillers put the digit
  // 1 at character 242 and the final 0 at 251.
  const TextCase cases[] = {
      {"1.234", "1234"},
      {"111-222-33-44", "1112223344"},
      {"-5", "5"},
      {"0,00", "000"},
      {"", ""},
      {"abc", ""},
      {"PL 526 000 12 46", "5260001246"},
      {"\xB9"
       "1\xB2"
       "2",
       "12"},                                               // bytes above 127 are no digits
      {std::string(241, 'x') + "1234567890", "123456789"},  // the 251st character is not read
  };
  for (const auto& c : cases) EXPECT_EQ(DigitsOnly(c.input), c.expected) << c.input;
}

TEST(XmlDate, TurnsDayMonthYearAround) {
  // After blanks are removed the result is characters 7 to 10, then 3 to 6, then 1 to 2: "2017" +
  // "-03-" + "09". Short input gives empty pieces, so "0" stays "0".
  const TextCase cases[] = {
      {"09-03-2017", "2017-03-09"},
      {"09.03.2017", "2017.03.09"},
      {"0 9 - 0 3 - 2 0 1 7", "2017-03-09"},
      {"1 4 - 1 0 - 2 0 1 6", "2016-10-14"},
      {"0", "0"},
      {"", ""},
      {"09-03", "-0309"},        // characters 3 to 5, then 1 to 2
      {"09-03-20", "20-03-09"},  // characters 7 and 8, 3 to 6, 1 to 2
      {"09-03-2017xyz", "2017-03-09"},
      {"\t09-03-2017", "-2019-03\t0"},  // only the blank is removed
  };
  for (const auto& c : cases) EXPECT_EQ(XmlDate(c.input), c.expected) << c.input;
}

TEST(XmlVersionNumber, TakesTheLowEightBits) {
  // 272 is 256 + 16, and -239 + 256 is 17. Text with a trailing letter counts as 0, not as its
  // leading digits.
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"16", 16}, {"17", 17}, {"18", 18}, {"", 0}, {"1x", 0}, {"272", 16}, {"273", 17}, {"-239", 17},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlVersionNumber(c.text), c.expected) << c.text;
}

TEST(MustWriteZero, FollowsTheListOfEachVariant) {
  const int variant16[] = {39, 40, 49, 52, 54, 55, 59};
  const int variant17[] = {40, 41, 51, 54, 56, 57, 61};
  const auto listed = [](const auto& list, int field) {
    for (const int f : list)
      if (f == field) return true;
    return false;
  };
  // Each number from 0 to 100 is compared both ways, so a surplus field fails just like a missing
  // one.
  for (int field = 0; field <= 100; ++field) {
    EXPECT_EQ(MustWriteZero(16, field), listed(variant16, field)) << field;
    EXPECT_EQ(MustWriteZero(17, field), listed(variant17, field)) << field;
    EXPECT_FALSE(MustWriteZero(18, field)) << field;
    EXPECT_FALSE(MustWriteZero(0, field)) << field;
  }
}

TEST(XmlAmount, WholeUnitsWithTheirSign) {
  // The fallback drops the sign and the comma, which is why "1,50" rounds to 2 but "1,5" becomes
  // 15. A value that rounds to zero loses its minus.
  const TextCase cases[] = {
      {"0", "0"},
      {"7", "7"},
      {"999", "999"},
      {"1.234", "1234"},
      {"12.345.678", "12345678"},
      {"-230", "-230"},
      {"-1.234", "-1234"},
      // two-decimals mode: rounded half away from zero
      {"1.234,56", "1235"},
      {"1.234,50", "1235"},
      {"1.234,49", "1234"},
      {"0,00", "0"},
      {"0,50", "1"},
      {"-0,50", "-1"},
      {"-0,49", "0"},
      {"-0", "0"},
      {"-2,50", "-3"},
      {"999,99", "1000"},
      {"-9.999,50", "-10000"},
      {"12.345.678,49", "12345678"},
      // not in the display format: digits only
      {"", ""},
      {"abc", ""},
      {"1234", "1234"},
      {"1.23", "123"},
      {"1.2345", "12345"},
      {"01", "01"},
      {"0.123", "0123"},
      {"1.234,5", "12345"},
      {"1.234,567", "1234567"},
      {"1,50", "2"},
      {"1,5", "15"},
      {"+5", "5"},
      {"--5", "5"},
      {"- 5", "5"},
      {" 5", "5"},
      {"5 ", "5"},
      {".123", "123"},
      {"1.234.", "1234"},
      {"-", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlAmount(c.input), c.expected) << c.input;
}

// The carry runs through 21 nines and adds a digit.
TEST(XmlAmount, RoundsLongNumbersExactly) {
  // Far beyond double precision: the rounding works on the digits themselves.
  EXPECT_EQ(XmlAmount("999.999.999.999.999.999.999,50"), "1000000000000000000000");
  EXPECT_EQ(XmlAmount("-123.456.789.012.345.678.901,49"), "-123456789012345678901");
}

}  // namespace
}  // namespace vat7
