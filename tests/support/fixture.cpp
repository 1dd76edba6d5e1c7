/*
 * Makes and removes the temporary directories that tests work in, and moves fixture files to and
 * from disk as raw bytes. Both WriteLines overloads end in WriteBytes, whose binary mode keeps
 * each CR LF as written. Failing to create or write throws, while cleanup ignores its errors.
 */
#include "fixture.h"

#include <atomic>
#include <fstream>
#include <random>
#include <stdexcept>

#include "common/cp1250.h"

namespace vat7::test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device random;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("vat7-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
    // False means the name already exists, so another is tried; other failures throw at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests may take permissions away; give them back so that everything can go.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Must come before the increment, which is the step that opens a directory just visited.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                               ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write fixture " + file.string());
}

void WriteLines(const std::filesystem::path& file, const std::vector<std::string>& utf8Lines) {
  std::string bytes;
  for (const auto& line : utf8Lines) {
    bytes += Cp(line);
    bytes += "\r\n";
  }
  WriteBytes(file, bytes);
}

void WriteLines(const std::filesystem::path& file, std::initializer_list<std::string_view> utf8Lines) {
  WriteLines(file, std::vector<std::string>(utf8Lines.begin(), utf8Lines.end()));
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened reads as an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Collapsed(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
    // Leading blanks vanish, but a trailing run leaves one: " a \r\n b\n" becomes "a b ".
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  return out;
}

}  // namespace vat7::test
