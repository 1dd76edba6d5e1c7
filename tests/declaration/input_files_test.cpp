/*
 * Puts small files into a temporary directory, runs ReadTaxpayerFile or ReadPeriodFile on them,
 * and checks which lines reach the LineTable and which messages reach MemoryStatus. Both readers
 * append to a table the caller owns, so the outcome also depends on what it already holds. A file
 * that is not found leaves a history line starting with "! " and adds no entries.
 */
#include "declaration/input_files.h"

#include <gtest/gtest.h>

#include "common/cp1250.h"
#include "common/status.h"
#include "declaration/line_table.h"
#include "fixture.h"

namespace vat7 {
namespace {

class InputFiles : public ::testing::Test {
 protected:
  test::TempDir dir;
  LineTable table;
  MemoryStatus s;
};

TEST_F(InputFiles, TaxpayerFileCopiesEveryNonEmptyLine) {
  // Raw bytes keep the CRLF line ends under test. Only a line of length zero is skipped: the line
  // with a single blank comes through as " ".
  test::WriteBytes(dir.path() / "Pod.7QM", "  NIP = 1\r\n\r\n \r\n  Naz = Kowalski\r\nab\r\n");
  EXPECT_EQ(ReadTaxpayerFile(dir.path(), table, s.status), 0);
  EXPECT_EQ(table.Entries(), (std::vector<std::string>{"  NIP = 1", " ", "  Naz = Kowalski", "ab"}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"Pod.7QM\" podmiot"}));
  EXPECT_EQ(s.panel.Background(), kSilver);
}

TEST_F(InputFiles, MissingTaxpayerFileIsReportedAndGivesMinusOne) {
  EXPECT_EQ(ReadTaxpayerFile(dir.path(), table, s.status), -1);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"! Nie ma \"Pod.7QM\""}));
  EXPECT_EQ(s.panel.Background(), kYellow);
}

TEST_F(InputFiles, PeriodFileTakesLinesLongerThanFour) {
  // "abcd" and "abcde" sit on either side of the length limit. The 400 letters come back as 250,
  // the longest entry the table keeps.
  test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD",
                   {"a", "abcd", "abcde", "", "  K20 = 100", std::string(400, 'z')});
  ReadPeriodFile(dir.path(), "VAT-7-2016-09-00", table, s.status);
  EXPECT_EQ(table.Entries(), (std::vector<std::string>{"abcde", "  K20 = 100", std::string(250, 'z')}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT-7-2016-09-00.7TD\" dane"}));
}

TEST_F(InputFiles, PeriodFileStopsCopyingAtCapacityButStillReportsLoaded) {
  std::vector<std::string> lines;
  for (int i = 0; i < 120; ++i) lines.push_back("  X" + std::to_string(i) + " = 1");
  test::WriteLines(dir.path() / "VAT-7.7TD", lines);
  table.Append("  NIP = 1");
  ReadPeriodFile(dir.path(), "VAT-7", table, s.status);
  EXPECT_EQ(table.Count(), 99);
  // One entry was there before, so 98 of the 99 places are free: X0 to X97 go in and 22 lines are
  // dropped.
  EXPECT_EQ(table.Dropped(), 120 - 98);
  EXPECT_EQ(table.Entry(99), "  X97 = 1");
  EXPECT_EQ(s.history.Entries().back(), "Wczytany \"VAT-7.7TD\" dane");
}

TEST_F(InputFiles, MissingOrUnsafePeriodFileIsReportedMissing) {
  ReadPeriodFile(dir.path(), "VAT-7-2016-09-00", table, s.status);
  std::filesystem::create_directory(dir.path() / "sub");
  // The file exists, yet a name with a directory separator must be reported as missing, and so
  // must a directory bearing the expected file name.
  test::WriteLines(dir.path() / "sub" / "x.7TD", {"  NIP = 9"});
  ReadPeriodFile(dir.path(), "sub/x", table, s.status);
  std::filesystem::create_directory(dir.path() / "VAT-7-2016-10-00.7TD");
  ReadPeriodFile(dir.path(), "VAT-7-2016-10-00", table, s.status);
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(s.history.Entries(),
            (std::vector<std::string>{"! Nie ma \"VAT-7-2016-09-00.7TD\"", "! Nie ma \"sub/x.7TD\"",
                                      "! Nie ma \"VAT-7-2016-10-00.7TD\""}));
}

TEST_F(InputFiles, LinesKeepTheirCodePageBytes) {
  test::WriteLines(dir.path() / "Pod.7QM", {"  Naz = Żółć", "  złd = X"});
  ReadTaxpayerFile(dir.path(), table, s.status);
  EXPECT_EQ(table.FindValue("Naz"), Cp("Żółć"));
  EXPECT_EQ(table.FindValue(Cp("złd")), "X");
}

}  // namespace
}  // namespace vat7
