#pragma once
// vat7-cli batch: one month of many working directories at once.

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "session/batch_work.h"

namespace vat7::cli {

using BatchPdfFactory = std::unique_ptr<BatchPdf> (*)();

// Runs the command; makePdf is null in a build that cannot print (--pdf is then wrong
// usage).
int RunBatch(Context& context, const std::vector<std::string>& args, BatchPdfFactory makePdf);

}  // namespace vat7::cli
