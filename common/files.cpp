/*
 * Turns code page 1250 names into file system paths and back, and turns error codes into Polish
 * messages. Names travel through UTF-8 in both directions, so the conversion helpers here are the
 * single crossing point between the two encodings. Failures arrive as std::error_code, ErrorReason
 * picks the text, and the message builders wrap it with the name of the file or directory.
 * ReadRest uses that chain itself and throws the result as an IoError.
 */
#include "common/files.h"

#include <cerrno>
#include <istream>
#include <iterator>

#include "common/cp1250.h"
#include "common/text.h"

#ifdef _WIN32
#define NOMINMAX
#include <windows.h>
#endif

namespace vat7 {

bool IsBareFileName(std::string_view name) {
  if (name.empty()) return false;
  for (const char c : name) {
    if (c == '/' || c == '\\') return false;
#ifdef _WIN32
    // On Windows a colon can select a drive ("C:x") or a named stream of a file ("a:b") without
    // any separator.
    if (c == ':') return false;
#endif
  }
  return true;
}

bool FileNameTextEqual(std::string_view one, std::string_view other) {
#ifdef _WIN32
  // Every character of code page 1250 lies in the Basic Multilingual Plane: one UTF-16
  // unit each. The ordinal comparison that ignores case is the file systems' own.
  if (one.size() != other.size()) return false;
  const auto wide = [](std::string_view text) {
    std::wstring out;
    for (const char32_t c : Cp1250ToU32(text)) out += static_cast<wchar_t>(c);
    return out;
  };
  const std::wstring wideOne = wide(one);
  const std::wstring wideOther = wide(other);
  // Lengths are passed explicitly, and a failed call returns 0, which differs from CSTR_EQUAL and
  // so counts as "not equal".
  return CompareStringOrdinal(wideOne.data(), static_cast<int>(wideOne.size()), wideOther.data(),
                              static_cast<int>(wideOther.size()), TRUE) == CSTR_EQUAL;
#else
  return one == other;
#endif
}

std::filesystem::path FilePath(const std::filesystem::path& dir, std::string_view cp1250Name) {
  // The / operator drops dir when the right side is an absolute path, so the result stays inside
  // dir only for a bare name.
  return dir / PathFromUtf8(Cp1250ToUtf8(cp1250Name));
}

bool IsNoSuchFile(std::error_code error) {
  // Comparing with std::errc goes through the portable condition, so system-specific codes match
  // too.
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

namespace {

class FileErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "vat7 file"; }
  std::string message(int) const override { return "read-only file"; }
};

}  // namespace

std::error_code ReadOnlyFileError() {
  // Categories are compared by address, so every code must share this one static object.
  static FileErrorCategory category;
  // The value must not be 0, because a zero code tests as "no error".
  return std::error_code(1, category);
}

std::string ErrorReason(std::error_code error) {
  if (error == ReadOnlyFileError()) return Cp("plik tylko do odczytu");
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted)
    return Cp("brak uprawnień");
  if (error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy)
    return Cp("plik otwarty w innym programie");
  if (error == std::errc::io_error) return Cp("błąd wejścia/wyjścia");
  if (error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system)
    return Cp("za dużo otwartych plików");
  if (error == std::errc::no_space_on_device) return Cp("brak miejsca na dysku");
  if (error == std::errc::is_a_directory) return Cp("w miejscu pliku jest katalog");
  if (error == std::errc::read_only_file_system) return Cp("dysk tylko do odczytu");
  if (error == std::errc::file_too_large) return Cp("plik za duży");
  if (error == std::errc::filename_too_long) return Cp("za długa nazwa");
  if (error == std::errc::too_many_symbolic_link_levels) return Cp("zapętlone dowiązania");
  if (error == std::errc::not_enough_memory) return Cp("brak pamięci");
  if (error == std::errc::invalid_argument) return Cp("niedozwolona nazwa");
  return Cp("błąd systemu nr ") + std::to_string(error.value());
}

std::string ReadErrorMessage(std::string_view name, std::error_code error) {
  // Cut limits the name alone; the whole message can exceed 250 bytes.
  return Cp("Błąd odczytu pliku \"") + Cut(name) + "\": " + ErrorReason(error);
}

std::string ListErrorMessage(const std::filesystem::path& dir, std::error_code error) {
  return Cp("Błąd odczytu katalogu \"") + Cut(NameFromPath(dir)) + "\": " + ErrorReason(error);
}

std::string NameFromPath(const std::filesystem::path& name) { return Utf8ToCp1250Lossy(Utf8FromPath(name)); }

std::filesystem::path PathFromUtf8(std::string_view utf8) {
  // The char8_t string makes path read the bytes as UTF-8; plain char would mean the ANSI code
  // page on Windows.
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::error_code ErrnoError(int code) {
  return std::error_code(code != 0 ? code : EIO, std::generic_category());
}

std::string ReadRest(std::istream& in, std::string_view cp1250Name) {
  std::string bytes;
  try {
    // These iterators read the stream buffer directly and leave the stream's state flags
    // untouched, so a failed read shows up here as an exception.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    throw IoError(ReadErrorMessage(cp1250Name, std::make_error_code(std::errc::io_error)));
  }
  if (in.bad()) throw IoError(ReadErrorMessage(cp1250Name, std::make_error_code(std::errc::io_error)));
  return bytes;
}

}  // namespace vat7
