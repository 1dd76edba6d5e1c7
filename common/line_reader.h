#pragma once
// The one reader of input and template files. Line rules: CR LF ends a line, a CR alone
// ends a line, an LF alone does not (it stays in the line); a byte 26 ends the file;
// of each line the first 250 bytes are kept and the rest is skipped. Reading streams
// through a fixed buffer, so memory does not grow with the file.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vat7 {

class LineReader {
 public:
  static constexpr std::size_t kDefaultBufferSize = 256 * 1024;
  // The buffer size only matters for speed; tests use small ones to put line ends on
  // buffer edges.
  explicit LineReader(std::size_t bufferSize = kDefaultBufferSize);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Opens a bare file name in dir. False when there is no file to read under the name:
  // it does not exist, what stands there is not a regular file (a directory, a named
  // pipe, a device), or the name is not bare (IsBareFileName). Throws IoError naming the
  // file and the reason when a file is there but cannot be opened or examined (no
  // permission, an input/output error, too many open files, locked by another program).
  bool Open(const std::filesystem::path& dir, std::string_view cp1250Name);

  // The next line, without its end. False at the end of the file. The view stays valid
  // until the next call. Throws IoError when reading fails.
  bool Next(std::string_view& line);
  bool Next(std::string& line);

  void Close();

 private:
  bool Fill();  // more bytes into the buffer; false at the end of the file

  std::FILE* file_ = nullptr;
  std::string name_;
  std::size_t bufferSize_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool endOfData_ = false;  // no more bytes: end of file or byte 26 seen
  std::string line_;        // a line that crosses a buffer boundary is assembled here
};

}  // namespace vat7
