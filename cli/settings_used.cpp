#include "cli/settings_used.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace vat7::cli {

std::optional<std::filesystem::path> Pkcs11ModuleUsedBefore() {
#ifdef _WIN32
  // Where the windows' settings (QSettings "vat7", "VAT-7", the group "wysylka") live in
  // the registry.
  wchar_t value[2048];
  DWORD size = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\vat7\\VAT-7\\wysylka", L"pkcs11", RRF_RT_REG_SZ, nullptr,
                   value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring module(value);
  const std::size_t first = module.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::nullopt;
  module = module.substr(first, module.find_last_not_of(L" \t") - first + 1);
  return std::filesystem::path(module);
#else
  return std::nullopt;
#endif
}

}  // namespace vat7::cli
