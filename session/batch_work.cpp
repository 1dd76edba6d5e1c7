#include "session/batch_work.h"

#include <optional>
#include <string_view>
#include <system_error>

#include "common/cp1250.h"
#include "common/files.h"
#include "common/text.h"
#include "declaration/amounts.h"
#include "export/xml_values.h"
#include "export/xml_writer.h"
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

// The period asked for, as shown and as values.
void SetPeriod(BatchRow& row, const BatchRequest& request) {
  row.period = request.year + "-" + request.month;
  row.year = TextInt(request.year);
  row.month = TextInt(request.month);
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
    // Their values as the declaration's own reader of amount lines takes them.
    Amounts amounts{};
    for (const std::string& entry : table.Entries()) ParseAmountLine(entry, false, amounts);
    row.toPayAmount = amounts[static_cast<std::size_t>(54 + shift)];
    row.toRefundAmount = amounts[static_cast<std::size_t>(57 + shift)];
    row.carryForwardAmount = amounts[static_cast<std::size_t>(61 + shift)];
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
      SetError(row, Cp1250ToUtf8(NoXmlLayoutReason(outcome.xml.version)));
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
  if (request.filingState && run.row.Ready())
    SetRowFiling(run.row, request.filingState(session.dir, outcome.xml.file));
}

}  // namespace

std::unique_ptr<DirectoryRun> WorkInDirectory(const BatchRequest& request, const fs::path& dir,
                                              std::string shownName, const Date& today,
                                              const std::shared_ptr<DeclarationSchema>& schema) {
  auto run = std::make_unique<DirectoryRun>(dir, today);
  run->row.dir = std::move(shownName);
  SetPeriod(run->row, request);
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
      SetRowFiling(run.row, {});  // no longer ready: nothing to file
    }
  }
  return std::move(run.row);
}

BatchRow NotDoneRow(const BatchRequest& request, std::string shownName) {
  BatchRow row;
  row.dir = std::move(shownName);
  SetPeriod(row, request);
  SetResult(row, BatchRow::Kind::kNotDone, kResultNotDone);
  return row;
}

void SetRowError(BatchRow& row, const std::exception& error) { SetError(row, ErrorText(error)); }

}  // namespace vat7
