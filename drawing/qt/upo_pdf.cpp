/*
 * Prints receipt pages through a PdfPrinter that lives for one call, and either lets the file take
 * its place at once or hands it back pending.
 */
#include "drawing/qt/upo_pdf.h"

#include "drawing/qt/pdf_file.h"

namespace vat7 {

void WriteUpoPdf(const std::filesystem::path& target, const std::vector<UpoPageText>& pages,
                 const std::string& title) {
  PdfPrinter pdf(target, kPdfFileResolution);
  PrintUpoPages(pdf, pages, title);
}

PdfPrinter::Pending WriteUpoPdfLater(const std::filesystem::path& target,
                                     const std::vector<UpoPageText>& pages, const std::string& title) {
  PdfPrinter pdf(target, kPdfFileResolution);
  // Has to come before printing, because EndDoc acts on it.
  pdf.CommitLater();
  PrintUpoPages(pdf, pages, title);
  return pdf.TakePending();
}

}  // namespace vat7
