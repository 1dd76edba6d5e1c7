/*
 * Builds a command's usage text and reads its arguments from the same ArgsTable, so a change to
 * the table alters both. Reading walks the arguments once from left to right, checking values as
 * they are taken. The rules between options wait until everything is read, since an option may
 * stand before the one it goes with, and the count of positional values comes last. Wrong input
 * leaves as a UsageError at the first problem found, and no state is kept between calls.
 */
#include "cli/args.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "cli/cli.h"

namespace vat7::cli {
namespace {

// Counts by blanks, so the text shown in the usage also fixes how many values are read: "W H"
// gives 2, "production|test|URL" gives 1 and "" gives 0, a flag.
std::size_t WordCount(const std::string& text) {
  std::istringstream words(text);
  return static_cast<std::size_t>(std::distance(std::istream_iterator<std::string>(words), {}));
}

std::string Shown(const ArgOption& option) {
  std::string text = option.name;
  if (*option.values) text += std::string(" ") + option.values;
  return text;
}

// An option with those that go with it: "--pkcs11 MODULE [--slot N]"; a choice among them
// shown once, as a group that must be made: "--send (--pkcs12 FILE | --pkcs11 MODULE)".
std::string ShownWithCompanions(const ArgsTable& table, const ArgOption& option) {
  std::string text = Shown(option);
  std::vector<std::string_view> choicesShown;
  for (const ArgOption& other : table.options) {
    // The recursion follows the companion links downwards, from --send to --pkcs11 to --slot in
    // the batch table, so these links must never form a circle.
    if (std::string_view(other.with) != option.name) continue;
    if (!*other.choice) {
      text += " [" + ShownWithCompanions(table, other) + "]";
      continue;
    }
    // The first member met prints the whole group; later members of the same choice are passed
    // over.
    if (std::find(choicesShown.begin(), choicesShown.end(), other.choice) != choicesShown.end()) continue;
    choicesShown.emplace_back(other.choice);
    std::string alternatives;
    for (const ArgOption& member : table.options)
      if (std::string_view(member.choice) == other.choice)
        alternatives += (alternatives.empty() ? "" : " | ") + ShownWithCompanions(table, member);
    text += " (" + alternatives + ")";
  }
  return text;
}

// The option every member of a choice goes with, when they all go with the same one (the
// choice is then made only together with it); "" otherwise.
std::string_view ChoiceCompanion(const ArgsTable& table, std::string_view choice) {
  std::string_view with;
  for (const ArgOption& option : table.options) {
    if (choice != option.choice) continue;
    // A member that stands alone, or goes with another option than the earlier ones, makes the
    // choice required at all times.
    if (!*option.with || (!with.empty() && with != option.with)) return "";
    with = option.with;
  }
  return with;
}

// Runs on the complete result, so the order in which the options were typed has no effect here.
void CheckChoicesAndCompanions(const ArgsTable& table, const CommandArgs& result) {
  std::map<std::string, std::vector<std::string>> choices;  // choice -> the options of it given
  std::map<std::string, std::vector<std::string>> members;
  for (const ArgOption& option : table.options) {
    if (*option.with && result.Has(option.name) && !result.Has(option.with))
      throw UsageError{std::string(option.name) + " goes with " + option.with};
    if (!*option.choice) continue;
    members[option.choice].push_back(option.name);
    if (result.Has(option.name)) choices[option.choice].push_back(option.name);
  }
  for (const auto& [choice, names] : members) {
    // A choice with no member given gets an empty list here, so both none and two or more fall
    // through to the checks below.
    if (choices[choice].size() == 1) continue;
    const std::string_view companion = ChoiceCompanion(table, choice);
    // No member can have been given at this point, as the loop above would have thrown for it.
    // Without --send, batch therefore needs no key; with --send alone it fails with "give exactly
    // one of --pkcs12, --pkcs11".
    if (!companion.empty() && !result.Has(std::string(companion))) continue;
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    throw UsageError{"give exactly one of " + list};
  }
}

}  // namespace

void CheckWholeNumber(const std::string& value) {
  // Nineteen digits are at most 9999999999999999999, which still fits an unsigned 64-bit number.
  // Signs, blanks and an empty text are refused.
  if (value.empty() || value.size() > 19 || value.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{"takes a whole number: " + value};
}

std::string ArgsUsage(const ArgsTable& table) {
  std::vector<std::string> parts;
  if (!table.positional.empty()) parts.push_back(table.positional);
  std::vector<std::string> choicesShown;
  for (const ArgOption& option : table.options) {
    if (*option.with) continue;  // shown after the option it goes with
    if (!*option.choice) {
      parts.push_back("[" + ShownWithCompanions(table, option) + "]");
      continue;
    }
    if (std::find(choicesShown.begin(), choicesShown.end(), option.choice) != choicesShown.end()) continue;
    choicesShown.emplace_back(option.choice);
    std::string alternatives;
    for (const ArgOption& member : table.options)
      if (std::string_view(member.choice) == option.choice)
        alternatives += (alternatives.empty() ? "" : " | ") + ShownWithCompanions(table, member);
    parts.push_back("(" + alternatives + ")");
  }
  if (!table.trailing.empty()) parts.push_back(table.trailing);
  std::string usage;
  for (const std::string& part : parts) usage += (usage.empty() ? "" : " ") + part;
  return usage;
}

CommandArgs ParseArgs(const std::string& name, const std::vector<std::string>& args, const ArgsTable& table) {
  CommandArgs result;
  // Starting as ended makes a table without options take even "--x" as a positional value.
  bool optionsEnd = table.options.empty();
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnd || !arg.starts_with("--")) {
      result.positional.push_back(arg);
      continue;
    }
    if (arg == "--" && !table.strict) {
      optionsEnd = true;
      continue;
    }
    const auto known = std::find_if(table.options.begin(), table.options.end(),
                                    [&arg](const ArgOption& option) { return arg == option.name; });
    if (known == table.options.end()) throw UsageError{"unknown option " + arg};
    if (table.strict && result.Has(arg)) throw UsageError{arg + " given twice"};
    const std::size_t count = WordCount(known->values);
    // The last value sits at i + count, which must be a valid index: with 5 arguments, an option
    // at 3 that takes 2 values would need index 5 and is refused. Values are taken as they stand,
    // even when they begin with "--".
    if (i + count >= args.size()) {
      if (table.strict) throw UsageError{arg + " needs " + std::to_string(count) + " value(s)"};
      throw UsageError{arg + " needs a value"};
    }
    std::vector<std::string>& values = result.options[arg];
    // Replaces what an earlier occurrence left, which is how the last one counts in a table that
    // is not strict.
    values.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                  args.begin() + static_cast<std::ptrdiff_t>(i + count) + 1);
    i += count;
    if (known->check)
      for (const std::string& value : values) known->check(value);
  }
  CheckChoicesAndCompanions(table, result);
  if (table.exact && result.positional.size() != WordCount(table.positional))
    throw UsageError{name + " takes " + table.positional};
  return result;
}

}  // namespace vat7::cli
