#include "session/selection_lists.h"

#include <initializer_list>

namespace vat7 {

void SelectionList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  sorted_ = sorted;
  if (!sorted_ || Count() < 2) return;
  std::vector<std::string> entries;
  for (int i = 0; i < Count(); ++i) entries.push_back(Entry(i));
  const int selected = Selected();
  const std::string selectedText =
      selected >= 0 ? entries[static_cast<std::size_t>(selected)] : std::string();
  Clear();
  for (const std::string& entry : entries) Add(entry);
  if (selected >= 0) Select(IndexOf(selectedText));
}

void SelectionList::Add(std::string_view entry) {
  const std::string text(entry);
  int index = Count();
  if (sorted_) {
    // Byte order: std::string compares its characters as unsigned bytes.
    int low = 0;
    int high = Count();
    // Adding " 02" to " 01", " 03", " 05": middle 1 is greater, so high becomes 1; middle 0 is
    // not, so low becomes 1, the place to insert.
    while (low < high) {
      const int middle = low + (high - low) / 2;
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
  // An entry put at or before the selected one pushes it down: with 2 selected, inserting at 1
  // makes it 3. No selection (-1) stays so, since index is never negative.
  if (selected_ >= index) ++selected_;
}

PeriodChoice SelectionLists::Current() const {
  PeriodChoice choice;
  choice.year = year.Text();
  choice.month = month.Text();
  choice.correction = correction.Text();
  choice.version = version.Text();
  choice.page = page.Text();
  return choice;
}

void SetCreationEntries(const SelectionLists& lists) {
  const auto fill = [](SelectionList& list, std::initializer_list<const char*> entries, int selected) {
    list.Clear();
    for (const char* entry : entries) list.Add(entry);
    list.Select(selected);
  };
  fill(lists.year, {" 2016", " 2017", " 2018", " 2019", " 2020"}, 0);
  fill(lists.month, {" 01", " 02", " 03", " 04", " 05", " 06", " 07", " 08", " 09", " 10", " 11", " 12"}, 8);
  fill(lists.correction, {" 00", " 01"}, 0);
  fill(lists.page, {" 1", " 2"}, 1);
  lists.version.Clear();
}

}  // namespace vat7
