#pragma once
// What the user picked, as the selection lists show it: the period to declare (year,
// month, correction), the form version and the page. Every field is the shown text of
// its list: one blank followed by the value (" 2016", " 09", " 00", " 17"); an empty text
// means the list has no selection. The accessors give the bare value (ComboValue).

#include <string>

#include "common/text.h"

namespace vat7 {

struct PeriodChoice {
  std::string year;        // BCrok
  std::string month;       // CCmie
  std::string correction;  // DCwer
  std::string version;     // GCver
  std::string page;        // ECstr

  std::string Year() const { return ComboValue(year); }
  std::string Month() const { return ComboValue(month); }
  std::string Correction() const { return ComboValue(correction); }
  std::string FormVersion() const { return ComboValue(version); }
  std::string Page() const { return ComboValue(page); }
};

}  // namespace vat7
