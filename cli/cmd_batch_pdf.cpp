// vat7-cli batch with --pdf: both pages of every declaration written as the window's
// " Plik PDF" printer entry writes them.

#include "cli/batch.h"
#include "cli/drawing_commands.h"
#include "session/qt/pdf_pages.h"

namespace vat7::cli {

int BatchPdfCommand(Context& context, const std::vector<std::string>& args) {
  return RunBatch(context, args, MakePdfPages);
}

}  // namespace vat7::cli
