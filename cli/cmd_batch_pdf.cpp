// vat7-cli batch with --pdf: both pages of every declaration written as the window's
// " Plik PDF" printer entry writes them.

#include "cli/draw_args.h"
#include "cli/drawing_commands.h"
#include "session/qt/pdf_pages.h"

namespace vat7::cli {

std::unique_ptr<BatchPdf> MakeBatchPdf() { return MakePdfPages(GuiPlatform()); }

}  // namespace vat7::cli
