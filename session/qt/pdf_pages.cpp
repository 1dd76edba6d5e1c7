#include "session/qt/pdf_pages.h"

#include "drawing/print.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/pdf_file.h"
#include "session/session.h"

namespace vat7 {
namespace {

class PdfPages : public BatchPdf {
 public:
  explicit PdfPages(const std::string& platform) : gui_(platform) {}

  void WritePages(Session& session, const PeriodChoice& choice) override {
    for (const char* page : {" 1", " 2"}) {
      PeriodChoice shown = choice;
      shown.page = page;
      PrintPdfFile(session.dir, session.Drawing(), shown, MarginMode::kBothLeft, session.status, digits_);
    }
  }

 private:
  // Declared before digits_, so it is constructed first and destroyed last.
  GuiSession gui_;
  TimeOfDayDigits digits_;
};

}  // namespace

std::unique_ptr<BatchPdf> MakePdfPages(const std::string& platform) {
  return std::make_unique<PdfPages>(platform);
}

}  // namespace vat7
