// Working directories a user should never have, run through the real vat7-cli: garbage,
// huge lines, odd line ends, unreadable files, directories where files belong, thousands
// of period files, a working directory that cannot be written, templates with numbers
// beyond 16 bits or 500 boxes. Each must end without a crash or a hang, tell the user
// what happened, and leave a previous declaration either replaced by a well-formed one or
// untouched.

#include "hostile_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "fixture.h"
#include "hostile_cases.h"
#include "launcher.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kXml = test::kHostileXml;

struct CliRun {
  int exitStatus = -1;  // -1: killed by a signal or by the time limit
  std::string out, err;
};

CliRun RunCli(const fs::path& dir, const std::string& args) {
  test::Launch launch;
  launch.args = {"--dir", dir.string(), "--date", "14-10-2016"};
  // The words of args; "{png}" stands for a picture file beside the directory.
  for (std::size_t at = 0; at < args.size();) {
    const std::size_t end = std::min(args.find(' ', at), args.size());
    const std::string word = args.substr(at, end - at);
    if (!word.empty())
      launch.args.push_back(word == "{png}" ? (dir.parent_path() / "out.png").string() : word);
    at = end + 1;
  }
  launch.timeout = std::chrono::seconds(120);
  const test::Finished finished = test::RunToEnd(launch);
  CliRun run;
  run.exitStatus = finished.status;  // -1 when killed by a signal or by the time limit
  run.out = finished.out;
  run.err = finished.err;
  return run;
}

class HostileWorkingDirectory : public ::testing::TestWithParam<test::HostileCase> {};

TEST_P(HostileWorkingDirectory, NoCrashNoHangAClearMessageAndNoDamagedDeclaration) {
  const test::HostileCase& c = GetParam();
  const test::CliExpectation& expected = c.cli;
  SCOPED_TRACE(c.what);
  test::TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  test::WriteBytes(work / kXml, test::kOldXml);
  test::ImmutableGuard guard{work};
  if (!c.lay(work)) GTEST_SKIP() << "not possible on this machine: " << c.what;

  const CliRun run = RunCli(work, expected.command);
  ASSERT_NE(run.exitStatus, -1) << "crashed or hung\n" << run.err;
  // What the case showed, for the record of the run.
  std::string shown;
  for (std::size_t at = 0; at < run.err.size();) {
    const std::size_t end = std::min(run.err.find('\n', at), run.err.size());
    if (run.err.compare(at, 2, "E ") == 0) shown += " | " + run.err.substr(at, end - at);
    at = end + 1;
  }
  std::cout << c.what << ": exit " << run.exitStatus << shown << '\n';
  EXPECT_EQ(run.exitStatus, expected.exitStatus) << run.err;
  for (const std::string& message : expected.messages)
    EXPECT_NE(run.err.find(message + "\n"), std::string::npos) << "missing: " << message << "\n" << run.err;
  if (expected.exitStatus != 0) {
    // An error ends the command with one message that says what happened.
    EXPECT_NE(run.err.find("E "), std::string::npos) << run.err;
  }
  const fs::path xml = work / kXml;
  if (expected.xml == test::Xml::Untouched) {
    if (fs::is_regular_file(xml))
      EXPECT_EQ(test::ReadBytes(xml), test::kOldXml);
    else
      EXPECT_TRUE(fs::is_directory(xml));
  } else {
    EXPECT_NE(test::ReadBytes(xml), test::kOldXml);
    EXPECT_TRUE(test::WellFormed(xml));
  }
  for (const auto& entry : fs::directory_iterator(work))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
        << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileWorkingDirectory, ::testing::ValuesIn(test::HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vat7
