/*
 * Checks the small conversions between text and numbers. The integer reader answers 0 for text it
 * refuses, while the decimal parser reports success separately, so there a real 0 can be told from
 * a refusal.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace vat7 {
namespace {

TEST(IntText, WritesDecimalWithoutPadding) {
  EXPECT_EQ(IntText(0), "0");
  EXPECT_EQ(IntText(-7), "-7");
  EXPECT_EQ(IntText(32767), "32767");
  EXPECT_EQ(IntText(-32768), "-32768");
  EXPECT_EQ(IntText(8), "8");
}

// Leading blanks are skipped, but a trailing blank, a tab or a value outside 32 bits gives 0:
// 2147483647 is read, 2147483648 is not.
TEST(TextInt, ReadsOnlyWholeNumbers) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {"17", 17},
      {"  17", 17},
      {"17 ", 0},
      {"1a", 0},
      {"", 0},
      {"   ", 0},
      {"-", 0},
      {"+5", 5},
      {"-42", -42},
      {"- 4", 0},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", 0},
      {"99999999999999999999", 0},
      {"007", 7},
      {"\t7", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextInt(c.text), c.expected) << '"' << c.text << '"';
}

TEST(TextInt, LooksAtTheFirst250CharactersOnly) {
  std::string text(249, ' ');
  text += "5";
  EXPECT_EQ(TextInt(text), 5);
  EXPECT_EQ(TextInt(text + "x"), 5);  // the cut keeps 250 characters: "...5", the "x" is gone
  // The digit is character 251, so the cut leaves only blanks.
  EXPECT_EQ(TextInt(std::string(250, ' ') + "5"), 0);
}

TEST(ComboValue, DropsTheLeadingBlankAndKeeps99) {
  EXPECT_EQ(ComboValue(" 2016"), "2016");
  EXPECT_EQ(ComboValue(""), "");
  EXPECT_EQ(ComboValue(" "), "");
  // Dropping the blank leaves 150 characters, of which 99 stay.
  EXPECT_EQ(ComboValue(" " + std::string(150, 'x')), std::string(99, 'x'));
}

TEST(ParseDecimal, FollowsTheGrammarExactly) {
  const struct {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"12", true, 12},    {"-2.5", true, -2.5}, {"+3.25", true, 3.25}, {"0", true, 0},
      {".5", false, 0},    {"5.", false, 0},     {"1e3", false, 0},     {"inf", false, 0},
      {"nan", false, 0},   {"0x10", false, 0},   {"", false, 0},        {"+", false, 0},
      {"1.2.3", false, 0}, {" 1", false, 0},     {"1 ", false, 0},      {"--1", false, 0},
  };
  for (const auto& c : cases) {
    double value = -999;
    EXPECT_EQ(ParseDecimal(c.text, value), c.ok) << c.text;
    // The test does not settle what a refused text leaves in value.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace vat7
