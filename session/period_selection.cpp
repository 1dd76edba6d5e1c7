/*
 * Fills the drop-down lists from the working directory and rebuilds the declaration they select.
 * The search by file name takes its prefix from the lists above, so a list needs its selection
 * before the one below it is filled. The handlers of the period lists chain downwards, so a year
 * pick ends in one rebuild after both refills. SelectPeriod runs the same fills without the
 * handlers and so rebuilds nothing.
 */
#include "session/period_selection.h"

#include <string>

#include "common/text.h"
#include "session/list_filling.h"
#include "session/rebuild.h"

namespace vat7 {

void FillYearList(Session& session, const SelectionLists& lists) {
  if (!ListRegisterPeriods(session.dir, 3, 2, "20", lists.year, session.status))
    ListFileValues(session.dir, "VAT-7-", 4, "7TD", lists.year, session.status);
}

void FillMonthList(Session& session, const SelectionLists& lists) {
  // With 2016 selected the prefix is "VAT-7-2016-", and the two characters after it give the
  // month.
  const std::string prefix = "VAT-7-" + ComboValue(lists.year.Text()) + "-";
  if (!ListRegisterPeriods(session.dir, 5, 2, "", lists.month, session.status))
    ListFileValues(session.dir, prefix, 2, "7TD", lists.month, session.status);
}

void FillCorrectionList(Session& session, const SelectionLists& lists) {
  const std::string prefix =
      "VAT-7-" + ComboValue(lists.year.Text()) + "-" + ComboValue(lists.month.Text()) + "-";
  if (!ListRegisterCorrections(session.dir, lists.correction, session.status))
    ListFileValues(session.dir, prefix, 2, "7TD", lists.correction, session.status);
}

void FillVersionList(Session& session, const SelectionLists& lists) {
  ListFileValues(session.dir, "VAT-7(", 2, "7TF", lists.version, session.status);
}

bool PickValue(SelectionList& list, const std::string& value) {
  // The whole entry has to match: "09" finds " 09", while "9" finds nothing.
  const int index = list.IndexOf(" " + value);
  if (index < 0) return false;
  list.Select(index);
  return true;
}

PeriodPicked SelectPeriod(Session& session, const SelectionLists& lists, const std::string& year,
                          const std::string& month) {
  // The window's start-up, without its rebuild.
  SetCreationEntries(lists);
  lists.month.Select(-1);
  FillYearList(session, lists);
  FillMonthList(session, lists);
  FillCorrectionList(session, lists);
  FillVersionList(session, lists);
  // The year picked, then the month.
  if (!PickValue(lists.year, year)) return PeriodPicked::kYearNotOffered;
  // The fills above used the last year listed; the months must follow the picked year before the
  // month is looked up.
  FillMonthList(session, lists);
  FillCorrectionList(session, lists);
  if (!PickValue(lists.month, month)) return PeriodPicked::kMonthNotOffered;
  FillCorrectionList(session, lists);
  return PeriodPicked::kPicked;
}

void PeriodSelection::BCrokCh() {
  FillMonthList(session_, lists_);
  CCmieCh();
}

void PeriodSelection::CCmieCh() {
  FillCorrectionList(session_, lists_);
  DCwerCh();
}

void PeriodSelection::DCwerCh() { RebuildAndShow(); }

void PeriodSelection::GCverCh() {
  if (session_.tickCount == 0) return;
  host_.EnablePageButton(1, true);
  host_.EnablePageButton(2, true);
  const std::string version = ComboValue(lists_.version.Text());
  if (version.size() < 2) return;
  host_.EnablePageButton(3, false);
  host_.EnablePageButton(4, false);
  LoadFormPages(session_, version);
  RebuildAndShow();
}

void PeriodSelection::RebuildAndShow() {
  // The choice is read before page 1 is selected, so it still carries the page shown until now.
  vat7::Rebuild(session_, lists_.Current());
  lists_.page.Select(0);
  host_.PaintPreview();
}

void PeriodSelection::FillListsAtStart() {
  lists_.month.Select(-1);
  FillYearList(session_, lists_);
  BCrokCh();
  FillVersionList(session_, lists_);
}

}  // namespace vat7
