// The rebuild of the period selection (the window's and vat7-cli's) checks a variant-17
// declaration after writing it when the session carries a schema.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/status.h"
#include "export/schema_check.h"
#include "fixture.h"
#include "session/period_selection.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// One selected entry in each list fixes the period 2016-09, correction 00, version 17 and page 1,
// so the test can go straight to a rebuild without filling the lists from the directory.
struct Lists : MemoryLists {
  Lists() {
    for (auto [list, entry] : {std::pair{&year, " 2016"},
                               {&month, " 09"},
                               {&correction, " 00"},
                               {&version, " 17"},
                               {&page, " 1"}}) {
      list->Add(entry);
      list->Select(0);
    }
  }
};

class QuietHost : public SelectionHost {
 public:
  void PaintPreview() override {}
  void EnablePageButton(int, bool) override {}
};

TEST(RebuildSchemaCheck, FollowsTheSaveReportWhenTheSessionHasASchema) {
  // Loaded once and shared by the cases, which put it into their own session only when withSchema
  // is set.
  const auto schema = std::make_shared<DeclarationSchema>(fs::path(test::kSourceDir) / "schemas");
  const struct {
    const char* taxOffice;
    bool withSchema;
    const char* afterSave;  // UTF-8; nullptr: the save report is the last message
  } cases[] = {
      {"1471", true, nullptr},
      {"9999", true,
       "! VAT-7(17)-2016-09-00.XML niezgodny ze schematem: nieznany kod urzędu skarbowego 9999"},
      {"9999", false, nullptr},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    // The tax office code is the one value of the taxpayer file that varies. The two cases with
    // 9999 differ only in the schema, so the extra message can come only from the check against
    // it.
    test::WriteLines(dir.path() / "Pod.7QM",
                     {"  NIP = 5260001246", std::string("  KUS = ") + c.taxOffice, "  Naz = Nowak",
                      "  PIm = Jan", "  DUr = 01-02-1970", "  oTe = 1"});
    test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", {"  K19 = 1000", "  K20 = 230"});
    MemoryStatus status;
    Session session(dir.path(), Date{14, 10, 2016}, status.status);
    if (c.withSchema) session.schema = schema;
    Lists lists;
    QuietHost host;
    PeriodSelection selection(session, lists.refs, host);
    // The handler of a picked correction is called directly and does the rebuild with the entries
    // selected above.
    selection.DCwerCh();
    const std::vector<std::string>& history = status.history.Entries();
    // Only the end of the history is compared, so the messages about loading that come before the
    // save do not matter here.
    std::vector<std::string> tail = {"Zapis do \"VAT-7(17)-2016-09-00.XML\""};
    if (c.afterSave) tail.push_back(Cp(c.afterSave));
    // Stops the test when the history is too short, as the iterator below would otherwise point
    // before its beginning.
    ASSERT_GE(history.size(), tail.size());
    EXPECT_EQ(
        std::vector<std::string>(history.end() - static_cast<std::ptrdiff_t>(tail.size()), history.end()),
        tail)
        << c.taxOffice << " " << c.withSchema;
  }
}

}  // namespace
}  // namespace vat7
