/*
 * Puts tables of line entries through the XML writer and then the schema check, and compares the
 * messages in the status history, the panel colour and the file left on disk. Most cases start
 * from a valid table and change a line or two, so that the problem told can only come from that
 * change. The history grows throughout a test, so loops note its size before each case and look at
 * what was added. A schema object keeps what it has loaded, which is why the tests share one and
 * build their own only for other folders.
 */
#include "export/schema_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "declarations.h"
#include "export/xml_writer.h"
#include "fixture.h"
#include "test_paths.h"
#include "xml_check.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

using test::Select;

// The path is a function-local static, built at the first call, so the returned reference stays
// valid for the whole program.
const fs::path& ShippedSchemas() {
  static const fs::path dir = fs::path(test::kSourceDir) / "schemas";
  return dir;
}

// One schema for all the tests of this program, as the window keeps one for its run.
DeclarationSchema& Schema() {
  static DeclarationSchema schema(ShippedSchemas());
  return schema;
}

// Each test gets a fixture of its own, with an empty folder and an empty history, but the cases
// looped over inside one test share both.
class SchemaCheckTest : public ::testing::Test {
 protected:
  // Writes the declaration as a rebuild does, then checks it; the messages that follow.
  std::vector<std::string> WriteAndCheck(const PeriodChoice& selection, const LineTable& table,
                                         DeclarationSchema& schema = Schema()) {
    // The order matters: the check looks for the file that the writer has just put into the folder
    // under the name made from the same selection. Both report to the same status, so the save
    // report comes before any complaint.
    WriteXmlDeclaration(dir_.path(), selection, table, status_.status);
    CheckXmlDeclaration(schema, dir_.path(), selection, status_.status);
    // This is the whole history since the test began, not only the messages of this call.
    return status_.history.Entries();
  }

  test::TempDir dir_;
  MemoryStatus status_;
};

// A table of the natural person's declaration with some keys left out and some entries
// added (a later entry wins).
LineTable Changed(std::initializer_list<std::string_view> dropKeys,
                  std::initializer_list<std::string_view> utf8Added, LineTable base = test::NaturalPerson()) {
  // The base's entries are already in code page 1250 and are appended as they are; only the added
  // ones go through Cp. The key is compared with its leading blanks and the " = " behind it, so
  // dropping K5 would leave "  K51 = 920" alone.
  LineTable table;
  for (const std::string& entry : base.Entries()) {
    bool dropped = false;
    for (const std::string_view key : dropKeys)
      dropped = dropped || entry.starts_with("  " + std::string(key) + " = ");
    if (!dropped) table.Append(entry);
  }
  // Added entries must come last to override: "  K61 = -230" counts although the base's "  K61 =
  // 0" is still in the table.
  for (const std::string_view entry : utf8Added) table.Append(Cp(entry));
  return table;
}

// Base for the REGON case. It is also checked unchanged as "valid company", so a complaint about a
// table made from it comes from the added line.
LineTable ValidCompany() {
  return test::Table({"  pno = X", "  NIP = 526-000-12-46", "  PNa = Żółć & Syn", "  Reg = 012345678",
                      "  KUS = 1435", "  oTe = 600 100 200", "  oDa = 0 2 - 0 1 - 2 0 1 7", "  K40 = 0",
                      "  K41 = 0", "  K51 = 0", "  K54 = 0", "  K56 = 0", "  K61 = 0"});
}

TEST_F(SchemaCheckTest, TellsTheFirstProblemInPlainWords) {
  // The texts depend on counts taken from the values: 111-222-33-4 has nine digits without its
  // hyphens, 123.456.789.012.345 has fifteen without its dots, and the long first name has 32
  // characters, its "ó" counted once although it takes two bytes in UTF-8.
  const struct {
    const char* what;
    LineTable table;
    const char* problem;  // UTF-8; nullptr: the file matches
  } cases[] = {
      {"valid natural person", test::NaturalPerson(), nullptr},
      {"valid company", ValidCompany(), nullptr},
      {"NIP of nine digits", Changed({}, {"  NIP = 111-222-33-4"}), "NIP musi mieć 10 cyfr (jest 9)"},
      {"unknown tax office", Changed({}, {"  KUS = 9999"}), "nieznany kod urzędu skarbowego 9999"},
      {"no tax office line", Changed({"KUS"}, {}), "brak kodu urzędu skarbowego"},
      {"field 57 above field 56", Changed({}, {"  K57 = 230", "  K61 = -230"}),
       "kwota w poz. 61 nie może być ujemna (jest -230)"},
      {"positive field 49", Changed({}, {"  K49 = 5"}), "kwota w poz. 49 nie może być dodatnia (jest 5)"},
      {"field 8", Changed({}, {"  K8 = 5"}), "poz. 8 nie może wystąpić w tym miejscu deklaracji"},
      {"base without its tax", Changed({"K20"}, {}), "brak poz. 20 przed poz. 40"},
      {"first name too long", Changed({}, {"  PIm = Józefina Aleksandra Maria Teresa"}),
       "imię ma za dużo znaków: 32, najwyżej 30"},
      {"no date of birth", Changed({"DUr"}, {}), "brak daty urodzenia"},
      {"REGON of five digits", Changed({}, {"  Reg = 12345"}, ValidCompany()),
       "REGON musi mieć 9 albo 14 cyfr (jest 5)"},
      {"amount too long", Changed({}, {"  K40 = 123.456.789.012.345"}),
       "kwota w poz. 40 ma za dużo cyfr (najwyżej 14)"},
  };
  // One selection for all the cases, so each writes to the same file name again.
  const PeriodChoice selection = Select("2016", "09", "00", "17");
  const std::string name = "VAT-7(17)-2016-09-00.XML";
  for (const auto& c : cases) {
    const std::size_t before = status_.history.Entries().size();
    const std::vector<std::string> entries = WriteAndCheck(selection, c.table);
    const std::vector<std::string> added(entries.begin() + static_cast<std::ptrdiff_t>(before),
                                         entries.end());
    // The comparison is of the full list: a second complaint about the same file would fail the
    // case just as a missing one would.
    std::vector<std::string> expected = {"Zapis do \"" + name + "\""};
    if (c.problem) expected.push_back("! " + name + " niezgodny ze schematem: " + Cp(c.problem));
    EXPECT_EQ(added, expected) << c.what;
    EXPECT_EQ(status_.panel.Background(), c.problem ? kYellow : kSilver) << c.what;
    // The file stays, and an independent reading of the schema agrees.
    const fs::path file = dir_.path() / name;
    ASSERT_TRUE(fs::is_regular_file(file)) << c.what;
    // Checked in both directions: a file we complain about must fail the independent reading too,
    // and a file we pass must match there.
    EXPECT_EQ(test::MatchesSchema(file, ShippedSchemas() / "vat7_17.xsd"), c.problem == nullptr) << c.what;
  }
}

TEST_F(SchemaCheckTest, OnlyVariant17IsChecked) {
  // Wrong in two places, so a check that did run would add a complaint and break the exact counts
  // below.
  const LineTable invalid = Changed({}, {"  KUS = 9999", "  NIP = 1"});
  // Only the save report (16), or only the missing layout (18, 117): no schema complaint.
  for (const char* version : {"16", "18", "117"}) {
    const PeriodChoice selection = Select("2016", "09", "00", version);
    const std::size_t before = status_.history.Entries().size();
    const std::vector<std::string> entries = WriteAndCheck(selection, invalid);
    ASSERT_EQ(entries.size(), before + 1) << version;
    EXPECT_EQ(entries.back(), std::string(version) == "16" ? "Zapis do \"" + XmlFileName(selection) + "\""
                                                           : Cp("! Brak układu XML dla wersji ") + version)
        << version;
  }
  // No form version: nothing written, nothing checked.
  PeriodChoice none = Select("2016", "09", "00", "17");
  // Select puts a blank before every value, so passing "" would give " "; only clearing the field
  // makes it truly empty.
  none.version.clear();
  const std::size_t before = status_.history.Entries().size();
  EXPECT_EQ(WriteAndCheck(none, invalid).size(), before);
}

TEST_F(SchemaCheckTest, SchemaIsReadOnceForTheRun) {
  // From a folder with a blank and Polish letters in its name, removed after the first use.
  test::TempDir home;
  const fs::path folder = home.path() / fs::path(u8"schematy ż ą");
  fs::create_directory(folder);
  // The declaration's schema files (the gateway's lie in a folder of their own).
  for (const auto& entry : fs::directory_iterator(ShippedSchemas()))
    if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
  // Nothing is read explicitly here: the first check has to load the schema from the folder.
  DeclarationSchema schema(folder);
  const PeriodChoice selection = Select("2016", "09", "00", "17");
  EXPECT_EQ(WriteAndCheck(selection, test::NaturalPerson(), schema).size(), 1u);
  // From here on a second reading from disk would find nothing.
  fs::remove_all(folder);
  const std::vector<std::string> entries = WriteAndCheck(selection, Changed({}, {"  KUS = 9999"}), schema);
  // The three entries are the first save report, the second one and the complaint. The text of the
  // last one is decisive, since a schema that could not be read would also leave one message
  // there.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back(),
            Cp("! VAT-7(17)-2016-09-00.XML niezgodny ze schematem: nieznany kod urzędu skarbowego 9999"));
}

TEST_F(SchemaCheckTest, AMissingOrBrokenSchemaIsSaidAndTheFileStays) {
  test::TempDir home;
  fs::create_directory(home.path() / "broken");
  // Well-formed XML in a namespace that is not that of XML Schema: the file can be read, but no
  // schema can be made of it.
  test::WriteBytes(home.path() / "broken" / "vat7_17.xsd",
                   "<xsd:schema xmlns:xsd=\"nope\"><oops/></xsd:schema>");
  const struct {
    fs::path dir;
    std::string reason;
  } cases[] = {
      {home.path() / "none",
       Cp("nie ma schematu \"") + (home.path() / "none" / "vat7_17.xsd").string() + "\""},
      {home.path() / "broken",
       Cp("błędny schemat \"") + (home.path() / "broken" / "vat7_17.xsd").string() + "\""},
  };
  for (const auto& c : cases) {
    DeclarationSchema schema(c.dir);
    // A failed load is told by the return value, and the same object can still be handed to the
    // check, which then gives the reason.
    EXPECT_FALSE(schema.Load());
    const std::vector<std::string> entries =
        WriteAndCheck(Select("2016", "09", "00", "17"), test::NaturalPerson(), schema);
    EXPECT_EQ(entries.back(), Cp("! VAT-7(17)-2016-09-00.XML nie sprawdzony: ") + c.reason);
    EXPECT_EQ(status_.panel.Background(), kYellow);
    EXPECT_TRUE(fs::is_regular_file(dir_.path() / "VAT-7(17)-2016-09-00.XML"));
  }
}

TEST_F(SchemaCheckTest, FilesThatAreNoDeclaration) {
  const struct {
    const char* name;
    const char* content;  // nullptr: no such file
    const char* problem;  // UTF-8
  } cases[] = {
      {"cut.XML", "<?xml version=\"1.0\"?>\r\n<Deklaracja>\r\n",
       "plik nie jest poprawnym dokumentem XML (wiersz 3)"},
      {"other.XML", "<?xml version=\"1.0\"?>\r\n<a/>\r\n", "to nie jest deklaracja VAT-7 w wariancie 17"},
      {"gone.XML", nullptr, "nie można odczytać pliku"},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_.path() / c.name;
    if (c.content) test::WriteBytes(file, c.content);
    EXPECT_EQ(Schema().FirstProblem(file), Cp(c.problem)) << c.name;
  }
}

}  // namespace
}  // namespace vat7
