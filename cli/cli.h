#pragma once
// vat7-cli: the same code as the window, without a window, for bookkeeping scripts,
// tests and benchmarks. Its contract (commands, arguments, output, exit codes) is fixed.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/selection.h"
#include "common/status.h"

namespace vat7::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitUsage = 2;

// Thrown by a command for wrong usage; the message is shown with the usage text.
struct UsageError {
  std::string message;
};

struct Context {
  std::filesystem::path dir;  // --dir, default the current directory
  Date today;                 // --date, default the local date
  std::ostream& out;
  std::ostream& err;
  MemoryStatus status;  // every message also goes to err as "I " or "E " + UTF-8 text
};

// A command gets the arguments after its name. It returns the exit status, throws
// UsageError for wrong usage; any other exception ends it with status 1.
using CommandFunction = int (*)(Context&, const std::vector<std::string>& args);

// The selection lists' texts for YEAR MONTH CORRECTION VERSION given as bare values
// ("2016" becomes " 2016"), taken from args[first] on. Throws UsageError when missing.
Selection SelectionFromArgs(const std::vector<std::string>& args, std::size_t first = 0);

// Runs the companion; returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace vat7::cli
