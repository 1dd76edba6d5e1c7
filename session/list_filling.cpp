#include "session/list_filling.h"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <system_error>

#include "common/files.h"
#include "common/line_reader.h"
#include "common/status.h"
#include "common/text.h"
#include "session/selection_lists.h"

namespace vat7 {
namespace {

constexpr std::string_view kRegisterFile = "VAT.7QM";

// Distinct texts seen so far, looked up without building a string per line.
using TextSet = std::set<std::string, std::less<>>;

}  // namespace

bool NameMatchesPattern(std::string_view name, std::string_view prefix, std::string_view extension) {
  // Letters compare as the file system compares them: byte for byte on Linux, without
  // regard to case on Windows, where "vat-7-2016-09-00.7td" is the period file too.
  if (name.size() < prefix.size() + 1 + extension.size()) return false;
  return FileNameTextEqual(name.substr(0, prefix.size()), prefix) &&
         FileNameTextEqual(name.substr(name.size() - extension.size()), extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

namespace {

// Opens the register, or reports it missing; fill adds the list's entries from it. The
// common end of both register fillings: the report and the last entry selected.
template <class Fill>
bool FillFromRegister(const std::filesystem::path& dir, SelectionList& list, Status& status, Fill fill) {
  LineReader reader;
  if (!reader.Open(dir, kRegisterFile)) {
    status.ReportMissing(kRegisterFile);
    return false;
  }
  list.Clear();
  fill(reader);
  reader.Close();
  status.ReportLoaded(kRegisterFile, list.Name().substr(std::min<std::size_t>(2, list.Name().size()), 3));
  list.Select(list.Count() - 1);
  return true;
}

}  // namespace

bool ListRegisterPeriods(const std::filesystem::path& dir, int start, int length, std::string_view prefix,
                         SelectionList& list, Status& status) {
  const std::string head = " " + Cut(prefix);
  return FillFromRegister(dir, list, status, [&](LineReader& reader) {
    // Every entry is head + piece cut to 250, so distinct cut pieces are distinct entries.
    const std::size_t room = kMaxText > head.size() ? kMaxText - head.size() : 0;
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(length, 0)), room);
    TextSet seen;
    std::string_view line;
    while (reader.Next(line)) {
      if (line.empty()) continue;
      const std::string_view piece = from < line.size() ? line.substr(from, count) : std::string_view();
      if (seen.find(piece) != seen.end()) continue;
      seen.emplace(piece);
      list.Add(Cut(head + std::string(piece)));
    }
  });
}

bool ListRegisterCorrections(const std::filesystem::path& dir, SelectionList& list, Status& status) {
  return FillFromRegister(dir, list, status, [&](LineReader&) { list.Add(" 00"); });
}

void ListFileValues(const std::filesystem::path& dir, std::string_view prefix, int length,
                    std::string_view extension, SelectionList& list, Status& status) {
  const std::string head = Cut(prefix);
  const std::string tail = Cut(extension);
  list.Clear();
  list.SetSorted(true);

  bool matched = false;
  TextSet values;
  std::error_code error;
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = NameFromPath(it->path().filename());
    if (!NameMatchesPattern(name, head, tail)) continue;
    matched = true;
    values.insert(Cut(" " + name.substr(head.size(), static_cast<std::size_t>(length))));
  }
  // A working directory that is not there holds no file; one that cannot be listed may
  // hold them all, and lists filled from a part of it would offer wrong choices.
  if (error && !IsNoSuchFile(error)) throw IoError(ListErrorMessage(dir, error));
  if (!matched) {
    status.ShowStatus("Brak " + head + "*." + tail);
    return;
  }
  for (const std::string& value : values) list.Add(value);
  list.Select(list.Count() - 1);
}

}  // namespace vat7
