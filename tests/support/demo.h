#pragma once
// The demo working directory as the tests use it: its input files, then the shipped form
// templates of forms/ beside them.

#include <filesystem>
#include <string_view>

namespace vat7::test {

// Copies the input files of examples/demo (taxpayer, register, period data, and any
// templates found there) into dir, then the templates of forms/ over them. Declarations
// and other files that a run may have left in the demo folder are not copied.
void CopyDemo(const std::filesystem::path& dir);

// Copies both pages of the shipped templates of form version (a bare value, "17") from
// forms/ into dir, under the names of version as (the same version when as is empty),
// replacing files of those names.
void LayShippedTemplates(const std::filesystem::path& dir, std::string_view version,
                         std::string_view as = {});

}  // namespace vat7::test
