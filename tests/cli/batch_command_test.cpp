// vat7-cli batch over a table of working directories, each row and each file checked
// against the single vat7-cli build of the same selection on a copy of the directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/core_commands.h"
#include "demo.h"
#include "fixture.h"
#include "hostile_dirs.h"
#include "run_cli.h"
#include "test_paths.h"

namespace vat7 {
namespace {

using test::CliResult;
using test::RunCli;

// A build without the schema check (the Windows cross build) writes a declaration the
// schema would reject as ready.
#ifdef VAT7_SCHEMA_CHECK
constexpr bool kSchemaChecked = true;
// The result expected of the directory with tax office 9999. Without the schema check the same row
// ends as ready, which also changes the exit status expected further down.
constexpr const char* kSchemaRejects = "niezgodna ze schematem: nieznany kod urzędu skarbowego 9999";
#else
constexpr bool kSchemaChecked = false;
constexpr const char* kSchemaRejects = "gotowa";
#endif

namespace fs = std::filesystem;

// The batch and the single builds get the same date, so a difference between their files cannot
// come from the day of the run.
constexpr const char* kDate = "14-01-2017";

// Every entry of a directory with its bytes; a directory shows as "<dir>".
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  // A missing directory or a plain file gives an empty map, so the cases that lay no directory can
  // be compared like the others.
  if (!fs::is_directory(dir)) return files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename().string()] =
        entry.is_directory() ? std::string("<dir>") : test::ReadBytes(entry.path());
  return files;
}

// Empty fields are kept, and text that ends in the separator gives an empty last field: "a\nb\n"
// split at "\n" is "a", "b" and "". The line counts in the tests include that last one.
std::vector<std::string> Fields(const std::string& line, const std::string& separator) {
  std::vector<std::string> fields;
  std::size_t from = 0;
  for (std::size_t at; (at = line.find(separator, from)) != std::string::npos; from = at + separator.size())
    fields.push_back(line.substr(from, at - from));
  fields.push_back(line.substr(from));
  return fields;
}

// The CSV's records as fields: ";" between them, a quoted field's quotation marks
// doubled, CR LF after each record.
std::vector<std::vector<std::string>> CsvRecords(const std::string& csv) {
  // The byte order mark takes three bytes, which is why reading starts at index 3.
  EXPECT_TRUE(csv.starts_with("\xEF\xBB\xBF"));
  std::vector<std::vector<std::string>> records(1);
  std::string field;
  bool quoted = false;
  for (std::size_t i = 3; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // Inside quotes a doubled mark stands for one, and both characters are consumed. This must
      // be tested before the single mark that closes the field: "a;""b""" reads as a;"b".
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ';') {
      records.back().push_back(std::move(field));
      // A string that was moved from has no guaranteed content, so it is emptied before the next
      // field is gathered.
      field.clear();
    } else if (c == '\r' && i + 1 < csv.size() && csv[i + 1] == '\n') {
      records.back().push_back(std::move(field));
      field.clear();
      // Each CR LF opens a new record at once, so after the last one an empty record is left over,
      // which is removed at the end.
      records.emplace_back();
      ++i;
    } else {
      field += c;
    }
  }
  // A file that stops without CR LF leaves text in the field or fields in the last record, and
  // fails here.
  EXPECT_TRUE(records.back().empty() && field.empty()) << "the last record ends in CR LF";
  records.pop_back();
  return records;
}

// The value of a line table entry "  KEY = VALUE" in the build's output; "0" when absent,
// as the declaration reads an absent field.
std::string TableValue(const std::string& table, const std::string& key) {
  // The two spaces and the " = " are part of what is looked for, so a key such as K5 does not
  // match the line of K52.
  const std::string head = "  " + key + " = ";
  std::string value = "0";
  for (const std::string& line : Fields(table, "\n"))
    if (line.starts_with(head)) value = line.substr(head.size());
  return value;
}

void LayTemplates(const fs::path& dir, std::initializer_list<const char*> versions) {
  for (const char* version : versions) test::LayShippedTemplates(dir, version);
}

// The tax office is the one field the cases vary: the schema knows 1471 and rejects 9999.
void LayPerson(const fs::path& dir, const std::string& taxOffice) {
  test::WriteLines(dir / "Pod.7QM", {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Nowak",
                                     "  DUr = 09-03-1970", "  KUS = " + taxOffice, "  oTe = 600"});
}

// Each period is two digits of the year and two of the month, so "1612" is December 2016. It gets
// one S line and one Z line with the same amounts every time.
void LayRegister(const fs::path& dir, std::vector<std::string> yymm) {
  std::vector<std::string> lines;
  for (const std::string& period : yymm) {
    lines.push_back("  " + period + "S       A       1.000,00         230,00");
    lines.push_back("  " + period + "Z       A         400,00          92,00");
  }
  test::WriteLines(dir / "VAT.7QM", lines);
}

struct DirCase {
  const char* name;
  // Called once for the batch directory and once for its twin, so it must lay the same bytes both
  // times, or the comparison of the two means nothing.
  void (*lay)(const fs::path&);  // nothing laid: the directory does not exist
  // The selection the batch must make, or none; the single build of it must give the
  // same row and files.
  const char* correction;
  // Null when the batch can make no selection. The test then expects the exact result text and
  // compares the directories without running a single build.
  const char* version;
  // Left empty where no fixed text is expected, and the row is then held to the single build
  // alone.
  std::string result;  // the whole result, or its beginning for an error
};

// The place of a case in this list is the name of its directory, and the tests below use numbers
// such as "batch/5". A new case goes at the end, or those numbers point to other cases.
const std::vector<DirCase>& Cases() {
  static const std::vector<DirCase> cases = {
      {"demo",
       [](const fs::path& d) {
         fs::create_directory(d);
         test::CopyDemo(d);
       },
       "00", "17", "gotowa"},
      {"company on version 16",
       [](const fs::path& d) {
         fs::create_directory(d);
         // The name holds both the separator and quotation marks, so it comes back whole only if
         // the CSV quotes it correctly.
         test::WriteLines(d / "Pod.7QM",
                          {"  NIP = 5260001246", "  pno = X", "  PNa = Łąka; \"Zielona\" sp. j.",
                           "  Reg = 012345678", "  KUS = 1471"});
         LayRegister(d, {"1611", "1612"});
         // Data files of two corrections: the register's list still offers only 00.
         test::WriteLines(d / "VAT-7-2016-12-00.7TD", {"  K45 = 300"});
         test::WriteLines(d / "VAT-7-2016-12-01.7TD", {"  K45 = 900"});
         LayTemplates(d, {"16"});
       },
       "00", "16", "gotowa"},
      {"no register: the last correction file",
       [](const fs::path& d) {
         // With no register the corrections come from the data files, and the last one, 01, is
         // taken. Of the two versions laid the last, 17, is taken.
         fs::create_directory(d);
         LayPerson(d, "1471");
         test::WriteLines(d / "VAT-7-2016-12-00.7TD", {"  K19 = 1000", "  K20 = 230"});
         test::WriteLines(d / "VAT-7-2016-12-01.7TD", {"  K19 = 2000", "  K20 = 460"});
         LayTemplates(d, {"16", "17"});
       },
       "01", "17", "gotowa"},
      {"the year not offered",
       [](const fs::path& d) {
         // The register covers only months of 2015, while the batch asks for December 2016.
         fs::create_directory(d);
         LayPerson(d, "1471");
         LayRegister(d, {"1511", "1512"});
         LayTemplates(d, {"17"});
       },
       nullptr, nullptr, "okres niedostępny"},
      {"the month not offered",
       [](const fs::path& d) {
         // Here 2016 is offered through the data file, but with November alone.
         fs::create_directory(d);
         LayPerson(d, "1471");
         test::WriteLines(d / "VAT-7-2016-11-00.7TD", {"  K19 = 1000"});
         LayTemplates(d, {"17"});
       },
       nullptr, nullptr, "okres niedostępny"},
      {"the schema rejects the declaration",
       [](const fs::path& d) {
         fs::create_directory(d);
         LayPerson(d, "9999");
         LayRegister(d, {"1612"});
         LayTemplates(d, {"17"});
       },
       "00", "17", kSchemaRejects},
      {"missing", nullptr, nullptr, nullptr, "błąd: nie ma katalogu"},
      {"a directory where the XML file belongs",
       [](const fs::path& d) {
         fs::create_directory(d);
         LayPerson(d, "1471");
         LayRegister(d, {"1612"});
         LayTemplates(d, {"17"});
         // A directory already holds the name of the XML file, so the declaration is built but
         // cannot be saved.
         fs::create_directory(d / "VAT-7(17)-2016-12-00.XML");
       },
       "00", "17", "błąd: Błąd zapisu pliku \"VAT-7(17)-2016-12-00.XML\": w miejscu pliku jest katalog"},
      {"binary garbage",
       [](const fs::path& d) {
         fs::create_directory(d);
         test::WriteBytes(d / "Pod.7QM", test::Garbage(100000, 1));
         test::WriteBytes(d / "VAT-7-2016-12-00.7TD", test::Garbage(100000, 2));
         // One valid register line for 1612 stands before the garbage, so that the period is still
         // offered and the build goes on to read the rest.
         test::WriteBytes(d / "VAT.7QM",
                          "  1612S       A       1.000,00         230,00\r\n" + test::Garbage(100000, 3));
         test::WriteBytes(d / "VAT-7(17)-1.7TF", test::Garbage(100000, 4));
         test::WriteBytes(d / "VAT-7(17)-2.7TF", test::Garbage(100000, 5));
       },
       "00", "17", ""},
      {"not a directory", [](const fs::path& d) { test::WriteBytes(d, "a file"); }, nullptr, nullptr,
       "błąd: to nie jest katalog"},
      {"a form version without an XML layout: built, nothing written",
       [](const fs::path& d) {
         fs::create_directory(d);
         LayPerson(d, "1471");
         LayRegister(d, {"1612"});
         // With these templates the selection is version 18, for which there is no XML layout, so
         // the build goes through and the save fails.
         test::LayShippedTemplates(d, "17", "18");
       },
       "00", "18", "błąd: Brak układu XML dla wersji 18"},
  };
  return cases;
}

// Lays every case as "batch/<n>" and its twin "single/<n>".
struct Office {
  test::TempDir root;
  std::vector<std::string> dirs;  // as given to the batch

  // A case without a lay function gets no directory, yet its name still goes to the batch, which
  // must report it as missing. "single" holds the same contents, untouched by the batch.
  Office() {
    fs::create_directory(root.path() / "batch");
    fs::create_directory(root.path() / "single");
    for (std::size_t i = 0; i < Cases().size(); ++i) {
      const std::string name = std::to_string(i);
      if (Cases()[i].lay) {
        Cases()[i].lay(root.path() / "batch" / name);
        Cases()[i].lay(root.path() / "single" / name);
      }
      dirs.push_back("batch/" + name);
    }
  }

  // The directories are given relative to --dir, and the options stand between the month and the
  // directories. It reads dirs at the time of the call, so a test can replace the list first.
  CliResult Batch(std::vector<std::string> options) const {
    std::vector<std::string> args = {"--dir", root.path().string(), "--date", kDate, "batch", "2016", "12"};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), dirs.begin(), dirs.end());
    return RunCli(args);
  }
};

TEST(BatchCommand, EveryRowAndFileAsTheSingleBuildOfTheSameSelection) {
  Office office;
  const CliResult batch = office.Batch({"--jobs", "3", "--csv", "month.csv"});
  EXPECT_EQ(batch.status, 1) << batch.err;  // some rows are not ready
  EXPECT_EQ(batch.err, "");
  const auto records = CsvRecords(test::ReadBytes(office.root.path() / "month.csv"));
  // One header record and one for each case. This is an ASSERT because the loop below indexes the
  // records by case.
  ASSERT_EQ(records.size(), Cases().size() + 1);
  EXPECT_EQ(records[0], (std::vector<std::string>{"katalog", "NIP", "nazwa", "okres", "korekta", "wersja",
                                                  "do zapłaty", "do zwrotu", "do przeniesienia", "plik XML",
                                                  "wynik", "wysyłka", "UPO"}));
  // The table holds the same texts as the CSV, one line per row.
  const std::vector<std::string> lines = Fields(batch.out, "\n");
  // Two more than the cases: the header line, and the empty piece after the last line break.
  ASSERT_EQ(lines.size(), Cases().size() + 2);
  EXPECT_EQ(lines.back(), "");

  for (std::size_t i = 0; i < Cases().size(); ++i) {
    const DirCase& c = Cases()[i];
    SCOPED_TRACE(c.name);
    const std::vector<std::string>& row = records[i + 1];
    ASSERT_EQ(row.size(), 13u);
    EXPECT_EQ(row[0], office.dirs[i]);
    EXPECT_EQ(row[3], "2016-12");
    for (const std::string& field : row) {
      if (!field.empty()) {
        EXPECT_NE(lines[i + 1].find(field), std::string::npos) << field;
      }
    }
    const fs::path single = office.root.path() / "single" / std::to_string(i);
    const fs::path batched = office.root.path() / "batch" / std::to_string(i);
    if (!c.version) {
      EXPECT_EQ(row[10], c.result);
      // Joined, the correction, version, NIP and XML file name are empty only if each of them is.
      EXPECT_EQ(row[4] + row[5] + row[1] + row[9], "");
      EXPECT_EQ(Contents(batched), Contents(single)) << "nothing written";
      continue;
    }
    EXPECT_EQ(row[4], c.correction);
    EXPECT_EQ(row[5], c.version);
    // Builds the twin directory with the selection the batch is expected to have made. The twin
    // was laid the same way, so afterwards both must hold the same files with the same bytes.
    const CliResult build =
        RunCli({"--dir", single.string(), "--date", kDate, "build", "2016", "12", c.correction, c.version});
    EXPECT_EQ(Contents(batched), Contents(single));
    if (build.status != 0) {
      // The error that ended the single build ends the row.
      EXPECT_TRUE(row[10].starts_with(c.result)) << row[10];
      // Cuts the prefix from the row and looks for the rest as an error line of the single build.
      // The length is taken from the string because it counts bytes: in UTF-8 the six characters
      // of "błąd: " take eight.
      EXPECT_NE(build.err.find("E " + row[10].substr(std::string("błąd: ").size()) + "\n"), std::string::npos)
          << build.err;
      EXPECT_EQ(row[9], "");
      continue;
    }
    // Reached by the blocked XML file and by version 18. The single build returns 0 here, so its
    // status alone would not show that nothing was saved.
    if (c.result.starts_with("błąd: ")) {
      // The single build ends well without a file, its error where the save report stands.
      EXPECT_EQ(row[10], c.result);
      EXPECT_NE(build.err.find("E ! " + c.result.substr(std::string("błąd: ").size()) + "\n"),
                std::string::npos)
          << build.err;
      EXPECT_EQ(row[9], "");
      continue;
    }
    // TableValue gives "0" for an absent NIP, where the row leaves the field empty.
    EXPECT_EQ(row[1], TableValue(build.out, "NIP") == "0" ? "" : TableValue(build.out, "NIP"));
    const bool v16 = std::string(c.version) == "16";
    // The three amounts have numbers lower by two on version 16: K52, K55 and K59 stand for K54,
    // K57 and K61 of version 17.
    EXPECT_EQ(row[6], TableValue(build.out, v16 ? "K52" : "K54"));
    EXPECT_EQ(row[7], TableValue(build.out, v16 ? "K55" : "K57"));
    EXPECT_EQ(row[8], TableValue(build.out, v16 ? "K59" : "K61"));
    EXPECT_EQ(row[9], std::string("VAT-7(") + c.version + ")-2016-12-" + c.correction + ".XML");
    const std::string mismatch = " niezgodny ze schematem: ";
    // Takes the reason from the end of the marker to the end of its line, and expects the row to
    // give the same reason after its own prefix.
    if (const auto at = build.err.find(mismatch); at != std::string::npos) {
      EXPECT_EQ(row[10],
                "niezgodna ze schematem: " +
                    build.err.substr(at + mismatch.size(), build.err.find('\n', at) - at - mismatch.size()));
    } else {
      EXPECT_EQ(row[10], "gotowa");
    }
    // The row already agrees with the single build. The fixed text also catches both going wrong
    // in the same way, except for the garbage case, which has none.
    if (!c.result.empty()) {
      EXPECT_EQ(row[10], c.result);
    }
  }
  // The taxpayer's name as the rows show it: a person's surname and first name, a company's name.
  EXPECT_EQ(records[1][2], "KOWALSKA ANNA");
  EXPECT_EQ(records[2][2], "Łąka; \"Zielona\" sp. j.");
}

TEST(BatchCommand, TheSameOutputWhateverTheNumberOfJobs) {
  // Many directories, so that several are in work at once.
  Office office;
  std::vector<std::string> many;
  // Eleven cases four times over make 44 rows, so the same directory also comes up more than once
  // in one run.
  for (int round = 0; round < 4; ++round) many.insert(many.end(), office.dirs.begin(), office.dirs.end());
  office.dirs = many;
  const CliResult one = office.Batch({"--jobs", "1", "--csv", "one.csv"});
  // Taken between the two runs, so that the second, with four jobs, must leave the directory byte
  // for byte as the first did.
  const auto afterOne = Contents(office.root.path() / "batch" / "0");
  const CliResult four = office.Batch({"--jobs", "4", "--csv", "four.csv"});
  EXPECT_EQ(one.status, 1);
  EXPECT_EQ(four.status, one.status);
  EXPECT_EQ(four.out, one.out);
  EXPECT_EQ(four.err, one.err);
  EXPECT_EQ(test::ReadBytes(office.root.path() / "four.csv"),
            test::ReadBytes(office.root.path() / "one.csv"));
  EXPECT_EQ(Contents(office.root.path() / "batch" / "0"), afterOne);
  // 44 rows, the header and the empty piece after the last line break make 46.
  EXPECT_EQ(Fields(one.out, "\n").size(), many.size() + 2);
}

TEST(BatchCommand, ExitStatusZeroOnlyWhenEveryRowIsReady) {
  Office office;
  // The failing row stands last in one list and first in another, so the status cannot simply be
  // that of the last directory.
  const struct {
    std::vector<std::string> dirs;
    int status;
  } cases[] = {
      {{"batch/0"}, 0},
      {{"batch/0", "batch/2"}, 0},
      {{"batch/0", "batch/3"}, 1},                       // the period not offered
      {{"batch/5", "batch/0"}, kSchemaChecked ? 1 : 0},  // the schema rejects one
      {{"batch/6"}, 1},                                  // missing
  };
  for (const auto& c : cases) {
    // The same office serves all the rows, so directory 0 is built again over its own earlier
    // files and must still come out ready.
    office.dirs = c.dirs;
    const CliResult result = office.Batch({});
    EXPECT_EQ(result.status, c.status) << result.out;
  }
}

TEST(BatchCommand, WrongUsageExitsTwoAndWritesNothing) {
  Office office;
  // These are whole command lines and do not go through Office::Batch, which would put each part
  // in its proper place. The fourth is wrong only because its option stands before the year.
  const std::vector<std::vector<std::string>> cases = {
      {"batch"},
      {"batch", "2016"},
      {"batch", "2016", "12"},
      {"batch", "--jobs", "2", "2016", "12", "batch/0"},
      {"batch", "2016", "12", "--jobs", "0", "batch/0"},
      {"batch", "2016", "12", "--jobs", "x", "batch/0"},
      {"batch", "2016", "12", "--jobs"},
      {"batch", "2016", "12", "--version", "", "batch/0"},
      {"batch", "2016", "12", "--csv", "", "batch/0"},
      {"batch", "2016", "12", "--colour", "batch/0"},
      {"batch", "2016", "12", "--pdf", "batch/0"},  // the core commands cannot print
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--dir", office.root.path().string(), "--date", kDate};
    args.insert(args.end(), c.begin(), c.end());
    const CliResult run = RunCli(args);
    EXPECT_EQ(run.status, 2) << c.back();
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("usage:"), std::string::npos);
  }
  // Nothing in this test builds the twin, so it still shows the directory as it was laid.
  EXPECT_EQ(Contents(office.root.path() / "batch" / "0"), Contents(office.root.path() / "single" / "0"));
}

TEST(BatchCommand, AFormVersionGivenIsTakenWhenOffered) {
  Office office;
  // The demo offers both versions, the company only 16 and the last directory only 17, so a given
  // 16 is a choice, the sole offer and an error in turn.
  office.dirs = {"batch/0", "batch/1", "batch/5"};
  const CliResult run = office.Batch({"--version", "16", "--csv", "v.csv"});
  const auto records = CsvRecords(test::ReadBytes(office.root.path() / "v.csv"));
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1][5], "16") << "not the last one offered";
  EXPECT_EQ(records[1][9], "VAT-7(16)-2016-12-00.XML");
  EXPECT_EQ(records[1][10], "gotowa");
  EXPECT_EQ(records[2][5], "16");
  EXPECT_EQ(records[3][10], "błąd: wersja 16 niedostępna") << "only version 17 is laid there";
  EXPECT_TRUE(fs::exists(office.root.path() / "batch" / "0" / "VAT-7(16)-2016-12-00.XML"));
  EXPECT_FALSE(fs::exists(office.root.path() / "batch" / "0" / "VAT-7(17)-2016-12-00.XML"));
  // The refused version leaves no file behind: the twin was never built here, and the two are
  // still equal.
  EXPECT_EQ(Contents(office.root.path() / "batch" / "5"), Contents(office.root.path() / "single" / "5"));
  EXPECT_EQ(run.status, 1);
}

TEST(BatchCommand, DirectoryNamesWithSeparatorsAreQuotedInTheCsv) {
  Office office;
#ifdef _WIN32
  // Windows allows no double quote in a name; the separator alone must still be quoted.
  const std::string name = "a;b";
  const std::string quoted = "\r\n\"batch/a;b\";7251801126;";
#else
  const std::string name = "a;\"b\"";
  // The expected raw bytes: the header's CR LF, the name in quotes with its inner marks doubled,
  // then the next field without quotes, since it holds nothing that needs them.
  const std::string quoted = "\r\n\"batch/a;\"\"b\"\"\";7251801126;";
#endif
  // Renamed after it was laid, so the contents are those of the demo and the name is the only
  // thing new to the batch.
  fs::rename(office.root.path() / "batch" / "0", office.root.path() / "batch" / name);
  office.dirs = {"batch/" + name};
  const CliResult run = office.Batch({"--csv", "q.csv"});
  EXPECT_EQ(run.status, 0) << run.out;
  // The raw text is searched instead of being read through CsvRecords, which would also accept a
  // field quoted without need.
  const std::string csv = test::ReadBytes(office.root.path() / "q.csv");
  EXPECT_NE(csv.find(quoted), std::string::npos) << csv;
}

}  // namespace
}  // namespace vat7
