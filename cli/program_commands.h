#pragma once
// The command table of the vat7-cli program: every command this build offers, in the
// order the usage text lists them. A new command is one file and one entry here.

#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

const std::vector<Command>& ProgramCommands();

}  // namespace vat7::cli
