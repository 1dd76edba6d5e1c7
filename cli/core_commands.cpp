#include "cli/core_commands.h"

#include "cli/batch.h"
#include "session/rebuild.h"

namespace vat7::cli {

const std::vector<Command>& CoreCommands() {
  static const std::vector<Command> commands = {
      {"lists", "", ListsCommand},
      {"build", kBuildUsage, BuildCommand},
      {"batch", kBatchUsage, BatchCommand},
      {"init", kInitUsage, InitCommand},
  };
  return commands;
}

PeriodChoice ChoiceFromArgs(const std::vector<std::string>& args, std::size_t first) {
  if (args.size() < first + 4) throw UsageError{"YEAR MONTH CORRECTION VERSION expected"};
  PeriodChoice choice;
  choice.year = " " + args[first];
  choice.month = " " + args[first + 1];
  choice.correction = " " + args[first + 2];
  choice.version = " " + args[first + 3];
  return choice;
}

Session OpenSession(Context& context) {
  Session session(context.dir, context.today, context.status.status);
  session.schema = ShippedSchema();
  return session;
}

}  // namespace vat7::cli
