#pragma once
// The files that ship with the programs (the schema, the form templates), found relative
// to the running program and never through a path fixed at build time, so that an
// installation can live under any prefix:
//   - beside the program: "<program's folder>/NAME" (the build tree, Windows);
//   - installed: "<program's folder>/../share/vat7/NAME" (bin/ and share/ of one prefix).

#include <filesystem>
#include <string_view>

namespace vat7 {

// The folder of the running program's executable (links resolved); empty when the
// system does not tell.
std::filesystem::path ProgramFolder();

// The shipped folder NAME for a program in programFolder: the first of the two places
// above that is a directory; the place beside the program when neither is, so that a
// report of the missing folder names where it was looked for first.
std::filesystem::path ShippedFolderFor(const std::filesystem::path& programFolder, std::string_view name);

// ShippedFolderFor(ProgramFolder(), name).
std::filesystem::path ShippedFolder(std::string_view name);

}  // namespace vat7
