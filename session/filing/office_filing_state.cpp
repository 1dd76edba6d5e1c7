// What a ready row's declaration has come to with the gateway, read from the files beside
// it: its filing record and its receipt.

#include <fstream>
#include <optional>

#include "common/cp1250.h"
#include "common/files.h"
#include "filing/gateway_status.h"
#include "filing/upo.h"
#include "session/filing/office_filing.h"

namespace vat7 {
namespace {

using State = RowFiling::State;

RowFiling NotSent() {
  RowFiling filing;
  filing.state = State::kNotSent;
  return filing;
}

// The whole file dir/name (a bare code page 1250 name); nullopt when there is none.
// Throws IoError when it is there but cannot be read.
std::optional<std::string> ReadIfThere(const std::filesystem::path& dir, const std::string& name) {
  const std::filesystem::path path = FilePath(dir, name);
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::permission_denied)));
  return ReadRest(in, name);
}

// A refusal stands for the declaration it refused: once the declaration changed, the row
// is ready to be sent again.
bool ChangedSince(const std::filesystem::path& dir, const std::string& xmlName, const FilingRecord& record) {
  const std::optional<std::string> declaration = ReadIfThere(dir, xmlName);
  if (!declaration)
    throw IoError(ReadErrorMessage(xmlName, std::make_error_code(std::errc::no_such_file_or_directory)));
  return Sha256Hex(*declaration) != record.declarationSha256;
}

RowFiling FromRecord(const std::filesystem::path& dir, const std::string& xmlName,
                     const FilingRecord& record) {
  RowFiling filing;
  if (record.state == FilingRecord::State::kSending) {
    filing.state = State::kSending;
    return filing;
  }
  filing.status = record.status;
  filing.refId = record.refId;
  switch (KindOf(record.status)) {
    case StatusKind::kRejected:
      if (ChangedSince(dir, xmlName, record)) return NotSent();
      filing.state = State::kRejected;
      filing.statusText = record.statusText;
      filing.detail = record.statusText;  // the gateway's reason
      return filing;
    case StatusKind::kDone: {
      // A receipt that did not count, and none that does since: shown as such.
      if (record.upo.empty() && !record.mismatch.empty()) {
        filing.state = State::kFailed;
        filing.failure = RowFiling::Failure::kReceipt;
        filing.mismatch = record.mismatch;
        filing.detail = FilingWords(filing, FilingWording::kFailure).front().text;
        return filing;
      }
      // Accepted, but a receipt not (or not wholly) on disk is asked for again, as one
      // still being processed is.
      const std::optional<std::string> upo =
          ReadIfThere(dir, record.upo.empty() ? UpoFileName(xmlName) : record.upo);
      filing.state = upo ? State::kAccepted : State::kProcessing;
      if (upo) filing.received = ReadUpo(*upo).received;
      return filing;
    }
    default:
      // 3xx, and any other last word of the gateway after it gave a reference number:
      // its receipt is to be asked for.
      filing.state = State::kProcessing;
      return filing;
  }
}

}  // namespace

RowFiling ReadRowFiling(const std::filesystem::path& dir, const std::string& xmlName) {
  try {
    const std::optional<FilingRecord> record = ReadRecord(dir, xmlName);
    if (!record) return NotSent();
    return FromRecord(dir, xmlName, *record);
  } catch (const std::exception& e) {
    RowFiling filing;
    filing.state = State::kFailed;
    filing.detail = ErrorText(e);
    return filing;
  }
}

std::vector<FilingTarget> ReadyTargets(const std::vector<BatchRow>& rows, const std::filesystem::path& base) {
  std::vector<FilingTarget> targets;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const BatchRow& row = rows[i];
    if (!row.Ready() || row.xml.empty()) continue;
    targets.push_back({i, base / PathFromUtf8(row.dir), Utf8ToCp1250Lossy(row.xml)});
  }
  return targets;
}

bool OfficeFilingRunner::Takes(Mode mode, RowFiling::State shown) {
  switch (mode) {
    case Mode::kSend:
      // Never filed, or filed without an answer (the same bytes go again), or a failure of
      // an earlier run; those sent, filed or refused as they stand stay as they are.
      return shown == RowFiling::State::kNone || shown == RowFiling::State::kNotSent ||
             shown == RowFiling::State::kSending || shown == RowFiling::State::kFailed;
    case Mode::kFetchUpo:
      return shown == RowFiling::State::kProcessing;
    case Mode::kSendAndFetch:
      return true;
  }
  return false;
}

std::vector<FilingTarget> OfficeFilingRunner::TargetsOf(Mode mode, const std::vector<BatchRow>& rows,
                                                        const std::filesystem::path& base) {
  std::vector<FilingTarget> targets = ReadyTargets(rows, base);
  std::erase_if(targets,
                [&](const FilingTarget& target) { return !Takes(mode, rows.at(target.row).filing.state); });
  return targets;
}

}  // namespace vat7
