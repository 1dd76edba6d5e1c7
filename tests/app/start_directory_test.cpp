// "vat7 [DIR]": the working directory the window opens on.

#include "app/start_directory.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

TEST(StartDirectoryTest, TakesDirOrTheCurrentDirectory) {
  test::TempDir scratch;
  const fs::path current = scratch.path() / "current";
  fs::create_directories(current / "ksiegi");
  fs::create_directories(scratch.path() / "Księgi Łódź");
  fs::create_directory_symlink(scratch.path() / "Księgi Łódź", scratch.path() / "link");
  struct Case {
    const char* what;
    QStringList arguments;
    fs::path dir;
  };
  const Case cases[] = {
      {"no argument: the current directory", {}, current},
      {"an absolute DIR", {QString::fromStdString(scratch.path().string())}, scratch.path()},
      {"a relative DIR, taken from the current directory", {"ksiegi"}, current / "ksiegi"},
      {"a DIR with Polish letters and a blank",
       {QString::fromStdString((scratch.path() / "Księgi Łódź").string())},
       scratch.path() / "Księgi Łódź"},
      {"a link to a directory",
       {QString::fromStdString((scratch.path() / "link").string())},
       scratch.path() / "link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartDirectory start = StartDirectoryFromArguments(c.arguments, current);
    EXPECT_EQ(start.error.toStdString(), "");
    EXPECT_EQ(start.dir, c.dir);
  }
}

TEST(StartDirectoryTest, RefusesWhatIsNoDirectory) {
  test::TempDir scratch;
  const fs::path file = scratch.path() / "VAT.7QM";
  test::WriteBytes(file, "");
  fs::create_symlink(scratch.path() / "nowhere", scratch.path() / "dangling");
  struct Case {
    const char* what;
    QStringList arguments;
    const char* error;
  };
  const QString fileArg = QString::fromStdString(file.string());
  const QString absent = QString::fromStdString((scratch.path() / "absent").string());
  const QString dangling = QString::fromStdString((scratch.path() / "dangling").string());
  const QString dir = QString::fromStdString(scratch.path().string());
  const Case cases[] = {
      {"a file", {fileArg}, "nie jest folderem"},
      {"nothing there", {absent}, "Nie ma folderu"},
      {"a link that leads nowhere", {dangling}, "Nie ma folderu"},
      {"an empty name", {""}, "Pusta nazwa folderu"},
      {"two directories", {dir, dir}, "Za dużo argumentów"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartDirectory start = StartDirectoryFromArguments(c.arguments, scratch.path());
    EXPECT_TRUE(start.error.contains(QString::fromUtf8(c.error))) << start.error.toStdString();
    if (c.arguments.size() == 1 && !c.arguments.front().isEmpty()) {
      EXPECT_TRUE(start.error.contains(c.arguments.front())) << "the message names what was given";
    }
  }
}

}  // namespace
}  // namespace vat7
