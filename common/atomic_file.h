#pragma once
// Replacing a file of the working directory as a whole. The new content goes to a
// temporary file beside the target; only when it has been written, flushed and closed
// without error is it put in the target's place, in one step. Until then the previous
// file stays as it was, and on any error the temporary file is removed again, so a
// reader sees either the old file or the complete new one, never a part.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace vat7 {

class AtomicFile {
 public:
  // Starts the replacement of the bare code page 1250 name in dir. Throws IoError when
  // the name is not bare (IsBareFileName) or the temporary file cannot be created.
  AtomicFile(const std::filesystem::path& dir, std::string_view cp1250Name);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Appends bytes exactly as given. Throws IoError (the temporary file removed).
  void Write(std::string_view bytes);

  // Flushes and closes the temporary file and puts it in the target's place. Throws
  // IoError (the temporary file removed, the target untouched) on any error.
  void Commit();

  const std::filesystem::path& Target() const { return target_; }
  // The temporary file while it exists; empty after Commit or a failure.
  const std::filesystem::path& Temporary() const { return temporary_; }

 private:
  [[noreturn]] void Fail(std::error_code error);
  void Discard() noexcept;

  std::string name_;  // code page 1250, for messages
  std::filesystem::path target_;
  std::filesystem::path temporary_;
  std::FILE* file_ = nullptr;
};

// Puts the complete temporary file in the place of target, both in the same directory,
// replacing a file of that name in one step, and returns once the replacement is on the
// disk (on Linux the directory is flushed after the rename; a failure of that flush is
// returned like a failed rename, although the new file is then in place). Every
// replacement of a file goes through here, so this is the one place that knows how the
// platform replaces a file.
std::error_code ReplaceFile(const std::filesystem::path& temporary, const std::filesystem::path& target);

// Why the platform refused to put a file in the place of target, found from target
// itself: a directory there gives is_a_directory; a file that another program holds
// open without sharing its deletion gives device_or_resource_busy; a file with the
// read-only attribute gives ReadOnlyFileError(); otherwise refused, as given. Windows
// answers "access denied" for all of these; on Linux, whose rename is refused for none
// of them and names its own causes, refused is returned as given.
std::error_code ReplaceRefusalCause(const std::filesystem::path& target, std::error_code refused);

// The temporary files that a replacement leaves in dir when its program is killed before
// the end: regular files (not links, not directories) named exactly as AtomicFile names
// them, "~vat7-" with 8 lower-case hexadecimal digits and ".tmp", last written more than
// kStaleTemporaryAge before now. Removes them and returns how many it removed. A
// younger one may belong to a program still writing and stays; no other file is ever
// touched. Every failure (the listing, the age, the removal) leaves the file where it
// is, for a later call: it is never an error of the caller's work.
inline constexpr std::chrono::hours kStaleTemporaryAge{1};
int RemoveStaleTemporaryFiles(const std::filesystem::path& dir, std::filesystem::file_time_type now);
int RemoveStaleTemporaryFiles(const std::filesystem::path& dir);

// True when name (a bare file name) is of the pattern of AtomicFile's temporary files.
bool IsTemporaryFileName(std::string_view name);

// Creates path as a new, empty file; fails when something is already there. For a
// temporary file that another writer (a printing engine) then fills.
std::error_code CreateNewFile(const std::filesystem::path& path);

// Flushes the content of the file at path to the disk.
std::error_code SyncFile(const std::filesystem::path& path);

// The message of an IoError for a file that could not be written: a code page 1250 text
// that names the file and, where known, why.
std::string WriteErrorMessage(std::string_view cp1250Name, std::error_code error);

// Writes text as the file at path, replacing a previous file in one step as AtomicFile
// does: a reader sees the old file or the complete new one. path may lead anywhere; its
// name must be one the program can write (code page 1250). Throws IoError when it cannot
// be written (the previous file stays) and std::invalid_argument for a name the program
// cannot write.
void ReplaceFileContents(const std::filesystem::path& path, const std::string& text);

}  // namespace vat7
