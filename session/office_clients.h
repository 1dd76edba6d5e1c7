#pragma once
// The clients of a bookkeeping office: the folders of its folder that hold declaration
// data, each worked as one working directory.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vat7 {

// The clients of an office folder: its immediate subfolders that hold a "Pod.7QM", a
// "VAT.7QM" or a "VAT-7-*.7TD" (names as the file system compares them), by name.
// A subfolder that cannot be listed is counted a client, so that its row tells why.
struct OfficeClients {
  std::vector<std::string> dirs;  // the subfolders' names, UTF-8, in byte order
  std::size_t skipped = 0;        // subfolders without declaration data
};
// Throws IoError when office itself cannot be listed.
OfficeClients ListOfficeClients(const std::filesystem::path& office);

}  // namespace vat7
