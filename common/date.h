#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vat7 {

struct Date {
  int day = 1;
  int month = 1;
  int year = 2000;
};

// Today's local date.
Date Today();

// "dd-mm-yyyy": two-digit day, two-digit month, four-digit year.
std::string FormatDate(const Date& date);

// A month of a year (month 1 to 12).
struct YearMonth {
  int year = 2000;
  int month = 1;
};

// The month a declaration made on today is for: the one before it (December 2016 on any
// day of January 2017).
YearMonth DeclaredMonth(const Date& today);

// Reads "DD-MM-YYYY" (a real calendar date); std::nullopt otherwise.
std::optional<Date> ParseDate(std::string_view text);

}  // namespace vat7
