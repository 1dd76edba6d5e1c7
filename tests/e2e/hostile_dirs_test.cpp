// Working directories a user should never have, run through the real vat7-cli: garbage,
// huge lines, odd line ends, unreadable files, directories where files belong, thousands
// of period files, a working directory that cannot be written, templates with numbers
// beyond 16 bits or 500 boxes. Each must end without a crash or a hang, tell the user
// what happened, and leave a previous declaration either replaced by a well-formed one or
// untouched.

#include "hostile_dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "common/cp1250.h"
#include "fixture.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr const char* kXml = "VAT-7(17)-2016-09-00.XML";
struct CliRun {
  int exitStatus = -1;  // -1: killed by a signal or by the time limit
  std::string out, err;
};

CliRun RunCli(const fs::path& dir, const std::string& args) {
  const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
  const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
  std::string expanded = args;  // "{png}" stands for a picture file beside the directory
  if (const auto at = expanded.find("{png}"); at != std::string::npos)
    expanded.replace(at, 5, "'" + (dir.parent_path() / "out.png").string() + "'");
  const std::string command = "timeout -s KILL 120 '" + std::string(VAT7_CLI) + "' --dir '" + dir.string() +
                              "' --date 14-10-2016 " + expanded + " >'" + out.string() + "' 2>'" +
                              err.string() + "'";
  const int raw = std::system(command.c_str());
  CliRun run;
  if (raw != -1 && WIFEXITED(raw)) run.exitStatus = WEXITSTATUS(raw);
  if (run.exitStatus == 137 || run.exitStatus == 124) run.exitStatus = -1;  // killed by timeout
  run.out = test::ReadBytes(out);
  run.err = test::ReadBytes(err);
  fs::remove(out);
  fs::remove(err);
  return run;
}

enum class Xml { Replaced, Untouched };

struct Case {
  const char* what;
  std::function<bool(const fs::path&)> lay;  // fills the working directory; false: not possible here
  std::string command;
  int exitStatus;
  std::vector<std::string> messages;  // lines expected on standard error (UTF-8)
  Xml xml;
};

TEST(HostileWorkingDirectory, NoCrashNoHangAClearMessageAndNoDamagedDeclaration) {
  const std::string build = "build 2016 09 00 17";
  const std::string preview = "preview 2016 09 00 17 1 {png} --height 600";
  const std::vector<Case> cases = {
      {"binary garbage in every input file",
       [](const fs::path& d) {
         unsigned seed = 1;
         for (const char* name : {"Pod.7QM", "VAT-7.7TD", "VAT-7-2016-09-00.7TD", "VAT.7QM",
                                  "VAT-7(17)-1.7TF", "VAT-7(17)-2.7TF"})
           test::WriteBytes(d / name, test::Garbage(200000, seed++));
         return true;
       },
       preview,
       0,
       {"I Wczytany \"VAT.7QM\" kwoty", "I Zapis do \"VAT-7(17)-2016-09-00.XML\""},
       Xml::Replaced},
      {"a single 50 MB line in the register and the taxpayer file",
       [](const fs::path& d) {
         test::LayTemplates(d);
         test::WriteBytes(d / "Pod.7QM", "  NIP = 7251801126" + std::string(50 << 20, 'x'));
         test::WriteBytes(d / "VAT.7QM", "  1609S       A" + std::string(50 << 20, '7'));
         return true;
       },
       preview,
       0,
       {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT.7QM\" kwoty"},
       Xml::Replaced},
      {"files of CR only",
       [](const fs::path& d) {
         for (const char* name : {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF"})
           test::WriteBytes(d / name, std::string(100000, '\r'));
         return true;
       },
       preview,
       0,
       {"I Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy"},
       Xml::Replaced},
      {"files of LF only",
       [](const fs::path& d) {
         for (const char* name : {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF"})
           test::WriteBytes(d / name, std::string(100000, '\n'));
         return true;
       },
       preview,
       0,
       {"I Wczytany \"VAT-7-2016-09-00.7TD\" dane"},
       Xml::Replaced},
      {"byte 26 at the start of every file",
       [](const fs::path& d) {
         test::LayInputs(d);
         for (const char* name : {"Pod.7QM", "VAT.7QM"}) {
           const std::string rest = test::ReadBytes(d / name);
           test::WriteBytes(d / name, "\x1A" + rest);
         }
         return true;
       },
       build,
       0,
       {"I Wczytany \"Pod.7QM\" podmiot", "I Wczytany \"VAT.7QM\" kwoty"},
       Xml::Replaced},
      {"an input file that opens but cannot be read",
       [](const fs::path& d) {
         test::LayInputs(d);
         fs::remove(d / "VAT.7QM");
         fs::create_symlink("/proc/self/mem", d / "VAT.7QM");
         return true;
       },
       build,
       1,
       {"E B\xC5\x82\xC4\x85"
        "d odczytu pliku \"VAT.7QM\": b\xC5\x82\xC4\x85"
        "d wej\xC5\x9B"
        "cia/wyj\xC5\x9B"
        "cia"},
       Xml::Untouched},
      {"a directory where an input file belongs",
       [](const fs::path& d) {
         fs::create_directory(d / "Pod.7QM");
         fs::create_directory(d / "VAT.7QM");
         return true;
       },
       build,
       0,
       {"E ! Nie ma \"Pod.7QM\"", "E ! Nie ma \"VAT.7QM\""},
       Xml::Replaced},
      {"a directory where the declaration belongs",
       [](const fs::path& d) {
         test::LayInputs(d);
         fs::remove(d / kXml);
         fs::create_directory(d / kXml);
         return true;
       },
       build,
       1,
       {},
       Xml::Untouched},
      {"10,000 matching period data files",
       [](const fs::path& d) {
         test::LayInputs(d);
         fs::remove(d / "VAT.7QM");
         for (int i = 0; i < 10000; ++i) {
           char name[64];
           std::snprintf(name, sizeof name, "VAT-7-%04d-%02d-%02d.7TD", 2000 + i % 30, 1 + i / 30 % 12,
                         i / 360);
           test::WriteBytes(d / name, "  K20 = 1\r\n");
         }
         return true;
       },
       "lists",
       0,
       {"E ! Nie ma \"VAT.7QM\""},
       Xml::Untouched},
      {"a working directory that cannot be written",
       [](const fs::path& d) {
         test::LayInputs(d);
         return std::system(("chattr +i '" + d.string() + "' 2>/dev/null").c_str()) == 0;
       },
       build,
       1,
       {},
       Xml::Untouched},
      {"template lines with numbers beyond 16 bits",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::WriteLines(d / "VAT-7(17)-1.7TF",
                          {"K 70000 -70000 99999 -99999 FFE0C0", "C 2147483647 -2147483648 40000 65536 .NIP.",
                           "L 99999999999 1 1 1 ignored", "G -32769 32768 -1 1 x", "C 10 20 10 100 tekst"});
         return true;
       },
       preview,
       0,
       {"I Wczytany \"VAT-7(17)-1.7TF\" 5 wierszy"},
       Xml::Replaced},
      {"a template of 500 boxes",
       [](const fs::path& d) {
         test::LayInputs(d);
         std::vector<std::string> lines;
         for (int i = 0; i < 500; ++i)
           lines.push_back("K " + std::to_string(i) + " " + std::to_string(i + 5) + " 0 390 C0E0FF");
         test::WriteLines(d / "VAT-7(17)-1.7TF", lines);
         return true;
       },
       preview,
       0,
       {"I Wczytany \"VAT-7(17)-1.7TF\" 500 wierszy"},
       Xml::Replaced},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path work = dir.path() / "work";
    fs::create_directory(work);
    test::WriteBytes(work / kXml, test::kOldXml);
    test::ImmutableGuard guard{work};
    if (!c.lay(work)) {
      std::cout << "not possible on this machine, left out: " << c.what << '\n';
      continue;
    }

    const CliRun run = RunCli(work, c.command);
    ASSERT_NE(run.exitStatus, -1) << "crashed or hung\n" << run.err;
    // What the case showed, for the record of the run.
    std::string shown;
    for (std::size_t at = 0; at < run.err.size();) {
      const std::size_t end = std::min(run.err.find('\n', at), run.err.size());
      if (run.err.compare(at, 2, "E ") == 0) shown += " | " + run.err.substr(at, end - at);
      at = end + 1;
    }
    std::cout << c.what << ": exit " << run.exitStatus << shown << '\n';
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    for (const std::string& message : c.messages)
      EXPECT_NE(run.err.find(message + "\n"), std::string::npos) << "missing: " << message << "\n" << run.err;
    if (c.exitStatus != 0) {
      // An error ends the command with one message that says what happened.
      EXPECT_NE(run.err.find("E "), std::string::npos) << run.err;
    }
    const fs::path xml = work / kXml;
    if (c.xml == Xml::Untouched) {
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
}

}  // namespace
}  // namespace vat7
