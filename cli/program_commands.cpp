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
  return RunBatch(context, args, hooks);
}

}  // namespace

const std::vector<Command>& ProgramCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> table = CoreCommands();
    const auto after = [&table](const char* name) {
      return std::find_if(table.begin(), table.end(),
                          [name](const Command& c) { return std::string_view(c.name) == name; });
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
    table.push_back({"upo", &UpoArgs(), UpoCommand});
#endif
    return table;
  }();
  return commands;
}

}  // namespace vat7::cli
