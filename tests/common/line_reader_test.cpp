#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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

TEST(LineReader, WhatCannotBeOpened) {
  test::TempDir dir;
  std::filesystem::create_directory(dir.path() / "adir");
  test::WriteBytes(dir.path() / "f.txt", "x\r\n");
  LineReader reader;
  EXPECT_FALSE(reader.Open(dir.path(), "absent.txt"));
  EXPECT_FALSE(reader.Open(dir.path(), "adir"));
  EXPECT_FALSE(reader.Open(dir.path(), "../f.txt"));
  EXPECT_FALSE(reader.Open(dir.path() / "adir", "..\\f.txt"));
  EXPECT_FALSE(reader.Open(dir.path(), ""));
  EXPECT_TRUE(reader.Open(dir.path(), "f.txt"));
}

#ifndef _WIN32
TEST(LineReader, ANamedPipeIsNotAnInputFileAndDoesNotBlock) {
  test::TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "Pod.7QM").c_str(), 0600), 0);
  LineReader reader;
  EXPECT_FALSE(reader.Open(dir.path(), "Pod.7QM"));
}

TEST(LineReader, AReadErrorAfterOpeningIsAnIoErrorNamingTheFile) {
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
    EXPECT_NE(std::string(e.what()).find("\"VAT.7QM\""), std::string::npos) << e.what();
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
