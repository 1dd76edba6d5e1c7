// The hostile working directories again, this time under the real window on Qt's
// offscreen platform: the start-up sequence must run to its end (lists, builds, window
// size, page 2 drawn), every failure must reach the user on the status line or in a
// message box, the window must keep working, and no declaration may be left damaged.

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "app/window.h"
#include "common/cp1250.h"
#include "fixture.h"
#include "hostile_dirs.h"
#include "session/period_selection.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* what;
  std::function<bool(const fs::path&)> lay;  // false: not possible on this machine
  bool messageBox;                           // the failure ends a handler: a critical box
  std::string inHistory;                     // a message the history must hold (code page 1250)
};

TEST(WindowOnHostileWorkingDirectory, StartsUpTellsTheUserAndDamagesNothing) {
  const std::vector<Case> cases = {
      {"binary garbage in every input file",
       [](const fs::path& d) {
         unsigned seed = 7;
         for (const char* name :
              {"Pod.7QM", "VAT-7-2016-09-00.7TD", "VAT.7QM", "VAT-7(17)-1.7TF", "VAT-7(17)-2.7TF"})
           test::WriteBytes(d / name, test::Garbage(100000, seed++));
         return true;
       },
       false, "Wczytany \"VAT.7QM\" rok"},
      {"a single 50 MB line in the register",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::LayTemplates(d);
         test::WriteBytes(d / "VAT.7QM", "  1609S       A" + std::string(50 << 20, '7'));
         return true;
       },
       false, "Zapis do \"VAT-7(17)-2016-09-00.XML\""},
      {"files of CR only and of LF only",
       [](const fs::path& d) {
         test::WriteBytes(d / "Pod.7QM", std::string(100000, '\r'));
         test::WriteBytes(d / "VAT.7QM", std::string(100000, '\n'));
         test::WriteBytes(d / "VAT-7(17)-1.7TF", std::string(100000, '\r'));
         test::WriteBytes(d / "VAT-7(17)-2.7TF", std::string(100000, '\n'));
         return true;
       },
       false, "Wczytany \"VAT-7(17)-1.7TF\" 0 wierszy"},
      {"byte 26 at the start of the register",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::LayTemplates(d);
         test::WriteBytes(d / "VAT.7QM", "\x1A" + test::ReadBytes(d / "VAT.7QM"));
         return true;
       },
       false, "Wczytany \"VAT.7QM\" wer"},
      {"a register that opens but cannot be read",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::LayTemplates(d);
         test::WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 1"});
         fs::remove(d / "VAT.7QM");
         std::error_code ec;
         fs::create_symlink("/proc/self/mem", d / "VAT.7QM", ec);
         return !ec;
       },
       true, ""},
      {"directories where the inputs and the declaration belong",
       [](const fs::path& d) {
         test::LayTemplates(d);
         test::WriteLines(d / "VAT-7-2016-09-00.7TD", {"  K20 = 1"});
         fs::create_directory(d / "Pod.7QM");
         fs::create_directory(d / "VAT.7QM");
         fs::remove(d / "VAT-7(17)-2016-09-00.XML");
         fs::create_directory(d / "VAT-7(17)-2016-09-00.XML");
         return true;
       },
       true, "! Nie ma \"Pod.7QM\""},
      {"10,000 matching period data files",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::LayTemplates(d);
         fs::remove(d / "VAT.7QM");
         for (int i = 0; i < 10000; ++i) {
           char name[64];
           std::snprintf(name, sizeof name, "VAT-7-%04d-%02d-%02d.7TD", 2016 + i % 10, 1 + i / 10 % 12,
                         i / 120);
           test::WriteBytes(d / name, "  K20 = 1\r\n");
         }
         return true;
       },
       false, "! Nie ma \"VAT.7QM\""},
      {"a working directory that cannot be written",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::LayTemplates(d);
         return std::system(("chattr +i '" + d.string() + "' 2>/dev/null").c_str()) == 0;
       },
       true, ""},
      {"templates with numbers beyond 16 bits and of 500 boxes",
       [](const fs::path& d) {
         test::LayInputs(d);
         test::WriteLines(d / "VAT-7(17)-1.7TF",
                          {"K 70000 -70000 99999 -99999 FFE0C0", "C 2147483647 -2147483648 40000 65536 .NIP.",
                           "G -32769 32768 -1 1 x"});
         std::vector<std::string> boxes;
         for (int i = 0; i < 500; ++i)
           boxes.push_back("K " + std::to_string(i) + " " + std::to_string(i + 5) + " 0 390 C0E0FF");
         test::WriteLines(d / "VAT-7(17)-2.7TF", boxes);
         return true;
       },
       false, "Wczytany \"VAT-7(17)-2.7TF\" 500 wierszy"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const fs::path work = dir.path() / "work";
    fs::create_directory(work);
    test::WriteBytes(work / "VAT-7(17)-2016-09-00.XML", test::kOldXml);
    test::ImmutableGuard guard{work};
    if (!c.lay(work)) {
      std::cout << "not possible on this machine, left out: " << c.what << '\n';
      continue;
    }

    TF window(work, Date{14, 10, 2016});
    window.Messages().AnswerEvery(QMessageBox::Ok);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The start-up sequence runs to its end: page 2 shown, the preview drawn.
    const bool started = QTest::qWaitFor(
        [&] { return window.GetSession().tickCount >= 1 && !window.GetSession().preview.paintBusy; }, 60000);
    ASSERT_TRUE(started) << "the start-up sequence did not end";
    window.repaint();
    QCoreApplication::processEvents();

    std::vector<std::string> history;
    auto* hist = window.findChild<QListWidget*>(QStringLiteral("Hist"));
    ASSERT_NE(hist, nullptr);
    for (int i = 0; i < hist->count(); ++i)
      history.push_back(Utf8ToCp1250Lossy(hist->item(i)->text().toStdString()));
    if (!c.inHistory.empty()) {
      EXPECT_NE(std::find(history.begin(), history.end(), c.inHistory), history.end()) << c.inHistory;
    }
    const auto& boxes = window.Messages().Asked();
    // The user is told: on the status line and in the history, or in a message box.
    EXPECT_TRUE(!history.empty() || !boxes.empty());
    EXPECT_EQ(!boxes.empty(), c.messageBox);
    for (const auto& box : boxes) {
      EXPECT_EQ(box.icon, QMessageBox::Critical);
      EXPECT_FALSE(box.text.isEmpty());
    }
    EXPECT_FALSE(window.GetSession().printBusy);
    EXPECT_TRUE(window.isVisible());
    std::cout << c.what << ": " << history.size() << " messages, " << boxes.size() << " message boxes"
              << (boxes.empty() ? std::string() : ", first: " + boxes.front().text.toStdString()) << '\n';

    // Every declaration in the directory is either the untouched old one or a whole new one.
    for (const auto& entry : fs::directory_iterator(work)) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
      if (entry.path().extension() != ".XML" || !entry.is_regular_file()) continue;
      const std::string bytes = test::ReadBytes(entry.path());
      if (bytes != test::kOldXml) {
        EXPECT_TRUE(test::WellFormed(entry.path())) << name;
      }
    }
    window.close();
  }
}

}  // namespace
}  // namespace vat7

int main(int argc, char** argv) {
  const std::string platform =
      std::string("offscreen:configfile=") + vat7::test::kSourceDir + "/tests/app/offscreen-1920x1080.json";
  qputenv("QT_QPA_PLATFORM", QByteArray(platform.c_str()));
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
