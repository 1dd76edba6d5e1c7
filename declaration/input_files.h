#pragma once
// The taxpayer file "Pod.7QM" and the period data files "VAT-7-yyyy-mm-cc.7TD": lines
// copied into the line table as they stand.

#include <filesystem>
#include <string_view>

namespace vat7 {

class LineTable;
class Status;

// Appends every non-empty line of "Pod.7QM" in dir. 0 when the file was read, -1 when
// there is none (reported missing). Throws IoError when the file is there but cannot be
// opened or read.
int ReadTaxpayerFile(const std::filesystem::path& dir, LineTable& table, Status& status);

// Appends the lines longer than 4 characters of the file name + ".7TD" in dir. A
// missing file is reported and nothing else happens. Throws IoError when the file is
// there but cannot be opened or read.
void ReadPeriodFile(const std::filesystem::path& dir, std::string_view name, LineTable& table,
                    Status& status);

}  // namespace vat7
