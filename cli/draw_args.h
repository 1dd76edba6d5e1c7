#pragma once
// What the drawing commands (preview, print) share: their arguments (positional values,
// and options each followed by a fixed number of values, in any order after the
// command's name), the one step that opens the session they draw from, and the trace.

#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "declaration/period_choice.h"
#include "session/session.h"

namespace vat7 {
class RecordingCanvas;
}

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

// True for --metrics fixed (text measured with fixed metrics), false without --metrics.
// Throws UsageError for any other value.
bool FixedMetrics(const DrawArgs& args);

// The session a drawing command draws from: opened on the command's working directory
// (OpenSession), the declaration of choice rebuilt into it, and both template pages of
// its form version loaded. Throws what the rebuild and the loading throw.
Session OpenDrawingSession(Context& context, const PeriodChoice& choice);

// With --trace FILE: writes the operations recording has seen into FILE (a path of the
// user's, not in the working directory); nothing without it. Throws IoError.
void WriteTraceIfAsked(const DrawArgs& args, const RecordingCanvas& recording);

}  // namespace vat7::cli
