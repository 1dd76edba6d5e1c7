#include "drawing/templates.h"

#include <gtest/gtest.h>

#include "common/cp1250.h"
#include "common/status.h"
#include "declaration/line_table.h"
#include "drawing/command_walk.h"
#include "fixture.h"

namespace vat7 {
namespace {

class LoadTemplate : public ::testing::Test {
 protected:
  test::TempDir dir;
  TemplatePages pages;
  MemoryStatus s;
};

TEST_F(LoadTemplate, KeepsLinesOfSeventeenCharactersOrMoreAndReportsTheCount) {
  test::WriteLines(dir.path() / "VAT-7(17)-1.7TF", {"", "L 1 2 3 4 56789a", "L 1 2 3 4 56789ab", "short note",
                                                    std::string(300, 'C'), "T 1 2 3 4 Żółć ąę"});
  LoadTemplatePage(dir.path(), "17", '1', pages, s.status);
  EXPECT_EQ(pages.Lines(1),
            (std::vector<std::string>{"L 1 2 3 4 56789ab", std::string(250, 'C'), Cp("T 1 2 3 4 Żółć ąę")}));
  EXPECT_EQ(pages.TemplateLineCount(1), 3);
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT-7(17)-1.7TF\" 3 wierszy"}));
  EXPECT_EQ(s.panel.Background(), kSilver);
}

TEST_F(LoadTemplate, StoresAtMostFiveHundredLines) {
  std::vector<std::string> lines;
  for (int i = 0; i < 600; ++i) lines.push_back("L 1 2 3 4 line" + std::to_string(1000 + i));
  test::WriteLines(dir.path() / "VAT-7(16)-2.7TF", lines);
  LoadTemplatePage(dir.path(), "16", '2', pages, s.status);
  ASSERT_EQ(pages.TemplateLineCount(2), 500);
  EXPECT_EQ(pages.Lines(2).front(), "L 1 2 3 4 line1000");
  EXPECT_EQ(pages.Lines(2).back(), "L 1 2 3 4 line1499");
  EXPECT_EQ(s.history.Entries().back(), "Wczytany \"VAT-7(16)-2.7TF\" 500 wierszy");
}

TEST_F(LoadTemplate, MissingPageIsReportedAndEmptiedWhileTheOtherPageStays) {
  test::WriteLines(dir.path() / "VAT-7(17)-1.7TF", {"C 1 2 3 4 Page one text"});
  pages.page[1] = {"L 1 2 3 4 from before"};
  LoadTemplatePage(dir.path(), "17", '1', pages, s.status);
  LoadTemplatePage(dir.path(), "17", '2', pages, s.status);
  EXPECT_EQ(pages.TemplateLineCount(1), 1);
  EXPECT_EQ(pages.TemplateLineCount(2), 0);
  EXPECT_EQ(s.history.Entries().back(), "! Nie ma \"VAT-7(17)-2.7TF\"");
  EXPECT_EQ(s.panel.Background(), kYellow);
}

TEST_F(LoadTemplate, EmptyFileAndEndOfFileMark) {
  test::WriteBytes(dir.path() / "VAT-7(17)-1.7TF", "");
  test::WriteBytes(dir.path() / "VAT-7(17)-2.7TF",
                   "L 1 2 3 4 before the mark\r\n\x1aL 1 2 3 4 after the mark\r\n");
  LoadTemplatePage(dir.path(), "17", '1', pages, s.status);
  LoadTemplatePage(dir.path(), "17", '2', pages, s.status);
  EXPECT_EQ(pages.TemplateLineCount(1), 0);
  EXPECT_EQ(pages.Lines(2), (std::vector<std::string>{"L 1 2 3 4 before the mark"}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy",
                                                           "Wczytany \"VAT-7(17)-2.7TF\" 1 wierszy"}));
}

TEST_F(LoadTemplate, AVersionThatLeavesTheDirectoryIsNeverOpened) {
  std::filesystem::create_directory(dir.path() / "VAT-7(x");
  test::WriteLines(dir.path() / "VAT-7(x" / "y)-1.7TF", {"L 1 2 3 4 not to be read"});
  LoadTemplatePage(dir.path(), "x/y", '1', pages, s.status);
  EXPECT_EQ(pages.TemplateLineCount(1), 0);
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"! Nie ma \"VAT-7(x/y)-1.7TF\""}));
}

TEST(NextWord, TakesWordsOffTheFrontAndSkipsTheBlanksAfterThem) {
  struct Case {
    std::string line;
    std::vector<std::string> words;  // taken in order
    std::string rest;
  };
  const Case cases[] = {
      {"C 1 2", {"C", "1", "2"}, ""},
      {"  C 1", {"", "C", "1"}, ""},  // a leading blank gives an empty first word
      {"K 1    2   FF E0", {"K", "1", "2"}, "FF E0"},
      {"word", {"word", ""}, ""},
      {"", {"", ""}, ""},
      {"a   ", {"a", ""}, ""},
  };
  for (const Case& c : cases) {
    CommandState state;
    state.commandLine = c.line;
    for (const std::string& word : c.words) EXPECT_EQ(NextWord(state), word) << c.line;
    EXPECT_EQ(state.commandLine, c.rest) << c.line;
  }
}

TEST(CommandReading, LetterFourOrderedNumbersAndTheRest) {
  struct Case {
    std::string line;
    char letter;
    int top, bottom, left, right;
    std::string rest;
  };
  const Case cases[] = {
      {"C 120 100 40 10 Razem", 'C', 100, 120, 10, 40, "Razem"},
      {"L 300 300 50 10", 'L', 300, 300, 10, 50, ""},
      {"Cxyz 1 2 3 4 Tekst", 'C', 1, 2, 3, 4, "Tekst"},
      {"T 10 20 abc 40 Tekst", 'T', 10, 20, 0, 40, "Tekst"},
      {" C 1 2 3 4 x", ' ', 0, 1, 2, 3, "4 x"},
      {"K 1 2 3 4   FFE0C0 ", 'K', 1, 2, 3, 4, "FFE0C0 "},
      {"p -5 +7 1x 2147483648 a  b", 'p', -5, 7, 0, 0, "a  b"},
      {"G 70000 0 -70000 0", 'G', 0, 4464, -4464, 0, ""},  // the low 16 bits
      {"X 9 8 7 6 ignored", 'X', 8, 9, 6, 7, "ignored"},
      {"T 2 1", 'T', 1, 2, 0, 0, ""},
  };
  for (const Case& c : cases) {
    CommandState state;
    std::vector<TemplateCommand> seen;
    std::string rest;
    WalkPage(std::vector<std::string>{c.line}, state, [&](const TemplateCommand& command) {
      seen.push_back(command);
      rest = state.commandLine;
    });
    ASSERT_EQ(seen.size(), 1u) << c.line;
    EXPECT_EQ(seen[0].letter, c.letter) << c.line;
    EXPECT_EQ(seen[0].top, c.top) << c.line;
    EXPECT_EQ(seen[0].bottom, c.bottom) << c.line;
    EXPECT_EQ(seen[0].left, c.left) << c.line;
    EXPECT_EQ(seen[0].right, c.right) << c.line;
    EXPECT_EQ(rest, c.rest) << c.line;
  }
}

TEST(CommandReading, FontLinesSetBothFacesAndAreNotPassedOn) {
  CommandState state;
  int calls = 0;
  WalkPage(std::vector<std::string>{"F Tahoma Verdana rest ignored", "Fx Courier"}, state,
           [&](const TemplateCommand&) { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(state.normalFont, "Courier");
  EXPECT_EQ(state.fieldFont, "");
}

TEST(NextNumber, WholeNumbersOnly) {
  const std::pair<std::string, std::int32_t> cases[] = {
      {"42", 42},
      {"-42", -42},
      {"+7", 7},
      {"", 0},
      {"4a", 0},
      {"1.5", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483648", -2147483647 - 1},
      {"--1", 0},
      {"0x10", 0},
  };
  for (const auto& [word, value] : cases) {
    CommandState state;
    state.commandLine = word + " next";
    EXPECT_EQ(NextNumber(state), value) << word;
    EXPECT_EQ(state.commandLine, "next");
  }
}

// The hexadecimal digit n places from the low end (0 is the lowest).
unsigned Nibble(ColourValue v, int n) { return (v >> (4 * n)) & 0xF; }

TEST(HexColour, DigitsReadBlueGreenRed) {
  EXPECT_EQ(HexColour("FFE0C0"), 16769216u);
  EXPECT_EQ(HexColour("12-34-56-78"), 1193046u);
  EXPECT_EQ(HexColour(" 0 0 0 0 0 F"), 15u);
  EXPECT_EQ(HexColour("xx00FF00yy"), 0x00FF00u);
}

TEST(HexColour, MissingDigitsAreLightRandomDigitsAtTheLowEnd) {
  struct Case {
    std::string word;
    ColourValue given;  // the digits read, already shifted into place
    int missing;        // how many low digits are random
  };
  const Case cases[] = {
      {"ffe0c0", 0x000000, 4},  // lower-case letters are not digits: only the two zeros count
      {"80", 0x800000, 4},      // blue 128; green and red from C to F
      {"", 0, 6},
      {"ghij", 0, 6},
      {"ABCDE", 0xABCDE0, 1},
  };
  for (const Case& c : cases) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      const ColourValue v = HexColour(c.word);
      EXPECT_EQ(v >> (4 * c.missing), c.given >> (4 * c.missing)) << c.word;
      for (int n = 0; n < c.missing; ++n) {
        EXPECT_GE(Nibble(v, n), 12u) << c.word;
        EXPECT_LE(Nibble(v, n), 15u) << c.word;
      }
    }
  }
}

class CellText : public ::testing::Test {
 protected:
  struct Case {
    std::string cell;
    std::string text;
    bool field;
  };
  void Check(const LineTable& table, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      CommandState state;
      state.commandLine = c.cell;
      EXPECT_EQ(ResolveCellText(state, table), c.field) << c.cell;
      EXPECT_EQ(state.commandLine, c.text) << c.cell;
    }
  }
};

TEST_F(CellText, FieldReferencesLookTheTableUp) {
  LineTable table;
  table.Append("  K08 = 1.234");
  table.Append("  Naz = ABC");
  table.Append("  oTe =   22 333");
  table.Append("  K8 = 77");
  Check(table, {
                   {".K08.", "1.234", true},
                   {".Naz. XYZ", "ABC", true},
                   {".K99. 0", "", true},
                   {".K08", ".K08", true},  // no second dot: drawn as it stands
                   {".oTe.", "22 333", true},
                   {".K8.", "77", true},
                   {"..", "", true},  // an empty key
                   {"  Razem", "Razem", false},
                   {"Poz. 10.", "Poz. 10.", false},
                   {" .K08.", ".K08.", false},
                   {"", "", false},
               });
}

TEST_F(CellText, WithAnEmptyTableTheTextBehindTheReferenceShows) {
  Check(LineTable{}, {
                         {".K08. 0,00", "0,00", true},
                         {".K08.", "", true},
                         {".K08.x.y", "x.y", true},
                         {".K08", ".K08", true},
                         {"Razem", "Razem", false},
                     });
}

TEST(FieldValue, LastEntryWinsAndAMissingKeyGivesAnEmptyText) {
  LineTable table;
  EXPECT_EQ(FieldValue(table, "NIP"), "");
  table.Append("  NIP = 111");
  table.Append("  NIP = 222");
  table.Append("  NIU = ");
  table.AddLine("Naz", std::string(120, 'n'));
  EXPECT_EQ(FieldValue(table, "NIP"), "222");
  EXPECT_EQ(FieldValue(table, "NIU"), "");
  EXPECT_EQ(FieldValue(table, "Naz"), std::string(99, 'n'));
  EXPECT_EQ(FieldValue(table, "nip"), "");
}

}  // namespace
}  // namespace vat7
