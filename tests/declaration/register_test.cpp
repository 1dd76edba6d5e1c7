/*
 * Builds fixed-column register records, writes them to VAT.7QM in a temporary directory and checks
 * the amounts that ReadRegister puts into two arrays: one for S and Z records, one for H records.
 * Type and sub-code choose the target fields, and the year and month choose which lines count.
 * RegisterAmount, which turns one column range into a number, is also tested directly. A register
 * that is read replaces the earlier contents of both arrays, while one that is missing, or a
 * period text that is too short, leaves them alone.
 */
#include "declaration/register.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/status.h"
#include "fixture.h"

namespace vat7 {
namespace {

// Right-aligns the amount in its 15 columns. The text must not exceed 15 characters, because the
// unsigned subtraction would wrap round and ask for an enormous string.
std::string Field(std::string_view amount) {
  return std::string(15 - amount.size(), ' ') + std::string(amount);
}

// A register record in the fixed columns: period (yymm), type, document number, sub-code,
// the amounts at columns 16, 31 and 46, a contractor name (61-75) and the amount at 76.
std::string Record(std::string_view period, char type, char subCode, std::string_view at16,
                   std::string_view at31 = "", std::string_view at46 = "", std::string_view at76 = "") {
  // Two blanks, four period digits and the type fill columns 1 to 7, the seven-character document
  // number fills 8 to 14 and the sub-code is column 15, so the first amount starts at 16. Changing
  // the length of any literal here shifts every later column.
  std::string line = "  " + std::string(period) + type + "FV/0001" + subCode;
  line += Field(at16) + Field(at31) + Field(at46) + "Kontrahent sp. " + Field(at76);
  return line;
}

// The field number is the array index, and fields not listed stay zero, so comparing with the
// result also proves that nothing else was touched.
Amounts Only(std::initializer_list<std::pair<int, double>> values) {
  Amounts a{};
  for (const auto& [field, value] : values) a[field] = value;
  return a;
}

TEST(RegisterRecordLayout, RecordHelperPutsEveryFieldInItsColumns) {
  const std::string line = Record("1609", 'S', 'A', "1", "2", "3", "4");
  // Asserted rather than expected, since the indexes below are valid only at full length: 15
  // characters before the amounts and five blocks of 15.
  ASSERT_EQ(line.size(), 90u);
  EXPECT_EQ(line.substr(0, 7), "  1609S");
  EXPECT_EQ(line[14], 'A');
  EXPECT_EQ(line[29], '1');
  EXPECT_EQ(line[44], '2');
  EXPECT_EQ(line[59], '3');
  EXPECT_EQ(line[89], '4');
}

TEST(RegisterAmount, ReadsTheFifteenCharacterField) {
  struct Case {
    std::string field;
    double amount;
  };
  // A dot or blank only groups digits, so "1.2" reads as 12, and the comma is the decimal sign
  // with digits required on both sides. Text that breaks the form gives 0 as a whole, not the part
  // that could be read: "12a,00" is 0, not 12.
  const std::vector<Case> cases = {
      {"1.234,56", 1234.56},
      {"1 234,56", 1234.56},
      {"  1 234 567,8", 1234567.8},
      {"-12,5", -12.5},
      {"+3", 3},
      {"0,01", 0.01},
      {"999999999999999", 999999999999999.0},
      {"1.2", 12},
      {"12a,00", 0},
      {"", 0},
      {"1,2,3", 0},
      {",5", 0},
      {"5,", 0},
      {"1e3", 0},
      {"--1", 0},
      {"1-", 0},
      {"0x10", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field \"" + c.field + "\"");
    const std::string line = std::string(15, ' ') + Field(c.field);
    EXPECT_DOUBLE_EQ(RegisterAmount(16, line), c.amount);
  }
}

TEST(RegisterAmount, TakesNoMoreThanItsColumnsAndNothingBeyondTheLine) {
  // The digits 99 start at column 31, right after "12,5", so a read running past column 30 would
  // see "12,599". The line is 45 characters long, which puts column 76 wholly outside it.
  const std::string line = std::string(15, ' ') + Field("12,5") + "99" + std::string(13, ' ');
  EXPECT_DOUBLE_EQ(RegisterAmount(16, line), 12.5);
  EXPECT_DOUBLE_EQ(RegisterAmount(31, line), 99);
  EXPECT_DOUBLE_EQ(RegisterAmount(76, line), 0);
  // A line that ends inside the field: what is there is read.
  EXPECT_DOUBLE_EQ(RegisterAmount(76, std::string(75, ' ') + "  7,5"), 7.5);
  EXPECT_DOUBLE_EQ(RegisterAmount(76, std::string(75, ' ')), 0);
  EXPECT_DOUBLE_EQ(RegisterAmount(76, std::string(30, ' ')), 0);
}

class Register : public ::testing::Test {
 protected:
  void Write(const std::vector<std::string>& lines) { test::WriteLines(dir.path() / "VAT.7QM", lines); }
  void Read(std::string_view year = "2016", std::string_view month = "09") {
    ReadRegister(dir.path(), year, month, fields, hRecords, s.status);
  }

  test::TempDir dir;
  // Both arrays outlive a single Read, so a test can preset them and see whether the reader clears
  // or keeps them.
  Amounts fields{};
  Amounts hRecords{};
  MemoryStatus s;
};

// Every row of the three mapping tables, and sub-codes and types that reach nothing.
// The record carries 1,25 at column 16 and 2,5 at column 31.
TEST_F(Register, MappingTablesSendRecordsToTheirFields) {
  struct Case {
    char type;
    char subCode;
    int first;   // 0: none
    int second;  // 0: none
  };
  // H takes only part of the S table: I, J, M, N, P, R and T reach nothing there. Letter case
  // matters for type and sub-code alike.
  const std::vector<Case> cases = {
      {'S', 'A', 19, 20}, {'S', 'B', 17, 18}, {'S', 'C', 15, 16}, {'S', 'D', 13, 0},  {'S', 'E', 14, 0},
      {'S', 'F', 11, 0},  {'S', 'G', 12, 0},  {'S', 'H', 10, 0},  {'S', 'I', 27, 28}, {'S', 'J', 29, 30},
      {'S', 'K', 21, 0},  {'S', 'L', 22, 0},  {'S', 'M', 25, 26}, {'S', 'N', 23, 24}, {'S', 'O', 31, 0},
      {'S', 'P', 34, 35}, {'S', 'Q', 32, 33}, {'S', 'R', 0, 36},  {'S', 'S', 0, 37},  {'S', 'T', 0, 38},
      {'S', 'U', 0, 0},   {'S', 'Z', 0, 0},   {'S', 'a', 0, 0},   {'S', ' ', 0, 0},   {'S', '1', 0, 0},
      {'H', 'A', 19, 20}, {'H', 'B', 17, 18}, {'H', 'C', 15, 16}, {'H', 'D', 13, 0},  {'H', 'E', 14, 0},
      {'H', 'F', 11, 0},  {'H', 'G', 12, 0},  {'H', 'H', 10, 0},  {'H', 'K', 21, 0},  {'H', 'L', 22, 0},
      {'H', 'O', 31, 0},  {'H', 'I', 0, 0},   {'H', 'J', 0, 0},   {'H', 'M', 0, 0},   {'H', 'N', 0, 0},
      {'H', 'P', 0, 0},   {'H', 'R', 0, 0},   {'H', 'T', 0, 0},   {'Z', 'A', 45, 46}, {'Z', 'B', 45, 46},
      {'Z', 'C', 45, 46}, {'Z', 'D', 45, 46}, {'Z', 'E', 45, 46}, {'Z', 'F', 45, 46}, {'Z', 'G', 45, 46},
      {'Z', 'H', 45, 46}, {'Z', 'M', 43, 44}, {'Z', 'N', 43, 44}, {'Z', 'O', 43, 44}, {'Z', 'P', 43, 44},
      {'Z', 'Q', 43, 44}, {'Z', 'R', 43, 44}, {'Z', 'U', 45, 46}, {'Z', 'V', 45, 46}, {'Z', 'I', 0, 0},
      {'Z', 'J', 0, 0},   {'Z', 'K', 0, 0},   {'Z', 'L', 0, 0},   {'Z', 'S', 0, 0},   {'Z', 'T', 0, 0},
      {'Z', 'W', 0, 0},   {'Z', 'X', 0, 0},   {'Z', 'Z', 0, 0},   {'X', 'A', 0, 0},   {'s', 'A', 0, 0},
      {'h', 'A', 0, 0},   {' ', 'A', 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + c.type + " sub-code " + c.subCode);
    Write({Record("1609", c.type, c.subCode, "1,25", "2,5")});
    Read();
    // The arrays still hold the previous case when Read starts, so matching a fresh array also
    // shows that each reading begins from zero.
    Amounts expected{};
    if (c.first) expected[c.first] = 1.25;
    if (c.second) expected[c.second] = 2.5;
    EXPECT_EQ(c.type == 'H' ? hRecords : fields, expected);
    EXPECT_EQ(c.type == 'H' ? fields : hRecords, Amounts{});
  }
}

TEST_F(Register, SalesAndPurchasesTakeColumns76And46UnlessColumn76IsZero) {
  struct Case {
    const char* what;
    std::string line;
    Amounts fields;
    Amounts hRecords;
  };
  // Column 76 decides for the pair: if it reads as non-zero, the first field comes from 76 and the
  // second from 46, otherwise they come from 16 and 31. The two sources are never mixed, so with
  // 900 at 76 and a blank 46, field 20 stays 0 instead of taking 230 from column 31. Negative
  // amounts count as set, while "0,00" and the unreadable "12a,00" both count as zero.
  const std::vector<Case> cases = {
      {"only 16 and 31", Record("1609", 'S', 'A', "1.000,00", "230,00"), Only({{19, 1000}, {20, 230}}), {}},
      {"76 and 46",
       Record("1609", 'S', 'A', "1.000,00", "230,00", "207,00", "900,00"),
       Only({{19, 900}, {20, 207}}),
       {}},
      {"76 zero, 46 not",
       Record("1609", 'S', 'A', "1.000,00", "230,00", "207,00", "0"),
       Only({{19, 1000}, {20, 230}}),
       {}},
      {"76 zero with decimals",
       Record("1609", 'S', 'A', "1000", "230", "207", "0,00"),
       Only({{19, 1000}, {20, 230}}),
       {}},
      {"76 not a number",
       Record("1609", 'S', 'A', "1000", "230", "207", "12a,00"),
       Only({{19, 1000}, {20, 230}}),
       {}},
      {"76 set, 46 blank", Record("1609", 'S', 'A', "1000", "230", "", "900"), Only({{19, 900}}), {}},
      {"line ends before 76",
       Record("1609", 'S', 'A', "1000", "230", "207").substr(0, 60),
       Only({{19, 1000}, {20, 230}}),
       {}},
      {"second field only", Record("1609", 'S', 'R', "999,00", "50,00"), Only({{36, 50}}), {}},
      {"second field only, 76 set", Record("1609", 'S', 'R', "999", "50", "7", "8"), Only({{36, 7}}), {}},
      {"first field only, 76 set", Record("1609", 'S', 'D', "999", "50", "7", "8"), Only({{13, 8}}), {}},
      {"purchases", Record("1609", 'Z', 'M', "10", "2,3"), Only({{43, 10}, {44, 2.3}}), {}},
      {"purchases, 76 set",
       Record("1609", 'Z', 'U', "10", "2,3", "-4", "-40"),
       Only({{45, -40}, {46, -4}}),
       {}},
      {"H reads 16 and 31 only",
       Record("1609", 'H', 'A', "10", "20", "30", "40"),
       {},
       Only({{19, 10}, {20, 20}})},
      {"no sub-code", "  1609S", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write({c.line});
    Read();
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(hRecords, c.hRecords);
  }
}

TEST_F(Register, RecordsOfThePeriodAddUpAndClearingRecordsStartRangesAgain) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    Amounts fields;
    Amounts hRecords;
  };
  // A # record acts at its place in the file: it wipes what came before, and later records add up
  // again. In the S case 5, 1, 2, 100 and 23 disappear, the 1000 on the # record itself is not
  // added, and the last record leaves 1 and 2 in fields 19 and 20.
  const std::vector<Case> cases = {
      {"records add up",
       {Record("1609", 'S', 'A', "100", "23"), Record("1609", 'S', 'A', "50,5", "11,5"),
        Record("1609", 'H', 'A', "7", "1")},
       Only({{19, 150.5}, {20, 34.5}}),
       Only({{19, 7}, {20, 1}})},
      {"S # clears 10 to 35 of the sales, not 36 to 38 and not the H amounts",
       {Record("1609", 'S', 'H', "5"), Record("1609", 'S', 'P', "1", "2"),
        Record("1609", 'S', 'A', "100", "23"), Record("1609", 'S', 'S', "", "40"),
        Record("1609", 'S', 'T', "", "3"), Record("1609", 'Z', 'A', "9", "8"), Record("1609", 'H', 'A', "7"),
        Record("1609", 'S', '#', "1000"), Record("1609", 'S', 'A', "1", "2")},
       Only({{19, 1}, {20, 2}, {37, 40}, {38, 3}, {45, 9}, {46, 8}}),
       Only({{19, 7}})},
      {"H # clears 10 to 35 of the H amounts only",
       {Record("1609", 'H', 'H', "5"), Record("1609", 'H', 'O', "6"), Record("1609", 'S', 'A', "100", "23"),
        Record("1609", 'H', '#', ""), Record("1609", 'H', 'K', "3")},
       Only({{19, 100}, {20, 23}}),
       Only({{21, 3}})},
      {"Z # clears 43 to 46",
       {Record("1609", 'Z', 'A', "9", "8"), Record("1609", 'Z', 'M', "7", "6"),
        Record("1609", 'S', 'Q', "1", "2"), Record("1609", 'Z', '#', "1"), Record("1609", 'Z', 'B', "4")},
       Only({{32, 1}, {33, 2}, {45, 4}}),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.lines);
    Read();
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(hRecords, c.hRecords);
  }
}

TEST_F(Register, OnlyLinesBeginningWithThePeriodKeyCount) {
  std::string wideLine = Record("1609", 'S', 'B', "1", "2") + std::string(200, 'x');
  // The key for 2016-09 is "  1609", with two real blanks at the very start; digits, a single
  // blank or a tab there rule the line out. The last line counts although it is 290 characters
  // long, as text after column 90 has no effect.
  Write({
      "2016"
      "09S" +
          Record("1609", 'S', 'A', "1", "2").substr(7),
      " 1609S" + Record("1609", 'S', 'A', "1", "2").substr(6),
      Record("1608", 'S', 'A', "1", "2"),
      Record("1610", 'S', 'A', "1", "2"),
      Record("1509", 'S', 'A', "1", "2"),
      "\t" + Record("1609", 'S', 'A', "1", "2"),
      Record("1609", 'S', 'C', "4", "8"),
      wideLine,
  });
  Read();
  EXPECT_EQ(fields, Only({{15, 4}, {16, 8}, {17, 1}, {18, 2}}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT.7QM\" kwoty"}));
}

TEST_F(Register, ALongerPeriodTextGivesALongerKey) {
  // Only characters 1 and 2 become blanks, whatever the length: "2016" + "091" gives
  // "  16091", which the records of 2016-09 do not begin with.
  Write({Record("1609", 'S', 'A', "1", "2"), "  16091" + Record("1609", 'S', 'A', "5", "6").substr(7)});
  // The preset 5 must vanish because the register was read, even though nothing is added. The
  // second record does begin with the key, but its column 7 holds "1", which is no known type.
  fields = Only({{19, 5}});
  Read("2016", "091");
  EXPECT_EQ(fields, Amounts{});
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT.7QM\" kwoty"}));
}

TEST_F(Register, ShortPeriodTextReadsNothingAndKeepsTheAmounts) {
  Write({Record("1609", 'S', 'A', "1", "2")});
  // Year and month together come to 4, 2, 5 and 4 characters, short of the six a key needs. The
  // call then ends without any message, neither loaded nor missing.
  for (const auto& [year, month] : std::vector<std::pair<std::string, std::string>>{
           {"2016", ""}, {"", "09"}, {"2016", "9"}, {"16", "09"}}) {
    SCOPED_TRACE(year + "|" + month);
    fields = Only({{19, 5}, {60, 6}});
    hRecords = Only({{10, 7}});
    Read(year, month);
    EXPECT_EQ(fields, Only({{19, 5}, {60, 6}}));
    EXPECT_EQ(hRecords, Only({{10, 7}}));
  }
  EXPECT_TRUE(s.history.Entries().empty());
}

TEST_F(Register, MissingRegisterIsReportedAndKeepsTheAmounts) {
  fields = Only({{39, 5}, {42, 6}});
  hRecords = Only({{10, 7}});
  Read();
  // A directory under the register's name must be treated just like no file at all.
  std::filesystem::create_directory(dir.path() / "VAT.7QM");
  Read();
  EXPECT_EQ(fields, Only({{39, 5}, {42, 6}}));
  EXPECT_EQ(hRecords, Only({{10, 7}}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"! Nie ma \"VAT.7QM\"", "! Nie ma \"VAT.7QM\""}));
  EXPECT_EQ(s.panel.Background(), kYellow);
}

TEST_F(Register, RegisterWithoutThePeriodClearsEveryAmount) {
  // An empty register and one holding only another month both count as read. Fields such as 39, 42
  // and 88, which no record type fills, are therefore cleared too, unlike when the register is
  // missing.
  for (const std::vector<std::string>& content :
       {std::vector<std::string>{}, std::vector<std::string>{Record("1608", 'S', 'A', "1", "2")}}) {
    fields = Only({{39, 5}, {42, 6}, {88, 1}});
    hRecords = Only({{10, 7}});
    Write(content);
    Read();
    EXPECT_EQ(fields, Amounts{});
    EXPECT_EQ(hRecords, Amounts{});
  }
  EXPECT_EQ(s.history.Entries(),
            (std::vector<std::string>{"Wczytany \"VAT.7QM\" kwoty", "Wczytany \"VAT.7QM\" kwoty"}));
  EXPECT_EQ(s.panel.Background(), kSilver);
}

TEST_F(Register, ReadErrorEndsTheReadingWithoutALoadedReport) {
  // Reading the process's own memory at offset 0 fails after the file opened.
  std::error_code error;
  // The error_code overload reports failure without throwing, so a system that refuses the link
  // skips the test instead of failing it.
  std::filesystem::create_symlink("/proc/self/mem", dir.path() / "VAT.7QM", error);
  if (error) GTEST_SKIP() << "no symbolic link here: " << error.message();
  EXPECT_THROW(Read(), IoError);
  EXPECT_TRUE(s.history.Entries().empty());
}

}  // namespace
}  // namespace vat7
