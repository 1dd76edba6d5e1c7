#pragma once
// The report of vat7-cli batch on a terminal: one row per working directory (the rows
// and their CSV file are the office's month's, session/batch_work.h). UTF-8 throughout.

#include <string>
#include <vector>

#include "session/batch_work.h"

namespace vat7::cli {

// The table for a terminal: a header row, then one line per row, columns two blanks
// apart and as wide as their widest text counted in characters, the amounts aligned
// right, no blanks at a line's end. Control characters of a text show as "?".
std::string FormatTable(const std::vector<BatchRow>& rows);

}  // namespace vat7::cli
