/*
 * Pairs each drawing command's name with its usage text and handler in one table, built on the
 * first call and returned by reference to the same vector afterwards.
 */
#include "cli/drawing_commands.h"

#include "cli/batch.h"

namespace vat7::cli {

const std::vector<Command>& DrawingCommands() {
  static const std::vector<Command> commands = {
      {"preview",
       "YEAR MONTH CORRECTION VERSION PAGE OUT.png [--height PIXELS] [--trace FILE] [--metrics fixed]",
       PreviewCommand},
      {"print",
       "YEAR MONTH CORRECTION VERSION PAGE OUT.pdf [--margins 1|2|3] [--resolution DPI] [--page-size W H] "
       "[--trace FILE] [--metrics fixed]",
       PrintCommand},
      {"batch", kBatchUsage, BatchPdfCommand},
  };
  return commands;
}

}  // namespace vat7::cli
