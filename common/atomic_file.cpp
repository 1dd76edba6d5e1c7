#include "common/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <random>
#include <stdexcept>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#define NOMINMAX
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#undef ReplaceFile  // the Win32 macro, not ours
#endif

namespace vat7 {
namespace {

std::error_code LastError() { return ErrnoError(errno); }

std::FILE* CreateExclusive(const std::filesystem::path& path) {
#ifdef _WIN32
  // The "x" of fopen is unknown to older C libraries of Windows; _O_EXCL is known to all.
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) {
    const int code = errno;
    _close(fd);
    _wremove(path.c_str());
    errno = code;
  }
  return file;
#else
  return std::fopen(path.c_str(), "wbx");
#endif
}

// The temporary files' names: the prefix, 8 lower-case hexadecimal digits, the suffix.
constexpr std::string_view kTemporaryPrefix = "~vat7-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr std::size_t kTemporaryDigits = 8;

std::string HexSuffix() {
  static std::atomic<unsigned> counter{0};
  // One source per thread: threads that write files at once share nothing but the counter.
  thread_local std::random_device random;
  const unsigned value = random() ^ (counter++ * 2654435761u);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(8, '0');
  for (int i = 0; i < 8; ++i) out[i] = kDigits[(value >> (28 - 4 * i)) & 0xF];
  return out;
}

#ifdef _WIN32
// A Windows error code of a failed replacement as the portable condition the messages
// know; others keep their number.
std::error_code WindowsError(DWORD code, const std::filesystem::path& target) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      // Windows' answer for several causes; the target itself tells which.
      return ReplaceRefusalCause(target, std::make_error_code(std::errc::permission_denied));
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
      return std::make_error_code(std::errc::invalid_argument);
    case ERROR_FILENAME_EXCED_RANGE:
      return std::make_error_code(std::errc::filename_too_long);
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return std::make_error_code(std::errc::no_space_on_device);
    case ERROR_WRITE_PROTECT:
      return std::make_error_code(std::errc::read_only_file_system);
    default:
      return std::error_code(static_cast<int>(code), std::system_category());
  }
}
#endif

#ifndef _WIN32
std::error_code SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code error;
  // A file system that cannot flush a directory says so with EINVAL; it has nothing
  // more to write.
  if (fsync(fd) != 0 && errno != EINVAL) error = LastError();
  ::close(fd);  // nothing was written through this descriptor: its closing loses nothing
  return error;
}
#endif

}  // namespace

std::error_code ReplaceRefusalCause([[maybe_unused]] const std::filesystem::path& target,
                                    std::error_code refused) {
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    return std::make_error_code(std::errc::is_a_directory);
  // Opened as the replacement needs it, for deletion, sharing everything with whoever
  // has it open: only a program that holds the file without sharing its deletion (most
  // programs that open a file do) makes this opening fail with a sharing violation.
  const HANDLE probe =
      CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
      return std::make_error_code(std::errc::device_or_resource_busy);
  } else {
    CloseHandle(probe);
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    return ReadOnlyFileError();
#endif
  return refused;
}

std::string WriteErrorMessage(std::string_view name, std::error_code error) {
  std::string message = Cp("Błąd zapisu pliku \"") + Cut(name) + "\"";
  const auto reason = [&error]() -> std::string {
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
      return Cp("nie ma katalogu roboczego");
    if (error == std::errc::io_error) return Cp("błąd urządzenia");
    return ErrorReason(error);
  }();
  return message + ": " + reason;
}

std::error_code ReplaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target) {
#ifdef _WIN32
  // Both files are in one directory, so one volume: MoveFileExW then replaces the target
  // in one step, and with WRITE_THROUGH it returns once the move is on the disk. A
  // read-only target, a target another program holds open without sharing it for
  // deletion, or a directory in its place make it fail, and the target stays as it was.
  if (MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return {};
  return WindowsError(GetLastError(), target);
#else
  // POSIX rename replaces an existing target in one step. The new name lives in the
  // directory, so the directory is flushed too: once this returns, a power cut leaves the
  // new file under the name, the file that is then reported saved.
  std::error_code error;
  std::filesystem::rename(temporary, target, error);
  if (error) return error;
  return SyncDirectory(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
#endif
}

bool IsTemporaryFileName(std::string_view name) {
  if (name.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size()) return false;
  if (name.substr(0, kTemporaryPrefix.size()) != kTemporaryPrefix) return false;
  if (name.substr(name.size() - kTemporarySuffix.size()) != kTemporarySuffix) return false;
  for (const char c : name.substr(kTemporaryPrefix.size(), kTemporaryDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& dir, std::filesystem::file_time_type now) {
  namespace fs = std::filesystem;
  int removed = 0;
  std::error_code error;
  fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    const fs::directory_entry& entry = *it;
    // Compared as the bytes of the name: the pattern is plain ASCII, and any other
    // character makes the name another file's.
    const std::u8string name = entry.path().filename().u8string();
    if (!IsTemporaryFileName(std::string_view(reinterpret_cast<const char*>(name.data()), name.size())))
      continue;
    std::error_code ignored;
    // The entry itself, not what a link points to.
    if (!fs::is_regular_file(entry.symlink_status(ignored))) continue;
    const fs::file_time_type written = fs::last_write_time(entry.path(), ignored);
    if (ignored || !(written < now - kStaleTemporaryAge)) continue;
    if (fs::remove(entry.path(), ignored) && !ignored) ++removed;
  }
  return removed;
}

int RemoveStaleTemporaryFiles(const std::filesystem::path& dir) {
  return RemoveStaleTemporaryFiles(dir, std::filesystem::file_time_type::clock::now());
}

std::error_code CreateNewFile(const std::filesystem::path& path) {
  errno = 0;
  std::FILE* file = CreateExclusive(path);
  if (!file) return LastError();
  errno = 0;
  if (std::fclose(file) != 0) {
    const std::error_code error = LastError();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return error;
  }
  return {};
}

std::error_code SyncFile(const std::filesystem::path& path) {
#ifdef _WIN32
  // Flushing needs a handle that may write.
  const int fd = _wopen(path.c_str(), _O_RDWR | _O_BINARY);
  if (fd < 0) return LastError();
  std::error_code error;
  if (_commit(fd) != 0) error = LastError();
  _close(fd);
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return LastError();
  std::error_code error;
  if (fsync(fd) != 0) error = LastError();
  ::close(fd);
#endif
  return error;
}

AtomicFile::AtomicFile(const std::filesystem::path& dir, std::string_view name) : name_(Cut(name)) {
  if (!IsBareFileName(name_))
    throw IoError(WriteErrorMessage(name_, std::make_error_code(std::errc::invalid_argument)));
  target_ = FilePath(dir, name_);
  // A short name of its own, so that a target name near the file system's limit still
  // leaves room; "x" refuses a file that is already there.
  std::error_code error;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate =
        dir / (std::string(kTemporaryPrefix) + HexSuffix() + std::string(kTemporarySuffix));
    errno = 0;
    file_ = CreateExclusive(candidate);
    if (file_) {
      temporary_ = std::move(candidate);
      return;
    }
    error = LastError();
    if (error != std::errc::file_exists) break;
  }
  throw IoError(WriteErrorMessage(name_, error));
}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) {
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    temporary_.clear();
  }
}

void AtomicFile::Fail(std::error_code error) {
  Discard();
  throw IoError(WriteErrorMessage(name_, error));
}

void AtomicFile::Write(std::string_view bytes) {
  if (!file_) Fail(std::make_error_code(std::errc::bad_file_descriptor));
  if (bytes.empty()) return;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) Fail(LastError());
}

void AtomicFile::Commit() {
  if (!file_) Fail(std::make_error_code(std::errc::bad_file_descriptor));
  errno = 0;
  if (std::fflush(file_) != 0) Fail(LastError());
    // The content reaches the disk before the name moves to it, so that a power cut can
    // leave the old declaration or the new one, never an empty file under the name.
#ifdef _WIN32
  if (_commit(_fileno(file_)) != 0) Fail(LastError());
#else
  if (fsync(fileno(file_)) != 0) Fail(LastError());
#endif
  std::FILE* file = file_;
  file_ = nullptr;
  errno = 0;
  if (std::fclose(file) != 0) Fail(LastError());
  if (const std::error_code error = ReplaceFile(temporary_, target_)) Fail(error);
  temporary_.clear();
}

void ReplaceFileContents(const std::filesystem::path& path, const std::string& text) {
  const std::string name = Utf8FromPath(path.filename());
  const auto cp1250Name = Utf8ToCp1250(name);
  if (!cp1250Name || cp1250Name->empty())
    throw std::invalid_argument("the file name \"" + name + "\" cannot be written by this program");
  const std::filesystem::path dir = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  AtomicFile file(dir, *cp1250Name);
  file.Write(text);
  file.Commit();
}

}  // namespace vat7
