// "vat7 [DIR]": the working directory the window opens on.

#include "app/start_directory.h"

#include <gtest/gtest.h>

#include <vector>

#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// A path as the program receives it among its arguments, every letter kept.
QString Argument(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

// Links need a privilege on Windows (and wine makes none): where one cannot be made, the
// cases that need it are left out.
bool Linked(const fs::path& target, const fs::path& link, bool directory) {
  std::error_code error;
  if (directory) {
    // The overload that takes an error code does not throw, so a refused link comes back as false
    // and the caller drops the case.
    fs::create_directory_symlink(target, link, error);
  } else {
    fs::create_symlink(target, link, error);
  }
  return !error;
}

// The current directory is passed in as an argument, so the relative case resolves "ksiegi"
// against `current` without the test changing the process's own directory.
TEST(StartDirectoryTest, TakesDirOrTheCurrentDirectory) {
  test::TempDir scratch;
  const fs::path current = scratch.path() / "current";
  fs::create_directories(current / "ksiegi");
  const fs::path polish = scratch.path() / fs::path(u8"Księgi Łódź");
  fs::create_directories(polish);
  const bool linked = Linked(polish, scratch.path() / "link", true);
  struct Case {
    const char* what;
    QStringList arguments;
    fs::path dir;
  };
  std::vector<Case> cases = {
      {"no argument: the current directory", {}, current},
      {"an absolute DIR", {Argument(scratch.path())}, scratch.path()},
      {"a relative DIR, taken from the current directory", {"ksiegi"}, current / "ksiegi"},
      {"a DIR with Polish letters and a blank", {Argument(polish)}, polish},
  };
  // The expected directory is the path of the link, not `polish`, which it points to: the result
  // must keep the name the user gave.
  if (linked)
    cases.push_back({"a link to a directory", {Argument(scratch.path() / "link")}, scratch.path() / "link"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartDirectory start = StartDirectoryFromArguments(c.arguments, current);
    // An empty error text means success. Comparing as std::string lets a failure print the message
    // in readable form.
    EXPECT_EQ(start.error.toStdString(), "");
    EXPECT_EQ(start.dir, c.dir);
  }
}

TEST(StartDirectoryTest, RefusesWhatIsNoDirectory) {
  test::TempDir scratch;
  const fs::path file = scratch.path() / "VAT.7QM";
  test::WriteBytes(file, "");
  // A link can be made to a target that does not exist. "nowhere" is not created, so the link
  // itself is there while following it finds nothing.
  const bool linked = Linked(scratch.path() / "nowhere", scratch.path() / "dangling", false);
  struct Case {
    const char* what;
    QStringList arguments;
    const char* error;
  };
  const QString dir = Argument(scratch.path());
  std::vector<Case> cases = {
      {"a file", {Argument(file)}, "nie jest folderem"},
      {"nothing there", {Argument(scratch.path() / "absent")}, "Nie ma folderu"},
      {"an empty name", {""}, "Pusta nazwa folderu"},
      {"two directories", {dir, dir}, "Za dużo argumentów"},
  };
  if (linked)
    cases.push_back({"a link that leads nowhere", {Argument(scratch.path() / "dangling")}, "Nie ma folderu"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const StartDirectory start = StartDirectoryFromArguments(c.arguments, scratch.path());
    // The table holds a characteristic part of each message, so the rest of the wording may change
    // without touching the test.
    EXPECT_TRUE(start.error.contains(QString::fromUtf8(c.error))) << start.error.toStdString();
    // The two excluded cases have no single name to look for: one passes two arguments, and the
    // empty string is contained in any text, so the check would prove nothing.
    if (c.arguments.size() == 1 && !c.arguments.front().isEmpty()) {
      EXPECT_TRUE(start.error.contains(c.arguments.front())) << "the message names what was given";
    }
  }
}

}  // namespace
}  // namespace vat7
