#pragma once
// The filling of the selection lists from the working directory: from the register's
// periods, or from the names of the files that match a pattern.

#include <filesystem>
#include <string_view>

namespace vat7 {

class SelectionList;
class Status;

// True when a directory entry's name matches the pattern prefix + "*." + extension: it
// begins with prefix and ends with "." and extension, with any characters (none
// included) between. Letters are compared as the file system compares names.
bool NameMatchesPattern(std::string_view name, std::string_view prefix, std::string_view extension);

// Fills list from the register "VAT.7QM" in dir: for every non-empty line, a blank,
// prefix and the line's characters start to start + length - 1 (counted from 1, start at
// least 1), each text once. Reports the register loaded with characters 3 to 5 of the
// list's name and selects the last entry. True when the register was read; false
// (register reported missing, list untouched) when there is none, and the caller falls
// back to the file names. Throws IoError when a register is there but cannot be opened
// or read.
bool ListRegisterPeriods(const std::filesystem::path& dir, int start, int length, std::string_view prefix,
                         SelectionList& list, Status& status);

// The correction list from the register: the register knows no corrections, so when it is
// there the list holds the single entry " 00", selected, and the register is reported
// loaded as ListRegisterPeriods reports it (its lines are not read). True and false and
// the errors as ListRegisterPeriods.
bool ListRegisterCorrections(const std::filesystem::path& dir, SelectionList& list, Status& status);

// Refills list (made sorted) from the names of the entries of dir that match prefix +
// "*." + extension: a blank and the length characters after the prefix, each text once;
// the last entry selected. When nothing matches, says "Brak " and the pattern on the
// status line and leaves the list empty; so does a directory that does not exist.
// Throws IoError when the directory cannot be listed.
void ListFileValues(const std::filesystem::path& dir, std::string_view prefix, int length,
                    std::string_view extension, SelectionList& list, Status& status);

}  // namespace vat7
