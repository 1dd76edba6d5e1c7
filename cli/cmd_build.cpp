// vat7-cli build YEAR MONTH CORRECTION VERSION: the declaration build without drawing,
// then the XML declaration written into the working directory as a rebuild writes it and
// (a variant-17 file) checked against the tax authority's schema; the finished line
// table goes to standard output, one entry a line.

#include <ostream>

#include "cli/commands.h"
#include "declaration/build.h"
#include "declaration/line_table.h"
#include "export/xml_writer.h"
#ifdef VAT7_SCHEMA_CHECK
#include "export/schema_check.h"
#endif

namespace vat7::cli {

int BuildCommand(Context& context, const std::vector<std::string>& args) {
  if (args.size() != 4) throw UsageError{"build takes YEAR MONTH CORRECTION VERSION"};
  const Selection selection = SelectionFromArgs(args);
  LineTable table;
  BuildDeclaration(context.dir, selection, context.today, table, context.status.status);
  WriteXmlDeclaration(context.dir, selection, table, context.status.status);
#ifdef VAT7_SCHEMA_CHECK
  DeclarationSchema schema(ShippedSchemaDir());
  CheckXmlDeclaration(schema, context.dir, selection, context.status.status);
#endif
  for (const std::string& entry : table.Entries()) context.out << entry << '\n';
  context.out.flush();
  return kExitOk;
}

}  // namespace vat7::cli
