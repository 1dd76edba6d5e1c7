#pragma once
// The declaration build: from the input files of the working directory to the finished
// line table (marks, name line, period, date, every amount in its display format, and
// the derived fields of form version 17).

#include <filesystem>

#include "common/date.h"
#include "declaration/period_choice.h"

namespace vat7 {

class LineTable;
class Status;

// Resets and fills table for the period and form version of selection (the lists'
// texts, " 2016" and so on). Does nothing at all when no form version is selected.
// Files are read from dir; today is the date the declaration carries. Throws IoError
// when a file that opened cannot be read.
void BuildDeclaration(const std::filesystem::path& dir, const PeriodChoice& selection, const Date& today,
                      LineTable& table, Status& status);

}  // namespace vat7
