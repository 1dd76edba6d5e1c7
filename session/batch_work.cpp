#include "session/batch_work.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "common/atomic_file.h"
#include "common/cp1250.h"
#include "common/files.h"
#include "common/text.h"
#include "export/xml_values.h"
#include "export/xml_writer.h"
#include "session/list_filling.h"
#include "session/period_selection.h"
#include "session/rebuild.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// The error of a directory whose lists offer no form version: no template is there.
constexpr const char* kNoTemplate = "brak wzoru formularza VAT-7(*.7TF";

void SetResult(BatchRow& row, BatchRow::Kind kind, std::string result) {
  row.kind = kind;
  row.result = std::move(result);
}

void SetError(BatchRow& row, std::string_view utf8Reason) {
  SetResult(row, BatchRow::Kind::kError, std::string(kResultError) + ": " + std::string(utf8Reason));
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

// The row's texts of a built declaration.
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

// The row's result of a rebuild, read from what it did.
void SetOutcome(BatchRow& row, const RebuildOutcome& outcome) {
  switch (outcome.xml.kind) {
    case XmlWritten::Kind::kNoVersion:
      SetError(row, kNoTemplate);
      return;
    case XmlWritten::Kind::kNoLayout:
      // Built but not written: the error the rebuild showed where the save report would stand.
      SetError(row, Cp1250ToUtf8(NoXmlLayoutError(outcome.xml.version).substr(2)));
      return;
    case XmlWritten::Kind::kWritten:
      row.xml = Cp1250ToUtf8(outcome.xml.file);
      break;
  }
  switch (outcome.schema.kind) {
    case SchemaVerdict::Kind::kNotChecked:
    case SchemaVerdict::Kind::kMatches:
      SetResult(row, BatchRow::Kind::kReady, kResultReady);
      return;
    case SchemaVerdict::Kind::kMismatch:
      SetResult(row, BatchRow::Kind::kSchemaMismatch,
                std::string(kResultSchemaMismatch) + ": " + Cp1250ToUtf8(outcome.schema.problem));
      return;
    case SchemaVerdict::Kind::kUnchecked:
      SetError(row, Cp1250ToUtf8(SchemaVerdictText(outcome.schema)));
      return;
  }
}

void WorkIn(DirectoryRun& run, const BatchRequest& request) {
  Session& session = run.session;
  const SelectionLists& lists = run.memory.refs;
  if (const auto problem = DirectoryProblem(session.dir)) {
    SetError(run.row, *problem);
    return;
  }
  if (SelectPeriod(session, lists, request.year, request.month) != PeriodPicked::kPicked) {
    SetResult(run.row, BatchRow::Kind::kNoPeriod, kResultNoPeriod);
    return;
  }
  run.row.correction = Cp1250ToUtf8(ComboValue(lists.correction.Text()));
  if (!request.version.empty() && !PickValue(lists.version, request.version)) {
    SetError(run.row, "wersja " + request.version + " niedostępna");
    return;
  }
  run.chosen = lists.Current();
  run.row.version = Cp1250ToUtf8(run.chosen.FormVersion());
  if (run.chosen.FormVersion().empty()) {
    // Nothing is built without a form version: no template file offered one.
    SetError(run.row, kNoTemplate);
    return;
  }
  // As the window: the form version's pages loaded, then the rebuild.
  if (request.loadPages) LoadFormPages(session, run.chosen.FormVersion());
  const RebuildOutcome outcome = Rebuild(session, run.chosen);
  run.built = true;
  FillRow(run);
  SetOutcome(run.row, outcome);
}

}  // namespace

std::unique_ptr<DirectoryRun> WorkInDirectory(const BatchRequest& request, const fs::path& dir,
                                              std::string shownName, const Date& today,
                                              const std::shared_ptr<DeclarationSchema>& schema) {
  auto run = std::make_unique<DirectoryRun>(dir, today);
  run->row.dir = std::move(shownName);
  run->row.period = request.year + "-" + request.month;
  run->session.schema = schema;
  try {
    WorkIn(*run, request);
  } catch (const std::exception& e) {
    run->built = false;
    SetRowError(run->row, e);
  }
  return run;
}

BatchRow FinishDirectory(DirectoryRun& run, BatchPdf* pdf) {
  if (pdf && run.built) {
    try {
      pdf->WritePages(run.session, run.chosen);
    } catch (const std::exception& e) {
      SetRowError(run.row, e);
    }
  }
  return std::move(run.row);
}

BatchRow NotDoneRow(const BatchRequest& request, std::string shownName) {
  BatchRow row;
  row.dir = std::move(shownName);
  row.period = request.year + "-" + request.month;
  SetResult(row, BatchRow::Kind::kNotDone, kResultNotDone);
  return row;
}

void SetRowError(BatchRow& row, const std::exception& error) { SetError(row, ErrorText(error)); }

const std::vector<std::string>& BatchColumns() {
  static const std::vector<std::string> columns = {"katalog",          "NIP",      "nazwa",      "okres",
                                                   "korekta",          "wersja",   "do zapłaty", "do zwrotu",
                                                   "do przeniesienia", "plik XML", "wynik"};
  return columns;
}

const std::string& BatchField(const BatchRow& row, std::size_t column) {
  static const std::array<std::string BatchRow::*, 11> kFields = {
      &BatchRow::dir,          &BatchRow::nip,     &BatchRow::name,  &BatchRow::period,
      &BatchRow::correction,   &BatchRow::version, &BatchRow::toPay, &BatchRow::toRefund,
      &BatchRow::carryForward, &BatchRow::xml,     &BatchRow::result};
  return row.*kFields.at(column);
}

std::vector<std::string> BatchFields(const BatchRow& row) {
  std::vector<std::string> fields;
  for (std::size_t c = 0; c < BatchColumns().size(); ++c) fields.push_back(BatchField(row, c));
  return fields;
}

bool BatchAmountColumn(std::size_t column) { return column >= 6 && column <= 8; }

namespace {

void AppendCsvField(std::string& out, std::string_view field) {
  if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
    out += field;
    return;
  }
  out += '"';
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string FormatCsv(const std::vector<BatchRow>& rows) {
  std::string out = "\xEF\xBB\xBF";
  const auto record = [&out](const std::vector<std::string>& fields) {
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (c > 0) out += ';';
      AppendCsvField(out, fields[c]);
    }
    out += "\r\n";
  };
  record(BatchColumns());
  for (const BatchRow& row : rows) record(BatchFields(row));
  return out;
}

void ReplaceFileContents(const fs::path& path, const std::string& text) {
  const std::string name = Utf8FromPath(path.filename());
  const auto cp1250Name = Utf8ToCp1250(name);
  if (!cp1250Name || cp1250Name->empty())
    throw std::invalid_argument("the file name \"" + name + "\" cannot be written by this program");
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  AtomicFile file(dir, *cp1250Name);
  file.Write(text);
  file.Commit();
}

OfficeClients ListOfficeClients(const fs::path& office) {
  OfficeClients clients;
  std::error_code error;
  for (fs::directory_iterator it(office, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    if (!it->is_directory(typeError)) continue;
    std::string name = Utf8FromPath(it->path().filename());
    bool client = false;
    std::error_code listError;
    for (fs::directory_iterator inner(it->path(), listError), innerEnd; !listError && inner != innerEnd;
         inner.increment(listError)) {
      const std::string file = NameFromPath(inner->path().filename());
      if (FileNameTextEqual(file, "Pod.7QM") || FileNameTextEqual(file, "VAT.7QM") ||
          NameMatchesPattern(file, "VAT-7-", "7TD")) {
        client = true;
        break;
      }
    }
    // A folder that cannot be listed may be a client: its row says why it was not worked.
    if (client || listError) {
      clients.dirs.push_back(std::move(name));
    } else {
      ++clients.skipped;
    }
  }
  if (error) throw IoError(ListErrorMessage(office, error));
  std::sort(clients.dirs.begin(), clients.dirs.end());
  return clients;
}

}  // namespace vat7
