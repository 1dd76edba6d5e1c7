// vat7-cli build run as a program on working directories of fixture files: the finished
// line table on standard output byte for byte, the status history on standard error, and
// the exit status.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "fixture.h"
#include "launcher.h"
#include "working_dir_files.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exitStatus = -1;
  std::string out;
  std::string err;
};

Result RunBuild(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--dir", dir.string(), "--date", "14-12-2016"};
  all.insert(all.end(), args.begin(), args.end());
  const test::Finished run = test::RunToEnd(all);
  return {run.status, run.out, run.err};
}

// The first lines of a text, each without its line feed.
std::vector<std::string> FirstLines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (lines.size() < count && start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Entries as the table holds them (code page 1250), each ended by a line feed.
std::string Table(const std::vector<std::string>& utf8Entries) {
  std::string text;
  for (const std::string& e : utf8Entries) text += Cp(e) + "\n";
  return text;
}

void WriteTaxpayerAndRegister(const fs::path& dir) {
  test::WriteLines(dir / "Pod.7QM", {"  NIP = 1234567890", "  Naz = Wójcik", "  PIm = Łucja",
                                     "  DUr = 01-02-1970", "  KUS = 1471"});
  test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K39 = 50", "  K55 = 12"});
  test::WriteLines(dir / "VAT.7QM", {test::RegisterRecord("1609", 'S', 'A', "1.000,00", "230,00"),
                                     test::RegisterRecord("1608", 'S', 'A', "500", "115"),
                                     test::RegisterRecord("1609", 'Z', 'M', "400", "92"),
                                     test::RegisterRecord("1609", 'H', 'A', "10", "2"),
                                     test::RegisterRecord("1609", 'S', 'R', "", "50")});
}

TEST(BuildCommand, PrintsTheFinishedTableAndTheStatusHistory) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> setUp;
    std::vector<std::string> args;
    int exitStatus;
    std::string out;               // exact standard output
    std::vector<std::string> err;  // the first lines of standard error
    std::string notInErr = "";     // a text standard error must not hold
  };
  std::vector<std::string> filler;
  for (int i = 0; i < 99; ++i) filler.push_back("  X" + std::to_string(i) + " = 1");
  std::string fullTable;
  for (const std::string& line : filler) fullTable += line + "\n";

  // The fixture's table in version 16; version 17 computes six fields more after it.
  const std::vector<std::string> version16 = {
      "  NIP = 1234567890",
      "  Naz = Wójcik",
      "  PIm = Łucja",
      "  DUr = 01-02-1970",
      "  KUS = 1471",
      "  osf = X",
      "  złd = X",
      "  oZN = X",
      "  oPN = X",
      "  oSN = X",
      "  K39 = 0",
      "  K55 = 0",
      "  Mie = 0 9",
      "  Rok = 2 0 1 6",
      "  oDa = 1 4 - 1 2 - 2 0 1 6",
      "  NIU = Wójcik, Łucja, 01-02-1970",
      "  K19 = 1.010",
      "  K20 = 232",
      "  K36 = 50",
      "  K43 = 400",
      "  K44 = 92",
  };
  std::vector<std::string> version17 = version16;
  version17.insert(version17.end(),
                   {"  K40 = 1.010", "  K41 = 282", "  K51 = 92", "  K54 = 190", "  K56 = 0", "  K61 = 0"});

  const std::vector<Case> cases = {
      {"taxpayer, period data and register",
       WriteTaxpayerAndRegister,
       {"build", "2016", "09", "00", "17"},
       0,
       Table(version17),
       {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT-7-2016-09-00.7TD\" dane",
        "I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""}},
      {"version 16 computes nothing",
       WriteTaxpayerAndRegister,
       {"build", "2016", "09", "00", "16"},
       0,
       Table(version16),
       {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT-7-2016-09-00.7TD\" dane",
        "I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(16)-2016-09-00.XML\""}},
      {"empty working directory",
       [](const fs::path&) {},
       {"build", "2016", "09", "00", "17"},
       0,
       Table({"  osf = X", "  złd = X", "  oZN = X", "  oPN = X", "  oSN = X", "  Mie = 0 9",
              "  Rok = 2 0 1 6", "  oDa = 1 4 - 1 2 - 2 0 1 6", "  NIU = 0, 0, 0", "  K40 = 0", "  K41 = 0",
              "  K51 = 0", "  K54 = 0", "  K56 = 0", "  K61 = 0"}),
       {"E ! Nie ma \"Pod.7QM\"", "E ! Nie ma \"VAT-7.7TD\"", "E ! Nie ma \"VAT-7-2016-09-00.7TD\"",
        "E ! Nie ma \"VAT.7QM\""}},
      {"a full table is reported before the XML file",
       [&filler](const fs::path& dir) { test::WriteLines(dir / "Pod.7QM", filler); },
       {"build", "2016", "09", "00", "17"},
       0,
       fullTable,
       {"I Wczytany \"Pod.7QM\" podmiot", "E ! Nie ma \"VAT-7-2016-09-00.7TD\"", "E ! Nie ma \"VAT.7QM\"",
        "E ! Pełna tabela deklaracji, pominięte wiersze: 15", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""}},
      {"no form version: nothing is read",
       WriteTaxpayerAndRegister,
       {"build", "2016", "09", "00", ""},
       0,
       "",
       {},
       "Pod.7QM"},
      {"wrong usage", WriteTaxpayerAndRegister, {"build", "2016", "09", "00"}, 2, "", {}},
      {"too many arguments", WriteTaxpayerAndRegister, {"build", "2016", "09", "00", "17", "1"}, 2, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.setUp(dir.path());
    const Result result = RunBuild(dir.path(), c.args);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(FirstLines(result.err, c.err.size()), c.err) << result.err;
    if (c.exitStatus == 2) {
      EXPECT_NE(result.err.find("usage:"), std::string::npos) << result.err;
    }
    if (!c.notInErr.empty()) {
      EXPECT_EQ(result.err.find(c.notInErr), std::string::npos) << result.err;
    }
  }
}

TEST(BuildCommand, AReadErrorEndsTheCommandWithStatus1) {
  test::TempDir dir;
  WriteTaxpayerAndRegister(dir.path());
  fs::remove(dir.path() / "VAT.7QM");
  // Reading a process's own memory at offset 0 fails after the file opened.
  std::error_code error;
  fs::create_symlink("/proc/self/mem", dir.path() / "VAT.7QM", error);
  if (error) GTEST_SKIP() << "no symbolic link here: " << error.message();
  const Result result = RunBuild(dir.path(), {"build", "2016", "09", "00", "17"});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("E "), std::string::npos);
  EXPECT_NE(result.err.find("\"VAT.7QM\""), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Zapis do"), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(dir.path() / "VAT-7(17)-2016-09-00.XML"));
}

}  // namespace
}  // namespace vat7
