#pragma once
// One function per command of vat7-cli; each is in its own file.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/cli.h"

namespace vat7::cli {

struct Command {
  const char* name;
  const char* usage;  // the arguments after the name
  CommandFunction run;
};

// The commands this build of the companion offers (the Qt ones only with Qt).
const std::vector<Command>& Commands();

int BuildCommand(Context& context, const std::vector<std::string>& args);
int ListsCommand(Context& context, const std::vector<std::string>& args);
int InitCommand(Context& context, const std::vector<std::string>& args);
#ifdef VAT7_WITH_QT
int PreviewCommand(Context& context, const std::vector<std::string>& args);
int PrintCommand(Context& context, const std::vector<std::string>& args);
#endif

// init's work: every "*.7TF" file of forms copied into dir (created when missing), in
// name order, never over an entry that is there. Writes "laid NAME" or "left NAME
// (already there)" for each to out. Throws std::runtime_error when forms holds no
// template, dir cannot be made a directory or a copy fails.
int LayFormTemplates(const std::filesystem::path& forms, const std::filesystem::path& dir, std::ostream& out);

}  // namespace vat7::cli
