/*
 * Fills a test's directory, which must already exist, with files copied from the source tree under
 * kSourceDir. One function picks files by extension, the other takes two template pages by exact
 * name.
 */
#include "demo.h"

#include <string>

#include "test_paths.h"

namespace vat7::test {

void CopyDemo(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  const fs::path source(kSourceDir);
  // The order matters: with overwrite_existing, a file in forms replaces one of the same name from
  // the demo.
  for (const fs::path& from : {source / "examples" / "demo", source / "forms"}) {
    for (const auto& entry : fs::directory_iterator(from)) {
      const std::string name = entry.path().filename().string();
      if (name.ends_with(".7QM") || name.ends_with(".7TD") || name.ends_with(".7TF"))
        fs::copy_file(entry.path(), dir / name, fs::copy_options::overwrite_existing);
    }
  }
}

void LayShippedTemplates(const std::filesystem::path& dir, std::string_view version, std::string_view as) {
  // For example, version 17 and page 1 give VAT-7(17)-1.7TF.
  const auto name = [](std::string_view v, char page) {
    return "VAT-7(" + std::string(v) + ")-" + page + ".7TF";
  };
  for (const char page : {'1', '2'})
    std::filesystem::copy_file(std::filesystem::path(kSourceDir) / "forms" / name(version, page),
                               dir / name(as.empty() ? version : as, page),
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace vat7::test
