#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/line_reader.h"
#include "fixture.h"

namespace vat7 {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

std::filesystem::path U8(const char8_t* utf8) { return std::filesystem::path(utf8); }

std::vector<std::string> ReadAll(const std::filesystem::path& dir, const std::string& name) {
  LineReader reader;
  std::vector<std::string> lines;
  if (!reader.Open(dir, name)) return lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

TEST(FileNames, SeparatorsOfThePlatformKeepNamesInTheDirectory) {
  // ":" names a drive ("C:x" is relative to drive C's current directory) or an
  // alternate data stream ("x:s") on Windows; elsewhere it is an ordinary character.
  const struct {
    const char* name;
    bool bareOnLinux;
    bool bareOnWindows;
  } cases[] = {
      {"VAT-7-2016-09-00.7TD", true, true},
      {"a/b.7TD", false, false},
      {"a\\b.7TD", false, false},
      {"/b.7TD", false, false},
      {"\\b.7TD", false, false},
      {"\\\\server\\share", false, false},
      {"C:b.7TD", true, false},
      {"b.7TD:stream", true, false},
      {":", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    const bool expected = kWindows ? c.bareOnWindows : c.bareOnLinux;
    EXPECT_EQ(IsBareFileName(c.name), expected) << c.name;
  }
}

TEST(FileNames, TheReaderNeverOpensANameThatIsNotBare) {
  // The file the name would reach if it were opened is there in each case.
  test::TempDir root;
  const auto dir = root.path() / "work";
  std::filesystem::create_directory(dir);
  test::WriteBytes(root.path() / "outside.7TD", "outside\r\n");
  test::WriteBytes(dir / "inside.7TD", "inside\r\n");
  const std::string outside = "outside.7TD";
  for (const std::string& name :
       {"../" + outside, "..\\" + outside, (root.path() / outside).string(), std::string("")}) {
    LineReader reader;
    EXPECT_FALSE(reader.Open(dir, name)) << name;
  }
  EXPECT_EQ(ReadAll(dir, "inside.7TD"), std::vector<std::string>{"inside"});
}

TEST(FileNames, AColonIsAnOrdinaryCharacterOnlyWhereTheFileSystemSaysSo) {
  test::TempDir dir;
  if (kWindows) {
    // Windows cannot even create such a file; the reader refuses before asking.
    LineReader reader;
    EXPECT_FALSE(reader.Open(dir.path(), "a:b.7TD"));
  } else {
    test::WriteBytes(dir.path() / "a:b.7TD", "colon\r\n");
    EXPECT_EQ(ReadAll(dir.path(), "a:b.7TD"), std::vector<std::string>{"colon"});
  }
}

// Every Polish letter, small and capital, in a file name and in the directory's name.
TEST(FileNames, PolishLettersReachTheFileSystemAndComeBackFromIt) {
  test::TempDir root;
  const auto dir = root.path() / U8(u8"Księgowość Żółć");
  std::filesystem::create_directory(dir);
  const auto onDisk = U8(u8"ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ.7TD");
  const std::string name = Cp("ąćęłńóśźż ĄĆĘŁŃÓŚŹŻ.7TD");
  test::WriteBytes(dir / onDisk, "  K_1 = 5\r\n");

  EXPECT_EQ(FilePath(dir, name), dir / onDisk);
  EXPECT_EQ(ReadAll(dir, name), std::vector<std::string>{"  K_1 = 5"});

  std::vector<std::string> listed;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    listed.push_back(NameFromPath(entry.path().filename()));
  EXPECT_EQ(listed, std::vector<std::string>{name});
}

TEST(FileNames, LettersOfANameCompareAsTheFileSystemCompares) {
  // The directory search of the lists must match names the same way; see the list
  // filling's own tests.
  test::TempDir dir;
  test::WriteBytes(dir.path() / "Pod.7QM", "x\r\n");
  const struct {
    const char* name;
    bool found;
  } cases[] = {
      {"Pod.7QM", true},
      {"pod.7qm", kWindows},
      {"POD.7QM", kWindows},
  };
  for (const auto& c : cases) {
    LineReader reader;
    EXPECT_EQ(reader.Open(dir.path(), c.name), c.found) << c.name;
  }
}

// The comparison the directory search of the lists uses must agree with the file system:
// a name it takes for the file's name opens that file, and one it tells apart does not.
TEST(FileNames, NameComparisonAgreesWithTheFileSystem) {
  const struct {
    const char* onDisk;  // UTF-8
    const char* asked;   // UTF-8
    bool equalOnWindows;
  } cases[] = {
      {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-00.7TD", true},
      {"VAT-7-2016-09-00.7TD", "vat-7-2016-09-00.7td", true},
      {"Pod.7QM", "POD.7qm", true},
      {"ŁÓDŹ ŻÓŁĆ.7TD", "łódź żółć.7TD", true},
      {"ĄĘŚŃ.7TD", "ąęśń.7td", true},
      {"VAT-7-2016-09-00.7TD", "VAT-7-2016-09-00.7TF", false},
      {"Lodz.7TD", "Łódź.7TD", false},
      {"A.7TD", "AA.7TD", false},
  };
  for (const auto& c : cases) {
    const std::string onDisk = Cp(c.onDisk);
    const std::string asked = Cp(c.asked);
    const bool equal = FileNameTextEqual(onDisk, asked);
    EXPECT_EQ(equal, kWindows ? c.equalOnWindows : onDisk == asked) << c.asked;
    EXPECT_EQ(FileNameTextEqual(asked, onDisk), equal) << c.asked;
    test::TempDir dir;
    test::WriteBytes(FilePath(dir.path(), onDisk), "x\r\n");
    LineReader reader;
    EXPECT_EQ(reader.Open(dir.path(), asked), equal) << c.onDisk << " asked as " << c.asked;
  }
}

}  // namespace
}  // namespace vat7
