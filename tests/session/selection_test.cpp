/*
 * Checks how the lists of year, month, correction, form version and page are filled, and how a
 * pick in one of them carries on to the lists below it and to the written declaration. The first
 * tests work on a single list, on the name pattern and on the two sources of entries: the lines of
 * the register and the names in the working directory. The later ones join these through
 * PeriodSelection, with a recording host in place of the window. Order matters there: creation
 * entries, then FillListsAtStart, then GCverCh, which does nothing until the session has a tick
 * count.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "common/cp1250.h"
#include "common/status.h"
#include "fixture.h"
#include "session/list_filling.h"
#include "session/period_selection.h"
#include "working_dir_files.h"

namespace vat7 {
namespace {

using Texts = std::vector<std::string>;

// The five lists as the window creates them.
using Lists = MemoryLists;

// Records what the cascade asks of the window, with the page the preview would draw.
class RecordingHost : public SelectionHost {
 public:
  // Keeps a reference and no copy, so the lists have to outlive the host; the tests declare them
  // before it.
  explicit RecordingHost(const SelectionLists& lists) : lists_(lists) {}
  // The page is read at the moment of the call, so "paint 1" also proves that page 1 was already
  // selected when the preview was asked for. The space comes from the entry itself.
  void PaintPreview() override { events.push_back("paint" + lists_.page.Text()); }
  void EnablePageButton(int number, bool enabled) override {
    events.push_back("F" + std::to_string(number) + (enabled ? " on" : " off"));
  }
  // In the order of the calls, so a test can compare the whole sequence and not just what
  // happened.
  Texts events;

 private:
  const SelectionLists& lists_;
};

std::string Missing(std::string_view name) { return "! Nie ma \"" + std::string(name) + "\""; }
// Loaded("VAT.7QM", "rok") gives: Wczytany "VAT.7QM" rok. The name goes in quotation marks and the
// addition, which tells what was read from the file, follows outside them.
std::string Loaded(std::string_view name, std::string_view addition) {
  return "Wczytany \"" + std::string(name) + "\" " + std::string(addition);
}

// ---- the list itself

TEST(SelectionListTest, SortedListsKeepByteOrderUnsortedListsKeepInsertionOrder) {
  struct Case {
    bool sorted;
    Texts added;
    Texts expected;
  };
  // Entries are compared as text and not as numbers, so " 10" comes before " 9". Neither kind of
  // list drops duplicates; the functions that fill the lists have to do that themselves.
  const std::vector<Case> cases = {
      {true, {" 2017", " 2016", " 2020", " 2018"}, {" 2016", " 2017", " 2018", " 2020"}},
      // Bytes above 127 come after every ASCII byte; lower case after upper case.
      {true, {Cp(" Łódź"), " Zabrze", " adam", " 10", " 9"}, {" 10", " 9", " Zabrze", " adam", Cp(" Łódź")}},
      {true, {" 1", " 1", " 0"}, {" 0", " 1", " 1"}},
      {false, {" 2017", " 2016", Cp(" Ź"), " 2016"}, {" 2017", " 2016", Cp(" Ź"), " 2016"}},
  };
  for (const Case& c : cases) {
    MemoryList list("BCrok", c.sorted);
    for (const std::string& text : c.added) list.Add(text);
    EXPECT_EQ(list.Entries(), c.expected) << "sorted " << c.sorted << ", first " << c.added.front();
    EXPECT_EQ(list.Selected(), -1) << "adding never selects";
  }
}

TEST(SelectionListTest, SelectionStaysOnItsEntryWhileEntriesAreAddedAndSorted) {
  MemoryList list("GCver", false);
  list.Add(" 17");
  list.Add(" 16");
  list.Select(0);
  list.Add(" 15");
  EXPECT_EQ(list.Text(), " 17");
  // Sorting moves " 17" from index 0 to 2, and " 00" then goes in front of it and pushes it to 3.
  // An index left unchanged would point to another entry after either step.
  list.SetSorted(true);
  EXPECT_EQ(list.Entries(), (Texts{" 15", " 16", " 17"}));
  EXPECT_EQ(list.Text(), " 17");
  list.Add(" 00");
  EXPECT_EQ(list.Selected(), 3);
  EXPECT_EQ(list.Text(), " 17");
}

TEST(SelectionListTest, SelectingOutsideTheListLeavesNoSelectionAndAnEmptyText) {
  MemoryList list("ECstr", true);
  list.Add(" 1");
  list.Add(" 2");
  // With two entries the valid indexes are 0 and 1, so 2 is the first one past the end.
  for (const int index : {2, 3, -1, 100}) {
    // A valid selection comes first in every round; otherwise a Select that ignored a bad index
    // would pass because nothing was selected before.
    list.Select(1);
    list.Select(index);
    EXPECT_EQ(list.Selected(), -1) << index;
    EXPECT_EQ(list.Text(), "") << index;
  }
  EXPECT_EQ(list.IndexOf(" 2"), 1);
  // The leading space is part of the entry, so the bare digit is not found.
  EXPECT_EQ(list.IndexOf("2"), -1);
}

TEST(SelectionListTest, CreationEntriesAndSelections) {
  Lists l;
  // An entry left in the version list shows that setting the creation entries empties it; the
  // versions come later, from the names of the template files.
  l.version.Add(" 99");
  SetCreationEntries(l.refs);
  EXPECT_EQ(l.year.Entries(), (Texts{" 2016", " 2017", " 2018", " 2019", " 2020"}));
  EXPECT_EQ(l.year.Text(), " 2016");
  EXPECT_EQ(l.month.Count(), 12);
  EXPECT_EQ(l.month.Entry(0), " 01");
  EXPECT_EQ(l.month.Entry(11), " 12");
  EXPECT_EQ(l.month.Text(), " 09");
  EXPECT_EQ(l.correction.Entries(), (Texts{" 00", " 01"}));
  EXPECT_EQ(l.correction.Text(), " 00");
  EXPECT_EQ(l.page.Entries(), (Texts{" 1", " 2"}));
  EXPECT_EQ(l.page.Text(), " 2");
  EXPECT_EQ(l.version.Count(), 0);
  EXPECT_FALSE(l.version.Sorted());
  // The choice gives the texts without the leading space of the entries, and an empty text where
  // nothing is selected: "2016", "09" and "00", then no version, then page "2".
  const PeriodChoice s = l.refs.Current();
  EXPECT_EQ(s.Year() + s.Month() + s.Correction() + "|" + s.FormVersion() + "|" + s.Page(), "20160900||2");
}

// ---- name patterns

TEST(NamePatternTest, PrefixAnyCharactersDotExtension) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* extension;
    bool matches;
  };
  // "VAT-7-.7TD" is the shortest name that can match the prefix "VAT-7-": 6 characters of prefix
  // and 4 of dot and extension. With the whole name as the prefix, at least 14 characters would be
  // needed.
  const Case cases[] = {
      {"VAT-7-2016-09-00.7TD", "VAT-7-", "7TD", true},
      {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-", "7TD", true},
      {"VAT-7-.7TD", "VAT-7-", "7TD", true},     // the star may stand for nothing
      {"VAT-7-x.y.7TD", "VAT-7-", "7TD", true},  // dots inside are any characters
      {"VAT-7(17)-1.7TF", "VAT-7(", "7TF", true},
      {"VAT-7-2016.7TDX", "VAT-7-", "7TD", false},  // the extension ends the name
      {"VAT-7-20167TD", "VAT-7-", "7TD", false},    // no dot before the extension
      {"VAT-7.7TD", "VAT-7-", "7TD", false},        // the fallback file is no period file
      {"XVAT-7-2016.7TD", "VAT-7-", "7TD", false},
      {"VAT-7-.7T", "VAT-7-", "7TD", false},
      {"VAT-7--09.7TD", "VAT-7--", "7TD", true},   // no year chosen
      {"VAT-7-.7TD", "VAT-7-.7TD", "7TD", false},  // prefix and extension cannot overlap
#ifndef _WIN32
      // Linux file systems compare names byte for byte.
      {"vat-7-2016-09-00.7td", "VAT-7-", "7TD", false},
      {"VAT-7-2016-09-00.7td", "VAT-7-", "7TD", false},
#else
      // Windows file systems do not mind the case of letters.
      {"vat-7-2016-09-00.7td", "VAT-7-", "7TD", true},
      {"VAT-7-2016-09-00.7td", "VAT-7-", "7TD", true},
      {"vat-7-2016-09-00.7tf", "VAT-7-", "7TD", false},
      {"vat-8-2016-09-00.7td", "VAT-7-", "7TD", false},
#endif
  };
  for (const Case& c : cases)
    EXPECT_EQ(NameMatchesPattern(c.name, c.prefix, c.extension), c.matches)
        << c.name << " against " << c.prefix << "*." << c.extension;
}

// ---- filling from the register

TEST(ListRegisterPeriodsTest, EntriesFromColumnsOfEveryNonEmptyLine) {
  struct Case {
    const char* what;
    Texts lines;
    // Counted from 1. A start of 0 is not passed on: it makes the loop below call
    // ListRegisterCorrections, which takes no columns.
    int start;
    int length;
    std::string prefix;
    Texts expected;
  };
  // The year stands in characters 3 and 4 of a line and the month in 5 and 6, so the line for 1609
  // gives " 2016" with the prefix 20 and " 09" without a prefix.
  const std::string r1609 = test::RegisterRecord("1609", 'S', 'C', "1000,00", "230,00");
  const std::string r1610 = test::RegisterRecord("1610", 'Z', 'A', "50,00", "11,50");
  const std::string r1701 = test::RegisterRecord("1701", 'H', 'H', "7,00");
  // The limit of 250 covers the whole entry with its leading space, so 249 letters remain. With
  // the prefix of 260 both lines end up as the same entry, which is listed once. In the case of
  // 250 letters and "99", the piece starts at the last character that is read, so only "a" is left
  // of the three asked for.
  const std::vector<Case> cases = {
      {"years", {r1609, r1610, r1701, r1609}, 3, 2, "20", {" 2016", " 2017"}},
      {"months of every year", {r1701, r1609, r1610, r1609}, 5, 2, "", {" 01", " 09", " 10"}},
      {"corrections never read the lines", {r1609, r1610}, 0, 0, "", {" 00"}},
      {"an empty register still gives the correction 00", {}, 0, 0, "", {" 00"}},
      {"an empty register gives no year", {}, 3, 2, "20", {}},
      {"empty lines are skipped", {"", r1609, ""}, 3, 2, "20", {" 2016"}},
      {"a line shorter than the start gives the prefix alone", {"ab", r1609}, 3, 2, "20", {" 20", " 2016"}},
      {"a line ending inside the piece gives what there is", {"  1"}, 3, 2, "20", {" 201"}},
      {"any non-empty line counts, whatever it holds", {"xxABCD", "   "}, 3, 2, "20", {" 20 ", " 20AB"}},
      {"only the first 250 characters of a line are read",
       {std::string(250, 'a') + "99"},
       250,
       3,
       "",
       {" a"}},
      {"entries are cut to 250", {std::string(300, 'b')}, 1, 255, "", {" " + std::string(249, 'b')}},
      {"a long prefix leaves room for nothing",
       {"  1609", "  1701"},
       3,
       2,
       std::string(260, 'p'),
       {" " + std::string(249, 'p')}},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    test::WriteRegister(dir.path(), c.lines);
    MemoryStatus s;
    MemoryList list("BCrok", true);
    // A selected entry from before shows that a successful filling replaces the contents and does
    // not add to them.
    list.Add(" 1999");
    list.Select(0);
    const bool read = c.start == 0
                          ? ListRegisterCorrections(dir.path(), list, s.status)
                          : ListRegisterPeriods(dir.path(), c.start, c.length, c.prefix, list, s.status);
    EXPECT_TRUE(read) << c.what;
    EXPECT_EQ(list.Entries(), c.expected) << c.what;
    // For an empty list this is -1, the same value that means no selection, so one check serves
    // both outcomes.
    EXPECT_EQ(list.Selected(), list.Count() - 1) << c.what << ": the last entry is selected";
    // The addition is "rok" even in the case that reads months, because it follows the name of the
    // list, BCrok, and not the columns.
    EXPECT_EQ(s.history.Entries(), Texts{Loaded("VAT.7QM", "rok")}) << c.what;
    EXPECT_EQ(s.panel.Background(), kSilver) << c.what;
  }
}

TEST(ListRegisterPeriodsTest, ReportNamesTheListByCharactersThreeToFive) {
  test::TempDir dir;
  test::WriteRegister(dir.path(), {test::RegisterRecord("1609", 'S', 'C', "1,00")});
  for (const auto& [name, addition] : std::vector<std::pair<std::string, std::string>>{
           {"BCrok", "rok"}, {"CCmie", "mie"}, {"DCwer", "wer"}, {"GCver", "ver"}}) {
    MemoryStatus s;
    MemoryList list(name, true);
    // The columns are the same for all four lists, so a different addition in the message can come
    // only from the name.
    ListRegisterPeriods(dir.path(), 5, 2, "", list, s.status);
    EXPECT_EQ(s.panel.Text(), Loaded("VAT.7QM", addition));
  }
}

TEST(ListRegisterPeriodsTest, MissingRegisterIsReportedAndLeavesTheListAsItWas) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  for (const auto& where : {dir.path(), dir.path() / "sub"}) {
    MemoryStatus s;
    MemoryList list("CCmie", true);
    list.Add(" 03");
    list.Add(" 04");
    // The first of two entries is selected, so a call that went on to select the last one, as a
    // successful filling does, would be noticed.
    list.Select(0);
    EXPECT_FALSE(ListRegisterPeriods(where, 5, 2, "", list, s.status));
    EXPECT_EQ(list.Entries(), (Texts{" 03", " 04"}));
    EXPECT_EQ(list.Text(), " 03");
    EXPECT_EQ(s.history.Entries(), Texts{Missing("VAT.7QM")});
    EXPECT_EQ(s.panel.Background(), kYellow);
  }
  // A directory where the register should be cannot be opened either.
  std::filesystem::create_directory(dir.path() / "sub" / "VAT.7QM");
  MemoryStatus s;
  MemoryList list("CCmie", true);
  EXPECT_FALSE(ListRegisterPeriods(dir.path() / "sub", 5, 2, "", list, s.status));
  EXPECT_EQ(s.panel.Text(), Missing("VAT.7QM"));
}

// ---- filling from file names

TEST(ListFileValuesTest, ValuesFromMatchingDirectoryEntries) {
  struct Case {
    const char* what;
    Texts files;
    Texts directories;
    const char* prefix;
    // How many characters after the prefix become the entry. They are taken without regard to
    // where the extension begins.
    int length;
    const char* extension;
    Texts expected;
  };
  // From "VAT-7-2016-10-01.7TD" the prefix "VAT-7-2016-" and length 2 give "10". A name too short
  // for the length lends characters of its extension: "VAT-7-1.7TD" with length 4 gives "1.7T".
  // "Łódź" fits into 4 because lengths count bytes of the CP1250 text, where each letter is one
  // byte; in UTF-8 it takes 7.
  const std::vector<Case> cases = {
      {"years",
       {"VAT-7-2016-09-00.7TD", "VAT-7-2017-01-00.7TD", "VAT-7-2016-10-00.7TD", "Pod.7QM"},
       {},
       "VAT-7-",
       4,
       "7TD",
       {" 2016", " 2017"}},
      {"months of the chosen year only",
       {"VAT-7-2016-09-00.7TD", "VAT-7-2016-10-01.7TD", "VAT-7-2017-01-00.7TD"},
       {},
       "VAT-7-2016-",
       2,
       "7TD",
       {" 09", " 10"}},
      {"corrections",
       {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-01.7TD", "VAT-7-2016-10-02.7TD"},
       {},
       "VAT-7-2016-09-",
       2,
       "7TD",
       {" 00", " 01"}},
      {"form versions",
       {"VAT-7(16)-1.7TF", "VAT-7(16)-2.7TF", "VAT-7(17)-1.7TF", "VAT-7(17)-2.7TD"},
       {},
       "VAT-7(",
       2,
       "7TF",
       {" 16", " 17"}},
      {"directories count like files",
       {"VAT-7-2016-09-00.7TD"},
       {"VAT-7-2019-01-00.7TD"},
       "VAT-7-",
       4,
       "7TD",
       {" 2016", " 2019"}},
      {"short names give what follows the prefix",
       {"VAT-7-1.7TD", "VAT-7-.7TD"},
       {},
       "VAT-7-",
       4,
       "7TD",
       {" .7TD", " 1.7T"}},
      {"the fallback file offers no year",
       {"VAT-7.7TD", "VAT-7-2016-09-00.7TD"},
       {},
       "VAT-7-",
       4,
       "7TD",
       {" 2016"}},
      {"Polish letters in names", {"VAT-7-Łódź-09-00.7TD"}, {}, "VAT-7-", 4, "7TD", {Cp(" Łódź")}},
#ifndef _WIN32
      {"letters compared as the file system does",
       {"vat-7-2015-01-00.7td", "VAT-7-2016-01-00.7td"},
       {},
       "VAT-7-",
       4,
       "7TD",
       {}},
#endif
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    // The names in the table are UTF-8, and a path made from a u8string is read as UTF-8 on every
    // platform. The files stay empty because only their names are looked at.
    for (const std::string& f : c.files) test::WriteBytes(dir.path() / std::u8string(f.begin(), f.end()), "");
    for (const std::string& d : c.directories) std::filesystem::create_directory(dir.path() / d);
    MemoryStatus s;
    // Created unsorted, so that the check of Sorted() below shows the filling turns sorting on.
    MemoryList list("GCver", false);
    list.Add(" 99");
    list.Select(0);
    ListFileValues(dir.path(), Cp(c.prefix), c.length, c.extension, list, s.status);
    EXPECT_EQ(list.Entries(), c.expected) << c.what;
    EXPECT_TRUE(list.Sorted()) << c.what;
    EXPECT_EQ(list.Selected(), list.Count() - 1) << c.what;
    // Finding no name is reported with the pattern on a silver background, while a register that
    // cannot be opened gives a yellow one.
    if (c.expected.empty()) {
      EXPECT_EQ(s.history.Entries(), Texts{"Brak " + std::string(c.prefix) + "*." + c.extension}) << c.what;
      EXPECT_EQ(s.panel.Background(), kSilver) << c.what;
    } else {
      EXPECT_EQ(s.history.Count(), 0) << c.what << ": success is not reported";
    }
  }
}

TEST(ListFileValuesTest, NothingMatchingSaysBrakWithThePatternEvenInAnUnreadableDirectory) {
  test::TempDir dir;
  // A directory that does not exist has to behave like an empty one: the same message, and no
  // exception out of the call.
  for (const auto& where : {dir.path(), dir.path() / "no such directory"}) {
    MemoryStatus s;
    // An earlier error is on the panel first, so the text and background checked below have to
    // come from this filling.
    s.status.ShowError("! earlier");
    MemoryList list("GCver", false);
    list.Add(" 17");
    list.Select(0);
    ListFileValues(where, "VAT-7(", 2, "7TF", list, s.status);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Selected(), -1);
    EXPECT_EQ(s.panel.Text(), "Brak VAT-7(*.7TF");
    EXPECT_EQ(s.panel.Background(), kSilver);
  }
}

// ---- the start-up filling

struct StartUpCase {
  const char* name;  // the test's name: letters and digits only
  Texts register_;   // empty and absent differ: see hasRegister
  bool hasRegister;
  Texts files;
  Texts years, months, corrections, versions;
  // Indexes into the filled lists; -1 where nothing is selected.
  int yearSel, monthSel, correctionSel, versionSel;
  // The complete history in order, so a message too many fails the case just as a missing one
  // does.
  Texts history;
};

// googletest finds this by the argument's namespace and shows the name of a failed case; without
// it the bytes of the struct would be printed.
void PrintTo(const StartUpCase& c, std::ostream* os) { *os << c.name; }

std::vector<StartUpCase> StartUpCases() {
  const std::string r1609 = test::RegisterRecord("1609", 'S', 'C', "1000,00", "230,00");
  const std::string r1610 = test::RegisterRecord("1610", 'S', 'C', "2000,00", "460,00");
  const std::string r1701 = test::RegisterRecord("1701", 'S', 'C', "3000,00", "690,00");
  const std::string brakVersions = "Brak VAT-7(*.7TF";
  // A register that can be opened wins over the file names: in the first case the file of 2015
  // offers no year. Its months come from all years together, so the last entries can name a period
  // without a line, there 2017 and 10. Without a register each list follows the choice above it:
  // the last year 2017 gives months 02 and 03, and month 03 gives corrections 00 and 04, while the
  // correction 07 of 2016-12 is left out. With no year or month chosen, the pattern keeps the bare
  // hyphens, as in "VAT-7---*.7TD".
  return {
      {"RegisterPresent",
       {r1609, r1610, r1701},
       true,
       {"VAT-7-2015-01-00.7TD"},
       {" 2016", " 2017"},
       {" 01", " 09", " 10"},
       {" 00"},
       {},
       1,
       2,
       0,
       -1,
       {Loaded("VAT.7QM", "rok"), Loaded("VAT.7QM", "mie"), Loaded("VAT.7QM", "wer"), brakVersions}},
      {"EmptyRegister",
       {},
       true,
       {"VAT-7-2016-09-00.7TD"},
       {},
       {},
       {" 00"},
       {},
       -1,
       -1,
       0,
       -1,
       {Loaded("VAT.7QM", "rok"), Loaded("VAT.7QM", "mie"), Loaded("VAT.7QM", "wer"), brakVersions}},
      {"RegisterMissingDataFiles",
       {},
       false,
       {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-01.7TD"},
       {" 2016"},
       {" 09"},
       {" 00", " 01"},
       {},
       0,
       0,
       1,
       -1,
       {Missing("VAT.7QM"), Missing("VAT.7QM"), Missing("VAT.7QM"), brakVersions}},
      {"RegisterMissingLowerListsFollowTheLastYearAndMonth",
       {},
       false,
       {"VAT-7-2016-09-00.7TD", "VAT-7-2017-02-00.7TD", "VAT-7-2017-03-00.7TD", "VAT-7-2017-03-04.7TD",
        "VAT-7-2016-12-07.7TD"},
       {" 2016", " 2017"},
       {" 02", " 03"},
       {" 00", " 04"},
       {},
       1,
       1,
       1,
       -1,
       {Missing("VAT.7QM"), Missing("VAT.7QM"), Missing("VAT.7QM"), brakVersions}},
      {"TemplatesGiveTheVersions",
       {r1609},
       true,
       {"VAT-7(16)-1.7TF", "VAT-7(16)-2.7TF", "VAT-7(17)-1.7TF"},
       {" 2016"},
       {" 09"},
       {" 00"},
       {" 16", " 17"},
       0,
       0,
       0,
       1,
       {Loaded("VAT.7QM", "rok"), Loaded("VAT.7QM", "mie"), Loaded("VAT.7QM", "wer")}},
      {"RegisterLineShorterThan3Characters",
       {"ab"},
       true,
       {},
       {" 20"},
       {" "},
       {" 00"},
       {},
       0,
       0,
       0,
       -1,
       {Loaded("VAT.7QM", "rok"), Loaded("VAT.7QM", "mie"), Loaded("VAT.7QM", "wer"), brakVersions}},
      {"NothingAtAll",
       {},
       false,
       {},
       {},
       {},
       {},
       {},
       -1,
       -1,
       -1,
       -1,
       {Missing("VAT.7QM"), "Brak VAT-7-*.7TD", Missing("VAT.7QM"), "Brak VAT-7--*.7TD", Missing("VAT.7QM"),
        "Brak VAT-7---*.7TD", brakVersions}},
  };
}

class StartUpListsTest : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUpListsTest, ListsFillAsTheWorkingDirectoryOffers) {
  const StartUpCase& c = GetParam();
  test::TempDir dir;
  if (c.hasRegister) test::WriteRegister(dir.path(), c.register_);
  for (const std::string& f : c.files) test::WriteLines(dir.path() / f, {"  K20 = 5"});
  Lists l;
  // The lists hold the creation entries before the filling, as in the window, so the empty lists
  // expected in some cases also show that those entries were removed.
  SetCreationEntries(l.refs);
  MemoryStatus s;
  Session session(dir.path(), Date{14, 12, 2016}, s.status);
  RecordingHost host(l.refs);
  PeriodSelection selection(session, l.refs, host);
  selection.FillListsAtStart();
  EXPECT_EQ(l.year.Entries(), c.years);
  EXPECT_EQ(l.month.Entries(), c.months);
  EXPECT_EQ(l.correction.Entries(), c.corrections);
  EXPECT_EQ(l.version.Entries(), c.versions);
  EXPECT_EQ(l.year.Selected(), c.yearSel);
  EXPECT_EQ(l.month.Selected(), c.monthSel);
  EXPECT_EQ(l.correction.Selected(), c.correctionSel);
  EXPECT_EQ(l.version.Selected(), c.versionSel);
  EXPECT_EQ(s.history.Entries(), c.history);
  // The first rebuild ran without a form version: nothing built, nothing written, page 1.
  EXPECT_EQ(host.events, Texts{"paint 1"});
  EXPECT_EQ(session.table.Count(), 0);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(entry.path().extension(), ".XML");
}

// The name of each case becomes part of its test's name, so it has to be unique within the table.
INSTANTIATE_TEST_SUITE_P(Cases, StartUpListsTest, ::testing::ValuesIn(StartUpCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the cascade with the real build

class CascadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The taxpayer's file is there for every test of the fixture, so a build does not report it as
    // missing.
    test::WriteTaxpayer(dir.path());
    SetCreationEntries(l.refs);
  }
  // The start-up: lists, first tick, GCverCh.
  void StartUp() {
    // Has to be set before GCverCh, which otherwise returns without loading anything.
    // FillListsAtStart comes before it because it selects the version whose templates are to be
    // loaded.
    session.tickCount = 1;
    selection.FillListsAtStart();
    selection.GCverCh();
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir.path() / name); }
  // Only moves the selection; the caller still has to call the handler. A failed assertion here
  // leaves this function but not the test that called it.
  void Pick(SelectionList& list, std::string_view entry) {
    const int index = list.IndexOf(entry);
    ASSERT_GE(index, 0) << entry;
    list.Select(index);
  }

  // The order of these members matters: session, host and selection are built from the ones above
  // them and are destroyed before them.
  test::TempDir dir;
  Lists l;
  MemoryStatus s;
  Session session{dir.path(), Date{14, 12, 2016}, s.status};
  RecordingHost host{l.refs};
  PeriodSelection selection{session, l.refs, host};
};

TEST_F(CascadeTest, VersionPickedBeforeTheFirstTickDoesNothing) {
  // The templates are in the directory, so the line count of 0 at the end comes from the missing
  // tick and not from a missing file.
  test::WriteTemplates(dir.path(), "17");
  l.version.Add(" 17");
  l.version.Select(0);
  selection.GCverCh();
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(s.history.Count(), 0);
  EXPECT_EQ(session.pages.TemplateLineCount(1), 0);
}

TEST_F(CascadeTest, StartUpLoadsTemplatesBuildsAndWritesTheLastPeriod) {
  test::WriteRegister(dir.path(), {test::RegisterRecord("1609", 'S', 'C', "1000,00", "230,00"),
                                   test::RegisterRecord("1610", 'S', 'C', "2000,00", "460,00")});
  test::WriteLines(dir.path() / "VAT-7-2016-10-00.7TD", {"  KUS = 1471"});
  // With templates for both versions the filling selects the last entry, 17, and only its
  // declaration is written.
  test::WriteTemplates(dir.path(), "16");
  test::WriteTemplates(dir.path(), "17");
  StartUp();
  EXPECT_EQ(l.version.Text(), " 17");
  // The first paint belongs to FillListsAtStart, which has no templates loaded yet. The rest comes
  // from GCverCh: first the page buttons, then the paint that follows the rebuild.
  EXPECT_EQ(host.events, (Texts{"paint 1", "F1 on", "F2 on", "F3 off", "F4 off", "paint 1"}));
  EXPECT_EQ(session.pages.TemplateLineCount(1), test::kTemplateLines);
  EXPECT_EQ(session.pages.TemplateLineCount(2), test::kTemplateLines);
  EXPECT_TRUE(Exists("VAT-7(17)-2016-10-00.XML"));
  EXPECT_FALSE(Exists("VAT-7(16)-2016-10-00.XML"));
  // The digits are kept with a space between them, so a comparison with "2016" would fail.
  EXPECT_EQ(session.table.FindValue("Rok"), "2 0 1 6");
  EXPECT_EQ(session.table.FindValue("Mie"), "1 0");
  // The messages follow the path of the data: the three lists from the register, both template
  // pages, then the taxpayer, the period's own data and the amounts from the register, and last
  // the save.
  const Texts expected = {Loaded("VAT.7QM", "rok"),
                          Loaded("VAT.7QM", "mie"),
                          Loaded("VAT.7QM", "wer"),
                          Loaded("VAT-7(17)-1.7TF", "6 wierszy"),
                          Loaded("VAT-7(17)-2.7TF", "6 wierszy"),
                          Loaded("Pod.7QM", "podmiot"),
                          Loaded("VAT-7-2016-10-00.7TD", "dane"),
                          Loaded("VAT.7QM", "kwoty"),
                          "Zapis do \"VAT-7(17)-2016-10-00.XML\""};
  EXPECT_EQ(s.history.Entries(), expected);
}

TEST_F(CascadeTest, MissingSecondPageIsReportedAndTheBuildGoesOn) {
  test::WriteTemplate(dir.path(), "16", '1');
  test::WriteTemplate(dir.path(), "16", '2');
  // Version 17 gets only its first page while 16 has both, so the count of 0 for page 2 also shows
  // that nothing is taken from the other version.
  test::WriteTemplate(dir.path(), "17", '1');
  test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", {"  K20 = 5"});
  StartUp();
  EXPECT_EQ(l.version.Entries(), (Texts{" 16", " 17"}));
  EXPECT_EQ(l.version.Text(), " 17");
  const Texts& h = s.history.Entries();
  const auto at = std::find(h.begin(), h.end(), Loaded("VAT-7(17)-1.7TF", "6 wierszy"));
  // Both assertions guard the next line, which reads the entry after the one found.
  ASSERT_NE(at, h.end());
  ASSERT_NE(at + 1, h.end());
  EXPECT_EQ(*(at + 1), Missing("VAT-7(17)-2.7TF"));
  EXPECT_EQ(session.pages.TemplateLineCount(2), 0);
  EXPECT_TRUE(Exists("VAT-7(17)-2016-09-00.XML"));
}

TEST_F(CascadeTest, NoTemplatesLeavesThirdAndFourthPageButtonsAlone) {
  test::WriteLines(dir.path() / "VAT-7-2016-09-00.7TD", {"  K20 = 5"});
  StartUp();
  EXPECT_EQ(s.panel.Text(), "Brak VAT-7(*.7TF");
  // The single paint is that of the start-up filling. Without a version GCverCh turns on F1 and F2
  // and goes no further: no word about F3 and F4 and no second paint.
  EXPECT_EQ(host.events, (Texts{"paint 1", "F1 on", "F2 on"}));
  EXPECT_EQ(session.table.Count(), 0);
}

TEST_F(CascadeTest, EveryPickRefillsTheListsBelowAndRebuilds) {
  // Without the register the lists come from the data file names.
  for (const char* name : {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-01.7TD", "VAT-7-2016-09-02.7TD",
                           "VAT-7-2016-11-00.7TD", "VAT-7-2017-01-00.7TD", "VAT-7-2017-01-01.7TD"})
    test::WriteLines(dir.path() / name, {"  K20 = 5"});
  test::WriteTemplates(dir.path(), "16");
  test::WriteTemplates(dir.path(), "17");
  StartUp();
  // The start-up takes the last entry at each level: year 2017, its only month 01, and of the
  // corrections 00 and 01 the latter.
  EXPECT_TRUE(Exists("VAT-7(17)-2017-01-01.XML"));

  struct Step {
    const char* what;
    SelectionList* list;
    const char* entry;
    // The handler the window would call for a pick in this list.
    void (PeriodSelection::*handler)();
    Texts months, corrections;
    const char* selectedMonth;
    const char* selectedCorrection;
    const char* written;
  };
  // Each step starts from the state the one before it left, so their order cannot be changed
  // freely. Picking 2016 refills the months with 09 and 11, selects 11, refills the corrections
  // with 00 alone and writes 2016-11-00. A pick of a correction or version leaves the month and
  // correction lists as they are.
  const Step steps[] = {
      {"year 2016",
       &l.year,
       " 2016",
       &PeriodSelection::BCrokCh,
       {" 09", " 11"},
       {" 00"},
       " 11",
       " 00",
       "VAT-7(17)-2016-11-00.XML"},
      {"month 09 lists its corrections, the last selected",
       &l.month,
       " 09",
       &PeriodSelection::CCmieCh,
       {" 09", " 11"},
       {" 00", " 01", " 02"},
       " 09",
       " 02",
       "VAT-7(17)-2016-09-02.XML"},
      {"correction 00",
       &l.correction,
       " 00",
       &PeriodSelection::DCwerCh,
       {" 09", " 11"},
       {" 00", " 01", " 02"},
       " 09",
       " 00",
       "VAT-7(17)-2016-09-00.XML"},
      {"month 09 again: the earlier choice of correction is not kept",
       &l.month,
       " 09",
       &PeriodSelection::CCmieCh,
       {" 09", " 11"},
       {" 00", " 01", " 02"},
       " 09",
       " 02",
       "VAT-7(17)-2016-09-02.XML"},
      {"version 16 reloads the templates",
       &l.version,
       " 16",
       &PeriodSelection::GCverCh,
       {" 09", " 11"},
       {" 00", " 01", " 02"},
       " 09",
       " 02",
       "VAT-7(16)-2016-09-02.XML"},
  };
  for (const Step& step : steps) {
    // Selects page 2, so that " 1" after the handler shows the rebuild went back to the first
    // page.
    l.page.Select(1);
    host.events.clear();
    // The history keeps growing through the steps and is not cleared, so its length before the
    // pick is needed to tell new messages from old ones.
    const int historyBefore = s.history.Count();
    Pick(*step.list, step.entry);
    (selection.*step.handler)();
    EXPECT_EQ(l.month.Entries(), step.months) << step.what;
    EXPECT_EQ(l.correction.Entries(), step.corrections) << step.what;
    EXPECT_EQ(l.month.Text(), step.selectedMonth) << step.what;
    EXPECT_EQ(l.correction.Text(), step.selectedCorrection) << step.what;
    EXPECT_EQ(l.page.Text(), " 1") << step.what;
    ASSERT_FALSE(host.events.empty()) << step.what;
    EXPECT_EQ(host.events.back(), "paint 1") << step.what;
    // In the second step for month 09 this file already exists from the first, so there the new
    // last message is what shows that it was written again.
    EXPECT_TRUE(Exists(step.written)) << step.what;
    EXPECT_EQ(s.history.Entries().back(), "Zapis do \"" + std::string(step.written) + "\"") << step.what;
    EXPECT_GT(s.history.Count(), historyBefore) << step.what;
  }
}

}  // namespace
}  // namespace vat7
