#pragma once
// The income amount of the authorization data hidden in the texts the gateway sends back
// (its status text, a SOAP fault's text, the receipt's fields): the gateway quotes what
// it finds wrong, and a complaint about the authorization data quotes the amount. One
// pass over the text, whatever its length.

#include <string>
#include <string_view>

namespace vat7 {

// The income amount known only by salted SHA-256 digests of its digits (whole, and
// with its grosze) and their lengths, so that the gateway's later texts can be masked
// while the amount itself is no longer in memory. The salt is random per object.
class AmountSpellings {
 public:
  AmountSpellings() = default;
  // amount: digits with a point or a comma before the grosze ("54321.00").
  explicit AmountSpellings(std::string_view amount);
  bool Empty() const { return wholeLength_ == 0; }
  std::size_t Longest() const { return withGroszeLength_; }
  // Whether digits are the amount's whole digits, or (withGrosze) its digits with grosze.
  bool Matches(std::string_view digits, bool withGrosze) const;

 private:
  std::string Digest(std::string_view digits) const;
  std::string salt_, whole_, withGrosze_;
  std::size_t wholeLength_ = 0, withGroszeLength_ = 0;
};

// text (UTF-8) with "***" for every number that may spell the amount: every number with
// one or two decimals after a comma or a point (any amount), and, when amount is given
// (digits, a point and two decimals, as IncomeAmount writes it), that amount in any
// spelling: whole or with grosze, with a comma or a point, with or without thousands
// separators (a blank, a non-breaking space, a point). A number is a run of digits with
// single separators between them; the whole run is hidden when any part of it spells the
// amount.
std::string HideAmounts(std::string_view text, const AmountSpellings& amount);
std::string HideAmounts(std::string_view text, std::string_view amount = {});

}  // namespace vat7
