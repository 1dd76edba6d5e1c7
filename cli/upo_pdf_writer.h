#pragma once
// The receipt's page as a PDF file in a build with Qt and filing: upo --pdf and
// batch --upo-pdf.

#include <filesystem>
#include <memory>
#include <string>

#include "cli/batch.h"

namespace vat7::cli {

// The page of the accepted receipt of the declaration xmlName in dir into target. Throws
// FilingError (no receipt to show; nothing written), IoError, PrintError.
void WriteUpoPdfOfDeclaration(const std::filesystem::path& dir, const std::string& xmlName,
                              const std::filesystem::path& target);

std::unique_ptr<BatchUpoPdf> MakeBatchUpoPdf();

}  // namespace vat7::cli
