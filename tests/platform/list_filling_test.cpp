#include "session/list_filling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/line_reader.h"
#include "common/status.h"
#include "fixture.h"
#include "session/selection_lists.h"

namespace vat7 {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// The months of 2016 the lists find among period files whose names are written in
// either case, and every month found opens as the period file the build reads.
TEST(ListFilling, PeriodFilesAreFoundAsTheFileSystemFindsThem) {
  test::TempDir dir;
  for (const char* name : {"VAT-7-2016-10-00.7TD", "vat-7-2016-09-00.7td", "Vat-7-2016-08-00.7Td"})
    test::WriteBytes(dir.path() / name, "  K20 = 5\r\n");
  MemoryStatus s;
  MemoryList months("CCmie", false);
  ListFileValues(dir.path(), "VAT-7-2016-", 2, "7TD", months, s.status);
  const std::vector<std::string> expected =
      kWindows ? std::vector<std::string>{" 08", " 09", " 10"} : std::vector<std::string>{" 10"};
  EXPECT_EQ(months.Entries(), expected);
  for (const std::string& month : months.Entries()) {
    LineReader reader;
    EXPECT_TRUE(reader.Open(dir.path(), "VAT-7-2016-" + ComboValue(month) + "-00.7TD")) << month;
  }
}

}  // namespace
}  // namespace vat7
