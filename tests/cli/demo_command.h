#pragma once
// A command of vat7-cli run in the test process (RunCli) over a fresh copy of the demo
// working directory, as of the date 14-10-2016.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "demo.h"
#include "fixture.h"
#include "run_cli.h"

namespace vat7::test {

class DemoCommandTest : public ::testing::Test {
 protected:
  DemoCommandTest(std::string command, const std::vector<cli::Command>& commands)
      : command_(std::move(command)), commands_(commands) {
    CopyDemo(dir.path());
  }

  // Runs the command with args after it; the result stays in result.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--dir", dir.path().string(), "--date", "14-10-2016", command_});
    result = RunCli(args, commands_);
    return result.status;
  }

  // A file of the working directory.
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

  TempDir dir;
  CliResult result;

 private:
  std::string command_;
  const std::vector<cli::Command>& commands_;
};

}  // namespace vat7::test
