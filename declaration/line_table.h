#pragma once
// The declaration line table: the one place where everything that goes onto the
// declaration meets. Each entry is "  KEY = VALUE" (two blanks, the key, " = ", the
// value), at most 250 bytes. The table holds at most 99 entries; a line that finds no
// room is not stored but counted (Dropped), so that the build can say how many were
// left out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vat7 {

class LineTable {
 public:
  static constexpr int kCapacity = 99;
  static constexpr std::size_t kMaxValue = 99;

  // Empties the table and the count of dropped lines.
  void Reset();

  // Stores text (cut to 250 bytes) as the next entry. False, and the line counted as
  // dropped, when the table is full.
  bool Append(std::string_view text);

  // Appends "  " + key + " = " + value.
  void AddLine(std::string_view key, std::string_view value);

  // Appends "  Knn = " (nn the field number in two digits) unless an entry already
  // begins with it.
  void EnsureAmountLine(int field);

  // The value of the key's last entry (what follows "  KEY = ", at most 99 bytes);
  // std::nullopt when no entry begins with that pattern.
  std::optional<std::string> Lookup(std::string_view key) const;

  // Lookup, with "0" when the key is absent (so "0" and absent look the same).
  std::string FindValue(std::string_view key) const;

  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  // Entry by index, from 1 to Count().
  const std::string& Entry(int index) const { return entries_.at(index - 1); }
  // Rewrites an existing entry in place (cut to 250 bytes).
  void Replace(int index, std::string_view text);
  const std::vector<std::string>& Entries() const { return entries_; }

  // Lines that could not be stored since the last Reset.
  int Dropped() const { return dropped_; }

 private:
  std::vector<std::string> entries_;
  int dropped_ = 0;
};

}  // namespace vat7
