#include "common/line_reader.h"

#include <cstring>

#include "common/files.h"
#include "common/text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vat7 {
namespace {
constexpr char kEndOfFile = 26;
}  // namespace

LineReader::LineReader(std::size_t bufferSize) : bufferSize_(bufferSize < 1 ? 1 : bufferSize) {}

LineReader::~LineReader() { Close(); }

bool LineReader::Open(const std::filesystem::path& dir, std::string_view name) {
  Close();
  if (!IsBareFileName(name)) return false;
  const std::filesystem::path path = FilePath(dir, name);
#ifdef _WIN32
  file_ = _wfopen(path.c_str(), L"rb");
  if (!file_) return false;
#else
  // Opened without blocking and kept only when it is a regular file: a directory, a
  // named pipe (whose opening would wait for a writer for ever) or a device is not an
  // input file and counts as one that cannot be opened.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  file_ = fdopen(fd, "rb");
  if (!file_) {
    ::close(fd);
    return false;
  }
#endif
  std::setvbuf(file_, nullptr, _IONBF, 0);
  name_ = std::string(name);
  buffer_.resize(bufferSize_);
  pos_ = len_ = 0;
  endOfData_ = false;
  return true;
}

void LineReader::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

bool LineReader::Fill() {
  if (endOfData_ || !file_) return false;
  const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (n == 0) {
    if (std::ferror(file_))
      throw IoError(
          "B\xB3\xB9"
          "d odczytu pliku \"" +
          name_ + "\"");
    endOfData_ = true;
    return false;
  }
  pos_ = 0;
  len_ = n;
  if (const void* stop = std::memchr(buffer_.data(), kEndOfFile, n)) {
    len_ = static_cast<std::size_t>(static_cast<const char*>(stop) - buffer_.data());
    endOfData_ = true;
    if (len_ == 0) return false;
  }
  return true;
}

bool LineReader::Next(std::string_view& line) {
  if (pos_ == len_ && !Fill()) return false;
  line_.clear();
  bool assembling = false;  // part of the line sits in line_
  for (;;) {
    const char* start = buffer_.data() + pos_;
    const std::size_t available = len_ - pos_;
    const void* cr = std::memchr(start, '\r', available);
    const std::size_t partLength =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start) : available;
    if (cr && !assembling) {
      line = std::string_view(start, std::min(partLength, kMaxText));
    } else if (line_.size() < kMaxText) {
      line_.append(start, std::min(partLength, kMaxText - line_.size()));
    }
    pos_ += partLength;
    if (cr) {
      ++pos_;  // the CR
      if (pos_ == len_) {
        // The LF of a CR LF pair may sit in the next buffer. Keep the line safe first.
        if (!assembling) {
          line_.assign(line);
          assembling = true;
        }
        if (!Fill()) break;
      }
      if (buffer_[pos_] == '\n') ++pos_;
      break;
    }
    assembling = true;
    if (!Fill()) break;  // the last line of a file without a final line end
  }
  if (assembling) line = line_;
  return true;
}

bool LineReader::Next(std::string& line) {
  std::string_view view;
  if (!Next(view)) return false;
  line.assign(view);
  return true;
}

}  // namespace vat7
