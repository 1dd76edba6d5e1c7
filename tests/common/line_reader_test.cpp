#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#endif

#include "common/cp1250.h"
#include "common/files.h"
#include "common/line_reader.h"
#include "fixture.h"

namespace vat7 {
namespace {

std::vector<std::string> ReadAll(const std::filesystem::path& dir, const std::string& name,
                                 std::size_t bufferSize = LineReader::kDefaultBufferSize) {
  LineReader reader(bufferSize);
  EXPECT_TRUE(reader.Open(dir, name));
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

TEST(LineReader, LineRules) {
  using Lines = std::vector<std::string>;
  const struct {
    const char* what;
    std::string bytes;
    Lines expected;
  } cases[] = {
      {"CR LF ends a line", "ab\r\ncd\r\n", Lines{"ab", "cd"}},
      {"CR alone ends a line", "ab\rcd\r", Lines{"ab", "cd"}},
      {"LF alone stays in the line", "ab\ncd\r\n", Lines{"ab\ncd"}},
      {"last line without an end", "ab\r\ncd", Lines{"ab", "cd"}},
      {"empty file has no line", "", Lines{}},
      {"empty lines count", "\r\n\r\n", Lines{"", ""}},
      {"CR CR LF: an empty line between", "a\r\r\nb", Lines{"a", "", "b"}},
      {"byte 26 ends the file",
       std::string("ab\r\ncd\x1A"
                   "ef\r\ngh\r\n"),
       Lines{"ab", "cd"}},
      {"byte 26 at the start",
       std::string("\x1A"
                   "ab\r\n"),
       Lines{}},
      {"byte 26 after a line end", std::string("ab\r\n\x1A"), Lines{"ab"}},
      {"only CRs", "\r\r\r", Lines{"", "", ""}},
      {"only LFs", "\n\n\n", Lines{"\n\n\n"}},
      {"NUL bytes stay", std::string("a\0b\r\n", 5), Lines{std::string("a\0b", 3)}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    test::WriteBytes(dir.path() / "f.txt", c.bytes);
    // Small buffers put every line end, CR LF pair and byte 26 on a buffer edge somewhere.
    for (const std::size_t bufferSize :
         {LineReader::kDefaultBufferSize, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
      EXPECT_EQ(ReadAll(dir.path(), "f.txt", bufferSize), c.expected) << c.what << ", buffer " << bufferSize;
    }
  }
}

TEST(LineReader, KeepsThe250FirstBytesAndReadsTheNextLineNormally) {
  test::TempDir dir;
  const std::string longLine = std::string(250, 'a') + std::string(150, 'b');
  test::WriteBytes(dir.path() / "f.txt", longLine + "\r\nnext\r\n");
  EXPECT_EQ(ReadAll(dir.path(), "f.txt"), (std::vector<std::string>{std::string(250, 'a'), "next"}));
}

TEST(LineReader, LinesAcrossTheReadBufferAreWhole) {
  // Lines placed so that CR, LF and the cut fall on and around the 256 KiB buffer edge.
  const std::size_t edge = 256 * 1024;
  for (const std::size_t firstLength : {edge - 2, edge - 1, edge, edge + 1, edge - 100}) {
    test::TempDir dir;
    std::string bytes(firstLength - 5, 'x');
    bytes += "tail5\r\nsecond line\r\n";
    test::WriteBytes(dir.path() / "f.txt", bytes);
    const auto lines = ReadAll(dir.path(), "f.txt");
    ASSERT_EQ(lines.size(), 2u) << firstLength;
    EXPECT_EQ(lines[0], std::string(250, 'x')) << firstLength;
    EXPECT_EQ(lines[1], "second line") << firstLength;
  }
  // Short lines: a CR as the buffer's last byte, its LF in the next read.
  test::TempDir dir;
  std::string bytes;
  while (bytes.size() < edge - 10) bytes += "line\r\n";
  bytes.resize(edge - 10);
  bytes += "123456789\r\nafter\r\n";
  test::WriteBytes(dir.path() / "f.txt", bytes);
  const auto lines = ReadAll(dir.path(), "f.txt");
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "after");
  EXPECT_NE(lines[lines.size() - 2].find("123456789"), std::string::npos);
}

// Missing: nothing under the name, a directory there, or a name that is not bare.
TEST(LineReader, WhatIsMissing) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "adir");
  test::WriteBytes(dir.path() / "f.txt", "x\r\n");
  LineReader reader;
  EXPECT_FALSE(reader.Open(dir.path(), "absent.txt"));
  EXPECT_FALSE(reader.Open(dir.path(), "adir"));
  EXPECT_FALSE(reader.Open(dir.path() / "absent", "f.txt"));  // no working directory
  EXPECT_FALSE(reader.Open(dir.path() / "f.txt", "x"));       // a file where a directory belongs
  EXPECT_FALSE(reader.Open(dir.path(), "../f.txt"));
  EXPECT_FALSE(reader.Open(dir.path() / "adir", "..\\f.txt"));
  EXPECT_FALSE(reader.Open(dir.path(), ""));
  EXPECT_TRUE(reader.Open(dir.path(), "f.txt"));
}

#ifndef _WIN32
TEST(LineReader, NoRegularFileUnderTheNameIsMissingAndDoesNotBlock) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "Pod.7QM").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/null", dir.path() / "VAT.7QM");
  // A socket cannot be opened at all (ENXIO); it is no file to read either.
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = (dir.path() / "s.7TD").string();
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
  const bool bound = bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  LineReader reader;
  EXPECT_FALSE(reader.Open(dir.path(), "Pod.7QM"));
  EXPECT_FALSE(reader.Open(dir.path(), "VAT.7QM"));
  if (bound) {
    EXPECT_FALSE(reader.Open(dir.path(), "s.7TD"));
  }
  close(sock);
}

// Leaves this process no free file descriptor, for as long as it lives.
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_NOFILE, &limit);
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
  }
  ~NoFreeDescriptor() {
    for (const int fd : held_) close(fd);
    setrlimit(RLIMIT_NOFILE, &previous_);
  }

 private:
  rlimit previous_{};
  std::vector<int> held_;
};

// A file that is there but cannot be opened is no missing file: the error names the file
// and the reason. (Root opens files whatever their permissions, so only what root cannot
// open is here; the other reasons are tested by injecting the kernel's answer.)
TEST(LineReader, AFileThatIsThereButCannotBeOpenedIsAnIoError) {
  const struct {
    const char* what;
    const char* name;
    std::function<void(const std::filesystem::path&)> lay;
    bool noFreeDescriptor;
    const char* reason;  // UTF-8
  } cases[] = {
      {"a link that points at itself", "VAT.7QM",
       [](const std::filesystem::path& d) { std::filesystem::create_symlink("VAT.7QM", d / "VAT.7QM"); },
       false, "zapętlone dowiązania"},
      {"too many open files", "Pod.7QM",
       [](const std::filesystem::path& d) { test::WriteBytes(d / "Pod.7QM", "  NIP = 1\r\n"); }, true,
       "za dużo otwartych plików"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    c.lay(dir.path());
    LineReader reader;
    try {
      std::optional<NoFreeDescriptor> full;
      if (c.noFreeDescriptor) full.emplace();
      reader.Open(dir.path(), c.name);
      ADD_FAILURE() << "opened or missing";
    } catch (const IoError& e) {
      EXPECT_EQ(e.what(), Cp("Błąd odczytu pliku \"") + c.name + "\": " + Cp(c.reason));
    }
    // Once the cause is gone, the same reader opens the file.
    if (c.noFreeDescriptor) {
      EXPECT_TRUE(reader.Open(dir.path(), c.name));
    }
  }
}

TEST(LineReader, AReadErrorAfterOpeningIsAnIoErrorNamingTheFileAndTheReason) {
  // /proc/self/mem opens as a regular file, but reading at offset 0 fails (EIO).
  test::TempDir dir;
  std::error_code ec;
  std::filesystem::create_symlink("/proc/self/mem", dir.path() / "VAT.7QM", ec);
  LineReader reader;
  if (ec || !reader.Open(dir.path(), "VAT.7QM")) GTEST_SKIP() << "no /proc/self/mem here";
  std::string line;
  try {
    reader.Next(line);
    FAIL() << "reading did not fail";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), Cp("Błąd odczytu pliku \"VAT.7QM\": błąd wejścia/wyjścia"));
  }
}
#endif

TEST(LineReader, NamesWithPolishLettersReachTheFileSystemAsUtf8) {
  test::TempDir dir;
  test::WriteBytes(dir.path() / std::filesystem::u8path("Łódź.7QM"), "x\r\n");
  LineReader reader;
  EXPECT_TRUE(reader.Open(dir.path(),
                          "\xA3\xF3"
                          "d\x9F.7QM"));
}

}  // namespace
}  // namespace vat7
