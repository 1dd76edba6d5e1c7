// The office window "VAT-7 Biuro" on Qt's offscreen platform: the month of a folder of
// generated clients prepared by the window and by vat7-cli batch on the same folders,
// the table, stopping a run, and a row opened in the main window.

#include "app/office_window.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/office_model.h"
#include "app/window.h"
#include "demo.h"
#include "fixture.h"
#include "run_cli.h"
#include "session/rebuild.h"
#include "session/session.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

constexpr Date kToday{14, 1, 2017};  // the office declares December 2016
constexpr const char* kDate = "14-01-2017";

void LayTemplates(const fs::path& dir, std::initializer_list<const char*> versions) {
  for (const char* version : versions)
    for (const char page : {'1', '2'})
      fs::copy_file(
          fs::path(test::kSourceDir) / "forms" / (std::string("VAT-7(") + version + ")-" + page + ".7TF"),
          dir / (std::string("VAT-7(") + version + ")-" + page + ".7TF"));
}

void LayPerson(const fs::path& dir, const std::string& taxOffice) {
  test::WriteLines(dir / "Pod.7QM", {"  NIP = 111-222-33-44", "  PIm = Józef", "  Naz = Nowak",
                                     "  DUr = 09-03-1970", "  KUS = " + taxOffice, "  oTe = 600"});
}

void LayRegister(const fs::path& dir, const std::vector<std::string>& yymm, int scale = 1) {
  std::vector<std::string> lines;
  for (const std::string& period : yymm) {
    lines.push_back("  " + period + "S       A       " + std::to_string(scale) + ".000,00         230,00");
    lines.push_back("  " + period + "Z       A         400,00          92,00");
  }
  test::WriteLines(dir / "VAT.7QM", lines);
}

// One client of every kind of outcome, each its own folder of the office, and what its
// row's result must begin with. Folders without declaration data are not clients.
struct Client {
  const char* name;
  void (*lay)(const fs::path&);
  const char* result;
};

const std::vector<Client>& Clients() {
  static const std::vector<Client> clients = {
      {"a-demo", [](const fs::path& d) { test::CopyDemo(d); }, "gotowa"},
      {"b-person",
       [](const fs::path& d) {
         LayPerson(d, "1471");
         LayRegister(d, {"1611", "1612"}, 7);
         LayTemplates(d, {"16", "17"});
       },
       "gotowa"},
#ifdef VAT7_SCHEMA_CHECK
      {"c-schema",
       [](const fs::path& d) {
         LayPerson(d, "9999");
         LayRegister(d, {"1612"});
         LayTemplates(d, {"17"});
       },
       "niezgodna ze schematem: "},
#endif
      {"d-no-month",
       [](const fs::path& d) {
         LayPerson(d, "1471");
         test::WriteLines(d / "VAT-7-2016-11-00.7TD", {"  K19 = 1000"});
         LayTemplates(d, {"17"});
       },
       "okres niedostępny"},
      {"e-only-16",
       [](const fs::path& d) {
         LayPerson(d, "1471");
         LayRegister(d, {"1612"});
         LayTemplates(d, {"16"});
       },
       "błąd: wersja 17 niedostępna"},
#ifndef _WIN32
      {"f-unreadable",
       [](const fs::path& d) {
         LayPerson(d, "1471");
         LayTemplates(d, {"17"});
         fs::create_symlink("/proc/self/mem", d / "VAT.7QM");
       },
       "błąd: Błąd odczytu pliku \"VAT.7QM\""},
#endif
      {"g-ząb",
       [](const fs::path& d) {
         LayPerson(d, "1471");
         LayRegister(d, {"1612"}, 3);
         LayTemplates(d, {"17"});
       },
       "gotowa"},
  };
  return clients;
}

class OfficeWindowTest : public ::testing::Test {
 protected:
  OfficeWindowTest() {
    for (const Client& client : Clients()) {
      fs::create_directory(Office() /
                           fs::path(std::u8string(client.name, client.name + std::strlen(client.name))));
      client.lay(Office() / fs::path(std::u8string(client.name, client.name + std::strlen(client.name))));
    }
    fs::create_directory(Office() / "no-data");  // skipped: no declaration data
    test::WriteLines(Office() / "no-data" / "notes.txt", {"x"});
    test::WriteLines(Office() / "a-file.txt", {"x"});  // no folder at all
  }

  fs::path Office() const { return root.path(); }

  void Open(std::size_t jobs = 2) {
    window = std::make_unique<OfficeWindow>(kToday, ShippedSchema());
    window->Messages().AnswerEvery(QMessageBox::Ok);
    window->SetJobs(jobs);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetFolder(Office());
  }

  // Presses "Przygotuj deklaracje" and waits for the run's end.
  void RunAndWait() {
    QSignalSpy finished(window.get(), &OfficeWindow::runFinished);
    QTest::mouseClick(Button("prepare"), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
  }

  QPushButton* Button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  std::string CellText(int row, int column) const {
    return window->Table()->model()->index(row, column).data().toString().toStdString();
  }

  test::TempDir root;
  std::unique_ptr<OfficeWindow> window;
};

TEST_F(OfficeWindowTest, TheMonthsRowsAreThoseOfTheBatchOnTheSameFolders) {
  Open();
  EXPECT_EQ(window->Skipped(), 1u);
  ASSERT_EQ(window->Clients().size(), Clients().size());
  // The chooser offers the month before today's: December 2016.
  EXPECT_EQ(window->findChild<QComboBox*>("year")->currentText(), "2016");
  EXPECT_EQ(window->findChild<QComboBox*>("month")->currentText(), "12");
  window->SetVersion("17");
  RunAndWait();

  ASSERT_EQ(window->Rows().size(), Clients().size());
  std::size_t ready = 0;
  for (std::size_t i = 0; i < Clients().size(); ++i) {
    EXPECT_EQ(window->Rows()[i].dir, Clients()[i].name);
    EXPECT_TRUE(window->Rows()[i].result.starts_with(Clients()[i].result))
        << Clients()[i].name << ": " << window->Rows()[i].result;
    ready += window->Rows()[i].Ready();
  }
  const std::string summary = window->findChild<QLabel*>("summary")->text().toStdString();
  EXPECT_EQ(summary, "gotowe: " + std::to_string(ready) +
                         ", wymagają uwagi: " + std::to_string(Clients().size() - ready) +
                         "; pominięto 1 folderów bez danych deklaracji");

  // The same folders through vat7-cli batch: the same file, byte for byte.
  ASSERT_TRUE(window->SaveCsv(Office() / "okno.csv"));
  std::vector<std::string> args = {"--dir", Office().string(), "--date", kDate,   "batch",    "2016",
                                   "12",    "--version",       "17",     "--csv", "batch.csv"};
  for (const Client& client : Clients()) args.push_back(client.name);
  const test::CliResult batch = test::RunCli(args);
  EXPECT_EQ(batch.status, 1) << batch.err;
  // The core's batch run here has no filing and leaves the filing's columns empty; the
  // window reads them: a ready declaration never sent is "niewysłana", no receipt yet.
  std::string expected = test::ReadBytes(Office() / "batch.csv");
  for (std::size_t at = 0; (at = expected.find(";gotowa;;\r\n", at)) != std::string::npos;)
    expected.replace(at, std::strlen(";gotowa;;"), ";gotowa;niewysłana;");
  EXPECT_EQ(test::ReadBytes(Office() / "okno.csv"), expected);
}

TEST_F(OfficeWindowTest, TheTableSortsByAnyColumnAmountsAsNumbers) {
  Open();
  window->SetVersion("17");
  RunAndWait();
  QTableView* table = window->Table();
  const int toPay = 6;
  EXPECT_EQ(table->model()->headerData(toPay, Qt::Horizontal).toString(), "do zapłaty");
  EXPECT_TRUE(table->model()->index(0, toPay).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
              Qt::AlignRight);
  // A click on a header sorts by it.
  const auto click = [table](int column) {
    const int x = table->horizontalHeader()->sectionViewportPosition(column) + 5;
    QTest::mouseClick(table->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
  };
  click(toPay);
  const Qt::SortOrder order = table->horizontalHeader()->sortIndicatorOrder();
  std::vector<double> amounts;
  for (int r = 0; r < table->model()->rowCount(); ++r)
    amounts.push_back(table->model()->index(r, toPay).data(OfficeTableModel::kSortRole).toDouble());
  EXPECT_TRUE(order == Qt::AscendingOrder ? std::is_sorted(amounts.begin(), amounts.end())
                                          : std::is_sorted(amounts.rbegin(), amounts.rend()));
  // The amounts differ, so the sort is seen: "1.234" sorts as 1234, not as text.
  EXPECT_NE(amounts.front(), amounts.back());
  click(0);
  std::vector<std::string> names;
  for (int r = 0; r < table->model()->rowCount(); ++r) names.push_back(CellText(r, 0));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()) || std::is_sorted(names.rbegin(), names.rend()));
  // The result is coloured by its kind and tells all in its tool tip.
  const int result = OfficeTableModel::ResultColumn();
  for (int r = 0; r < table->model()->rowCount(); ++r) {
    const QModelIndex cell = table->model()->index(r, result);
    const auto kind = static_cast<BatchRow::Kind>(cell.data(OfficeTableModel::kKindRole).toInt());
    EXPECT_EQ(cell.data(Qt::BackgroundRole).value<QBrush>().color(), OfficeTableModel::KindColour(kind));
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), cell.data().toString());
  }
}

TEST_F(OfficeWindowTest, StoppingLetsTheFoldersInWorkFinishAndMarksTheRestNotDone) {
  // Many clients, one worker: the stop comes while most still wait.
  for (int i = 0; i < 60; ++i) {
    const fs::path d = Office() / ("z" + std::to_string(100 + i));
    fs::create_directory(d);
    LayPerson(d, "1471");
    LayRegister(d, {"1612"});
    LayTemplates(d, {"17"});
  }
  Open(1);
  QSignalSpy finished(window.get(), &OfficeWindow::runFinished);
  // Stopped by the button once the first rows are in.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (window->Rows().size() >= 3 && Button("stop")->isEnabled())
      QTest::mouseClick(Button("stop"), Qt::LeftButton);
  });
  poll.start(1);
  QTest::mouseClick(Button("prepare"), Qt::LeftButton);
  ASSERT_TRUE(finished.wait(60000));
  poll.stop();

  ASSERT_EQ(window->Rows().size(), window->Clients().size());
  std::size_t notDone = 0;
  bool notDoneSeen = false;
  for (const BatchRow& row : window->Rows()) {
    const fs::path folder = Office() / fs::path(std::u8string(row.dir.begin(), row.dir.end()));
    if (row.kind == BatchRow::Kind::kNotDone) {
      notDoneSeen = true;
      ++notDone;
      EXPECT_EQ(row.result, "nie wykonano");
      for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().extension(), ".XML") << entry.path();
    } else {
      EXPECT_FALSE(notDoneSeen) << "a folder worked after one not done: " << row.dir;
      // Every file written is whole: it ends with the document's end.
      if (!row.xml.empty()) {
        EXPECT_TRUE(test::ReadBytes(folder / fs::path(std::u8string(row.xml.begin(), row.xml.end())))
                        .ends_with("</Deklaracja>\r\n"))
            << row.dir;
      }
    }
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(entry.path().filename().string().starts_with("~vat7-")) << entry.path();
  }
  EXPECT_GT(notDone, 0u);
  EXPECT_LT(notDone, window->Clients().size() - 2);
  // Back to rest: the run's controls as before it.
  EXPECT_TRUE(Button("prepare")->isEnabled());
  EXPECT_FALSE(Button("stop")->isEnabled());
  EXPECT_FALSE(window->findChild<QProgressBar*>("progress")->isVisible());
  EXPECT_NE(window->findChild<QLabel*>("summary")->text().indexOf("nie wykonano: "), -1);
}

TEST_F(OfficeWindowTest, TheWindowAnswersWhileTwoHundredFoldersAreWorked) {
  for (int i = 0; i < 200; ++i) {
    const fs::path d = Office() / ("k" + std::to_string(1000 + i));
    fs::create_directory(d);
    LayPerson(d, "1471");
    LayRegister(d, {"1611", "1612"}, 1 + i % 9);
    LayTemplates(d, {"17"});
  }
  Open(2);
  int ticks = 0;
  bool busySeen = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    ++ticks;
    if (window->Running()) {
      busySeen = true;
      EXPECT_FALSE(Button("prepare")->isEnabled());
      EXPECT_TRUE(Button("stop")->isEnabled());
      EXPECT_TRUE(window->findChild<QProgressBar*>("progress")->isVisible());
    }
  });
  timer.start(5);
  const int ticksBefore = ticks;
  RunAndWait();
  timer.stop();
  EXPECT_TRUE(busySeen);
  EXPECT_GT(ticks, ticksBefore + 1) << "the test's timer fired during the run";
  EXPECT_EQ(window->Rows().size(), window->Clients().size());
  const QProgressBar* progress = window->findChild<QProgressBar*>("progress");
  EXPECT_EQ(progress->value(), progress->maximum());
  EXPECT_TRUE(Button("prepare")->isEnabled());
  EXPECT_FALSE(Button("stop")->isEnabled());
}

TEST_F(OfficeWindowTest, ADoubleClickOpensTheClientInTheMainWindowWithTheRowsPeriodPicked) {
  Open();
  window->SetVersion("16");
  RunAndWait();
  // The person's row, version 16: the main window would start on 17 and on its register's
  // last month; the row's period and version are picked there as a user picks them.
  int row = -1;
  for (int r = 0; r < window->Table()->model()->rowCount(); ++r)
    if (CellText(r, 0) == "b-person") row = r;
  ASSERT_GE(row, 0);
  QTableView* table = window->Table();
  const QRect cell = table->visualRect(table->model()->index(row, 0));
  QSignalSpy activated(table, &QTableView::activated);
  QTest::qWait(QApplication::doubleClickInterval());  // the run's button click is no first click
  // A double click as the window system delivers it: a press and release, then the second
  // press as a double click.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_EQ(activated.count(), 1) << cell.x() << "," << cell.y();
  TF* opened = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* tf = qobject_cast<TF*>(w); tf && tf->isVisible()) opened = tf;
        return opened != nullptr;
      },
      5000));
  const auto shown = [opened](const char* list) {
    return opened->findChild<QComboBox*>(QString::fromLatin1(list))->currentText().toStdString();
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown("GCver") == " 16" && shown("CCmie") == " 12"; }, 15000));
  EXPECT_EQ(opened->GetSession().dir, Office() / "b-person");
  EXPECT_EQ(shown("BCrok"), " 2016");
  // Its declaration is the one shown: the last file the window wrote is December 2016's
  // on form version 16, and the preview shows page 1 of it.
  const QListWidget* history = opened->findChild<QListWidget*>(QStringLiteral("Hist"));
  ASSERT_NE(history, nullptr);
  QString lastSaved;
  for (int i = 0; i < history->count(); ++i)
    if (history->item(i)->text().startsWith(QStringLiteral("Zapis do ")))
      lastSaved = history->item(i)->text();
  EXPECT_EQ(lastSaved, QStringLiteral("Zapis do \"VAT-7(16)-2016-12-00.XML\""));
  EXPECT_EQ(shown("ECstr"), " 1");
  EXPECT_TRUE(fs::exists(Office() / "b-person" / "VAT-7(16)-2016-12-00.XML"));
  opened->close();
}

TEST_F(OfficeWindowTest, ACsvThatCannotBeWrittenIsAMessageAndNothingHalfWritten) {
  Open();
  RunAndWait();
  fs::create_directory(Office() / "taken.csv");  // a folder where the file belongs
  EXPECT_FALSE(window->SaveCsv(Office() / "taken.csv"));
  ASSERT_EQ(window->Messages().Asked().size(), 1u);
  EXPECT_EQ(window->Messages().Asked()[0].icon, QMessageBox::Critical);
  EXPECT_TRUE(fs::is_directory(Office() / "taken.csv"));
  EXPECT_TRUE(window->isVisible());
  for (const auto& entry : fs::directory_iterator(Office()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("~vat7-")) << entry.path();
}

TEST(OfficeStart, ArgumentsOfTheOfficeWindow) {
  test::TempDir dir;
  struct Case {
    QStringList arguments;
    bool error;
    bool runAtOnce;
  };
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"."}, false, false},
      {{".", "2016", "09"}, false, true},
      {{".", "2016"}, true, false},
      {{".", "2016", "09", "x"}, true, false},
      {{".", "16", "09"}, true, false},
      {{".", "2016", "13"}, true, false},
      {{".", "2016", "9"}, true, false},
      {{"no-such-folder"}, true, false},
  };
  for (const Case& c : cases) {
    const OfficeStart start = OfficeStartFromArguments(c.arguments, dir.path());
    EXPECT_EQ(!start.error.isEmpty(), c.error) << c.arguments.join(' ').toStdString();
    EXPECT_EQ(start.runAtOnce, c.runAtOnce) << c.arguments.join(' ').toStdString();
    if (c.error) {
      EXPECT_NE(start.error.indexOf("vat7 --biuro [FOLDER [ROK MIESIĄC]]"), -1);
    }
  }
  QString year, month;
  DeclaredMonth(Date{5, 1, 2017}, year, month);
  EXPECT_EQ(year + "-" + month, "2016-12");
  DeclaredMonth(Date{31, 10, 2016}, year, month);
  EXPECT_EQ(year + "-" + month, "2016-09");
}

}  // namespace
}  // namespace vat7
