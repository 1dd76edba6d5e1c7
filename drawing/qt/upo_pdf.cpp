#include "drawing/qt/upo_pdf.h"

#include "drawing/qt/pdf_file.h"
#include "drawing/qt/qt_printer.h"

namespace vat7 {

void WriteUpoPdf(const std::filesystem::path& target, const std::vector<UpoPageText>& pages,
                 const std::string& title) {
  PdfPrinter pdf(target, kPdfFileResolution);
  PrintUpoPages(pdf, pages, title);
}

}  // namespace vat7
