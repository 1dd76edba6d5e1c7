#pragma once
// The drop-down lists that choose what to declare: year BCrok, month CCmie, correction
// DCwer, form version GCver and the page list ECstr. No toolkit here: the window and
// vat7-cli each supply their own lists behind SelectionList.

#include <string>
#include <string_view>
#include <vector>

#include "declaration/period_choice.h"

namespace vat7 {

// A drop-down list that only offers its entries. Entries are code page 1250 texts that
// begin with one blank (" 2016"); at most one entry is selected. Setting the selection
// from code never runs the list's change handler.
class SelectionList {
 public:
  SelectionList(std::string name, bool sorted) : name_(std::move(name)), sorted_(sorted) {}
  virtual ~SelectionList() = default;
  SelectionList(const SelectionList&) = delete;
  SelectionList& operator=(const SelectionList&) = delete;

  // The control's name ("BCrok").
  const std::string& Name() const { return name_; }

  virtual int Count() const = 0;
  // Entry by index, from 0.
  virtual std::string Entry(int index) const = 0;
  // The selected index, -1 for none.
  virtual int Selected() const = 0;
  // Selects an entry; an index outside the list leaves no selection.
  virtual void Select(int index) = 0;
  // No entries, no selection, an empty shown text.
  virtual void Clear() = 0;

  bool Sorted() const { return sorted_; }
  // Making a list sorted puts its entries in order; the selection stays on its entry.
  void SetSorted(bool sorted);

  // Adds an entry: in a sorted list at its place in byte order (after equal entries),
  // otherwise at the end. The selection stays on the entry it was on.
  void Add(std::string_view entry);
  // Index of the entry equal to text, -1 when there is none.
  int IndexOf(std::string_view text) const;
  // The shown text: the selected entry, or an empty text.
  std::string Text() const;

 protected:
  // Inserts entry before index (Count() appends), keeping the selection on its entry.
  virtual void InsertAt(int index, const std::string& entry) = 0;

 private:
  std::string name_;
  bool sorted_;
};

// A list held in memory, for vat7-cli and the tests.
class MemoryList : public SelectionList {
 public:
  using SelectionList::SelectionList;
  int Count() const override { return static_cast<int>(entries_.size()); }
  std::string Entry(int index) const override { return entries_.at(static_cast<std::size_t>(index)); }
  int Selected() const override { return selected_; }
  void Select(int index) override { selected_ = index >= 0 && index < Count() ? index : -1; }
  void Clear() override {
    entries_.clear();
    selected_ = -1;
  }
  const std::vector<std::string>& Entries() const { return entries_; }

 protected:
  void InsertAt(int index, const std::string& entry) override;

 private:
  std::vector<std::string> entries_;
  int selected_ = -1;
};

// The lists that make up a selection.
struct SelectionLists {
  SelectionList& year;        // BCrok
  SelectionList& month;       // CCmie
  SelectionList& correction;  // DCwer
  SelectionList& version;     // GCver
  SelectionList& page;        // ECstr

  // What the lists show now.
  PeriodChoice Current() const;
};

// The five lists held in memory, named and sorted as the window creates its own, and
// their SelectionLists: what vat7-cli and the tests work the selection with.
struct MemoryLists {
  MemoryList year{"BCrok", true};
  MemoryList month{"CCmie", true};
  MemoryList correction{"DCwer", true};
  MemoryList version{"GCver", false};
  MemoryList page{"ECstr", true};
  SelectionLists refs{year, month, correction, version, page};
};

// The entries the lists hold when the window is created, and their selections: years
// 2016 to 2020 (2016 selected), months 01 to 12 (09), corrections 00 and 01 (00), pages
// 1 and 2 (2); the form version list stays empty and unsorted until its first fill.
void SetCreationEntries(const SelectionLists& lists);

}  // namespace vat7
