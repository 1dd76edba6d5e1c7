#pragma once
// One filing of a declaration at a time, across processes and workstations sharing its
// folder: an operating-system lock on a lock file beside the declaration
// ("<stem>-WYSYLKA.LCK"), held while the filing runs. The system releases it when the
// process ends, however it ends, so a lock is never left behind by a crash; the file is
// removed when the lock is given back.

#include <filesystem>
#include <string_view>

namespace vat7 {

class FilingLock {
 public:
  // Takes the lock of xmlName in dir. Throws FilingError (Polish, code page 1250) when
  // another program or workstation holds it, IoError when the lock file cannot be made.
  FilingLock(const std::filesystem::path& dir, std::string_view xmlName);
  ~FilingLock();
  FilingLock(const FilingLock&) = delete;
  FilingLock& operator=(const FilingLock&) = delete;

 private:
  std::filesystem::path path_;
#ifdef _WIN32
  void* handle_ = nullptr;
#else
  int fd_ = -1;
#endif
};

}  // namespace vat7
