#pragma once
// The demo working directory as the tests use it: its input files, then the shipped form
// templates of forms/ beside them.

#include <filesystem>

namespace vat7::test {

// Copies the input files of examples/demo (taxpayer, register, period data, and any
// templates found there) into dir, then the templates of forms/ over them. Declarations
// and other files that a run may have left in the demo folder are not copied.
void CopyDemo(const std::filesystem::path& dir);

}  // namespace vat7::test
