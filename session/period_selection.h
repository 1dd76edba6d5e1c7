#pragma once
// The change handlers of the selection lists and the cascade they form.

#include "session/selection_lists.h"
#include "session/session.h"

namespace vat7 {

// The list filling of the cascade, step by step, without its rebuilds. Each refills its
// list from the register "VAT.7QM" and, when there is none, from the names of the files
// of the working directory, and selects the list's last entry.
void FillYearList(Session& session, const SelectionLists& lists);        // the years
void FillMonthList(Session& session, const SelectionLists& lists);       // the selected year's months
void FillCorrectionList(Session& session, const SelectionLists& lists);  // the selected month's corrections
void FillVersionList(Session& session, const SelectionLists& lists);     // the form versions (templates)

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
  // The rebuild of what the lists show, then page 1 selected and its preview drawn.
  void Rebuild();

  Session& session_;
  SelectionLists lists_;
  SelectionHost& host_;
};

}  // namespace vat7
