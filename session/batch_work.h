#pragma once
// The office's month: the declaration of one month worked in many working directories
// (the clients' folders), each as the window would work it, and one row of results per
// directory. vat7-cli batch and the office window both run exactly this; only how they
// show the rows differs. Every text of a row is UTF-8.

#include <cstddef>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/date.h"
#include "common/status.h"
#include "declaration/period_choice.h"
#include "session/selection_lists.h"
#include "session/session.h"

namespace vat7 {

class DeclarationSchema;

// The results a row can end with; the details follow the text after ": ".
inline constexpr const char* kResultReady = "gotowa";
inline constexpr const char* kResultSchemaMismatch = "niezgodna ze schematem";
inline constexpr const char* kResultNoPeriod = "okres niedostępny";
inline constexpr const char* kResultError = "błąd";
inline constexpr const char* kResultNotDone = "nie wykonano";

struct BatchRow {
  enum class Kind {
    kReady,           // the declaration built, its XML file written and, for variant 17, matching the schema
    kSchemaMismatch,  // written, but the schema check found a difference
    kNoPeriod,        // the directory does not offer the year or the month
    kError,           // anything else: nothing usable was written
    kNotDone,         // the run was stopped before the directory was taken
  };

  std::string dir;         // as given (the command line, or the folder's name)
  std::string nip;         // empty when unknown
  std::string name;        // the taxpayer's name
  std::string period;      // "2016-09"
  std::string correction;  // "00"
  std::string version;     // "17"
  std::string toPay;       // the amounts as the declaration holds them ("1.234")
  std::string toRefund;
  std::string carryForward;
  std::string xml;     // the XML file written, empty when none
  std::string result;  // "gotowa", "okres niedostępny", "błąd: ..." and so on
  Kind kind = Kind::kError;

  bool Ready() const { return kind == Kind::kReady; }
};

// What to prepare in every directory: bare list values ("2016", "09", "17").
struct BatchRequest {
  std::string year;
  std::string month;
  std::string version;     // empty: the last one each directory offers
  bool loadPages = false;  // load the version's template pages, for printing afterwards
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

// The rows as CSV the way Polish spreadsheets open it: a UTF-8 byte-order mark, ";"
// between fields, a header row, CR LF after every record; a field holding ";", a
// quotation mark or a line break is quoted, its quotation marks doubled.
std::string FormatCsv(const std::vector<BatchRow>& rows);

// The columns' headers, in the order of the table and the CSV file.
const std::vector<std::string>& BatchColumns();
// A row's texts in the order of BatchColumns; one of them by its column.
std::vector<std::string> BatchFields(const BatchRow& row);
const std::string& BatchField(const BatchRow& row, std::size_t column);
// The columns that hold amounts (aligned right).
bool BatchAmountColumn(std::size_t column);

// Writes text as the file at path, replacing a previous file in one step: a reader sees
// the old file or the complete new one. Throws IoError when it cannot be written (the
// previous file stays) and std::invalid_argument for a name the program cannot write.
void ReplaceFileContents(const std::filesystem::path& path, const std::string& text);

// The clients of an office folder: its immediate subfolders that hold a "Pod.7QM", a
// "VAT.7QM" or a "VAT-7-*.7TD" (names as the file system compares them), by name.
// A subfolder that cannot be listed is counted a client, so that its row tells why.
struct OfficeClients {
  std::vector<std::string> dirs;  // the subfolders' names, UTF-8, in byte order
  std::size_t skipped = 0;        // subfolders without declaration data
};
// Throws IoError when office itself cannot be listed.
OfficeClients ListOfficeClients(const std::filesystem::path& office);

}  // namespace vat7
