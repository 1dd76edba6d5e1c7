/*
 * Pins the day-month-year text form: writing pads day and month to two digits, and parsing refuses
 * impossible dates such as 29-02-2017, unpadded parts and slashes.
 */
#include "common/date.h"

#include <gtest/gtest.h>

namespace vat7 {
namespace {

TEST(Date, FormatsAndParsesDayMonthYear) {
  EXPECT_EQ(FormatDate(Date{14, 12, 2016}), "14-12-2016");
  EXPECT_EQ(FormatDate(Date{1, 2, 2017}), "01-02-2017");
  const auto parsed = ParseDate("29-02-2016");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(FormatDate(*parsed), "29-02-2016");
  for (const char* bad : {"29-02-2017", "32-01-2016", "1-1-2016", "01/01/2016", "aa-bb-cccc", ""})
    EXPECT_FALSE(ParseDate(bad)) << bad;
}

}  // namespace
}  // namespace vat7
