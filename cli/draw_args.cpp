/*
 * Turns the arguments of the drawing commands into checked values, opens the session they draw
 * from and writes the trace of what was drawn. One period choice, built from the positional
 * arguments, selects both the declaration rebuilt and the form version whose pages are loaded.
 */
#include "cli/draw_args.h"

#include <cstdlib>
#include <fstream>

#include "cli/core_commands.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/text.h"
#include "drawing/recording_canvas.h"
#include "session/rebuild.h"

namespace vat7::cli {

std::string GuiPlatform() {
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  // A variable set to an empty text counts as unset.
  return chosen && *chosen ? chosen : "offscreen";
}

int IntArg(const std::string& text, int min, int max, const std::string& option) {
  // At most nine digits pass, so the largest value, 999999999, still fits an int; a sign or a
  // space fails too.
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10;
  const int value = digits ? TextInt(text) : min - 1;
  if (!digits || value < min || value > max)
    throw UsageError{option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max)};
  return value;
}

PeriodChoice DrawChoice(const CommandArgs& args) {
  PeriodChoice choice = ChoiceFromArgs(args.positional);
  // Page "1" becomes " 1".
  choice.page = " " + args.positional.at(4);
  return choice;
}

bool FixedMetrics(const CommandArgs& args) {
  if (!args.Has("--metrics")) return false;
  if (args.Value("--metrics") != "fixed") throw UsageError{"--metrics takes fixed"};
  return true;
}

Session OpenDrawingSession(Context& context, const PeriodChoice& choice) {
  Session session = OpenSession(context);
  Rebuild(session, choice);
  LoadFormPages(session, choice.FormVersion());
  return session;
}

void WriteTraceIfAsked(const CommandArgs& args, const RecordingCanvas& recording) {
  if (!args.Has("--trace")) return;
  const std::string& path = args.Value("--trace");
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  recording.WriteTrace(out);
  // Closing flushes the buffer, so the test below also catches a write that fails only then, as on
  // a full disk.
  out.close();
  if (!out) throw IoError("Nie mo\xBFna zapisa\xE6 \"" + Utf8ToCp1250Lossy(path) + "\"");
}

}  // namespace vat7::cli
