// vat7-cli build checks a variant-17 declaration against the schema shipped beside it.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/core_commands.h"
#include "demo.h"
#include "fixture.h"
#include "launcher.h"
#include "test_paths.h"
#include "xml_check.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// Lays down the two files the build takes its data from. Only the tax office code varies, so two
// runs of one variant can differ in nothing but the verdict on that code.
void WriteInputs(const fs::path& dir, std::string_view taxOffice) {
  test::WriteLines(dir / "Pod.7QM",
                   {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Nowak", "  DUr = 09-03-1970",
                    std::string("  KUS = ") + std::string(taxOffice), "  oTe = 600"});
  test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K19 = 1000", "  K20 = 230"});
}

// Holds variant 17's file name, so the variant 16 case has to spell out its own line.
const std::string kSaved = "I Zapis do \"VAT-7(17)-2016-09-00.XML\"\n";

TEST(BuildCommandSchema, ReportsAMismatchAfterTheSaveAndStillSucceeds) {
  const struct {
    const char* taxOffice;
    const char* version;
    std::string tail;  // the end of standard error
  } cases[] = {
      {"1471", "17", kSaved},
      {"9999", "17",
       kSaved + "E ! VAT-7(17)-2016-09-00.XML niezgodny ze schematem: nieznany kod urz\xC4\x99"
                "du skarbowego 9999\n"},
      {"9999", "16", "I Zapis do \"VAT-7(16)-2016-09-00.XML\"\n"},  // no schema for variant 16
  };
  // A fresh folder per case keeps an XML file saved by one case from satisfying the file check of
  // the next.
  for (const auto& c : cases) {
    test::TempDir dir;
    WriteInputs(dir.path(), c.taxOffice);
    std::ostringstream out;
    std::ostringstream err;
    const int status = cli::Run(
        {"--dir", dir.path().string(), "--date", "14-10-2016", "build", "2016", "09", "00", c.version}, out,
        err, cli::CoreCommands());
    EXPECT_EQ(status, 0) << err.str();
    // Matching the end of the output also proves that nothing follows it: with 1471 a report after
    // the save line would fail the case. Earlier messages are left open.
    EXPECT_TRUE(err.str().ends_with(c.tail)) << err.str();
    EXPECT_NE(out.str().find("  KUS = "), std::string::npos);
    // The file must exist for 9999 too, as a mismatch is reported but does not undo the save.
    EXPECT_TRUE(fs::is_regular_file(dir.path() / ("VAT-7(" + std::string(c.version) + ")-2016-09-00.XML")));
  }
}

// The program itself, found where the build put it, with the schema folder beside it.
TEST(BuildCommandSchema, TheBuiltProgramFindsItsSchema) {
  test::TempDir dir;
  // A code the schema rejects is needed here, since the rejection shows that the program found and
  // read its schema.
  WriteInputs(dir.path(), "9999");
  const test::Finished run = test::RunToEnd(
      {"--dir", dir.path().string(), "--date", "14-10-2016", "build", "2016", "09", "00", "17"});
  const int status = run.status;
  const std::string& err = run.err;
  EXPECT_EQ(status, 0) << err;
  EXPECT_TRUE(err.ends_with(kSaved +
                            "E ! VAT-7(17)-2016-09-00.XML niezgodny ze schematem: nieznany kod urz\xC4\x99"
                            "du skarbowego 9999\n"))
      << err;
}

// The demo working directory gives declarations the tax authority would accept, for
// every period it has data for.
TEST(BuildCommandSchema, DemoDeclarationsMatchTheSchema) {
  test::TempDir dir;
  test::CopyDemo(dir.path());
  // The periods are gathered before any build because each build adds an XML file to this same
  // folder, and whether a running directory_iterator sees new entries is unspecified.
  std::vector<std::vector<std::string>> periods;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();  // VAT-7-yyyy-mm-cc.7TD
    // The length test keeps the cuts in range: VAT-7-2016-09-00.7TD has 20 characters and gives
    // 2016, 09 and 00.
    if (name.size() == 20 && name.starts_with("VAT-7-") && name.ends_with(".7TD"))
      periods.push_back({name.substr(6, 4), name.substr(11, 2), name.substr(14, 2)});
  }
  // Without a period the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(periods.empty());
  for (const auto& p : periods) {
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        cli::Run({"--dir", dir.path().string(), "--date", "14-10-2016", "build", p[0], p[1], p[2], "17"}, out,
                 err, cli::CoreCommands());
    const std::string file = "VAT-7(17)-" + p[0] + "-" + p[1] + "-" + p[2] + ".XML";
    EXPECT_EQ(status, 0) << err.str();
    EXPECT_TRUE(err.str().ends_with("I Zapis do \"" + file + "\"\n")) << err.str();
    // Checks the saved file directly against the source tree's schema, so the test does not rest
    // on the program's silence alone.
    EXPECT_TRUE(
        test::MatchesSchema(dir.path() / file, fs::path(test::kSourceDir) / "schemas" / "vat7_17.xsd"))
        << file;
  }
}

}  // namespace
}  // namespace vat7
