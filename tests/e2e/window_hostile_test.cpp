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
#include <iostream>
#include <string>
#include <vector>

#include "app/window.h"
#include "common/cp1250.h"
#include "fixture.h"
#include "hostile_cases.h"
#include "hostile_dirs.h"
#include "session/period_selection.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

class WindowOnHostileWorkingDirectory : public ::testing::TestWithParam<test::HostileCase> {};

TEST_P(WindowOnHostileWorkingDirectory, StartsUpTellsTheUserAndDamagesNothing) {
  const test::HostileCase& c = GetParam();
  const test::WindowExpectation& expected = c.window;
  SCOPED_TRACE(c.what);
  test::TempDir dir;
  const fs::path work = dir.path() / "work";
  fs::create_directory(work);
  test::WriteBytes(work / test::kHostileXml, test::kOldXml);
  test::ImmutableGuard guard{work};
  if (!c.lay(work)) GTEST_SKIP() << "not possible on this machine: " << c.what;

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
  if (!expected.inHistory.empty()) {
    EXPECT_NE(std::find(history.begin(), history.end(), expected.inHistory), history.end())
        << expected.inHistory;
  }
  const auto& boxes = window.Messages().Asked();
  // The user is told: on the status line and in the history, or in a message box.
  EXPECT_TRUE(!history.empty() || !boxes.empty());
  EXPECT_EQ(!boxes.empty(), expected.messageBox);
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

INSTANTIATE_TEST_SUITE_P(Cases, WindowOnHostileWorkingDirectory, ::testing::ValuesIn(test::HostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vat7
