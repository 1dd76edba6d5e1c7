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
    // follow build, as they run its rebuild; a drawing command of a core command's name
    // takes that one's place instead (batch that can print).
    std::vector<Command> drawing;
    for (const Command& c : DrawingCommands()) {
      const auto same = std::find_if(all.begin(), all.end(),
                                     [&c](const Command& core) { return std::string(core.name) == c.name; });
      if (same != all.end()) {
        *same = c;
      } else {
        drawing.push_back(c);
      }
    }
    const auto afterBuild = std::find_if(all.begin(), all.end(),
                                         [](const Command& c) { return std::string(c.name) == "build"; }) +
                            1;
    all.insert(afterBuild, drawing.begin(), drawing.end());
#endif
    return all;
  }();
  return commands;
}

}  // namespace vat7::cli
