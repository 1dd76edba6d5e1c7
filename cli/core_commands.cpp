/*
 * Supplies the base command table with some of its argument tables, and two steps that commands
 * build on: ChoiceFromArgs turns bare values into a selection, and OpenSession makes a session
 * carrying the shipped schema.
 */
#include "cli/core_commands.h"

#include "cli/batch.h"
#include "session/rebuild.h"

namespace vat7::cli {

// ProgramCommands looks up "batch", and with Qt also "build", by name in its copy of this table,
// so both entries must keep their names.
const std::vector<Command>& CoreCommands() {
  static const std::vector<Command> commands = {
      {"lists", &ListsArgs(), ListsCommand},
      {"build", &BuildArgs(), BuildCommand},
      {"batch", &BatchArgs(), BatchCommand},
      {"init", &InitArgs(), InitCommand},
  };
  return commands;
}

const ArgsTable& ListsArgs() {
  static const ArgsTable table;
  return table;
}

const ArgsTable& BuildArgs() {
  static const ArgsTable table{.positional = "YEAR MONTH CORRECTION VERSION", .exact = true};
  return table;
}

const ArgsTable& InitArgs() {
  static const ArgsTable table{.positional = "[DIR]"};
  return table;
}

PeriodChoice ChoiceFromArgs(const std::vector<std::string>& args, std::size_t first) {
  // Values past the fourth are let through, which leaves DrawChoice its PAGE.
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
