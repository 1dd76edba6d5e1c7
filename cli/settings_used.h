#pragma once
// What the program's windows keep in their settings that the commands use too.

#include <filesystem>
#include <optional>

namespace vat7::cli {

// The PKCS#11 module the filing dialogs used last (their "moduł PKCS#11" field, kept in
// the current user's settings), on Windows, where no p11-kit registers the tokens'
// modules; none elsewhere, or when the dialogs never kept one.
std::optional<std::filesystem::path> Pkcs11ModuleUsedBefore();

}  // namespace vat7::cli
