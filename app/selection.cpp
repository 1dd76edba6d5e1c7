/*
 * Fills the drop-down lists from the working directory and rebuilds the declaration after a pick.
 * Year, month and correction handlers run in that order, each building on what the list before it
 * now shows; both refills try the register first and fall back to file names when it gives
 * nonzero. Selecting from code runs no handler, so each one calls the next itself, down to
 * Rebuild. The session carries the line table, template pages and status line between these steps.
 */
#include "app/selection.h"

#include <functional>
#include <set>
#include <system_error>

#include "common/files.h"
#include "common/line_reader.h"
#include "common/status.h"
#include "common/text.h"
#include "declaration/build.h"
#include "export/xml_writer.h"
#ifdef VAT7_SCHEMA_CHECK
#include "export/schema_check.h"
#endif

namespace vat7 {
namespace {

constexpr std::string_view kRegisterFile = "VAT.7QM";

// Distinct texts seen so far, looked up without building a string per line.
using TextSet = std::set<std::string, std::less<>>;

}  // namespace

// ---- lists

void SelectionList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  if (!sorted_ || Count() < 2) return;
  // Clear drops entries and selection, so both are copied first. The flag is already set, so each
  // Add below finds its sorted place.
  std::vector<std::string> entries;
  for (int i = 0; i < Count(); ++i) entries.push_back(Entry(i));
  const int selected = Selected();
  const std::string selectedText =
      selected >= 0 ? entries[static_cast<std::size_t>(selected)] : std::string();
  Clear();
  for (const std::string& e : entries) Add(e);
  // Positions may have changed, so the entry is found again by its text; among equal entries the
  // first is taken.
  if (selected >= 0) Select(IndexOf(selectedText));
}

void SelectionList::Add(std::string_view entry) {
  const std::string text(entry);
  int index = Count();
  if (sorted_) {
    // Byte order: std::string compares its characters as unsigned bytes.
    int low = 0;
    int high = Count();
    while (low < high) {
      const int middle = low + (high - low) / 2;
      // Strictly less, so equal entries send the search right: adding " 03" to " 01", " 03", " 03"
      // moves low from 0 to 2 to 3, after both.
      if (text < Entry(middle)) {
        high = middle;
      } else {
        low = middle + 1;
      }
    }
    index = low;
  }
  InsertAt(index, text);
}

int SelectionList::IndexOf(std::string_view text) const {
  for (int i = 0; i < Count(); ++i)
    if (Entry(i) == text) return i;
  return -1;
}

std::string SelectionList::Text() const {
  const int selected = Selected();
  return selected >= 0 ? Entry(selected) : std::string();
}

void MemoryList::InsertAt(int index, const std::string& entry) {
  entries_.insert(entries_.begin() + index, entry);
  // With entry 2 selected, inserting at 2 moves the selection to 3, while inserting at 3 leaves
  // it. No selection is -1, below any valid index, and stays so.
  if (selected_ >= index) ++selected_;
}

Selection SelectionLists::Current() const {
  Selection s;
  s.year = year.Text();
  s.month = month.Text();
  s.correction = correction.Text();
  s.version = version.Text();
  s.page = page.Text();
  return s;
}

void SetCreationEntries(const SelectionLists& lists) {
  const auto fill = [](SelectionList& list, std::initializer_list<const char*> entries, int selected) {
    list.Clear();
    for (const char* e : entries) list.Add(e);
    list.Select(selected);
  };
  // The entries are in ascending byte order, so the index picks the same one whether or not the
  // list is sorted.
  fill(lists.year, {" 2016", " 2017", " 2018", " 2019", " 2020"}, 0);
  fill(lists.month, {" 01", " 02", " 03", " 04", " 05", " 06", " 07", " 08", " 09", " 10", " 11", " 12"}, 8);
  fill(lists.correction, {" 00", " 01"}, 0);
  fill(lists.page, {" 1", " 2"}, 1);
  lists.version.Clear();
}

// ---- filling

bool NameMatchesPattern(std::string_view name, std::string_view prefix, std::string_view extension) {
  // Letters compare as the file system compares them: byte for byte on Linux, without
  // regard to case on Windows, where "vat-7-2016-09-00.7td" is the period file too.
  if (name.size() < prefix.size() + 1 + extension.size()) return false;
  // The length check above keeps prefix, dot and extension from overlapping and the subtractions
  // from wrapping: "VAT-7(" with "7TF" needs at least 10 characters.
  return FileNameTextEqual(name.substr(0, prefix.size()), prefix) &&
         FileNameTextEqual(name.substr(name.size() - extension.size()), extension) &&
         name[name.size() - extension.size() - 1] == '.';
}

int ListRegisterPeriods(const std::filesystem::path& dir, int start, int length, std::string_view prefix,
                        SelectionList& list, Status& status) {
  const std::string head = " " + Cut(prefix);
  LineReader reader;
  if (!reader.Open(dir, kRegisterFile)) {
    status.ReportMissing(kRegisterFile);
    return -1;
  }
  list.Clear();
  if (start == 0) {
    list.Add(" 00");
  } else {
    // Every entry is head + piece cut to 250, so distinct cut pieces are distinct entries.
    const std::size_t room = kMaxText > head.size() ? kMaxText - head.size() : 0;
    // For a line starting "201609", start 3 and length 2 after the prefix "20" give " 2016"; start
    // 5 and length 2 without a prefix give " 09".
    const std::size_t from = static_cast<std::size_t>(start - 1);
    const std::size_t count = std::min(static_cast<std::size_t>(length), room);
    TextSet seen;
    std::string_view line;
    while (reader.Next(line)) {
      if (line.empty()) continue;
      // A line that ends before start yields an empty piece, which adds the head alone as an
      // entry.
      const std::string_view piece = from < line.size() ? line.substr(from, count) : std::string_view();
      if (seen.find(piece) != seen.end()) continue;
      seen.emplace(piece);
      list.Add(Cut(head + std::string(piece)));
    }
  }
  reader.Close();
  // "BCrok" is reported as "rok"; the min keeps substr from throwing on a name shorter than two
  // characters.
  status.ReportLoaded(kRegisterFile, list.Name().substr(std::min<std::size_t>(2, list.Name().size()), 3));
  // An empty list gives -1 here, which means no selection.
  list.Select(list.Count() - 1);
  return 0;
}

void ListFileValues(const std::filesystem::path& dir, std::string_view prefix, int length,
                    std::string_view extension, SelectionList& list, Status& status) {
  const std::string head = Cut(prefix);
  const std::string tail = Cut(extension);
  list.Clear();
  // The list stays sorted from here on, so later register fills of it are sorted too.
  list.SetSorted(true);

  bool matched = false;
  TextSet values;
  std::error_code error;
  // A failed step ends the loop with error set. The values gathered so far reach the list only
  // after the check below.
  for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const std::string name = NameFromPath(it->path().filename());
    if (!NameMatchesPattern(name, head, tail)) continue;
    matched = true;
    // With the prefix "VAT-7-2016-", the files "VAT-7-2016-09-00.7TD" and "VAT-7-2016-09-01.7TD"
    // both give " 09", which the set keeps once.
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

// ---- the cascade

void PeriodSelection::BCrokCh() {
  const std::string prefix = "VAT-7-" + ComboValue(lists_.year.Text()) + "-";
  if (ListRegisterPeriods(session_.dir, 5, 2, "", lists_.month, session_.status) != 0)
    ListFileValues(session_.dir, prefix, 2, "7TD", lists_.month, session_.status);
  CCmieCh();
}

void PeriodSelection::CCmieCh() {
  const std::string prefix =
      "VAT-7-" + ComboValue(lists_.year.Text()) + "-" + ComboValue(lists_.month.Text()) + "-";
  // With a register the only correction is " 00"; otherwise the corrections come from the files of
  // the year and month now shown.
  if (ListRegisterPeriods(session_.dir, 0, 0, "", lists_.correction, session_.status) != 0)
    ListFileValues(session_.dir, prefix, 2, "7TD", lists_.correction, session_.status);
  DCwerCh();
}

void PeriodSelection::DCwerCh() { Rebuild(); }

void PeriodSelection::GCverCh() {
  if (session_.tickCount == 0) return;
  host_.EnablePageButton(1, true);
  host_.EnablePageButton(2, true);
  const std::string version = ComboValue(lists_.version.Text());
  // Too short a version leaves the loaded templates and the declaration as they were, with page
  // buttons 1 and 2 already enabled.
  if (version.size() < 2) return;
  host_.EnablePageButton(3, false);
  host_.EnablePageButton(4, false);
  // Both pages are loaded before Rebuild, because its last step paints the preview.
  LoadTemplatePage(session_.dir, version, '1', session_.pages, session_.status);
  LoadTemplatePage(session_.dir, version, '2', session_.pages, session_.status);
  Rebuild();
}

void PeriodSelection::Rebuild() {
  // One snapshot serves build, XML file and check, so all three work on the same period and
  // version. The file is written from the table the build fills, and the check comes after the
  // write.
  const Selection selection = lists_.Current();
  BuildDeclaration(session_.dir, selection, session_.today, session_.table, session_.status);
  WriteXmlDeclaration(session_.dir, selection, session_.table, session_.status);
#ifdef VAT7_SCHEMA_CHECK
  if (session_.schema) CheckXmlDeclaration(*session_.schema, session_.dir, selection, session_.status);
#endif
  // The preview draws the page this list shows, so the first page is selected before painting.
  lists_.page.Select(0);
  host_.PaintPreview();
}

void PeriodSelection::FillListsAtStart() {
  lists_.month.Select(-1);
  if (ListRegisterPeriods(session_.dir, 3, 2, "20", lists_.year, session_.status) != 0)
    ListFileValues(session_.dir, "VAT-7-", 4, "7TD", lists_.year, session_.status);
  // Needs the year list filled, since the month and correction file names are matched against its
  // text.
  BCrokCh();
  // Filled after the first rebuild, which therefore sees the version list as it stood before.
  ListFileValues(session_.dir, "VAT-7(", 2, "7TF", lists_.version, session_.status);
}

}  // namespace vat7
