#include "cli/program_commands.h"

#include <algorithm>
#include <string_view>

#include "cli/core_commands.h"
#ifdef VAT7_WITH_QT
#include "cli/drawing_commands.h"
#endif
#ifdef VAT7_WITH_FILING
#include "cli/filing_commands.h"
#endif

namespace vat7::cli {

const std::vector<Command>& ProgramCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> table = CoreCommands();
#ifdef VAT7_WITH_QT
    // Drawing needs the Qt adapters: a build without Qt offers neither command, and its
    // batch cannot print.
    const auto after = [&table](const char* name) {
      return std::find_if(table.begin(), table.end(),
                          [name](const Command& c) { return std::string_view(c.name) == name; });
    };
    after("batch")->run = BatchPdfCommand;
    table.insert(after("build") + 1,
                 {{"preview", &PreviewArgs(), PreviewCommand}, {"print", &PrintArgs(), PrintCommand}});
#endif
#ifdef VAT7_WITH_FILING
    table.push_back({"send", &SendArgs(), SendCommand});
    table.push_back({"upo", &UpoArgs(), UpoCommand});
#endif
    return table;
  }();
  return commands;
}

}  // namespace vat7::cli
