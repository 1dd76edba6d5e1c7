#pragma once
// The page as a PDF file in the working directory: what printing does when the printer
// list's " Plik PDF" entry is chosen.

#include <filesystem>
#include <functional>
#include <string>

#include "declaration/period_choice.h"
#include "drawing/drawing_context.h"
#include "drawing/print.h"
#include "drawing/templates.h"

namespace vat7 {

class Status;

// The resolution of the PDF file.
inline constexpr int kPdfFileResolution = 600;

// Prints the page that shown.page names (PrnKlik, the colour digits a box lacks from
// digits) into the file JobTitle(shown) + ".pdf"
// in dir, A4 at kPdfFileResolution dots per inch, replacing a previous file as a whole,
// and reports the file saved. Does nothing while context.printBusy is set. Throws IoError
// when the name would leave dir or the file cannot be written, PrintError when printing
// fails. Not for two threads at once: the printer device of the toolkit is not.
void PrintPdfFile(const std::filesystem::path& dir, const DrawingContext& context, const PeriodChoice& shown,
                  MarginMode marginMode, Status& status, RandomDigits& digits,
                  const std::function<void()>& processPending = {});

}  // namespace vat7
