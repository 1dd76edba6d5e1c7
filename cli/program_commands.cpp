#include "cli/program_commands.h"

#include <algorithm>
#include <string>

#include "cli/core_commands.h"
#ifdef VAT7_WITH_QT
#include "cli/drawing_commands.h"
#endif

namespace vat7::cli {

const std::vector<Command>& ProgramCommands() {
  static const std::vector<Command> commands = [] {
    std::vector<Command> all = CoreCommands();
#ifdef VAT7_WITH_QT
    // Drawing needs the Qt adapters; a build without Qt offers no drawing commands. They
    // follow build, as they run its rebuild.
    const auto afterBuild = std::find_if(all.begin(), all.end(),
                                         [](const Command& c) { return std::string(c.name) == "build"; }) +
                            1;
    all.insert(afterBuild, DrawingCommands().begin(), DrawingCommands().end());
#endif
    return all;
  }();
  return commands;
}

}  // namespace vat7::cli
