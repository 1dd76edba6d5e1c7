// Input files that are there but cannot be opened, and a working directory that cannot
// be listed: failures root never meets on its own (it opens every file whatever the
// permissions), so the kernel's answer is replaced under strace. The real vat7-cli and
// the real window, each in a process of its own, must end the work with an error naming
// the file and why, write nothing, and keep the previous declaration byte for byte.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/window.h"
#include "common/cp1250.h"
#include "demo.h"
#include "fixture.h"
#include "launcher.h"
#include "session/period_selection.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kXml = "VAT-7(17)-2016-09-00.XML";
const std::string kOldXml = "previous declaration, kept byte for byte\r\n";
constexpr const char* kChildDir = "VAT7_INJECTED_DIR";

void LayWorkingDirectory(const fs::path& dir) {
  test::WriteLines(dir / "Pod.7QM", {"  NIP = 7251801126", "  Naz = Kowalska", "  PIm = Anna",
                                     "  DUr = 12-05-1978", "  KUS = 1228"});
  test::WriteLines(dir / "VAT-7-2016-09-00.7TD", {"  K20 = 1"});
  test::WriteLines(dir / "VAT.7QM", {"  1609S       A       1.000,00         230,00"});
  test::LayShippedTemplates(dir, "17");
  test::WriteBytes(dir / kXml, kOldXml);
}

struct InjectedRun {
  int exitStatus = -1;
  std::string out, err;
};

// Runs program with args under strace, failing every call of syscall on path with error;
// env set for it; standard output and error as they came.
InjectedRun RunInjected(const std::string& syscall, const std::string& error, const fs::path& path,
                        const std::string& program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env = {}) {
  test::Launch launch;
  launch.program = VAT7_STRACE;
  launch.args = {"-f",   "-qq",
                 "-o",   "/dev/null",
                 "-e",   "trace=" + syscall,
                 "-e",   "inject=" + syscall + ":error=" + error,
                 "-P",   path.string(),
                 program};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.env = env;
  launch.timeout = std::chrono::seconds(300);
  const test::Finished finished = test::RunToEnd(launch);
  InjectedRun run;
  run.exitStatus = finished.status;
  run.out = finished.out;
  run.err = finished.err;
  return run;
}

std::vector<std::string> Cli(const fs::path& dir, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--dir", dir.string(), "--date", "14-10-2016"};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

// What is left of the work in dir: the previous declaration, and no temporary file.
void ExpectNothingWritten(const fs::path& dir) {
  EXPECT_EQ(test::ReadBytes(dir / kXml), kOldXml);
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST(InjectedFault, RegisterThatCannotBeOpenedEndsTheBuildWithItsReason) {
  const struct {
    const char* error;
    const char* reason;  // UTF-8
  } cases[] = {
      {"EACCES", "brak uprawnień"},
      {"EIO", "błąd wejścia/wyjścia"},
      {"EMFILE", "za dużo otwartych plików"},
      {"EBUSY", "plik otwarty w innym programie"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    test::TempDir scratch;
    const fs::path work = scratch.path() / "work";
    fs::create_directory(work);
    LayWorkingDirectory(work);
    const InjectedRun run = RunInjected("openat", c.error, work / "VAT.7QM", test::CliProgram().string(),
                                        Cli(work, {"build", "2016", "09", "00", "17"}));
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_NE(run.err.find(std::string("E Błąd odczytu pliku \"VAT.7QM\": ") + c.reason + "\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("Zapis do"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Nie ma"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    ExpectNothingWritten(work);
  }
}

// The same injection saying "no such file": the register is missing, the build goes on.
TEST(InjectedFault, RegisterThatIsNotThereIsMissingAndTheBuildGoesOn) {
  test::TempDir scratch;
  const fs::path work = scratch.path() / "work";
  fs::create_directory(work);
  LayWorkingDirectory(work);
  const InjectedRun run = RunInjected("openat", "ENOENT", work / "VAT.7QM", test::CliProgram().string(),
                                      Cli(work, {"build", "2016", "09", "00", "17"}));
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("E ! Nie ma \"VAT.7QM\"\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(std::string("I Zapis do \"") + kXml + "\"\n"), std::string::npos) << run.err;
  EXPECT_NE(test::ReadBytes(work / kXml), kOldXml);
}

TEST(InjectedFault, WorkingDirectoryThatCannotBeListedEndsTheListFilling) {
  test::TempDir scratch;
  const fs::path work = scratch.path() / "work";
  fs::create_directory(work);
  LayWorkingDirectory(work);
  fs::remove(work / "VAT.7QM");  // the lists come from the file names
  const InjectedRun run =
      RunInjected("getdents64", "EIO", work, test::CliProgram().string(), Cli(work, {"lists"}));
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("E Błąd odczytu katalogu \"" + work.string() + "\": błąd wejścia/wyjścia\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.empty()) << run.out;
  ExpectNothingWritten(work);
}

// The window on a working directory whose register cannot be opened, in a process of its
// own under strace (DISABLED_WindowChild below): the start-up shows the error in a message box,
// writes nothing, and the window stays.
TEST(InjectedFault, WindowShowsARegisterThatCannotBeOpenedAndKeepsRunning) {
  test::TempDir scratch;
  const fs::path work = scratch.path() / "work";
  fs::create_directory(work);
  LayWorkingDirectory(work);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const InjectedRun run =
      RunInjected("openat", "EACCES", work / "VAT.7QM", self,
                  {"--gtest_also_run_disabled_tests", "--gtest_filter=InjectedFault.DISABLED_WindowChild"},
                  {std::string(kChildDir) + "=" + work.string()});
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  // Run, not skipped: the child ran its checks.
  EXPECT_NE(run.out.find("[       OK ] InjectedFault.DISABLED_WindowChild"), std::string::npos) << run.out;
  ExpectNothingWritten(work);
}

// Not a test of its own: the test above runs it under strace.
TEST(InjectedFault, DISABLED_WindowChild) {
  const char* dir = std::getenv(kChildDir);
  if (!dir) GTEST_SKIP() << "runs only under strace, started by the test above";
  const fs::path work(dir);
  TF window(work, Date{14, 10, 2016});
  window.Messages().AnswerEvery(QMessageBox::Ok);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return window.GetSession().tickCount >= 1 && !window.GetSession().preview.paintBusy; }, 60000));
  QCoreApplication::processEvents();
  const auto& boxes = window.Messages().Asked();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.front().icon, QMessageBox::Critical);
  EXPECT_EQ(boxes.front().text.toStdString(), "Błąd odczytu pliku \"VAT.7QM\": brak uprawnień");
  auto* hist = window.findChild<QListWidget*>(QStringLiteral("Hist"));
  ASSERT_NE(hist, nullptr);
  for (int i = 0; i < hist->count(); ++i)
    EXPECT_FALSE(hist->item(i)->text().startsWith(QStringLiteral("Zapis do")))
        << hist->item(i)->text().toStdString();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(test::ReadBytes(work / kXml), kOldXml);
  window.close();
}

}  // namespace
}  // namespace vat7
