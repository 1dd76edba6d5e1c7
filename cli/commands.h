#pragma once
// One function per command of vat7-cli; each is in its own file.

#include <string>
#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

struct Command {
  const char* name;
  const char* usage;  // the arguments after the name
  CommandFunction run;
};

// The commands this build of the companion offers (the Qt ones only with Qt).
const std::vector<Command>& Commands();

int BuildCommand(Context& context, const std::vector<std::string>& args);
int ListsCommand(Context& context, const std::vector<std::string>& args);
#ifdef VAT7_WITH_QT
int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
#endif

}  // namespace vat7::cli
