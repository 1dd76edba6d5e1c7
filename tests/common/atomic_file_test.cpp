/*
 * Checks that a file is replaced as a whole or not at all. `AtomicFile` writes to a temporary file
 * in the target's directory, `Commit` moves it over the target, and leaving the scope without a
 * commit removes it. `RemoveStaleTemporaryFiles` clears what an interrupted run left behind, going
 * by name, age and kind of entry. Failures carry a message in code page 1250 that names the file
 * and the reason. The tests compare the whole directory listing, so a forgotten temporary file
 * shows up as well as a missing target.
 */
#include "common/atomic_file.h"

#include <gtest/gtest.h>

#include <chrono>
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

// Gives the names directly inside the directory, without going into subdirectories. A set is used
// because the order of a directory iteration is unspecified.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

TEST(AtomicFile, CommitPutsTheWholeContentInPlace) {
  test::TempDir dir;
  // The old content is longer on purpose: writing over it in place would leave its tail behind.
  test::WriteBytes(dir.path() / "out.XML", "old content that is longer than the new one");
  {
    AtomicFile file(dir.path(), "out.XML");
    // The temporary file has to be in the target's own directory, because a rename cannot replace
    // a file across file systems.
    EXPECT_EQ(file.Temporary().parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(file.Temporary()));
    file.Write("new ");
    file.Write("");
    // The length is given because the text starts with a zero byte, which would otherwise end it.
    // The bytes also show that line ends are not translated.
    file.Write(std::string("\0\r\n\xFF", 4));
    // Until the commit the old file is what a reader sees.
    EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), "old content that is longer than the new one");
    file.Commit();
    // After the commit there is no temporary path left to clean up.
    EXPECT_TRUE(file.Temporary().empty());
  }
  // Four bytes from the first write, none from the second and four from the third make 8.
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), std::string("new \0\r\n\xFF", 8));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
}

TEST(AtomicFile, CreatesAMissingTargetAndKeepsTheCodePageName) {
  test::TempDir dir;
  // The class takes the name in code page 1250, while the listing below expects the same name on
  // disk in UTF-8.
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
    // The path is copied out now because the object is gone when the check is made.
    temporary = file.Temporary();
    file.Write("new");
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML"), "old");
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
}

TEST(AtomicFile, TwoAtOnceUseTwoTemporaryFiles) {
  // Both objects have the same target. Separate temporary names keep their contents from mixing,
  // and the later commit wins.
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
  // Both kinds of slash are refused on every platform, as are an empty name, an absolute path and
  // a step to the parent.
  for (const std::string_view name : {"sub/x.XML", "sub\\x.XML", "", "/tmp/x.XML", "../x.XML"}) {
    EXPECT_THROW(AtomicFile(dir.path(), name), IoError) << name;
  }
  // The refusal comes without a trace: no temporary file is left, neither here nor in the
  // subdirectory.
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir.path() / "sub"));
}

TEST(AtomicFile, MissingDirectoryIsAnError) {
  test::TempDir dir;
  try {
    // The constructor already opens the temporary file, so a missing directory is found before
    // anything is written.
    AtomicFile file(dir.path() / "gone", "out.XML");
    ADD_FAILURE() << "created";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), Cp("Błąd zapisu pliku \"out.XML\": nie ma katalogu roboczego"));
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AtomicFile, FailedReplaceRemovesTheTemporaryFile) {
  test::TempDir dir;
  // A directory in the target's place makes the final replacement fail after the writing has gone
  // well. The file inside shows that the directory is not emptied to make room.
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
  // An empty path does not exist either, so the next check would prove nothing if the name had not
  // been taken.
  EXPECT_FALSE(temporary.empty());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"out.XML"});
  EXPECT_EQ(test::ReadBytes(dir.path() / "out.XML" / "inside"), "kept");
}

#ifndef _WIN32
// A write that fails in Write (more than the stream buffers) and one that fails only when
// the buffer is flushed at the commit: both leave the old file and no temporary one.
TEST(AtomicFile, FailedWriteKeepsTheOldFile) {
  // Both sizes exceed the limit of 100 bytes. 1 << 20 bytes overflow the stream's buffer and fail
  // in `Write`, while 300 bytes fit into it and fail at the commit.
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
      // Declared after the file, so the limit covers the writes and is lifted before the file
      // object is destroyed and before the next case writes its old file.
      const test::FileSizeLimit limit(100);
      try {
        // Set before the call and cleared after it, so the flag stays true just when `Write`
        // itself throws.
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

// Ages are given against one fixed "now": two seconds either side of the hour decide.
TEST(StaleTemporaryFiles, OnlyTheirOwnPatternOlderThanAnHourIsRemoved) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  test::TempDir dir;
  const fs::file_time_type now = fs::file_time_type::clock::now();
  // Writes the file first and sets its time afterwards, as writing would renew the time. A
  // negative age puts the time after `now`.
  const auto lay = [&](const std::string& name, fs::file_time_type::duration age) {
    test::WriteBytes(dir.path() / name, "partial");
    fs::last_write_time(dir.path() / name, now - age);
  };
  // The pattern is `~vat7-`, eight lower-case hex digits and `.tmp`. Three entries both match it
  // and are over an hour old: 61 minutes, 400 days, and the hour plus two seconds. The others miss
  // by age or by one detail of the name.
  const struct {
    const char* name;
    seconds age;
    bool removed;
  } cases[] = {
      {"~vat7-0123abcd.tmp", minutes(61), true},
      {"~vat7-ffffffff.tmp", minutes(60 * 24 * 400), true},
      {"~vat7-00000000.tmp", minutes(60) - seconds(2), false},
      {"~vat7-00000001.tmp", minutes(60) + seconds(2), true},
      {"~vat7-0123abce.tmp", minutes(59), false},
      {"~vat7-0123abcf.tmp", minutes(-60 * 24), false},  // written "tomorrow" (a clock set wrong)
      // Names that nearly match, all old.
      {"~vat7-0123abc.tmp", minutes(120), false},
      {"~vat7-0123abcde.tmp", minutes(120), false},
#ifndef _WIN32  // names that differ in case only are one file on Windows
      {"~vat7-0123ABCD.tmp", minutes(120), false},
      {"~VAT7-0123abcd.tmp", minutes(120), false},
      {"~vat7-0123abcd.TMP", minutes(120), false},
#endif
      {"~vat7-0123abcg.tmp", minutes(120), false},
      {"~vat7-0123abc .tmp", minutes(120), false},
      {"~vat7-0123abcd.tmp~", minutes(120), false},
      {"~vat7-0123abcd.tm", minutes(120), false},
      {"vat7-0123abcd.tmp", minutes(120), false},
      {"x~vat7-0123abcd.tmp", minutes(120), false},
      {"~vat7-0123abcd.tmp.XML", minutes(120), false},
      {"VAT-7(17)-2016-09-00.XML", minutes(120), false},
      {"VAT.7QM", minutes(120), false},
  };
  std::set<std::string> kept;
  for (const auto& c : cases) {
    lay(c.name, c.age);
    if (!c.removed) kept.insert(c.name);
  }
  // A directory of the pattern, with a file inside, and old.
  fs::create_directory(dir.path() / "~vat7-aaaaaaaa.tmp");
  // Creating the inner file renews the directory's time, so the directory is aged after it.
  lay("~vat7-aaaaaaaa.tmp/~vat7-bbbbbbbb.tmp", minutes(120));
  std::error_code ignored;  // Windows' C library cannot set a directory's time
  fs::last_write_time(dir.path() / "~vat7-aaaaaaaa.tmp", now - minutes(120), ignored);
  kept.insert("~vat7-aaaaaaaa.tmp");

  // The 3 are the removed cases of the table. The inner file matches and is old, yet stays,
  // because the clean-up does not go into directories.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path(), now), 3);
  EXPECT_EQ(Listing(dir.path()), kept);
  EXPECT_EQ(test::ReadBytes(dir.path() / "~vat7-aaaaaaaa.tmp" / "~vat7-bbbbbbbb.tmp"), "partial");
  // Nothing more the second time.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path(), now), 0);
  EXPECT_EQ(Listing(dir.path()), kept);
}

TEST(StaleTemporaryFiles, TheNameIsExactlyWhatAReplacementGivesItsTemporaryFile) {
  test::TempDir dir;
  fs::path temporary;
  {
    AtomicFile file(dir.path(), "out.XML");
    temporary = file.Temporary();
    // Ties the two halves together: if the naming in `AtomicFile` changes and the pattern does
    // not, leftovers would stay for good.
    EXPECT_TRUE(IsTemporaryFileName(temporary.filename().string())) << temporary;
    // A file of a replacement still at work is young, and stays.
    EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 0);
    EXPECT_TRUE(fs::exists(temporary));
    // Seen two hours later it is litter; Windows removes no file that its writer still
    // holds open, and it stays there without an error.
    const int removed =
        RemoveStaleTemporaryFiles(dir.path(), fs::file_time_type::clock::now() + std::chrono::hours(2));
#ifdef _WIN32
    // The open file cannot be deleted, so it is left out of the count.
    EXPECT_EQ(removed, 0);
    EXPECT_TRUE(fs::exists(temporary));
#else
    EXPECT_EQ(removed, 1);
    EXPECT_FALSE(fs::exists(temporary));
#endif
  }
  // Left behind, closed, and old: removed on every platform.
  test::WriteBytes(temporary, "partial");
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path(), fs::file_time_type::clock::now() + std::chrono::hours(2)),
            1);
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{});
}

TEST(StaleTemporaryFiles, ADirectoryThatCannotBeListedIsNoError) {
  test::TempDir dir;
  // The clean-up answers 0 instead of throwing, both for a missing directory and for a path that
  // is a plain file.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path() / "absent"), 0);
  test::WriteBytes(dir.path() / "file", "x");
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path() / "file"), 0);
  EXPECT_EQ(test::ReadBytes(dir.path() / "file"), "x");
}

#ifndef _WIN32
TEST(StaleTemporaryFiles, ALinkOfThePatternAndWhatItPointsToStay) {
  test::TempDir dir;
  test::TempDir elsewhere;
  const fs::file_time_type old = fs::file_time_type::clock::now() - std::chrono::hours(3);
  // The target has a matching name and is old, so a clean-up that followed the link would find
  // every condition met.
  const fs::path target = elsewhere.path() / "~vat7-12345678.tmp";
  test::WriteBytes(target, "someone else's");
  fs::last_write_time(target, old);
  fs::create_symlink(target, dir.path() / "~vat7-12345678.tmp");
  // A dangling one too.
  fs::create_symlink(elsewhere.path() / "none", dir.path() / "~vat7-87654321.tmp");
  // The links themselves were made just now. The checks below cover both them and the target's
  // content.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.path()), 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "~vat7-12345678.tmp"));
  EXPECT_TRUE(fs::is_symlink(dir.path() / "~vat7-87654321.tmp"));
  EXPECT_EQ(test::ReadBytes(target), "someone else's");
}
#endif

TEST(WriteErrorMessage, NamesTheFileAndTheReason) {
  // Reasons are kept in UTF-8 for reading and converted by `Cp` for the comparison. Two errors,
  // `permission_denied` and `operation_not_permitted`, share one text.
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
  // Our own error for the read-only attribute, never taken for the system's error of
  // the same number.
  EXPECT_EQ(WriteErrorMessage(Cp("Łąka.XML"), ReadOnlyFileError()),
            Cp("Błąd zapisu pliku \"Łąka.XML\": plik tylko do odczytu"));
  EXPECT_NE(ReadOnlyFileError(), std::errc::operation_not_permitted);
  // The number is the same and the category differs, so the two codes must compare unequal.
  EXPECT_NE(ReadOnlyFileError(), std::error_code(ReadOnlyFileError().value(), std::generic_category()));
  // An error without a text of its own is reported by number. The expected number is taken from
  // `std::errc`, as its value depends on the platform.
  EXPECT_EQ(WriteErrorMessage("a.XML", std::error_code(static_cast<int>(std::errc::too_many_links),
                                                       std::generic_category())),
            Cp("Błąd zapisu pliku \"a.XML\": błąd systemu nr ") +
                std::to_string(static_cast<int>(std::errc::too_many_links)));
}

}  // namespace
}  // namespace vat7
