#include "filing/amount_mask.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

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

// Whether the groups [from, to] read as the amount: their digits the whole amount, or
// the whole amount and its grosze when the last group is two digits after a comma or a
// point.
bool Spells(const std::vector<Group>& groups, std::size_t from, std::size_t to, const std::string& digits,
            const AmountSpellings& amount) {
  if (amount.Matches(digits, false)) return true;
  const Group& last = groups[to];
  return from < to && last.digits.size() == 2 &&
         (last.separatorBefore == ',' || last.separatorBefore == '.') && amount.Matches(digits, true);
}

bool HidesRun(const std::vector<Group>& groups, const AmountSpellings& amount) {
  // Any amount with decimals: the last group one or two digits after a comma or a point.
  const Group& last = groups.back();
  if (groups.size() > 1 && last.digits.size() <= 2 &&
      (last.separatorBefore == ',' || last.separatorBefore == '.'))
    return true;
  if (amount.Empty()) return false;
  // A spelling of the amount is at most as many digits as the amount with its grosze,
  // so each start looks at a bounded number of groups: linear in the run.
  const std::size_t longest = amount.Longest();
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

AmountSpellings::AmountSpellings(std::string_view amount) {
  const std::size_t point = amount.find_last_of(".,");
  std::string digits;
  digits.reserve(amount.size());
  std::size_t wholeDigits = 0;
  for (std::size_t i = 0; i < amount.size(); ++i) {
    if (!IsDigit(amount[i])) continue;
    digits += amount[i];
    if (point == std::string_view::npos || i < point) ++wholeDigits;
  }
  if (wholeDigits == 0) {
    OPENSSL_cleanse(digits.data(), digits.size());
    return;
  }
  salt_.resize(16);
  RAND_bytes(reinterpret_cast<unsigned char*>(salt_.data()), static_cast<int>(salt_.size()));
  whole_ = Digest(std::string_view(digits).substr(0, wholeDigits));
  withGrosze_ = Digest(digits);
  wholeLength_ = wholeDigits;
  withGroszeLength_ = digits.size();
  OPENSSL_cleanse(digits.data(), digits.size());
}

std::string AmountSpellings::Digest(std::string_view digits) const {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  EVP_DigestUpdate(context, salt_.data(), salt_.size());
  EVP_DigestUpdate(context, digits.data(), digits.size());
  EVP_DigestFinal_ex(context, out, &length);
  EVP_MD_CTX_free(context);
  return std::string(reinterpret_cast<char*>(out), length);
}

bool AmountSpellings::Matches(std::string_view digits, bool withGrosze) const {
  // Only a text of the right length is digested: a long run costs no digest per digit.
  if (Empty() || digits.size() != (withGrosze ? withGroszeLength_ : wholeLength_)) return false;
  return Digest(digits) == (withGrosze ? withGrosze_ : whole_);
}

std::string HideAmounts(std::string_view text, std::string_view amount) {
  return HideAmounts(text, amount.empty() ? AmountSpellings() : AmountSpellings(amount));
}

std::string HideAmounts(std::string_view text, const AmountSpellings& spellings) {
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
