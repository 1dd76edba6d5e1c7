// vat7-cli batch with --pdf: both pages of every declaration written as the window's
// " Plik PDF" printer entry writes them.

#include "cli/batch.h"
#include "cli/drawing_commands.h"
#include "drawing/print.h"
#include "drawing/qt/gui_session.h"
#include "drawing/qt/pdf_file.h"
#include "session/session.h"

namespace vat7::cli {
namespace {

class QtBatchPdf : public BatchPdf {
 public:
  void WritePages(Session& session, const PeriodChoice& choice) override {
    for (const char* page : {" 1", " 2"}) {
      PeriodChoice shown = choice;
      shown.page = page;
      // The margin list's first entry, the one the window starts with.
      PrintPdfFile(session.dir, session.Drawing(), shown, MarginMode::kBothLeft, session.status, digits_);
    }
  }

 private:
  GuiSession gui_;
  TimeOfDayDigits digits_;  // the window's source of the colour digits a box lacks
};

std::unique_ptr<BatchPdf> MakeQtBatchPdf() { return std::make_unique<QtBatchPdf>(); }

}  // namespace

int BatchPdfCommand(Context& context, const std::vector<std::string>& args) {
  return RunBatch(context, args, MakeQtBatchPdf);
}

}  // namespace vat7::cli
