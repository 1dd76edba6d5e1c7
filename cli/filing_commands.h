#pragma once
// The filing commands of vat7-cli: send (rebuild, check, send, wait for the receipt) and
// upo (the receipt of a declaration already sent).

#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"

namespace vat7::cli {

// Their arguments, read and shown in the usage by the one parser (cli/args.h).
const ArgsTable& SendArgs();
const ArgsTable& UpoArgs();

// Exit status of a filing still being processed when the wait ended.
inline constexpr int kExitProcessing = 3;

int SendCommand(Context& context, const std::vector<std::string>& args);
int UpoCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
