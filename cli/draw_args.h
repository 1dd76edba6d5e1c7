#pragma once
// The arguments of the drawing commands (preview, print): positional values, and options
// each followed by a fixed number of values, in any order after the command's name.

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "declaration/period_choice.h"

namespace vat7::cli {

struct DrawArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;  // option -> its values

  bool Has(const std::string& option) const { return options.count(option) != 0; }
};

// arity: every option the command knows, with the number of values it takes. Throws
// UsageError for an unknown option, a missing value or an option given twice.
DrawArgs ParseDrawArgs(const std::vector<std::string>& args, const std::map<std::string, int>& arity);

// A whole number from min to max; UsageError naming the option otherwise.
int IntArg(const std::string& text, int min, int max, const std::string& option);

// The selection of YEAR MONTH CORRECTION VERSION PAGE given as bare values.
PeriodChoice DrawChoice(const DrawArgs& args);

// Writes the trace into a file (a path of the user's, not in the working directory).
// Throws IoError.
void WriteTraceFile(const std::string& path, const std::string& trace);

}  // namespace vat7::cli
