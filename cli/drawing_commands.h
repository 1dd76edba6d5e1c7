#pragma once
// The commands of vat7-cli that draw a page through the Qt adapters.

#include <string>
#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

// The usage texts of the drawing commands after their names.
inline constexpr const char* kPreviewUsage =
    "YEAR MONTH CORRECTION VERSION PAGE OUT.png [--height PIXELS] [--trace FILE] [--metrics fixed]";
inline constexpr const char* kPrintUsage =
    "YEAR MONTH CORRECTION VERSION PAGE OUT.pdf [--margins 1|2|3] [--resolution DPI] [--page-size W H] "
    "[--trace FILE] [--metrics fixed]";

int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
// batch that can also print both pages of every declaration (--pdf).
int BatchPdfCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
