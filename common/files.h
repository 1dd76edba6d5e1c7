#pragma once
// Files of the working directory. Every file is named by a bare code page 1250 name
// inside a directory; a name that could reach outside the directory is never used.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <system_error>

#include "common/error.h"

namespace vat7 {

// A file that exists but cannot be opened or read, or any error while writing a file. It
// ends the running handler. The message is a code page 1250 text that names the file.
class IoError : public Error {
 public:
  using Error::Error;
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

// True when a failure to open a file means that there is no file under the name (as
// opposed to a file that is there but cannot be opened).
bool IsNoSuchFile(std::error_code error);

// A file that could not be replaced because it is marked read-only (the read-only
// attribute of Windows). No portable error condition says so; this one is ours.
std::error_code ReadOnlyFileError();

// Why a file could not be opened, read or written, in Polish (code page 1250): "brak
// uprawnień", "plik otwarty w innym programie", "plik tylko do odczytu", "za dużo
// otwartych plików" and so on; an error without a text of its own gives "błąd systemu
// nr " and its number.
std::string ErrorReason(std::error_code error);

// The message of an IoError for a file that exists but could not be opened or read:
// "Błąd odczytu pliku "VAT.7QM": brak uprawnień".
std::string ReadErrorMessage(std::string_view cp1250Name, std::error_code error);

// The rest of an opened file, read whole. A failure while reading (the stream's, or an
// exception the library throws for a read the system refused) is an IoError that names
// the file (cp1250Name).
std::string ReadRest(std::istream& in, std::string_view cp1250Name);

// The message of an IoError for the working directory when its listing fails.
std::string ListErrorMessage(const std::filesystem::path& dir, std::error_code error);

// The code page 1250 form of a name found in a directory listing (characters the code
// page lacks become '?').
std::string NameFromPath(const std::filesystem::path& name);

// The path a UTF-8 text names (a path from the command line, a converted name); the one
// conversion from UTF-8 to the file system's encoding.
std::filesystem::path PathFromUtf8(std::string_view utf8);

// The UTF-8 text of a path; the one conversion back.
std::string Utf8FromPath(const std::filesystem::path& path);

// The error of a failed C library call whose errno was code: code itself, or EIO when
// the call failed without setting errno (a failure is never reported as success).
std::error_code ErrnoError(int code);

}  // namespace vat7
