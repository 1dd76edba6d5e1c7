#pragma once
// The commands of vat7-cli that need no toolkit, and what every command shares: the
// period given on the command line and the rebuild in a session on the working directory.

#include <cstddef>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/cli.h"
#include "declaration/period_choice.h"
#include "session/session.h"

namespace vat7::cli {

// lists, build, batch (without --pdf) and init, in the order the usage text shows them:
// the table of a build without Qt, and of the tests that run only these. The program's
// table (ProgramCommands) is made from it.
const std::vector<Command>& CoreCommands();

// The arguments of the commands after their names.
const ArgsTable& ListsArgs();
const ArgsTable& BuildArgs();
const ArgsTable& BatchArgs();
const ArgsTable& InitArgs();

int ListsCommand(Context& context, const std::vector<std::string>& args);
int BuildCommand(Context& context, const std::vector<std::string>& args);
int BatchCommand(Context& context, const std::vector<std::string>& args);
int InitCommand(Context& context, const std::vector<std::string>& args);

// init's work: every "*.7TF" file of forms copied into dir (created when missing), in
// name order, never over an entry that is there. Writes "laid NAME" or "left NAME
// (already there)" for each to out. Throws std::runtime_error when forms holds no
// template, dir cannot be made a directory or a copy fails.
int LayFormTemplates(const std::filesystem::path& forms, const std::filesystem::path& dir, std::ostream& out);

// The selection lists' texts for YEAR MONTH CORRECTION VERSION given as bare values
// ("2016" becomes " 2016"), taken from args[first] on. Throws UsageError when missing.
PeriodChoice ChoiceFromArgs(const std::vector<std::string>& args, std::size_t first = 0);

// A session on the command's working directory and date, its messages going to the
// command's status line, with the schema shipped beside the program.
Session OpenSession(Context& context);

}  // namespace vat7::cli
