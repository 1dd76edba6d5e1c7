#pragma once
// What the drawing commands (preview, print) share: the reading of their arguments, the
// one step that opens the session they draw from, and the trace.

#include <string>

#include "cli/args.h"
#include "cli/cli.h"
#include "declaration/period_choice.h"
#include "session/session.h"

namespace vat7 {
class RecordingCanvas;
}

namespace vat7::cli {

// The toolkit's platform vat7-cli draws on: the one QT_QPA_PLATFORM names, else
// "offscreen" (no screen needed).
std::string GuiPlatform();

// A whole number from min to max; UsageError naming the option otherwise.
int IntArg(const std::string& text, int min, int max, const std::string& option);

// The selection of YEAR MONTH CORRECTION VERSION PAGE given as bare values.
PeriodChoice DrawChoice(const CommandArgs& args);

// True for --metrics fixed (text measured with fixed metrics), false without --metrics.
// Throws UsageError for any other value.
bool FixedMetrics(const CommandArgs& args);

// The session a drawing command draws from: opened on the command's working directory
// (OpenSession), the declaration of choice rebuilt into it, and both template pages of
// its form version loaded. Throws what the rebuild and the loading throw.
Session OpenDrawingSession(Context& context, const PeriodChoice& choice);

// With --trace FILE: writes the operations recording has seen into FILE (a path of the
// user's, not in the working directory); nothing without it. Throws IoError.
void WriteTraceIfAsked(const CommandArgs& args, const RecordingCanvas& recording);

}  // namespace vat7::cli
