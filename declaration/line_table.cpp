/*
 * Keeps declaration lines in the order they arrive and finds them by their exact beginning.
 * Additions go through Append, which enforces the limits on count and length.
 */
#include "declaration/line_table.h"

#include "common/text.h"

namespace vat7 {

void LineTable::Reset() {
  entries_.clear();
  dropped_ = 0;
}

bool LineTable::Append(std::string_view text) {
  if (Count() >= kCapacity) {
    ++dropped_;
    return false;
  }
  entries_.push_back(Cut(text));
  return true;
}

void LineTable::AddLine(std::string_view key, std::string_view value) {
  std::string line = "  ";
  line += key;
  line += " = ";
  line += value;
  Append(line);
}

void LineTable::EnsureAmountLine(int field) {
  // Fields 8 and 9 are sought as "  K08 = " and "  K09 = ". FormatAmountLine drops that zero, so
  // this must run before formatting or a second line appears.
  std::string pattern = "  K";
  if (field < 10) pattern += '0';
  pattern += IntText(static_cast<std::int16_t>(field));
  pattern += " = ";
  for (const std::string& entry : entries_) {
    if (entry.starts_with(pattern)) return;
  }
  Append(pattern);
}

std::optional<std::string> LineTable::Lookup(std::string_view key) const {
  const std::string pattern = Cut("  " + std::string(key) + " = ");
  const std::string* found = nullptr;
  // The scan runs to the end on purpose: a later entry replaces an earlier match.
  for (const std::string& entry : entries_) {
    if (entry.starts_with(pattern)) found = &entry;
  }
  if (!found) return std::nullopt;
  return found->substr(pattern.size(), kMaxValue);
}

std::string LineTable::FindValue(std::string_view key) const { return Lookup(key).value_or("0"); }

void LineTable::Replace(int index, std::string_view text) { entries_.at(index - 1) = Cut(text); }

}  // namespace vat7
