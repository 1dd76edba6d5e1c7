#include "common/files.h"

#include "common/cp1250.h"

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
    if (c == ':') return false;
#endif
  }
  return true;
}

bool FileNameTextEqual(std::string_view a, std::string_view b) {
#ifdef _WIN32
  // Every character of code page 1250 lies in the Basic Multilingual Plane: one UTF-16
  // unit each. The ordinal comparison that ignores case is the file systems' own.
  if (a.size() != b.size()) return false;
  const auto wide = [](std::string_view text) {
    std::wstring out;
    for (const char32_t c : Cp1250ToU32(text)) out += static_cast<wchar_t>(c);
    return out;
  };
  const std::wstring wa = wide(a);
  const std::wstring wb = wide(b);
  return CompareStringOrdinal(wa.data(), static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()),
                              TRUE) == CSTR_EQUAL;
#else
  return a == b;
#endif
}

std::filesystem::path FilePath(const std::filesystem::path& dir, std::string_view cp1250Name) {
  const std::string utf8 = Cp1250ToUtf8(cp1250Name);
  return dir / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string NameFromPath(const std::filesystem::path& name) {
  const std::u8string utf8 = name.u8string();
  return Utf8ToCp1250Lossy(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace vat7
