/*
 * Copies lines of text files into the declaration table without interpreting them. Both readers
 * tell the outcome through Status, a missing file as an error and a finished one as loaded. The
 * taxpayer reader also returns it, which lets the caller choose another file.
 */
#include "declaration/input_files.h"

#include "common/line_reader.h"
#include "common/status.h"
#include "common/text.h"
#include "declaration/line_table.h"

namespace vat7 {

int ReadTaxpayerFile(const std::filesystem::path& dir, LineTable& table, Status& status) {
  static constexpr std::string_view kName = "Pod.7QM";
  LineReader reader;
  if (!reader.Open(dir, kName)) {
    status.ReportMissing(kName);
    return -1;
  }
  std::string_view line;
  while (reader.Next(line)) {
    // Append stores its own copy, so the entry does not depend on the view that Next refills.
    if (!line.empty()) table.Append(line);
  }
  reader.Close();
  status.ReportLoaded(kName, "podmiot");
  return 0;
}

void ReadPeriodFile(const std::filesystem::path& dir, std::string_view name, LineTable& table,
                    Status& status) {
  const std::string fileName = Cut(std::string(name) + ".7TD");
  LineReader reader;
  if (!reader.Open(dir, fileName)) {
    status.ReportMissing(fileName);
    return;
  }
  std::string_view line;
  while (reader.Next(line)) {
    // A full table does not stop the reading: the lines that find no room are counted.
    if (line.size() > 4) table.Append(line);
  }
  reader.Close();
  status.ReportLoaded(fileName, "dane");
}

}  // namespace vat7
