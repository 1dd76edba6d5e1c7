// vat7-cli --help, -h and --version: answers on standard output with status 0, while a
// wrong option stays wrong usage on standard error with status 2.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/core_commands.h"
#include "run_cli.h"

namespace vat7 {
namespace {

using test::CliResult;
using test::RunCli;

TEST(CliOptionsTest, HelpGoesToStandardOutput) {
  // Help wins over what stands around it: the directory before it need not exist, `build` after it
  // is not refused for its missing period, and of `-h --version` the first one answers.
  const std::vector<std::vector<std::string>> calls = {
      {"--help"}, {"-h"}, {"--dir", "/nowhere", "--help"}, {"--help", "build"}, {"-h", "--version"}};
  for (const auto& args : calls) {
    SCOPED_TRACE(args.front() + (args.size() > 1 ? " " + args[1] : ""));
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, cli::kExitOk);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out.starts_with("usage:\n")) << r.out;
    // The leading spaces tie each name to its place in the usage text, so a mere mention inside
    // another word does not count.
    for (const char* command : {" lists ", " build YEAR", " init [DIR]", "--help | -h | --version"})
      EXPECT_NE(r.out.find(command), std::string::npos) << command << " missing from\n" << r.out;
  }
}

TEST(CliOptionsTest, VersionIsTheProjectsVersion) {
  // The second call has an option before `--version` and a command after it. Neither may add to
  // the output, which is compared whole.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--version"}, {"--date", "01-01-2017", "--version", "lists"}}) {
    const CliResult r = RunCli(args);
    EXPECT_EQ(r.status, cli::kExitOk);
    EXPECT_EQ(r.out, std::string("vat7-cli ") + VAT7_VERSION + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(CliOptionsTest, WrongUsageStaysOnStandardErrorWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // `--help-me` and `--versions` begin like real options, so they fail if options are matched by
  // prefix. `-x`, with its single dash, is reported as an unknown command and not as an option.
  const Case cases[] = {
      {{"--frobnicate", "x", "lists"}, "vat7-cli: unknown option --frobnicate\n"},
      {{"-x"}, "vat7-cli: unknown command -x\n"},
      {{"--help-me", "lists"}, "vat7-cli: unknown option --help-me\n"},
      {{"--versions", "1"}, "vat7-cli: unknown option --versions\n"},
      {{"--dir"}, "vat7-cli: --dir needs a value\n"},
      {{"init", "a", "b"}, "vat7-cli: init takes at most one DIR\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    const CliResult r = RunCli(c.args);
    EXPECT_EQ(r.status, cli::kExitUsage);
    EXPECT_EQ(r.out, "");
    // The specific message has to come first; the usage text follows it, hence a prefix check here
    // and a search below.
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_NE(r.err.find("usage:\n"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace vat7
