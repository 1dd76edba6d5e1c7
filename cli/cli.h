#pragma once
// vat7-cli: the same code as the window, without a window, for bookkeeping scripts,
// tests and benchmarks. Its contract (commands, arguments, output, exit codes) is fixed.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/status.h"

namespace vat7::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;
// A filing (send, batch --send) still being processed when the wait ended.
inline constexpr int kExitProcessing = 3;

// Thrown by a command for wrong usage; the message is shown with the usage text.
struct UsageError {
  std::string message;
};

struct Context {
  std::filesystem::path dir;  // --dir, default the current directory
  Date today;                 // --date, default the local date
  std::ostream& out;
  std::ostream& err;
  MemoryStatus status;         // every message also goes to err as "I " or "E " + UTF-8 text
  bool errIsTerminal = false;  // err is a terminal: progress may be drawn there
};

// A command gets the arguments after its name. It returns the exit status, throws
// UsageError for wrong usage; any other exception ends it with status 1.
using CommandFunction = int (*)(Context&, const std::vector<std::string>& args);

struct ArgsTable;

// One entry of the command table: the name, the table of the arguments after it (which
// the command reads them by, ParseArgs, and the usage text is made from), and the
// function that runs it.
struct Command {
  const char* name;
  const ArgsTable* args;
  CommandFunction run;
};

// Runs the companion with the commands of the table (the usage text lists them in the
// table's order); returns the exit status. errIsTerminal: err shows on a terminal.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::vector<Command>& commands, bool errIsTerminal = false);

}  // namespace vat7::cli
