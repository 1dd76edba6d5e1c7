// vat7-cli batch YEAR MONTH [--jobs N] [--version VV] [--pdf] [--csv FILE] DIR...: the
// declaration of one month for many working directories, each worked on its own as the
// window would work it, and one table of the results.
//
// The selection in each directory: the lists filled as the window's start-up fills them,
// then as picking the year and then the month refills them, without the rebuilds in
// between; the correction the correction list then selects (its last entry); the form
// version the last one the version list offers, or VV. Then the rebuild: the declaration,
// the XML file, the schema check and, with --pdf, both pages as PDF files.

#include <algorithm>
#include <charconv>
#include <optional>
#include <ostream>
#include <system_error>
#include <thread>

#include "cli/batch.h"
#include "cli/batch_report.h"
#include "cli/core_commands.h"
#include "cli/ordered_pool.h"
#include "cli/progress_bar.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/status.h"
#include "export/xml_values.h"
#include "export/xml_writer.h"
#include "session/period_selection.h"
#include "session/rebuild.h"
#include "session/selection_lists.h"
#include "session/session.h"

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

BatchOptions ParseOptions(const std::vector<std::string>& args) {
  BatchOptions options;
  if (args.size() < 2 || args[0].empty() || args[1].empty() || args[0][0] == '-' || args[1][0] == '-')
    throw UsageError{"batch takes YEAR MONTH and at least one DIR"};
  options.year = args[0];
  options.month = args[1];
  bool optionsEnd = false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || !arg.starts_with("--")) {
      options.dirs.push_back(arg);
      continue;
    }
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError{arg + " needs a value"};
      return args[++i];
    };
    if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--pdf") {
      options.pdf = true;
    } else if (arg == "--jobs") {
      const std::string& text = value();
      std::size_t jobs = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
      if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > kMaxJobs)
        throw UsageError{"--jobs takes a number from 1 to " + std::to_string(kMaxJobs)};
      options.jobs = jobs;
    } else if (arg == "--version") {
      options.version = value();
      if (options.version.empty()) throw UsageError{"--version takes a form version (17)"};
    } else if (arg == "--csv") {
      options.csv = value();
      if (options.csv.empty()) throw UsageError{"--csv takes a file name"};
    } else {
      throw UsageError{"unknown option " + arg};
    }
  }
  if (options.dirs.empty()) throw UsageError{"batch takes at least one DIR"};
  if (options.jobs == 0)
    options.jobs = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxJobs);
  return options;
}

fs::path PathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// Everything one directory is worked with; nothing of it is shared with another.
struct DirectoryRun {
  DirectoryRun(const fs::path& dir, const Date& today) : session(dir, today, status.status) {
    status.status.SetListener([this](const std::string& message, bool error) {
      if (error) errors.push_back(message);
    });
  }

  MemoryStatus status;
  Session session;
  MemoryLists memory;
  const SelectionLists& lists = memory.refs;
  std::vector<std::string> errors;  // the error messages shown, code page 1250
  PeriodChoice chosen;
  bool built = false;  // the declaration was built and its XML file written
  BatchRow row;
};

std::string Error(std::string_view utf8Reason) {
  return std::string(kResultError) + ": " + std::string(utf8Reason);
}

// Why a directory cannot be worked in, or nothing when it can be.
std::optional<std::string> DirectoryProblem(const fs::path& dir) {
  std::error_code error;
  const fs::file_status status = fs::status(dir, error);
  if (status.type() == fs::file_type::not_found) return "nie ma katalogu";
  if (error) return "nie można sprawdzić katalogu (błąd systemu nr " + std::to_string(error.value()) + ")";
  if (!fs::is_directory(status)) return "to nie jest katalog";
  fs::directory_iterator listing(dir, error);
  if (error == std::errc::permission_denied) return "brak uprawnień do katalogu";
  if (error) return "nie można odczytać katalogu (błąd systemu nr " + std::to_string(error.value()) + ")";
  return std::nullopt;
}

// Picks the entry " " + value of a list as a user would; false when the list does not
// offer it.
bool Pick(SelectionList& list, const std::string& value) {
  const int index = list.IndexOf(" " + value);
  if (index < 0) return false;
  list.Select(index);
  return true;
}

// The table's texts of a built declaration.
void FillRow(DirectoryRun& run) {
  const LineTable& table = run.session.table;
  BatchRow& row = run.row;
  row.nip = Cp1250ToUtf8(table.Lookup("NIP").value_or(""));
  if (table.FindValue("osf") == "X") {
    const std::string surname = table.Lookup("Naz").value_or("");
    const std::string firstName = table.Lookup("PIm").value_or("");
    row.name = Cp1250ToUtf8(surname + (surname.empty() || firstName.empty() ? "" : " ") + firstName);
  } else {
    row.name = Cp1250ToUtf8(table.Lookup("PNa").value_or(""));
  }
  // To pay, to refund, to carry forward: the fields of each variant.
  const std::uint8_t variant = XmlVersionNumber(run.chosen.FormVersion());
  if (variant == 16 || variant == 17) {
    const int shift = variant == 16 ? -2 : 0;
    row.toPay = Cp1250ToUtf8(table.FindValue("K" + std::to_string(54 + shift)));
    row.toRefund = Cp1250ToUtf8(table.FindValue("K" + std::to_string(57 + shift)));
    row.carryForward = Cp1250ToUtf8(table.FindValue("K" + std::to_string(61 + shift)));
  }
}

// The result of a written declaration: the schema check's report, if any.
std::string ResultOfCheck(const DirectoryRun& run) {
  const std::string name = XmlFileName(run.chosen);
  const std::string mismatch = "! " + name + " niezgodny ze schematem: ";
  const std::string unchecked = "! " + name + " nie sprawdzony: ";
  for (const std::string& message : run.errors) {
    if (message.starts_with(mismatch))
      return std::string(kResultSchemaMismatch) + ": " + Cp1250ToUtf8(message.substr(mismatch.size()));
    if (message.starts_with(unchecked)) return Error(Cp1250ToUtf8(message.substr(2)));
  }
  return kResultReady;
}

void WorkIn(DirectoryRun& run, const BatchOptions& options, bool loadPages) {
  Session& session = run.session;
  const SelectionLists& lists = run.lists;
  run.row.period = options.year + "-" + options.month;
  if (const auto problem = DirectoryProblem(session.dir)) {
    run.row.result = Error(*problem);
    return;
  }
  // The window's start-up, without its rebuild.
  SetCreationEntries(lists);
  lists.month.Select(-1);
  FillYearList(session, lists);
  FillMonthList(session, lists);
  FillCorrectionList(session, lists);
  FillVersionList(session, lists);
  // The year picked, then the month.
  if (!Pick(lists.year, options.year)) {
    run.row.result = kResultNoPeriod;
    return;
  }
  FillMonthList(session, lists);
  FillCorrectionList(session, lists);
  if (!Pick(lists.month, options.month)) {
    run.row.result = kResultNoPeriod;
    return;
  }
  FillCorrectionList(session, lists);
  run.row.correction = Cp1250ToUtf8(ComboValue(lists.correction.Text()));
  if (!options.version.empty() && !Pick(lists.version, options.version)) {
    run.row.result = Error("wersja " + options.version + " niedostępna");
    return;
  }
  run.chosen = lists.Current();
  run.row.version = Cp1250ToUtf8(run.chosen.FormVersion());
  if (run.chosen.FormVersion().empty()) {
    // Nothing is built without a form version: no template file offered one.
    run.row.result = Error("brak wzoru formularza VAT-7(*.7TF");
    return;
  }
  // As the window: the form version's pages loaded, then the rebuild.
  if (loadPages) LoadFormPages(session, run.chosen.FormVersion());
  Rebuild(session, run.chosen);
  run.built = true;
  FillRow(run);
  if (!HasXmlLayout(run.chosen.FormVersion())) {
    // Built but not written: the rebuild told why where the save report would stand.
    run.row.result = Error(Cp1250ToUtf8(NoXmlLayoutError(run.chosen.FormVersion()).substr(2)));
    return;
  }
  run.row.xml = Cp1250ToUtf8(XmlFileName(run.chosen));
  run.row.result = ResultOfCheck(run);
}

std::unique_ptr<DirectoryRun> Work(const BatchOptions& options, const fs::path& base, const Date& today,
                                   const std::shared_ptr<DeclarationSchema>& schema, std::size_t index) {
  auto run = std::make_unique<DirectoryRun>(base / PathOf(options.dirs[index]), today);
  run->row.dir = options.dirs[index];
  run->session.schema = schema;
  try {
    WorkIn(*run, options, options.pdf);
  } catch (const IoError& e) {
    run->built = false;
    run->row.result = Error(Cp1250ToUtf8(e.what()));
  } catch (const std::exception& e) {
    run->built = false;
    run->row.result = Error(e.what());
  }
  return run;
}

}  // namespace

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

  using Result = std::unique_ptr<DirectoryRun>;
  RunInOrder<Result>(
      count, options.jobs, 2 * options.jobs,
      [&](std::size_t i) { return Work(options, context.dir, context.today, schema, i); },
      [&](std::size_t, Result&& run) {
        if (pdf && run->built) {
          try {
            pdf->WritePages(run->session, run->chosen);
          } catch (const IoError& e) {
            run->row.result = Error(Cp1250ToUtf8(e.what()));
          } catch (const std::exception& e) {
            run->row.result = Error(Cp1250ToUtf8(e.what()));
          }
        }
        rows.push_back(std::move(run->row));
        if (progress) progress->Update(rows.size());
      });
  if (progress) progress->Finish();

  context.out << FormatTable(rows);
  context.out.flush();
  bool allReady = true;
  for (const BatchRow& row : rows) allReady = allReady && row.Ready();
  if (!options.csv.empty()) {
    try {
      ReplaceFileContents(context.dir / PathOf(options.csv), FormatCsv(rows));
    } catch (const IoError& e) {
      context.err << "E " << Cp1250ToUtf8(e.what()) << '\n';
      return kExitError;
    }
  }
  return allReady ? kExitOk : kExitError;
}

int BatchCommand(Context& context, const std::vector<std::string>& args) {
  return RunBatch(context, args, nullptr);
}

}  // namespace vat7::cli
