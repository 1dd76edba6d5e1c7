#include "cli/draw_args.h"

#include <fstream>

#include "cli/core_commands.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/text.h"
#include "drawing/recording_canvas.h"
#include "session/rebuild.h"

namespace vat7::cli {

DrawArgs ParseDrawArgs(const std::vector<std::string>& args, const std::map<std::string, int>& arity) {
  DrawArgs result;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!a.starts_with("--")) {
      result.positional.push_back(a);
      continue;
    }
    const auto known = arity.find(a);
    if (known == arity.end()) throw UsageError{"unknown option " + a};
    if (result.Has(a)) throw UsageError{a + " given twice"};
    if (i + known->second >= args.size())
      throw UsageError{a + " needs " + std::to_string(known->second) + " value(s)"};
    std::vector<std::string>& values = result.options[a];
    for (int k = 0; k < known->second; ++k) values.push_back(args[++i]);
  }
  return result;
}

int IntArg(const std::string& text, int min, int max, const std::string& option) {
  const bool digits =
      !text.empty() && text.find_first_not_of("0123456789") == std::string::npos && text.size() < 10;
  const int value = digits ? TextInt(text) : min - 1;
  if (!digits || value < min || value > max)
    throw UsageError{option + " takes a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max)};
  return value;
}

PeriodChoice DrawChoice(const DrawArgs& args) {
  PeriodChoice choice = ChoiceFromArgs(args.positional);
  choice.page = " " + args.positional.at(4);
  return choice;
}

bool FixedMetrics(const DrawArgs& args) {
  if (!args.Has("--metrics")) return false;
  if (args.options.at("--metrics")[0] != "fixed") throw UsageError{"--metrics takes fixed"};
  return true;
}

Session OpenDrawingSession(Context& context, const PeriodChoice& choice) {
  Session session = OpenSession(context);
  Rebuild(session, choice);
  LoadFormPages(session, choice.FormVersion());
  return session;
}

void WriteTraceIfAsked(const DrawArgs& args, const RecordingCanvas& recording) {
  if (!args.Has("--trace")) return;
  const std::string& path = args.options.at("--trace")[0];
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  recording.WriteTrace(out);
  out.close();
  if (!out) throw IoError("Nie mo\xBFna zapisa\xE6 \"" + Utf8ToCp1250Lossy(path) + "\"");
}

}  // namespace vat7::cli
