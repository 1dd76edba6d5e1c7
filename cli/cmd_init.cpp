// vat7-cli init [DIR]: the form templates shipped with the program laid into a working
// directory (DIR, by default --dir or the current directory), which is created when it
// is not there. A file already there under a template's name is left as it is, whatever
// it holds: the user may have edited it.

#include <algorithm>
#include <ostream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "cli/core_commands.h"
#include "common/files.h"
#include "common/shipped_files.h"

namespace vat7::cli {

int LayFormTemplates(const std::filesystem::path& forms, const std::filesystem::path& dir,
                     std::ostream& out) {
  std::vector<std::filesystem::path> templates;
  std::error_code error;
  for (std::filesystem::directory_iterator it(forms, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".7TF" && it->is_regular_file(error)) templates.push_back(it->path());
  }
  if (templates.empty()) throw std::runtime_error("no form templates found in " + Utf8FromPath(forms));
  std::sort(templates.begin(), templates.end());

  std::filesystem::create_directories(dir, error);
  if (!std::filesystem::is_directory(dir, error))
    throw std::runtime_error(Utf8FromPath(dir) + " is not a directory");

  for (const std::filesystem::path& source : templates) {
    const std::filesystem::path name = source.filename();
    const std::filesystem::path target = dir / name;
    // A link counts as there even when it leads nowhere: nothing is written through it.
    if (std::filesystem::symlink_status(target, error).type() != std::filesystem::file_type::not_found) {
      out << "left " << Utf8FromPath(name) << " (already there)\n";
      continue;
    }
    if (!std::filesystem::copy_file(source, target, std::filesystem::copy_options::none, error)) {
      if (error == std::errc::file_exists) {
        out << "left " << Utf8FromPath(name) << " (already there)\n";
        continue;
      }
      throw std::runtime_error("cannot lay " + Utf8FromPath(target) + ": " + error.message());
    }
    out << "laid " << Utf8FromPath(name) << '\n';
  }
  return kExitOk;
}

int InitCommand(Context& context, const std::vector<std::string>& rawArgs) {
  const std::vector<std::string> args = ParseArgs("init", rawArgs, InitArgs()).positional;
  if (args.size() > 1) throw UsageError{"init takes at most one DIR"};
  // An option here (init --help) is a mistake, never a folder to create; a folder whose
  // name begins with "-" is given as ./-name.
  if (!args.empty() && args[0].starts_with("-")) throw UsageError{"init takes no option " + args[0]};
  std::filesystem::path dir = context.dir;
  if (!args.empty()) dir = PathFromUtf8(args[0]);
  return LayFormTemplates(ShippedFolder("forms"), dir, context.out);
}

}  // namespace vat7::cli
