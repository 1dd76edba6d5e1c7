#include "common/line_reader.h"

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "common/text.h"

#ifdef _WIN32
#define NOMINMAX
#include <io.h>
#include <windows.h>
#else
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

#ifdef _WIN32
namespace {
// True when the failed opening of path found no file to read there.
bool NothingToRead(const std::filesystem::path& path, int code, unsigned long systemCode) {
  if (code == ENOENT || systemCode == ERROR_FILE_NOT_FOUND || systemCode == ERROR_PATH_NOT_FOUND) return true;
  // A directory under the name answers "no permission".
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::error_code OpenError(int code, unsigned long systemCode) {
  if (systemCode == ERROR_SHARING_VIOLATION || systemCode == ERROR_LOCK_VIOLATION)
    return std::make_error_code(std::errc::device_or_resource_busy);
  return ErrnoError(code);
}
}  // namespace
#endif

bool LineReader::Open(const std::filesystem::path& dir, std::string_view name) {
  Close();
  if (!IsBareFileName(name)) return false;
  const std::filesystem::path path = FilePath(dir, name);
  const auto fail = [name](int code) { throw IoError(ReadErrorMessage(name, ErrnoError(code))); };
#ifdef _WIN32
  errno = 0;
  _doserrno = 0;
  file_ = _wfopen(path.c_str(), L"rb");
  if (!file_) {
    const int code = errno;
    const unsigned long systemCode = _doserrno;
    if (NothingToRead(path, code, systemCode)) return false;
    throw IoError(ReadErrorMessage(name, OpenError(code, systemCode)));
  }
  // A device name ("CON", "NUL") opens the device, not a file of the directory.
  if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)))) != FILE_TYPE_DISK) {
    Close();
    return false;
  }
#else
  // Opened without blocking and kept only when it is a regular file: a directory, a
  // named pipe (whose opening would wait for a writer for ever) or a device is not an
  // input file and counts as missing.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return false;
    // A socket answers ENXIO, a directory without read permission EACCES: not a file to read.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return false;
    fail(code);
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int code = errno;
    ::close(fd);
    fail(code);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags == -1 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int code = errno;
    ::close(fd);
    fail(code);
  }
  errno = 0;
  file_ = fdopen(fd, "rb");
  if (!file_) {
    const int code = errno;
    ::close(fd);
    fail(code);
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
  errno = 0;
  const std::size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
  if (std::ferror(file_)) {  // also after a part of the bytes asked for
    const int code = errno;
    throw IoError(ReadErrorMessage(name_, ErrnoError(code)));
  }
  if (n == 0) {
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
