#pragma once
// Files of the working directory. Every file is named by a bare code page 1250 name
// inside a directory; a name that could reach outside the directory is never used.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vat7 {

// An input/output error after a file was opened, or any error while writing a file.
// It ends the running handler. The message is a code page 1250 text that names the file.
class IoError : public std::runtime_error {
 public:
  explicit IoError(const std::string& cp1250Message) : std::runtime_error(cp1250Message) {}
};

// False when the name holds a path separator ("/" or "\", and ":" on Windows) or is
// empty: such a name is never opened or written.
bool IsBareFileName(std::string_view cp1250Name);

// True when two pieces of code page 1250 names are the same as the file system compares
// names: byte for byte on Linux; on Windows without regard to case, as its file systems
// do (Polish letters included: "ŁÓDŹ" is "łódź").
bool FileNameTextEqual(std::string_view cp1250A, std::string_view cp1250B);

// The path of a bare code page 1250 name inside dir (the name converted to the file
// system's encoding). Callers check IsBareFileName first.
std::filesystem::path FilePath(const std::filesystem::path& dir, std::string_view cp1250Name);

// The code page 1250 form of a name found in a directory listing (characters the code
// page lacks become '?').
std::string NameFromPath(const std::filesystem::path& name);

}  // namespace vat7
