#include "filing/amount_mask.h"

#include <vector>

namespace vat7 {
namespace {

constexpr std::string_view kNbsp = "\xC2\xA0";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the separator at text[i] (a blank, a point, a comma, a non-breaking
// space), 0 when there is none.
std::size_t SeparatorAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == ' ' || text[i] == '.' || text[i] == ',') return 1;
  return text.substr(i).starts_with(kNbsp) ? kNbsp.size() : 0;
}

struct Group {
  std::string_view digits;
  char separatorBefore = 0;  // ' ', '.', ',' or 'n' (non-breaking space); 0 for the first
};

// The amount's digits: whole, and whole with its two decimals.
struct Spellings {
  std::string whole, withGrosze;
};

Spellings SpellingsOf(std::string_view amount) {
  Spellings s;
  const std::size_t point = amount.find_last_of(".,");
  for (std::size_t i = 0; i < amount.size(); ++i)
    if (IsDigit(amount[i]))
      (point == std::string_view::npos || i < point ? s.whole : s.withGrosze) += amount[i];
  s.withGrosze = s.whole + s.withGrosze;
  return s;
}

// Whether the groups [from, to] read as the amount: their digits the whole amount, or
// the whole amount and its grosze when the last group is two digits after a comma or a
// point.
bool Spells(const std::vector<Group>& groups, std::size_t from, std::size_t to, const std::string& digits,
            const Spellings& amount) {
  if (!amount.whole.empty() && digits == amount.whole) return true;
  const Group& last = groups[to];
  return from < to && last.digits.size() == 2 &&
         (last.separatorBefore == ',' || last.separatorBefore == '.') && digits == amount.withGrosze;
}

bool HidesRun(const std::vector<Group>& groups, const Spellings& amount) {
  // Any amount with decimals: the last group one or two digits after a comma or a point.
  const Group& last = groups.back();
  if (groups.size() > 1 && last.digits.size() <= 2 &&
      (last.separatorBefore == ',' || last.separatorBefore == '.'))
    return true;
  if (amount.whole.empty()) return false;
  // A spelling of the amount is at most as many digits as the amount with its grosze,
  // so each start looks at a bounded number of groups: linear in the run.
  const std::size_t longest = amount.withGrosze.size();
  for (std::size_t from = 0; from < groups.size(); ++from) {
    std::string digits;
    for (std::size_t to = from; to < groups.size(); ++to) {
      digits.append(groups[to].digits);
      if (digits.size() > longest) break;
      if (Spells(groups, from, to, digits, amount)) return true;
    }
  }
  return false;
}

}  // namespace

std::string HideAmounts(std::string_view text, std::string_view amount) {
  const Spellings spellings = amount.empty() ? Spellings{} : SpellingsOf(amount);
  std::string out;
  out.reserve(text.size());
  std::vector<Group> groups;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      out += text[i++];
      continue;
    }
    // A run: digits, then single separators each followed by digits.
    const std::size_t start = i;
    groups.clear();
    char separator = 0;
    for (;;) {
      const std::size_t from = i;
      while (i < text.size() && IsDigit(text[i])) ++i;
      groups.push_back({text.substr(from, i - from), separator});
      const std::size_t sep = SeparatorAt(text, i);
      if (sep == 0 || i + sep >= text.size() || !IsDigit(text[i + sep])) break;
      separator = sep == kNbsp.size() ? 'n' : text[i];
      i += sep;
    }
    if (HidesRun(groups, spellings))
      out += "***";
    else
      out.append(text.substr(start, i - start));
  }
  return out;
}

}  // namespace vat7
