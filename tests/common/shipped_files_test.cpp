// Where the programs look for the files that ship with them: beside themselves (the
// build tree, Windows) or in share/vat7 of their prefix (installed).

#include "common/shipped_files.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

TEST(ShippedFolderTest, BesideTheProgramBeforeTheInstalledPlace) {
  struct Case {
    const char* what;
    bool beside;        // bin/schemas is a folder
    bool besideFile;    // bin/schemas is a file
    bool installed;     // share/vat7/schemas is a folder
    const char* found;  // relative to the prefix
  };
  const Case cases[] = {
      {"build tree: beside only", true, false, false, "bin/schemas"},
      {"installed: share only", false, false, true, "share/vat7/schemas"},
      {"both: the one beside wins", true, false, true, "bin/schemas"},
      {"neither: the place beside, for the report", false, false, false, "bin/schemas"},
      {"a file beside is no folder", false, true, true, "share/vat7/schemas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir prefix;
    const fs::path bin = prefix.path() / "bin";
    fs::create_directories(bin);
    if (c.beside) fs::create_directories(bin / "schemas");
    if (c.besideFile) test::WriteBytes(bin / "schemas", "x");
    if (c.installed) fs::create_directories(prefix.path() / "share" / "vat7" / "schemas");
    EXPECT_EQ(ShippedFolderFor(bin, "schemas"), prefix.path() / c.found);
  }
}

TEST(ShippedFolderTest, EachNameIsLookedUpOnItsOwn) {
  test::TempDir prefix;
  const fs::path bin = prefix.path() / "bin";
  fs::create_directories(bin / "schemas");
  fs::create_directories(prefix.path() / "share" / "vat7" / "forms");
  EXPECT_EQ(ShippedFolderFor(bin, "schemas"), bin / "schemas");
  EXPECT_EQ(ShippedFolderFor(bin, "forms"), prefix.path() / "share" / "vat7" / "forms");
}

TEST(ShippedFolderTest, ProgramFolderHoldsTheRunningProgram) {
  const fs::path folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(folder.is_absolute()) << folder;
  bool holdsThisTest = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    if (entry.path().stem() == "common_test") holdsThisTest = true;
  EXPECT_TRUE(holdsThisTest) << folder;
}

}  // namespace
}  // namespace vat7
