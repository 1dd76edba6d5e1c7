/*
 * Turns a filing record into text and back, and stores it beside its declaration. WriteRecord
 * formats the whole record and replaces the file; ReadRecord checks the path, reads the file and
 * passes its text to ParseRecord, which gives each key and value to SetField. Both directions
 * share kStates, kSignings and TextFields, so a spelling changed there changes for both, and
 * records already on disk with the old one no longer match.
 */
#include "filing/record.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

#include "common/atomic_file.h"
#include "common/files.h"

namespace vat7 {
namespace {

constexpr std::string_view kHeading = "# vat7: zapis wysyłki deklaracji do bramki e-Deklaracji";

// FA.XML and FA.xml both give FA and so share one set of files; a name without one of these
// endings comes back whole.
std::string Stem(std::string_view xmlName) {
  if (xmlName.size() >= 4) {
    const std::string_view tail = xmlName.substr(xmlName.size() - 4);
    if (tail == ".XML" || tail == ".xml" || tail == ".Xml")
      return std::string(xmlName.substr(0, xmlName.size() - 4));
  }
  return std::string(xmlName);
}

// The record's keys and the values of its enumerations.
constexpr std::pair<FilingRecord::State, std::string_view> kStates[] = {
    {FilingRecord::State::kSending, "wysylanie"},
    {FilingRecord::State::kAnswered, "odpowiedz"},
};
constexpr std::pair<FilingRecord::Signing, std::string_view> kSignings[] = {
    {FilingRecord::Signing::kAuthorization, "dane_autoryzujace"},
    {FilingRecord::Signing::kPkcs12, "pkcs12"},
    {FilingRecord::Signing::kPkcs11, "pkcs11"},
};

// A value on one line: line breaks of a gateway's text become blanks.
std::string OneLine(std::string_view value) {
  // Each break becomes one blank, so CR LF gives two. Left in, a break would end the line early
  // and ParseRecord could take the rest for another key.
  std::string out(value);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

// The string fields of a record by their keys.
std::vector<std::pair<std::string_view, std::string FilingRecord::*>> TextFields() {
  // A text field added here is both written and read, in this order; one left out is lost at the
  // next write.
  return {
      {"numer_referencyjny", &FilingRecord::refId},
      {"bramka", &FilingRecord::gateway},
      {"czas", &FilingRecord::time},
      {"opis_statusu", &FilingRecord::statusText},
      {"sha256_deklaracji", &FilingRecord::declarationSha256},
      {"dokument_do_ponowienia", &FilingRecord::pendingDocument},
      {"upo", &FilingRecord::upo},
      {"poprzedni_numer", &FilingRecord::previousRefId},
      {"upo_niezgodne", &FilingRecord::mismatchedUpo},
      {"niezgodnosc_upo", &FilingRecord::mismatch},
  };
}

// A key or enumeration value that matches nothing leaves the record as it was. When a text key
// comes twice, the later line wins.
void SetField(FilingRecord& record, std::string_view key, std::string_view value) {
  for (const auto& [state, name] : kStates)
    if (key == "stan" && value == name) record.state = state;
  for (const auto& [signing, name] : kSignings)
    if (key == "podpis" && value == name) record.signing = signing;
  // atoi needs a terminating null, which a view does not promise, hence the copy; text that is no
  // number gives 0.
  if (key == "status") record.status = std::atoi(std::string(value).c_str());
  if (key == "duplikat") record.duplicate = value == "tak";
  for (const auto& [name, field] : TextFields())
    if (key == name) record.*field = value;
}

}  // namespace

std::string RecordFileName(std::string_view xmlName) { return Stem(xmlName) + "-WYSYLKA.TXT"; }
std::string UpoFileName(std::string_view xmlName) { return Stem(xmlName) + "-UPO.XML"; }
std::string UpoPdfFileName(std::string_view xmlName) { return Stem(xmlName) + "-UPO.pdf"; }
std::string PendingDocumentFileName(std::string_view xmlName) { return Stem(xmlName) + "-DOKUMENT.XML"; }
std::string MismatchedUpoFileName(std::string_view xmlName) { return Stem(xmlName) + "-UPO-NIEZGODNE.XML"; }
std::string LockFileName(std::string_view xmlName) { return Stem(xmlName) + "-WYSYLKA.LCK"; }

std::string_view SigningName(FilingRecord::Signing signing) {
  for (const auto& [value, name] : kSignings)
    if (value == signing) return name;
  return "";
}

std::string FormatRecord(const FilingRecord& record) {
  std::string text = std::string(kHeading) + "\r\n";
  const auto line = [&text](std::string_view key, std::string_view value) {
    text.append(key).append("=").append(OneLine(value)).append("\r\n");
  };
  for (const auto& [state, name] : kStates)
    if (state == record.state) line("stan", name);
  line("podpis", SigningName(record.signing));
  line("status", std::to_string(record.status));
  // A missing line reads back as false, the default.
  if (record.duplicate) line("duplikat", "tak");
  for (const auto& [name, field] : TextFields()) line(name, record.*field);
  return text;
}

FilingRecord ParseRecord(std::string_view text) {
  FilingRecord record;
  while (!text.empty()) {
    // For "status=200\r\n" end is 11: 12 characters leave text, the CR is dropped, and the split
    // at 6 gives "status" and "200". A last line without a break runs to the end of text.
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("#")) continue;
    // The first equals sign splits, so a value may contain others.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    SetField(record, line.substr(0, equals), line.substr(equals + 1));
  }
  return record;
}

std::optional<FilingRecord> ReadRecord(const std::filesystem::path& dir, std::string_view xmlName) {
  const std::string name = RecordFileName(xmlName);
  if (!IsBareFileName(name)) return std::nullopt;
  const std::filesystem::path path = FilePath(dir, name);
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  // Absence can show as an error code or as a not-found status, and both mean no record. Any other
  // error must throw, or an unreadable record would pass for a declaration never sent.
  if (error && IsNoSuchFile(error)) return std::nullopt;
  if (error) throw IoError(ReadErrorMessage(name, error));
  if (!std::filesystem::exists(status)) return std::nullopt;
  if (!std::filesystem::is_regular_file(status))
    throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::is_a_directory)));
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IoError(ReadErrorMessage(name, std::make_error_code(std::errc::io_error)));
  return ParseRecord(ReadRest(in, name));
}

void WriteRecord(const std::filesystem::path& dir, std::string_view xmlName, const FilingRecord& record) {
  // The text is written in one piece and Commit comes last, since it is the step that puts the new
  // record in place.
  AtomicFile file(dir, RecordFileName(xmlName));
  file.Write(FormatRecord(record));
  file.Commit();
}

}  // namespace vat7
