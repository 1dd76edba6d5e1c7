#pragma once
// Both pages of a built declaration as PDF files, as the window's " Plik PDF" printer
// entry writes them: what vat7-cli batch --pdf and the office window's "wydruk do PDF"
// print with.

#include <memory>
#include <string>

#include "session/batch_work.h"

namespace vat7 {

// A printer of both pages with the margin list's first entry (the one the window starts
// with) and the window's source of the colour digits a box lacks. Made and used on the
// main thread; it opens the toolkit's application object for platform (GuiSession) where
// none exists.
std::unique_ptr<BatchPdf> MakePdfPages(const std::string& platform);

}  // namespace vat7
