// The one argument parser of vat7-cli's commands: the usage text made from the same table
// the arguments are read by, options with values, flags, a choice of exactly one option,
// an option that goes only with another, and the two ways a repeated option is taken.

#include "cli/args.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/core_commands.h"

namespace vat7::cli {
namespace {

// A command that files a declaration: every kind of option at once.
const ArgsTable& FilingArgs() {
  // The fields of an option are its name, its value words, the choice it belongs to and the option
  // it goes with. The three marked "signature" form one choice; --slot has no choice of its own
  // and hangs on --pkcs11. With .exact, three words where four are named is an error. The table is
  // static because the function returns a reference to it.
  static const ArgsTable table{.positional = "YEAR MONTH CORRECTION VERSION",
                               .options = {{"--gateway", "production|test|URL"},
                                           {"--ca", "FILE"},
                                           {"--wait", "SECONDS"},
                                           {"--again", ""},
                                           {"--authorization", "", "signature"},
                                           {"--pkcs12", "FILE", "signature"},
                                           {"--pkcs11", "MODULE", "signature"},
                                           {"--slot", "N", "", "--pkcs11"}},
                               .exact = true};
  return table;
}

// Gives the message of the UsageError, or "" when the arguments parse, so a row that wrongly
// passes shows up as a mismatch with its expected text. An exception of another type is not caught
// here and fails the test. The command is "send" for every table, which shows in messages that
// quote it.
std::string UsageErrorOf(const std::vector<std::string>& args, const ArgsTable& table) {
  try {
    ParseArgs("send", args, table);
  } catch (const UsageError& e) {
    return e.message;
  }
  return "";
}

TEST(CommandArgs, TheUsageIsMadeFromTheTable) {
  // Round brackets hold the choice that must be made, square ones what may be left out. --slot is
  // printed within the alternative of --pkcs11, not in a bracket after the choice.
  EXPECT_EQ(ArgsUsage(FilingArgs()),
            "YEAR MONTH CORRECTION VERSION [--gateway production|test|URL] [--ca FILE] [--wait SECONDS] "
            "[--again] (--authorization | --pkcs12 FILE | --pkcs11 MODULE [--slot N])");
  EXPECT_EQ(ArgsUsage(ArgsTable{}), "");
  EXPECT_EQ(
      ArgsUsage(ArgsTable{
          .positional = "YEAR MONTH", .options = {{"--jobs", "N"}, {"--pdf", ""}}, .trailing = "DIR..."}),
      "YEAR MONTH [--jobs N] [--pdf] DIR...");
}

TEST(CommandArgs, ValuesFlagsAndAChoiceOfExactlyOne) {
  // Options stand between the positional words on purpose: "/lib/p11.so", "2" and "30" are taken
  // as values, and the remaining four words keep their order.
  const CommandArgs read = ParseArgs(
      "send", {"2016", "--pkcs11", "/lib/p11.so", "12", "--slot", "2", "00", "--again", "17", "--wait", "30"},
      FilingArgs());
  EXPECT_EQ(read.positional, (std::vector<std::string>{"2016", "12", "00", "17"}));
  EXPECT_EQ(read.Value("--pkcs11"), "/lib/p11.so");
  EXPECT_EQ(read.Value("--slot"), "2");
  EXPECT_EQ(read.Value("--wait"), "30");
  EXPECT_TRUE(read.Has("--again"));
  // A flag that was given is present with an empty list of values; at() would throw if it were
  // absent.
  EXPECT_TRUE(read.options.at("--again").empty());
  EXPECT_FALSE(read.Has("--authorization"));

  const std::vector<std::string> period = {"2016", "12", "00", "17"};
  // Puts the four positional words in front, so that a row breaks the rule on options it is meant
  // for and not the count of words.
  const auto with = [&period](std::vector<std::string> more) {
    more.insert(more.begin(), period.begin(), period.end());
    return more;
  };
  // Where the rule under test is not the choice itself, the rows still give --authorization, so
  // the choice is met and cannot be the error reported.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } wrong[] = {
      {with({}), "give exactly one of --authorization, --pkcs12, --pkcs11"},
      {with({"--authorization", "--pkcs12", "a.p12"}),
       "give exactly one of --authorization, --pkcs12, --pkcs11"},
      {with({"--authorization", "--slot", "1"}), "--slot goes with --pkcs11"},
      {with({"--authorization", "--wait"}), "--wait needs 1 value(s)"},
      {with({"--authorization", "--authorization"}), "--authorization given twice"},
      {with({"--authorization", "--colour", "red"}), "unknown option --colour"},
      {{"2016", "12", "00", "--authorization"}, "send takes YEAR MONTH CORRECTION VERSION"},
  };
  for (const auto& c : wrong) EXPECT_EQ(UsageErrorOf(c.args, FilingArgs()), c.message) << c.message;
}

// batch's table: a choice of key that is made exactly when --send is given, with the
// options that go only with --send shown inside its brackets.
TEST(CommandArgs, AChoiceThatGoesWithAnOptionIsMadeOnlyWithIt) {
  EXPECT_EQ(
      ArgsUsage(BatchArgs()),
      "YEAR MONTH [--jobs N] [--version VV] [--pdf] [--upo-pdf] [--csv FILE] [--send (--pkcs12 FILE | "
      "--pkcs11 "
      "MODULE [--slot N] | --certificate THUMBPRINT) [--gateway production|test|URL] [--ca FILE] [--proxy "
      "URL|none] [--wait SECONDS]] DIR...");
  // A chain of two: --slot goes with --pkcs11, which in turn goes with --send.
  const CommandArgs read =
      ParseArgs("batch", {"--send", "--pkcs11", "p11.so", "--slot", "3", "--wait", "60", "a"}, BatchArgs());
  EXPECT_EQ(read.Value("--pkcs11"), "p11.so");
  EXPECT_EQ(read.Value("--slot"), "3");
  EXPECT_EQ(read.positional, (std::vector<std::string>{"a"}));
  // Without --send no key is asked for, though the same table demands exactly one with it.
  EXPECT_TRUE(ParseArgs("batch", {"--csv", "m.csv", "a"}, BatchArgs()).positional.size() == 1);

  const struct {
    std::vector<std::string> args;
    const char* message;
  } wrong[] = {
      {{"--send", "a"}, "give exactly one of --pkcs12, --pkcs11, --certificate"},
      {{"--send", "--pkcs12", "k.p12", "--pkcs11", "p11.so", "a"},
       "give exactly one of --pkcs12, --pkcs11, --certificate"},
      {{"--pkcs12", "k.p12", "a"}, "--pkcs12 goes with --send"},
      {{"--send", "--pkcs12", "k.p12", "--slot", "1", "a"}, "--slot goes with --pkcs11"},
      {{"--gateway", "test", "a"}, "--gateway goes with --send"},
      {{"--wait", "30", "a"}, "--wait goes with --send"},
      {{"--send", "--pkcs12", "k.p12", "--wait", "soon", "a"}, "takes a whole number: soon"},
  };
  for (const auto& c : wrong) EXPECT_EQ(UsageErrorOf(c.args, BatchArgs()), c.message) << c.message;
}

TEST(CommandArgs, LooseTablesTakeTheLastOfARepeatedOptionAndEndOptionsAtTwoDashes) {
  // Static, so the lambda can count without a capture.
  static int checked = 0;
  const ArgsTable loose{.options = {{.name = "--jobs",
                                     .values = "N",
                                     .check =
                                         [](const std::string& v) {
                                           ++checked;
                                           if (v == "0") throw UsageError{"--jobs takes a number"};
                                         }},
                                    {.name = "--pdf", .values = ""}},
                        .strict = false};
  // The bare "--" is dropped itself, and "--pdf" and "-b" after it become positional words.
  const CommandArgs read =
      ParseArgs("batch", {"a", "--jobs", "2", "--jobs", "3", "--", "--pdf", "-b"}, loose);
  EXPECT_EQ(read.Value("--jobs"), "3");
  EXPECT_FALSE(read.Has("--pdf"));
  EXPECT_EQ(read.positional, (std::vector<std::string>{"a", "--pdf", "-b"}));
  // Both "2" and "3" were checked, although only the last is kept. This stands before the next
  // parse, whose "0" is counted too.
  EXPECT_EQ(checked, 2);
  // A value is checked as it is read, before what follows it.
  EXPECT_EQ(UsageErrorOf({"--jobs", "0", "--colour"}, loose), "--jobs takes a number");
  EXPECT_EQ(UsageErrorOf({"--jobs"}, loose), "--jobs needs a value");
  // A table without options takes every argument as it stands.
  EXPECT_EQ(ParseArgs("build", {"--x", "-"}, ArgsTable{}).positional, (std::vector<std::string>{"--x", "-"}));
}

}  // namespace
}  // namespace vat7::cli
