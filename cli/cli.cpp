/*
 * Reads the options before the command's name, looks that name up in the caller's table and runs
 * the command with the arguments after it. Wrong usage, found here or thrown by the command, ends
 * in one handler that prints the message and the usage text to err. Another std::exception from a
 * command becomes an E line and kExitError.
 */
#include "cli/cli.h"

#include <exception>
#include <ostream>

#include "cli/args.h"
#include "cli/version.h"
#include "common/cp1250.h"
#include "common/files.h"

namespace vat7::cli {
namespace {

void PrintUsage(std::ostream& stream, const std::vector<Command>& commands) {
  stream << "usage:\n";
  for (const Command& command : commands)
    stream << "  vat7-cli [--dir DIR] [--date DD-MM-YYYY] " << command.name << ' ' << ArgsUsage(*command.args)
           << '\n';
  stream << "  vat7-cli --help | -h | --version\n";
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        const std::vector<Command>& commands, bool errIsTerminal) {
  Context context{std::filesystem::current_path(), Today(), out, err, {}, errIsTerminal};
  std::size_t i = 0;
  try {
    // Each pass takes an option with its value, so for "--dir D lists" the loop stops with i at 2,
    // the command's name.
    for (; i < args.size() && (args[i].starts_with("--") || args[i] == "-h"); i += 2) {
      if (args[i] == "--help" || args[i] == "-h") {
        PrintUsage(out, commands);
        return kExitOk;
      }
      if (args[i] == "--version") {
        out << "vat7-cli " << kVersion << '\n';
        return kExitOk;
      }
      // Checked after --help and --version, which take no value and may stand last.
      if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
      if (args[i] == "--dir") {
        context.dir = PathFromUtf8(args[i + 1]);
      } else if (args[i] == "--date") {
        const auto date = ParseDate(args[i + 1]);
        if (!date) throw UsageError{"--date takes DD-MM-YYYY"};
        context.today = *date;
      } else {
        throw UsageError{"unknown option " + args[i]};
      }
    }
    if (i >= args.size()) throw UsageError{"no command"};
    const std::string& name = args[i];
    for (const Command& command : commands) {
      if (name != command.name) continue;
      // Set before the command runs, so its messages reach err as they are shown, converted from
      // code page 1250.
      context.status.status.SetListener([&err](const std::string& message, bool error) {
        err << (error ? "E " : "I ") << Cp1250ToUtf8(message) << '\n';
      });
      const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      try {
        return command.run(context, rest);
      } catch (const UsageError&) {
        throw;
      } catch (const std::exception& e) {
        err << "E " << ErrorText(e) << '\n';
        return kExitError;
      }
    }
    throw UsageError{"unknown command " + name};
  } catch (const UsageError& e) {
    err << "vat7-cli: " << e.message << '\n';
    PrintUsage(err, commands);
    return kExitUsage;
  }
}

}  // namespace vat7::cli
