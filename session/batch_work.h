#pragma once
// The office's month: the declaration of one month worked in many working directories
// (the clients' folders), each as the window would work it, and one row of results per
// directory (batch_row.h). vat7-cli batch and the office window both run exactly this;
// only how they show the rows differs.

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "common/date.h"
#include "common/status.h"
#include "declaration/period_choice.h"
#include "session/batch_row.h"
#include "session/selection_lists.h"
#include "session/session.h"

namespace vat7 {

class DeclarationSchema;

// What to prepare in every directory: bare list values ("2016", "09", "17").
struct BatchRequest {
  std::string year;
  std::string month;
  std::string version;     // empty: the last one each directory offers
  bool loadPages = false;  // load the version's template pages, for printing afterwards
  // Reads what a ready row's declaration (dir, its bare code page 1250 name) has come to
  // with the gateway, on the worker that worked it (ReadRowFiling where filing is built);
  // none: the filing columns stay empty.
  std::function<RowFiling(const std::filesystem::path& dir, const std::string& xmlName)> filingState;
};

// Everything one directory is worked with; nothing of it is shared with another, so
// directories may be worked on several threads at once.
struct DirectoryRun {
  DirectoryRun(const std::filesystem::path& dir, const Date& today) : session(dir, today, status.status) {}

  MemoryStatus status;
  Session session;
  MemoryLists memory;
  PeriodChoice chosen;  // what the lists showed for the rebuild
  bool built = false;   // the declaration was built: its pages can be printed
  BatchRow row;
};

// Writes both pages of a built declaration as PDF files into its working directory, as
// the window's " Plik PDF" printer entry writes them. The toolkit's printer is for one
// thread: made on the main thread, used only there, one directory after the other.
class BatchPdf {
 public:
  virtual ~BatchPdf() = default;
  // choice is what the lists showed; the pages are those loaded into the session.
  virtual void WritePages(Session& session, const PeriodChoice& choice) = 0;
};

// Works the directory dir (shownName is the row's "dir"): the lists filled as a user who
// opens it and picks the year and the month leaves them (SelectPeriod), the version
// picked or the last one offered, the template pages loaded when asked, then the one
// Rebuild with the schema check. Never throws: every failure is the row's error.
std::unique_ptr<DirectoryRun> WorkInDirectory(const BatchRequest& request, const std::filesystem::path& dir,
                                              std::string shownName, const Date& today,
                                              const std::shared_ptr<DeclarationSchema>& schema);

// The end of a directory's work on the thread that prints: with pdf, both pages of a
// built declaration as PDF files (a failure becomes the row's error); then the row,
// taken out of the run.
BatchRow FinishDirectory(DirectoryRun& run, BatchPdf* pdf);

// The row of a directory the run never took: its folder, period and "nie wykonano".
BatchRow NotDoneRow(const BatchRequest& request, std::string shownName);

// Marks a row as ended by error (after its build: printing failed, for example).
void SetRowError(BatchRow& row, const std::exception& error);

}  // namespace vat7
