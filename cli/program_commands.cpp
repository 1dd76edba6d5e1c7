#include "cli/program_commands.h"

#include "cli/batch.h"
#include "cli/core_commands.h"
#ifdef VAT7_WITH_QT
#include "cli/drawing_commands.h"
#endif
#ifdef VAT7_WITH_FILING
#include "cli/filing_commands.h"
#endif

namespace vat7::cli {

const std::vector<Command>& ProgramCommands() {
  static const std::vector<Command> commands = {
      {"lists", "", ListsCommand},
      {"build", kBuildUsage, BuildCommand},
#ifdef VAT7_WITH_QT
      // Drawing needs the Qt adapters: a build without Qt offers neither command, and its
      // batch cannot print.
      {"preview", kPreviewUsage, PreviewCommand},
      {"print", kPrintUsage, PrintCommand},
      {"batch", kBatchUsage, BatchPdfCommand},
#else
      {"batch", kBatchUsage, BatchCommand},
#endif
      {"init", kInitUsage, InitCommand},
#ifdef VAT7_WITH_FILING
      {"send", kSendUsage, SendCommand},
      {"upo", kUpoUsage, UpoCommand},
#endif
  };
  return commands;
}

}  // namespace vat7::cli
