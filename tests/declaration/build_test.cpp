/*
 * Runs the whole declaration build on small input files in a temporary folder and compares the
 * resulting line table and message history. The build reads the taxpayer file or its fallback,
 * adds default marks, appends the period file, then the month, year, date and name lines. After
 * that a register for the selected period replaces the amounts, a form version whose second digit
 * is 7 computes derived fields, and amount lines end in display format. The order matters, because
 * marks, name line and amounts depend on which files were read before them.
 */
#include "declaration/build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "declaration/line_table.h"
#include "fixture.h"
#include "working_dir_files.h"

namespace vat7 {
namespace {

using Lines = std::vector<std::string>;

// n filler lines that no step of the build looks at.
Lines Filler(int n) {
  Lines lines;
  for (int i = 0; i < n; ++i) lines.push_back("  X" + std::to_string(i) + " = 1");
  return lines;
}

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bytes are Windows-1250. A hex escape runs on over hex digits, so n and t may follow
// directly, while a d after \xB3 needs a split literal.
const std::string kFullTableMessage = "! Pe\xB3na tabela deklaracji, pomini\xEAte wiersze: ";

// Each test gets a fresh folder, table and history, but cases looped inside one test share them,
// so a case has to overwrite or remove the files left by the one before.
class Build : public ::testing::Test {
 protected:
  void Taxpayer(const Lines& lines) { test::WriteLines(dir.path() / "Pod.7QM", lines); }
  // The name matches the default selection, so a file written here is not found once another
  // period is selected.
  void Period(const Lines& lines) { test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", lines); }
  void Register(const Lines& lines) { test::WriteLines(dir.path() / "VAT.7QM", lines); }
  void Run() { BuildDeclaration(dir.path(), selection, today, table, s.status); }

  // The entries from index first (from 1) on.
  Lines From(int first) const { return Lines(table.Entries().begin() + first - 1, table.Entries().end()); }
  Lines EntriesStartingWith(std::string_view prefix) const {
    Lines found;
    for (const std::string& e : table.Entries())
      if (e.starts_with(prefix)) found.push_back(e);
    return found;
  }

  test::TempDir dir;
  // Choices carry a leading blank that the built names and lines lack: " 2016", " 09" and " 00"
  // lead to VAT-7-2016-09-00.7TD.
  PeriodChoice selection{" 2016", " 09", " 00", " 17", ""};
  Date today{14, 12, 2016};
  LineTable table;
  MemoryStatus s;
};

// The empty line and "abcd" do not reach the table. 1 234,56 rounds to 1235, so K41 is 1235, K51
// is 400, K54 is 1235 - 400 = 835 and K61 is 0 - 10 = -10.
TEST_F(Build, FillsTheTableInTheOrderOfItsSteps) {
  Taxpayer(
      {"  NIP = 1234567890", "  Naz = Kowalski", "  PIm = Jan", "  DUr = 01-02-1970", "", "  KUS = 1471"});
  Period({"  K16 = 1 234,56", "abcd", "  K42 = 400", "  K57 = 10"});
  Run();
  EXPECT_EQ(table.Entries(), (Lines{
                                 "  NIP = 1234567890",
                                 "  Naz = Kowalski",
                                 "  PIm = Jan",
                                 "  DUr = 01-02-1970",
                                 "  KUS = 1471",
                                 "  osf = X",
                                 "  z\xB3"
                                 "d = X",
                                 "  oZN = X",
                                 "  oPN = X",
                                 "  oSN = X",
                                 "  K16 = 1.235",
                                 "  K42 = 400",
                                 "  K57 = 10",
                                 "  Mie = 0 9",
                                 "  Rok = 2 0 1 6",
                                 "  oDa = 1 4 - 1 2 - 2 0 1 6",
                                 "  NIU = Kowalski, Jan, 01-02-1970",
                                 "  K40 = 0",
                                 "  K41 = 1.235",
                                 "  K51 = 400",
                                 "  K54 = 835",
                                 "  K56 = 0",
                                 "  K61 = -10",
                             }));
  EXPECT_EQ(s.history.Entries(), (Lines{"Wczytany \"Pod.7QM\" podmiot",
                                        "Wczytany \"VAT-7-2016-09-00.7TD\" dane", "! Nie ma \"VAT.7QM\""}));
}

TEST_F(Build, WithoutAFormVersionNothingHappens) {
  Taxpayer({"  NIP = 1"});
  Register({test::RegisterRecord("1609", 'S', 'A', "1", "2")});
  for (const std::string version : {"", " ", " 7", "17"}) {
    SCOPED_TRACE("\"" + version + "\"");
    table.Reset();
    // This entry must survive, which shows that the build stops before it clears the table; the
    // empty history shows that no input file is reported either.
    table.Append("  NIP = 9");
    selection.version = version;
    Run();
    EXPECT_EQ(table.Entries(), Lines{"  NIP = 9"});
  }
  EXPECT_TRUE(s.history.Entries().empty());
}

TEST_F(Build, PeriodAndDateLinesAreSpread) {
  selection = PeriodChoice{" 2017", " 12", " 01", " 16", ""};
  today = Date{1, 2, 2003};
  Taxpayer({"  NIU = x"});
  Run();
  EXPECT_EQ(EntriesStartingWith("  Mie"), Lines{"  Mie = 1 2"});
  EXPECT_EQ(EntriesStartingWith("  Rok"), Lines{"  Rok = 2 0 1 7"});
  EXPECT_EQ(EntriesStartingWith("  oDa"), Lines{"  oDa = 0 1 - 0 2 - 2 0 0 3"});
  EXPECT_EQ(s.history.Entries().at(1), "! Nie ma \"VAT-7-2017-12-01.7TD\"");
}

// Five pairs of marks are looked at, such as pno with osf or oZT with oZN, and the second of a
// pair is added when neither is set. A value of 0 counts as unset but an empty one as set. Since
// this happens before the period file is read, a mark there cannot hold a default back.
TEST_F(Build, DefaultMarksAreDecidedOnTheTaxpayerFileAlone) {
  struct Case {
    const char* what;
    std::optional<Lines> taxpayer;  // no file when absent
    Lines fallback;                 // "VAT-7.7TD", written when not empty
    Lines period;
    Lines marks;
  };
  const Lines all = {"  osf = X", Cp("  złd = X"), "  oZN = X", "  oPN = X", "  oSN = X"};
  const std::vector<Case> cases = {
      {"no marks", Lines{"  NIP = 1"}, {}, {}, all},
      {"pno set", Lines{"  pno = X"}, {}, {}, {Cp("  złd = X"), "  oZN = X", "  oPN = X", "  oSN = X"}},
      {"osf set", Lines{"  osf = X"}, {}, {}, {Cp("  złd = X"), "  oZN = X", "  oPN = X", "  oSN = X"}},
      {"osf 0 counts as unset", Lines{"  osf = 0"}, {}, {}, all},
      {"an empty value counts as set", Lines{"  pno = "}, {}, {}, Lines(all.begin() + 1, all.end())},
      {"each pair on its own",
       Lines{"  kor = X", "  oZT = 1", "  oPN = X", "  oST = "},
       {},
       {},
       {"  osf = X"}},
      {"second keys set", Lines{"  złd = 1", "  oZN = X", "  oPN = X", "  oSN = X"}, {}, {}, {"  osf = X"}},
      {"marks of the period file come too late", Lines{"  NIP = 1"}, {}, {"  pno = X", "  kor = X"}, all},
      {"the fallback stands in for the taxpayer file",
       std::nullopt,
       {"  pno = X", "  oZT = X"},
       {},
       {Cp("  złd = X"), "  oPN = X", "  oSN = X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "Pod.7QM");
    std::filesystem::remove(dir.path() / "VAT-7.7TD");
    std::filesystem::remove(dir.path() / "VAT-7-2016-09-00.7TD");
    if (c.taxpayer) Taxpayer(*c.taxpayer);
    if (!c.fallback.empty()) test::WriteLines(dir.path() / "VAT-7.7TD", c.fallback);
    if (!c.period.empty()) Period(c.period);
    Run();
    const int inputs = static_cast<int>(c.taxpayer ? c.taxpayer->size() : c.fallback.size());
    const int marks = static_cast<int>(c.marks.size());
    ASSERT_GE(table.Count(), inputs + marks + 1);
    EXPECT_EQ(Lines(table.Entries().begin() + inputs, table.Entries().begin() + inputs + marks), c.marks);
    // Entry counts from 1, while the vector counts from 0. With one taxpayer line and five marks
    // this is entry 7, and finding the next step's line there shows that no further mark was
    // added.
    EXPECT_EQ(table.Entry(inputs + marks + 1), c.period.empty() ? "  Mie = 0 9" : c.period.front());
  }
}

// With osf equal to X the name is built from Naz, PIm and DUr, otherwise from PNa and Reg, and a
// part without a line becomes 0. The mark is read after the period file, where a later osf = X
// overrides osf = T. A name line with value 0 stays, and the composed one is appended after it.
TEST_F(Build, NameLineIsComposedOnlyWhenAbsentOrZero) {
  struct Case {
    const char* what;
    Lines taxpayer;
    Lines period;
    Lines nameLines;
  };
  const std::vector<Case> cases = {
      {"natural person by default",
       {"  Naz = Kowalski", "  PIm = Jan", "  DUr = 01-02-1970", "  PNa = Firma", "  Reg = 1"},
       {},
       {"  NIU = Kowalski, Jan, 01-02-1970"}},
      {"natural person without a first name",
       {"  Naz = Kowalski", "  DUr = 01-02-1970"},
       {},
       {"  NIU = Kowalski, 0, 01-02-1970"}},
      {"not a natural person",
       {"  pno = X", "  Naz = Kowalski", "  PNa = Firma sp. z o.o.", "  Reg = 123456789"},
       {},
       {"  NIU = Firma sp. z o.o., 123456789"}},
      {"osf other than X", {"  osf = x", "  Naz = Kowalski", "  PNa = Firma"}, {}, {"  NIU = Firma, 0"}},
      {"osf from the period file",
       {"  osf = T", "  Naz = Kowalski"},
       {"  osf = X"},
       {"  NIU = Kowalski, 0, 0"}},
      {"empty name line kept", {"  NIU = ", "  Naz = Kowalski"}, {}, {"  NIU = "}},
      {"name line kept", {"  Naz = Kowalski"}, {"  NIU = Jan Kowalski"}, {"  NIU = Jan Kowalski"}},
      {"name line 0 is replaced", {"  NIU = 0", "  Naz = K"}, {}, {"  NIU = 0", "  NIU = K, 0, 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Taxpayer(c.taxpayer);
    Period(c.period);
    Run();
    EXPECT_EQ(EntriesStartingWith("  NIU = "), c.nameLines);
  }
}

// 1 234,56 shows as 1.234,56 with two decimals and as 1.235 without. The setting works from either
// file and also governs computed fields, as K61 shows.
TEST_F(Build, OnlyTheExactLocalUnitsLineSwitchesToTwoDecimals) {
  struct Case {
    std::string line;
    bool twoDecimals;
  };
  const std::vector<Case> cases = {
      {"  USk = LOK", true}, {"  USk = LOK ", false}, {"  USk = lok", false},
      {" USk = LOK", false}, {"  USk = LOKX", false}, {"  USk =  LOK", false},
  };
  for (const Case& c : cases) {
    for (const bool inTaxpayerFile : {false, true}) {
      SCOPED_TRACE("\"" + c.line + (inTaxpayerFile ? "\" in the taxpayer file" : "\" in the period file"));
      Taxpayer(inTaxpayerFile ? Lines{c.line} : Lines{"  NIP = 1"});
      Period(inTaxpayerFile ? Lines{"  K20 = 1 234,56"} : Lines{c.line, "  K20 = 1 234,56"});
      Run();
      EXPECT_EQ(table.FindValue("K20"), c.twoDecimals ? "1.234,56" : "1.235");
      EXPECT_EQ(table.FindValue("K61"), c.twoDecimals ? "0,00" : "0");
    }
  }
}

// The comma of 1,005 stands before three digits and only groups them, whereas -2,50 is a fraction
// and rounds away from zero to -3.
TEST_F(Build, AmountLinesEndInTheDisplayFormat) {
  struct Case {
    std::string value;
    const char* whole;
    const char* decimals;
  };
  const std::vector<Case> cases = {
      {"1 234,56", "1.235", "1.234,56"},
      {"1.234,56", "1.235", "1.234,56"},
      {"1,234.56", "1.235", "1.234,56"},
      {"1234,5", "12.345", "12.345,00"},
      {"1.234", "1.234", "1.234,00"},
      {"12.34", "12", "12,34"},
      {"abc", "0", "0,00"},
      {"", "0", "0,00"},
      {"-2,50", "-3", "-2,50"},
      {"-123 456", "-123.456", "-123.456,00"},
      {"12.5", "13", "12,50"},
      {"1,005", "1.005", "1.005,00"},
  };
  for (const Case& c : cases) {
    for (const bool local : {false, true}) {
      SCOPED_TRACE("\"" + c.value + (local ? "\" with two decimals" : "\" in whole units"));
      Taxpayer({"  NIP = 1"});
      Period(local ? Lines{"  USk = LOK", "  K30 = " + c.value} : Lines{"  K30 = " + c.value});
      // Version 17 would append derived K lines and spoil the comparison with a single line.
      selection.version = " 16";
      Run();
      EXPECT_EQ(EntriesStartingWith("  K"), Lines{"  K30 = " + std::string(local ? c.decimals : c.whole)});
    }
  }
}

// Amounts are kept by field, not by line: the second K20 overwrites 100 with 200, and the final
// rewrite puts 200 in both places.
TEST_F(Build, EveryLineOfAFieldShowsTheLastAmount) {
  Taxpayer({"  NIP = 1"});
  Period({"  K20 = 100", "  K21 = 5", "  K20 = 200"});
  selection.version = " 16";
  Run();
  EXPECT_EQ(EntriesStartingWith("  K"), (Lines{"  K20 = 200", "  K21 = 5", "  K20 = 200"}));
}

// The pass picks entries by text order, so "xxK30 = 4" is read into field 30 but falls outside the
// range and stays, and a new K30 line is appended. "  K31=6" gets a second line as well, because
// it is not found as "  K31 = ", and is itself rewritten. Entries inside the range without a
// readable field, such as "  K8 = 5" and "  K0: = 1", stay unchanged.
TEST_F(Build, TheFinalPassRewritesTheEntriesBetweenK08AndK89) {
  // One taxpayer line and five default marks come first, so the period lines start at entry 7.
  Taxpayer({"  NIP = 1"});
  Period({"  K 9 = 5", "  K8 = 5", "  K08 = 7", "  K88 = 1", "  K89 = 1", "  K0: = 1", "  K20", "  K08",
          "  K07 = 3", "xxK30 = 4", "  K31=6", "  Kł1 = 1"});
  selection.version = " 16";
  Run();
  // "  K 9" sorts before "  K08": its amount reaches field 9, whose new line is rewritten.
  EXPECT_EQ(From(7), (Lines{"  K 9 = 5", "  K8 = 5", "  K8 = 7", "  K88 = 1", "  K89 = 1", "  K0: = 1",
                            "  K20", "  K08", "  K07 = 3", "xxK30 = 4", "  K31 = 6", Cp("  Kł1 = 1"),
                            "  Mie = 0 9", "  Rok = 2 0 1 6", "  oDa = 1 4 - 1 2 - 2 0 1 6",
                            "  NIU = 0, 0, 0", "  K9 = 5", "  K30 = 4", "  K31 = 6"}));
}

// The period file's amounts are cleared first, so K19 is 1000 + 10 = 1010 without the 5 from that
// file, and K20 is 230 + 2 = 232. The record of 1608 belongs to another month and adds nothing.
// Fields that have a line keep its place; K20 and K36 get new ones.
TEST_F(Build, TheRegisterReplacesTheAmountLines) {
  Taxpayer({"  NIP = 1"});
  Period({"  K39 = 50", "  K42 = 60", "  K19 = 5", "  K88 = 9"});
  Register({test::RegisterRecord("1609", 'S', 'A', "1.000,00", "230,00"),
            test::RegisterRecord("1609", 'H', 'A', "10", "2"),
            test::RegisterRecord("1609", 'S', 'R', "", "50"),
            test::RegisterRecord("1608", 'S', 'B', "7", "7")});
  selection.version = " 16";
  Run();
  EXPECT_EQ(EntriesStartingWith("  K"),
            (Lines{"  K39 = 0", "  K42 = 0", "  K19 = 1.010", "  K88 = 0", "  K20 = 232", "  K36 = 50"}));
  EXPECT_EQ(s.history.Entries().back(), "Wczytany \"VAT.7QM\" kwoty");
}

TEST_F(Build, WithoutTheRegisterTheAmountLinesStay) {
  struct Case {
    const char* what;
    PeriodChoice selection;
    const char* periodFile;
  };
  const std::vector<Case> cases = {
      {"no register file", {" 2016", " 09", " 00", " 16", ""}, "VAT-7-2016-09-00.7TD"},
      {"no year selected", {"", " 09", " 00", " 16", ""}, "VAT-7--09-00.7TD"},
      {"no month selected", {" 2016", "", " 00", " 16", ""}, "VAT-7-2016--00.7TD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "VAT.7QM");
    // The register is written just where no year or month is selected, so unchanged amounts there
    // show that it was not used.
    if (c.selection.year.empty() || c.selection.month.empty())
      Register({test::RegisterRecord("1609", 'S', 'A', "1", "2")});
    Taxpayer({"  NIP = 1"});
    test::WriteLines(dir.path() / c.periodFile, {"  K39 = 50", "  K42 = 60"});
    selection = c.selection;
    MemoryStatus status;
    BuildDeclaration(dir.path(), selection, today, table, status.status);
    EXPECT_EQ(EntriesStartingWith("  K"), (Lines{"  K39 = 50", "  K42 = 60"}));
    // A missing register is reported; a period that is not selected reads no register.
    EXPECT_EQ(status.history.Entries().back(), c.selection.year.empty() || c.selection.month.empty()
                                                   ? "Wczytany \"" + std::string(c.periodFile) + "\" dane"
                                                   : "! Nie ma \"VAT.7QM\"");
  }
}

// A register without records still counts as read and clears the amounts, unlike a missing one.
// K55 is cleared before the derived fields are computed, so K56 and K61 come out 0 too.
TEST_F(Build, AnEmptyRegisterLeavesEveryFieldZero) {
  Taxpayer({"  NIP = 1"});
  Period({"  K39 = 50", "  K55 = 60"});
  Register({});
  Run();
  EXPECT_EQ(EntriesStartingWith("  K"), (Lines{"  K39 = 0", "  K55 = 0", "  K40 = 0", "  K41 = 0",
                                               "  K51 = 0", "  K54 = 0", "  K56 = 0", "  K61 = 0"}));
  EXPECT_EQ(s.history.Entries().back(), "Wczytany \"VAT.7QM\" kwoty");
}

// K41 minus K51 is the surplus that K52 and then K53 may use up: with 1000 - 400 = 600, a K52 of
// 700 is cut to 600 and K54 is 0. With a surplus of 900 and K52 at 300, K53 is cut from 800 to
// 600. If K51 is larger, the excess goes to K56 together with K55: 300 - 100 + 50 = 250, and K61
// is that less K57, 250 - 20 = 230.
TEST_F(Build, Version17ComputesTheDerivedFields) {
  struct Case {
    const char* what;
    Lines amounts;
    std::map<std::string, std::string> expected;  // key -> value; "-" for no line
  };
  // The last case gives each field within a sum its own power of two, so a missing or extra field
  // shows in the total. K38 and K39 are subtracted: 2047 - 2048 - 4096 = -4097. K12, K14, K43 and
  // K45 hold round numbers that must stay out of the sums. K56 is 127 + 4097 + 6 = 4230.
  const std::vector<Case> cases = {
      {"tax limited by the deduction",
       {"  K16 = 1000", "  K42 = 400", "  K52 = 700", "  K53 = 0", "  K57 = 30"},
       {{"K40", "0"},
        {"K41", "1.000"},
        {"K51", "400"},
        {"K52", "600"},
        {"K53", "0"},
        {"K54", "0"},
        {"K56", "0"},
        {"K61", "-30"}}},
      {"excess carried forward",
       {"  K20 = 100", "  K44 = 300", "  K52 = 10", "  K55 = 50", "  K57 = 20"},
       {{"K41", "100"},
        {"K51", "300"},
        {"K52", "0"},
        {"K53", "-"},
        {"K54", "0"},
        {"K56", "250"},
        {"K61", "230"}}},
      {"all zero",
       {},
       {{"K40", "0"},
        {"K41", "0"},
        {"K51", "0"},
        {"K52", "-"},
        {"K53", "-"},
        {"K54", "0"},
        {"K56", "0"},
        {"K61", "0"}}},
      {"K53 limited after K52",
       {"  K16 = 1000", "  K42 = 100", "  K52 = 300", "  K53 = 800"},
       {{"K52", "300"}, {"K53", "600"}, {"K54", "0"}, {"K56", "0"}, {"K61", "0"}}},
      {"negative K53 becomes 0",
       {"  K16 = 1000", "  K42 = 100", "  K52 = 300", "  K53 = -5"},
       {{"K52", "300"}, {"K53", "0"}, {"K54", "600"}}},
      {"negative K52 becomes 0", {"  K16 = 1000", "  K52 = -5"}, {{"K52", "0"}, {"K54", "1.000"}}},
      {"sums take exactly their fields",
       {"  K10 = 1",    "  K11 = 2",    "  K13 = 4",     "  K15 = 8",      "  K17 = 16",     "  K19 = 32",
        "  K21 = 64",   "  K22 = 128",  "  K23 = 256",   "  K25 = 512",    "  K27 = 1024",   "  K29 = 2048",
        "  K31 = 4096", "  K32 = 8192", "  K34 = 16384", "  K12 = 100000", "  K14 = 100000", "  K16 = 1",
        "  K18 = 2",    "  K20 = 4",    "  K24 = 8",     "  K26 = 16",     "  K28 = 32",     "  K30 = 64",
        "  K33 = 128",  "  K35 = 256",  "  K36 = 512",   "  K37 = 1024",   "  K38 = 2048",   "  K39 = 4096",
        "  K42 = 1",    "  K44 = 2",    "  K46 = 4",     "  K47 = 8",      "  K48 = 16",     "  K49 = 32",
        "  K50 = 64",   "  K43 = 1000", "  K45 = 1000",  "  K40 = 7",      "  K55 = 6",      "  K57 = 30"},
       {{"K40", "32.767"},
        {"K41", "-4.097"},
        {"K51", "127"},
        {"K52", "-"},
        {"K54", "0"},
        {"K56", "4.230"},
        {"K61", "4.200"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Taxpayer({"  NIP = 1"});
    Period(c.amounts);
    Run();
    for (const auto& [key, value] : c.expected) {
      SCOPED_TRACE(key);
      if (value == "-") {
        EXPECT_TRUE(EntriesStartingWith("  " + key).empty());
      } else {
        EXPECT_EQ(EntriesStartingWith("  " + key + " = "), Lines{"  " + key + " = " + value});
      }
    }
  }
}

// K56 already has a line, so it is recomputed there, from 1 to 0, and just five lines are
// appended.
TEST_F(Build, TheSixDerivedLinesComeLastInTheirOrder) {
  Taxpayer({"  NIP = 1"});
  Period({"  K56 = 1", "  K20 = 100"});
  Run();
  EXPECT_EQ(EntriesStartingWith("  K"), (Lines{"  K56 = 0", "  K20 = 100", "  K40 = 0", "  K41 = 100",
                                               "  K51 = 0", "  K54 = 100", "  K61 = 0"}));
}

// The second character after the blank decides, so " 17x" and " 27" compute while " 71" does not.
// Without computing, K40 keeps the 77 from the file; with it, 77 gives way to a sum of absent
// fields, 0.
TEST_F(Build, OnlyAVersionWhoseSecondDigitIs7ComputesFields) {
  struct Case {
    std::string version;
    bool computes;
  };
  const std::vector<Case> cases = {{" 17", true},  {" 27", true}, {" 16", false},
                                   {" 71", false}, {" 1", false}, {" 17x", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.version + "\"");
    Taxpayer({"  NIP = 1"});
    Period({"  K16 = 1000", "  K40 = 77", "  K42 = 400"});
    selection.version = c.version;
    Run();
    if (c.computes) {
      EXPECT_EQ(EntriesStartingWith("  K"),
                (Lines{"  K16 = 1.000", "  K40 = 0", "  K42 = 400", "  K41 = 1.000", "  K51 = 400",
                       "  K54 = 600", "  K56 = 0", "  K61 = 0"}));
    } else {
      EXPECT_EQ(EntriesStartingWith("  K"), (Lines{"  K16 = 1.000", "  K40 = 77", "  K42 = 400"}));
    }
  }
}

TEST_F(Build, AFullTableEndsTheBuildWithOneMessageCountingTheLostLines) {
  const Lines noMarks = {"  pno = X", "  kor = X", "  oZT = X", "  oPT = X", "  oST = X", "  NIU = x"};
  struct Case {
    const char* what;
    Lines taxpayer;
    Lines period;
    bool registerRecords;
    std::string version;
    int dropped;
  };
  // The counts fit a table of 99 entries. In the third case 93 lines and 5 marks leave one place,
  // taken by the month; year, date, name, two register fields and six derived lines make 11. In
  // the fourth 7 + 92 lines fill it; month, year, date, the unmatched K41 and the six lines make
  // 10. The last case needs 80 + 5 + 3 + 1 + 6 = 95.
  const std::vector<Case> cases = {
      // 5 marks, Mie, Rok, oDa, the name line and the six lines of version 17.
      {"taxpayer file fills the table", Filler(99), {}, false, " 17", 15},
      // 4 period lines, Mie, Rok, oDa, the name line and the register's fields 19 and 20.
      {"marks fill the table",
       Filler(94),
       {"  K10 = 1", "  K11 = 1", "  K12 = 1", "  K13 = 1"},
       true,
       " 16",
       10},
      {"the table fills during the period lines", Filler(93), {}, true, " 17", 11},
      // An amount that found no line is counted at the sums and again among the six.
      {"one amount counted twice", Join(Join(noMarks, {"  K41=5"}), Filler(92)), {}, false, " 17", 10},
      {"room for everything", Filler(80), {}, false, " 17", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "VAT.7QM");
    if (c.registerRecords) Register({test::RegisterRecord("1609", 'S', 'A', "1", "2")});
    Taxpayer(c.taxpayer);
    Period(c.period);
    selection.version = c.version;
    MemoryStatus status;
    BuildDeclaration(dir.path(), selection, today, table, status.status);
    EXPECT_LE(table.Count(), LineTable::kCapacity);
    EXPECT_EQ(table.Dropped(), c.dropped);
    if (c.dropped > 0) {
      EXPECT_EQ(status.history.Entries().back(), kFullTableMessage + std::to_string(c.dropped));
      EXPECT_EQ(status.panel.Background(), kYellow);
    }
    // Lines are lost at several steps, yet the report must come once, with the total.
    int messages = 0;
    for (const std::string& entry : status.history.Entries())
      messages += entry.starts_with(kFullTableMessage);
    EXPECT_EQ(messages, c.dropped > 0 ? 1 : 0);
  }
}

// With neither file there, nothing precedes the marks, so entry 1 is the default osf, and the
// natural person's name line consists of three zeros.
TEST_F(Build, MissingTaxpayerFileFallsBack) {
  struct Case {
    const char* what;
    Lines fallback;  // not written when empty
    Lines history;
    std::string nameLine;
  };
  const std::vector<Case> cases = {
      {"fallback present",
       {"  pno = X", "  PNa = Firma", "  Reg = 1", "abc"},
       {"! Nie ma \"Pod.7QM\"", "Wczytany \"VAT-7.7TD\" dane", "! Nie ma \"VAT-7-2016-09-00.7TD\"",
        "! Nie ma \"VAT.7QM\""},
       "Firma, 1"},
      {"nothing at all",
       {},
       {"! Nie ma \"Pod.7QM\"", "! Nie ma \"VAT-7.7TD\"", "! Nie ma \"VAT-7-2016-09-00.7TD\"",
        "! Nie ma \"VAT.7QM\""},
       "0, 0, 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.path() / "VAT-7.7TD");
    if (!c.fallback.empty()) test::WriteLines(dir.path() / "VAT-7.7TD", c.fallback);
    MemoryStatus status;
    BuildDeclaration(dir.path(), selection, today, table, status.status);
    EXPECT_EQ(status.history.Entries(), c.history);
    EXPECT_EQ(table.FindValue("NIU"), c.nameLine);
    EXPECT_EQ(table.Entry(1), c.fallback.empty() ? "  osf = X" : "  pno = X");
  }
}

TEST_F(Build, EveryBuildStartsAgainFromTheFiles) {
  Taxpayer({"  NIP = 1"});
  Period({"  K20 = 5"});
  Run();
  const Lines first = table.Entries();
  Run();
  EXPECT_EQ(table.Entries(), first);
  Period({"  K20 = 6"});
  Run();
  EXPECT_EQ(table.FindValue("K20"), "6");
  EXPECT_EQ(table.Count(), static_cast<int>(first.size()));
}

TEST_F(Build, AReadErrorEndsTheBuildWithTheLinesSoFar) {
  Taxpayer({"  NIP = 1"});
  Period({"  K20 = 5"});
  std::error_code error;
  // The link lets the register open but fail while it is read. The name line is already in the
  // table then and no derived line follows, so it is the last entry.
  std::filesystem::create_symlink("/proc/self/mem", dir.path() / "VAT.7QM", error);
  if (error) GTEST_SKIP() << "no symbolic link here: " << error.message();
  EXPECT_THROW(Run(), IoError);
  EXPECT_EQ(table.Entries().back(), "  NIU = 0, 0, 0");
  EXPECT_EQ(table.FindValue("K20"), "5");
}

}  // namespace
}  // namespace vat7
