#include "cli/program_commands.h"

#include <algorithm>
#include <string_view>

#include "cli/batch.h"
#include "cli/core_commands.h"
#ifdef VAT7_WITH_QT
#include "cli/drawing_commands.h"
#endif
#ifdef VAT7_WITH_FILING
#include "cli/filing_commands.h"
#endif
#if defined(VAT7_WITH_QT) && defined(VAT7_WITH_FILING)
#include "cli/upo_pdf_writer.h"
#endif

namespace vat7::cli {
namespace {

// batch with what this build has: printing (--pdf) with Qt, filing (--send, and the
// filing columns read from the records) with the filing module.
int ProgramBatchCommand(Context& context, const std::vector<std::string>& args) {
  BatchHooks hooks;
#ifdef VAT7_WITH_QT
  hooks.makePdf = MakeBatchPdf;
#endif
#ifdef VAT7_WITH_FILING
  hooks.filing = BatchFilingHooksOfThisBuild();
#endif
#if defined(VAT7_WITH_QT) && defined(VAT7_WITH_FILING)
  hooks.makeUpoPdf = MakeBatchUpoPdf;
#endif
  return RunBatch(context, args, hooks);
}

#ifdef VAT7_WITH_FILING
// upo with what this build has: --pdf with Qt.
int ProgramUpoCommand(Context& context, const std::vector<std::string>& args) {
#ifdef VAT7_WITH_QT
  return UpoCommandWithPdf(context, args, WriteUpoPdfOfDeclaration);
#else
  return UpoCommandWithPdf(context, args, nullptr);
#endif
}
#endif

}  // namespace

const std::vector<Command>& ProgramCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> table = CoreCommands();
    const auto after = [&table](const char* name) {
      return std::find_if(table.begin(), table.end(),
                          [name](const Command& command) { return std::string_view(command.name) == name; });
    };
    after("batch")->run = ProgramBatchCommand;
#ifdef VAT7_WITH_QT
    // Drawing needs the Qt adapters: a build without Qt offers neither command.
    table.insert(after("build") + 1,
                 {{"preview", &PreviewArgs(), PreviewCommand}, {"print", &PrintArgs(), PrintCommand}});
#endif
#ifdef VAT7_WITH_FILING
    table.push_back({"certificates", &CertificatesArgs(), CertificatesCommand});
    table.push_back({"send", &SendArgs(), SendCommand});
    table.push_back({"upo", &UpoArgs(), ProgramUpoCommand});
#endif
    return table;
  }();
  return commands;
}

}  // namespace vat7::cli
