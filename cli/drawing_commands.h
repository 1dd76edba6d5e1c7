#pragma once
// The commands of vat7-cli that draw a page through the Qt adapters.

#include <memory>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "session/batch_work.h"

namespace vat7::cli {

// The arguments of the drawing commands after their names.
const ArgsTable& PreviewArgs();
const ArgsTable& PrintArgs();

int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
// The PDF writer of batch --pdf.
std::unique_ptr<BatchPdf> MakeBatchPdf();

}  // namespace vat7::cli
