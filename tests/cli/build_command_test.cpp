// vat7-cli build writes the XML declaration as a rebuild does.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "cli/core_commands.h"
#include "fixture.h"
#include "run_cli.h"
#include "xml_check.h"

namespace vat7 {
namespace {

using test::CliResult;
using test::RunCli;

namespace fs = std::filesystem;

CliResult RunCli(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"--dir", dir.string(), "--date", "14-10-2016"});
  return test::RunCli(args);
}

void WriteInputs(const fs::path& dir) {
  test::WriteLines(dir / "Pod.7QM", {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Żółć & Syn",
                                     "  DUr = 09-03-1970", "  KUS = 1471", "  USk = LOK"});
  test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K19 = 1 234,56", "  K20 = 284,00", "  K57 = 300"});
}

TEST(BuildCommand, WritesTheDeclarationAndReportsIt) {
  test::TempDir dir;
  WriteInputs(dir.path());
  const CliResult r = RunCli(dir.path(), {"build", "2016", "09", "00", "17"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nI Zapis do \"VAT-7(17)-2016-09-00.XML\"\n"), std::string::npos) << r.err;
  const fs::path file = dir.path() / "VAT-7(17)-2016-09-00.XML";
  test::ExpectWellFormed(file);
  const std::string xml = test::ReadBytes(file);
  for (const char* line : {
           "      <etd:Nazwisko>\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87 &amp; Syn</etd:Nazwisko>\r\n",
           "    <P_19>1235</P_19>\r\n",  // two-decimals mode, whole units in the file
           "    <P_20>284</P_20>\r\n",
           "    <P_57>300</P_57>\r\n",
           "    <P_61>-300</P_61>\r\n",  // field 61 keeps its sign
           "    <P_74>2016-10-14</P_74>\r\n",
       })
    EXPECT_NE(xml.find(line), std::string::npos) << line;
  // the table still goes to standard output
  EXPECT_NE(r.out.find("  K61 = -300,00\n"), std::string::npos) << r.out;
}

TEST(BuildCommand, TheLitterOfAKilledWriterGoesAndNothingElse) {
  test::TempDir dir;
  WriteInputs(dir.path());
  const auto now = fs::file_time_type::clock::now();
  const struct {
    const char* name;
    std::chrono::minutes age;
    bool stays;
  } files[] = {
      {"~vat7-dead0001.tmp", std::chrono::minutes(90), false},
      {"~vat7-dead0002.tmp", std::chrono::minutes(5), true},  // a writer may still be at work
      {"~vat7-dead03.tmp", std::chrono::minutes(90), true},
      {"~vat7-dead0004.bak", std::chrono::minutes(90), true},
  };
  for (const auto& f : files) {
    test::WriteBytes(dir.path() / f.name, "<?xml");
    fs::last_write_time(dir.path() / f.name, now - f.age);
  }
  // Even a rebuild that ends with an error (a file name that cannot be written) clears it
  // first.
  const CliResult failed = RunCli(dir.path(), {"build", "2016", "09", "0\\", "17"});
  EXPECT_EQ(failed.status, 1);
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir.path() / f.name), f.stays) << f.name;
  const CliResult r = RunCli(dir.path(), {"build", "2016", "09", "00", "17"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& f : files) EXPECT_EQ(fs::exists(dir.path() / f.name), f.stays) << f.name;
  EXPECT_TRUE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"));
}

TEST(BuildCommand, ANameWithASeparatorEndsWithAnErrorOnlyForAVersionWithALayout) {
  // A version with a layout and a name that would leave the folder: nothing written, exit 1.
  // A version without a layout writes nothing whatever its name: the same error as every
  // other such version, exit 0 (the layout is decided before the name is looked at).
  const struct {
    std::vector<std::string> period;
    int status;
    std::string lastMessage;
  } cases[] = {
      {{"2016", "09", "0\\", "17"},
       1,
       "E B\xC5\x82\xC4\x85"
       "d zapisu pliku \"VAT-7(17)-2016-09-0\\.XML\": niedozwolona nazwa\n"},
      {{"2016", "09", "00", "1\\7"},
       0,
       "E ! Brak uk\xC5\x82"
       "adu XML dla wersji 1\\7\n"},
      {{"2016", "09", "0\\", "18"},
       0,
       "E ! Brak uk\xC5\x82"
       "adu XML dla wersji 18\n"},
      {{"2016", "09", "00", "18"},
       0,
       "E ! Brak uk\xC5\x82"
       "adu XML dla wersji 18\n"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    WriteInputs(dir.path());
    std::vector<std::string> args = {"build"};
    args.insert(args.end(), c.period.begin(), c.period.end());
    const CliResult r = RunCli(dir.path(), args);
    EXPECT_EQ(r.status, c.status) << c.period[2] << " " << c.period[3];
    EXPECT_TRUE(r.err.ends_with(c.lastMessage)) << r.err;
    EXPECT_EQ(r.err.find("Zapis do"), std::string::npos);
    for (const auto& entry : fs::directory_iterator(dir.path()))
      EXPECT_NE(entry.path().extension(), ".XML") << entry.path();
  }
}

}  // namespace
}  // namespace vat7
