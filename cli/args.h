#pragma once
// The arguments of a vat7-cli command after its name, read by one parser from a table
// that also makes the command's usage text: the positional values, and options that are
// flags (--pdf), take values (--trace FILE, --page-size W H), are one of a choice (exactly
// one of them given), or go only with another option.

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace vat7::cli {

// The check of an option whose value is a whole number (0 or more, at most 19 digits).
void CheckWholeNumber(const std::string& value);

struct ArgOption {
  const char* name;    // "--trace"
  const char* values;  // the values as the usage shows them, blank-separated ("W H"); "" for a flag
  // Options sharing a choice: exactly one of them is given ("" : no choice). When every
  // member goes with the same option, the choice is made exactly when that one is given.
  const char* choice = "";
  // The option this one goes with (given without it: wrong usage), shown after it.
  const char* with = "";
  // Checks the values as the option is read (throws UsageError); none: the command checks.
  void (*check)(const std::string& value) = nullptr;
};

struct ArgsTable {
  // The positional values the usage shows before the options ("YEAR MONTH"), and after
  // them ("DIR...").
  std::string positional;
  std::vector<ArgOption> options;
  std::string trailing;
  // The positional values are exactly those of positional, checked by the parser
  // ("NAME takes " + positional otherwise); false: the command counts them itself.
  bool exact = false;
  // An option given twice is wrong usage (and a missing value says how many it takes);
  // false: the last one counts, and "--" ends the options.
  bool strict = true;
};

// The arguments as read: the positional ones in order, each option given with its values.
struct CommandArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::vector<std::string>> options;

  bool Has(const std::string& option) const { return options.count(option) != 0; }
  // The first value of an option given.
  const std::string& Value(const std::string& option) const { return options.at(option).at(0); }
};

// The usage text of a command's arguments after its name.
std::string ArgsUsage(const ArgsTable& table);

// Reads args by table; name is the command's, for the messages. Every argument that
// begins with "--" is an option (one of the table's), every other one a positional value;
// a table without options takes every argument as a positional one. Throws UsageError for
// an unknown option, a missing value, an option given twice (strict), a choice not made
// or made twice, an option without the one it goes with, and a wrong number of
// positional values (exact).
CommandArgs ParseArgs(const std::string& name, const std::vector<std::string>& args, const ArgsTable& table);

}  // namespace vat7::cli
