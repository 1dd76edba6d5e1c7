#include "common/files.h"

#include "common/cp1250.h"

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

std::filesystem::path FilePath(const std::filesystem::path& dir, std::string_view cp1250Name) {
  const std::string utf8 = Cp1250ToUtf8(cp1250Name);
  return dir / std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string NameFromPath(const std::filesystem::path& name) {
  const std::u8string utf8 = name.u8string();
  return Utf8ToCp1250Lossy(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

}  // namespace vat7
