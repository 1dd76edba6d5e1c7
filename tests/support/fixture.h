#pragma once
// Test support: a fresh temporary working directory per test, and fixture files written
// the way the bookkeeping side writes them (code page 1250, CR LF).

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vat7::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes bytes exactly as given.
void WriteBytes(const std::filesystem::path& file, std::string_view bytes);

// Writes lines given in UTF-8 source text as code page 1250, each followed by CR LF.
void WriteLines(const std::filesystem::path& file, std::initializer_list<std::string_view> utf8Lines);
void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& utf8Lines);

// Reads a whole file as bytes.
std::string ReadBytes(const std::filesystem::path& file);

// Every run of blanks and line ends as one blank (text a converter such as pdftotext laid
// out in lines and columns, compared as running text).
std::string Collapsed(const std::string& text);

}  // namespace vat7::test
