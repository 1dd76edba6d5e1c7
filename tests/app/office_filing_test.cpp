// The office files its month: "Wyślij gotowe", "Pobierz UPO" and "Pokaż UPO" in the office
// window "VAT-7 Biuro" on Qt's offscreen platform, against the local stand-in of the
// gateway, the key the fixture's PKCS#12 file.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/office_model.h"
#include "app/office_send_dialog.h"
#include "app/office_window.h"
#include "drawing/recording_canvas.h"
#include "drawing/upo_page.h"
#include "drawing/virtual_printer.h"
#include "filing/record.h"
#include "fixture.h"
#include "gateway_standin.h"
#include "session/rebuild.h"
#include "test_paths.h"

namespace vat7 {
namespace {

namespace fs = std::filesystem;

// Where the settings of every test go: never the user's own.
fs::path& ConfigDir() {
  static test::TempDir config;
  static fs::path path = config.path();
  return path;
}

void LayClient(const fs::path& dir, const std::string& nip) {
  fs::create_directory(dir);
  test::WriteLines(dir / "Pod.7QM", {"  NIP = " + nip, "  PIm = Józef", "  Naz = Nowak", "  DUr = 09-03-1970",
                                     "  KUS = 1471", "  oTe = 600"});
  test::WriteLines(dir / "VAT.7QM", {"  1612S       A       2.000,00         460,00",
                                     "  1612Z       A         400,00          92,00"});
  for (const char page : {'1', '2'}) {
    const std::string name = std::string("VAT-7(17)-") + page + ".7TF";
    fs::copy_file(fs::path(test::kSourceDir) / "forms" / name, dir / name);
  }
}

// A NIP whose last digit is digit (the stand-in's scenario mixed decides by it).
std::string Nip(int client, int digit) {
  return "111-222-" + std::to_string(10 + client % 90) + "-4" + std::to_string(digit);
}

std::vector<fs::path> FilesUnder(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

class OfficeFilingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(ConfigDir().string()));
  }

  void SetUp() override {
#ifdef _WIN32
    if (qEnvironmentVariableIsEmpty("VAT7_STANDIN_STATE")) GTEST_SKIP() << "no gateway stand-in running";
#endif
    // A receipt comes within the run's wait of 12 s (asked 1.5 s, 4.5 s and 10.5 s after
    // the send) after the one processing answer asked for here, and after the two of the
    // stand-in shared under wine; a document processed for ever stays waiting for it.
    test::StandinOptions options;
    options.processing = "301";
    standin = std::make_unique<test::GatewayStandin>(options);
  }

  fs::path Office() const { return root.path(); }

  // The clients "k000" and on, each with the NIP nips gives it.
  void LayOffice(std::size_t count, const std::function<std::string(int)>& nip) {
    for (std::size_t i = 0; i < count; ++i) {
      const int n = static_cast<int>(i);
      LayClient(Office() / ("k" + std::to_string(100 + n)), nip(n));
    }
  }

  // Opens the window on the office and prepares its month; each test declares on a day
  // of its own, so that a stand-in shared by the tests (under wine) never takes one
  // test's document for another's.
  void OpenAndPrepare() {
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    int day = 1;
    for (int i = 0; i < unit.current_test_suite()->total_test_count(); ++i)
      if (unit.current_test_suite()->GetTestInfo(i) == unit.current_test_info()) day = i + 1;
    window = std::make_unique<OfficeWindow>(Date{day, 1, 2017}, ShippedSchema());
    window->Messages().AnswerEvery(QMessageBox::Ok);
    window->SetJobs(2);
    window->SetReceiptWait(std::chrono::seconds{12});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->SetFolder(Office());
    QSignalSpy finished(window.get(), &OfficeWindow::runFinished);
    QTest::mouseClick(Button("prepare"), Qt::LeftButton);
    ASSERT_TRUE(finished.count() > 0 || finished.wait(120000));
  }

  static void FillGateway(QDialog& dialog, const std::string& url, const fs::path& ca) {
    dialog.findChild<QComboBox*>(QStringLiteral("Bramka"))->setCurrentIndex(2);  // another address
    dialog.findChild<QLineEdit*>(QStringLiteral("Adres"))->setText(QString::fromStdString(url));
    dialog.findChild<QLineEdit*>(QStringLiteral("CA"))
        ->setText(QString::fromStdString(test::StandinPath(ca.string()).string()));
  }

  // Presses "Wyślij gotowe"; in its dialog picks the PKCS#12 file p12 and the stand-in's
  // scenario, and types each of passwords in turn (the next once the key refused the one
  // before). True when a run started; then returns once it has ended.
  bool SendReady(const std::string& scenario, const std::vector<std::string>& passwords, const fs::path& p12,
                 const std::function<void()>& during = {}) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<OfficeSendDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      FillGateway(*dialog, standin->Url(scenario), standin->Ca());
      dialog->findChild<QRadioButton*>(QStringLiteral("Pkcs12"))->setChecked(true);
      dialog->findChild<QLineEdit*>(QStringLiteral("Plik"))
          ->setText(QString::fromStdString(test::StandinPath(p12.string()).string()));
      for (const std::string& password : passwords) {
        if (!dialog->isVisible()) break;
        dialog->findChild<QLineEdit*>(QStringLiteral("Haslo"))->setText(QString::fromStdString(password));
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Opening(); }, 30000));
      }
      if (dialog->isVisible())
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Anuluj")), Qt::LeftButton);
    });
    return StartAndWait([this] { QTest::mouseClick(Button("sendReady"), Qt::LeftButton); }, during);
  }

  // Presses "Pobierz UPO" and in its dialog the stand-in's scenario.
  bool FetchReceipts(const std::string& scenario) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<OfficeSendDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      FillGateway(*dialog, standin->Url(scenario), standin->Ca());
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("PobierzUPO")), Qt::LeftButton);
    });
    return StartAndWait([this] { QTest::mouseClick(Button("fetchUpo"), Qt::LeftButton); }, {});
  }

  bool StartAndWait(const std::function<void()>& press, const std::function<void()>& during) {
    QSignalSpy finished(window.get(), &OfficeWindow::runFinished);
    press();
    if (!window->Running()) return false;
    if (during) during();
    EXPECT_TRUE(finished.count() > 0 || finished.wait(300000));
    return true;
  }

  QPushButton* Button(const char* name) const {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  std::vector<test::StandinRequest> Sends() const {
    std::vector<test::StandinRequest> sends;
    for (const test::StandinRequest& r : standin->Requests())
      if (r.operation.starts_with("send")) sends.push_back(r);
    return sends;
  }

  std::size_t RowsIn(RowFiling::State state) const {
    return static_cast<std::size_t>(
        std::count_if(window->Rows().begin(), window->Rows().end(),
                      [state](const BatchRow& row) { return row.filing.state == state; }));
  }

  fs::path Receipt(const BatchRow& row) const { return Office() / row.dir / UpoFileName(row.xml); }

  // The row of the table (as shown) of a client's folder.
  int ViewRow(const std::string& dir) const {
    const QAbstractItemModel* shown = window->Table()->model();
    for (int r = 0; r < shown->rowCount(); ++r)
      if (shown->index(r, 0).data().toString().toStdString() == dir) return r;
    return -1;
  }

  test::TempDir root;
  std::unique_ptr<test::GatewayStandin> standin;
  std::unique_ptr<OfficeWindow> window;
};

// What the stand-in's scenario mixed does with a document by its NIP's last digit, and
// what its row shows after the run.
struct MixedCase {
  int digit;
  const char* outcome;  // StandinRequest::mixed
  RowFiling::State state;
};
constexpr MixedCase kMixed[] = {
    {0, "s412", RowFiling::State::kRejected},      {1, "s412", RowFiling::State::kRejected},
    {2, "endless", RowFiling::State::kProcessing}, {3, "cut", RowFiling::State::kAccepted},
    {4, "resend101", RowFiling::State::kAccepted}, {5, "ok", RowFiling::State::kAccepted},
    {6, "ok", RowFiling::State::kAccepted},        {7, "ok", RowFiling::State::kAccepted},
    {8, "ok", RowFiling::State::kAccepted},        {9, "ok", RowFiling::State::kAccepted},
};

TEST_F(OfficeFilingTest, SendReadyFilesEveryReadyRowAndEachRowShowsWhatTheGatewayAnswered) {
  LayOffice(std::size(kMixed), [](int i) { return Nip(i, kMixed[i].digit); });
  // A client with nothing for the month: its row is not ready and is never sent.
  fs::create_directory(Office() / "x-no-month");
  test::WriteLines(Office() / "x-no-month" / "Pod.7QM", {"  NIP = 111-222-33-45"});
  test::WriteLines(Office() / "x-no-month" / "VAT-7-2016-11-00.7TD", {"  K19 = 1000"});
  OpenAndPrepare();
  ASSERT_EQ(RowsIn(RowFiling::State::kNotSent), std::size(kMixed));

  const std::string password = standin->Pkcs12Password();
  ASSERT_TRUE(SendReady("mixed", {password}, standin->Pkcs12()));
  EXPECT_TRUE(window->Messages().Asked().empty()) << window->Messages().Asked().front().text.toStdString();

  // Each row as the stand-in recorded its client's document: the outcome its NIP chose,
  // the last status the gateway gave the row's reference number, the receipt only when
  // accepted.
  const std::vector<test::StandinRequest> requests = standin->Requests();
  for (std::size_t i = 0; i < std::size(kMixed); ++i) {
    const BatchRow& row = window->Rows().at(i);
    SCOPED_TRACE(row.dir);
    ASSERT_FALSE(row.filing.refId.empty()) << row.filingText;
    const test::StandinRequest* send = nullptr;
    const test::StandinRequest* last = nullptr;
    for (const test::StandinRequest& r : requests) {
      if (r.refId != row.filing.refId || !r.answered) continue;
      if (r.operation.starts_with("send")) send = &r;
      last = &r;
    }
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->mixed, kMixed[i].outcome);
    EXPECT_EQ(row.filing.state, kMixed[i].state) << row.filingText;
    EXPECT_EQ(row.filing.status, last->status);
    EXPECT_EQ(fs::exists(Receipt(row)), kMixed[i].state == RowFiling::State::kAccepted);
    EXPECT_EQ(row.filing.received.empty(), kMixed[i].state != RowFiling::State::kAccepted);
    // The columns say it too, the filing's coloured by its state.
    const int at = ViewRow(row.dir);
    const QAbstractItemModel* shown = window->Table()->model();
    EXPECT_EQ(shown->index(at, OfficeTableModel::FilingColumn()).data().toString().toStdString(),
              row.filingText);
    EXPECT_EQ(shown->index(at, OfficeTableModel::UpoColumn()).data().toString().toStdString(), row.upoText);
    EXPECT_TRUE(row.upoText.starts_with(row.filing.refId)) << row.upoText;
    EXPECT_EQ(
        shown->index(at, OfficeTableModel::FilingColumn()).data(Qt::BackgroundRole).value<QBrush>().color(),
        OfficeTableModel::FilingColour(kMixed[i].state));
  }
  EXPECT_EQ(window->Rows().back().filing.state, RowFiling::State::kNone);
  EXPECT_EQ(window->findChild<QLabel*>("summary")->text().toStdString(),
            "gotowe: 10, wymagają uwagi: 1; wysyłka – przyjęte: 7, czekają na UPO: 1, odrzucone: 2");

  // The password is in no file of the office, of the settings, nor in the CSV.
  ASSERT_TRUE(window->SaveCsv(Office() / "miesiac.csv"));
  std::vector<fs::path> files = FilesUnder(Office());
  for (const fs::path& file : FilesUnder(ConfigDir())) files.push_back(file);
  for (const fs::path& file : files)
    EXPECT_EQ(test::ReadBytes(file).find(password), std::string::npos) << file;
  // Every setting, wherever the platform keeps them (a file here, the registry on Windows).
  QSettings settings(QStringLiteral("vat7"), QStringLiteral("VAT-7"));
  const QStringList keys = settings.allKeys();
  ASSERT_FALSE(keys.empty()) << "the gateway and the file are kept as settings";
  for (const QString& key : keys)
    EXPECT_EQ(settings.value(key).toString().toStdString().find(password), std::string::npos)
        << key.toStdString();

  // Prepared again with a client more: every row's filing is read back from its record
  // and receipt as the run left it, the new client's declaration is not sent yet.
  std::map<std::string, RowFiling> filed;
  for (const BatchRow& row : window->Rows()) filed[row.dir] = row.filing;
  LayClient(Office() / "k-new", Nip(0, 6));
#ifndef _WIN32
  // And one whose record cannot be read: its filing is a failure that says so.
  LayClient(Office() / "k-unreadable", Nip(1, 7));
  fs::create_symlink("/proc/self/mem",
                     Office() / "k-unreadable" / RecordFileName("VAT-7(17)-2016-12-00.XML"));
#endif
  QSignalSpy prepared(window.get(), &OfficeWindow::runFinished);
  QTest::mouseClick(Button("prepare"), Qt::LeftButton);
  ASSERT_TRUE(prepared.wait(120000));
  for (const BatchRow& row : window->Rows()) {
    SCOPED_TRACE(row.dir);
    if (row.dir == "k-new") {
      EXPECT_EQ(row.filing.state, RowFiling::State::kNotSent);
    } else if (row.dir == "k-unreadable") {
      EXPECT_EQ(row.filing.state, RowFiling::State::kFailed);
      // Said in the program's words, naming the record.
      EXPECT_NE(row.filing.detail.find("-WYSYLKA.TXT"), std::string::npos) << row.filing.detail;
    } else {
      ASSERT_EQ(filed.count(row.dir), 1u);
      EXPECT_EQ(row.filing.state, filed[row.dir].state);
      EXPECT_EQ(row.filing.refId, filed[row.dir].refId);
      EXPECT_EQ(row.filing.status, filed[row.dir].status);
    }
  }
  // docs/vat7-office-filing.png comes from here: every kind of filing in one table.
  if (const QByteArray shot = qgetenv("VAT7_OFFICE_FILING_SHOT"); !shot.isEmpty()) {
    window->resize(1900, 640);  // every column in sight on the screen of 1920
    QTest::qWait(100);
    window->grab().save(QString::fromLocal8Bit(shot));
  }
}

TEST_F(OfficeFilingTest, ShowReceiptGivesTheReceiptOfAnAcceptedRowAndFetchAsksOnlyTheRowsStillProcessed) {
  const std::vector<int> digits = {5, 2, 0};  // accepted, processing for ever, rejected
  LayOffice(digits.size(), [&](int i) { return Nip(i, digits[static_cast<std::size_t>(i)]); });
  OpenAndPrepare();
  ASSERT_TRUE(SendReady("mixed", {standin->Pkcs12Password()}, standin->Pkcs12()));
  ASSERT_EQ(window->Rows().at(0).filing.state, RowFiling::State::kAccepted);
  ASSERT_EQ(window->Rows().at(1).filing.state, RowFiling::State::kProcessing);
  ASSERT_EQ(window->Rows().at(2).filing.state, RowFiling::State::kRejected);

  // "Pokaż UPO": the receipt, shown selected in its folder; none for a row without one.
  std::vector<std::pair<QString, bool>> shown;
  window->SetFileManager([&](const QString& path, bool select) { shown.emplace_back(path, select); });
  for (std::size_t i = 0; i < digits.size(); ++i) {
    const std::unique_ptr<QMenu> menu = window->RowMenu(ViewRow(window->Rows()[i].dir));
    ASSERT_NE(menu, nullptr);
    QAction* upo = nullptr;
    for (QAction* action : menu->actions())
      if (action->text() == QStringLiteral("Pokaż UPO")) upo = action;
    ASSERT_NE(upo, nullptr);
    EXPECT_EQ(upo->isEnabled(), i == 0);
    if (upo->isEnabled()) upo->trigger();
  }
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(fs::path(shown[0].first.toStdU16String()), Receipt(window->Rows()[0]));
  EXPECT_TRUE(shown[0].second);

  // "Pobierz UPO": the row still processed is asked again, no other.
  const auto asked = [this](const std::string& refId) {
    const std::vector<test::StandinRequest> requests = standin->Requests();
    return static_cast<long>(std::count_if(
        requests.begin(), requests.end(),
        [&](const test::StandinRequest& r) { return r.operation == "requestUPO" && r.refId == refId; }));
  };
  const std::size_t sendsBefore = Sends().size();
  std::map<std::string, long> askedBefore;
  for (const BatchRow& row : window->Rows()) askedBefore[row.filing.refId] = asked(row.filing.refId);
  ASSERT_TRUE(FetchReceipts("mixed"));
  for (const BatchRow& row : window->Rows())
    EXPECT_EQ(asked(row.filing.refId) > askedBefore[row.filing.refId],
              row.filing.state == RowFiling::State::kProcessing)
        << row.dir;
  EXPECT_EQ(window->Rows().at(1).filing.state, RowFiling::State::kProcessing);
  EXPECT_EQ(Sends().size(), sendsBefore);
}

#ifndef _WIN32
// "Certyfikat z listy" in the office's dialog: the stand-in's token found through p11-kit
// (its module registered by a user configuration under a HOME of the test's own, or for
// root by the softhsm2 package), its PIN typed once, every ready row signed on it; the
// settings keep the way and the thumbprint, never the PIN.
TEST_F(OfficeFilingTest, ACertificateFromTheListSignsTheWholeRun) {
  standin.reset();
  standin = std::make_unique<test::GatewayStandin>(test::StandinOptions{true, "301"});
  test::TempDir home;
  const fs::path modules = home.path() / ".config" / "pkcs11" / "modules";
  fs::create_directories(modules);
  test::WriteBytes(modules / "vat7-standin.module", "module: " + standin->Pkcs11Module().string() + "\n");
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", QByteArray::fromStdString(home.path().string()));
  qputenv("SOFTHSM2_CONF", QByteArray::fromStdString(standin->SoftHsm2Conf().string()));
  const fs::path fingerprint = home.path() / "fingerprint";
  ASSERT_EQ(std::system(("openssl x509 -noout -fingerprint -sha1 -in '" +
                         standin->SignerCertificate().string() + "' >'" + fingerprint.string() + "'")
                            .c_str()),
            0);
  std::string thumbprint = test::ReadBytes(fingerprint);
  thumbprint = thumbprint.substr(thumbprint.find('=') + 1);
  std::erase(thumbprint, ':');
  std::erase(thumbprint, '\n');
  LayOffice(2, [](int i) { return Nip(i, 5 + i); });
  OpenAndPrepare();
  bool listed = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<OfficeSendDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    FillGateway(*dialog, standin->Url("ok"), standin->Ca());
    dialog->findChild<QRadioButton*>(QStringLiteral("Lista"))->setChecked(true);
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("Certyfikat"));
    const QString wanted = QString::fromStdString(thumbprint);
    listed = QTest::qWaitFor([&] { return list->findData(wanted) >= 0; }, 30000);
    if (listed) {
      list->setCurrentIndex(list->findData(wanted));
      dialog->findChild<QLineEdit*>(QStringLiteral("Pin"))->setText(QString::fromStdString(standin->Pin()));
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Wyslij")), Qt::LeftButton);
      EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->Opening(); }, 30000));
    }
    if (dialog->isVisible())
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("Anuluj")), Qt::LeftButton);
  });
  const bool ran = StartAndWait([this] { QTest::mouseClick(Button("sendReady"), Qt::LeftButton); }, {});
  qputenv("HOME", oldHome);
  ASSERT_TRUE(listed) << "the stand-in's certificate is not on the list";
  ASSERT_TRUE(ran);
  const std::vector<test::StandinRequest> sends = Sends();
  ASSERT_EQ(sends.size(), 2u);
  for (const test::StandinRequest& send : sends) {
    EXPECT_EQ(send.kind, "signed");
    EXPECT_TRUE(send.errors.empty()) << send.errors.front();
  }
  EXPECT_EQ(RowsIn(RowFiling::State::kAccepted), 2u);
  const QSettings settings(QStringLiteral("vat7"), QStringLiteral("VAT-7"));
  EXPECT_EQ(settings.value(QStringLiteral("wysylka/certyfikat")).toString().toStdString(), thumbprint);
  EXPECT_EQ(settings.value(QStringLiteral("wysylka/sposobBiuro")).toInt(), 3);
  for (const QString& key : settings.allKeys())
    EXPECT_NE(settings.value(key).toString().toStdString(), standin->Pin()) << key.toStdString();
}
#endif

// A key that cannot sign stops the run before anything is sent, said once; a wrong
// password is asked again once.
TEST_F(OfficeFilingTest, AWrongPasswordIsAskedAgainOnceAndAKeyThatCannotSignSendsNothing) {
  LayOffice(2, [](int i) { return Nip(i, 5 + i); });
  OpenAndPrepare();
  const std::string password = standin->Pkcs12Password();
  struct Case {
    const char* what;
    std::vector<std::string> passwords;
    fs::path p12;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"a wrong password twice", {"zle-haslo", "inne-zle"}, standin->Pkcs12(), false},
      {"an expired certificate", {password}, standin->ExpiredPkcs12(), false},
      {"a wrong password, then the right one", {"zle-haslo", password}, standin->Pkcs12(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t boxes = window->Messages().Asked().size();
    EXPECT_EQ(SendReady("ok", c.passwords, c.p12), c.sent);
    EXPECT_EQ(Sends().size(), c.sent ? 2u : 0u);
    EXPECT_EQ(RowsIn(RowFiling::State::kAccepted), c.sent ? 2u : 0u);
    EXPECT_EQ(RowsIn(RowFiling::State::kNotSent), c.sent ? 0u : 2u);
    // Said once when it stops; nothing to say when it goes on.
    ASSERT_EQ(window->Messages().Asked().size(), boxes + (c.sent ? 0 : 1));
    if (!c.sent) {
      EXPECT_EQ(window->Messages().Asked().back().icon, QMessageBox::Critical);
    }
  }
}

TEST_F(OfficeFilingTest, StopLetsTheRequestsUnderWayFinishAndSendsNothingNew) {
  LayOffice(24, [](int i) { return Nip(i, 5 + i % 5); });
  OpenAndPrepare();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    const std::size_t sent = window->Rows().size() - RowsIn(RowFiling::State::kNotSent);
    if (sent >= 3 && Button("stop")->isEnabled()) QTest::mouseClick(Button("stop"), Qt::LeftButton);
  });
  ASSERT_TRUE(SendReady("delay50", {standin->Pkcs12Password()}, standin->Pkcs12(), [&] { poll.start(1); }));
  poll.stop();
  // Every send the stand-in saw is a row with its reference number; the rest were never sent.
  const std::vector<test::StandinRequest> sends = Sends();
  const std::size_t notSent = RowsIn(RowFiling::State::kNotSent);
  EXPECT_GT(notSent, 0u);
  EXPECT_GE(sends.size(), 3u);
  EXPECT_EQ(sends.size(), window->Rows().size() - notSent);
  for (const test::StandinRequest& send : sends)
    EXPECT_TRUE(std::any_of(window->Rows().begin(), window->Rows().end(), [&](const BatchRow& row) {
      return row.filing.refId == send.refId;
    })) << send.refId;
  EXPECT_TRUE(Button("sendReady")->isEnabled());
}

// "Przerwij" while the requests wait at a slow gateway: they are abandoned, the run ends
// within a second, and the rows whose requests left are "being sent" (the same bytes next
// time), the rest not sent.
TEST_F(OfficeFilingTest, StopAbandonsTheRequestsASlowGatewayHoldsWithinASecond) {
  LayOffice(6, [](int i) { return Nip(i, 5 + i % 5); });
  OpenAndPrepare();
  QElapsedTimer sinceStop;
  qint64 took = -1;
  QObject::connect(window.get(), &OfficeWindow::runFinished, [&] {
    if (sinceStop.isValid()) took = sinceStop.elapsed();
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Sends().empty() || !Button("stop")->isEnabled() || sinceStop.isValid()) return;
    sinceStop.start();
    QTest::mouseClick(Button("stop"), Qt::LeftButton);
  });
  ASSERT_TRUE(SendReady("slow", {standin->Pkcs12Password()}, standin->Pkcs12(), [&] { poll.start(20); }));
  poll.stop();
  ASSERT_GE(took, 0);
  EXPECT_LT(took, 1000);
  EXPECT_EQ(RowsIn(RowFiling::State::kAccepted), 0u);
  EXPECT_GE(RowsIn(RowFiling::State::kSending), 1u);
  EXPECT_EQ(RowsIn(RowFiling::State::kSending) + RowsIn(RowFiling::State::kNotSent), window->Rows().size());
  EXPECT_TRUE(Button("sendReady")->isEnabled());
}

TEST_F(OfficeFilingTest, TheWindowAnswersThroughoutARunOfManyClients) {
  constexpr std::size_t kCount = 200;
  LayOffice(kCount, [](int i) { return Nip(i, 5 + i % 5); });
  OpenAndPrepare();
  // A timer of the test beside the run: its ticks come in every part of it.
  QElapsedTimer clock;
  std::vector<qint64> ticks;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ticks.push_back(clock.elapsed()); });
  qint64 end = 0;
  QObject::connect(window.get(), &OfficeWindow::runFinished, [&] { end = clock.elapsed(); });
  ASSERT_TRUE(SendReady("delay50", {standin->Pkcs12Password()}, standin->Pkcs12(), [&] {
    clock.start();
    ticker.start(5);
  }));
  ticker.stop();
  EXPECT_EQ(RowsIn(RowFiling::State::kAccepted), kCount);
  ASSERT_GT(end, 0);
  constexpr int kSpans = 5;
  std::vector<int> inSpan(kSpans, 0);
  for (const qint64 tick : ticks)
    if (tick < end) ++inSpan[static_cast<std::size_t>(tick * kSpans / end)];
  for (int span = 0; span < kSpans; ++span)
    EXPECT_GT(inSpan[static_cast<std::size_t>(span)], 0) << "span " << span;
}

// A printer without paper that writes what it was given into log: "begin TITLE", "page",
// "end", and every text drawn (as the document ends).
struct HeldCanvas {
  RecordingCanvas canvas;
};
class LoggingPrinter : private HeldCanvas, public VirtualPrinter {
 public:
  explicit LoggingPrinter(std::shared_ptr<std::vector<std::string>> log)
      : VirtualPrinter(4792, 6851, canvas), log_(std::move(log)) {}
  void BeginDoc() override {
    VirtualPrinter::BeginDoc();
    log_->push_back("begin " + Title());
  }
  void NewPage() override {
    VirtualPrinter::NewPage();
    log_->push_back("page");
  }
  void EndDoc() override {
    VirtualPrinter::EndDoc();
    log_->push_back("end");
    for (const DrawOp& op : canvas.Ops())
      if (op.kind == DrawOp::Kind::Text) texts += op.text + "\n";
    log_->push_back(texts);
  }

 private:
  std::shared_ptr<std::vector<std::string>> log_;
  std::string texts;
};

// "UPO do PDF" and "Drukuj UPO" for the selected rows: the page of each accepted receipt
// beside its declaration, or all of them in one print job; the row without one named with
// its reason in one message, and skipped.
TEST_F(OfficeFilingTest, UpoPdfAndPrintTakeTheAcceptedReceiptsOfTheSelectedRows) {
  const std::vector<int> digits = {5, 0, 6};  // accepted, rejected, accepted
  LayOffice(digits.size(), [&](int i) { return Nip(i, digits[static_cast<std::size_t>(i)]); });
  OpenAndPrepare();
  ASSERT_TRUE(SendReady("mixed", {standin->Pkcs12Password()}, standin->Pkcs12()));
  ASSERT_EQ(RowsIn(RowFiling::State::kAccepted), 2u);
  const auto pdfOf = [&](std::size_t i) {
    const BatchRow& row = window->Rows().at(i);
    return Office() / row.dir / UpoPdfFileName(row.xml);
  };

  // No row selected: nothing starts, a message says why.
  window->Table()->clearSelection();
  const std::size_t boxes = window->Messages().Asked().size();
  EXPECT_FALSE(StartAndWait([this] { QTest::mouseClick(Button("upoPdf"), Qt::LeftButton); }, {}));
  EXPECT_EQ(window->Messages().Asked().size(), boxes + 1);

  window->Table()->selectAll();
  ASSERT_TRUE(StartAndWait([this] { QTest::mouseClick(Button("upoPdf"), Qt::LeftButton); }, {}));
  EXPECT_TRUE(fs::exists(pdfOf(0)));
  EXPECT_FALSE(fs::exists(pdfOf(1)));
  EXPECT_TRUE(fs::exists(pdfOf(2)));
  ASSERT_EQ(window->Messages().Asked().size(), boxes + 2);
  const QString message = window->Messages().Asked().back().text;
  EXPECT_EQ(window->Messages().Asked().back().icon, QMessageBox::Warning);
  EXPECT_TRUE(message.contains(QString::fromStdString(window->Rows()[1].dir) + QStringLiteral(" - ")))
      << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("odrzuciła"))) << message.toStdString();
  EXPECT_FALSE(message.contains(QString::fromStdString(window->Rows()[0].dir) + QStringLiteral(" - ")));
  EXPECT_TRUE(
      window->findChild<QLabel*>(QStringLiteral("summary"))->text().startsWith("UPO do PDF: zapisano 2"));

  // One print job of the two pages.
  const auto log = std::make_shared<std::vector<std::string>>();
  window->SetUpoPrinter([log] { return std::make_unique<LoggingPrinter>(log); });
  ASSERT_TRUE(StartAndWait([this] { QTest::mouseClick(Button("upoPrint"), Qt::LeftButton); }, {}));
  ASSERT_EQ(log->size(), 4u);
  EXPECT_TRUE(log->at(0).starts_with("begin UPO ")) << log->at(0);
  EXPECT_EQ(log->at(1), "page");
  EXPECT_EQ(log->at(2), "end");
  for (const std::size_t i : {0u, 2u}) {
    const BatchRow& row = window->Rows()[i];
    const std::optional<FilingRecord> record = ReadRecord(Office() / row.dir, row.xml);
    ASSERT_TRUE(record.has_value());
    EXPECT_NE(log->at(3).find(record->refId), std::string::npos) << log->at(3);
  }
  // Two pages, each under its title.
  const std::string title = UpoPageTitle() + "\n";
  std::size_t titles = 0;
  for (std::size_t at = 0; (at = log->at(3).find(title, at)) != std::string::npos; at += title.size())
    ++titles;
  EXPECT_EQ(titles, 2u);
}

}  // namespace
}  // namespace vat7
