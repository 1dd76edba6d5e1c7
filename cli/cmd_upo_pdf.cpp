// vat7-cli upo ... --pdf FILE: the page of an accepted receipt written as a PDF file.

#include "cli/filing_commands.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "filing/errors.h"

namespace vat7::cli {

int WriteUpoPdfFile(Context& context, const std::string& xmlName, const std::string& utf8Target,
                    UpoPdfWriter writePdf) {
  try {
    writePdf(context.dir, xmlName, PathFromUtf8(utf8Target));
  } catch (const FilingError& e) {
    context.status.status.ShowError("! " + std::string(e.what()));
    return kExitError;
  }
  context.status.status.ShowStatus(Cp("UPO do PDF: zapisano \"") + Utf8ToCp1250Lossy(utf8Target) + "\"");
  return kExitOk;
}

}  // namespace vat7::cli
