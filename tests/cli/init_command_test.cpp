// vat7-cli init: the shipped form templates laid into a working directory, never over
// anything already there.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/core_commands.h"
#include "fixture.h"
#include "run_cli.h"
#include "test_paths.h"

namespace vat7 {
namespace {

using test::CliResult;
using test::RunCli;

namespace fs = std::filesystem;

const std::vector<std::string> kTemplates = {"VAT-7(16)-1.7TF", "VAT-7(16)-2.7TF", "VAT-7(17)-1.7TF",
                                             "VAT-7(17)-2.7TF"};

std::string Shipped(const std::string& name) {
  return test::ReadBytes(fs::path(test::kSourceDir) / "forms" / name);
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(InitCommandTest, LaysEveryTemplateIntoANewDirectory) {
  test::TempDir scratch;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path dir;
  };
  const Case cases[] = {
      {"init DIR", {"init", (scratch.path() / "a" / "b").string()}, scratch.path() / "a" / "b"},
      {"--dir DIR init", {"--dir", (scratch.path() / "c").string(), "init"}, scratch.path() / "c"},
      {"DIR wins over --dir",
       {"--dir", (scratch.path() / "d").string(), "init", (scratch.path() / "e").string()},
       scratch.path() / "e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, cli::kExitOk) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, Lines({"laid VAT-7(16)-1.7TF", "laid VAT-7(16)-2.7TF", "laid VAT-7(17)-1.7TF",
                            "laid VAT-7(17)-2.7TF"}));
    std::vector<std::string> present;
    for (const fs::directory_entry& e : fs::directory_iterator(c.dir))
      present.push_back(e.path().filename().string());
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, kTemplates);
    for (const std::string& name : kTemplates)
      EXPECT_EQ(test::ReadBytes(c.dir / name), Shipped(name)) << name;
  }
  EXPECT_FALSE(fs::exists(scratch.path() / "d"));
}

TEST(InitCommandTest, LeavesWhateverIsThereUnderATemplatesName) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "VAT-7(16)-1.7TF", "edited by the user\r\n");
  fs::create_directory(dir.path() / "VAT-7(16)-2.7TF");
  std::error_code noLinks;  // a system without symbolic links: a file stands in
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "VAT-7(17)-2.7TF", noLinks);
  if (noLinks) test::WriteBytes(dir.path() / "VAT-7(17)-2.7TF", "");

  const CliResult first = RunCli({"init", dir.path().string()});
  EXPECT_EQ(first.status, cli::kExitOk) << first.err;
  EXPECT_EQ(first.out, Lines({"left VAT-7(16)-1.7TF (already there)", "left VAT-7(16)-2.7TF (already there)",
                              "laid VAT-7(17)-1.7TF", "left VAT-7(17)-2.7TF (already there)"}));
  EXPECT_EQ(test::ReadBytes(dir.path() / "VAT-7(16)-1.7TF"), "edited by the user\r\n");
  EXPECT_TRUE(fs::is_empty(dir.path() / "VAT-7(16)-2.7TF"));
  EXPECT_FALSE(fs::exists(dir.path() / "nowhere")) << "written through a dangling link";
  EXPECT_EQ(test::ReadBytes(dir.path() / "VAT-7(17)-1.7TF"), Shipped("VAT-7(17)-1.7TF"));

  const CliResult again = RunCli({"init", dir.path().string()});
  EXPECT_EQ(again.status, cli::kExitOk);
  EXPECT_EQ(again.out,
            Lines({"left VAT-7(16)-1.7TF (already there)", "left VAT-7(16)-2.7TF (already there)",
                   "left VAT-7(17)-1.7TF (already there)", "left VAT-7(17)-2.7TF (already there)"}));
}

TEST(InitCommandTest, FailsWhenTheTemplatesOrTheDirectoryCannotBeHad) {
  test::TempDir scratch;
  const fs::path noTemplates = scratch.path() / "forms";
  fs::create_directory(noTemplates);
  test::WriteBytes(noTemplates / "make_forms.py", "");
  test::WriteBytes(noTemplates / "VAT-7(17)-1.7TF.orig", "");
  fs::create_directory(noTemplates / "VAT-7(18)-1.7TF");
  const fs::path aFile = scratch.path() / "file";
  test::WriteBytes(aFile, "x");

  struct Case {
    const char* what;
    fs::path forms;
    fs::path dir;
    const char* message;
  };
  const fs::path shipped = fs::path(test::kSourceDir) / "forms";
  const Case cases[] = {
      {"no template in the forms folder", noTemplates, scratch.path() / "new", "no form templates found in "},
      {"no forms folder", scratch.path() / "absent", scratch.path() / "new", "no form templates found in "},
      {"the directory is a file", shipped, aFile, " is not a directory"},
      {"below a file", shipped, aFile / "sub", " is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ostringstream out;
    try {
      cli::LayFormTemplates(c.forms, c.dir, out);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(fs::exists(scratch.path() / "new"));
  }
  EXPECT_EQ(test::ReadBytes(aFile), "x");

  const CliResult r = RunCli({"init", aFile.string()});
  EXPECT_EQ(r.status, cli::kExitError);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(r.err.starts_with("E ")) << r.err;
}

TEST(InitCommandTest, AnOptionAfterInitIsWrongUsageAndCreatesNothing) {
  test::TempDir scratch;
  for (const char* option : {"--help", "-h", "--version", "-x"}) {
    SCOPED_TRACE(option);
    const CliResult r = RunCli({"--dir", scratch.path().string(), "init", option});
    EXPECT_EQ(r.status, cli::kExitUsage);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(std::string("init takes no option ") + option), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  // A folder whose name begins with "-" is reached by its path.
  const CliResult dashed =
      RunCli({"--dir", scratch.path().string(), "init", (scratch.path() / "-x").string()});
  EXPECT_EQ(dashed.status, cli::kExitOk) << dashed.err;
  EXPECT_TRUE(fs::exists(scratch.path() / "-x" / "VAT-7(17)-1.7TF"));
}

}  // namespace
}  // namespace vat7
