/*
 * Reads the local date, converts dates to and from dd-mm-yyyy text, and finds the month before a
 * date. Only parsing validates; formatting and the month step take the fields as they are.
 */
#include "common/date.h"

#include <cstdio>
#include <ctime>

namespace vat7 {

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // The C library counts months from 0 and years from 1900.
  return Date{local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

std::string FormatDate(const Date& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.day, date.month, date.year);
  return text;
}

std::optional<Date> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const int starts[3] = {0, 3, 6};
  const int lengths[3] = {2, 2, 4};
  for (int p = 0; p < 3; ++p) {
    for (int k = 0; k < lengths[p]; ++k) {
      const char c = text[starts[p] + k];
      if (c < '0' || c > '9') return std::nullopt;
      parts[p] = parts[p] * 10 + (c - '0');
    }
  }
  const Date date{parts[0], parts[1], parts[2]};
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be in range before it indexes kDays below.
  if (date.year < 1 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  // kDays holds 29 for February, so only common years need the exception: 1900 gives 28, 2000
  // gives 29.
  const int days = (date.month == 2 && !leap) ? 28 : kDays[date.month - 1];
  if (date.day > days) return std::nullopt;
  return date;
}

YearMonth DeclaredMonth(const Date& today) {
  if (today.month == 1) return {today.year - 1, 12};
  return {today.year, today.month - 1};
}

}  // namespace vat7
