#pragma once
// The commands of vat7-cli that draw a page through the Qt adapters.

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"

namespace vat7::cli {

// The arguments of the drawing commands after their names.
const ArgsTable& PreviewArgs();
const ArgsTable& PrintArgs();

int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
// batch that can also print both pages of every declaration (--pdf).
int BatchPdfCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
