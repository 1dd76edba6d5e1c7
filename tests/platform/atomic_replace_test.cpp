#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "fixture.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vat7 {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(NameFromPath(entry.path().filename()));
  return names;
}

// Replaces name in dir with content; the error message, or an empty text on success.
std::string Replace(const fs::path& dir, const std::string& name, const std::string& content) {
  try {
    AtomicFile file(dir, name);
    file.Write(content);
    file.Commit();
  } catch (const IoError& e) {
    return e.what();
  }
  return "";
}

// Whatever the platform decides in these situations, the result is whole: either no
// error and the new content, or an error that names the file and the old content (or
// the directory in the file's place) untouched; never a temporary file left behind.
TEST(AtomicReplace, EveryOutcomeIsTheWholeNewFileOrAnErrorAndTheOldOne) {
  const std::string name = "VAT-7(17)-2016-09-00.XML";
  const struct {
    const char* what;
    void (*prepare)(const fs::path& target);
    bool mustFail;
  } cases[] = {
      // Linux renames over a file whatever its own permissions; Windows refuses a
      // read-only file (wine, run as root, does not).
      {"read-only target",
       [](const fs::path& target) {
         test::WriteBytes(target, "old");
         fs::permissions(target, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       false},
      {"directory in the target's place",
       [](const fs::path& target) {
         fs::create_directory(target);
         test::WriteBytes(target / "inside", "kept");
       },
       true},
      {"plain target", [](const fs::path& target) { test::WriteBytes(target, "old"); }, false},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path target = dir.path() / name;
    c.prepare(target);
    const std::string message = Replace(dir.path(), name, "new\r\n");
    if (message.empty()) {
      EXPECT_FALSE(c.mustFail) << c.what;
      EXPECT_EQ(test::ReadBytes(target), "new\r\n") << c.what;
    } else {
      EXPECT_EQ(message.rfind(Cp("Błąd zapisu pliku \"") + name + "\": ", 0), 0u)
          << c.what << ": " << message;
      if (fs::is_directory(target)) {
        EXPECT_EQ(test::ReadBytes(target / "inside"), "kept") << c.what;
      } else {
        EXPECT_EQ(test::ReadBytes(target), "old") << c.what;
      }
    }
    EXPECT_EQ(Listing(dir.path()), std::set<std::string>{name}) << c.what;
  }
}

TEST(AtomicReplace, ATargetOpenElsewhereIsReplacedWholeOrNotAtAll) {
  test::TempDir dir;
  const fs::path target = dir.path() / "VAT-7(16)-2016-09-00.XML";
  test::WriteBytes(target, "old content");
#ifdef _WIN32
  // Another program reading the file without sharing it for deletion, as most do:
  // Windows cannot replace it, and the file stays as it was.
  const HANDLE other = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  const std::string message = Replace(dir.path(), "VAT-7(16)-2016-09-00.XML", "new");
  CloseHandle(other);
  EXPECT_EQ(message, Cp("Błąd zapisu pliku \"VAT-7(16)-2016-09-00.XML\": plik otwarty w innym programie"));
  EXPECT_EQ(test::ReadBytes(target), "old content");
#else
  // A reader that opened the old file goes on reading the old file whole.
  std::ifstream other(target, std::ios::binary);
  ASSERT_TRUE(other.is_open());
  EXPECT_EQ(Replace(dir.path(), "VAT-7(16)-2016-09-00.XML", "new"), "");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), std::istreambuf_iterator<char>()),
            "old content");
  EXPECT_EQ(test::ReadBytes(target), "new");
#endif
  EXPECT_EQ(Listing(dir.path()), std::set<std::string>{"VAT-7(16)-2016-09-00.XML"});
}

// Windows refuses a replacement with "access denied" for several causes; the cause is
// read from the target. Linux names its causes itself, and the refusal passes as given.
TEST(AtomicReplace, TheCauseOfARefusalIsFoundFromTheTarget) {
  const std::error_code denied = std::make_error_code(std::errc::permission_denied);
  [[maybe_unused]] const std::error_code busy = std::make_error_code(std::errc::device_or_resource_busy);
  const std::error_code directory = std::make_error_code(std::errc::is_a_directory);
  const struct {
    const char* what;
    void (*prepare)(const fs::path& target);
    std::error_code onWindows;
  } cases[] = {
      {"plain file", [](const fs::path& target) { test::WriteBytes(target, "old"); }, denied},
      {"no file", [](const fs::path&) {}, denied},
      {"directory", [](const fs::path& target) { fs::create_directory(target); }, directory},
#ifdef _WIN32
      {"read-only attribute",
       [](const fs::path& target) {
         test::WriteBytes(target, "old");
         ASSERT_TRUE(SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY));
       },
       ReadOnlyFileError()},
#endif
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const fs::path target = dir.path() / "VAT-7(17)-2016-09-00.XML";
    c.prepare(target);
    EXPECT_EQ(ReplaceRefusalCause(target, denied), kWindows ? c.onWindows : denied) << c.what;
#ifdef _WIN32
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);  // so that the folder can go
#endif
  }
#ifdef _WIN32
  // Held by a program without any sharing, or sharing all but deletion: busy. Shared for
  // deletion too, the file does not stop a replacement, and the refusal stays as given.
  const struct {
    const char* what;
    DWORD share;
    std::error_code cause;
  } holders[] = {
      {"no sharing", 0, busy},
      {"reading and writing shared", FILE_SHARE_READ | FILE_SHARE_WRITE, busy},
      {"everything shared", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, denied},
  };
  for (const auto& h : holders) {
    test::TempDir dir;
    const fs::path target = dir.path() / "VAT-7(17)-2016-09-00.XML";
    test::WriteBytes(target, "old");
    const HANDLE other = CreateFileW(target.c_str(), GENERIC_READ, h.share, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE) << h.what;
    EXPECT_EQ(ReplaceRefusalCause(target, denied), h.cause) << h.what;
    // Held and read-only: the program that holds it is the cause to remove first.
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_READONLY);
    if (h.cause == busy) {
      EXPECT_EQ(ReplaceRefusalCause(target, denied), busy) << h.what;
    }
    SetFileAttributesW(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    CloseHandle(other);
    EXPECT_EQ(test::ReadBytes(target), "old") << h.what;
  }
#endif
}

TEST(AtomicReplace, CharactersWindowsRefusesInNamesGiveAnErrorAndNoFile) {
  // List values come from file contents and may hold anything; on Windows these
  // characters cannot stand in a name at all.
  for (const std::string name :
       {"VAT-7(17)-2<0-09-00.XML", "VAT-7(17)-2016-0>-00.XML", "VAT-7(17)-2016-\"9-00.XML",
        "VAT-7(17)-2016-09-0|.XML", "VAT-7(17)-2016-09-0?.XML", "VAT-7(17)-2016-09-0*.XML"}) {
    test::TempDir dir;
    const std::string message = Replace(dir.path(), name, "new");
    if (kWindows) {
      EXPECT_EQ(message, Cp("Błąd zapisu pliku \"") + name + Cp("\": niedozwolona nazwa")) << name;
      EXPECT_EQ(Listing(dir.path()), std::set<std::string>{}) << name;
    } else {
      EXPECT_EQ(message, "") << name;
      EXPECT_EQ(Listing(dir.path()), std::set<std::string>{name}) << name;
    }
  }
}

TEST(AtomicReplace, BytesArriveExactlyWithoutLineEndTranslation) {
  test::TempDir dir;
  const std::string content = std::string("a\r\nb\nc\rd\x1A\r\n\0\xFF", 14);
  EXPECT_EQ(Replace(dir.path(), Cp("Żółw.XML"), content), "");
  EXPECT_EQ(test::ReadBytes(dir.path() / fs::path(u8"Żółw.XML")), content);
}

TEST(AtomicReplace, AFileHeldByAnotherProgramIsNamedSoInTheMessage) {
  // What Windows reports when another program holds the file without sharing it.
  for (const std::errc error : {std::errc::device_or_resource_busy, std::errc::text_file_busy})
    EXPECT_EQ(WriteErrorMessage(Cp("Łąka.XML"), std::make_error_code(error)),
              Cp("Błąd zapisu pliku \"Łąka.XML\": plik otwarty w innym programie"));
}

}  // namespace
}  // namespace vat7
