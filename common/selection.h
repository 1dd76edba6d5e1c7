#pragma once
// What the user picked, as the selection lists show it: every entry begins with one
// blank followed by the value (" 2016", " 09", " 00", " 17"); an empty text means the
// list has no selection. ComboValue gives the bare value.

#include <string>

#include "common/text.h"

namespace vat7 {

struct Selection {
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
