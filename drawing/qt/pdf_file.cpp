/*
 * Prints one page through PrnKlik into a PdfPrinter, which draws to a temporary file and replaces
 * the target once that file is whole.
 */
#include "drawing/qt/pdf_file.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/files.h"
#include "common/status.h"
#include "drawing/print.h"
#include "drawing/qt/qt_printer.h"

namespace vat7 {

void PrintPdfFile(const std::filesystem::path& dir, const DrawingContext& context, const PeriodChoice& shown,
                  MarginMode marginMode, Status& status, RandomDigits& digits,
                  const std::function<void()>& processPending) {
  // Tested here as well as in PrnKlik, so that a call during a running print returns before the
  // name check can throw.
  if (context.printBusy) return;
  const std::string name = JobTitle(shown) + ".pdf";
  // A name from the lists' values that would leave the working directory is never written.
  if (!IsBareFileName(name))
    throw IoError(WriteErrorMessage(name, std::make_error_code(std::errc::invalid_argument)));
  PdfPrinter pdf(FilePath(dir, name), kPdfFileResolution);
  PrnKlik(pdf, context, shown, marginMode, status, digits, processPending);
  if (pdf.Written()) status.ReportSaved(name);
}

}  // namespace vat7
