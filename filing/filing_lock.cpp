#include "filing/filing_lock.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "filing/errors.h"
#include "filing/record.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vat7 {
namespace {

[[noreturn]] void Busy(std::string_view xmlName) {
  throw FilingError(Cp("Deklaracja ") + std::string(xmlName) +
                    Cp(" jest właśnie wysyłana z innego programu lub stanowiska: nic nie wysłano"));
}

}  // namespace

FilingLock::FilingLock(const std::filesystem::path& dir, std::string_view xmlName) {
  const std::string name = LockFileName(xmlName);
  if (!IsBareFileName(name))
    throw IoError(WriteErrorMessage(name, std::make_error_code(std::errc::invalid_argument)));
  path_ = FilePath(dir, name);
#ifdef _WIN32
  // Opened without sharing: a second opener, in this process or another, on this
  // workstation or another, is refused until the handle closes (the process's end closes it).
  HANDLE handle = CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED)
      Busy(xmlName);
    throw IoError(WriteErrorMessage(name, std::error_code(static_cast<int>(error), std::system_category())));
  }
  OVERLAPPED whole{};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                  &whole)) {
    CloseHandle(handle);
    Busy(xmlName);
  }
  handle_ = handle;
#else
  for (;;) {
    const int fd = open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw IoError(WriteErrorMessage(name, std::error_code(errno, std::generic_category())));
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    // An open file description's lock: released when its last descriptor closes, that
    // is at the latest when the process ends; it conflicts between threads as well.
    if (fcntl(fd, F_OFD_SETLK, &whole) != 0) {
      const int error = errno;
      close(fd);
      if (error == EAGAIN || error == EACCES) Busy(xmlName);
      throw IoError(WriteErrorMessage(name, std::error_code(error, std::generic_category())));
    }
    // The holder before removed the file as it let go: a lock on the removed file locks
    // nothing anyone else sees, so the file under the name is taken anew.
    struct stat held {
    }, named{};
    if (fstat(fd, &held) == 0 && stat(path_.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return;
    }
    close(fd);
  }
#endif
}

FilingLock::~FilingLock() {
#ifdef _WIN32
  if (handle_ != nullptr) CloseHandle(static_cast<HANDLE>(handle_));
#else
  if (fd_ >= 0) {
    // Removed while still held, so that no one locks a file about to go.
    unlink(path_.c_str());
    close(fd_);
  }
#endif
}

}  // namespace vat7
