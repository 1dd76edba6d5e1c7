#pragma once
// Receipts' pages (UPO) as a PDF file: what vat7-cli upo --pdf, batch --upo-pdf and the
// windows' "UPO do PDF" write.

#include <filesystem>
#include <string>
#include <vector>

#include "drawing/qt/qt_printer.h"
#include "drawing/upo_page.h"

namespace vat7 {

// Writes pages, one A4 page each, into the PDF file target at kPdfFileResolution,
// replacing a previous file as a whole (on any failure the file stays as it was). Throws
// IoError when the file cannot be written, PrintError when printing fails. Needs an
// application object of the toolkit (GuiSession); not for two threads at once.
void WriteUpoPdf(const std::filesystem::path& target, const std::vector<UpoPageText>& pages,
                 const std::string& title);

// The same, but the finished file is left beside target for the caller to put in its
// place (PdfPrinter::Pending::Commit, which may run on another thread: the sync to the
// disk waits for it). Throws as WriteUpoPdf, before anything is left behind.
PdfPrinter::Pending WriteUpoPdfLater(const std::filesystem::path& target,
                                     const std::vector<UpoPageText>& pages, const std::string& title);

}  // namespace vat7
