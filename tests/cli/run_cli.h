#pragma once
// vat7-cli run inside the test's own process, its standard output and error caught.

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/core_commands.h"

namespace vat7::test {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

inline CliResult RunCli(const std::vector<std::string>& args,
                        const std::vector<cli::Command>& commands = cli::CoreCommands()) {
  std::ostringstream out;
  std::ostringstream err;
  const int status = cli::Run(args, out, err, commands);
  return {status, out.str(), err.str()};
}

}  // namespace vat7::test
