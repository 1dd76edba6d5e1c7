// preview and print rebuild as build does: a written variant-17 declaration that the
// schema shipped beside the program rejects is reported after the save, and the command
// still draws its page and succeeds.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/program_commands.h"
#include "demo.h"
#include "fixture.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

class DrawingCommandSchemaReport : public ::testing::TestWithParam<std::vector<std::string>> {
 protected:
  // Runs the command of the parameter on a working directory of one period whose taxpayer
  // has the tax office code taxOffice ("OUT" in the parameter stands for a picture file
  // outside the working directory).
  int Run(const fs::path& dir, const std::string& taxOffice, std::string& err) {
    test::WriteLines(dir / "Pod.7QM", {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Nowak",
                                       "  DUr = 09-03-1970", "  KUS = " + taxOffice, "  oTe = 600"});
    test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K19 = 1000", "  K20 = 230"});
    test::LayShippedTemplates(dir, "17");
    std::vector<std::string> args = {"--dir", dir.string(), "--date", "14-10-2016"};
    for (const std::string& a : GetParam()) args.push_back(a == "OUT" ? (out.path() / "page").string() : a);
    std::ostringstream outText;
    std::ostringstream errText;
    const int status = cli::Run(args, outText, errText, cli::ProgramCommands());
    err = errText.str();
    return status;
  }

  test::TempDir out;
};

TEST_P(DrawingCommandSchemaReport, ReportsAMismatchAfterTheSaveAsBuildDoes) {
  const std::string saved = "I Zapis do \"VAT-7(17)-2016-09-00.XML\"\n";
  const std::string mismatch =
      "E ! VAT-7(17)-2016-09-00.XML niezgodny ze schematem: nieznany kod urz\xC4\x99"
      "du skarbowego 9999\n";
  const struct {
    const char* taxOffice;
    bool reported;
  } cases[] = {{"9999", true}, {"1471", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taxOffice);
    test::TempDir dir;
    std::string err;
    EXPECT_EQ(Run(dir.path(), c.taxOffice, err), 0) << err;
    const std::size_t at = err.find(saved);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.compare(at + saved.size(), mismatch.size(), mismatch) == 0, c.reported) << err;
    EXPECT_EQ(err.find("nie sprawdzony"), std::string::npos) << err;
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, DrawingCommandSchemaReport,
                         ::testing::Values(std::vector<std::string>{"build", "2016", "09", "00", "17"},
                                           std::vector<std::string>{"preview", "2016", "09", "00", "17", "1",
                                                                    "OUT"},
                                           std::vector<std::string>{"print", "2016", "09", "00", "17", "1",
                                                                    "-", "--page-size", "2000", "2800"}),
                         [](const auto& info) { return info.param[0]; });

}  // namespace
}  // namespace vat7
