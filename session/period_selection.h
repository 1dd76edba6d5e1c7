#pragma once
// The change handlers of the selection lists and the cascade they form.

#include "session/selection_lists.h"
#include "session/session.h"

namespace vat7 {

// The list filling of the cascade, step by step, without its rebuilds. Each refills its
// list from the register "VAT.7QM" and, when there is none, from the names of the files
// of the working directory, and selects the list's last entry. The register wins whenever
// it is there: its month list holds the months of every year it records, not only the
// selected year's, and its correction list is " 00" alone, whatever period data files
// there are.
void FillYearList(Session& session, const SelectionLists& lists);        // the years
void FillMonthList(Session& session, const SelectionLists& lists);       // the selected year's months
void FillCorrectionList(Session& session, const SelectionLists& lists);  // the selected month's corrections
void FillVersionList(Session& session, const SelectionLists& lists);     // the form versions (templates)

// Where the lists stand after SelectPeriod.
enum class PeriodPicked {
  kPicked,           // the year and month picked; the correction is the list's last entry
  kYearNotOffered,   // the year list does not offer the year
  kMonthNotOffered,  // the year picked; its month list does not offer the month
};

// The lists as a user leaves them who opens the working directory and picks year and
// month (bare values, "2016" and "09"), without any rebuild in between: the lists'
// creation entries, the start-up filling (no month selected, then years, months,
// corrections, form versions), then the year picked and its months and corrections
// refilled, then the month picked and its corrections refilled. The correction and form
// version are the lists' last entries. What the office's batch and the tests work the
// selection with; the window's own cascade runs the same fills with its rebuilds.
PeriodPicked SelectPeriod(Session& session, const SelectionLists& lists, const std::string& year,
                          const std::string& month);

// Selects the entry " " + value of a list as a user's pick would; false, and the
// selection unchanged, when the list does not offer it.
bool PickValue(SelectionList& list, const std::string& value);

// What the cascade needs of the window it runs in.
class SelectionHost {
 public:
  virtual ~SelectionHost() = default;
  // Draws the preview of the page the page list shows (nothing while preview.paintBusy is set).
  virtual void PaintPreview() = 0;
  // Enables or disables the page button F1 to F4 (number 1 to 4).
  virtual void EnablePageButton(int number, bool enabled) = 0;
};

// The change handlers of the four lists and the cascade they form. Each handler runs on
// a user's pick; the handlers of the period lists run the next one themselves, and every
// cascade ends in the rebuild: build, XML file, page 1 selected, preview.
//
// Rules a change here must keep:
// - A pick refills only the lists below the picked one (year: months and corrections;
//   month: corrections), each refill selecting its last entry; the version list is filled
//   once, at start-up, and never refilled by the cascade.
// - GCverCh does nothing at all before the first timer tick (tickCount 0): the start-up
//   sequence fills the version list and calls it itself once the tick has counted.
// - GCverCh enables the page buttons 1 and 2 before it looks at the version: a version
//   shorter than two characters (an empty list) leaves them enabled and ends there, with
//   no templates loaded and no rebuild. Only a real version disables buttons 3 and 4,
//   loads both template pages and rebuilds.
// - Setting a selection from code never runs a handler; only these calls do.
class PeriodSelection {
 public:
  PeriodSelection(Session& session, SelectionLists lists, SelectionHost& host)
      : session_(session), lists_(lists), host_(host) {}

  void BCrokCh();  // year picked: months, corrections, rebuild
  void CCmieCh();  // month picked: corrections, rebuild
  void DCwerCh();  // correction picked: the rebuild
  void GCverCh();  // form version picked: templates loaded, rebuild

  // The lists' part of the start-up sequence: no month selected, the years filled, the
  // year's cascade with its first rebuild (no form version is listed yet, so it writes no
  // file), the form versions filled. GCverCh is left to the caller.
  void FillListsAtStart();

  const SelectionLists& Lists() const { return lists_; }

 private:
  // The rebuild of what the lists show, then page 1 selected and its preview drawn.
  void RebuildAndShow();

  Session& session_;
  SelectionLists lists_;
  SelectionHost& host_;
};

}  // namespace vat7
