#include "drawing/templates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "common/cp1250.h"
#include "common/status.h"
#include "declaration/line_table.h"
#include "drawing/command_walk.h"
#include "drawing/page_walk.h"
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
  // The line ending in "9a" has 16 characters and is dropped; with "9ab" it has 17 and stays. The
  // Polish line also has exactly 17, counted in CP1250 at one byte a letter. The 300 characters
  // are cut to 250.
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
  // Numbering from 1000 keeps each line at 18 characters, above the minimum length, so only the
  // limit of 500 drops any: 1499 is the last number kept.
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
  // The array counts from 0 while Lines and TemplateLineCount count from 1, so this is page 2. Its
  // old line has to vanish when the file is missing, or the previous version's page would be
  // drawn.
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
  // The line behind the 0x1A byte is long enough to be kept, so its absence is due to the mark
  // alone.
  test::WriteBytes(dir.path() / "VAT-7(17)-2.7TF",
                   "L 1 2 3 4 before the mark\r\n\x1aL 1 2 3 4 after the mark\r\n");
  LoadTemplatePage(dir.path(), "17", '1', pages, s.status);
  LoadTemplatePage(dir.path(), "17", '2', pages, s.status);
  // An empty file is a successful load of 0 lines, unlike a missing one, which is reported with
  // "Nie ma".
  EXPECT_EQ(pages.TemplateLineCount(1), 0);
  EXPECT_EQ(pages.Lines(2), (std::vector<std::string>{"L 1 2 3 4 before the mark"}));
  EXPECT_EQ(s.history.Entries(), (std::vector<std::string>{"Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy",
                                                           "Wczytany \"VAT-7(17)-2.7TF\" 1 wierszy"}));
}

TEST_F(LoadTemplate, AVersionThatLeavesTheDirectoryIsNeverOpened) {
  // Makes "VAT-7(x/y)-1.7TF" a path that really exists. Without this the load would fail for want
  // of a file and the test would prove nothing.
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
    // Each call works on what the call before left. Once the line is used up, further words are
    // empty; that is no error.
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
  // The first two numbers are the vertical pair and the last two the horizontal one, each put in
  // ascending order: "120 100 40 10" gives top 100, bottom 120, left 10, right 40. A leading blank
  // shifts everything: the letter is ' ', "C" is read as the number 0, then 1, 2 and 3 follow and
  // "4 x" is left. For 70000 the low 16 bits are 70000 - 65536 = 4464.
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
      // Copied inside the callback, while the command line still belongs to this command.
      rest = state.commandLine;
    });
    // Must stop the test on failure, as seen[0] is read below.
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
  // The second line names one face only, so the field face becomes empty; Verdana from the line
  // before is not kept. "Fx" counts as a font line because only the first letter decides.
  EXPECT_EQ(state.fieldFont, "");
}

// Writes down every call of the page walk, with the text that the command line and the
// normal face hold at the time.
class WalkLog : public PageDrawing {
 public:
  explicit WalkLog(const CommandState& state) : state_(state) {}
  void Bound(Item item, const TemplateCommand& c) override {
    Add(std::string("bound ") + (item == Item::Box ? "box " : item == Item::Text ? "text " : "line "), c);
  }
  void DrawBox(const TemplateCommand& c) override { Add("box ", c); }
  void DrawText(const TemplateCommand& c) override { Add("text ", c); }
  void DrawLine(const TemplateCommand& c) override { Add("line ", c); }
  void PassDone(Pass pass) override { log.push_back("done " + std::to_string(static_cast<int>(pass))); }
  std::vector<std::string> log;

 private:
  void Add(const std::string& what, const TemplateCommand& c) {
    log.push_back(what + c.letter + " " + std::to_string(c.top) + " " + state_.commandLine + " in " +
                  state_.normalFont);
  }
  // A reference, so that Add sees the state as it is at each call. It has to be the same state
  // that is given to DrawPage, and it must outlive the log.
  const CommandState& state_;
};

TEST(DrawPage, BoundsThenBoxesThenTextsThenLinesWithFacesReadInEveryPass) {
  CommandState state;
  WalkLog log(state);
  // Upper and lower case are not interchangeable: "t" is drawn as a text, but "k", "g" and "f" are
  // skipped like the unknown "X". The face carries over from pass to pass: "L" and "t" stand
  // before the "F" line, so they are bounded in Arial CE but drawn in Tahoma, which the pass
  // before left behind.
  DrawPage({"L 5 6 1 2 l", "t 3 4 1 2 above", "F Tahoma Verdana", "K 2 1 1 2 FFFFFF", "X 9 9 9 9 x",
            "k 1 1 1 1 k", "G 7 8 1 2", "P 9 10 1 2 below", "f A B", "g 1 1 1 1"},
           state, log);
  EXPECT_EQ(log.log, (std::vector<std::string>{
                         "bound line L 5 l in Arial CE",
                         "bound text t 3 above in Arial CE",
                         "bound box K 1 FFFFFF in Tahoma",
                         "bound line G 7  in Tahoma",
                         "bound text P 9 below in Tahoma",
                         "done 0",
                         "box K 1 FFFFFF in Tahoma",
                         "done 1",
                         "text t 3 above in Tahoma",  // the faces of the page's last "F" line
                         "text P 9 below in Tahoma",
                         "done 2",
                         "line L 5 l in Tahoma",
                         "line G 7  in Tahoma",
                         "done 3",
                     }));
}

TEST(BusyGuard, HoldsAClearFlagAndClearsItOnEveryWayOut) {
  bool flag = false;
  {
    // The inner braces end the guard's life, so the flag can be checked after its destructor has
    // run.
    const BusyGuard guard(flag);
    EXPECT_TRUE(guard.Held());
    EXPECT_TRUE(flag);
  }
  EXPECT_FALSE(flag);
  try {
    // Unwinding destroys the guard before the handler is entered.
    const BusyGuard guard(flag);
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(flag);
  // A flag that is set belongs to a drawing under way: left set.
  flag = true;
  {
    // A guard that did not get the flag must not clear it either, or a nested call would release
    // the outer drawing's hold.
    const BusyGuard guard(flag);
    EXPECT_FALSE(guard.Held());
  }
  EXPECT_TRUE(flag);
}

TEST(NextNumber, WholeNumbersOnly) {
  // A word counts only as a whole: "4a" and "1.5" give 0, not 4 or 1, and so does a value outside
  // 32 bits. The lowest value is spelt as a subtraction because 2147483648 on its own does not fit
  // an int.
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
    // The word is used up even when it is no number, so the words after it keep their places.
    EXPECT_EQ(state.commandLine, "next");
  }
}

// Gives its numbers in turn and counts the colour words started.
class SequenceDigits : public RandomDigits {
 public:
  explicit SequenceDigits(std::vector<std::uint32_t> numbers) : numbers_(std::move(numbers)) {}
  void StartWord() override { ++words; }
  // at() throws once the numbers run out, so asking for more digits than a case provides fails the
  // test.
  std::uint32_t Next() override { return numbers_.at(next_++); }
  std::size_t Taken() const { return next_; }
  int words = 0;

 private:
  std::vector<std::uint32_t> numbers_;
  std::size_t next_ = 0;
};

TEST(HexColour, DigitsReadBlueGreenRedAndMissingOnesAreLightAtTheLowEnd) {
  struct Case {
    std::string word;
    std::vector<std::uint32_t> random;  // exactly as many as digits are missing
    ColourValue colour;
  };
  // Digits fill the colour from the high end, and each missing one becomes 12 plus the random
  // number modulo 4. For "80" the numbers 7, 4, 5, 6 give F, C, D, E, hence 0x80FCDE; 0xFFFFFFFF
  // gives F and 0x80000001 gives D.
  const Case cases[] = {
      {"FFE0C0", {}, 16769216},      // red 192, green 224, blue 255
      {"12-34-56-78", {}, 1193046},  // hyphens skipped, the seventh and eighth digits ignored
      {" 0 0 0 0 0 F", {}, 15},
      {"xx00FF00yy", {}, 0x00FF00},
      {"ffe0c0", {0, 1, 2, 3}, 0x00CDEF},  // lower-case letters are not digits: only the zeros count
      {"80", {7, 4, 5, 6}, 0x80FCDE},      // blue 128; green and red from C to F
      {"", {0, 1, 2, 3, 0xFFFFFFFF, 0x80000001}, 0xCDEFFD},
      {"ghij", {4, 4, 4, 4, 4, 4}, 0xCCCCCC},
      {"ABCDE", {2}, 0xABCDEE},
  };
  for (const Case& c : cases) {
    SequenceDigits digits(c.random);
    EXPECT_EQ(HexColour(c.word, digits), c.colour) << c.word;
    // Drawing a number for a digit that is present would shift the later ones, so the count must
    // match exactly.
    EXPECT_EQ(digits.Taken(), c.random.size()) << c.word;
    // A word is started even when no digit is missing.
    EXPECT_EQ(digits.words, 1) << c.word;
  }
}

// The hexadecimal digit n places from the low end (0 is the lowest).
unsigned Nibble(ColourValue v, int n) { return (v >> (4 * n)) & 0xF; }

TEST(TimeOfDayDigits, GivesLightDigitsAndStartsAfreshAtEveryWord) {
  TimeOfDayDigits digits;
  for (int attempt = 0; attempt < 20; ++attempt) {
    // An empty word leaves all six digits to chance, and each must lie between C and F.
    const ColourValue v = HexColour("", digits);
    for (int n = 0; n < 6; ++n) {
      EXPECT_GE(Nibble(v, n), 12u);
      EXPECT_LE(Nibble(v, n), 15u);
    }
  }
  // Seeded from the clock at every word: two words within one millisecond get the same
  // numbers. A few attempts, as a millisecond may end between the two.
  bool same = false;
  for (int attempt = 0; attempt < 5 && !same; ++attempt) {
    // Starting the word again is what brings the same numbers back; without it the second three
    // would merely continue the sequence. One matching pair in five attempts is enough.
    digits.StartWord();
    const std::uint32_t first[] = {digits.Next(), digits.Next(), digits.Next()};
    digits.StartWord();
    const std::uint32_t second[] = {digits.Next(), digits.Next(), digits.Next()};
    same = std::equal(std::begin(first), std::end(first), std::begin(second));
  }
  EXPECT_TRUE(same);
}

class CellText : public ::testing::Test {
 protected:
  struct Case {
    std::string cell;
    std::string text;
    bool field;
  };
  // Each case gets a fresh state, because ResolveCellText replaces the command line with the text
  // to draw. Its result says whether the cell was a field reference.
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
  // The dot has to be the very first character: " .K08." loses its blank but stays plain text.
  // With entries in the table, what follows the second dot is dropped, so ".Naz. XYZ" gives "ABC",
  // and an unknown key gives an empty text. "K08" and "K8" are different keys.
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
  // With no entries at all, the text after the second dot is shown in place of a value. Only the
  // first two dots delimit the key, so ".K08.x.y" leaves "x.y".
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
  // Of these 120 characters 99 come back.
  table.AddLine("Naz", std::string(120, 'n'));
  EXPECT_EQ(FieldValue(table, "NIP"), "222");
  // A key with an empty value gives the same result as a missing key, so a caller cannot tell them
  // apart.
  EXPECT_EQ(FieldValue(table, "NIU"), "");
  EXPECT_EQ(FieldValue(table, "Naz"), std::string(99, 'n'));
  // Keys are case-sensitive.
  EXPECT_EQ(FieldValue(table, "nip"), "");
}

}  // namespace
}  // namespace vat7
