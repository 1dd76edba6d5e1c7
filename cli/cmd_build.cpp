// vat7-cli build YEAR MONTH CORRECTION VERSION: the declaration build without drawing,
// then the XML declaration written into the working directory as a rebuild writes it and
// (a variant-17 file) checked against the tax authority's schema; the finished line
// table goes to standard output, one entry a line.

#include <ostream>

#include "cli/core_commands.h"
#include "session/rebuild.h"

namespace vat7::cli {

int BuildCommand(Context& context, const std::vector<std::string>& args) {
  const CommandArgs read = ParseArgs("build", args, BuildArgs());
  Session session = OpenSession(context);
  Rebuild(session, ChoiceFromArgs(read.positional));
  for (const std::string& entry : session.table.Entries()) context.out << entry << '\n';
  context.out.flush();
  return kExitOk;
}

}  // namespace vat7::cli
