// The launcher the tests start vat7-cli with (tests/support/launcher.h), on a copy of this
// test program in a folder whose name has an apostrophe, blanks and Polish letters: each
// argument arrives as it was given (the empty one, quotes and backslashes included), the
// bytes of standard input arrive whole, standard output and error come back apart with
// the exit status, an environment variable is set, input written while the program runs
// reaches it, and a program that runs too long or is killed ends at once.

#include "launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "fixture.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// windows.h first
#include <shellapi.h>
#endif

namespace vat7 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kChildMode = "VAT7_LAUNCHER_CHILD";
const std::vector<std::string> kChildFlags = {"--gtest_also_run_disabled_tests",
                                              "--gtest_filter=LauncherChild.DISABLED_Run"};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

const fs::path kFolder = u8"it's a Żółw folder";

fs::path Self() {
#ifdef _WIN32
  wchar_t name[32768];
  const DWORD length = GetModuleFileNameW(nullptr, name, 32768);
  return fs::path(std::wstring(name, length));
#else
  return fs::read_symlink("/proc/self/exe");
#endif
}

// This program's arguments as it was given them (UTF-8).
std::vector<std::string> OwnArguments() {
  std::vector<std::string> args;
#ifdef _WIN32
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  for (int i = 0; i < count; ++i) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(static_cast<std::size_t>(n) - 1);
    args.push_back(arg);
  }
  LocalFree(wide);
#else
  const std::string all = test::ReadBytes("/proc/self/cmdline");
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find('\0', at);
    args.push_back(all.substr(at, end - at));
    at = end + 1;
  }
#endif
  return args;
}

std::string ReadStandardInput(std::size_t most) {
  std::string bytes;
  for (int c; bytes.size() < most && (c = std::getchar()) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

// A copy of this program in a folder with an awkward name, the launcher's child.
class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path folder = scratch_.path() / kFolder;
    fs::create_directory(folder);
    child_ = folder / ("launcher's child" + Self().extension().string());
    fs::copy_file(Self(), child_);
  }
  test::Launch Child(const std::string& mode, std::vector<std::string> args = {}) const {
    test::Launch launch;
    launch.program = child_;
    launch.args = kChildFlags;
    launch.args.insert(launch.args.end(), args.begin(), args.end());
    launch.env = {std::string(kChildMode) + "=" + mode};
    return launch;
  }

  test::TempDir scratch_;
  fs::path child_;
};

TEST_F(Launcher, ArgumentsInputOutputAndStatusArriveAsTheyAre) {
  const std::vector<std::string> args = {
      Utf8(scratch_.path() / kFolder / "VAT-7 (17).XML"),
      "",
      "two  blanks",
      "\"quoted\" and \\\"escaped\\\"",
      "ends in a backslash\\",
      "$HOME `date` *",
      "Zażółć gęślą jaźń",
  };
  test::Launch launch = Child("echo", args);
  launch.input = std::string("48213,57\r\nline two\n\x1A after a byte 26") + '\0' + " and a zero";
  launch.env.push_back("VAT7_LAUNCHER_VALUE=a b'c");
  test::Process process(launch);
  EXPECT_TRUE(process.InputWritten());
  const test::Finished run = process.Wait();
  EXPECT_EQ(run.status, 7) << run.err;
  EXPECT_FALSE(run.killed);
  for (const std::string& arg : args)
    EXPECT_TRUE(Has(run.out, "arg[" + arg + "]\n")) << arg << "\n" << run.out;
  EXPECT_TRUE(Has(run.out, "args " + std::to_string(args.size()) + "\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "stdin[" + launch.input + "]\n")) << run.out;
  EXPECT_TRUE(Has(run.out, "env[a b'c]\n")) << run.out;
  EXPECT_TRUE(Has(run.err, "to standard error\n")) << run.err;
  EXPECT_FALSE(Has(run.out, "to standard error")) << run.out;
}

// Input given while the program runs: each line is answered before the next is written.
TEST_F(Launcher, InputWrittenWhileTheProgramRunsReachesIt) {
  test::Launch launch = Child("answer");
  launch.holdInput = true;
  launch.timeout = 60s;
  test::Process process(launch);
  ASSERT_TRUE(process.Started());
  for (const std::string line : {"first", "second"}) {
    ASSERT_TRUE(process.Write(line + "\n"));
    bool answered = false;
    for (int i = 0; i < 3000 && !answered; ++i) {
      answered = Has(process.OutSoFar(), "answer[" + line + "]");
      if (!answered) std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(answered) << process.OutSoFar();
  }
  EXPECT_FALSE(process.Ended());
  const test::Finished run = process.Wait();  // its input closed: it ends
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "end of input\n")) << run.out;
}

TEST_F(Launcher, AProgramOverItsTimeOrKilledEndsAtOnce) {
  for (const bool byTimeout : {true, false}) {
    SCOPED_TRACE(byTimeout ? "time limit" : "killed");
    test::Launch launch = Child("sleep");
    if (byTimeout) launch.timeout = 1500ms;
    const auto start = std::chrono::steady_clock::now();
    test::Process process(launch);
    ASSERT_TRUE(process.Started());
    EXPECT_GT(process.Pid(), 0);
    if (!byTimeout) {
      std::this_thread::sleep_for(300ms);
      EXPECT_FALSE(process.Ended());
      process.Kill();
    }
    const test::Finished run = process.Wait();
    EXPECT_TRUE(run.killed);
    EXPECT_EQ(run.status, -1);
    EXPECT_TRUE(process.Ended());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);
  }
}

// The build's vat7-cli when no program is named; a program that is not there is not
// started.
TEST(LauncherPrograms, TheBuildsCompanionByDefaultAndNoneThatIsNotThere) {
  const test::Finished version = test::RunToEnd({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_TRUE(Has(version.out, "vat7-cli")) << version.out;

  test::TempDir scratch;
  test::Launch missing;
  missing.program = scratch.path() / "no such program";
  test::Process process(missing);
  EXPECT_FALSE(process.Started());
  const test::Finished run = process.Wait();
  EXPECT_EQ(run.status, -1);
  EXPECT_FALSE(run.killed);
}

// Not a test of its own: the tests above start it, in a copy of this program.
TEST(LauncherChild, DISABLED_Run) {
  const char* mode = std::getenv(kChildMode);
  if (!mode) GTEST_SKIP() << "started by the launcher's tests only";
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  const std::string how = mode;
  std::cout << std::flush;
  if (how == "echo") {
    const std::vector<std::string> all = OwnArguments();
    std::string shown;
    std::size_t given = 0;
    for (std::size_t i = 1 + kChildFlags.size(); i < all.size(); ++i, ++given)
      shown += "arg[" + all[i] + "]\n";
    shown += "args " + std::to_string(given) + "\n";
    shown += "stdin[" + ReadStandardInput(1 << 20) + "]\n";
    const char* value = std::getenv("VAT7_LAUNCHER_VALUE");
    shown += "env[" + std::string(value ? value : "(none)") + "]\n";
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fputs("to standard error\n", stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(7);
  }
  if (how == "answer") {
    std::string line;
    for (int c; (c = std::getchar()) != EOF;) {
      if (c != '\n') {
        line += static_cast<char>(c);
        continue;
      }
      std::printf("answer[%s]\n", line.c_str());
      std::fflush(stdout);
      line.clear();
    }
    std::printf("end of input\n");
    std::fflush(stdout);
    std::_Exit(0);
  }
  if (how == "sleep") {
    std::this_thread::sleep_for(120s);
    std::_Exit(0);
  }
  std::_Exit(99);
}

}  // namespace
}  // namespace vat7
