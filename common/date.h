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

// Reads "DD-MM-YYYY" (a real calendar date); std::nullopt otherwise.
std::optional<Date> ParseDate(std::string_view text);

}  // namespace vat7
