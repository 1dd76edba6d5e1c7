// vat7-cli lists, run in the test process on the working directories of the selection
// tests.

#include <gtest/gtest.h>

#include <sstream>

#include "cli/core_commands.h"
#include "common/cp1250.h"
#include "fixture.h"
#include "run_cli.h"
#include "working_dir_files.h"

namespace vat7 {
namespace {

using test::CliResult;
using test::RunCli;

// Each case lays out a fresh directory, runs `lists` once and compares both streams whole, so the
// order and number of the status lines count as much as the lists. In each expected non-empty list
// the star stands on the last entry: months 01, 09 and 10 give `CCmie`, `01`, `09`, `*10`.
TEST(ListsCommandTest, PrintsTheFourListsAfterTheStartUpFilling) {
  struct Case {
    const char* what;
    std::vector<std::string> register_;
    // Tells an empty register from a missing one, since `register_` is empty in both. The missing
    // one is reported three times, once for each of rok, mie and wer.
    bool hasRegister;
    std::vector<std::string> files;
    std::string out;
    std::string err;
  };
  const std::string r1609 = test::RegisterRecord("1609", 'S', 'C', "1000,00", "230,00");
  const std::string r1610 = test::RegisterRecord("1610", 'S', 'C', "2000,00", "460,00");
  const std::string r1701 = test::RegisterRecord("1701", 'S', 'C', "3000,00", "690,00");
  const std::vector<Case> cases = {
      {"register present, templates of two versions",
       {r1609, r1610, r1701},
       true,
       {"VAT-7(16)-1.7TF", "VAT-7(16)-2.7TF", "VAT-7(17)-1.7TF"},
       "BCrok\t2016\t*2017\nCCmie\t01\t09\t*10\nDCwer\t*00\nGCver\t16\t*17\n",
       "I Wczytany \"VAT.7QM\" rok\nI Wczytany \"VAT.7QM\" mie\nI Wczytany \"VAT.7QM\" wer\n"},
      {"empty register",
       {},
       true,
       {},
       "BCrok\nCCmie\nDCwer\t*00\nGCver\n",
       "I Wczytany \"VAT.7QM\" rok\nI Wczytany \"VAT.7QM\" mie\nI Wczytany \"VAT.7QM\" wer\n"
       "I Brak VAT-7(*.7TF\n"},
      {"register missing, data files",
       {},
       false,
       {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-01.7TD"},
       "BCrok\t*2016\nCCmie\t*09\nDCwer\t00\t*01\nGCver\n",
       "E ! Nie ma \"VAT.7QM\"\nE ! Nie ma \"VAT.7QM\"\nE ! Nie ma \"VAT.7QM\"\nI Brak VAT-7(*.7TF\n"},
      {"a register line shorter than 3 characters",
       {"ab"},
       true,
       {},
       "BCrok\t*20\nCCmie\t*\nDCwer\t*00\nGCver\n",
       "I Wczytany \"VAT.7QM\" rok\nI Wczytany \"VAT.7QM\" mie\nI Wczytany \"VAT.7QM\" wer\n"
       "I Brak VAT-7(*.7TF\n"},
      {"Polish letters are printed as stored",
       {},
       false,
       {"VAT-7-2016-09-00.7TD", "VAT-7(ąę)-1.7TF"},
       "BCrok\t*2016\nCCmie\t*09\nDCwer\t*00\nGCver\t*" + Cp("ąę") + "\n",
       "E ! Nie ma \"VAT.7QM\"\nE ! Nie ma \"VAT.7QM\"\nE ! Nie ma \"VAT.7QM\"\n"},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    if (c.hasRegister) test::WriteRegister(dir.path(), c.register_);
    // The UTF-8 bytes go through `std::u8string` because a path built from a plain string would be
    // read in the platform's own narrow encoding. The files are empty, so the years, periods and
    // versions expected from them come from their names.
    for (const std::string& f : c.files) test::WriteBytes(dir.path() / std::u8string(f.begin(), f.end()), "");
    const std::string dirText = dir.path().string();
    const CliResult r = RunCli({"--dir", dirText, "--date", "14-12-2016", "lists"});
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    // The line about `VAT-7(*.7TF` is expected just where the case lays down no template.
    EXPECT_EQ(r.err, c.err) << c.what;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".XML") << c.what << ": the first rebuild writes nothing";
  }
}

TEST(ListsCommandTest, ArgumentsAfterTheCommandAreWrongUsage) {
  test::TempDir dir;
  // `lists` takes no year, so the extra word ends in status 2 with nothing on standard output.
  const CliResult r = RunCli({"--dir", dir.path().string(), "lists", "2016"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace vat7
