/*
 * Walks the office folder one level deep, looking into a subfolder only until a first telling name
 * turns up; names alone decide, no file is opened.
 */
#include "session/office_clients.h"

#include <algorithm>
#include <system_error>

#include "common/files.h"
#include "common/text.h"
#include "session/list_filling.h"

namespace vat7 {

namespace fs = std::filesystem;

OfficeClients ListOfficeClients(const fs::path& office) {
  OfficeClients clients;
  std::error_code error;
  for (fs::directory_iterator it(office, error), end; !error && it != end; it.increment(error)) {
    std::error_code typeError;
    // Plain files, and entries whose type cannot be read, are passed over without counting as
    // skipped.
    if (!it->is_directory(typeError)) continue;
    std::string name = Utf8FromPath(it->path().filename());
    bool client = false;
    // Separate from error, so one unreadable subfolder does not end the office's walk.
    std::error_code listError;
    for (fs::directory_iterator inner(it->path(), listError), innerEnd; !listError && inner != innerEnd;
         inner.increment(listError)) {
      const std::string file = NameFromPath(inner->path().filename());
      if (FileNameTextEqual(file, "Pod.7QM") || FileNameTextEqual(file, "VAT.7QM") ||
          NameMatchesPattern(file, "VAT-7-", "7TD")) {
        client = true;
        break;
      }
    }
    // A folder that cannot be listed may be a client: its row says why it was not worked.
    if (client || listError) {
      clients.dirs.push_back(std::move(name));
    } else {
      ++clients.skipped;
    }
  }
  // A walk that broke off part way throws too, so a shortened list is never returned.
  if (error) throw IoError(ListErrorMessage(office, error));
  // Directory iteration has no specified order.
  std::sort(clients.dirs.begin(), clients.dirs.end());
  return clients;
}

}  // namespace vat7
