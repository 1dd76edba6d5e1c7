/*
 * Works out where data folders lie from the location of the running executable. The operating
 * system supplies that location, and two candidate places are then tested on disk. A failed query
 * or test ends in an empty path or the fallback place.
 */
#include "common/shipped_files.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vat7 {

std::filesystem::path ProgramFolder() {
  std::filesystem::path program;
#ifdef _WIN32
  std::wstring buffer(32768, L'\0');
  // The return value is the number of characters written, 0 on failure, so the resize below trims
  // the padding or leaves an empty path.
  const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  buffer.resize(length);
  program = buffer;
#else
  std::error_code error;
  program = std::filesystem::read_symlink("/proc/self/exe", error);
#endif
  return program.parent_path();
}

std::filesystem::path ShippedFolderFor(const std::filesystem::path& programFolder, std::string_view name) {
  const std::filesystem::path beside = programFolder / name;
  const std::filesystem::path installed = programFolder.parent_path() / "share" / "vat7" / name;
  std::error_code error;
  if (std::filesystem::is_directory(beside, error)) return beside;
  if (std::filesystem::is_directory(installed, error)) return installed;
  return beside;
}

std::filesystem::path ShippedFolder(std::string_view name) { return ShippedFolderFor(ProgramFolder(), name); }

}  // namespace vat7
