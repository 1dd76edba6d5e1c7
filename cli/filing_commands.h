#pragma once
// The filing commands of vat7-cli: send (rebuild, check, send, wait for the receipt) and
// upo (the receipt of a declaration already sent).

#include <string>
#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

inline constexpr const char* kSendUsage =
    "YEAR MONTH CORRECTION VERSION [--gateway production|test|URL] [--ca FILE] [--wait SECONDS] [--again] "
    "(--authorization | --pkcs12 FILE | --pkcs11 MODULE [--slot N])";
inline constexpr const char* kUpoUsage =
    "YEAR MONTH CORRECTION VERSION [--gateway production|test|URL] [--ca FILE] [--wait SECONDS]";

// Exit status of a filing still being processed when the wait ended.
inline constexpr int kExitProcessing = 3;

int SendCommand(Context& context, const std::vector<std::string>& args);
int UpoCommand(Context& context, const std::vector<std::string>& args);

}  // namespace vat7::cli
