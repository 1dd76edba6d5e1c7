/*
 * Checks how LineTable stores entries of the form two blanks, key, " = ", value, and finds them
 * again by key. Entries are numbered from 1 in order of arrival; a repeated key is added, not
 * replaced, and the lookup takes the latest one. The limits on values, lines and the table are
 * tested by going past them.
 */
#include "declaration/line_table.h"

#include <gtest/gtest.h>

#include "common/cp1250.h"

namespace vat7 {
namespace {

TEST(LineTable, FindValueTakesTheLastEntryAndGivesZeroWhenAbsent) {
  LineTable t;
  EXPECT_EQ(t.FindValue("NIP"), "0");
  EXPECT_EQ(t.Lookup("NIP"), std::nullopt);
  t.Append("  NIP = 111");
  t.Append("  Naz = X");
  t.Append("  NIP = 222");
  EXPECT_EQ(t.FindValue("NIP"), "222");
  t.Append("  NIU = ");
  EXPECT_EQ(t.FindValue("NIU"), "");  // present but empty is not "0"
}

TEST(LineTable, OnlyTheExactEntryFormIsFound) {
  LineTable t;
  // Each line misses the entry form, for instance by a single leading blank, lower case or a
  // second blank before the equals sign.
  for (const char* line : {"  NIP=1", " NIP = 2", "  nip = 3", "  NIP  = 4", "NIP = 5", "  NIPX = 6"})
    t.Append(line);
  EXPECT_EQ(t.FindValue("NIP"), "0");
}

TEST(LineTable, ValuesAreCutTo99AndKeysMayBeShort) {
  LineTable t;
  // The whole line has 8 + 120 = 128 characters, below the 250 allowed, so the cut to 99 is a
  // separate limit on the value.
  t.AddLine("Naz", std::string(120, 'n'));
  EXPECT_EQ(t.FindValue("Naz"), std::string(99, 'n'));
  t.Append("  K8 = 5");
  EXPECT_EQ(t.FindValue("K8"), "5");
  t.AddLine("oTe", "a = b");
  EXPECT_EQ(t.FindValue("oTe"), "a = b");
  t.AddLine(Cp("złd"), "X");
  EXPECT_EQ(t.FindValue(Cp("złd")), "X");
}

TEST(LineTable, AddLineAppendsEvenWhenTheKeyIsThere) {
  LineTable t;
  t.AddLine("osf", "X");
  EXPECT_EQ(t.Entry(1), "  osf = X");
  t.AddLine("osf", "Y");
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.FindValue("osf"), "Y");
}

TEST(LineTable, EnsureAmountLinePadsToTwoDigitsAndIsIdempotent) {
  LineTable t;
  t.EnsureAmountLine(8);
  EXPECT_EQ(t.Entry(1), "  K08 = ");
  t.EnsureAmountLine(8);
  EXPECT_EQ(t.Count(), 1);
  t.Append("  K40 = 1.234");
  t.EnsureAmountLine(40);
  EXPECT_EQ(t.Count(), 2);
  t.EnsureAmountLine(41);
  EXPECT_EQ(t.Entry(3), "  K41 = ");
}

TEST(LineTable, LongLinesAreCutAndAFullTableCountsWhatItDrops) {
  LineTable t;
  t.Append(std::string(300, 'a'));
  EXPECT_EQ(t.Entry(1), std::string(250, 'a'));
  for (int i = 2; i <= 99; ++i) EXPECT_TRUE(t.Append("  X = 1"));
  EXPECT_EQ(t.Count(), 99);
  EXPECT_FALSE(t.Append("  Y = 1"));
  t.AddLine("Z", "1");
  t.EnsureAmountLine(10);
  EXPECT_EQ(t.Count(), 99);
  // Append, AddLine and EnsureAmountLine each met the full table once, and each refusal counts.
  EXPECT_EQ(t.Dropped(), 3);
  t.Reset();
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(t.Dropped(), 0);
}

}  // namespace
}  // namespace vat7
