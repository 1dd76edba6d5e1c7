#pragma once
// vat7-cli batch: one month of many working directories at once.

#include <memory>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "declaration/period_choice.h"

namespace vat7 {
struct Session;
}  // namespace vat7

namespace vat7::cli {

inline constexpr const char* kBatchUsage = "YEAR MONTH [--jobs N] [--version VV] [--pdf] [--csv FILE] DIR...";

// Writes both pages of a built declaration as PDF files. Made on the main thread, used
// only there, one directory after the other.
class BatchPdf {
 public:
  virtual ~BatchPdf() = default;
  // choice is what the lists show; the pages are those loaded into the session.
  virtual void WritePages(Session& session, const PeriodChoice& choice) = 0;
};

using BatchPdfFactory = std::unique_ptr<BatchPdf> (*)();

// Runs the command; makePdf is null in a build that cannot print (--pdf is then wrong
// usage).
int RunBatch(Context& context, const std::vector<std::string>& args, BatchPdfFactory makePdf);

}  // namespace vat7::cli
