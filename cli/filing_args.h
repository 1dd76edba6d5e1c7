#pragma once
// The filing's options, the same for every command that files (send, upo and batch
// --send): each group one piece of the commands' argument tables (cli/args.h), and what it
// read. Qt-free and filing-free: batch reads them in a build without the filing too.

#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"

namespace vat7::cli {

// --gateway production|test|URL, --ca FILE, --proxy URL|none, --wait SECONDS.
struct GatewayArgs {
  std::string gateway = "production";
  std::string ca;     // UTF-8; empty: none
  std::string proxy;  // "" the system's
  std::optional<long> wait;
};

// The key a document is signed with: --pkcs12 FILE, --pkcs11 MODULE [--slot N] or
// --certificate THUMBPRINT (send also has --authorization, a way without a key).
struct KeyArgs {
  enum class Kind { kNone, kPkcs12File, kPkcs11Module, kCertificate };
  Kind kind = Kind::kNone;
  std::string value;  // the file or the module (UTF-8), or the thumbprint's beginning
  std::optional<unsigned long> slot;
};

// The gateway's options, each going with the option with ("" : with none).
std::vector<ArgOption> GatewayArgOptions(const char* with);
// The keys' options, one choice named choice, each going with the option with ("" : with
// none); --slot goes with --pkcs11.
std::vector<ArgOption> KeyArgOptions(const char* choice, const char* with);

// What the pieces read (checked already by the parser).
GatewayArgs ReadGatewayArgs(const CommandArgs& read);
KeyArgs ReadKeyArgs(const CommandArgs& read);

}  // namespace vat7::cli
