#include "cli/cli.h"

#include <exception>
#include <ostream>

#include "cli/commands.h"
#include "cli/version.h"
#include "common/cp1250.h"
#include "common/files.h"

namespace vat7::cli {
namespace {

void PrintUsage(std::ostream& stream) {
  stream << "usage:\n";
  for (const Command& c : Commands())
    stream << "  vat7-cli [--dir DIR] [--date DD-MM-YYYY] " << c.name << ' ' << c.usage << '\n';
  stream << "  vat7-cli --help | -h | --version\n";
}

}  // namespace

Selection SelectionFromArgs(const std::vector<std::string>& args, std::size_t first) {
  if (args.size() < first + 4) throw UsageError{"YEAR MONTH CORRECTION VERSION expected"};
  Selection s;
  s.year = " " + args[first];
  s.month = " " + args[first + 1];
  s.correction = " " + args[first + 2];
  s.version = " " + args[first + 3];
  return s;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"lists", "", ListsCommand},
      {"build", "YEAR MONTH CORRECTION VERSION", BuildCommand},
#ifdef VAT7_WITH_QT
      {"preview",
       "YEAR MONTH CORRECTION VERSION PAGE OUT.png [--height PIXELS] [--trace FILE] [--metrics fixed]",
       PreviewCommand},
      {"print",
       "YEAR MONTH CORRECTION VERSION PAGE OUT.pdf [--margins 1|2|3] [--resolution DPI] [--page-size W H] "
       "[--trace FILE] [--metrics fixed]",
       PrintCommand},
#endif
      {"init", "[DIR]", InitCommand},
  };
  return commands;
}

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Context context{std::filesystem::current_path(), Today(), out, err, {}};
  std::size_t i = 0;
  try {
    for (; i < args.size() && (args[i].starts_with("--") || args[i] == "-h"); i += 2) {
      if (args[i] == "--help" || args[i] == "-h") {
        PrintUsage(out);
        return kExitOk;
      }
      if (args[i] == "--version") {
        out << "vat7-cli " << kVersion << '\n';
        return kExitOk;
      }
      if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
      if (args[i] == "--dir") {
        context.dir = std::filesystem::path(std::u8string(args[i + 1].begin(), args[i + 1].end()));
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
    for (const Command& command : Commands()) {
      if (name != command.name) continue;
      context.status.status.SetListener([&err](const std::string& message, bool error) {
        err << (error ? "E " : "I ") << Cp1250ToUtf8(message) << '\n';
      });
      const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      try {
        return command.run(context, rest);
      } catch (const UsageError&) {
        throw;
      } catch (const IoError& e) {
        err << "E " << Cp1250ToUtf8(e.what()) << '\n';
        return kExitError;
      } catch (const std::exception& e) {
        err << "E " << e.what() << '\n';
        return kExitError;
      }
    }
    throw UsageError{"unknown command " + name};
  } catch (const UsageError& e) {
    err << "vat7-cli: " << e.message << '\n';
    PrintUsage(err);
    return kExitUsage;
  }
}

}  // namespace vat7::cli
