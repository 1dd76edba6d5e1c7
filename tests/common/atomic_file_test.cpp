#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/cp1250.h"
#include "common/files.h"
#include "file_size_limit.h"
#include "fixture.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace vat7 {
namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(AtomicFile, CommitPutsTheWholeContentInPlace) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "out.XML", "old content that is longer than the new one");
  {
    AtomicFile file(dir.path(), "out.XML");
    EXPECT_EQ(file.Temporary().parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(file.Temporary()));
    file.Write("new ");
    file.Write("");
    file.Write(std::string("\0\r\n\xFF", 4));
    // Until the commit the old file is what a reader sees.
    EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), "old content that is longer than the new one");
    file.Commit();
    EXPECT_TRUE(file.Temporary().empty());
  }
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), std::string("new \0\r\n\xFF", 8));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
}

TEST(AtomicFile, CreatesAMissingTargetAndKeepsTheCodePageName) {
  test::TempDir dir;
  const std::string name = Cp("Żółć.XML");
  {
    AtomicFile file(dir.path(), name);
    file.Write("x");
    file.Commit();
  }
  EXPECT_EQ(test::ReadBytes(FilePath(dir.path(), name)), "x");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"\xC5\xBB\xC3\xB3\xC5\x82\xC4\x87.XML"});
}

TEST(AtomicFile, WithoutCommitNothingChanges) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / "out.XML", "old");
  fs::path temporary;
  {
    AtomicFile file(dir.path(), "out.XML");
    temporary = file.Temporary();
    file.Write("new");
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), "old");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
}

TEST(AtomicFile, TwoAtOnceUseTwoTemporaryFiles) {
  test::TempDir dir;
  AtomicFile a(dir.path(), "a.XML");
  AtomicFile b(dir.path(), "a.XML");
  EXPECT_NE(a.Temporary(), b.Temporary());
  a.Write("a");
  b.Write("b");
  a.Commit();
  b.Commit();
  EXPECT_EQ(test::ReadBytes(dir.path() / "a.XML"), "b");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"a.XML"});
}

TEST(AtomicFile, RefusesNamesThatAreNotBare) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "sub");
  for (const std::string_view name : {"sub/x.XML", "sub\\x.XML", "", "/tmp/x.XML", "../x.XML"}) {
    EXPECT_THROW(AtomicFile(dir.path(), name), IoError) << name;
  }
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
}

TEST(AtomicFile, MissingDirectoryIsAnError) {
  test::TempDir dir;
  try {
    AtomicFile file(dir.path() / "gone", "out.XML");
    ADD_FAILURE() << "created";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), Cp("Błąd zapisu pliku \"out.XML\": nie ma katalogu roboczego"));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AtomicFile, FailedReplaceRemovesTheTemporaryFile) {
  test::TempDir dir;
  fs::create_directory(dir.path() / "out.XML");
  test::WriteBytes(dir.path() / "out.XML" / "inside", "kept");
  fs::path temporary;
  try {
    AtomicFile file(dir.path(), "out.XML");
    temporary = file.Temporary();
    file.Write("new");
    file.Commit();
    ADD_FAILURE() << "committed";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), Cp("Błąd zapisu pliku \"out.XML\": w miejscu pliku jest katalog"));
  }
  EXPECT_FALSE(temporary.empty());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML" / "inside"), "kept");
}

#ifndef _WIN32
// A write that fails in Write (more than the stream buffers) and one that fails only when
// the buffer is flushed at the commit: both leave the old file and no temporary one.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
  const struct {
    std::size_t size;
    bool failsInWrite;
  } cases[] = {{1 << 20, true}, {300, false}};
  for (const auto& c : cases) {
    test::TempDir dir;
    test::WriteBytes(dir.path() / "out.XML", "old");
    fs::path temporary;
    std::string message;
    bool failedInWrite = false;
    {
      AtomicFile file(dir.path(), "out.XML");
      temporary = file.Temporary();
      const test::FileSizeLimit limit(100);
      try {
        failedInWrite = true;
        file.Write(std::string(c.size, 'x'));
        failedInWrite = false;
        file.Commit();
      } catch (const IoError& e) {
        message = e.what();
      }
    }
    EXPECT_EQ(failedInWrite, c.failsInWrite) << c.size;
    EXPECT_EQ(message, Cp("Błąd zapisu pliku \"out.XML\": plik za duży")) << c.size;
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), "old");
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
  }
}
#endif

TEST(WriteErrorMessage, NamesTheFileAndTheReason) {
  const struct {
    std::errc error;
    const char* reason;  // UTF-8
  } cases[] = {
      {std::errc::no_space_on_device, "brak miejsca na dysku"},
      {std::errc::permission_denied, "brak uprawnień"},
      {std::errc::operation_not_permitted, "brak uprawnień"},
      {std::errc::is_a_directory, "w miejscu pliku jest katalog"},
      {std::errc::read_only_file_system, "dysk tylko do odczytu"},
      {std::errc::file_too_large, "plik za duży"},
      {std::errc::filename_too_long, "za długa nazwa"},
      {std::errc::no_such_file_or_directory, "nie ma katalogu roboczego"},
      {std::errc::invalid_argument, "niedozwolona nazwa"},
      {std::errc::io_error, "błąd urządzenia"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WriteErrorMessage(Cp("Łąka.XML"), std::make_error_code(c.error)),
              Cp("Błąd zapisu pliku \"Łąka.XML\": ") + Cp(c.reason));
  EXPECT_EQ(WriteErrorMessage("a.XML", std::error_code(static_cast<int>(std::errc::too_many_links),
                                                       std::generic_category())),
            Cp("Błąd zapisu pliku \"a.XML\": błąd systemu nr ") +
                std::to_string(static_cast<int>(std::errc::too_many_links)));
}

}  // namespace
}  // namespace vat7
