#include "session/period_selection.h"

#include <string>

#include "common/text.h"
#include "session/list_filling.h"
#include "session/rebuild.h"

namespace vat7 {

void PeriodSelection::BCrokCh() {
  const std::string prefix = "VAT-7-" + ComboValue(lists_.year.Text()) + "-";
  if (ListRegisterPeriods(session_.dir, 5, 2, "", lists_.month, session_.status) != 0)
    ListFileValues(session_.dir, prefix, 2, "7TD", lists_.month, session_.status);
  CCmieCh();
}

void PeriodSelection::CCmieCh() {
  const std::string prefix =
      "VAT-7-" + ComboValue(lists_.year.Text()) + "-" + ComboValue(lists_.month.Text()) + "-";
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
  if (version.size() < 2) return;
  host_.EnablePageButton(3, false);
  host_.EnablePageButton(4, false);
  LoadFormPages(session_, version);
  Rebuild();
}

void PeriodSelection::Rebuild() {
  vat7::Rebuild(session_, lists_.Current());
  lists_.page.Select(0);
  host_.PaintPreview();
}

void PeriodSelection::FillListsAtStart() {
  lists_.month.Select(-1);
  if (ListRegisterPeriods(session_.dir, 3, 2, "20", lists_.year, session_.status) != 0)
    ListFileValues(session_.dir, "VAT-7-", 4, "7TD", lists_.year, session_.status);
  BCrokCh();
  ListFileValues(session_.dir, "VAT-7(", 2, "7TF", lists_.version, session_.status);
}

}  // namespace vat7
