#pragma once
// The commands of vat7-cli that draw a page through the Qt adapters.

#include <string>
#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

// preview and print, in the order the usage text shows them, and batch with --pdf.
const std::vector<Command>& DrawingCommands();

int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
int BatchPdfCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
