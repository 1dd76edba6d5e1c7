/*
 * These tests run the whole path from a period choice and a line table to an XML file on disk, and
 * check the bytes, the file name, the returned outcome and the status history. The fixture
 * supplies a temporary directory and an in-memory status, and its helper both writes and tells
 * where the file belongs. Refused or failed writes are checked from two sides: the directory must
 * be as before, and the history must not claim a save. Texts with awkward characters are read back
 * through an XML parser instead of being compared as bytes.
 */
#include "export/xml_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "declaration/line_table.h"
#include "declarations.h"
#include "file_size_limit.h"
#include "fixture.h"
#include "test_paths.h"
#include "xml_check.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace vat7 {
namespace {

namespace fs = std::filesystem;

using test::Company;
using test::NaturalPerson;
using test::Select;
using test::Table;

// The reference files are read from the source tree as raw bytes, so a difference in line ends or
// encoding counts as a failure.
std::string Expected(std::string_view name) {
  return test::ReadBytes(fs::path(test::kSourceDir) / "tests" / "export" / "expected" / name);
}

// A set makes the comparison independent of the order in which the directory is iterated.
// Subdirectories are listed too, and a leftover helper file would show up as an extra name.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Every test works in a fresh directory; every XML file a test leaves there is checked
// by xmllint and for UTF-8 at its end.
class XmlWriterTest : public ::testing::Test {
 protected:
  // This runs while the directory member still exists. The regular-file check matters because one
  // test creates a directory whose name ends in .XML. Only the last content of each file is seen
  // here, so tests that overwrite a file have to check the earlier versions themselves.
  void TearDown() override {
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file() || entry.path().extension() != ".XML") continue;
      test::ExpectWellFormed(entry.path());
    }
  }

  // The outcome value is dropped and an exception passes through to the test. The path is computed
  // from the selection, so it is returned even when nothing was written there.
  fs::path Write(const PeriodChoice& selection, const LineTable& table) {
    WriteXmlDeclaration(dir_.path(), selection, table, status_.status);
    return dir_.path() / XmlFileName(selection);
  }

  // This is a reference to the live list: tests copy its size before a write and compare
  // afterwards.
  const std::vector<std::string>& History() const { return status_.history.Entries(); }

  test::TempDir dir_;
  MemoryStatus status_;
};

TEST_F(XmlWriterTest, WritesWholeFilesByteForByte) {
  const struct {
    PeriodChoice selection;
    LineTable table;
    std::string expectedFile;
    std::string name;
  } cases[] = {
      {Select("2016", "09", "00", "17"), NaturalPerson(), "natural17.XML", "VAT-7(17)-2016-09-00.XML"},
      {Select("2017", "01", "01", "16"), Company(), "legal16.XML", "VAT-7(16)-2017-01-01.XML"},
  };
  for (const auto& c : cases) {
    // Both cases share one fixture, so the history grows from case to case and only the difference
    // is meaningful.
    const std::size_t before = History().size();
    const fs::path file = Write(c.selection, c.table);
    EXPECT_EQ(file.filename().string(), c.name);
    EXPECT_EQ(test::ReadBytes(file), Expected(c.expectedFile)) << c.expectedFile;
    // A fatal assertion, because the next line calls back(), which is undefined on an empty list.
    ASSERT_EQ(History().size(), before + 1);
    EXPECT_EQ(History().back(), "Zapis do \"" + c.name + "\"");
    EXPECT_EQ(status_.panel.Background(), kSilver);
  }
  // Exactly the two declarations remain, so the writer leaves no helper file behind.
  EXPECT_EQ(Listing(dir_.path()).size(), 2u);
}

// A version number that selects neither layout: no file, not even a changed byte of one
// already there, and one error where the save report would stand. The version number is
// the low byte of the number, so "273" is variant 17 and "272" variant 16.
TEST_F(XmlWriterTest, VersionWithoutALayoutWritesNothingAndSaysSo) {
  // Only the number decides the layout, so "017" is written as variant 17 although its text
  // differs. "-17" has the low byte 256 - 17 = 239 and "271" has 271 - 256 = 15, and neither
  // selects a layout. "x" counts as 0.
  const struct {
    const char* version;
    const char* writes;  // the layout's namespace path; nullptr: no file
  } cases[] = {
      {"18", nullptr},  {"15", nullptr},  {"1", nullptr},    {"x", nullptr},    {"017", "/3412/"},
      {"-17", nullptr}, {"271", nullptr}, {"273", "/3412/"}, {"272", "/3120/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const PeriodChoice selection = Select("2016", "09", "00", c.version);
    const fs::path file = dir_.path() / XmlFileName(selection);
    const std::string previous = "previous file, kept byte for byte\r\n";
    // The file is planted under the very name the writer would use, so both an overwrite and a
    // deletion would be noticed.
    test::WriteBytes(file, previous);
    const std::size_t before = History().size();
    Write(selection, NaturalPerson());
    ASSERT_EQ(History().size(), before + 1);
    if (c.writes) {
      EXPECT_NE(test::ReadBytes(file).find(c.writes), std::string::npos);
      EXPECT_EQ(History().back(), "Zapis do \"" + XmlFileName(selection) + "\"");
    } else {
      EXPECT_EQ(test::ReadBytes(file), previous);
      EXPECT_EQ(History().back(), Cp("! Brak układu XML dla wersji ") + c.version);
      EXPECT_EQ(status_.panel.Background(), kYellow);
    }
    // Removing the planted file leaves an empty directory for the next case, and the listing after
    // it then exposes anything else the write created.
    fs::remove(file);
    EXPECT_TRUE(Listing(dir_.path()).empty());  // nothing beside it either
  }
  // No previous file: none is created.
  Write(Select("2016", "09", "00", "18"), NaturalPerson());
  EXPECT_TRUE(Listing(dir_.path()).empty());
  EXPECT_EQ(History().back(), Cp("! Brak układu XML dla wersji 18"));
  // The same message is spelled in bytes, which also checks the conversion helper used above. The
  // literal is split after \xB3 because the following "a" and "d" are hex digits and would be
  // taken into the escape.
  EXPECT_EQ(History().back(),
            "! Brak uk\xB3"
            "adu XML dla wersji 18");
}

TEST_F(XmlWriterTest, WhatWasWrittenIsTheValueReturnedAndTheLayoutIsDecidedBeforeTheName) {
  // A version without a layout is the same outcome whatever its file name would be; only
  // a version with a layout ever looks at the name.
  const struct {
    // The rows fix the order of decisions: an empty version ends first, then a version without a
    // layout, and the file name is judged last. That is why "0\" throws with version 17 but gives
    // kNoLayout with 18, and why "0/" does no harm with an empty version.
    const char* version;
    const char* correction;
    XmlWritten::Kind kind;  // kWritten with a bad name: thrown instead
    bool throws;
  } cases[] = {
      {"17", "00", XmlWritten::Kind::kWritten, false},  {"16", "00", XmlWritten::Kind::kWritten, false},
      {"18", "00", XmlWritten::Kind::kNoLayout, false}, {"18", "0\\", XmlWritten::Kind::kNoLayout, false},
      {"18", "0/", XmlWritten::Kind::kNoLayout, false}, {"1/7", "00", XmlWritten::Kind::kNoLayout, false},
      {"17", "0\\", XmlWritten::Kind::kWritten, true},  {"", "0/", XmlWritten::Kind::kNoVersion, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.correction);
    const PeriodChoice selection = Select("2016", "09", c.correction, c.version);
    const std::size_t before = History().size();
    if (c.throws) {
      EXPECT_THROW(WriteXmlDeclaration(dir_.path(), selection, NaturalPerson(), status_.status), IoError);
      // A throw must leave the history as it was, so no save is reported for a refused name.
      EXPECT_EQ(History().size(), before);
      continue;
    }
    const XmlWritten written = WriteXmlDeclaration(dir_.path(), selection, NaturalPerson(), status_.status);
    EXPECT_EQ(written.kind, c.kind);
    // The version comes back as the text that was chosen, not as the number derived from it: "1/7"
    // stays "1/7".
    EXPECT_EQ(written.version, c.version);
    switch (c.kind) {
      case XmlWritten::Kind::kWritten:
        EXPECT_EQ(written.file, XmlFileName(selection));
        EXPECT_EQ(History().back(), "Zapis do \"" + written.file + "\"");
        break;
      case XmlWritten::Kind::kNoLayout:
        EXPECT_EQ(written.file, "");
        EXPECT_EQ(History().back(), Cp("! Brak układu XML dla wersji ") + c.version);
        break;
      // An empty version is silent, unlike a version without a layout, which adds an error line.
      case XmlWritten::Kind::kNoVersion:
        EXPECT_EQ(History().size(), before);
        break;
    }
  }
}

TEST_F(XmlWriterTest, BothVariantsOfOnePeriodAreSeparateFiles) {
  Write(Select("2017", "03", "00", "17"), NaturalPerson());
  Write(Select("2017", "03", "00", "16"), NaturalPerson());
  EXPECT_EQ(Listing(dir_.path()),
            (std::set<std::string>{"VAT-7(16)-2017-03-00.XML", "VAT-7(17)-2017-03-00.XML"}));
  // Variant 16 differs from 17 in more than its fields: its person elements carry no etd: prefix,
  // and the phone and date stand in P_72 and P_73 instead of P_73 and P_74.
  const std::string v16 = test::ReadBytes(dir_.path() / "VAT-7(16)-2017-03-00.XML");
  EXPECT_NE(v16.find("    <OsobaFizyczna>\r\n      <NIP>1112223344</NIP>\r\n"), std::string::npos);
  EXPECT_EQ(v16.find("etd:"), std::string::npos);
  EXPECT_NE(v16.find("<P_72>22 123-45-67</P_72>\r\n    <P_73>2016-10-14</P_73>\r\n"), std::string::npos);
  EXPECT_NE(v16.find("<Miesiac>3</Miesiac>"), std::string::npos);
}

TEST_F(XmlWriterTest, WritesNothingWithoutAFormVersion) {
  // A single blank counts as no version, just like empty text. The empty history checked below
  // tells this case from an unknown version.
  for (const std::string_view version : {"", " "}) {
    PeriodChoice s = Select("2016", "09", "00", "17");
    s.version = version;
    WriteXmlDeclaration(dir_.path(), s, NaturalPerson(), status_.status);
  }
  EXPECT_TRUE(Listing(dir_.path()).empty());
  EXPECT_TRUE(History().empty());
}

TEST_F(XmlWriterTest, FileNameFromTheLists) {
  // Empty list entries leave only the hyphens between them. The long name has 10 + 99 + 1 + 99 + 7
  // = 216 characters, which is below 250, so it is expected whole.
  const struct {
    PeriodChoice selection;
    std::string expected;
  } cases[] = {
      {Select("2017", "03", "00", "17"), "VAT-7(17)-2017-03-00.XML"},
      {Select("2016", "12", "01", "16"), "VAT-7(16)-2016-12-01.XML"},
      {Select("", "", "", "17"), "VAT-7(17)---.XML"},
      {Select(std::string(99, '9'), std::string(99, '8'), "00", "17"),
       ("VAT-7(17)-" + std::string(99, '9') + "-" + std::string(99, '8') + "-00.XML").substr(0, 250)},
  };
  for (const auto& c : cases) EXPECT_EQ(XmlFileName(c.selection), c.expected);
}

TEST_F(XmlWriterTest, MonthLosesOneLeadingZero) {
  // The zero in "10" is not a leading one and has to stay. The search includes the indentation and
  // the line end, so the element must fill its line.
  const struct {
    const char* month;
    const char* expected;
  } cases[] = {
      {"01", "<Miesiac>1</Miesiac>"}, {"10", "<Miesiac>10</Miesiac>"}, {"09", "<Miesiac>9</Miesiac>"}};
  for (const auto& c : cases) {
    const std::string xml = test::ReadBytes(Write(Select("2016", c.month, "00", "17"), NaturalPerson()));
    EXPECT_NE(xml.find(std::string("    ") + c.expected + "\r\n"), std::string::npos) << c.month;
  }
}

TEST_F(XmlWriterTest, TaxpayerBlockFollowsTheNaturalPersonMark) {
  // Only the exact value "X" marks a natural person. A small letter, a trailing blank, an empty
  // value and a missing line all lead to the company block.
  const struct {
    const char* osfEntry;  // nullptr: no such line
    bool natural;
  } cases[] = {
      {"  osf = X", true}, {"  osf = x", false}, {"  osf = X ", false},
      {nullptr, false},    {"  osf = 0", false}, {"  osf = ", false},
  };
  for (const auto& c : cases) {
    // The table holds the data of both blocks, so the choice can come only from the osf line and
    // not from which values happen to be present.
    LineTable table = Table({"  NIP = 1112223344", "  PIm = Jan", "  Naz = Nowak", "  DUr = 01-02-1980",
                             "  PNa = Firma", "  Reg = 123456789"});
    if (c.osfEntry) table.Append(c.osfEntry);
    const std::string xml = test::ReadBytes(Write(Select("2016", "09", "00", "17"), table));
    const std::string expected = c.natural ? "    <etd:OsobaFizyczna>\r\n"
                                             "      <etd:NIP>1112223344</etd:NIP>\r\n"
                                             "      <etd:ImiePierwsze>Jan</etd:ImiePierwsze>\r\n"
                                             "      <etd:Nazwisko>Nowak</etd:Nazwisko>\r\n"
                                             "      <etd:DataUrodzenia>1980-02-01</etd:DataUrodzenia>\r\n"
                                             "    </etd:OsobaFizyczna>\r\n"
                                           : "    <etd:OsobaNiefizyczna>\r\n"
                                             "      <etd:NIP>1112223344</etd:NIP>\r\n"
                                             "      <etd:PelnaNazwa>Firma</etd:PelnaNazwa>\r\n"
                                             "      <etd:REGON>123456789</etd:REGON>\r\n"
                                             "    </etd:OsobaNiefizyczna>\r\n";
    // The enclosing element is part of the search, which proves that the block is the sole content
    // of Podmiot1 and that the other block is absent.
    EXPECT_NE(xml.find("  <Podmiot1 rola=\"Podatnik\">\r\n" + expected + "  </Podmiot1>\r\n"),
              std::string::npos)
        << (c.osfEntry ? c.osfEntry : "(none)");
  }
}

TEST_F(XmlWriterTest, MissingValuesReadAsZero) {
  // An empty table has no osf line, so the company block is expected. The date is "0" as well,
  // because rearranging a one-character text returns it unchanged.
  const std::string xml = test::ReadBytes(Write(Select("2016", "09", "00", "16"), LineTable()));
  for (const char* line :
       {"    <KodUrzedu>0</KodUrzedu>\r\n", "      <NIP>0</NIP>\r\n", "      <PelnaNazwa>0</PelnaNazwa>\r\n",
        "      <REGON>0</REGON>\r\n", "    <P_72>0</P_72>\r\n", "    <P_73>0</P_73>\r\n"})
    EXPECT_NE(xml.find(line), std::string::npos) << line;
}

// Which fields are written, and how, for one table and version.
TEST_F(XmlWriterTest, FieldsWrittenSkippedAndRounded) {
  // The skip rule looks at the table's text and not at the amount: "0" leaves the element out,
  // while "0,00" is converted and written as 0. An empty value gives an empty element, which is
  // not the same as a missing line. The rows for K7, K8, K88 and K89 mark both ends of the range
  // of fields, 8 to 88.
  const struct {
    const char* version;
    const char* entry;     // one line of the table (nullptr: none)
    const char* field;     // element name
    const char* expected;  // the element's line, or nullptr when it must be absent
  } cases[] = {
      // no line: written as 0 only where the variant must write it
      {"17", nullptr, "P_10", nullptr},
      {"17", nullptr, "P_40", "<P_40>0</P_40>"},
      {"16", nullptr, "P_40", "<P_40>0</P_40>"},
      {"16", nullptr, "P_39", "<P_39>0</P_39>"},
      {"17", nullptr, "P_39", nullptr},
      {"17", nullptr, "P_41", "<P_41>0</P_41>"},
      {"16", nullptr, "P_41", nullptr},
      {"17", nullptr, "P_61", "<P_61>0</P_61>"},
      {"16", nullptr, "P_59", "<P_59>0</P_59>"},
      // exactly "0" skips, anything else is written
      {"17", "  K10 = 0", "P_10", nullptr},
      {"17", "  K10 = 0,00", "P_10", "<P_10>0</P_10>"},
      {"17", "  K10 = ", "P_10", "<P_10></P_10>"},
      {"17", "  K10 = 00", "P_10", "<P_10>00</P_10>"},
      // whole units with their sign
      {"17", "  K10 = 1.234", "P_10", "<P_10>1234</P_10>"},
      {"17", "  K10 = 1.234,56", "P_10", "<P_10>1235</P_10>"},
      {"17", "  K61 = -230", "P_61", "<P_61>-230</P_61>"},
      {"16", "  K61 = -1.234,50", "P_61", "<P_61>-1235</P_61>"},
      // other text: digits only
      {"17", "  K10 = 12 345 zł", "P_10", "<P_10>12345</P_10>"},
      // fields 8 and 9 are found under their one-digit keys only
      {"17", "  K8 = 5", "P_8", "<P_8>5</P_8>"},
      {"17", "  K9 = 6", "P_9", "<P_9>6</P_9>"},
      {"17", "  K08 = 5", "P_8", nullptr},
      {"17", "  K88 = 1", "P_88", "<P_88>1</P_88>"},
      {"17", "  K89 = 1", "P_89", nullptr},
      {"17", "  K7 = 1", "P_7", nullptr},
  };
  for (const auto& c : cases) {
    LineTable table;
    if (c.entry) table.Append(Cp(c.entry));
    const PeriodChoice selection = Select("2016", "09", "00", c.version);
    const std::string xml = test::ReadBytes(Write(selection, table));
    const std::string where = std::string(c.version) + " " + (c.entry ? c.entry : "(none)") + " " + c.field;
    if (c.expected) {
      // The line end and four blanks before the element and the line end after it make sure that
      // the whole line matches.
      EXPECT_NE(xml.find("\r\n    " + std::string(c.expected) + "\r\n"), std::string::npos) << where;
    } else {
      // The closing bracket belongs to the search, so P_1 could not be mistaken for P_10.
      EXPECT_EQ(xml.find("<" + std::string(c.field) + ">"), std::string::npos) << where;
    }
  }
}

TEST_F(XmlWriterTest, FieldsStandInIncreasingOrderBeforeTheClosingFields) {
  // The lines are deliberately out of order. The file must follow the numbers, not the table and
  // not text order, which would put P_10 before P_8. The zeros at 41, 51, 54, 56, 57 and 61 are
  // the fields variant 17 must write, and 40 keeps its own value 3. P_74 is 0 because the table
  // has no oDa line.
  const LineTable table = Table({"  K88 = 1", "  K8 = 2", "  K40 = 3", "  K9 = 4", "  K10 = 5", "  oTe = T"});
  const std::string xml = test::ReadBytes(Write(Select("2016", "09", "00", "17"), table));
  EXPECT_NE(
      xml.find("  <PozycjeSzczegolowe>\r\n"
               "    <P_8>2</P_8>\r\n    <P_9>4</P_9>\r\n    <P_10>5</P_10>\r\n    <P_40>3</P_40>\r\n"
               "    <P_41>0</P_41>\r\n    <P_51>0</P_51>\r\n    <P_54>0</P_54>\r\n    <P_56>0</P_56>\r\n"
               "    <P_57>0</P_57>\r\n    <P_61>0</P_61>\r\n    <P_88>1</P_88>\r\n"
               "    <P_73>T</P_73>\r\n    <P_74>0</P_74>\r\n  </PozycjeSzczegolowe>\r\n"),
      std::string::npos);
}

// Texts from the bookkeeping side that a careless writer would turn into a broken file.
// Each is written into every free-text element of both variants; xmllint reads back the
// text it finds there.
TEST_F(XmlWriterTest, HostileTextsGiveWellFormedFiles) {
  // The line table gives at most 99 characters of a value; a longer name reaches the
  // 250-byte limit of the file's texts only through entities and three-byte characters.
  const std::string polish250 = [] {
    std::string s;
    // 25 rounds of ten letters, one byte each in code page 1250, make 250 bytes.
    for (int i = 0; i < 25; ++i) s += Cp("ąćęłńóśżźĄ");
    return s;
  }();
  const std::string polishFirst99 = [] {
    std::string s;
    // Nine full rounds give 90 characters and the nine letters added below make 99. They take 198
    // bytes in UTF-8, so here the table's limit cuts the text and the 250-byte limit does not.
    for (int i = 0; i < 9; ++i) s += "ąćęłńóśżźĄ";
    return s + "ąćęłńóśżź";
  }();
  const auto repeat = [](std::string_view piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
  };
  // Control characters, the tab and bytes without a character in the code page each become one
  // underscore. The last rows work out the byte limit: an escaped "&" takes 5 bytes, so 250 / 5 =
  // 50 remain; "…" takes 3 bytes, so 83 fit in 249. In the final row 80 * 3 = 240 bytes leave room
  // for two escaped "&", and the third is dropped. The cut never splits an entity or a character,
  // since either would break the file.
  const struct {
    std::string input;    // code page 1250
    std::string decoded;  // what a parser reads back, UTF-8
  } cases[] = {
      {Cp("&<>\"'|§°…"), "&<>\"'|§°…"},
      {"a\x01"
       "b\tc\x1F"
       "d\x7F"
       "e\x0B",
       "a_b_c_d_e_"},
      {Cp("Müller"), "Müller"},
      {"\x81\x83\x88\x90\x98", "_____"},
      {Cp("]]> <!-- --> <![CDATA[ x ]]> &amp; &#0;"), "]]> <!-- --> <![CDATA[ x ]]> &amp; &#0;"},
      {polish250, polishFirst99},
      {std::string(250, '&'), std::string(50, '&')},
      {repeat(Cp("…"), 100), repeat("…", 83)},
      {repeat(Cp("…"), 80) + "&&&", repeat("…", 80) + "&&"},
  };
  for (const auto& c : cases) {
    for (const char* version : {"16", "17"}) {
      for (const bool natural : {true, false}) {
        LineTable table;
        table.AddLine("osf", natural ? "X" : "0");
        // All four keys are filled for both kinds of taxpayer; which of them reach the file
        // depends on the osf line.
        for (const char* key : {"PIm", "Naz", "PNa", "oTe"}) table.AddLine(key, c.input);
        const PeriodChoice selection = Select("2016", "09", "00", version);
        const fs::path file = Write(selection, table);
        // The file name depends only on the version here, so the next round overwrites this file.
        // The check at the end of the test would see just the last content.
        test::ExpectWellFormed(file);
        // One question for all the texts, one answer a line (no text holds a line feed).
        const std::string phone = std::string(version) == "16" ? "P_72" : "P_73";
        const std::vector<std::string> elements =
            natural ? std::vector<std::string>{"ImiePierwsze", "Nazwisko", phone}
                    : std::vector<std::string>{"PelnaNazwa", phone};
        // The empty first argument lets every later piece begin with a comma.
        std::string expression = "concat(''";
        // Matching by local name finds the elements in both variants, whether or not they carry
        // the etd: prefix.
        for (const std::string& element : elements)
          expression += ", string(//*[local-name()='" + element + "']), '\n'";
        expression += ")";
        std::string expected;
        for (std::size_t i = 0; i < elements.size(); ++i) expected += c.decoded + "\n";
        EXPECT_EQ(test::XPathString(file, expression), expected)
            << version << (natural ? " natural" : " company");
      }
    }
  }
}

// The tax office code, the year, the month and the dates are escaped like every text.
TEST_F(XmlWriterTest, EveryInsertedValueIsEscaped) {
#ifdef _WIN32
  GTEST_SKIP()
      << "\"<\", \">\" and the double quote cannot stand in a Windows file name; that such a "
         "name is refused is checked by AtomicReplace.CharactersWindowsRefusesInNamesGiveAnErrorAndNoFile";
#endif
  // The special characters sit where the dates are cut, and the expected values show the
  // rearranged text: "0&-<3-19>0" becomes "19>0" + "-<3-" + "0&". Dates therefore have to be
  // rearranged before they are escaped, because an entity such as "&amp;" would shift the
  // positions and be torn apart.
  const LineTable table =
      Table({"  osf = X", "  KUS = 1&<2>\"\x01", "  DUr = 0&-<3-19>0", "  oDa = \"1-\x7F-2016"});
  const fs::path file = Write(Select("2<0&1>6", "0\"9", "00", "17"), table);
  const struct {
    const char* element;
    const char* decoded;
  } cases[] = {
      {"KodUrzedu", "1&<2>\"_"},       {"Rok", "2<0&1>6"},     {"Miesiac", "\"9"},
      {"DataUrodzenia", "19>0-<3-0&"}, {"P_74", "016-_-2\"1"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(test::XPathString(file, std::string("string(//*[local-name()='") + c.element + "'])"),
              c.decoded)
        << c.element;
}

TEST_F(XmlWriterTest, ReplacesThePreviousFileAndLeavesOthersAlone) {
  const fs::path other = dir_.path() / "VAT-7(17)-2016-08-00.XML";
  test::WriteBytes(other, "<?xml version=\"1.0\"?><other/>");
  const fs::path file = dir_.path() / "VAT-7(17)-2016-09-00.XML";
  // If the writer only overwrote the beginning, the rest of the old bytes would remain and the
  // comparison would fail.
  test::WriteBytes(file, std::string(10000, 'x'));  // longer than the new file
  Write(Select("2016", "09", "00", "17"), NaturalPerson());
  EXPECT_EQ(test::ReadBytes(file), Expected("natural17.XML"));
  EXPECT_EQ(test::ReadBytes(other), "<?xml version=\"1.0\"?><other/>");
  EXPECT_EQ(Listing(dir_.path()),
            (std::set<std::string>{"VAT-7(17)-2016-08-00.XML", "VAT-7(17)-2016-09-00.XML"}));
}

TEST_F(XmlWriterTest, NameWithASeparatorIsNeverWritten) {
  // A directory a careless writer would write into.
  fs::create_directory(dir_.path() / "VAT-7(17)-");
  // With "/x" as the year the name reads "VAT-7(17)-/x-09-00.XML", which would point into the
  // directory created above. The backslash is refused on every platform, also where it is an
  // ordinary character in names.
  const PeriodChoice cases[] = {
      Select("/x", "09", "00", "17"), Select("2016", "09", "0\\1", "17"),
      Select("2016", "/../../x", "00", "17"),
      // (a version holding a separator has no layout, so nothing looks at its name)
  };
  for (const PeriodChoice& selection : cases) {
    const std::string name = XmlFileName(selection);
    try {
      Write(selection, NaturalPerson());
      ADD_FAILURE() << name << " was written";
    } catch (const IoError& e) {
      // Only the fixed words are converted to code page 1250; the file name is inserted as it is.
      EXPECT_EQ(e.what(), Cp("Błąd zapisu pliku \"") + name + "\": niedozwolona nazwa");
    }
  }
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"VAT-7(17)-"});
  EXPECT_TRUE(fs::is_empty(dir_.path() / "VAT-7(17)-"));
  EXPECT_TRUE(History().empty());
}

TEST_F(XmlWriterTest, DirectoryInThePlaceOfTheFileIsAnError) {
  const fs::path target = dir_.path() / "VAT-7(17)-2016-09-00.XML";
  fs::create_directory(target);
  // The inner file makes it visible if the writer emptied or replaced the directory to make room.
  test::WriteBytes(target / "inside", "kept");
  try {
    Write(Select("2016", "09", "00", "17"), NaturalPerson());
    ADD_FAILURE() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), Cp("Błąd zapisu pliku \"VAT-7(17)-2016-09-00.XML\": w miejscu pliku jest katalog"));
  }
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"VAT-7(17)-2016-09-00.XML"});
  EXPECT_EQ(Listing(target), std::set<std::string>{"inside"});
  EXPECT_EQ(test::ReadBytes(target / "inside"), "kept");
  EXPECT_TRUE(History().empty());
  // The panel still has its initial colour, so the failure is reported by the exception alone.
  EXPECT_EQ(status_.panel.Background(), kPanelInitial);
}

#ifndef _WIN32
TEST_F(XmlWriterTest, FailedWriteKeepsThePreviousFileAndReportsNoSave) {
  const PeriodChoice selection = Select("2016", "09", "00", "17");
  const fs::path file = Write(selection, NaturalPerson());
  const std::string previous = test::ReadBytes(file);
  ASSERT_EQ(History().size(), 1u);

  // The outcome is carried out of the block below, so that the assertions run after the limit
  // object is gone.
  std::string message;
  bool thrown = false;
  {
    const test::FileSizeLimit limit(600);  // the new file would be about 1700 bytes
    try {
      // The selection is the same but the taxpayer is different, so the name matches while the
      // content would not. Equal bytes afterwards therefore mean that the old file really was
      // kept.
      Write(selection, Company());
    } catch (const IoError& e) {
      thrown = true;
      message = e.what();
    }
  }
  EXPECT_TRUE(thrown);
  EXPECT_EQ(message, Cp("Błąd zapisu pliku \"VAT-7(17)-2016-09-00.XML\": plik za duży"));
  EXPECT_EQ(test::ReadBytes(file), previous);
  EXPECT_EQ(Listing(dir_.path()), std::set<std::string>{"VAT-7(17)-2016-09-00.XML"});
  // The single entry belongs to the first, successful write.
  EXPECT_EQ(History().size(), 1u);
}
#endif

}  // namespace
}  // namespace vat7
