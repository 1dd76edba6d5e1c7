#pragma once
// The period and form version selection: the drop-down lists that choose what to declare
// (year BCrok, month CCmie, correction DCwer, form version GCver, and the page list
// ECstr), filled from the working directory, and the cascade of their change handlers
// that ends in a rebuild. No toolkit here: the window and vat7-cli each supply their own
// lists behind SelectionList.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/date.h"
#include "common/selection.h"
#include "declaration/line_table.h"
#include "drawing/preview.h"
#include "drawing/templates.h"

namespace vat7 {

class DeclarationSchema;
class Status;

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
  Selection Current() const;
};

// The entries the lists hold when the window is created, and their selections: years
// 2016 to 2020 (2016 selected), months 01 to 12 (09), corrections 00 and 01 (00), pages
// 1 and 2 (2); the form version list stays empty and unsorted until its first fill.
void SetCreationEntries(const SelectionLists& lists);

// The single instances of one run: the working directory, the date a build takes as
// today's, the line table, the loaded template pages, the template reading state, the
// preview state (PaintBusy, PreviewLastRow), PrintBusy and TickCount. The window owns
// one, vat7-cli another; each test builds a fresh one.
struct Session {
  Session(std::filesystem::path workingDir, Date todaysDate, Status& statusLine)
      : dir(std::move(workingDir)), today(todaysDate), status(statusLine) {}

  std::filesystem::path dir;
  Date today;
  Status& status;
  LineTable table;
  TemplatePages pages;
  CommandState commands;
  PreviewState preview;
  bool printBusy = false;
  int tickCount = 0;
  // The tax authority's schema that every written variant-17 declaration is checked
  // against, read once for the run; none: no check.
  std::shared_ptr<DeclarationSchema> schema;
};

// True when a directory entry's name matches the pattern prefix + "*." + extension: it
// begins with prefix and ends with "." and extension, with any characters (none
// included) between. Letters are compared as the file system compares names.
bool NameMatchesPattern(std::string_view name, std::string_view prefix, std::string_view extension);

// Fills list from the register "VAT.7QM" in dir: for start 0 the single entry " 00";
// otherwise, for every non-empty line, a blank, prefix and the line's characters start to
// start + length - 1 (counted from 1), each text once. Reports the register loaded with
// characters 3 to 5 of the list's name and selects the last entry. Gives 0; gives -1
// (register reported missing, list untouched) when there is no register. Throws IoError
// when a register is there but cannot be opened or read.
int ListRegisterPeriods(const std::filesystem::path& dir, int start, int length, std::string_view prefix,
                        SelectionList& list, Status& status);

// Refills list (made sorted) from the names of the entries of dir that match prefix +
// "*." + extension: a blank and the length characters after the prefix, each text once;
// the last entry selected. When nothing matches, says "Brak " and the pattern on the
// status line and leaves the list empty; so does a directory that does not exist.
// Throws IoError when the directory cannot be listed.
void ListFileValues(const std::filesystem::path& dir, std::string_view prefix, int length,
                    std::string_view extension, SelectionList& list, Status& status);

// What the cascade needs of the window it runs in.
class SelectionHost {
 public:
  virtual ~SelectionHost() = default;
  // Draws the preview of the page the page list shows (nothing while PaintBusy is set).
  virtual void PaintPreview() = 0;
  // Enables or disables the page button F1 to F4 (number 1 to 4).
  virtual void EnablePageButton(int number, bool enabled) = 0;
};

// The change handlers of the four lists and the cascade they form. Each handler runs on
// a user's pick; the handlers of the period lists run the next one themselves, and every
// cascade ends in the rebuild: build, XML file, page 1 selected, preview.
class PeriodSelection {
 public:
  PeriodSelection(Session& session, SelectionLists lists, SelectionHost& host)
      : session_(session), lists_(lists), host_(host) {}

  void BCrokCh();  // year picked: months, corrections, rebuild
  void CCmieCh();  // month picked: corrections, rebuild
  void DCwerCh();  // correction picked: the rebuild
  void GCverCh();  // form version picked: templates loaded, rebuild

  // The lists' part of the start-up sequence: no month selected, the years filled, the
  // year's cascade with its first rebuild, the form versions filled. GCverCh is left to
  // the caller.
  void FillListsAtStart();

  const SelectionLists& Lists() const { return lists_; }

 private:
  void Rebuild();

  Session& session_;
  SelectionLists lists_;
  SelectionHost& host_;
};

}  // namespace vat7
