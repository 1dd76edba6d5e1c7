// vat7-cli batch YEAR MONTH [--jobs N] [--version VV] [--pdf] [--upo-pdf] [--csv FILE] [--send ...] DIR...:
// the declaration of one month for many working directories, each worked on its own as the
// window would work it (WorkInDirectory, shared with the office window), and one table of
// the results; with --pdf both pages of each as PDF files; with --send every ready one
// filed with one key, and the table printed when the filing ended; with --upo-pdf the
// page of each accepted receipt beside its declaration.

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "cli/args.h"
#include "cli/batch.h"
#include "cli/batch_report.h"
#include "cli/core_commands.h"
#include "cli/progress_bar.h"
#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "session/batch_work.h"
#include "session/ordered_pool.h"
#include "session/rebuild.h"

namespace vat7::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxJobs = 256;

struct BatchOptions {
  std::string year;  // bare values, as the lists show them without the blank
  std::string month;
  std::string version;  // empty: the last one offered
  std::size_t jobs = 0;
  bool pdf = false;
  bool upoPdf = false;
  std::string csv;  // empty: no CSV file
  std::vector<std::string> dirs;
  std::optional<BatchSendArgs> send;
};

std::size_t JobsValue(const std::string& text) {
  std::size_t jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs)
    throw UsageError{"--jobs takes a number from 1 to " + std::to_string(kMaxJobs)};
  return jobs;
}

BatchOptions ParseOptions(const std::vector<std::string>& args) {
  BatchOptions options;
  if (args.size() < 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-')
    throw UsageError{"batch takes YEAR MONTH and at least one DIR"};
  // Authorization data are for a person filing their own declaration: an office signs.
  if (std::find(args.begin(), args.end(), "--authorization") != args.end())
    throw UsageError{"batch --send signs with a key (--pkcs12 or --pkcs11), never with authorization data"};
  options.year = args[0];
  options.month = args[1];
  const CommandArgs read = ParseArgs("batch", {args.begin() + 2, args.end()}, BatchArgs());
  options.dirs = read.positional;
  options.pdf = read.Has("--pdf");
  options.upoPdf = read.Has("--upo-pdf");
  if (read.Has("--jobs")) options.jobs = JobsValue(read.Value("--jobs"));
  if (read.Has("--version")) options.version = read.Value("--version");
  if (read.Has("--csv")) options.csv = read.Value("--csv");
  if (read.Has("--send")) options.send = BatchSendArgs{ReadKeyArgs(read), ReadGatewayArgs(read)};
  if (options.dirs.empty()) throw UsageError{"batch takes at least one DIR"};
  if (options.jobs == 0)
    options.jobs = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxJobs);
  return options;
}

}  // namespace

const ArgsTable& BatchArgs() {
  // Each value is checked as it is read; the last of an option given twice counts.
  static const ArgsTable table = [] {
    ArgsTable batch{.positional = "YEAR MONTH",
                    .options = {{.name = "--jobs",
                                 .values = "N",
                                 .check = [](const std::string& value) { JobsValue(value); }},
                                {.name = "--version",
                                 .values = "VV",
                                 .check =
                                     [](const std::string& value) {
                                       if (value.empty())
                                         throw UsageError{"--version takes a form version (17)"};
                                     }},
                                {.name = "--pdf", .values = ""},
                                {.name = "--upo-pdf", .values = ""},
                                {.name = "--csv",
                                 .values = "FILE",
                                 .check =
                                     [](const std::string& value) {
                                       if (value.empty()) throw UsageError{"--csv takes a file name"};
                                     }},
                                {.name = "--send", .values = ""}},
                    .trailing = "DIR...",
                    .strict = false};
    for (const auto& piece : {KeyArgOptions("key", "--send"), GatewayArgOptions("--send")})
      batch.options.insert(batch.options.end(), piece.begin(), piece.end());
    return batch;
  }();
  return table;
}

namespace {

// Every directory worked, on options.jobs threads; the rows in the order of the directories.
std::vector<BatchRow> PrepareRows(Context& context, const BatchOptions& options, const BatchHooks& hooks) {
  // Read once for every directory, here, before any worker starts: the first reading also
  // sets up the XML library, which must happen on one thread.
  const std::shared_ptr<DeclarationSchema> schema = ShippedSchema();
  ReadSchemaNow(schema);
  // The printer device of the toolkit is for one thread: every PDF file is written here,
  // on the calling thread, as the directories' results come in.
  const std::unique_ptr<BatchPdf> pdf = options.pdf ? hooks.makePdf() : nullptr;

  const std::size_t count = options.dirs.size();
  std::vector<BatchRow> rows;
  rows.reserve(count);
  std::optional<ProgressBar> progress;
  if (context.errIsTerminal) progress.emplace(context.err, count);

  BatchRequest request{options.year, options.month, options.version, options.pdf, {}};
  if (hooks.filing.filingState) request.filingState = hooks.filing.filingState;
  using Result = std::unique_ptr<DirectoryRun>;
  RunInOrder<Result>(
      count, options.jobs, 2 * options.jobs,
      [&](std::size_t i) {
        return WorkInDirectory(request, context.dir / PathFromUtf8(options.dirs[i]), options.dirs[i],
                               context.today, schema);
      },
      [&](std::size_t, Result&& run) {
        rows.push_back(FinishDirectory(*run, pdf.get()));
        if (progress) progress->Update(rows.size());
      });
  if (progress) progress->Finish();
  return rows;
}

// Without --send: 0 when every row is ready. With it: 0 when every row is ready and
// accepted with its receipt saved, 3 when none failed but some are still being processed.
int ExitStatus(const std::vector<BatchRow>& rows, bool sent) {
  bool processing = false;
  for (const BatchRow& row : rows) {
    if (!row.Ready()) return kExitError;
    if (!sent) continue;
    if (row.filing.state == RowFiling::State::kProcessing)
      processing = true;
    else if (row.filing.state != RowFiling::State::kAccepted)
      return kExitError;
  }
  return processing ? kExitProcessing : kExitOk;
}

// --upo-pdf: the page of each row's accepted receipt beside its declaration; the rows
// without one named in one message. False when a file could not be written.
bool WriteUpoPdfs(Context& context, const BatchOptions& options, const BatchHooks& hooks,
                  const std::vector<BatchRow>& rows) {
  const std::unique_ptr<BatchUpoPdf> writer = hooks.makeUpoPdf();
  Status& status = context.status.status;
  std::string skipped;
  int written = 0;
  bool failed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BatchRow& row = rows[i];
    std::string why = Cp("brak pliku deklaracji");
    if (!row.xml.empty()) {
      try {
        bool done = false;
        why = writer->Write(context.dir / PathFromUtf8(options.dirs[i]), row.xml, done);
        if (done) {
          ++written;
          continue;
        }
      } catch (const IoError& e) {
        // The row's folder is UTF-8, the status line and the error's message code page 1250.
        status.ShowError("! " + Utf8ToCp1250Lossy(row.dir) + ": " + e.what());
        failed = true;
        continue;
      }
    }
    skipped += (skipped.empty() ? "" : "; ") + Utf8ToCp1250Lossy(row.dir) + " (" + why + ")";
  }
  status.ShowStatus(Cp("UPO do PDF: zapisano ") + std::to_string(written) + Cp(" plików"));
  if (!skipped.empty()) status.ShowError(Cp("! UPO do PDF pominięte, bez przyjętego UPO: ") + skipped);
  return !failed;
}

}  // namespace

int RunBatch(Context& context, const std::vector<std::string>& args, const BatchHooks& hooks) {
  const BatchOptions options = ParseOptions(args);
  if (options.pdf && !hooks.makePdf) throw UsageError{"--pdf needs the program built with Qt"};
  if (options.upoPdf && !hooks.makeUpoPdf)
    throw UsageError{"--upo-pdf needs the program built with Qt and filing"};
  if (options.send && !hooks.filing.openSender)
    throw UsageError{"--send needs the program built with filing"};

  // The key is opened before the month is prepared: a wrong password or an expired
  // certificate ends the run before anything is written or sent.
  std::unique_ptr<BatchSender> sender;
  if (options.send) {
    sender = hooks.filing.openSender(context, *options.send);
    if (!sender) return kExitError;
  }
  std::vector<BatchRow> rows = PrepareRows(context, options, hooks);
  const bool filedToTheEnd = !sender || sender->File(context, rows);
  const bool upoPdfsWritten = !options.upoPdf || WriteUpoPdfs(context, options, hooks, rows);

  context.out << FormatTable(rows);
  context.out.flush();
  if (!options.csv.empty()) {
    try {
      ReplaceFileContents(context.dir / PathFromUtf8(options.csv), FormatCsv(rows));
    } catch (const IoError& e) {
      context.err << "E " << ErrorText(e) << '\n';
      return kExitError;
    }
  }
  if (!filedToTheEnd || !upoPdfsWritten) return kExitError;
  return ExitStatus(rows, sender != nullptr);
}

int BatchCommand(Context& context, const std::vector<std::string>& args) {
  return RunBatch(context, args, {});
}

}  // namespace vat7::cli
