// vat7-cli batch YEAR MONTH [--jobs N] [--version VV] [--pdf] [--csv FILE] DIR...: the
// declaration of one month for many working directories, each worked on its own as the
// window would work it (WorkInDirectory, shared with the office window), and one table of
// the results; with --pdf both pages of each as PDF files.

#include <algorithm>
#include <charconv>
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
  std::string csv;  // empty: no CSV file
  std::vector<std::string> dirs;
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
  options.year = args[0];
  options.month = args[1];
  const CommandArgs read = ParseArgs("batch", {args.begin() + 2, args.end()}, BatchArgs());
  options.dirs = read.positional;
  options.pdf = read.Has("--pdf");
  if (read.Has("--jobs")) options.jobs = JobsValue(read.Value("--jobs"));
  if (read.Has("--version")) options.version = read.Value("--version");
  if (read.Has("--csv")) options.csv = read.Value("--csv");
  if (options.dirs.empty()) throw UsageError{"batch takes at least one DIR"};
  if (options.jobs == 0)
    options.jobs = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxJobs);
  return options;
}

}  // namespace

const ArgsTable& BatchArgs() {
  // Each value is checked as it is read; the last of an option given twice counts.
  static const ArgsTable table{
      .positional = "YEAR MONTH",
      .options = {{.name = "--jobs", .values = "N", .check = [](const std::string& v) { JobsValue(v); }},
                  {.name = "--version",
                   .values = "VV",
                   .check =
                       [](const std::string& v) {
                         if (v.empty()) throw UsageError{"--version takes a form version (17)"};
                       }},
                  {.name = "--pdf", .values = ""},
                  {.name = "--csv",
                   .values = "FILE",
                   .check =
                       [](const std::string& v) {
                         if (v.empty()) throw UsageError{"--csv takes a file name"};
                       }}},
      .trailing = "DIR...",
      .strict = false};
  return table;
}

int RunBatch(Context& context, const std::vector<std::string>& args, BatchPdfFactory makePdf) {
  const BatchOptions options = ParseOptions(args);
  if (options.pdf && !makePdf) throw UsageError{"--pdf needs the program built with Qt"};

  // Read once for every directory, here, before any worker starts: the first reading also
  // sets up the XML library, which must happen on one thread.
  const std::shared_ptr<DeclarationSchema> schema = ShippedSchema();
  ReadSchemaNow(schema);
  // The printer device of the toolkit is for one thread: every PDF file is written here,
  // on the calling thread, as the directories' results come in.
  const std::unique_ptr<BatchPdf> pdf = options.pdf ? makePdf() : nullptr;

  const std::size_t count = options.dirs.size();
  std::vector<BatchRow> rows;
  rows.reserve(count);
  std::optional<ProgressBar> progress;
  if (context.errIsTerminal) progress.emplace(context.err, count);

  const BatchRequest request{options.year, options.month, options.version, options.pdf};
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

  context.out << FormatTable(rows);
  context.out.flush();
  bool allReady = true;
  for (const BatchRow& row : rows) allReady = allReady && row.Ready();
  if (!options.csv.empty()) {
    try {
      ReplaceFileContents(context.dir / PathFromUtf8(options.csv), FormatCsv(rows));
    } catch (const IoError& e) {
      context.err << "E " << ErrorText(e) << '\n';
      return kExitError;
    }
  }
  return allReady ? kExitOk : kExitError;
}

int BatchCommand(Context& context, const std::vector<std::string>& args) {
  return RunBatch(context, args, nullptr);
}

}  // namespace vat7::cli
